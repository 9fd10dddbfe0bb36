/*
 * Tests the sales profit report from single-line rules up to the rendered HTML section. The
 * per-line rules (_rev_cost, _gross, _kind), grouping (_agg) and order counting (_orders) are
 * checked on hand-built Records. section() and build() are checked on small sheets laid out by
 * hdr() and line() in the column order that RES maps. The probe helpers kpis, findings, table_head
 * and table_rows read the HTML body back as strings, so the expected values are exact text. The
 * last group covers the optional detail sheet: _parse_detail, and the department and industry
 * rankings that section adds when that sheet is passed.
 */
#include "reports/report_sales.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "reports/support/biz_probe.h"

namespace suiheng::reports::sales {
namespace {

using namespace probe;

// date, customer, product, qty, sale_price, sale_amount, cost_price, cost_amount, gross
const recognition::MappingResult RES = mapping(0, {{"date", 0},
                                                   {"customer", 1},
                                                   {"product", 2},
                                                   {"qty", 3},
                                                   {"sale_price", 4},
                                                   {"sale_amount", 5},
                                                   {"cost_price", 6},
                                                   {"cost_amount", 7},
                                                   {"gross", 8}});

// Nine header titles in the same order as RES's column indexes 0 to 8, so every test sheet built
// with line() is read the same way.
Row hdr() {
    return {T("日期"),     T("客户"),     T("牌号"),     T("数量"), T("销售单价"),
            T("销售金额"), T("成本单价"), T("成本金额"), T("毛利")};
}

// Takes the product as std::string so that names built at run time, such as the snprintf buffers
// below, can be passed. The gross cell is a default Cell unless a test supplies the sheet's own
// gross value.
Row line(const char* date, const char* customer, const std::string& product, double qty, double sp, double amt,
         double cp, double cost, Cell gross = Cell()) {
    return {T(date), T(customer), Cell::text(product), N(qty), N(sp), N(amt), N(cp), N(cost), std::move(gross)};
}

// Builds a Record straight from field names, with no sheet or mapping, so the rule functions can
// be fed one line; a field that is not listed is simply absent.
recognition::Record rec(std::initializer_list<std::pair<const char*, Cell>> values) {
    std::vector<std::pair<std::string, Cell>> named;
    for (const auto& [f, v] : values) {
        named.emplace_back(f, v);
    }
    return recognition::Record::of(std::move(named));
}

TEST(SalesRules, RevenueCostAndGross) {
    // sale_amount is empty, so revenue is qty × sale_price = 3 × 10 = 30. With no cost_amount,
    // cost is 3 × 4 = 12.
    RevCost a = _rev_cost(rec({{"qty", N(3)}, {"sale_price", N(10)}, {"sale_amount", E()}, {"cost_price", N(4)}}));
    EXPECT_DOUBLE_EQ(a.rev, 30);
    EXPECT_DOUBLE_EQ(a.cost, 12);
    // Text amounts are parsed: the thousands comma is dropped and full-width parentheses make
    // −34.5. Given amounts win over qty, which has no prices to multiply here.
    RevCost b = _rev_cost(rec({{"sale_amount", T("1,234.5")}, {"cost_amount", T("（34.5）")}, {"qty", N(9)}}));
    EXPECT_DOUBLE_EQ(b.rev, 1234.5);
    EXPECT_DOUBLE_EQ(b.cost, -34.5);
    // A line with no fields yields zero revenue and zero cost rather than failing.
    RevCost none = _rev_cost(rec({}));
    EXPECT_EQ(none.rev, 0);
    EXPECT_EQ(none.cost, 0);

    // Where the line has a cost, revenue − cost, whatever the sheet's own gross column says; the
    // column stands only for lines without a cost.
    struct Case {
        Cell gross;
        double cost;
        double want;
    } cases[] = {{N(-500), 800, 200}, {T("-500"), 800, 200}, {N(0), 800, 200},  {E(), 800, 200},
                 {N(-500), 0, -500},  {T("-500"), 0, -500},  {N(0), 0, 1000},   {E(), 0, 1000},
                 {T(""), 0, 1000},    {T("abc"), 0, 1000}};
    // With revenue 1000: when cost is 800, every gross cell gives 200. When cost is 0, a nonzero
    // gross cell (−500, numeric or text) is taken, while 0, empty, blank or unparseable cells fall
    // back to 1000 − 0.
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(_gross(rec({{"gross", c.gross}}), 1000, c.cost), c.want) << cell_text(c.gross) << " " << c.cost;
    }
    // No gross field at all behaves like an empty one: 1000 − 800 = 200.
    EXPECT_DOUBLE_EQ(_gross(rec({}), 1000, 800), 200);

    // Returns are returns; a loss order is below cost, at no price, or negative by the gross column.
    struct Kind {
        double rev, cost, gross;
        LineKind want;
    } kinds[] = {{-300, -240, -60, LineKind::Return}, {100, 120, -20, LineKind::BelowCost},
                 {0, 50, -50, LineKind::ZeroPrice},    {100, 0, -5, LineKind::NegativeGross},
                 {100, 80, 20, LineKind::Sale},        {0, 0, 0, LineKind::Sale}};
    // Negative revenue is a Return even though its gross is also negative. {0, 50} is ZeroPrice
    // rather than BelowCost although 0 < 50. A negative gross with no cost is NegativeGross, and
    // all zeros is a plain Sale.
    for (const Kind& k : kinds) {
        EXPECT_EQ(_kind({k.rev, k.cost}, k.gross), k.want) << k.rev << " " << k.cost;
    }
}

TEST(SalesRules, GroupTotals) {
    std::vector<recognition::Record> recs = {
        rec({{"product", T(" A ")}, {"sale_amount", N(100)}, {"cost_amount", N(80)}}),
        rec({{"product", T("B")}, {"sale_amount", N(50)}, {"gross", N(-1)}}),  // no cost: the gross column
        rec({{"product", T("A")}, {"sale_amount", N(10)}, {"cost_amount", N(30)}}),
        rec({{"product", E()}, {"sale_amount", N(5)}}),
    };
    // " A " is trimmed into the same group as "A". That group has revenue 100 + 10 = 110, gross
    // (100 − 80) + (10 − 30) = 0, and one loss from the 10-versus-30 line. B has no cost, so its
    // −1 gross column makes it a loss. The empty product becomes （空）.
    Groups g = _agg(recs, "product");
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[0].first, "A");
    EXPECT_DOUBLE_EQ(g[0].second.rev, 110);
    EXPECT_DOUBLE_EQ(g[0].second.gross, 0);
    EXPECT_EQ(g[0].second.n, 2);
    EXPECT_EQ(g[0].second.loss_n, 1);
    EXPECT_EQ(g[1].first, "B");
    EXPECT_EQ(g[1].second.loss_n, 1);
    EXPECT_EQ(g[2].first, "（空）");
    // An unmapped field groups everything under （空）.
    Groups all = _agg(recs, "customer");
    // All four lines fall into the single （空） group.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].second.n, 4);
}

TEST(SalesRules, OrdersAreDistinctOrderNumbers) {
    // A shop export's goods lines of one order are one order; without order numbers each line is one.
    std::vector<recognition::Record> lines = {
        rec({{"order_no", T("1724093358817602001")}, {"sale_amount", N(115.4)}}),
        rec({{"order_no", T("1724093358817602001")}, {"sale_amount", E()}}),
        rec({{"order_no", T("1724093358817602002")}, {"sale_amount", N(29)}}),
        rec({{"order_no", E()}, {"sale_amount", N(5)}}),
    };
    // Two distinct non-empty order numbers give 2. The line with an empty amount still belongs to
    // its order, and the line without a number adds none while other lines carry numbers.
    EXPECT_EQ(_orders(lines), 2u);
    std::vector<recognition::Record> plain = {rec({{"sale_amount", N(1)}}), rec({{"sale_amount", N(1)}})};
    // Without an order_no field, each line counts as one order.
    EXPECT_EQ(_orders(plain), 2u);
    EXPECT_EQ(_orders({}), 0u);
}

// Five lines with dates written three ways. Revenue is 550000 yuan (55.0万) and cost 460000, so
// gross is 90000 and the margin 16.4%. The P2 line (100000 < 120000) and the 2024/02/10 line
// (50000 < 70000) lose 20000 each: 2 of 5 lines, 4.0万 in all.
std::vector<Row> small_sheet() {
    return {
        hdr(),
        line("2024-01-05", "甲", "P1", 1, 100000, 100000, 80000, 80000),
        line("2024-01-20", "乙", "P2", 2, 50000, 100000, 60000, 120000),            // sold below cost price
        line("2024-02-03", "甲", "P1", 1, 100000, 100000, 90000, 90000, N(-5000)),  // cost wins over the gross column
        line("2024/02/10", "丙", "P3", 1, 0, 50000, 0, 70000),                      // below cost without prices
        line("2024年2月15日", "丙", "P3", 1, 200000, 200000, 100000, 100000),
    };
}

TEST(SalesSection, FiguresFindingsAndTables) {
    // The company name goes through HTML escaping, so "<" and ">" come out as entities in the
    // heading.
    report_kit::Section s = section(small_sheet(), RES, "测试<公司>");
    EXPECT_EQ(s.title, "盈利分析");
    const std::string& h = s.body;
    EXPECT_NE(h.find("盈利概览 <small>测试&lt;公司&gt; · 5 笔销售</small>"), std::string::npos);
    // The 2024-02-03 line's own gross column (−5000) is set aside for revenue − cost (10000).
    EXPECT_EQ(kpis(h),
              (std::vector<std::string>{"营业收入|55.0|万元|blue", "营业成本|46.0|万元|ink", "毛利|9.0|万元|good",
                                        "毛利率|16.4%||warn", "订单数|5|笔|ink", "亏损单占比|40.0%||bad"}));
    // 5 lines ÷ 2 losses is 2.5, shown as "every 2". P2 is the only product with negative gross
    // (−20000 = −2.0万). Both losses sell below cost, so the root-cause finding blames pricing.
    EXPECT_EQ(findings(h), (std::vector<std::string>{
                               "bad|亏损失血|每 2 单就有 1 单在赔钱（2/5 单亏，合计亏 4.0万），建议定最低毛利红线。",
                               "warn|亏损产品|「P2」毛利为负 2.0万，复盘定价或停售。",
                               "warn|🟡 "
                               "核心结论|亏损几乎全来自「低于成本售出」（4.0万/"
                               "2笔）——是定价失控，不是费用或税的问题。定一条最低毛利红线可堵住大半。",
                           }));
    EXPECT_NE(h.find("月度销售 / 毛利率趋势 <small>（柱=销售额万元 · 线=毛利率）</small>"), std::string::npos);
    EXPECT_EQ(table_head(h, 0), "产品 | 收入 | 毛利(万) | 毛利率 | 笔数 | 亏笔");
    // P3 has revenue 50000 + 200000 = 250000 and gross −20000 + 100000 = 80000, which is 32.0%. P1
    // has gross 20000 + 10000: the −5000 column is set aside. A negative gross is wrapped in the
    // bad-colour span.
    EXPECT_EQ(table_rows(h, 0), (std::vector<std::string>{
                                    "P3 | 25.0 | 8.0 | 32.0% | 2 | 1",
                                    "P1 | 20.0 | 3.0 | 15.0% | 2 | 0",
                                    "P2 | 10.0 | <span style=\"color:var(--bad)\">-2.0</span> | -20.0% | 1 | 1",
                                }));
    // With only three products, the worst-products table stays out; it appears at sixteen products
    // in a later test.
    EXPECT_EQ(h.find("最亏产品 TOP10"), std::string::npos);
    // Customers by gross profit: 丙 8.0 and 甲 3.0 earn, 乙 loses 2.0.
    std::size_t good = h.find("最赚钱客户 TOP12");
    std::size_t bad = h.find("亏损客户 TOP12");
    ASSERT_NE(good, std::string::npos);
    ASSERT_NE(bad, std::string::npos);
    // 丙 (gross 80000) is listed before 甲 (30000) among earners, while 乙 (−20000) shows only after
    // the losing-customers heading.
    EXPECT_LT(h.find("title=\"丙\"", good), h.find("title=\"甲\"", good));
    EXPECT_GT(h.find("title=\"乙\"", good), bad);
    EXPECT_NE(h.find("-2.0万", bad), std::string::npos);
    // The loss-cause table is table 1 here because no worst-products table precedes it.
    EXPECT_EQ(table_head(h, 1), "亏损类型 | 笔数 | 亏损(万元)");
    EXPECT_EQ(table_rows(h, 1), (std::vector<std::string>{"低于成本售出（售价&lt;成本） | 2 | 4.0",
                                                          "零价出库（无收入有成本） | 0 | 0.0",
                                                          "其他（表中毛利为负） | 0 | 0.0"}));
    EXPECT_NE(h.find("口径：毛利 = 收入 − 成本"), std::string::npos);
    // No product reaches ten sales, so there is no price-scatter table. No detail sheet was
    // passed, so there is no department ranking.
    EXPECT_EQ(h.find("同牌号价格离散"), std::string::npos);
    EXPECT_EQ(h.find("部门销售额"), std::string::npos);
}

TEST(SalesSection, LossShareAndInterval) {
    struct Case {
        int loss_n, n;
        const char* first;  // start of the first finding, "" for none
    } cases[] = {
        {1, 8, "warn|亏损失血|每 8 单就有 1 单在赔钱（1/8 单亏"},     // 12.5%
        {2, 25, "warn|亏损失血|每 12 单就有 1 单在赔钱（2/25 单亏"},  // 8.0%: 12.5 rounds to 12
        {79, 1000, ""},                                               // 7.9%
        {3, 20, "bad|亏损失血|每 7 单就有 1 单在赔钱（3/20 单亏"},    // 15.0%
        {3, 5, "bad|亏损失血|每 2 单就有 1 单在赔钱（3/5 单亏"},      // 60%: never fewer than 2
    };
    // Each case makes n lines with revenue 1000. The first loss_n lines cost 1500 (a loss) and the
    // rest cost 500. For example, 3 of 20 gives 20 ÷ 3 ≈ 6.67, shown as "every 7".
    for (const Case& c : cases) {
        std::vector<Row> rows = {hdr()};
        for (int i = 0; i < c.n; ++i) {
            const double cost = i < c.loss_n ? 1500 : 500;
            rows.push_back(line("2024-01-01", "甲", "P", 1, 1000, 1000, cost, cost));
        }
        std::vector<std::string> f = findings(section(rows, RES, "公司").body);
        std::string first = f.empty() ? "" : f[0];
        // When no finding is expected, only the first finding is checked to lack the bleeding
        // title.
        if (*c.first == '\0') {
            EXPECT_EQ(first.find("亏损失血"), std::string::npos) << c.loss_n << "/" << c.n;
        } else {
            // rfind with position 0 is a starts-with test on the first finding.
            EXPECT_EQ(first.rfind(c.first, 0), 0u) << first;
        }
    }
}

TEST(SalesSection, ReturnsAreNoLossOrdersAndTheNoteNamesTheGross) {
    // A return (negative revenue) and a zero-price line beside two sales; the sheet has its own 毛利
    // column, set aside where a cost exists.
    std::vector<Row> rows = {hdr(),
                             line("2024-01-05", "甲", "P1", 1, 100000, 100000, 80000, 80000, N(15000)),
                             line("2024-01-06", "甲", "P1", -1, 100000, -100000, 80000, -80000, N(-15000)),
                             line("2024-01-07", "乙", "P2", 1, 0, 0, 30000, 30000),
                             line("2024-02-07", "乙", "P2", 2, 100000, 200000, 70000, 140000)};
    // Revenue is 100000 − 100000 + 0 + 200000 and cost is 80000 − 80000 + 30000 + 140000. The own
    // gross column (15000 and −15000) is set aside on lines that carry a cost.
    const std::string h = section(rows, RES, "公司").body;
    std::vector<std::string> k = kpis(h);
    EXPECT_EQ(k[2], "毛利|3.0|万元|good");  // 20000 − 20000 − 30000 + 60000 yuan
    // The return is not a loss order; the zero-price line alone is 1 of 4 = 25%.
    EXPECT_EQ(k[5], "亏损单占比|25.0%||bad");  // the zero-price line only
    // A seventh KPI card counts returns, with the 100000 yuan return shown as 10.0万.
    EXPECT_EQ(k[6], "退货|1|笔 · 10.0万|ink");
    EXPECT_NE(h.find("口径：毛利 = 收入 − 成本；表中自带的「毛利」列只用于没有成本的行。"), std::string::npos);
    EXPECT_NE(h.find("退货（收入为负的行）1 笔、10.0万，单独计数，不算亏损单。"), std::string::npos);
    std::vector<std::string> causes = table_rows(h, 1);
    // The zero-price line's cost of 30000 becomes its loss of 3.0万.
    EXPECT_EQ(causes[1], "零价出库（无收入有成本） | 1 | 3.0");
    // Zero-price lines make the loss: no claim of below-cost selling.
    EXPECT_EQ(h.find("核心结论"), std::string::npos);
}

TEST(SalesSection, ProductTablesAtFifteenAndSixteen) {
    for (int count : {15, 16}) {
        std::vector<Row> rows = {hdr()};
        for (int i = 1; i <= count; ++i) {
            char name[8];
            std::snprintf(name, sizeof name, "P%02d", i);
            // Gross is +i×1000 for even i and −i×1000 for odd i, so P01 is −1000 and P02 is +2000.
            // Cost is set to 100000 − gross to produce it.
            double gross = (i % 2 == 0 ? 1 : -1) * i * 1000.0;
            rows.push_back(line("2024-01-01", "甲", name, 1, 0, 100000, 0, 100000 - gross));
        }
        std::string h = section(rows, RES, "公司").body;
        // The product table stops at 15 rows even when there are 16 products.
        EXPECT_EQ(table_rows(h, 0).size(), 15u);
        if (count == 15) {
            EXPECT_EQ(h.find("最亏产品 TOP10"), std::string::npos);
            continue;
        }
        ASSERT_NE(h.find("最亏产品 TOP10"), std::string::npos);
        std::vector<std::string> worst = table_rows(h, 1);
        ASSERT_EQ(worst.size(), 10u);
        // Ordered by gross, rising: odd products from −15000 up to −1000, then the smallest gains
        // P02 (+2000) and P04 (+4000) fill the ten rows.
        const char* want[] = {"P15", "P13", "P11", "P09", "P07", "P05", "P03", "P01", "P02", "P04"};
        for (std::size_t i = 0; i < 10; ++i) {
            EXPECT_EQ(worst[i].substr(0, 3), want[i]);
        }
        std::vector<std::string> f = findings(h);
        // The worst product, P15 at −15000, is 1.5万.
        EXPECT_NE(std::find(f.begin(), f.end(), "warn|亏损产品|「P15」毛利为负 1.5万，复盘定价或停售。"), f.end());
    }
}

TEST(SalesSection, PriceScatter) {
    std::vector<Row> rows = {hdr()};
    auto add = [&](const std::string& product, double price, int times) {
        for (int i = 0; i < times; ++i) {
            rows.push_back(line("2024-01-01", "甲", product, 1, price, price, 0, 0));
        }
    };
    // X sells at one price (CV 0). W is half 80 and half 120 (mean 100, deviation 20, CV 20%). <Z>
    // is half 70 and half 130 (CV 30%, shown in the bad colour). Y has only nine sales and stays
    // out.
    add("X", 100, 10);
    add("W", 80, 5);
    add("W", 120, 5);
    add("Y", 10, 5);  // nine sales, however scattered, stay out
    add("Y", 1000, 4);
    add("<Z>", 70, 5);
    add("<Z>", 130, 5);
    std::string h = section(rows, RES, "公司").body;
    ASSERT_NE(h.find("同牌号价格离散 TOP15 <small>（同一牌号卖出多种价·成交≥10次·CV越大越失控）</small>"),
              std::string::npos);
    // The scatter table is the last table on the page, so its index is the <tbody> count minus
    // one.
    std::size_t n_tables = static_cast<std::size_t>(count(h, "<tbody>"));
    EXPECT_EQ(table_head(h, static_cast<int>(n_tables) - 1), "牌号 | 成交次 | 最低价 | 最高价 | 均价 | 离散CV");
    EXPECT_EQ(table_rows(h, static_cast<int>(n_tables) - 1),
              (std::vector<std::string>{
                  "&lt;Z&gt; | 10 | 70.0 | 130.0 | 100.0 | <span style=\"color:var(--bad)\">30.0%</span>",
                  "W | 10 | 80.0 | 120.0 | 100.0 | 20.0%",
                  "X | 10 | 100.0 | 100.0 | 100.0 | 0.0%",
              }));
}

TEST(SalesSection, ColumnsMissingAndEmptySheets) {
    // No product column: one group （空）; one month only: no trend; no cost price: no root cause.
    recognition::MappingResult res = mapping(0, {{"date", 0}, {"sale_amount", 1}, {"cost_amount", 2}});
    std::vector<Row> rows = {
        {T("日期"), T("金额"), T("成本")}, {T("2024-03-01"), T("1,000"), N(1500)}, {T("2024-03-09"), N(500), N(200)}};
    // Revenue is 1000 + 500 = 1500 and cost 1500 + 200 = 1700, so gross is −200, a margin of
    // −13.3%. The first line is the one loss.
    std::string h = section(rows, res, "公司").body;
    // Revenue 1500 yuan is 0.15万, whose nearest double lies below the tie: 0.1.
    EXPECT_EQ(table_rows(h, 0), (std::vector<std::string>{"（空） | 0.1 | <span style=\"color:var(--bad)\">0.0</span> | "
                                                          "-13.3% | 2 | 1"}));
    std::vector<std::string> f = findings(h);
    // −200 yuan rounds to 0.0万 but still counts as a losing product.
    EXPECT_NE(std::find(f.begin(), f.end(), "warn|亏损产品|「（空）」毛利为负 0.0万，复盘定价或停售。"), f.end());
    EXPECT_EQ(h.find("月度销售"), std::string::npos);
    // Without unit prices the loss line is still below cost by its amounts.
    EXPECT_EQ(table_rows(h, 1).front(), "低于成本售出（售价&lt;成本） | 1 | 0.1");
    // No customer column is mapped, so no customer rankings appear.
    EXPECT_EQ(h.find("最赚钱客户"), std::string::npos);

    // A sheet with no rows and one with only a header both render without data. Margin and loss
    // share are 0.0%, there are no findings and no product rows, and the conclusion heading is
    // still present.
    for (const auto& empty : {std::vector<Row>{}, std::vector<Row>{hdr()}}) {
        report_kit::Section s = section(empty, RES, "公司");
        EXPECT_TRUE(findings(s.body).empty());
        EXPECT_EQ(kpis(s.body)[3], "毛利率|0.0%||warn");
        EXPECT_EQ(kpis(s.body)[5], "亏损单占比|0.0%||bad");
        EXPECT_NE(s.body.find("销售体检结论 · 老板必看"), std::string::npos);
        EXPECT_TRUE(table_rows(s.body, 0).empty());
    }
}

// A title row and a grouped heading row sit above the real header. Contract, department and
// customer cells are given only on each contract's first line.
std::vector<Row> detail_sheet() {
    return {
        {T("2024年部门销售合同明细")},
        {T("合同信息"), E(), E(), T("客户行业"), E(), T("产品明细")},
        {T("合同号"), T("部门"), T("客户"), T("二级行业"), T("牌号"), T("数量"), T("单价"), T("金额")},
        {T("HT1"), T("华东一部"), T("甲"), T("精密注塑"), T("A"), N(1), N(100), N(100)},
        {E(), E(), E(), T("精密注塑"), T("B"), N(1), N(200), N(200)},
        {T("HT2"), T("浙江事业部"), T("乙"), T("管材"), T("A"), N(1), N(0), N(0)},  // amount 0 still switches
        {E(), E(), E(), E(), T("C"), N(1), N(50), N(50)},                           // industries are not filled down
        {E(), E(), E(), T("管材"), T("C"), N(1), N(50), T("1,000")},
        {E(), E(), E(), T("管材")},
    };
}

TEST(SalesDetail, FilledDownDepartmentsAndIndustries) {
    std::optional<DetailTotals> d = _parse_detail(detail_sheet());
    ASSERT_TRUE(d.has_value());
    // Departments are filled down: 华东一部 is 100 + 200 and 浙江事业部 is 0 + 50 + 1000. Industries are
    // not: the C line without one adds nothing, so 管材 is 0 + 1000.
    EXPECT_EQ(d->dept, (std::vector<std::pair<std::string, double>>{{"华东一部", 300}, {"浙江事业部", 1050}}));
    EXPECT_EQ(d->industry, (std::vector<std::pair<std::string, double>>{{"精密注塑", 300}, {"管材", 1000}}));

    // The department heading may sit above the header row.
    std::optional<DetailTotals> up = _parse_detail(
        {{T("部门"), T("合计")}, {E(), T("牌号"), T("金额")}, {T("一部"), T("A"), N(5)}, {E(), T("B"), N(7)}});
    ASSERT_TRUE(up.has_value());
    // The department cell under the 部门 heading above the header is filled down: 5 + 7 = 12. There
    // is no industry column, so the industry list is empty.
    EXPECT_EQ(up->dept, (std::vector<std::pair<std::string, double>>{{"一部", 12}}));
    EXPECT_TRUE(up->industry.empty());

    // An empty sheet, no 金额 header, or no 部门 header gives no detail.
    EXPECT_FALSE(_parse_detail({}).has_value());
    EXPECT_FALSE(_parse_detail({{T("部门"), T("金额"), T("备注")}, {T("一部"), N(5)}}).has_value());  // one word
    EXPECT_FALSE(_parse_detail({{T("部门"), T("牌号"), T("数量")}, {T("一部"), T("A"), N(5)}}).has_value());  // no 金额
    EXPECT_FALSE(_parse_detail({{T("客户"), T("牌号"), T("金额")}, {T("甲"), T("A"), N(5)}}).has_value());
}

// Total rows of the detail are no contracts: a department's labelled 小计, a subtotal of bare
// numbers, the 合计; a line whose grade is a number and whose amount is its own is kept.
TEST(SalesDetail, TotalRowsAreNotCountedIntoADepartment) {
    std::vector<Row> rows = {
        {T("部门"), T("牌号"), T("数量"), T("金额")},
        {T("华东一部"), T("A"), N(1), N(100)},
        {E(), N(7042), N(2), N(200)},
        {T("华东一部 小计"), E(), N(3), N(300)},
        {T("浙江事业部"), T("B"), N(1), N(50)},
        {E(), T("C"), N(1), T("1,000")},
        {E(), E(), N(2), T("1,050.00")},  // the same, unlabelled
        {T("合　计"), E(), N(5), N(1350)},
        {E(), E(), E(), N(1350)},  // a grand total below it, unlabelled
    };
    std::optional<DetailTotals> d = _parse_detail(rows);
    ASSERT_TRUE(d.has_value());
    // The 小计 row, the unlabelled 1,050.00 row and both grand totals are left out. The line whose
    // grade is the number 7042 keeps its 200.
    EXPECT_EQ(d->dept, (std::vector<std::pair<std::string, double>>{{"华东一部", 300}, {"浙江事业部", 1050}}));
}

TEST(SalesDetail, SecondLevelIndustryWhenBothLevelsStand) {
    // 一级行业 stands first; the ranking under the 二级行业 title reads 二级行业.
    std::vector<Row> rows = {
        {T("部门"), T("一级行业"), T("二级行业"), T("牌号"), T("金额")},
        {T("一部"), T("制造业"), T("精密注塑"), T("A"), N(100)},
        {E(), T("制造业"), T("管材"), T("B"), N(300)},
    };
    std::optional<DetailTotals> d = _parse_detail(rows);
    ASSERT_TRUE(d.has_value());
    // With both levels present, the second-level column is the one summed.
    EXPECT_EQ(d->industry_header, "二级行业");
    EXPECT_EQ(d->industry, (std::vector<std::pair<std::string, double>>{{"精密注塑", 100}, {"管材", 300}}));
    // With 一级行业 only, the title says so.
    for (Row& r : rows) {
        // Drops the 二级行业 column, leaving 一级行业 as the only industry column.
        r.erase(r.begin() + 2);
    }
    d = _parse_detail(rows);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->industry_header, "一级行业");
    // Passing the detail rows makes section add the rankings, titled after the industry column
    // that was read.
    std::string h = section(small_sheet(), RES, "公司", &rows).body;
    EXPECT_NE(h.find("一级行业销售额 TOP12"), std::string::npos);
    EXPECT_EQ(h.find("二级行业销售额"), std::string::npos);
}

TEST(SalesDetail, RankingsInTheTabOnly) {
    std::vector<Row> detail = detail_sheet();
    std::string h = section(small_sheet(), RES, "公司", &detail).body;
    std::size_t dept = h.find("部门销售额 TOP12 <small>（万元·无成本口径）</small>");
    std::size_t ind = h.find("二级行业销售额 TOP12 <small>（万元·无成本口径）</small>");
    ASSERT_NE(dept, std::string::npos);
    ASSERT_NE(ind, std::string::npos);
    // The rendered ranking puts 浙江事业部 (1050) ahead of 华东一部 (300), although the parsed list holds
    // them the other way round.
    EXPECT_LT(h.find("title=\"浙江事业部\"", dept), h.find("title=\"华东一部\"", dept));
    EXPECT_NE(h.find("var(--navy)", ind), std::string::npos);
    // The industry ranking comes before the loss root-cause block.
    EXPECT_LT(ind, h.find("亏损根因诊断"));

    std::vector<Row> unrelated = {{T("议题"), T("时间")}};
    // A detail sheet that cannot be parsed adds no rankings.
    EXPECT_EQ(section(small_sheet(), RES, "公司", &unrelated).body.find("部门销售额"), std::string::npos);
    // build() escapes the company name in the page footer and, having no detail sheet, renders no
    // department ranking.
    std::string page = build(small_sheet(), RES, "华东<公司>");
    EXPECT_NE(page.find("由「华东&lt;公司&gt;」销售明细本地生成 · 毛利/亏损单视图"), std::string::npos);
    EXPECT_EQ(page.find("部门销售额"), std::string::npos);
}

TEST(SalesSection, UserTextIsEscaped) {
    std::vector<Row> rows = {hdr(), line("2024-01-01", "<script>alert(1)</script>", "</script><b>", 1, 10, 10, 20, 20)};
    std::string h = section(rows, RES, "<script>").body;
    // Customer, product and company text is all escaped, so no raw script tag survives anywhere in
    // the body.
    EXPECT_EQ(h.find("<script>"), std::string::npos);
    EXPECT_EQ(h.find("</script>"), std::string::npos);
    EXPECT_NE(h.find("&lt;/script&gt;&lt;b&gt;"), std::string::npos);
}

}  // namespace
}  // namespace suiheng::reports::sales
