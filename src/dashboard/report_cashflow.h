#pragma once
// The three-month cash-flow forecast: is there enough money for the next three months, and in which
// month would it run out. Whatever the imported books supply (bank balance, receivables, payroll,
// payables, bank loans) is prefilled; what needs judgement stays in editable fields, and a page
// script (`cfCalc`) recomputes the forecast on every keystroke, locally.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/sheet.h"
#include "recognition/best_sheets.h"
#include "report_kit/report_ui.h"

namespace suiheng::dashboard::cashflow {

inline constexpr const char* TAB = "现金流预测";

// A calendar month (month 1..12).
struct YearMonth {
    int year = 0;
    int month = 1;
};

// The current month of the system's local date.
YearMonth this_month();

// One forecast month: short label "5月" and long label "2025-05".
struct MonthLabel {
    std::string short_label;
    std::string long_label;
};

// The month of `today` and the next two; December is followed by January of the next year.
std::vector<MonthLabel> _months(YearMonth today);

// Yuan to 万元 rounded to one decimal (ties to even on the exact value).
double _w(double yuan);

// The bank statement's ending balance in yuan as its tab reads it (lines in date order, the newest
// non-empty balance; a text that is not a number reads 0); 0 without a statement or a mapped
// balance column.
double _bank_cash(const recognition::BestSheets& best);

// Receivables and overdue receivables in yuan, from the overview's receivables summary; (0, 0)
// without an aging sheet.
std::pair<double, double> _ar_total(const recognition::BestSheets& best);

// Monthly payroll: the payroll tab's company cost (gross pay + social insurance) over its people,
// yuan; 0 without one.
double _salary_month(const recognition::BestSheets& best);

// Cash, payables and bank loans (codes 2001 and 2501, every such row) of the account balance
// table, yuan; each 0 when missing or unreadable.
struct KmyeFigures {
    double cash = 0;
    double ap = 0;
    double loan = 0;
};
KmyeFigures _kmye_acc(const recognition::BestSheets& best);

// 货币资金 of a balance sheet among `sheets` (the statements' ending column), yuan; nullopt without
// a balance sheet holding it.
std::optional<double> _statement_cash(const SheetList& sheets);

// The prefills in 万元 and the notes telling where each came from.
struct Prefill {
    bool cash_known = false;  // an opening balance came from a book; without one the page does not judge
    double cash = 0;
    double ar = 0;
    double over = 0;
    double sal = 0;
    double ap = 0;
    double loan = 0;
    double r[3] = {0, 0, 0};         // collections per month
    double p[3] = {0, 0, 0};         // payables per month
    double e[3] = {0, 0, 0};         // fixed expenses per month
    std::vector<std::string> notes;  // HTML list items' contents
};

// Everything the imported books can prefill, with the arithmetic of collections, payables and
// expenses.
// Opening cash: the bank statement's last balance, else the ledger's cash accounts, else the balance
// sheet's 货币资金 among `sheets`.
Prefill prefill(const recognition::BestSheets& best, const SheetList* sheets = nullptr);

// The forecast tab for the months starting at `today`; company is plain text (escaped here).
report_kit::Section section(const recognition::BestSheets& best, const std::string& company, YearMonth today,
                            const SheetList* sheets = nullptr);

// The forecast tab for the current month.
report_kit::Section section(const recognition::BestSheets& best, const std::string& company,
                            const SheetList* sheets = nullptr);

}  // namespace suiheng::dashboard::cashflow
