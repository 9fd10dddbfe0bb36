/*
 * Tests the stock-flow (收发存) report. summary() reads a sheet through a MappingResult, taken from
 * detect_type or built by hand, into a Flow of items, totals, slow movers and turnover. section()
 * renders that Flow as KPIs, findings and an item table. The cases cover a two-row header over
 * merged cells with a 合计 row, receipts and issues split by kind, an account balance list with a
 * parent account, a sheet without closing figures, quantity-only sheets and empty input.
 */
#include "reports/report_stockflow.h"

#include <gtest/gtest.h>

#include "reports/support/biz_probe.h"

namespace suiheng::reports::stockflow {
namespace {

using namespace probe;

// A 收发存汇总表 as the software writes it: title, two-row header over merged cells, a 合计 row.
std::vector<Row> book() {
    // A02 铜杆 has no receipts or issues but holds 160000 of stock, so it is the one slow mover. The
    // 合计 row has its label in the name column.
    return {
        {T("收发存汇总表")},
        {T("存货编码"), T("存货名称"), T("计量单位"), T("期初"), E(), T("收入"), E(), T("发出"), E(), T("结存"), E()},
        {E(), E(), E(), T("数量"), T("金额"), T("数量"), T("金额"), T("数量"), T("金额"), T("数量"), T("金额")},
        {T("A01"), T("铝锭"), T("吨"), N(10), N(100000), N(20), N(200000), N(25), N(250000), N(5), N(50000)},
        {T("A02"), T("铜杆"), T("吨"), N(4), N(160000), E(), E(), E(), E(), N(4), N(160000)},
        {T("A03"), T("<script>x</script>"), T("件"), E(), E(), N(100), N(10000), N(40), N(4000), N(60), N(6000)},
        {E(), T("合  计"), E(), N(14), N(260000), N(120), N(210000), N(65), N(254000), N(69), N(216000)},
    };
}

recognition::MappingResult detected(const std::vector<Row>& rows) {
    // Detection is fed the sheet together with a file and sheet name, and must recognise the sheet
    // type before its mapping is used.
    recognition::Detection d = recognition::detect_type(rows, "收发存汇总表_202406.xlsx Sheet1");
    EXPECT_EQ(d.type.value_or(""), "收发存汇总表");
    return d.res;
}

TEST(StockflowSummary, ItemsTotalsSlowMoversTurnover) {
    std::vector<Row> rows = book();
    Flow f = summary(rows, detected(rows));
    ASSERT_EQ(f.items.size(), 3u);  // the 合计 line is no item
    EXPECT_TRUE(f.amounts);
    EXPECT_EQ(f.items[1].name, "铜杆");
    EXPECT_DOUBLE_EQ(f.total.open_amt, 260000);
    EXPECT_DOUBLE_EQ(f.total.in_amt, 210000);
    EXPECT_DOUBLE_EQ(f.total.out_amt, 254000);
    EXPECT_DOUBLE_EQ(f.total.close_amt, 216000);
    EXPECT_DOUBLE_EQ(f.total.close_qty, 69);
    EXPECT_EQ(f.slow, 1);
    EXPECT_DOUBLE_EQ(f.slow_amt, 160000);
    // Average stock is (260000 + 216000) ÷ 2 = 238000, so turnover is 254000 ÷ 238000 ≈ 1.07.
    EXPECT_DOUBLE_EQ(f.turnover(), 254000.0 / 238000.0);
}

// Layouts that put one figure on several lines or columns: receipts and issues split by kind under
// a three-level header, and a quantity-and-amount balance listing the stock account over its items.
TEST(StockflowSummary, SplitMovementsAndParentAccounts) {
    std::vector<Row> split = {
        {T("存货编码"), T("存货名称"), T("期初结存"), E(), T("本期收入"), E(), E(), E(), T("本期发出"), E(), E(), E(),
         T("期末结存")},
        {E(), E(), E(), E(), T("采购入库"), E(), T("其他入库"), E(), T("销售出库"), E(), T("出库合计")},
        {E(), E(), T("数量"), T("金额"), T("数量"), T("金额"), T("数量"), T("金额"), T("数量"), T("金额"), T("数量"),
         T("金额"), T("数量"), T("金额")},
        {T("A01"), T("铝锭"), N(10), N(1000), N(5), N(500), N(2), N(200), N(6), N(600), N(6), N(600), N(11), N(1100)},
    };
    Flow f = summary(split, detected(split));
    ASSERT_EQ(f.items.size(), 1u);
    // Receipts split by kind add up: 5 + 2 quantity and 500 + 200 amount.
    EXPECT_DOUBLE_EQ(f.total.in_qty, 7);      // 采购入库 + 其他入库
    EXPECT_DOUBLE_EQ(f.total.in_amt, 700);
    EXPECT_DOUBLE_EQ(f.total.out_qty, 6);     // the group's own 合计 column, not 销售出库 + 出库合计
    EXPECT_DOUBLE_EQ(f.total.close_amt, 1100);

    std::vector<Row> balance = {
        {T("科目编码"), T("科目名称"), T("期初余额"), E(), T("本期借方"), E(), T("本期贷方"), E(), T("期末余额")},
        {E(), E(), T("数量"), T("金额"), T("数量"), T("金额"), T("数量"), T("金额"), T("数量"), T("金额")},
        {T("1405"), T("库存商品"), N(3), N(300), N(1), N(100), N(2), N(200), N(2), N(200)},
        {T("1405001"), T("电机"), N(2), N(200), N(1), N(100), N(2), N(200), N(1), N(100)},
        {T("1405002"), T("轴承"), N(1), N(100), E(), E(), E(), E(), N(1), N(100)},
    };
    Flow b = summary(balance, detected(balance));
    // Parent account 1405 is dropped as an item; closing is 100 + 100 = 200, not 300. 轴承 has no
    // movement, so it is slow.
    ASSERT_EQ(b.items.size(), 2u);  // 1405 sums its items
    EXPECT_EQ(b.items[0].name, "电机");
    EXPECT_DOUBLE_EQ(b.total.close_amt, 200);
    EXPECT_EQ(b.slow, 1);
}

TEST(StockflowSummary, ClosingFromMovementsWhenTheTableHasNone) {
    std::vector<Row> rows = {
        {T("商品名称"), T("期初数量"), T("进货数量"), T("销售数量"), T("备注")},
        {T("甲"), N(5), N(3), N(6), E()},
        {T("乙"), N(2), E(), E(), E()},
    };
    recognition::MappingResult res = mapping(0, {{"sf_product", 0}, {"open_qty", 1}, {"in_qty", 2}, {"out_qty", 3}});
    Flow f = summary(rows, res);
    ASSERT_EQ(f.items.size(), 2u);
    EXPECT_FALSE(f.amounts);
    // With no closing column, closing is opening + in − out: 甲 is 5 + 3 − 6 = 2 and 乙 is 2 + 0 − 0
    // = 2.
    EXPECT_DOUBLE_EQ(f.items[0].close_qty, 2);
    EXPECT_DOUBLE_EQ(f.items[1].close_qty, 2);
    EXPECT_EQ(f.slow, 1);
    // Without amounts, turnover is 0.
    EXPECT_DOUBLE_EQ(f.turnover(), 0);
}

TEST(StockflowSection, WithAmounts) {
    std::vector<Row> rows = book();
    report_kit::Section s = section(rows, detected(rows), "测试&公司");
    EXPECT_EQ(s.title, "收发存");
    const std::string& h = s.body;
    // 216000 yuan appears as 21.6万, and "&" in the company name is escaped.
    EXPECT_NE(h.find("收发存 <small>测试&amp;公司 · 3 个品项 · 期末结存 21.6万</small>"), std::string::npos);
    // Slow stock's share is 160000 ÷ 216000 = 74.1%; turnover 1.07 is shown with two decimals.
    EXPECT_EQ(kpis(h), (std::vector<std::string>{"期末库存金额|21.6|万元|warn", "本期入库|21.0|万元|blue",
                                                 "本期发出|25.4|万元|ink", "品项数|3|项|ink", "零发出品项|1|项|bad",
                                                 "零发出占款|74.1%||bad", "本期周转|1.07|次|ink"}));
    EXPECT_EQ(findings(h),
              (std::vector<std::string>{
                  "bad|呆滞苗头|1 个品项本期一笔都没发出、仍有结存 16.0万（占期末库存 74.1%），如「铜杆」："
                  "逐个确认是否呆滞，能退的退、能促销的促销，别让它们继续压钱。",
                  "warn|占款集中|「铜杆」期末结存 16.0万，占期末库存 74.1%，盯紧它的周转。",
                  "good|周转|本期发出成本 25.4万，平均库存 23.8万，周转 1.07 次。",
              }));
    EXPECT_EQ(table_head(h, 0), "品项 | 期初数量 | 入库数量 | 发出数量 | 结存数量 | 结存金额(万) | 状态");
    // In this data the rows run by closing amount, 16.0 > 5.0 > 0.6, and the zero-issue item is
    // marked in the status column.
    EXPECT_EQ(table_rows(h, 0), (std::vector<std::string>{
                                    "铜杆 | 4.0 | 0.0 | 0.0 | 4.0 | 16.0 | <span class=\"neg\">零发出</span>",
                                    "铝锭 | 10.0 | 20.0 | 25.0 | 5.0 | 5.0 | —",
                                    "&lt;script&gt;x&lt;/script&gt; | 0.0 | 100.0 | 40.0 | 60.0 | 0.6 | —",
                                }));
    EXPECT_EQ(h.find("<script>x"), std::string::npos);
    EXPECT_NE(build(rows, detected(rows), "华东").find("由「华东」收发存汇总表本地生成"), std::string::npos);
}

TEST(StockflowSection, QuantityOnlyAndEmpty) {
    // Quantities only: no money card, no money finding, a note instead; slow stock in quantities.
    std::vector<Row> rows = {
        {T("存货名称"), T("期初"), T("收入"), T("发出"), T("结存")},
        {T("甲"), N(5), N(3), N(6), N(2)},
        {T("乙"), N(7), E(), E(), N(7)},
    };
    recognition::MappingResult res =
        mapping(0, {{"sf_product", 0}, {"open_qty", 1}, {"in_qty", 2}, {"out_qty", 3}, {"close_qty", 4}});
    // Closing quantity is 2 + 7 = 9. There are no money cards and no turnover card, and the
    // slow-stock finding is a warning stated in quantity.
    std::string h = section(rows, res, "公司").body;
    EXPECT_EQ(kpis(h), (std::vector<std::string>{"期末结存数量|9.0||warn", "本期入库数量|3.0||blue",
                                                 "本期发出数量|6.0||ink", "品项数|2|项|ink", "零发出品项|1|项|bad"}));
    EXPECT_EQ(findings(h), (std::vector<std::string>{"warn|呆滞苗头|1 个品项本期一笔都没发出、仍有结存 7.0（数量），"
                                                     "如「乙」：逐个确认是否呆滞，能退的退、能促销的促销，别让它们继续压钱。"}));
    EXPECT_EQ(h.find("万"), std::string::npos);
    EXPECT_NE(h.find("只有数量、没有金额"), std::string::npos);

    // An empty sheet with a default mapping renders no findings and no item rows.
    std::string empty = section({}, recognition::MappingResult{}, "空").body;
    EXPECT_TRUE(findings(empty).empty());
    EXPECT_TRUE(table_rows(empty, 0).empty());
}

}  // namespace
}  // namespace suiheng::reports::stockflow
