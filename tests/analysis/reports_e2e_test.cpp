// The sample books run through the whole analysis: a sales detail, a receivables aging and an
// inventory list together make the combined dashboard; each alone makes its single report. The
// figures on the pages are checked against the sheets' own columns and total rows.

#include <gtest/gtest.h>

#include "analysis/support/page_text.h"
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "analysis/generators.h"
#include "analysis/router.h"
#include "report_kit/report_ui.h"
#include "base/fs_path.h"

namespace fs = std::filesystem;

namespace suiheng::analysis {
namespace {

const char* const SALES = "青禾示例贸易2024年销售明细.xlsx";
const char* const AR = "青禾示例贸易2024年应收账龄.xlsx";
const char* const STOCK = "青禾示例贸易2024年库存库龄.xlsx";
const char* const DETAIL = "青禾示例贸易2024年部门销售明细.xlsx";

// The sample books copied into a scratch folder, so that the reports are written there.
struct Samples {
    fs::path dir;
    Samples() {
        dir = fs::temp_directory_path() / ("suiheng-biz-e2e-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        for (const char* f : {SALES, AR, STOCK, DETAIL}) {
            fs::copy_file(path_from_utf8(SUIHENG_SOURCE_DIR) / "examples" / path_from_utf8(f), dir / path_from_utf8(f),
                          fs::copy_options::overwrite_existing);
        }
    }
    ~Samples() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string at(const char* f) const { return path_to_utf8(dir / path_from_utf8(f)); }
};

// Tabs of other generators (overview, cross-check, cash-flow forecast) may surround ours; ours come
// in order.
void expect_tabs_end_with(const std::vector<std::string>& tabs, const std::vector<std::string>& ours) {
    std::vector<std::string> domain;
    for (const std::string& t : tabs) {
        if (t != "总览驾驶舱" && t != "对账" && t != "现金流预测") {
            domain.push_back(t);
        }
    }
    EXPECT_EQ(domain, ours);
}

bool has(const std::string& html, const std::string& needle) {
    return html.find(needle) != std::string::npos;
}

TEST(ReportsEndToEnd, CombinedDashboardHasTheDomainTabsInOrder) {
    Samples s;
    std::vector<std::string> lines;
    AnalysisResult r = analyze_many({s.at(SALES), s.at(AR), s.at(STOCK), s.at(DETAIL)},
                                    [&](const std::string& l) { lines.push_back(l); });
    ASSERT_TRUE(r.path.has_value());
    EXPECT_EQ(r.type, std::optional<std::string>("综合看板"));
    EXPECT_EQ(suiheng::utf8_filename(*r.path), "穗衡_综合_青禾示例贸易.html");
    EXPECT_EQ(fs::path(*r.path).parent_path(), s.dir);
    std::string html = testing::file_text(*r.path);
    expect_tabs_end_with(testing::tab_titles(html), {"利润表", "盈利分析", "客户", "应收坏账", "库存库龄"});
    for (const std::string& l : lines) {
        for (const char* name : {"利润表 跳过", "盈利分析 跳过", "客户 跳过", "应收账龄 跳过", "库存表 跳过"}) {
            EXPECT_EQ(l.find(name), std::string::npos) << l;
        }
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("✅ 综合看板已生成（", 0), 0u);

    // Sales: 1,803 order lines; the departmental detail adds its rankings.
    EXPECT_TRUE(has(html, "青禾示例贸易 · 1803 笔销售"));
    EXPECT_TRUE(has(html, "部门销售额 TOP12"));
    EXPECT_TRUE(has(html, "产品盈利 TOP15（按毛利）"));
    EXPECT_TRUE(has(html, "亏损根因诊断"));
    EXPECT_TRUE(has(html, "<tbody id=\"pnl-body\"></tbody>"));
    // Receivables: the sheet's own total row (not counted) gives 10,842,203.1 balance,
    // 4,306,684.25 overdue and 2,703,496.75 overdue more than 21 days.
    EXPECT_TRUE(has(html, "<div class=\"lab\">应收总额</div><div class=\"val t-blue\">1,084.2</div>"));
    EXPECT_TRUE(has(html, "<div class=\"lab\">超期总额</div><div class=\"val t-bad\">430.7</div>"));
    EXPECT_TRUE(has(html, "<div class=\"lab\">21天以上超期</div><div class=\"val t-bad\">270.3</div>"));
    EXPECT_TRUE(has(html, "青禾示例贸易 · 25 家客户 · 超期 430.7万"));
    // Inventory with aging buckets.
    EXPECT_TRUE(has(html, "<div class=\"lab\">库龄60天+</div>"));
    EXPECT_TRUE(has(html, "库存占款明细 TOP25"));
}

TEST(ReportsEndToEnd, EachSheetAloneMakesItsSingleReport) {
    Samples s;
    struct Case {
        const char* file;
        const char* type;
        const char* tab;
        const char* heading;
        const char* subtitle;
    } cases[] = {
        {SALES, "销售明细", "盈利分析", "盈利概览", "由「青禾示例贸易」销售明细本地生成 · 毛利/亏损单视图"},
        {AR, "应收账龄", "应收坏账", "应收坏账风险", "由「青禾示例贸易」应收账龄本地生成 · 坏账风险视图"},
        {STOCK, "库存表", "库存库龄", "库存库龄", "由「青禾示例贸易」库存表本地生成 · 库存库龄视图"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> lines;
        AnalysisResult r = analyze(s.at(c.file), [&](const std::string& l) { lines.push_back(l); });
        ASSERT_TRUE(r.path.has_value());
        EXPECT_EQ(r.type, std::optional<std::string>(c.type));
        EXPECT_EQ(suiheng::utf8_filename(*r.path), std::string("穗衡_") + c.type + "_青禾示例贸易.html");
        EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("生成「") + c.type + "」报告…"), lines.end());
        EXPECT_EQ(lines.back(), "✅ 报告已生成");
        std::string html = testing::file_text(*r.path);
        EXPECT_TRUE(has(html, std::string("<span class=\"bar\"></span>") + c.heading + " <small>"));
        std::vector<std::string> tabs = testing::tab_titles(html);
        if (tabs.empty()) {
            // Without a cash-flow forecast the module's own page stands alone.
            EXPECT_TRUE(has(html, c.subtitle));
        } else {
            // The report opens on the book imported; the forecast comes after.
            EXPECT_EQ(tabs, (std::vector<std::string>{c.tab, "现金流预测"}));
        }
    }
}

// A sales detail without a customer column has no customers tab: every line would be one "（空）".
TEST(ReportsEndToEnd, CustomersTabOnlyWithACustomerColumn) {
    const std::vector<Row> rows = {{Cell::text("日期"), Cell::text("销售金额"), Cell::text("成本金额")},
                                   {Cell::text("2024-01-02"), Cell::number(100), Cell::number(80)}};
    recognition::MappingResult res;
    res.header_row = 0;
    res.data_start = 1;
    res.mapping = {{"date", 0, "日期", 1.0, "high"}, {"sale_amount", 1, "销售金额", 1.0, "high"},
                   {"cost_amount", 2, "成本金额", 1.0, "high"}};
    EXPECT_FALSE(generators().customer_section(rows, res, "甲").has_value());
    res.mapping.push_back({"customer", 0, "日期", 1.0, "high"});
    EXPECT_TRUE(generators().customer_section(rows, res, "甲").has_value());
}

}  // namespace
}  // namespace suiheng::analysis
