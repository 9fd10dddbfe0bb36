#pragma once
// Payroll: a payroll sheet (工资表) turned into a labour-cost check — what an employee really
// costs, who receives the money, and whether social insurance looks compliant. Pay items differ
// from company to company, so every header column is sorted into a pay bucket by keywords; only
// the name column comes from report-type detection.

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/cell.h"
#include "recognition/adapters.h"
#include "report_kit/report_ui.h"

namespace suiheng::reports::payroll {

inline constexpr const char* TAB = "人力成本";

// One pay bucket and the keywords that put a header column in it.
struct Bucket {
    std::string_view name;
    std::vector<std::string_view> keywords;
};

// The pay buckets in order of precedence: a header goes to the first bucket one of whose keywords
// it contains (so 医疗补贴 is social insurance, not an allowance).
const std::vector<Bucket>& BUCKETS_();

// The bucket of every header column that matches no keyword.
inline constexpr std::string_view BASIC = "基本及其他";

// Headers never summed (compared with their spaces removed); an empty header is skipped too.
inline constexpr std::array<std::string_view, 7> NEVER_SUMMED = {"序号", "姓名",     "部门",    "备注",
                                                                 "合计", "实发工资", "应发工资"};

// Header columns by pay bucket.
struct Columns {
    std::map<std::string, std::vector<int>> buckets;  // bucket name -> column indexes
    std::vector<std::pair<int, std::string>> detail;  // columns summed into BASIC, with their header
};

// Sorts header texts into the pay buckets; skipped and never-summed headers appear nowhere.
Columns _classify_cols(const std::vector<std::string>& headers);

// One employee's month, in yuan.
struct Person {
    std::string name;
    double gross = 0;   // 应发: basic and other + bonus + allowances
    double net = 0;     // 实发: gross − deductions − social insurance
    double social = 0;  // social insurance and housing fund
    double bonus = 0;
    double allow = 0;
    double deduct = 0;
    double cost = 0;  // 企业总成本: gross + social insurance
};

// The people of the sheet in sheet order: rows after the header with a name that is not a total,
// kept when their gross pay or social insurance is above 0.
std::vector<Person> people(const std::vector<Row>& rows, const recognition::MappingResult& res);

// The labour-cost tab (TAB and body).
report_kit::Section section(const std::vector<Row>& rows, const recognition::MappingResult& res,
                            const std::string& company);

// The labour-cost report as a page of its own.
std::string build(const std::vector<Row>& rows, const recognition::MappingResult& res, const std::string& company);

}  // namespace suiheng::reports::payroll
