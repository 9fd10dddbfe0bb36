#include "reports/report_inventory.h"

#include <gtest/gtest.h>

#include "reports/support/biz_probe.h"

namespace suiheng::reports::inventory {
namespace {

using namespace probe;

const recognition::MappingResult RES =
    mapping(0, {{"inv_product", 0}, {"inv_qty", 1}, {"inv_cost", 2}, {"inv_amount", 3}});

Row aged(const char* name, double qty, double cost, double amt, double b30, double b45) {
    return {T(name), N(qty), N(cost), amt == 0 ? E() : N(amt), N(b30), N(b45), N(0)};
}

std::vector<Row> aging_sheet() {
    return {
        {T("牌号"), T("数量"), T("单价"), T("金额"), T("30以内金额"), T("45以内金额"), T("60以内金额")},
        aged("A", 10, 1000, 100000, 20000, 30000),
        aged("B", 10, 2500, 0, 0, 0),  // amount from quantity × cost
        {},                            // a blank row must not shift the buckets of the next item
        aged("C", 5, 0, 100000, 60000, 60000),
        aged("D", 1, 0, 50000, 10000, 0),
        aged("A", 1, 0, 10000, 0, 0),  // same name: a second item
        aged("E", 0, 0, 0, 0, 0),
        {E(), N(1), N(1), N(100)},
    };
}

TEST(InventoryAging, ColumnsAndOver60) {
    std::vector<Row> rows = aging_sheet();
    AgingCols cols = _aging_cols(rows, 0);
    EXPECT_EQ(cols.c30, 4);
    EXPECT_EQ(cols.c45, 5);
    EXPECT_DOUBLE_EQ(over60_of(rows[1], 100000, cols), 50000);
    EXPECT_DOUBLE_EQ(over60_of({T("x"), N(0), N(0), N(0), N(70000), N(50000)}, 100000, cols), 0);  // never below 0
    EXPECT_DOUBLE_EQ(over60_of({T("x")}, 100000, cols), 100000);  // missing cells count 0
    EXPECT_DOUBLE_EQ(over60_of(rows[1], 100000, AgingCols{}), 100000);

    EXPECT_FALSE(_aging_cols(rows, -1).any());
    EXPECT_FALSE(_aging_cols(rows, 99).any());
    AgingCols only45 = _aging_cols({{T("品名"), T("45以内 金额"), T("30以内数量")}}, 0);
    EXPECT_EQ(only45.c30, -1);
    EXPECT_EQ(only45.c45, 1);
    EXPECT_TRUE(only45.any());
}

TEST(InventoryAging, DayRangeBuckets) {
    struct Case {
        const char* header;
        bool bucket;
        double lo, hi;
    } cases[] = {
        {"30天以内金额", true, 0, 30},  {"31-60天金额", true, 31, 60},   {"61～90天", true, 61, 90},
        {"180天以上金额", true, 180, 1e18}, {"1-2年", true, 365, 730},   {"3个月以内", true, 0, 90},
        {"结存金额", false, 0, 0},      {"2024年金额", false, 0, 0},     {"序号", false, 0, 0},
    };
    for (const Case& c : cases) {
        auto days = _bucket_days(c.header);
        ASSERT_EQ(days.has_value(), c.bucket) << c.header;
        if (days) {
            EXPECT_DOUBLE_EQ(days->first, c.lo) << c.header;
            EXPECT_DOUBLE_EQ(days->second, c.hi) << c.header;
        }
    }

    // 库龄 over the buckets over 数量/金额, as aging tables are exported: the amount columns of the
    // buckets past 60 days add up to the old stock; quantities and the total are not buckets.
    std::vector<Row> rows = {
        {T("存货名称"), T("结存数量"), T("结存金额"), T("库龄")},
        {E(), E(), E(), T("30天以内"), E(), T("31-60天"), E(), T("61-90天"), E(), T("180天以上")},
        {E(), E(), E(), T("数量"), T("金额"), T("数量"), T("金额"), T("数量"), T("金额"), T("数量"), T("金额")},
        {T("电机"), N(10), N(1000), N(4), N(400), N(3), N(300), N(2), N(200), N(1), N(100)},
    };
    AgingCols cols = _aging_cols(rows, 2);
    EXPECT_EQ(cols.young, (std::vector<int>{4, 6}));
    EXPECT_EQ(cols.old, (std::vector<int>{8, 10}));
    EXPECT_DOUBLE_EQ(over60_of(rows[3], 1000, cols), 300);
    // Buckets all within 60 days tell nothing about old stock.
    EXPECT_FALSE(_aging_cols({{T("品名"), T("金额"), T("30天以内"), T("31-60天")}}, 0).any());
}

// Two items of one name in different models are told apart by their model; a name of its own
// stays short, and a model stored as a number reads as its digits.
TEST(InventoryItems, SharedNamesTakeTheirModel) {
    std::vector<Row> rows = {
        {T("存货名称"), T("规格型号"), T("计量单位"), T("数量"), T("金额")},
        {T("交流接触器"), T("CJX2-1810"), T("个"), N(10), N(385)},
        {T("交流接触器"), T("CJX2-3210"), T("个"), N(5), N(346)},
        {T("深沟球轴承"), Cell::number(6205.0), T("套"), N(20), N(256)},
        {T("深沟球轴承"), E(), T("套"), N(2), N(71)},
        {T("热继电器"), T("JR36-20"), T("个"), N(3), N(129)},
    };
    const recognition::MappingResult res = mapping(0, {{"inv_product", 0}, {"inv_qty", 3}, {"inv_amount", 4}});
    std::vector<std::string> names;
    for (const Item& it : items(rows, res).items) {
        names.push_back(it.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"交流接触器 CJX2-1810", "交流接触器 CJX2-3210", "深沟球轴承 6205",
                                               "深沟球轴承", "热继电器"}));
}

// A stock count holds the book and the counted quantity: the stock is the counted one, whichever
// column the recognition took.
TEST(InventoryItems, StockCountTakesTheCountedQuantity) {
    std::vector<Row> rows = {
        {T("存货名称"), T("账面数量"), T("实盘数量"), T("盈亏数量")},
        {T("不锈钢螺栓"), N(60), N(58), N(-2)},
        {T("深沟球轴承"), N(40), N(41), N(1)},
        {T("密封圈"), N(5), N(0), N(-5)},  // all gone: no stock left
    };
    Stock s = items(rows, mapping(0, {{"inv_product", 0}, {"inv_qty", 1}}));
    EXPECT_FALSE(s.amounts);
    ASSERT_EQ(s.items.size(), 2u);
    EXPECT_DOUBLE_EQ(s.items[0].qty, 58);
    EXPECT_DOUBLE_EQ(s.items[1].qty, 41);
}

TEST(InventoryItems, AmountsNamesAndRows) {
    Stock s = items(aging_sheet(), RES);
    EXPECT_TRUE(s.aging);
    ASSERT_EQ(s.items.size(), 5u);
    const char* names[] = {"A", "B", "C", "D", "A"};
    const double amts[] = {100000, 25000, 100000, 50000, 10000};
    const double over[] = {50000, 25000, 0, 40000, 10000};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(s.items[i].name, names[i]);
        EXPECT_DOUBLE_EQ(s.items[i].amt, amts[i]);
        EXPECT_DOUBLE_EQ(s.items[i].over60, over[i]) << i;
    }
}

TEST(InventorySection, WithAging) {
    report_kit::Section s = section(aging_sheet(), RES, "测试&公司");
    EXPECT_EQ(s.title, "库存库龄");
    const std::string& h = s.body;
    EXPECT_NE(h.find("库存库龄 <small>测试&amp;公司 · 5 个品类 · 占款 28.5万</small>"), std::string::npos);
    EXPECT_EQ(kpis(h), (std::vector<std::string>{"总库存占款|28.5|万元|warn", "品类数|5|类|ink",
                                                 "库龄60天+|12.5|万元|bad", "60天+占比|43.9%||bad"}));
    EXPECT_EQ(findings(h), (std::vector<std::string>{
                               "warn|占款集中|「A」占用库存 10.0万，占总库存 35.1%，注意周转与呆滞。",
                               "warn|压现金|库存共占用 28.5万现金，定期清理慢动销品类、把死钱换活钱。",
                           }));
    EXPECT_EQ(table_head(h, 0), "品类 | 库存金额 | 数量 | 60天+金额 | 60天+占比");
    EXPECT_EQ(table_rows(h, 0), (std::vector<std::string>{
                                    "A | 10.0 | 10.0 | 5.0 | 50.0%",
                                    "C | 10.0 | 5.0 | 0.0 | 0.0%",
                                    "D | 5.0 | 1.0 | 4.0 | <span class=\"neg\">80.0%</span>",
                                    "B | 2.5 | 10.0 | 2.5 | <span class=\"neg\">100.0%</span>",
                                    "A | 1.0 | 1.0 | 1.0 | <span class=\"neg\">100.0%</span>",
                                }));
    EXPECT_EQ(count(h, "class=\"rrow\""), 5);
    EXPECT_NE(h.find("title=\"A\">A</div>"), std::string::npos);
}

TEST(InventorySection, SharesAtTheBoundaries) {
    // 79.6% keeps its decimal, as every percentage does; half of the stock aged over 60 days raises 库存沉淀.
    std::vector<Row> rows = {
        {T("牌号"), T("数量"), T("单价"), T("金额"), T("30以内金额"), T("45以内金额")},
        aged("甲", 1, 0, 100000, 20400, 0),
        aged("乙", 1, 0, 100000, 79600, 100000),
    };
    std::string h = section(rows, RES, "公司").body;
    EXPECT_EQ(table_rows(h, 0)[0], "甲 | 10.0 | 1.0 | 8.0 | 79.6%");
    rows[2] = aged("乙", 1, 0, 60000, 60000, 0);
    rows[1] = aged("甲", 1, 0, 100000, 20000, 0);  // 80000 + 0 of 160000: exactly half
    h = section(rows, RES, "公司").body;
    EXPECT_EQ(
        findings(h)[1],
        "warn|库存沉淀|库存 16.0万里有 50.0%（8.0万）库龄偏长（60天+），压着现金，对呆滞品类清理促销、把死钱换活钱。");
}

TEST(InventoryAging, TwoRowHeaderBuckets) {
    // 30以内 and 45以内 stand over 数量 | 金额; the bucket amounts are found in the composed header.
    std::vector<Row> rows = {
        {T("牌号"), T("库存"), E(), T("30以内"), E(), T("45以内"), E()},
        {E(), T("数量"), T("金额"), T("数量"), T("金额"), T("数量"), T("金额")},
        {T("A"), N(10), N(100000), N(2), N(20000), N(3), N(30000)},
    };
    AgingCols cols = _aging_cols(rows, 1);
    EXPECT_EQ(cols.c30, 4);
    EXPECT_EQ(cols.c45, 6);
    Stock s = items(rows, mapping(1, {{"inv_product", 0}, {"inv_qty", 1}, {"inv_amount", 2}}));
    ASSERT_EQ(s.items.size(), 1u);
    EXPECT_DOUBLE_EQ(s.items[0].over60, 50000);
}

TEST(InventorySection, WithoutAgingAndOddInput) {
    std::vector<Row> rows = {{T("品名"), T("数量"), T("单价"), T("金额")}};
    const char* names[] = {"一", "二", "三", "四", "五", "六"};
    for (int i = 0; i < 6; ++i) {
        rows.push_back({T(names[i]), N(1), N(0), Cell::text(std::to_string((6 - i) * 1000) + ".0")});
    }
    rows.push_back({T("<b>七</b>"), T("2"), T("1,234.5"), E()});
    std::string h = section(rows, RES, "公司").body;
    EXPECT_EQ(kpis(h), (std::vector<std::string>{"总库存占款|2.3|万元|warn", "品类数|7|类|ink",
                                                 "前5大占款|2.0|万元|warn", "前5占比|87.2%||warn"}));
    EXPECT_EQ(table_head(h, 0), "品类 | 库存金额 | 数量 | 占比");
    std::vector<std::string> t = table_rows(h, 0);
    ASSERT_EQ(t.size(), 7u);
    // 6000 + 5000 + 4000 + 3000 + 2000 + 1000 + 2 × 1234.5 = 23469 yuan.
    EXPECT_EQ(t[0], "一 | 0.6 | 1.0 | 25.6%");
    EXPECT_EQ(t[4], "&lt;b&gt;七&lt;/b&gt; | 0.2 | 2.0 | 10.5%");
    EXPECT_EQ(t[6], "六 | 0.1 | 1.0 | 4.3%");
    EXPECT_EQ(h.find("<b>七"), std::string::npos);

    // No amount read: no finding about cash tied up.
    report_kit::Section empty = section({}, recognition::MappingResult{}, "空");
    EXPECT_TRUE(findings(empty.body).empty());
    EXPECT_EQ(kpis(empty.body)[3], "前5占比|0.0%||warn");
    EXPECT_TRUE(table_rows(empty.body, 0).empty());
    EXPECT_EQ(count(empty.body, "class=\"rrow\""), 0);
}

TEST(InventorySection, QuantityOnlyListRaisesNoMoneyFinding) {
    // A stock count: item and quantity, no amount or cost column. Earlier every item was dropped
    // (amount 0) and the page said the stock tied up 0.0万.
    std::vector<Row> rows = {
        {T("物料名称"), T("单位"), T("实盘数量")},
        {T("钢板"), T("张"), N(120)},
        {T("<i>螺栓</i>"), T("个"), T("3,000")},
        {T("垫片"), T("个"), N(0)},
    };
    recognition::MappingResult res = mapping(0, {{"inv_product", 0}, {"inv_qty", 2}});
    Stock s = items(rows, res);
    EXPECT_FALSE(s.amounts);
    ASSERT_EQ(s.items.size(), 2u);  // a zero count is no item
    std::string h = section(rows, res, "公司").body;
    EXPECT_EQ(kpis(h), (std::vector<std::string>{"品项数|2|项|ink", "结存数量合计|3,120.0||warn"}));
    EXPECT_TRUE(findings(h).empty());
    EXPECT_EQ(table_rows(h, 0), (std::vector<std::string>{"&lt;i&gt;螺栓&lt;/i&gt; | 3,000.0", "钢板 | 120.0"}));
    EXPECT_EQ(h.find("万现金"), std::string::npos);
    EXPECT_EQ(h.find("<i>"), std::string::npos);
}

TEST(InventoryBuild, PageSubtitle) {
    EXPECT_NE(build(aging_sheet(), RES, "华东").find("由「华东」库存表本地生成 · 库存库龄视图"), std::string::npos);
}

}  // namespace
}  // namespace suiheng::reports::inventory
