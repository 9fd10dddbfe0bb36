// The overview cockpit: area summaries from small sheets, the D handed to the rule base, and the
// tab's cards, finding boxes, profit overview, trend and related-party card.

#include "dashboard/report_overview.h"

#include <gtest/gtest.h>

#include "dashboard/report_changes.h"
#include "dashboard/support/books.h"
#include "reports/report_inventory.h"

namespace suiheng::dashboard::overview {
namespace {

using namespace suiheng::dashboard::testing;

// Company names built from this string must reach the page only HTML-escaped; the full-import test
// looks for its escaped form and for no raw "<script>".
const char* EVIL = "<script>alert(1)</script>";

// Builds one sales line in the column order of sales_rows: date, customer, quantity, revenue,
// cost. A null date gives an empty cell, so the line has no month. The quantity is always 1.
Row line(const char* date, const char* customer, double rev, double cost) {
    return {date ? T(date) : E(), T(customer), N(1), N(rev), N(cost)};
}

// Puts the five-column header in front of the given lines. sales_map reads the columns in the same
// order.
std::vector<Row> sales_rows(std::vector<Row> lines) {
    std::vector<Row> rows = {{T("日期"), T("客户"), T("数量"), T("销售金额"), T("成本金额")}};
    for (Row& r : lines) {
        rows.push_back(std::move(r));
    }
    return rows;
}

recognition::MappingResult sales_map() {
    return mapping(0, {{"date", 0}, {"customer", 1}, {"qty", 2}, {"sale_amount", 3}, {"cost_amount", 4}});
}

// Four lines worth 200000 in revenue and 175000 in cost. "丁" sells below cost (50000 against
// 60000). The last line has no date and a blank customer. The summary and section tests derive
// their expected figures from these values.
void add_sales(Books& b) {
    b.add("销售明细",
          sales_rows({line("2024-01-05", "乙贸易有限公司", 100000, 80000), line("2024-01-20", "丁", 50000, 60000),
                      line("2024-02-03", "乙贸易有限公司", 30000, 20000), line(nullptr, " ", 20000, 15000)}),
          sales_map());
}

// The debtor `second` owes 80000 against a limit of 50000, which makes an over-credit case. The
// row headed 合计 is a total row, and the summaries must not count it as a customer.
void add_ar(Books& b, const char* second = "戊") {
    b.add("应收账龄",
          {{T("客户"), T("账户余额"), T("超期"), T("21天以上"), T("信用额度"), T("超期次数")},
           {T("乙贸易"), N(500000), N(300000), N(200000), N(0), N(3)},
           {T(second), N(80000), N(10000), N(0), N(50000), N(0)},
           {T("合计"), N(580000), N(310000), N(200000), N(0), N(0)}},
          mapping(0, {{"customer", 0}, {"balance", 1}, {"overdue", 2}, {"overdue21", 3}, {"credit", 4}, {"times", 5}}));
}

// A holds 100000 with 50000 in its 30- and 45-day buckets, so 50000 is older. B is a zero row. C's
// 30-day bucket (60000) is larger than its amount (50000). The 合计 row is a total.
void add_stock(Books& b) {
    b.add("库存表",
          {{T("存货名称"), T("库存金额"), T("30以内金额"), T("45以内金额")},
           {T("A"), N(100000), N(20000), N(30000)},
           {T("B"), N(0), N(0), N(0)},
           {T("C"), N(50000), N(60000), N(0)},
           {T("合计"), N(150000), N(80000), N(30000)}},
          mapping(0, {{"inv_product", 0}, {"inv_amount", 1}}));
}

// The foreign sheet has a continuation line, with no order number, supplier or currency, under P1.
// Only P2 is locked. The domestic supplier 乙贸易（集团） is the purchase side of the related party.
struct Purchases {
    std::vector<Row> foreign = {{T("采购单号"), T("供应商"), T("币种"), T("品名"), T("数量"), T("单价"), T("锁汇方式")},
                                {T("P1"), T("外商A"), T("USD"), T("X"), N(100), N(1000), T("不锁汇")},
                                {E(), E(), E(), T("Y"), N(50), N(1000), E()},
                                {T("P2"), T("外商B"), T("USD"), T("Z"), N(10), N(1000), T("远期锁汇")}};
    std::vector<Row> domestic = {{T("供应商"), T("品名"), T("数量"), T("单价")},
                                 {T("丙厂"), T("W"), N(10), N(2000)},
                                 {T("乙贸易（集团）"), T("W"), N(10), N(30000)},
                                 {T("丙厂"), T("V"), N(5), N(2000)}};

    // The SheetRows point into this object's vectors, so the returned list is only valid while the
    // Purchases instance lives.
    std::vector<reports::purchase::SheetRows> sheets() const {
        return {{"外贸采购", &foreign}, {"内贸采购", &domestic}};
    }
};

// Counts non-overlapping occurrences. The search resumes after the end of each match, so "aa" is
// found in "aaaa" twice, not three times.
std::size_t count(const std::string& hay, const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + needle.size())) {
        ++n;
    }
    return n;
}

TEST(OverviewSummaries, SalesLedgerMonthsCustomersAndAbc) {
    Books b;
    add_sales(b);
    std::optional<SalesSummary> s = _sales(b.best);
    ASSERT_TRUE(s);
    const insight::Ledger& l = s->ledger;
    // Amounts print in units of 10000 yuan: revenue 200000 gives 20.0 and cost 175000 gives 17.5.
    // Gross profit 25000 gives 2.5, which is 12.5% of revenue. One loss line out of four gives
    // 25.0%.
    EXPECT_EQ(insight::plain(l.rows), "4");
    EXPECT_EQ(insight::plain(l.revenue), "20.0");
    EXPECT_EQ(insight::plain(l.cogs), "17.5");
    EXPECT_EQ(insight::plain(l.gross), "2.5");
    EXPECT_EQ(insight::plain(l.grossRate), "12.5");
    EXPECT_EQ(insight::plain(l.lossOrders), "1");
    EXPECT_EQ(insight::plain(l.lossRate), "25.0");
    EXPECT_DOUBLE_EQ(s->raw_rev, 200000);
    EXPECT_DOUBLE_EQ(s->raw_cost, 175000);

    ASSERT_EQ(s->monthly.size(), 2u);  // the undated line counts in the ledger, not in a month
    EXPECT_EQ(s->monthly[0].month, "2024-01");
    // January holds 100000 + 50000 of sales, which prints as 15.0. Its gross profit is 20000 −
    // 10000, and the expected rate is that figure over 150000.
    EXPECT_DOUBLE_EQ(s->monthly[0].sales, 15.0);
    EXPECT_DOUBLE_EQ(s->monthly[0].rate, 10000.0 / 150000.0);
    EXPECT_EQ(s->monthly[1].month, "2024-02");

    ASSERT_EQ(s->custTop.size(), 2u);
    // The customer's two lines give sales of 130000, shown as 13.0, and gross profit of 30000,
    // shown as 3.0. The rate is 30000 / 130000, about 23.1%.
    EXPECT_EQ(s->custTop[0].name, "乙贸易有限公司");
    EXPECT_EQ(insight::plain(s->custTop[0].sales), "13.0");
    EXPECT_EQ(insight::plain(s->custTop[0].gp), "3.0");
    EXPECT_EQ(insight::plain(s->custTop[0].rate), "23.1");
    EXPECT_EQ(insight::plain(s->custTop[0].orders), "2");
    // The blank-named customer (" ") is listed under a placeholder name rather than dropped.
    EXPECT_EQ(s->custTop[1].name, "（空）");
    ASSERT_EQ(s->custLoss.size(), 1u);
    EXPECT_EQ(s->custLoss[0].name, "丁");
    // 丁 loses 10000 on sales of 50000, so its rate is −20.0%.
    EXPECT_EQ(insight::plain(s->custLoss[0].rate), "-20.0");
    // With no more than ten customers, the top ten hold all of the sales.
    EXPECT_EQ(insight::plain(s->abc.top10), "100.0");

    // Without a sales sheet the summary is absent rather than zero-filled.
    EXPECT_FALSE(_sales(Books{}.best));
}

// Returns that cancel the sales out leave a share no whole number holds: it shows as 0.
TEST(OverviewSummaries, TopTenShareOfSalesThatCancelOut) {
    std::vector<Row> lines;
    for (int i = 0; i < 10; ++i) {
        // Ten sales of 1e21 and one return of −1e22 add up to roughly nothing. A share of such a
        // total is out of any integer's range.
        lines.push_back(line("2024-01-05", ("客户" + std::to_string(i)).c_str(), 1e21, 0));
    }
    lines.push_back(line("2024-01-06", "退货", -1e22, 0));
    Books b;
    b.add("销售明细", sales_rows(std::move(lines)), sales_map());
    std::optional<SalesSummary> s = _sales(b.best);
    ASSERT_TRUE(s);
    EXPECT_EQ(insight::plain(s->abc.top10), "0");
}

TEST(OverviewSummaries, LossCustomersKeepTheThirtySmallestLosses) {
    std::vector<Row> lines;
    for (int i = 1; i <= 35; ++i) {
        std::string name = "客户" + std::to_string(i);
        // Every customer sells 10000 at a cost of 10000 + 1000·i. All 35 make losses, and the loss
        // grows with i.
        lines.push_back({E(), Cell::text(name), N(1), N(10000), N(10000 + 1000.0 * i)});
    }
    Books b;
    b.add("销售明细", sales_rows(std::move(lines)), sales_map());
    std::optional<SalesSummary> s = _sales(b.best);
    ASSERT_TRUE(s);
    // No customer earns a profit, so the top list stays empty.
    EXPECT_TRUE(s->custTop.empty());
    ASSERT_EQ(s->custLoss.size(), 30u);
    // The kept losses run from the smallest (客户1, −1000) to the thirtieth (客户30). 客户31 to 客户35
    // fall away.
    EXPECT_EQ(s->custLoss.front().name, "客户1");
    EXPECT_EQ(s->custLoss.back().name, "客户30");
    EXPECT_EQ(insight::plain(s->abc.top10), "28.6");  // 10 of 35 equal customers, one decimal as printed
}

// One gross profit with the sales tab, returns apart from the loss orders.
TEST(OverviewSummaries, SameGrossAsTheSalesTabAndReturnsApart) {
    Books b;
    b.add("销售明细",
          {{T("日期"), T("客户"), T("销售金额"), T("成本金额"), T("毛利")},
           {T("2024-01-05"), T("甲"), N(100000), N(80000), N(15000)},  // own column net of freight
           {T("2024-01-06"), T("甲"), N(-20000), N(-16000), N(-3000)},  // a return
           {T("2024-01-07"), T("乙"), N(0), N(5000), E()},               // a zero-price line
           {T("2024-01-08"), T("乙"), N(50000), N(60000), N(-12000)}},
          mapping(0, {{"date", 0}, {"customer", 1}, {"sale_amount", 2}, {"cost_amount", 3}, {"gross", 4}}));
    std::optional<SalesSummary> s = _sales(b.best);
    ASSERT_TRUE(s);
    const insight::Ledger& l = s->ledger;
    // Gross profit comes from revenue minus cost; the sheet's own 毛利 column is not used. The
    // return line counts too, with 20000 − 16000, so the total is 20000 − 4000 − 5000 − 10000.
    EXPECT_EQ(insight::plain(l.gross), "0.1");  // 20000 − 4000 − 5000 − 10000 = 1000 yuan
    // The two loss orders are the zero-price line (−5000) and 乙's 50000 against 60000 (−10000).
    // The return is counted apart from them.
    EXPECT_EQ(insight::plain(l.lossOrders), "2");
    EXPECT_EQ(insight::plain(l.returns), "1");
    EXPECT_EQ(insight::plain(l.zeroOrders), "1");
    // 5000 + 10000 = 15000 yuan lost on the two loss orders.
    EXPECT_EQ(insight::plain(l.lossAmt), "1.5");
    EXPECT_EQ(insight::plain(l.belowLoss), "1.0");
    EXPECT_TRUE(s->own_gross_aside);
    // A section built from these books must state the gross-profit rule and show the return as
    // kept out of the loss count.
    const std::string body = section(b.best, {}, "公司").body;
    EXPECT_NE(body.find("口径：毛利 = 收入 − 成本；销售明细自带的「毛利」列只用于没有成本的行"), std::string::npos);
    EXPECT_NE(body.find("含退货 1 笔（不计亏损单）"), std::string::npos);
}

TEST(OverviewSummaries, ReceivablesThroughTheAggregation) {
    Books b;
    add_ar(b);
    std::optional<ArSummary> a = _ar(b.best);
    ASSERT_TRUE(a);
    // 合计 is skipped even though it holds the largest balance.
    ASSERT_EQ(a->ar.size(), 2u);  // the total row is not a customer
    EXPECT_EQ(a->ar[0].name, "乙贸易");
    // Balances print in 10000s: 500000 gives 50.0 and the 21-day figure 200000 gives 20.0. A limit
    // of 0 prints as 0.0.
    EXPECT_EQ(insight::plain(a->ar[0].net), "50.0");
    EXPECT_EQ(insight::plain(a->ar[0].d21), "20.0");
    EXPECT_EQ(insight::plain(a->ar[0].credit), "0.0");
    EXPECT_EQ(insight::plain(a->ar[0].times), "3");
    EXPECT_EQ(insight::plain(a->ar[1].credit), "5.0");
    // The overdue totals add only the two customers: 300000 + 10000, and 200000 + 0.
    EXPECT_DOUBLE_EQ(a->over, 310000);
    EXPECT_DOUBLE_EQ(a->o21, 200000);
}

TEST(OverviewSummaries, StockWithAgingAndTotalRow) {
    Books b;
    add_stock(b);
    std::optional<StockSummary> s = _inventory(b.best);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->inventory.size(), 2u);  // the zero row and the total row are skipped
    EXPECT_DOUBLE_EQ(s->total, 150000);
    // A's older stock is 100000 − 20000 − 30000 = 50000. C's would come out negative, since 50000
    // − 60000 < 0, and is floored at 0.
    EXPECT_DOUBLE_EQ(s->d60, 50000 + 0);  // young buckets above the amount give 0
    EXPECT_EQ(insight::plain(s->inventory[0].d60plus), "5.0");

    // Without a mapped amount the column headed 库存金额 is read; without aging columns no old stock.
    Books plain;
    // The second amount is the text "2,000". The thousands separator has to be read for the total
    // to reach 30000 + 2000.
    plain.add("库存表", {{T("品名"), T("期末库存金额")}, {T("A"), N(30000)}, {T("B"), T("2,000")}},
              mapping(0, {{"inv_product", 0}}));
    s = _inventory(plain.best);
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->total, 32000);
    EXPECT_DOUBLE_EQ(s->d60, 0);

    // Quantity × cost where no amount stands: the overview shows the stock tab's own total.
    Books priced;
    // A has no amount, so 10 × 2500 = 25000 is used. B keeps its stated 5000 rather than 4 × 1000.
    // The total is therefore 30000.
    priced.add("库存表",
               {{T("品名"), T("数量"), T("单价"), T("金额")},
                {T("A"), N(10), N(2500), E()},
                {T("B"), N(4), N(1000), N(5000)}},
               mapping(0, {{"inv_product", 0}, {"inv_qty", 1}, {"inv_cost", 2}, {"inv_amount", 3}}));
    s = _inventory(priced.best);
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->total, 30000);
    const recognition::BestSheet& sheet = priced.best.entries.front();
    // The stock tab, run on the same sheet, must print the same 30000 (3.0万) as the overview.
    const std::string tab = reports::inventory::section(*sheet.rows, sheet.res, "").body;
    EXPECT_NE(tab.find("占款 3.0万"), std::string::npos);
}

TEST(OverviewSummaries, StockFromMovementsAndQuantityOnlyLists) {
    // A quantity-only list has no money to show; the closing stock of a stock-movement table is the
    // stock then, with its idle part instead of aging.
    Books b;
    b.add("库存表", {{T("物料名称"), T("单位"), T("实盘数量")}, {T("钢板"), T("张"), N(120)}},
          mapping(0, {{"inv_product", 0}, {"inv_qty", 2}}));
    // A list with quantities but no money yields no stock summary.
    EXPECT_FALSE(_inventory(b.best));
    b.add("收发存汇总表",
          {{T("存货名称"), T("发出数量"), T("结存数量"), T("结存金额")},
           {T("甲"), N(3), N(2), N(20000)},
           {T("乙"), N(0), N(5), N(50000)},
           {T("丙"), N(4), N(0), N(0)}},
          mapping(0, {{"sf_product", 0}, {"out_qty", 1}, {"close_qty", 2}, {"close_amt", 3}}));
    // Closing amounts add to 20000 + 50000 + 0. 乙 shipped nothing in the period, so its 50000
    // counts as idle. 丙, with nothing left, is not listed.
    std::optional<StockSummary> s = _inventory(b.best);
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->aged);
    EXPECT_DOUBLE_EQ(s->total, 70000);
    EXPECT_DOUBLE_EQ(s->idle, 50000);
    ASSERT_EQ(s->inventory.size(), 2u);
    EXPECT_EQ(insight::plain(s->inventory[1].amt), "5.0");
    std::string body = section(b.best, {}, "公司").body;
    EXPECT_NE(body.find("本期零发出库存"), std::string::npos);
    EXPECT_EQ(body.find("库存60天+"), std::string::npos);

    // The history keeps the stock, and neither a 60-day figure nor the quantity-only items.
    changes::Snapshot snap = changes::snapshot_of(b.best, {}, "2024-06");
    std::vector<std::string> keys;
    for (const changes::Kpi& k : snap.kpis) {
        keys.push_back(k.key);
        if (k.key == "stock") {
            EXPECT_DOUBLE_EQ(k.value, 70000);
        }
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"stock"}));
    EXPECT_TRUE(snap.stock.empty());
}

TEST(OverviewSummaries, PurchaseSplitsForeignAndDomestic) {
    Purchases p;
    std::optional<PurchaseSummary> s = _purchase(p.sheets());
    ASSERT_TRUE(s);
    // The three foreign lines are 100000 + 50000 + 10000 USD. The continuation line Y counts with
    // P1, and only P2's 10000 is locked, leaving 150000.
    EXPECT_DOUBLE_EQ(s->usd, 160000);
    EXPECT_DOUBLE_EQ(s->unlocked, 150000);  // the continuation line inherits 不锁汇
    ASSERT_EQ(s->domSuppliers.size(), 2u);
    // The domestic suppliers are sorted by amount: 10 × 30000 = 300000 before 丙厂's 10 × 2000 + 5 ×
    // 2000 = 20000 + 10000.
    EXPECT_EQ(s->domSuppliers[0].name, "乙贸易（集团）");
    EXPECT_EQ(insight::plain(s->domSuppliers[0].amt), "30.0");
    EXPECT_EQ(insight::plain(s->domSuppliers[1].amt), "3.0");
    EXPECT_FALSE(_purchase({}));
}

TEST(OverviewSection, FullImportCardsFindingsAndRelatedParty) {
    Books b;
    add_sales(b);
    add_ar(b, EVIL);
    add_stock(b);
    Purchases p;
    // The company name carries the script string, so the subtitle has to be escaped.
    report_kit::Section s = section(b.best, p.sheets(), std::string("公司") + EVIL);
    EXPECT_EQ(s.title, "总览驾驶舱");
    const std::string& h = s.body;
    EXPECT_EQ(h.find("<script>"), std::string::npos);
    EXPECT_NE(h.find("公司&lt;script&gt;alert(1)&lt;/script&gt; · 一屏看懂：赚不赚 / 钱够不够 / 谁在坑你"),
              std::string::npos);

    // Ten cards in the k5 grid, in order.
    EXPECT_NE(h.find("<div class=\"grid k5\">"), std::string::npos);
    std::size_t at = 0;
    // Each label is searched for from the previous hit, which checks the order as well as the
    // presence of all ten cards.
    for (const char* label : {"营业收入", "营业成本", "会计毛利", "毛利率", "亏损单占比", "应收超期", "21天以上超期",
                              "库存占款", "库存60天+", "外贸未锁汇"}) {
        std::size_t next = h.find(std::string("<div class=\"lab\">") + label + "</div>", at);
        ASSERT_NE(next, std::string::npos) << label;
        at = next;
    }
    EXPECT_NE(h.find("<div class=\"val t-blue\">20.0</div><div class=\"u\">万元</div>"), std::string::npos);
    EXPECT_NE(h.find("<div class=\"val t-good\">2.5</div>"), std::string::npos);  // money keeps its decimal
    // Foreign purchases not yet locked: 150000 USD, shown as 15.0 in units of 10000 USD.
    EXPECT_NE(h.find("<div class=\"val t-warn\">15.0</div><div class=\"u\">万美元</div>"), std::string::npos);

    // Findings: the rule base over D, most severe first.
    insight::D d = dashboard_data(_sales(b.best), _ar(b.best), _inventory(b.best), _purchase(p.sheets()));
    std::vector<insight::Finding> fs = insight::rules(d);
    ASSERT_FALSE(fs.empty());
    EXPECT_EQ(fs.front().sev, "red");
    EXPECT_NE(h.find("（" + std::to_string(fs.size()) + " 条，按严重度排序 · 结论→动作→依据）"), std::string::npos);
    EXPECT_EQ(count(h, "<div class=\"alert "), fs.size());
    EXPECT_NE(h.find("<div class=\"alert bad\"><b>🔴 " + fs.front().topic + "</b>"), std::string::npos);
    // The debtor owes 80000 against a limit of 50000. Its name is the script string and must
    // appear escaped right before that figure.
    EXPECT_NE(h.find("(欠8.0万&gt;授信5.0万)"), std::string::npos);  // the debtor's name is escaped
    EXPECT_NE(h.find("&lt;script&gt;alert(1)&lt;/script&gt;(欠8.0万"), std::string::npos);

    EXPECT_NE(h.find("占比 25.0% · 每 4 单 1 单亏"), std::string::npos);
    EXPECT_NE(h.find(">1 笔</div>"), std::string::npos);
    EXPECT_NE(h.find("月度销售 / 毛利率趋势"), std::string::npos);

    // The related party: customer 乙贸易有限公司, supplier 乙贸易（集团）, debtor 乙贸易.
    EXPECT_NE(h.find("关联方专项 · 三向绑定"), std::string::npos);
    // The three cards match the customer 乙贸易有限公司 (30000 profit at 23.1%), the supplier 乙贸易（集团）
    // (300000 of purchases) and the debtor 乙贸易 (500000 owed, 200000 past 21 days). Its limit of 0
    // puts no over-limit mark on the card.
    EXPECT_NE(h.find("<div class=\"val t-good\">赚 3.0万</div><div class=\"u\">毛利率23.1%</div>"), std::string::npos);
    EXPECT_NE(h.find("<div class=\"val t-warn\">采购 30.0万</div><div class=\"u\">内贸采购</div>"), std::string::npos);
    EXPECT_NE(h.find("<div class=\"val t-bad\">欠 50.0万</div><div class=\"u\">超期20.0万</div>"), std::string::npos);
    EXPECT_NE(h.find("「乙贸易有限公司」购、销、资金三向绑定于同一关联方"), std::string::npos);
}

TEST(OverviewSection, ReceivablesAndStockWithoutSales) {
    Books b;
    add_ar(b);
    add_stock(b);
    report_kit::Section s = section(b.best, {}, "某公司");
    // Only the receivables and stock cards are shown (overdue, 21 days and over, stock value,
    // stock past 60 days). There is no purchase sheet, so no unlocked-USD card either.
    EXPECT_EQ(count(s.body, "<div class=\"card kpi\">"), 4u);
    EXPECT_NE(s.body.find("<div class=\"grid k5\">"), std::string::npos);
    EXPECT_EQ(s.body.find("营业收入"), std::string::npos);
    EXPECT_EQ(s.body.find("盈利概览"), std::string::npos);
    EXPECT_EQ(s.body.find("月度销售"), std::string::npos);
    EXPECT_EQ(s.body.find("亏损失血"), std::string::npos);
    EXPECT_EQ(s.body.find("毛利过薄"), std::string::npos);
    EXPECT_EQ(s.body.find("关联方专项"), std::string::npos);

    // Without sales, D keeps zero figures and no sales KPIs or customer concentration. The
    // sales-based rules then cannot fire.
    insight::D d = dashboard_data(std::nullopt, _ar(b.best), _inventory(b.best), std::nullopt);
    EXPECT_EQ(insight::plain(d.ledger.revenue), "0");
    EXPECT_TRUE(d.kpis.empty());
    EXPECT_FALSE(d.abc);
}

TEST(OverviewSection, NothingToReportShowsTheAllClearBox) {
    Books b;
    // Without a customer column there is no concentration either.
    b.add("销售明细", sales_rows({line("2024-03-01", "甲", 100000, 50000)}),
          mapping(0, {{"date", 0}, {"qty", 2}, {"sale_amount", 3}, {"cost_amount", 4}}));
    report_kit::Section s = section(b.best, {}, "某公司");
    EXPECT_NE(s.body.find("（0 条，按严重度排序 · 结论→动作→依据）"), std::string::npos);
    EXPECT_NE(
        s.body.find("<div class=\"alert good\"><b>🟢 暂无红黄级风险</b>各项指标在合理区间。</div>"),
        std::string::npos);
    // With no loss orders the "one loss in every n orders" figure shows a dash instead of dividing
    // by zero.
    EXPECT_NE(s.body.find("占比 0.0% · 每 — 单 1 单亏"), std::string::npos);
    EXPECT_EQ(s.body.find("月度销售"), std::string::npos);  // one month only: no trend
    EXPECT_EQ(count(s.body, "<div class=\"card kpi\">"), 5u);

    // No area at all: no KPI grid.
    report_kit::Section empty = section(Books{}.best, {}, "某公司");
    // With no sheets, the cards grid is left out entirely.
    EXPECT_EQ(empty.body.find("grid k5"), std::string::npos);
}

TEST(OverviewRender, FindingBoxesEscapeAndMapTones) {
    // The unknown severity "purple" is meant to show the fallback tone. The first finding has
    // empty detail, action and basis fields and no money line; the second fills them all.
    std::vector<insight::Finding> fs = {{"yellow", "T<1>", "H&", "", "", "", std::nullopt},
                                        {"purple", "X", "Y", "d", "a", "b", "<i>"}};
    std::string h = _render_insights(fs);
    // Empty fields produce no mini lines. The unknown severity gets the warn class and no icon.
    // Every field, including the money line, is escaped.
    EXPECT_EQ(h,
              "<div class=\"alert warn\"><b>🟡 T&lt;1&gt;</b>H&amp;</div>"
              "<div class=\"alert warn\"><b> X</b>Y"
              "<div class=\"mini\" style=\"margin-top:5px;color:var(--ink);opacity:.9\">d</div>"
              "<div class=\"mini\" style=\"margin-top:3px\">→ 建议：a</div>"
              "<div class=\"mini\" style=\"margin-top:2px\">ⓘ 依据：b</div>"
              "<div class=\"mini\" style=\"margin-top:2px;color:var(--bad)\">¥ &lt;i&gt;</div></div>");
}

TEST(OverviewRender, RelatedPartyOverCreditAndNone) {
    insight::D d;
    // Sales of 12345.6 and a profit of 1234.5, both in 10000s, to check thousands grouping on the
    // profit card.
    d.custTop = {{"乙贸易有限公司", insight::Num::real(12345.6), insight::Num::real(1234.5), insight::Num::real(10.0),
                  insight::Num::integer(3)}};
    d.domSuppliers = {{"乙贸易", insight::Num::real(300)}};
    // A balance of 900 and 800 past 21 days, against a limit of 100. The balance is above the
    // limit, so the debtor card adds the over-limit mark.
    d.ar = {{"乙贸易", insight::Num::real(900), insight::Num::real(800), insight::Num::real(100),
             insight::Num::integer(1), ""}};
    std::string h = _relationship(d);
    EXPECT_NE(h.find("赚 1,234.5万"), std::string::npos);
    EXPECT_NE(h.find("超期800.0万·已超授信"), std::string::npos);
    d.ar.clear();
    // Without a matching debtor the related-party card is not drawn at all.
    EXPECT_EQ(_relationship(d), "");
}

}  // namespace
}  // namespace suiheng::dashboard::overview
