#pragma once
// Sales profitability: a sales detail with cost (销售明细) turned into revenue, cost, gross profit,
// loss-making orders, product and customer rankings, the monthly trend, where losses come from and
// which products sell at scattered prices. The per-order rules for revenue, cost and gross profit
// (`_rev_cost`, `_gross`) live here once; the P&L, customer and overview tabs use them too.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/cell.h"
#include "recognition/adapters.h"
#include "report_kit/report_ui.h"

namespace suiheng::reports::sales {

inline constexpr const char* TAB = "盈利分析";

// Revenue and cost of one order line, in yuan.
struct RevCost {
    double rev = 0;
    double cost = 0;
};

// Revenue = sale_amount, or qty × sale_price when that reads 0; cost = cost_amount, or
// qty × cost_price when that reads 0.
RevCost _rev_cost(const recognition::Record& r);

// Gross profit of one order line: revenue − cost where the line has a cost; the sheet's own gross
// column only where it has none (and the column holds a non-zero number); else revenue. Every tab
// and the overview use this one definition, so one dashboard shows one gross profit.
double _gross(const recognition::Record& r, double rev, double cost);

// What an order line is for the loss counts. Returns (negative revenue) are returns, never loss
// orders; a loss order is sold below cost, given away at no price, or negative by the sheet's own
// gross column.
enum class LineKind { Sale, Return, BelowCost, ZeroPrice, NegativeGross };
LineKind _kind(const RevCost& rc, double gross);

// Loss orders and returns of a sales detail, by kind; amounts in yuan, losses as positive amounts.
struct LossMix {
    int returns = 0;
    double return_amt = 0;  // revenue given back, positive
    int below = 0;
    double below_amt = 0;
    int zero = 0;
    double zero_amt = 0;
    int other = 0;
    double other_amt = 0;

    int loss_n() const { return below + zero + other; }
    double loss_amt() const { return below_amt + zero_amt + other_amt; }
    void add(const RevCost& rc, double gross);
};

// Orders in the records: distinct order numbers where the lines carry them (a shop export writes
// one line per goods item of an order), else one order per line.
std::size_t _orders(const std::vector<recognition::Record>& recs);

// Whether a sheet's mapping holds both a cost and a gross-profit column (its own 毛利 is then not
// the dashboard's gross profit, and the pages say so).
bool _own_gross_set_aside(const recognition::MappingResult& res);

// Whether the records say anything about cost: a line with a cost, or a gross profit of its own.
// A platform's order export has neither, and its "100% margin" would be invented. True without
// records: an empty sheet shows its zeros as before.
bool _cost_known(const std::vector<recognition::Record>& recs);
// What the pages say instead of a margin when the cost is unknown.
extern const char* const NO_COST_NOTE;

// Totals of one group of order lines.
struct GroupTotals {
    double rev = 0;
    double gross = 0;  // by _gross
    int n = 0;         // order lines
    int loss_n = 0;    // loss orders (returns are not)
};

// Key text -> totals, in order of first appearance.
using Groups = std::vector<std::pair<std::string, GroupTotals>>;

// Groups the records by the trimmed text of `field` ("（空）" when empty or unmapped).
Groups _agg(const std::vector<recognition::Record>& records, std::string_view field);

// Sales amounts in yuan of a two-level departmental sales detail (no cost), in order of first
// appearance.
struct DetailTotals {
    std::vector<std::pair<std::string, double>> dept;
    std::vector<std::pair<std::string, double>> industry;
    std::string industry_header;  // the industry column used: 二级行业 when there is one
};

// Totals by department (filled down over a contract's lines) and by industry, or nullopt when the
// rows are not a recognisable two-level detail.
std::optional<DetailTotals> _parse_detail(const std::vector<Row>& rows);

// The profitability tab; `detail` (may be null) adds the department and industry rankings.
report_kit::Section section(const std::vector<Row>& rows, const recognition::MappingResult& res,
                            const std::string& company, const std::vector<Row>* detail = nullptr);

// The profitability report as a page of its own (without the detail rankings).
std::string build(const std::vector<Row>& rows, const recognition::MappingResult& res, const std::string& company);

}  // namespace suiheng::reports::sales
