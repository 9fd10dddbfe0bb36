#pragma once
// The cross-check card (对账): when several books of one company are imported together, the figures
// they share must agree. Each check compares two books' view of one figure and either passes or
// names the difference in 万元 with its most likely cause in plain words, so the owner knows which
// book to question before trusting any page built from it.

#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "base/sheet.h"
#include "recognition/best_sheets.h"
#include "report_kit/report_ui.h"

namespace suiheng::dashboard::crosscheck {

inline constexpr const char* TAB = "对账";

// A difference up to this many yuan (rounding of cents over many lines) still passes.
inline constexpr double TOLERANCE_YUAN = 1.0;

// What the ledger (account balance table) says, in yuan; only four-digit accounts are read.
struct Ledger {
    double end_debit = 0;   // sum of ending debit balances
    double end_credit = 0;  // sum of ending credit balances
    std::optional<double> bank;        // 1002 ending balance (debit − credit)
    // Accounts under 1002 ("100201 工商银行基本户", "1002.01 …") and their ending balances: a
    // statement is of one account, and a company with several is compared with the one it matches.
    std::vector<std::pair<std::string, double>> bank_accounts;
    std::optional<double> receivable;  // 1122
    std::optional<double> stock;       // 1405
    std::optional<double> main_revenue;   // 6001 (5001) credit flow, year to date when present
    std::optional<double> other_revenue;  // 6051 (5051)
    std::optional<double> net_profit;     // income accounts' credit flow − expense accounts' debit flow
    std::optional<double> payroll_accrued;  // 2211 credit flow of the period
    double nonop_in = 0;   // 6301 (5301) 营业外收入, credit flow
    double nonop_out = 0;  // 6711 (5711) 营业外支出, debit flow
};

// Every figure a check needs, in yuan; absent when the book was not imported or lacks the column.
struct Figures {
    std::optional<Ledger> ledger;
    std::optional<double> bank_end;         // the bank statement's last balance
    std::optional<double> aging_total;      // receivables aging total
    std::optional<double> stock_total;      // stock list total
    std::optional<double> stmt_revenue;     // income statement 营业收入
    std::optional<double> stmt_net;         // income statement 净利润
    std::optional<double> sales_revenue;    // sales detail revenue (tax-exclusive)
    std::optional<double> output_invoices;  // output invoices' tax-exclusive amount
    std::optional<double> payroll_gross;    // payroll 应发 total
};

// One check: what is compared, the two figures (yuan), and the verdict.
struct Check {
    std::string name;   // "银行存款 ↔ 银行对账单"
    std::string left;   // "科目余额表 1002 银行存款"
    std::string right;  // "银行对账单期末余额"
    double a = 0;
    double b = 0;
    bool pass = false;
    std::string cause;  // plain words; empty when passed

    double diff() const { return a - b; }
};

// The ledger figures of an account balance table; nullopt when no code and balance columns are found.
std::optional<Ledger> read_ledger(const std::vector<Row>& rows);

// Gathers the figures from the import: the best sheet of each type, the invoice sheets (output ones
// count) and every sheet for the statements.
Figures gather(const SheetList& sheets, const recognition::BestSheets& best,
               const std::vector<const recognition::BestSheet*>& invoices, const std::string& company);

// The checks whose two sides are both present, in a fixed order.
std::vector<Check> checks(const Figures& f);

// A difference in yuan as the card prints it in 万元: two decimals ("0.35"), signed.
std::string diff_wan(double yuan);

// The card as a tab; nullopt when fewer than one check can be made.
std::optional<report_kit::Section> section(const std::vector<Check>& list, const std::string& company);

}  // namespace suiheng::dashboard::crosscheck
