#pragma once
// Receivables and bad debt: a receivables aging sheet (应收账龄) turned into totals, a risk level
// per customer, over-limit customers, a donut of balances by level and the TOP30 risk list.
// `aggregate` is the one definition of the receivable figures; the overview and the cash-flow
// forecast call it too, so no two pages of a report disagree on the overdue total.

#include <string>
#include <vector>

#include "base/cell.h"
#include "recognition/adapters.h"
#include "report_kit/report_ui.h"

namespace suiheng::reports::ar {

inline constexpr const char* TAB = "应收坏账";

// An amount overdue more than 21 days above this (yuan) makes a customer high-risk.
inline constexpr double HIGH_RISK_O21 = 1000000.0;

// One customer's receivable figures, in yuan.
struct Risk {
    std::string name;
    double bal = 0;    // balance, never negative (advances are counted apart)
    double ov = 0;     // overdue
    double o21 = 0;    // overdue more than 21 days
    double cr = 0;     // credit limit (largest seen)
    long long tm = 0;  // overdue occurrences in the last year (largest seen)
    bool ol = false;   // balance above a positive credit limit
    std::string lvl;   // "高危", "关注" or "正常"
};

// The totals of a receivables aging sheet and its customers in order of first appearance.
struct Aggregate {
    double total = 0;   // receivables (sum of non-negative customer balances)
    double over = 0;    // overdue
    double od21 = 0;    // overdue more than 21 days
    double prepay = 0;  // advances: negative customer balances, as a positive amount
    // The sheet has aging buckets (30天以内, 31-60天 …) and no overdue column: overdue is estimated
    // from them for the usual 30-day terms (see aggregate).
    bool from_buckets = false;
    std::vector<Risk> risk;
};

// Reads the aging rows after the header: customers grouped by name (total rows skipped), their
// repeated customer-level overdue values taken once, line-level ones summed, and a level each.
// An aging table without overdue columns gives its buckets instead: what is older than 30 days
// (the usual monthly terms) is overdue, what is older than 51 days overdue more than 21 days,
// each bucket counted by the first day it holds (31-60天 is overdue, not 21 days over).
Aggregate aggregate(const std::vector<Row>& rows, const recognition::MappingResult& res);

// The receivables tab (TAB and body).
report_kit::Section section(const std::vector<Row>& rows, const recognition::MappingResult& res,
                            const std::string& company);

// The receivables report as a page of its own.
std::string build(const std::vector<Row>& rows, const recognition::MappingResult& res, const std::string& company);

}  // namespace suiheng::reports::ar
