#pragma once
// Bank statement: a bank statement or bank journal (银行对账单) turned into the funds view —
// inflow, outflow and net cash flow, the balance at both ends, cash flow by month, who pays the
// company most and whom it pays most, with findings on net outflow, concentration of receipts,
// the largest payment and a thin balance.

#include <string>
#include <utility>
#include <vector>

#include "base/cell.h"
#include "recognition/adapters.h"
#include "report_kit/report_ui.h"

namespace suiheng::reports::bank {

inline constexpr const char* TAB = "资金链";

// One month's money in and out, in yuan.
struct MonthFlow {
    double in = 0;
    double out = 0;
};

// One payment: its amount, counterparty and the statement's summary cell as it stands.
struct Payment {
    double amount = 0;
    std::string counterparty;
    Cell summary;
};

// How the amounts stand in the sheet: a debit and a credit column (支出/收入, 借方/贷方,
// 交易金额(借)/交易金额(贷)), one signed column (交易金额 with + and −), or one amount column with a
// direction column (借贷标志, 收支, D/C, 收/付).
enum class Layout { TwoColumns, Signed, Flagged, None };

// Which side is money in. A bank's statement books the customer's money in on the credit (贷) side;
// the company's own 银行存款日记账 books it on the debit (借) side.
enum class Direction { Bank, Journal };

// What the direction was judged by: the running balance, the title words, or neither (the bank's
// reading is assumed).
enum class Basis { Balance, Title, Default };

// What a statement adds up to, in yuan; lists keep the order of first appearance, lines taken in
// date order (a statement listed newest first is turned round).
struct Funds {
    std::size_t n = 0;  // lines that move money (balance-only lines such as 期初余额 or 承前页 are none)
    double in = 0;
    double out = 0;
    std::vector<std::pair<std::string, MonthFlow>> months;  // "YYYY-MM" or "未知"
    std::vector<std::pair<std::string, double>> cp_in;      // counterparties with a non-zero inflow
    std::vector<std::pair<std::string, double>> cp_out;     // counterparties with a non-zero outflow
    std::vector<Payment> payments;                          // every non-zero outflow
    std::vector<double> balances;                           // non-empty balance cells, date order
    Layout layout = Layout::None;
    Direction dir = Direction::Bank;
    Basis basis = Basis::Default;
    bool newest_first = false;  // the sheet lists the newest line first
    bool flows = false;         // some line had an amount in or out
    double first_move = 0;      // in − out of the line that carries the first balance

    double net() const { return in - out; }
    // The balance before the first line in date order (its balance less its own move), 0 without any.
    double opening() const { return balances.empty() ? 0 : balances.front() - first_move; }
    // The last balance of the statement in date order, 0 without any.
    double ending() const { return balances.empty() ? 0 : balances.back(); }
};

// Reads the statement's records: lines put in date order (stable), the amount columns found by the
// composed header, and the side that is money in decided by which of "previous balance + in − out"
// holds on most lines, else by the title rows (日记账, 银行存款: the company's journal, when the sides
// are named 借/贷), else the bank's reading.
Funds read(const std::vector<Row>& rows, const recognition::MappingResult& res);

// The funds tab (TAB and body).
report_kit::Section section(const std::vector<Row>& rows, const recognition::MappingResult& res,
                            const std::string& company);

// The funds report as a page of its own.
std::string build(const std::vector<Row>& rows, const recognition::MappingResult& res, const std::string& company);

}  // namespace suiheng::reports::bank
