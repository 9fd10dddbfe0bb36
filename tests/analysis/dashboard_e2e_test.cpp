// Every sample book at once through the whole analysis: the combined dashboard opens on the
// overview with its findings most severe first, followed by the prefilled cash-flow forecast and
// the domain tabs in their fixed order.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "analysis/router.h"

namespace fs = std::filesystem;

namespace suiheng::analysis {
namespace {

std::string read(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The text of every element that opens with `open` up to the next "<".
std::vector<std::string> texts_after(const std::string& html, const std::string& open) {
    std::vector<std::string> out;
    for (std::size_t p = html.find(open); p != std::string::npos; p = html.find(open, p + 1)) {
        std::size_t a = p + open.size();
        out.push_back(html.substr(a, html.find('<', a) - a));
    }
    return out;
}

// The body of the i-th tab section.
std::string section_body(const std::string& html, std::size_t i) {
    std::size_t p = 0;
    for (std::size_t k = 0; k <= i; ++k) {
        p = html.find("<section", p + 1);
        if (p == std::string::npos) {
            return {};
        }
    }
    return html.substr(p, html.find("</section>", p) - p);
}

int tone_rank(const std::string& tone) {
    return tone == "bad" ? 0 : tone == "warn" ? 1 : 2;
}

TEST(DashboardEndToEnd, AllSampleBooksMakeTheCombinedDashboard) {
    fs::path dir = fs::temp_directory_path() / ("suiheng-dash-e2e-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::vector<std::string> paths;
    for (const fs::directory_entry& e : fs::directory_iterator(fs::path(SUIHENG_SOURCE_DIR) / "examples")) {
        if (e.is_regular_file()) {
            fs::copy_file(e.path(), dir / e.path().filename(), fs::copy_options::overwrite_existing);
            paths.push_back((dir / e.path().filename()).string());
        }
    }
    std::sort(paths.begin(), paths.end());
    ASSERT_GE(paths.size(), 10u);

    std::vector<std::string> lines;
    AnalysisResult r = analyze_many(paths, [&](const std::string& l) { lines.push_back(l); });
    ASSERT_TRUE(r.path);
    EXPECT_EQ(r.type, "综合看板");
    for (const std::string& l : lines) {
        EXPECT_EQ(l.find("跳过："), std::string::npos) << l;
    }
    const std::string html = read(*r.path);

    std::vector<std::string> tabs;
    for (const std::string& t : texts_after(html, " onclick=\"showTab(")) {
        tabs.push_back(t.substr(t.find('>') + 1));
    }
    EXPECT_EQ(tabs, (std::vector<std::string>{"总览驾驶舱", "现金流预测", "利润表", "盈利分析", "客户", "应收坏账",
                                              "库存库龄", "采购/汇率"}));

    // The overview: findings most severe first, each with its action and basis.
    const std::string overview = section_body(html, 0);
    ASSERT_NE(overview.find("经营总览"), std::string::npos);
    std::vector<std::string> tones;
    for (const std::string& t : texts_after(overview, "<div class=\"alert ")) {
        tones.push_back(t.substr(0, t.find('"')));
    }
    ASSERT_FALSE(tones.empty());
    for (std::size_t i = 1; i < tones.size(); ++i) {
        EXPECT_LE(tone_rank(tones[i - 1]), tone_rank(tones[i])) << i;
    }
    EXPECT_EQ(tones.front(), "bad");  // the samples hold receivables beyond their credit limits
    EXPECT_NE(overview.find("（" + std::to_string(tones.size()) + " 条，按严重度排序"), std::string::npos);
    EXPECT_NE(overview.find("→ 建议："), std::string::npos);
    EXPECT_NE(overview.find("<div class=\"grid k5\">"), std::string::npos);

    // The cash-flow forecast: prefilled from the bank statement, receivables, payroll and ledger.
    const std::string cash = section_body(html, 1);
    EXPECT_NE(cash.find("资金链预测"), std::string::npos);
    EXPECT_NE(cash.find("（银行流水期末）"), std::string::npos);
    EXPECT_NE(cash.find("应收账款 <b>"), std::string::npos);
    EXPECT_NE(cash.find("工资社保 <b>"), std::string::npos);
    EXPECT_NE(cash.find("function cfCalc()"), std::string::npos);
    EXPECT_EQ(cash.find("请先填"), std::string::npos);

    fs::remove_all(dir);
}

}  // namespace
}  // namespace suiheng::analysis
