/*
 * Tests the purchase/FX report. `_norm_co` and `_is_related` match supplier names against related
 * parties. `_locate` finds the header columns and the first data row. `_parse` fills contract
 * fields down into their continuation lines. `section` renders FX exposure, letter-of-credit
 * states, supplier rankings and the price spread per product. The helpers `line_text`, `parsed`,
 * `bars` and `legend` turn parsed lines and HTML back into strings for comparison.
 */
#include "reports/report_purchase.h"

#include <gtest/gtest.h>

#include "reports/support/biz_probe.h"

namespace suiheng::reports::purchase {
namespace {

using namespace probe;

// A contract sheet with a title, a group-header line and the field header; contracts leave
// supplier, currency, status and hedging blank on their continuation lines.
std::vector<Row> contracts() {
    // Row 0 is a title and row 1 a group header. Row 2 holds the field names that `_locate` is
    // expected to use, so data starts at row 3.
    return {
        {T("2024年采购合同执行表")},
        {T("合同"), E(), E(), T("明细"), E(), E(), T("外汇与信用证")},
        {T("采购单号"), T("供应商"), T("币种"), T("牌号"), T("数量(吨)"), T("单价"), T("开证状态"),
         T("操作方法(锁汇/不锁汇)")},
        {T("JK1"), T("甲 Resins Ltd"), T("USD"), T("P1"), N(100), N(10000), T("已开证"), T("不锁汇")},
        {E(), E(), E(), T("P2"), N(20), N(500), E(), E()},
        {T("JK2"), T("乙 Trading"), T("USD"), T("P1"), N(5), N(1200), T("未开证"), T("锁汇")},
        {T("CG1"), T("丙有限公司"), E(), T("P1"), N(2), N(8000), E(), E()},
        {E(), E(), E(), T("P3"), N(1), N(300), E(), E()},
        {T("CG2"), T("丁厂"), E(), T("P3"), N(3), N(310), E(), E()},
        {E(), T("戊公司"), E(), E(), E(), E(), E(), E()},  // supplier only: skipped, 戊 not taken
        {E(), E(), E(), T("P4"), T("1"), T("100"), E(), E()},
        {E(), E(), E(), E(), N(0), N(5), E(), E()},  // no quantity and no product
    };
}

std::string line_text(const Line& l) {
    // Numbers go through `report_kit::fmt`, so every value prints with one decimal and thousands
    // separators.
    return l.supplier + "|" + l.currency + "|" + l.product + "|" + report_kit::fmt(l.qty) + "|" +
           report_kit::fmt(l.price) + "|" + report_kit::fmt(l.amt) + "|" + l.status + "|" + l.lock;
}

std::vector<std::string> parsed(const std::vector<Row>& rows) {
    std::vector<std::string> out;
    for (const Line& l : _parse(rows)) {
        out.push_back(line_text(l));
    }
    return out;
}

// The ranking bars of a body as "label|value|colour".
std::vector<std::string> bars(const std::string& html) {
    // The loop relies on `between` moving `at` past each match and setting it to npos once no
    // further label is found.
    std::vector<std::string> out;
    std::size_t at = 0;
    while (true) {
        std::string label = between(html, "<div class=\"rl\" title=\"", "\"", at);
        if (at == std::string::npos) {
            break;
        }
        std::string colour = between(html, ";background:", "\"", at);
        std::string value = between(html, "<div class=\"rv\">", "</div>", at);
        out.push_back(label + "|" + value + "|" + colour);
    }
    return out;
}

// The donut legend labels of a body.
std::vector<std::string> legend(const std::string& html) {
    std::vector<std::string> out;
    // Scanning starts at the legend block. Each label runs from the dot's background style to
    // </div>, so it includes the colour and the closing span.
    std::size_t at = html.find("<div class=\"leg\">");
    while (at != std::string::npos) {
        std::string label = between(html, "<span class=\"dot\" style=\"background:", "</div>", at);
        if (at == std::string::npos) {
            break;
        }
        out.push_back(label);
    }
    return out;
}

// Bracketed parts, ASCII or full-width, are removed up to the nearest closing bracket, the text is
// trimmed, and one company ending is stripped. "甲(a（b)c)" keeps "c)", and an unclosed bracket is
// kept whole.
TEST(PurchaseNorm, CompanyNamesReducedForMatching) {
    struct Case {
        const char* name;
        const char* norm;
    } cases[] = {
        {"乙有限公司", "乙"},
        {"乙（集团）", "乙"},
        {"(北京)甲科技股份有限公司", "甲科技"},
        {"甲有限责任公司", "甲"},
        {" 甲公司 ", "甲"},
        {"公司", ""},
        {"丁厂有限公司", "丁厂"},  // one ending only
        {"  丙集团（华东） ", "丙"},
        {"甲(a)乙（b）厂", "甲乙"},
        {"甲(a（b)c)", "甲c)"},  // to the nearest closing bracket
        {"甲（未闭合", "甲（未闭合"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_norm_co(c.name), c.norm) << c.name;
    }
}

// Names are normalised and then matched by containment in either direction. An empty related
// entry, or a name that normalises to nothing, never matches.
TEST(PurchaseNorm, RelatedBothWays) {
    const std::set<std::string> related = {"乙", "", "大丙贸易"};
    EXPECT_TRUE(_is_related("乙有限公司", related));
    EXPECT_TRUE(_is_related("甲乙丙", related));    // contains an entry
    EXPECT_TRUE(_is_related("丙贸易厂", related));  // contained in an entry
    EXPECT_FALSE(_is_related("丁公司", related));
    EXPECT_FALSE(_is_related("公司", related));  // nothing left to match
    EXPECT_FALSE(_is_related("乙有限公司", {}));
    EXPECT_FALSE(_is_related("乙", {""}));
}

TEST(PurchaseLocate, LowestHeaderLineAndFirstRowWithTwoNumbers) {
    Located loc = _locate(contracts());
    // The header is row 2, the lowest header line, because row 3 is the first row with two
    // numbers.
    EXPECT_EQ(loc.data_start, 3u);
    EXPECT_EQ(loc.po, 0);
    EXPECT_EQ(loc.supplier, 1);
    EXPECT_EQ(loc.currency, 2);
    EXPECT_EQ(loc.product, 3);
    EXPECT_EQ(loc.qty, 4);
    EXPECT_EQ(loc.price, 5);
    EXPECT_EQ(loc.status, 6);
    EXPECT_EQ(loc.lock, 7);

    // Numbers written as text count; other texts do not.
    struct Case {
        Row row;
        bool data;
    } cases[] = {
        {{T("1,234.50"), T(" -3 ")}, true},
        {{Cell::integer(1), Cell::decimal("2.5")}, true},
        {{T("12a"), N(1)}, false},
        {{T("1."), N(1)}, false},
        {{T("--1"), N(1)}, false},
        {{T(".5"), N(1)}, false},
        {{Cell::boolean(true), N(1)}, false},
        {{Cell::date(3), N(1)}, false},
    };
    // Rows 1–3 hold one text each. Row 4 is data only when both of its cells read as numbers.
    // Digits with commas and padded signs count, but trailing letters, a bare trailing or leading
    // dot, a doubled sign, booleans and dates do not.
    for (const Case& c : cases) {
        std::vector<Row> rows = {{T("供应商"), T("数量")}, {T("x")}, {T("y")}, {T("z")}, c.row};
        EXPECT_EQ(_locate(rows).data_start, c.data ? 4u : 2u) << cell_text(c.row[0]);
    }
}

TEST(PurchaseLocate, KeywordsPickTheFirstColumnFromTheLeft) {
    std::vector<Row> rows = {
        {T("状态"), T("品名"), T("商品名称"), T("供应商名称"), T("采购数量"), T("含税单价"), T("锁汇方式"),
         T("供应商编码")},
        {E(), E(), E(), E(), N(1), N(2)},
    };
    // Where several headers match one field, the leftmost wins: 品名 over 商品名称 and 供应商名称 over 供应商编码.
    // Fields with no match get −1.
    Located loc = _locate(rows);
    EXPECT_EQ(loc.data_start, 1u);
    EXPECT_EQ(loc.status, 0);
    EXPECT_EQ(loc.product, 1);
    EXPECT_EQ(loc.supplier, 3);
    EXPECT_EQ(loc.qty, 4);
    EXPECT_EQ(loc.price, 5);
    EXPECT_EQ(loc.lock, 6);
    EXPECT_EQ(loc.po, -1);
    EXPECT_EQ(loc.currency, -1);
}

TEST(PurchaseParse, FillDownWithinContracts) {
    // Continuation lines take supplier, currency, status and lock from their contract line. CG1
    // starts a new contract, so it does not inherit USD. Amount is quantity × price, e.g. 100 ×
    // 10,000 = 1,000,000. The line holding only 戊公司 is skipped, so P4 stays with 丁厂. The last line
    // has quantity 0 and no product, so it is dropped.
    EXPECT_EQ(parsed(contracts()), (std::vector<std::string>{
                                       "甲 Resins Ltd|USD|P1|100.0|10,000.0|1,000,000.0|已开证|不锁汇",
                                       "甲 Resins Ltd|USD|P2|20.0|500.0|10,000.0|已开证|不锁汇",
                                       "乙 Trading|USD|P1|5.0|1,200.0|6,000.0|未开证|锁汇",
                                       // a domestic contract after an import one is domestic
                                       "丙有限公司||P1|2.0|8,000.0|16,000.0||",
                                       "丙有限公司||P3|1.0|300.0|300.0||",
                                       "丁厂||P3|3.0|310.0|930.0||",
                                       "丁厂||P4|1.0|100.0|100.0||",
                                   }));
}

TEST(PurchaseParse, ContractsWithoutOrderNumbers) {
    std::vector<Row> rows = {
        {T("供应商"), T("币种"), T("品名"), T("数量"), T("单价"), T("状态")},
        {E(), E(), T("P0"), N(1), N(1), E()},  // no supplier yet
        {T("甲"), T("USD"), T("P1"), N(1), N(10), T("已开证")},
        {T("甲"), E(), T("P2"), N(2), N(10), E()},  // the same supplier repeated: same contract
        {T("乙"), E(), T("P3"), N(3), N(10), E()},  // a new supplier: a new contract
        {E(), T("EUR"), E(), N(4), E(), E()},       // a quantity without product still counts
    };
    // With no order-number column, a change of supplier starts a contract. The P0 line before any
    // supplier is dropped. The EUR line takes its own currency and has no price, so its amount is
    // 0.
    EXPECT_EQ(parsed(rows), (std::vector<std::string>{
                                "甲|USD|P1|1.0|10.0|10.0|已开证|",
                                "甲|USD|P2|2.0|10.0|20.0|已开证|",
                                "乙||P3|3.0|10.0|30.0||",
                                "乙|EUR||4.0|0.0|0.0||",
                            }));
}

TEST(PurchaseParse, SheetsWithoutSupplierOrQuantityGiveNothing) {
    // These sheets parse to nothing: a 客户 header without 供应商, a header lacking 数量, an empty sheet,
    // and empty rows.
    const std::vector<std::vector<Row>> sheets = {
        {{T("客户"), T("数量"), T("单价")}, {T("甲"), N(1), N(2)}},
        {{T("供应商"), T("品名")}, {T("x"), T("y")}, {T("甲"), T("P"), N(3)}},  // data start 2, header lacks 数量
        {},
        {{}, {}, {}},
    };
    for (const auto& rows : sheets) {
        EXPECT_TRUE(_parse(rows).empty());
    }
}

TEST(PurchaseSection, ForeignDomesticAndPrices) {
    std::vector<Row> rows = contracts();
    // 丙（集团） normalises to 丙, which makes 丙有限公司 related. The empty entry matches nothing.
    report_kit::Section s = section({{"采购合同", &rows}}, "公司名不显示", {"丙（集团）", ""});
    EXPECT_EQ(s.title, "采购/汇率");
    const std::string& b = s.body;
    EXPECT_EQ(b.find("公司名不显示"), std::string::npos);
    EXPECT_NE(b.find("汇率敞口（外贸） <small>（原币·万美元）</small>"), std::string::npos);
    // Foreign purchases are 1,000,000 + 10,000 + 6,000 USD = 101.6万. The unlocked part is JK1's
    // 1,010,000 = 101.0万, which is 99.4% of the foreign total. The swing card is 1% of the
    // unlocked exposure converted to 万元.
    EXPECT_EQ(kpis(b), (std::vector<std::string>{
                           "外贸采购|101.6|万美元|blue",
                           "未锁汇敞口|101.0|万美元|bad",
                           "未锁汇占比|99.4%||bad",
                           "汇率波动1%|7.0|万元|warn",
                       }));
    // Domestic purchases are 丙 16,300 of 17,330 = 94.1%, and the related-party note is added.
    EXPECT_EQ(findings(b), (std::vector<std::string>{
                               "bad|汇率裸奔|外贸采购 101.6万美元，其中 101.0万未锁汇——人民币每波动 1% ≈ 盈亏 7.0万，"
                               "建议定锁汇规则。",
                               "warn|采购集中|最大供应商「丙有限公司」占内贸采购 94.1%（疑似关联方，需专项额度管理）。",
                           }));
    EXPECT_NE(b.find("<span style=\"width:99.0%\"></span><em>未锁汇 101.0万美元 / 占 99.4%</em>"), std::string::npos);
    EXPECT_NE(b.find("开证状态分布 <small>（万美元）</small>"), std::string::npos);
    // By state: 已开证 is JK1's 101.0万 and 未开证 is JK2's 0.6万.
    EXPECT_EQ(legend(b), (std::vector<std::string>{"var(--bad)\"></span>已开证 · 101.0万$",
                                                   "var(--warn)\"></span>未开证 · 0.6万$"}));
    // Foreign bars use the navy colour. A related domestic supplier gets a star and the bad
    // colour.
    EXPECT_EQ(bars(b), (std::vector<std::string>{
                           "甲 Resins Ltd|101.0万$|var(--navy)",
                           "乙 Trading|0.6万$|var(--navy)",
                           "★丙有限公司|1.6万|var(--bad)",
                           "丁厂|0.1万|var(--blue)",
                       }));
    EXPECT_NE(b.find("内贸供应商集中度 TOP12 <small>（万元 · ★=疑似关联方）</small>"), std::string::npos);
    EXPECT_NE(b.find("同牌号多供应商比价 TOP15 <small>（同一牌号不同供应商价差·议价空间·点表头排序）</small>"),
              std::string::npos);
    EXPECT_EQ(table_head(b, 0), "牌号 | 最低价 | 最高价 | 价差% | 供应商数");
    EXPECT_NE(b.find("<th data-i=\"0\" class=\"na\">牌号</th>"), std::string::npos);
    EXPECT_NE(b.find("<th data-i=\"4\" class=\"na\">供应商数</th>"), std::string::npos);
    // P1: 1,200 (below 30% of the median 8,000) dropped, spread 8,000 -> 10,000; P3: 300 -> 310.
    EXPECT_EQ(table_rows(b, 0), (std::vector<std::string>{
                                    "P1 | 8,000.0 | 10,000.0 | <span class=\"neg\">25.0%</span> | 3家",
                                    "P3 | 300.0 | 310.0 | <span class=\"neg\">3.3%</span> | 2家",
                                }));
    // Order of the parts: exposure, states, foreign ranking, domestic ranking, prices.
    EXPECT_LT(b.find("汇率敞口"), b.find("开证状态分布"));
    EXPECT_LT(b.find("开证状态分布"), b.find("外贸供应商集中度"));
    EXPECT_LT(b.find("外贸供应商集中度"), b.find("内贸供应商集中度"));
    EXPECT_LT(b.find("内贸供应商集中度"), b.find("同牌号多供应商比价"));
}

TEST(PurchaseSection, LockedForeignOnly) {
    std::vector<Row> rows = {
        {T("供应商"), T("币种"), T("牌号"), T("数量"), T("单价"), T("开证"), T("锁汇")},
        {T("甲"), T("USD"), T("P1"), N(10), N(100), E(), T("锁汇")},
        {T("乙"), T("USD"), T("P1"), N(10), N(100), E(), T("已锁汇")},
    };
    // Both 锁汇 and 已锁汇 count as locked. Each line is 10 × 100, so 2,000 USD in total → 0.2万.
    std::string b = section({{"采购", &rows}}, "甲").body;
    EXPECT_EQ(kpis(b), (std::vector<std::string>{
                           "外贸采购|0.2|万美元|blue",
                           "未锁汇敞口|0.0|万美元|bad",
                           "未锁汇占比|0.0%||bad",
                           "汇率波动1%|0.0|万元|warn",
                       }));
    EXPECT_TRUE(findings(b).empty());
    EXPECT_NE(b.find("<span style=\"width:0%\"></span><em>未锁汇 0.0万美元 / 占 0.0%</em>"), std::string::npos);
    // With no status column, all foreign value falls under 未标注.
    EXPECT_EQ(legend(b), std::vector<std::string>{"var(--bad)\"></span>未标注 · 0.2万$"});
    EXPECT_EQ(b.find("内贸供应商集中度"), std::string::npos);
    EXPECT_EQ(b.find("同牌号多供应商比价"), std::string::npos);  // equal prices: no spread
}

TEST(PurchaseSection, SwingOfOneMillionDollarsIsSixPointNineWan) {
    std::vector<Row> rows = {
        {T("供应商"), T("币种"), T("牌号"), T("数量"), T("单价"), T("锁汇")},
        {T("甲"), T("USD"), T("P1"), N(1000), N(1000), T("不锁汇")},
    };
    std::string b = section({{"采购", &rows}}, "x").body;
    // 1,000 × 1,000 = 1,000,000 USD, all unlocked, so the ratio is 100%.
    EXPECT_EQ(kpis(b)[3], "汇率波动1%|6.9|万元|warn");
    EXPECT_EQ(kpis(b)[2], "未锁汇占比|100.0%||bad");
}

TEST(PurchaseSection, MedianRuleAndEscapedNames) {
    std::vector<Row> rows = {{T("供应商"), T("品名"), T("数量"), T("单价")}};
    auto add = [&](const char* supplier, const char* product, double price) {
        rows.push_back({T(supplier), T(product), N(1), N(price)});
    };
    add("A", "X", 2);
    add("B", "X", 10);
    add("C", "X", 11);
    add("A", "<b>Y</b>", 8);
    add("B", "<b>Y</b>", 9);
    add("C", "<b>Y</b>", 10);
    add("D", "<b>Y</b>", 30);
    add("A", "Z", 5);
    add("A", "Z", 7);  // the same supplier again replaces its price: one supplier only
    add("B", "W", 0);  // no price: not compared
    add("C", "W", 4);
    add("<script>alert(1)</script>", "V", 1);
    // The entry with a null sheet pointer is ignored.
    std::string b = section({{"采购", &rows}, {"空", nullptr}}, "x").body;
    // X keeps 10 and 11 and drops 2 (below 30% of the median 10), giving 10.0%. Y spans 8 to 30:
    // (30 − 8) / 8 = 275%. Z has one supplier, and W compares only one priced supplier, so neither
    // gets a row. Rows are ordered by spread, largest first.
    EXPECT_EQ(table_rows(b, 0), (std::vector<std::string>{
                                    "&lt;b&gt;Y&lt;/b&gt; | 8.0 | 30.0 | <span class=\"neg\">275.0%</span> | 4家",
                                    "X | 10.0 | 11.0 | <span class=\"neg\">10.0%</span> | 3家",
                                }));
    EXPECT_EQ(b.find("<script>"), std::string::npos);
    // The supplier name is cut to 18 characters before escaping, so the entity is never split.
    EXPECT_NE(b.find("title=\"&lt;script&gt;alert(1)&lt;/\">"), std::string::npos);  // cut to 18, then escaped
    EXPECT_EQ(b.find("汇率敞口"), std::string::npos);                                // domestic only
    // The largest supplier, D with 30 of 97, is below 40%: no concentration finding.
    EXPECT_TRUE(findings(b).empty());
}

TEST(PurchaseSection, ConcentrationFindingEscapesAndCuts) {
    std::vector<Row> rows = {
        {T("供应商"), T("品名"), T("数量"), T("单价")},
        {T("<b>一二三四五六七八九十一二三四五六七</b>"), T("P"), N(1), N(50)},
        {T("乙"), T("Q"), N(1), N(50)},
    };
    // Each supplier buys 50 of 100, and the tie still gives a concentration warning.
    std::string b = section({{"采购", &rows}}, "x", {"无关"}).body;
    // Two equal suppliers: the first keeps the lead at exactly 50%.
    EXPECT_EQ(findings(b), std::vector<std::string>{
                               "warn|采购集中|最大供应商「&lt;b&gt;一二三四五六七八九十一二三」占内贸采购 50.0%。"});
}

TEST(PurchaseSection, NothingParsed) {
    std::vector<Row> rows = {{T("客户"), T("数量")}, {T("甲"), N(1), N(2)}};
    const std::string want =
        "<div class=\"ct\"><span class=\"bar\"></span>采购/汇率 <small>未解析到采购明细</small></div>";
    // When nothing is parsed, the body is only the heading with its note, for an unusable sheet
    // and for no sheets at all.
    EXPECT_EQ(section({{"采购", &rows}}, "x").body, want);
    EXPECT_EQ(section({}, "x").body, want);
}

TEST(PurchaseSection, OddCellsNeverThrow) {
    // The rows hold an invalid byte, non-text cells, overflow-sized, negative and tiny amounts,
    // and full-width digits. The test checks only that rendering does not throw.
    std::vector<Row> rows = {
        {T("供应商"), T("币种"), T("牌号"), T("数量"), T("单价"), T("锁汇")},
        {T("\xff"), Cell::boolean(true), Cell::date(5), N(1e308), N(1e308), N(1)},
        {Cell::date_time(9), E(), T("（１２）"), T("abc"), T("-"), E()},
        {T("甲"), T("USD"), T("P"), N(-5), N(-2), E()},
        {T("乙"), E(), T("P"), N(1e-300), N(-1e-300), E()},
    };
    EXPECT_NO_THROW(section({{"采购", &rows}}, "x", {"甲", "\xff"}));
}

}  // namespace
}  // namespace suiheng::reports::purchase
