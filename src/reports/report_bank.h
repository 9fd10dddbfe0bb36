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

// What a statement adds up to, in yuan; lists keep the order of first appearance.
struct Funds {
    std::size_t n = 0;  // records read
    double in = 0;
    double out = 0;
    std::vector<std::pair<std::string, MonthFlow>> months;  // "YYYY-MM" or "未知"
    std::vector<std::pair<std::string, double>> cp_in;      // counterparties with a non-zero inflow
    std::vector<std::pair<std::string, double>> cp_out;     // counterparties with a non-zero outflow
    std::vector<Payment> payments;                          // every non-zero outflow
    std::vector<double> balances;                           // non-empty balance cells, sheet order

    double net() const { return in - out; }
    // The first balance of the statement in sheet order, 0 without any.
    double opening() const { return balances.empty() ? 0 : balances.front(); }
    // The last balance of the statement in sheet order, 0 without any.
    double ending() const { return balances.empty() ? 0 : balances.back(); }
};

// Reads the statement's records (credit = money received, debit = money paid).
Funds read(const std::vector<Row>& rows, const recognition::MappingResult& res);

// The funds tab (TAB and body).
report_kit::Section section(const std::vector<Row>& rows, const recognition::MappingResult& res,
                            const std::string& company);

// The funds report as a page of its own.
std::string build(const std::vector<Row>& rows, const recognition::MappingResult& res, const std::string& company);

}  // namespace suiheng::reports::bank
