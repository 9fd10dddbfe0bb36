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
inline constexpr std::array<std::string_view, 5> NEVER_SUMMED = {"序号", "姓名", "部门", "备注", "合计"};

// Words of headers that identify or describe a person and never hold money (序号, 员工编号, 工号,
// 身份证号, 银行账号, 电话, days worked); a header holding one is never summed.
const std::vector<std::string_view>& NOT_MONEY_();

// Header columns by pay bucket.
struct Columns {
    std::map<std::string, std::vector<int>> buckets;  // bucket name -> column indexes
    std::vector<std::pair<int, std::string>> detail;  // columns summed into BASIC, with their header
    int gross = -1;   // a column holding the gross pay total (应发合计, 应发工资), used as it stands
    int net = -1;     // a column holding the net pay (实发合计, 实发工资)
    int deduct = -1;  // a column holding the deductions total (扣款合计, 代扣合计)
};

// Sorts header texts into the pay buckets; total columns are kept apart and never added to a
// bucket; skipped, identifier and never-summed headers appear nowhere.
Columns _classify_cols(const std::vector<std::string>& headers);

// One employee's month, in yuan.
struct Person {
    std::string name;
    double gross = 0;   // 应发: the sheet's gross total, else basic and other + bonus + allowances
    double net = 0;     // 实发: the sheet's net pay, else gross − deductions − social insurance
    double social = 0;  // social insurance and housing fund
    double bonus = 0;
    double allow = 0;
    double deduct = 0;
    double tax = 0;   // 个人所得税 withheld, from columns headed 个税 or 所得税
    double cost = 0;  // 企业总成本: gross + social insurance
};

// The people of the sheet in sheet order: records with a name that is not a total word (合计,
// 小计, 总计, 本页合计, 累计 …), kept when their gross pay or social insurance is above 0. Header
// texts are the composed ones of a two-row header. One person is one entry: lines with the same
// ID number (身份证号, 工号, 员工编号) — or, without such a column, the same name — are added up,
// as when someone is paid in two departments.
std::vector<Person> people(const std::vector<Row>& rows, const recognition::MappingResult& res);

// The labour-cost tab (TAB and body).
report_kit::Section section(const std::vector<Row>& rows, const recognition::MappingResult& res,
                            const std::string& company);

// The labour-cost report as a page of its own.
std::string build(const std::vector<Row>& rows, const recognition::MappingResult& res, const std::string& company);

}  // namespace suiheng::reports::payroll
