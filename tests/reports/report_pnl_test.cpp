/*
 * Tests the profit-and-loss report. `_sum_cols` sums keyword-matched columns in 万. `figures` turns
 * order lines into revenue, cost, gross profit, freight, surtax and VAT. `lines` and `lines_json`
 * turn those figures into the seventeen statement lines. `section` and `build` embed those lines
 * in a page script that fills the table on the client. The `sheet` fixture with `RES` feeds the
 * figure, line and section tests.
 */
#include "reports/report_pnl.h"

#include <gtest/gtest.h>

#include "reports/support/biz_probe.h"

namespace suiheng::reports::pnl {
namespace {

using namespace probe;

// For each target, `_sum_cols` picks the first header column that contains any of its keywords and
// sums the rows below the header. The result is in 万.
TEST(PnlSumCols, FirstMatchingColumnOverTheRecords) {
    std::vector<Row> rows = {
        {T("标题")},
        {T("客户"), T("运费(元)"), T("城建税"), T("其他运费"), T("增值税额")},
        {T("甲"), N(10000), T("1,000"), N(99), N(5000)},
        {T("乙"), N(30000)},  // too short for the other columns
    };
    const recognition::MappingResult res = mapping(1, {{"customer", 0}});
    // freight is 10,000 + 30,000 → 4.0, from 运费(元) in column 1 rather than 其他运费. surtax matches 城建
    // in 城建税, and its text "1,000" is read as 0.1. other finds no header containing 其他费用, so it is
    // 0. vat is 5,000 → 0.5.
    auto sums = _sum_cols(rows, res,
                          {{"freight", {"运费"}},
                           {"surtax", {"附加税", "税金及附加", "城建"}},
                           {"other", {"其他费用"}},
                           {"vat", {"增值税"}}});
    std::vector<std::pair<std::string, double>> want = {{"freight", 4.0}, {"surtax", 0.1}, {"other", 0}, {"vat", 0.5}};
    EXPECT_EQ(sums, want);
    // A header row before the sheet or past its end still returns each key with 0.
    for (int header_row : {-1, 5}) {
        auto none = _sum_cols(rows, mapping(header_row, {{"customer", 0}}), {{"freight", {"运费"}}});
        EXPECT_EQ(none, (std::vector<std::pair<std::string, double>>{{"freight", 0}}));
    }
    // 1250 yuan stays 0.125万: the page rounds once, when it prints (0.1).
    auto tie = _sum_cols({{T("运费")}, {N(1250)}}, mapping(0, {{"freight", 0}}), {{"freight", {"运费"}}});
    // 1,250 / 10,000 is kept unrounded at 0.125.
    EXPECT_DOUBLE_EQ(tie[0].second, 0.125);
}

TEST(PnlSumCols, TwoRowHeaderReadsTheComposedText) {
    // 运费 over 金额: the lower row alone never names the freight column.
    std::vector<Row> rows = {
        {T("客户"), T("销售"), E(), T("运费"), T("城建税")},
        {E(), T("数量"), T("金额"), T("金额"), T("金额")},
        {T("甲"), N(2), N(100000), N(3000), N(700)},
        {T("乙"), N(1), N(50000), N(2000), N(300)},
    };
    // With header row 1, only the composed text (运费 over 金额) names column 3. freight is 3,000 +
    // 2,000 → 0.5 and surtax is 700 + 300 → 0.1.
    auto sums = _sum_cols(rows, mapping(1, {{"customer", 0}, {"qty", 1}, {"sale_amount", 2}}),
                          {{"freight", {"运费"}}, {"surtax", {"城建"}}});
    EXPECT_EQ(sums, (std::vector<std::pair<std::string, double>>{{"freight", 0.5}, {"surtax", 0.1}}));
}

// Only quantity, price and amount columns are mapped. Freight and VAT are found by header keyword.
const recognition::MappingResult RES =
    mapping(0, {{"qty", 1}, {"sale_price", 2}, {"sale_amount", 3}, {"cost_price", 4}, {"cost_amount", 5}});

// 甲 gives its amounts directly: 600,000 sale and 500,000 cost. 乙 leaves the amounts empty, so they
// come from quantity × price: 2 × 200,000 = 400,000 sale and 2 × 150,000 = 300,000 cost.
std::vector<Row> sheet() {
    return {
        {T("客户"), T("数量"), T("单价"), T("金额"), T("成本单价"), T("成本金额"), T("运费"), T("增值税")},
        {T("甲"), N(1), N(0), N(600000), N(0), N(500000), N(1000), N(61234567)},
        {T("乙"), N(2), N(200000), E(), N(150000), E(), N(2000), N(61234567)},  // qty × price
    };
}

TEST(PnlFigures, DataLinesFromTheOrderLines) {
    Figures f = figures(sheet(), RES);
    // Revenue is (600,000 + 400,000) / 10,000 = 100. COGS is 80 and gross profit is 20. Freight is
    // 3,000 → 0.3. There is no surtax column, so surtax is 0. VAT is 2 × 61,234,567 / 10,000 =
    // 12,246.9134.
    EXPECT_DOUBLE_EQ(f.rev, 100.0);
    EXPECT_DOUBLE_EQ(f.cogs, 80.0);
    EXPECT_DOUBLE_EQ(f.gross, 20.0);
    EXPECT_DOUBLE_EQ(f.freight, 0.3);
    EXPECT_DOUBLE_EQ(f.surtax, 0);
    EXPECT_DOUBLE_EQ(f.vat, 12246.9134);
}

TEST(PnlLines, SeventeenLinesAsJson) {
    // Data lines print their value with one decimal, input lines print 0, and calc lines carry no
    // value; the page script fills those in. The gross note is 20 / 100 = 20.0%.
    std::string json = lines_json(lines(figures(sheet(), RES)));
    const char* want =
        "[{\"k\": \"rev\", \"label\": \"一、营业收入\", \"val\": 100.0, \"type\": \"data\", \"note\": "
        "\"逐笔销售金额合计\"}, "
        "{\"k\": \"cogs\", \"label\": \"减：营业成本\", \"val\": 80.0, \"type\": \"data\", \"note\": "
        "\"数量×成本单价合计\"}, "
        "{\"k\": \"gross\", \"label\": \"　毛利\", \"type\": \"calc\", \"note\": \"毛利率 20.0%\"}, "
        "{\"k\": \"surtax\", \"label\": \"减：税金及附加\", \"val\": 0.0, \"type\": \"data\", \"note\": "
        "\"城建/教育附加等（增值税为价外税不计入）\"}, "
        "{\"k\": \"sell_d\", \"label\": \"减：销售费用—运费\", \"val\": 0.3, \"type\": \"data\", \"note\": "
        "\"数据支持\"}, "
        "{\"k\": \"sell_i\", \"label\": \"　　销售费用—工资/差旅/业务费\", \"val\": 0, \"type\": \"input\", \"note\": "
        "\"数据缺失，请填入\"}, "
        "{\"k\": \"adm_d\", \"label\": \"减：管理费用—其他费用\", \"val\": 0.0, \"type\": \"data\", \"note\": "
        "\"数据支持\"}, "
        "{\"k\": \"adm_i\", \"label\": \"　　管理费用—工资/租金/折旧/办公\", \"val\": 0, \"type\": \"input\", "
        "\"note\": "
        "\"数据缺失，请填入\"}, "
        "{\"k\": \"rd\", \"label\": \"减：研发费用\", \"val\": 0, \"type\": \"input\", \"note\": "
        "\"数据缺失，请填入\"}, "
        "{\"k\": \"fin\", \"label\": \"减：财务费用\", \"val\": 0, \"type\": \"input\", \"note\": "
        "\"利息/手续费/汇兑损益\"}, "
        "{\"k\": \"oth_in\", \"label\": \"加：其他收益/投资收益\", \"val\": 0, \"type\": \"input\", \"note\": "
        "\"如有请填入\"}, "
        "{\"k\": \"op\", \"label\": \"三、营业利润\", \"type\": \"calc\"}, "
        "{\"k\": \"noe_in\", \"label\": \"加：营业外收入\", \"val\": 0, \"type\": \"input\"}, "
        "{\"k\": \"noe_ex\", \"label\": \"减：营业外支出\", \"val\": 0, \"type\": \"input\"}, "
        "{\"k\": \"ebt\", \"label\": \"四、利润总额\", \"type\": \"calc\"}, "
        "{\"k\": \"tax\", \"label\": \"减：所得税费用（25%）\", \"type\": \"calc\", \"note\": "
        "\"利润总额×25%，自动联动\"}, "
        "{\"k\": \"net\", \"label\": \"五、净利润\", \"type\": \"calc\"}]";
    EXPECT_EQ(json, want);
    // Zero revenue gives a 0.0% margin note.
    EXPECT_NE(lines_json(lines(Figures{})).find("\"note\": \"毛利率 0.0%\""), std::string::npos);
    // 2.3 / 12.3 = 18.70% is printed as 18.7%.
    EXPECT_NE(lines_json(lines(Figures{12.3, 10.0, 2.3})).find("\"note\": \"毛利率 18.7%\""), std::string::npos);
}

TEST(PnlSection, BodyOutsideTheSortableTables) {
    // The company text carries a script tag, and it must come out escaped in the subtitle.
    report_kit::Section s = section(sheet(), RES, "<script>甲</script>");
    EXPECT_EQ(s.title, "利润表");
    const std::string& h = s.body;
    EXPECT_NE(
        h.find("利润表 · 会计准则口径 <small>&lt;script&gt;甲&lt;/script&gt; · 单位：万元 · 所得税率 25%</small>"),
        std::string::npos);
    // VAT is shown only as a note, rounded once at print: 12,246.9134 → 12,246.9万.
    EXPECT_NE(h.find("增值税（销−进）12,246.9万 为价外税，不进利润表，仅供参考。"), std::string::npos);
    EXPECT_NE(h.find("<button class=\"scn on\" data-s=\"0\">清空（0 期间费用）</button>"), std::string::npos);
    // The tbody is empty; the page script fills it from `_pnlL`, and nothing is placed in a
    // sortable tbl-wrap table.
    EXPECT_NE(h.find("<tbody id=\"pnl-body\"></tbody>"), std::string::npos);
    EXPECT_NE(h.find("id=\"pnl-cards\""), std::string::npos);
    EXPECT_EQ(h.find("tbl-wrap"), std::string::npos);
    EXPECT_EQ(count(h, "<script>"), 1);  // the page script only; the company is escaped
    EXPECT_NE(h.find("var _pnlL = [{\"k\": \"rev\""), std::string::npos);
    EXPECT_NE(h.find(".is-input:focus{outline:2px solid var(--blue)}"), std::string::npos);

    std::string page = build({}, recognition::MappingResult{}, "空");
    EXPECT_NE(page.find("由「空」利润表本地生成 · 会计口径"), std::string::npos);
    // An empty input still prints the VAT note with 0.0万.
    EXPECT_NE(page.find("增值税（销−进）0.0万"), std::string::npos);
}

}  // namespace
}  // namespace suiheng::reports::pnl
