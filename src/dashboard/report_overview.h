#pragma once
// The overview cockpit: the first tab of the combined dashboard. It summarises every business area
// that was imported (sales, receivables, stock, purchasing) with the same definitions the
// single-area tabs use, builds the dashboard data record `D`, and shows KPI cards, the findings of
// the rule base most severe first, the profit overview, the monthly trend and the related-party card.

#include <optional>
#include <string>
#include <vector>

#include "dashboard/insight_engine.h"
#include "recognition/best_sheets.h"
#include "report_kit/report_ui.h"
#include "reports/report_purchase.h"

namespace suiheng::dashboard::overview {

inline constexpr const char* TAB = "总览驾驶舱";

// The sales detail summarised: D's sales keys plus the raw revenue and cost in yuan.
struct SalesSummary {
    insight::Ledger ledger;
    std::vector<report_kit::MonthPoint> monthly;  // month, revenue in 万元, gross ÷ revenue
    std::vector<insight::Customer> custTop;
    std::vector<insight::Customer> custLoss;
    insight::Abc abc;
    double raw_rev = 0;
    double raw_cost = 0;
    double raw_gross = 0;  // yuan, by the sales tab's rule (revenue − cost, the own gross column without cost)
    bool own_gross_aside = false;  // the sheet's own 毛利 column was set aside for revenue − cost
    bool cost_known = true;        // false: no line has a cost or a gross profit (an order export)
};

// The receivables aging summarised: D's receivable entries (万元) and the overdue totals in yuan.
struct ArSummary {
    std::vector<insight::Receivable> ar;
    double over = 0;
    double o21 = 0;
};

// The stock sheet summarised: D's stock lines (万元) and the totals in yuan. From a stock-movement
// table (`aged` false) the lines are the closing stock per item, there is no aging, and `idle` is the
// closing stock of the items issued nothing in the period.
struct StockSummary {
    std::vector<insight::StockLine> inventory;
    double total = 0;
    double d60 = 0;
    bool aged = true;
    double idle = 0;
};

// The purchase sheets summarised: foreign purchases and their unhedged part in dollars, and the 20
// largest domestic suppliers (万元).
struct PurchaseSummary {
    double usd = 0;
    double unlocked = 0;
    std::vector<insight::Supplier> domSuppliers;
};

// Sales summary of the "销售明细" sheet, or nullopt without one. Revenue, cost and gross profit per
// line come from the profitability tab's own rules.
std::optional<SalesSummary> _sales(const recognition::BestSheets& best);

// Receivables summary of the "应收账龄" sheet through the receivables aggregation, or nullopt. The
// cash-flow forecast relies on this shape (net in 万元, over in yuan).
std::optional<ArSummary> _ar(const recognition::BestSheets& best);

// Stock summary of the "库存表" sheet with the inventory tab's aging rule, or nullopt. Total rows
// are not recognised and count like any other row. Without a stock list that has amounts, the
// closing stock of a "收发存汇总表" with amounts is the stock; a quantity-only list gives nullopt (no
// money figure it cannot back).
std::optional<StockSummary> _inventory(const recognition::BestSheets& best);

// Purchase summary of the purchase sheets through the purchase-line parser, or nullopt when there
// are none.
std::optional<PurchaseSummary> _purchase(const std::vector<reports::purchase::SheetRows>& sheets);

// The dashboard data record of the areas present ("本期"; a zero ledger without sales).
insight::D dashboard_data(const std::optional<SalesSummary>& sales, const std::optional<ArSummary>& ar,
                          const std::optional<StockSummary>& stock, const std::optional<PurchaseSummary>& purchase);

// The finding boxes, or the green all-clear box when there are none. Every text is escaped.
std::string _render_insights(const std::vector<insight::Finding>& findings);

// The card on the company that is at once customer, supplier and debtor (largest supplier amount
// first), or "" when there is none.
std::string _relationship(const insight::D& d);

// The overview tab (TAB and body); company is plain text.
report_kit::Section section(const recognition::BestSheets& best,
                            const std::vector<reports::purchase::SheetRows>& purchase_sheets,
                            const std::string& company);

}  // namespace suiheng::dashboard::overview
