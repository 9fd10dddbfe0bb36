#include "reports/report_customer.h"

#include <gtest/gtest.h>

#include "reports/support/biz_probe.h"

namespace suiheng::reports::customer {
namespace {

using namespace probe;

const recognition::MappingResult RES = mapping(
    0, {{"customer", 0}, {"qty", 1}, {"sale_price", 2}, {"sale_amount", 3}, {"cost_price", 4}, {"cost_amount", 5}});

Row hdr() {
    return {T("客户名称"), T("数量"), T("销售单价"), T("销售金额"), T("成本单价"), T("成本金额")};
}

Row line(const std::string& customer, double rev, double cost) {
    return {customer.empty() ? E() : Cell::text(customer), E(), E(), N(rev), E(), N(cost)};
}

std::vector<Row> sheet_of(const std::vector<double>& sales, double cost = 0) {
    std::vector<Row> rows = {hdr()};
    for (std::size_t i = 0; i < sales.size(); ++i) {
        rows.push_back(line("客户" + std::to_string(i + 1), sales[i], cost));
    }
    return rows;
}

TEST(CustomerConcentration, ParetoClassesAndTopShares) {
    struct Case {
        std::vector<double> sales;
        const char* abc;  // "A|B|C"
        const char* tops;
    } cases[] = {
        // The class goes by the share the larger customers hold before this one: the customer that
        // carries sales past 80% is still A, one starting at exactly 80% is B.
        {{50, 30, 20}, "A类客户|2|家 · 累计80%销售|blue B类|1|家 · 80–95%|ink C类|0|家 · 长尾|ink", "100.0% / 100.0%"},
        {{90, 10}, "A类客户|1|家 · 累计80%销售|blue B类|1|家 · 80–95%|ink C类|0|家 · 长尾|ink", "100.0% / 100.0%"},
        // One customer with 99% of sales is the A customer.
        {{99, 1}, "A类客户|1|家 · 累计80%销售|blue B类|0|家 · 80–95%|ink C类|1|家 · 长尾|ink", "100.0% / 100.0%"},
        // No sales at all: the total counts as 1, everyone is class A and the shares are 0.
        {{0, 0, 0}, "A类客户|3|家 · 累计80%销售|blue B类|0|家 · 80–95%|ink C类|0|家 · 长尾|ink", "0.0% / 0.0%"},
        // 25 equal customers: 10 of 25 is 40%, 20 of 25 is 80%.
        {std::vector<double>(25, 4), "A类客户|20|家 · 累计80%销售|blue B类|4|家 · 80–95%|ink C类|1|家 · 长尾|ink",
         "40.0% / 80.0%"},
    };
    for (const Case& c : cases) {
        std::string h = section(sheet_of(c.sales), RES, "公司").body;
        std::vector<std::string> k = kpis(h);
        ASSERT_EQ(k.size(), 4u);
        EXPECT_EQ(k[0] + " " + k[1] + " " + k[2], c.abc);
        EXPECT_EQ(k[3], std::string("TOP10/TOP20占比|") + c.tops + "|集中度|warn");
    }
    EXPECT_NE(section(sheet_of({0, 0}), RES, "公司").body.find("公司 · 2 家客户 · 销售 0.0万"), std::string::npos);
}

TEST(CustomerSection, ListsFindingsAndRateStyles) {
    std::vector<Row> rows = {hdr(),
                             line("甲", 100000, 95200),
                             line("乙", 50000, 50600),
                             line("丙", 30000, 28530),
                             line("<script>丁</script>", 20000, 19000),
                             line("甲", 100000, 100000),
                             line("", 0, 0)};  // nothing but zeros: no record, no （空） customer
    report_kit::Section s = section(rows, RES, "测试公司");
    EXPECT_EQ(s.title, "客户");
    const std::string& h = s.body;
    EXPECT_NE(h.find("客户集中度（帕累托 ABC） <small>测试公司 · 4 家客户 · 销售 30.0万</small>"), std::string::npos);
    std::vector<std::string> k = kpis(h);
    EXPECT_EQ(k[0], "A类客户|2|家 · 累计80%销售|blue");
    EXPECT_EQ(k[1], "B类|2|家 · 80–95%|ink");
    // 丁 starts at 93.3% of sales (B); the all-zero line is no customer, so the long tail is empty.
    EXPECT_EQ(k[2], "C类|0|家 · 长尾|ink");
    EXPECT_EQ(findings(h), (std::vector<std::string>{
                               "warn|客户集中度高|前 10 大客户占了 100.0% 的销售，鸡蛋放在太少的篮子里，建议给 A "
                               "类建备份客户池、挖掘 B 类增量。"}));
    EXPECT_NE(h.find("客户体检结论 · 老板必看"), std::string::npos);
    EXPECT_EQ(table_head(h, 0), "客户 | 销售额 | 毛利(万) | 毛利率 | 笔数 | 亏笔");
    EXPECT_EQ(table_rows(h, 0), (std::vector<std::string>{
                                    "1. 甲 | 20.0 | 0.5 | <span class=\"t-warn\">2.4%</span> | 2 | 0",
                                    "2. 丙 | 3.0 | 0.1 | <span class=\"t-warn\">4.9%</span> | 1 | 0",
                                    "3. &lt;script&gt;丁&lt;/script&gt; | 2.0 | 0.1 | 5.0% | 1 | 0",
                                }));
    EXPECT_NE(h.find("亏损客户名单 <small>（毛利为负 · 需复盘定价）</small>"), std::string::npos);
    EXPECT_EQ(table_head(h, 1), "客户 | 销售额 | 亏损毛利(万) | 毛利率 | 笔数 | 亏笔");
    EXPECT_EQ(table_rows(h, 1),
              (std::vector<std::string>{
                  "1. 乙 | 5.0 | <span class=\"neg\">-0.1</span> | <span class=\"neg\">-1.2%</span> | 1 | 1"}));
    EXPECT_EQ(h.find("<script>"), std::string::npos);
}

TEST(CustomerSection, OneGrossProfitAndReturnsApart) {
    // A sheet with cost and its own 毛利 column (net of freight): the customer tab reads revenue −
    // cost like every other tab; a return line is no loss order.
    std::vector<Row> rows = {{T("客户名称"), T("销售金额"), T("成本金额"), T("毛利")},
                             {T("甲"), N(1000), N(800), N(150)},
                             {T("甲"), N(-300), N(-240), N(-60)}};
    const recognition::MappingResult res = mapping(0, {{"customer", 0}, {"sale_amount", 1}, {"cost_amount", 2}, {"gross", 3}});
    std::vector<Customer> cs = customers(rows, res);
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_DOUBLE_EQ(cs[0].gp, 140);
    EXPECT_EQ(cs[0].lossN, 0);
}

TEST(CustomerSection, VolumeChannel) {
    struct Case {
        double cost;
        bool finding;
    } cases[] = {{29130000, true}, {29100000, false}};  // margin 2.9% and 3.0% on 3000万
    for (const Case& c : cases) {
        std::vector<Row> rows = {hdr(), line("走量大客户有限公司（华东区域总代理）", 30000000, c.cost),
                                 line("小客户", 1000, 0)};
        std::vector<std::string> f = findings(section(rows, RES, "公司").body);
        ASSERT_EQ(f.size(), c.finding ? 2u : 1u);
        if (c.finding) {
            EXPECT_EQ(f[1],
                      "warn|走量通道识别|走量大客户有限公司（华东区域总代 销售 3,000.0万但毛利率仅 "
                      "2.9%——是通道不是利润，别被规模误导，单独核算真实贡献。");
        }
    }
}

TEST(CustomerSection, NoFindingsNoLossesAndEmptySheet) {
    // 31 equal, profitable customers: TOP10 holds 32.3%, the top list stops at 30, nothing loses.
    std::string h = section(sheet_of(std::vector<double>(31, 10), 6), RES, "公司").body;
    EXPECT_EQ(h.find("客户体检结论"), std::string::npos);
    EXPECT_EQ(h.find("亏损客户名单"), std::string::npos);
    EXPECT_EQ(kpis(h)[3], "TOP10/TOP20占比|32.3% / 64.5%|集中度|warn");
    EXPECT_EQ(table_rows(h, 0).size(), 30u);
    EXPECT_EQ(h.find("无成本数据"), std::string::npos);

    // No line with a cost: the concentration stays, the margin list gives way to the note.
    h = section(sheet_of(std::vector<double>(31, 10)), RES, "公司").body;
    EXPECT_EQ(kpis(h)[3], "TOP10/TOP20占比|32.3% / 64.5%|集中度|warn");
    EXPECT_EQ(h.find("最赚钱客户"), std::string::npos);
    EXPECT_NE(h.find("无成本数据，未计算毛利"), std::string::npos);

    // Missing columns read as 0: every line groups under （空） with no sales.
    h = section({hdr(), {T("x"), T("abc")}}, mapping(0, {{"qty", 1}}), "公司").body;
    EXPECT_EQ(table_rows(h, 0).size(), 0u);
    EXPECT_NE(h.find("公司 · 1 家客户 · 销售 0.0万"), std::string::npos);
    h = section({}, recognition::MappingResult{}, "公司").body;
    EXPECT_NE(h.find("公司 · 0 家客户 · 销售 0.0万"), std::string::npos);
    EXPECT_NE(build({}, recognition::MappingResult{}, "甲").find("由「甲」客户视图本地生成"), std::string::npos);
}

}  // namespace
}  // namespace suiheng::reports::customer
