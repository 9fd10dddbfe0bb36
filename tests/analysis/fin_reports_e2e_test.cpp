// End to end over the sample books: the three financial statements give the health-check page,
// a sales detail plus the purchase contracts give a combined dashboard ending in purchasing and FX.

#include <gtest/gtest.h>

#include "analysis/support/page_text.h"
#include "analysis/support/sample_scratch.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/router.h"
#include "base/fs_path.h"
#include "support/portable.h"

namespace fs = std::filesystem;

namespace suiheng::analysis {
namespace {

// A scratch folder for copies of sample books, so reports are not written beside the originals.
struct Scratch : testing::SampleScratch {
    Scratch() : SampleScratch("suiheng-fin-e2e-") {}
};

using testing::tab_titles;

// Whole report text, read through the shared page helper.
std::string read_all(const std::string& path) { return testing::file_text(path); }

// Plain substring test used for every HTML and output check below.
bool has(const std::string& hay, const std::string& needle) {
    return hay.find(needle) != std::string::npos;
}

TEST(FinReportsE2E, StatementsGiveTheHealthCheck) {
    Scratch s;
    std::string book = s.copy("青禾示例贸易2024年财务报表.xlsx");
    std::vector<std::string> lines;
    // Collects every progress line so the test can check for the extraction step and that the last
    // line is the done mark.
    AnalysisResult r = analyze(book, [&](const std::string& l) { lines.push_back(l); });
    ASSERT_TRUE(r.path);
    EXPECT_EQ(r.type, "财务报表");
    // The report is named after the kind and the company found in the statements, not after the
    // file name.
    EXPECT_EQ(suiheng::utf8_filename(*r.path), "穗衡_财务报表_青禾示例贸易有限公司.html");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "抽取三表科目、做财务体检…"), lines.end());
    EXPECT_EQ(lines.back(), "✅ 报告已生成");

    std::string html = read_all(*r.path);
    // The health check must be the first tab.
    ASSERT_FALSE(tab_titles(html).empty());
    EXPECT_EQ(tab_titles(html).front(), "财务体检");
    EXPECT_TRUE(has(html, "由「青禾示例贸易有限公司」本地生成 · 财务体检"));
    EXPECT_TRUE(has(html, "青禾示例贸易有限公司 · 已读取：资产负债表、利润表、现金流量表 · 金额单位万元"));
    // Figures computed by hand from the sample statements.
    for (const char* card : {
             "<div class=\"lab\">营业收入</div><div class=\"val t-blue\">5,448.0</div>",
             "<div class=\"lab\">毛利率</div><div class=\"val t-good\">9.9%</div>",
             "<div class=\"lab\">净利润</div><div class=\"val t-good\">63.5</div>",
             "<div class=\"lab\">经营现金流</div><div class=\"val t-good\">12.9</div>",
             "<div class=\"lab\">货币资金</div><div class=\"val t-blue\">925.5</div>",
             "<div class=\"lab\">流动比率</div><div class=\"val t-good\">2.04</div>",
             "<div class=\"lab\">资产负债率</div><div class=\"val t-ink\">47.4%</div>",
             "<div class=\"lab\">应收账款</div><div class=\"val t-warn\">1,074.7</div>",
         }) {
        // Each card is matched together with its colour class, so a change to the good, warn or
        // ink grading also fails here.
        EXPECT_TRUE(has(html, card)) << card;
    }
    EXPECT_TRUE(has(html,
                    "<div class=\"alert good\"><b>利润与现金同向</b>净利润 63.5万，经营现金流 12.9万，"
                    "赚的钱确实收回来了。</div>"));
    EXPECT_TRUE(has(html, "<div class=\"alert good\"><b>短期偿债安全</b>流动比率 2.04，"));
    EXPECT_TRUE(has(html, "<div class=\"alert warn\"><b>毛利偏薄</b>毛利率 9.9%，"));
    // A 47.4% debt ratio does not trigger the high-debt warning, and accounts were read from the
    // statements.
    EXPECT_FALSE(has(html, "负债率偏高"));
    EXPECT_FALSE(has(html, "没读到科目"));
    // Account counts shown above the income statement and balance sheet tables.
    EXPECT_TRUE(has(html, "利润表科目 <small>共 12 个有余额科目，按金额排序</small>"));
    EXPECT_TRUE(has(html, "资产负债表科目 <small>共 22 个有余额科目，按金额排序</small>"));
    // The forecast after it starts from the balance sheet's 货币资金.
    EXPECT_EQ(tab_titles(html), (std::vector<std::string>{"财务体检", "现金流预测"}));
    EXPECT_TRUE(has(html, "现金/银行存款 预填 <b>925.5</b>万（资产负债表货币资金）"));
    // The cash-flow forecast input is pre-filled with the same 925.5.
    EXPECT_TRUE(has(html, "id=\"c_cash\" value=\"925.5\""));
}

TEST(FinReportsE2E, CliAnalyzeWritesTheHealthCheck) {
    Scratch s;
    std::string book = s.copy("青禾示例贸易2024年财务报表.xlsx");
    // Runs the built CLI on the copied book; the report must land next to the copy in the scratch
    // folder.
    suiheng::testing::ProgramRun r = suiheng::testing::run_program(SUIHENG_CLI, {"analyze", book}, true);
    const std::string& out = r.out;
    EXPECT_EQ(r.exit_code, 0) << out;
    EXPECT_TRUE(has(out, "类型：财务报表")) << out;
    EXPECT_TRUE(has(read_all(path_to_utf8(s.dir / path_from_utf8("穗衡_财务报表_青禾示例贸易有限公司.html"))), "老板必看的结论"));
}

TEST(FinReportsE2E, SalesAndPurchasesGiveDashboardEndingInPurchasing) {
    Scratch s;
    std::vector<std::string> paths = {s.copy("青禾示例贸易2024年销售明细.xlsx"),
                                      s.copy("青禾示例贸易2024年采购合同.xlsx")};
    std::vector<std::string> lines;
    // Two books analysed together form the combined dashboard, whose last two tabs are
    // purchasing/FX and then the forecast.
    AnalysisResult r = analyze_many(paths, [&](const std::string& l) { lines.push_back(l); });
    ASSERT_TRUE(r.path);
    EXPECT_EQ(r.type, "综合看板");
    std::string html = read_all(*r.path);
    std::vector<std::string> tabs = tab_titles(html);
    ASSERT_GE(tabs.size(), 2u);
    EXPECT_EQ(tabs[tabs.size() - 2], "采购/汇率");
    EXPECT_EQ(tabs.back(), "现金流预测");
    // No progress line may report the purchasing tab as skipped.
    for (const std::string& l : lines) {
        EXPECT_FALSE(has(l, "采购/汇率 跳过")) << l;
    }
    // The last section is the forecast. The section before it runs up to where the last one
    // begins, and that slice is the purchasing section.
    std::size_t last = html.rfind("<section");
    std::size_t before = html.rfind("<section", last - 1);
    std::string purchasing = html.substr(before, last - before);
    EXPECT_TRUE(has(purchasing, "汇率敞口（外贸）"));
    EXPECT_TRUE(has(purchasing, "内贸供应商集中度 TOP12"));
    EXPECT_TRUE(has(purchasing, "同牌号多供应商比价 TOP15"));
    // Figures computed separately from the contract sheet: domestic contracts between import ones
    // stay domestic; the largest domestic supplier is also a customer of the sales detail.
    EXPECT_TRUE(has(purchasing, "外贸采购 262.4万美元，其中 179.9万未锁汇——人民币每波动 1% ≈ 盈亏 12.4万"));
    // 179.9 of 262.4 gives the 68.6% share. The opened and pending letters of credit, 222.3 and
    // 40.0, add to 262.3, within rounding of the 262.4 total.
    EXPECT_TRUE(has(purchasing, "<em>未锁汇 179.9万美元 / 占 68.6%</em>"));
    EXPECT_TRUE(has(purchasing, "已开证 · 222.3万$"));
    EXPECT_TRUE(has(purchasing, "待开证 · 40.0万$"));
    // The star marks the supplier that also appears among the sales customers.
    EXPECT_TRUE(has(purchasing, "title=\"★宁波瑞丰塑料有限公司\""));
    EXPECT_TRUE(has(purchasing,
                    "<b>采购集中</b>最大供应商「宁波瑞丰塑料有限公司」占内贸采购 43.3%（疑似关联方，需专项额度管理）。"));
}

}  // namespace
}  // namespace suiheng::analysis
