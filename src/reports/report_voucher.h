#pragma once
// Voucher journal: thousands of bookkeeping lines (凭证序时簿) condensed into a bookkeeping check —
// whether debits and credits balance overall and voucher by voucher, where the money is booked,
// who keeps the books, and whether a voucher is abnormally large. A voucher's date, number and
// preparer stand only on its first line, so they are carried down before lines are grouped.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/cell.h"
#include "recognition/adapters.h"
#include "report_kit/report_ui.h"

namespace suiheng::reports::voucher {

inline constexpr const char* TAB = "账务体检";

// Account classes by the first digit of the national standard account code.
inline constexpr std::pair<std::string_view, std::string_view> CLASS_[] = {
    {"1", "资产"}, {"2", "负债"}, {"3", "共同"}, {"4", "所有者权益"}, {"5", "成本"}, {"6", "损益"},
};

// Code prefixes with a label of their own, tried in this order before the classes.
inline constexpr std::pair<std::string_view, std::string_view> SUBJ_HINT_[] = {
    {"6601", "销售费用"},     {"6602", "管理费用"}, {"6603", "财务费用"}, {"6001", "主营业务收入"},
    {"6401", "主营业务成本"}, {"5001", "生产成本"}, {"1001", "库存现金"}, {"1002", "银行存款"},
    {"1122", "应收账款"},     {"2202", "应付账款"}, {"1403", "原材料"},   {"2211", "应付职工薪酬"},
    {"2221", "应交税费"},
};

// A subject text as (code, first-level name): "660201 管理费用-办公费" gives ("660201", "管理费用");
// a text without four leading digits has no code.
std::pair<std::string, std::string> _subj_name(std::string_view subject);

// The class label of a subject: its SUBJ_HINT_ label, else its CLASS_ label, else its name, else "其他".
std::string _big_class(std::string_view code, std::string_view name);

// One journal line that counts: it has a subject and an amount.
struct Entry {
    std::string date;  // carried down from the voucher's first line
    std::string no;    // voucher word and number ("记-12"), carried down
    std::string period;  // the accounting period (会计期间) or the month of the date, carried down
    std::string by;    // preparer, carried down
    std::string sub;   // subject text
    std::string sum;   // summary text
    double dr = 0;
    double cr = 0;
};

// Column roles of a journal; −1 where there is none.
struct JournalColumns {
    int date = -1;
    int no = -1;
    int summary = -1;
    int subject = -1;
    int debit = -1;
    int credit = -1;
    int preparer = -1;
    int word = -1;    // 凭证字 in a column of its own (记, 收, 付, 转)
    int period = -1;  // 会计期间 / 期间 / 月份
};

// Each role's mapped column, or the first header (composed for two-row headers) holding one of its
// keywords.
JournalColumns _columns(const std::vector<Row>& rows, const recognition::MappingResult& res);

// The journal's entries in sheet order, date, number and preparer carried down.
std::vector<Entry> entries(const std::vector<Row>& rows, const recognition::MappingResult& res);

// One voucher: its lines summed, with the first date and preparer its lines give.
struct Voucher {
    std::string no;  // "(无号)" for lines without a number
    std::string period;
    double dr = 0;
    double cr = 0;
    std::string date;
    std::string by;
};

// Entries grouped by period and voucher word and number together, in order of first appearance:
// numbers restart every month, so 记-1 of March and 记-1 of April are two vouchers.
std::vector<Voucher> vouchers(const std::vector<Entry>& entries);

// The bookkeeping-check tab (TAB and body).
report_kit::Section section(const std::vector<Row>& rows, const recognition::MappingResult& res,
                            const std::string& company);

// The bookkeeping check as a page of its own.
std::string build(const std::vector<Row>& rows, const recognition::MappingResult& res, const std::string& company);

}  // namespace suiheng::reports::voucher
