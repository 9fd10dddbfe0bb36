// Every sample book at once through the whole analysis: the combined dashboard opens on the
// overview with its findings most severe first, then the cross-check of the books against each
// other, a tab per kind of book and the prefilled cash-flow forecast; one planted disagreement
// fails exactly its check.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "analysis/router.h"
#include "intake/workbook.h"
#include "report_kit/report_ui.h"
#include "base/fs_path.h"
#include "support/portable.h"

namespace fs = std::filesystem;

namespace suiheng::analysis {
namespace {

std::string read(const std::string& path) {
    std::ifstream f(path_from_utf8(path), std::ios::binary);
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

// Copies of every sample book in a scratch folder.
struct SampleCopies {
    fs::path dir;
    std::vector<std::string> paths;

    explicit SampleCopies(const std::string& tag) {
        dir = fs::temp_directory_path() / ("suiheng-dash-e2e-" + tag + "-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        for (const fs::directory_entry& e : fs::directory_iterator(path_from_utf8(SUIHENG_SOURCE_DIR) / "examples")) {
            if (e.is_regular_file()) {
                fs::copy_file(e.path(), dir / e.path().filename(), fs::copy_options::overwrite_existing);
                paths.push_back(path_to_utf8(dir / e.path().filename()));
            }
        }
        std::sort(paths.begin(), paths.end());
    }
    ~SampleCopies() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// The body of the tab titled `title`.
std::string tab_body(const std::string& html, const std::vector<std::string>& tabs, const std::string& title) {
    auto it = std::find(tabs.begin(), tabs.end(), title);
    return it == tabs.end() ? std::string() : section_body(html, static_cast<std::size_t>(it - tabs.begin()));
}

std::vector<std::string> tab_titles(const std::string& html) {
    std::vector<std::string> tabs;
    for (const std::string& t : texts_after(html, " onclick=\"showTab(")) {
        tabs.push_back(t.substr(t.find('>') + 1));
    }
    return tabs;
}

TEST(DashboardEndToEnd, AllSampleBooksMakeTheCombinedDashboard) {
    SampleCopies books("all");
    const std::vector<std::string>& paths = books.paths;
    ASSERT_EQ(paths.size(), 13u);

    std::vector<std::string> lines;
    AnalysisResult r = analyze_many(paths, [&](const std::string& l) { lines.push_back(l); });
    ASSERT_TRUE(r.path);
    EXPECT_EQ(r.type, "综合看板");
    for (const std::string& l : lines) {
        EXPECT_EQ(l.find("跳过："), std::string::npos) << l;
    }
    const std::string html = read(*r.path);

    // A tab per kind of book: the twelve analysable books (the meeting schedule is not one).
    std::vector<std::string> tabs = tab_titles(html);
    EXPECT_EQ(tabs, (std::vector<std::string>{"总览驾驶舱", "对账", "利润表", "盈利分析", "客户", "应收坏账", "库存库龄",
                                              "采购/汇率", "科目余额", "财务体检", "资金链", "采购(发票)", "收入(发票)",
                                              "人力成本", "账务体检", "现金流预测"}));

    // The books agree with each other.
    const std::string check = tab_body(html, tabs, "对账");
    EXPECT_NE(check.find("全部 9 项核对一致"), std::string::npos);
    EXPECT_EQ(check.find("✘"), std::string::npos);

    // The P&L takes period expenses from the account balance table: net profit near the statements'.
    const std::string pnl = tab_body(html, tabs, "利润表");
    EXPECT_NE(pnl.find("取自「科目余额表」"), std::string::npos);
    // The figures travel unrounded (万元); the page rounds each once when it shows it.
    EXPECT_NE(pnl.find("{\"k\": \"sell_d\", \"label\": \"减：销售费用\", \"val\": 187.195133, \"type\": \"data\""),
              std::string::npos);
    EXPECT_NE(pnl.find("{\"k\": \"adm_d\", \"label\": \"减：管理费用\", \"val\": 239.710233"), std::string::npos);
    EXPECT_NE(pnl.find("{\"k\": \"fin\", \"label\": \"减：财务费用\", \"val\": 19.851834"), std::string::npos);
    EXPECT_EQ(pnl.find("{\"k\": \"sell_i\""), std::string::npos);  // no input left for wages and rent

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
    const std::string cash = tab_body(html, tabs, "现金流预测");
    EXPECT_NE(cash.find("资金链预测"), std::string::npos);
    EXPECT_NE(cash.find("（银行流水期末）"), std::string::npos);
    EXPECT_NE(cash.find("应收账款 <b>"), std::string::npos);
    EXPECT_NE(cash.find("工资社保 <b>"), std::string::npos);
    EXPECT_NE(cash.find("function cfCalc()"), std::string::npos);
    EXPECT_EQ(cash.find("placeholder=\"待填写\""), std::string::npos);
}

// A sheet written out as an HTML table (a form many programs export as ".xls").
void write_html_table(const fs::path& path, const std::vector<Row>& rows) {
    std::ofstream f(path, std::ios::binary);
    f << "<html><head><meta charset=\"utf-8\"></head><body><table>";
    for (const Row& row : rows) {
        f << "<tr>";
        for (const Cell& c : row) {
            f << "<td>" << report_kit::esc(cell_text(c)) << "</td>";
        }
        f << "</tr>";
    }
    f << "</table></body></html>";
}

// The value of the KPI card labelled `label` in `body`, "" when there is none.
std::string kpi_value(const std::string& body, const std::string& label) {
    const std::string lab = "<div class=\"lab\">" + label + "</div><div class=\"val ";
    std::size_t p = body.find(lab);
    if (p == std::string::npos) {
        return {};
    }
    std::size_t a = body.find('>', p + lab.size()) + 1;
    return body.substr(a, body.find('<', a) - a);
}

// One figure, one printed form: the same KPI reads the same on every tab that shows it and in the
// sentences of the findings, so an owner comparing tabs never sees 526 beside 525.8 or 10 % beside
// 9.68%.
TEST(DashboardEndToEnd, EveryFigureReadsTheSameOnEveryTabAndInTheFindings) {
    SampleCopies books("same");
    AnalysisResult r = analyze_many(books.paths, [](const std::string&) {});
    ASSERT_TRUE(r.path);
    const std::string html = read(*r.path);
    const std::vector<std::string> tabs = tab_titles(html);
    const std::string overview = tab_body(html, tabs, "总览驾驶舱");

    struct Same {
        const char* tab_a;
        const char* label_a;
        const char* tab_b;
        const char* label_b;
    };
    const Same pairs[] = {
        {"总览驾驶舱", "营业收入", "盈利分析", "营业收入"},
        {"总览驾驶舱", "营业收入", "收入(发票)", "总收入"},
        {"总览驾驶舱", "营业成本", "盈利分析", "营业成本"},
        {"总览驾驶舱", "会计毛利", "盈利分析", "毛利"},
        {"总览驾驶舱", "毛利率", "盈利分析", "毛利率"},
        {"总览驾驶舱", "亏损单占比", "盈利分析", "亏损单占比"},
        {"总览驾驶舱", "应收超期", "应收坏账", "超期总额"},
        {"总览驾驶舱", "21天以上超期", "应收坏账", "21天以上超期"},
        {"总览驾驶舱", "库存占款", "库存库龄", "总库存占款"},
        {"总览驾驶舱", "库存60天+", "库存库龄", "库龄60天+"},
        {"总览驾驶舱", "外贸未锁汇", "采购/汇率", "未锁汇敞口"},
        {"科目余额", "营业收入", "财务体检", "营业收入"},
        {"科目余额", "货币资金", "财务体检", "货币资金"},
    };
    for (const Same& s : pairs) {
        std::string a = kpi_value(tab_body(html, tabs, s.tab_a), s.label_a);
        std::string b = kpi_value(tab_body(html, tabs, s.tab_b), s.label_b);
        ASSERT_FALSE(a.empty()) << s.tab_a << " " << s.label_a;
        EXPECT_EQ(a, b) << s.tab_a << " " << s.label_a << " / " << s.tab_b << " " << s.label_b;
    }

    // The sample's gross profit is 525.8x万 (revenue 5,433.58, cost 4,907.74): revenue's rounding
    // minus cost's would give 525.9; whole 万 would give 526.
    const std::string gross = kpi_value(overview, "会计毛利");
    const std::string rate = kpi_value(overview, "毛利率");
    const std::string revenue = kpi_value(overview, "营业收入");
    EXPECT_EQ(gross, "525.8");
    EXPECT_EQ(rate, "9.7%");
    const std::string sales = tab_body(html, tabs, "盈利分析");
    for (const std::string& text : {
             "整体毛利率只有 " + rate + "，",                            // overview finding
             "营收 " + revenue + "万、毛利 " + gross + "万，",           // its detail
             "会计毛利 " + gross + "万 ÷ 营收 " + revenue + "万 = " + rate,  // its basis
             ">" + gross + "万</div>",                                  // the profit card
             "毛利率 " + rate + "</div>",
         }) {
        EXPECT_NE(overview.find(text), std::string::npos) << text;
    }
    EXPECT_NE(sales.find("整体毛利率 " + rate + "，"), std::string::npos);
    EXPECT_EQ(overview.find("9.68%"), std::string::npos);  // the record's old two-decimal rate

    // Every percentage card on every tab has one decimal and its sign right after the digits; no
    // card shows a bare whole number beside a "%" unit.
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        const std::string body = section_body(html, i);
        for (std::size_t p = body.find("<div class=\"card kpi\">"); p != std::string::npos;
             p = body.find("<div class=\"card kpi\">", p + 1)) {
            std::size_t v = body.find("<div class=\"val ", p);
            std::size_t a = body.find('>', v) + 1;
            const std::string value = body.substr(a, body.find('<', a) - a);
            std::size_t u = body.find("<div class=\"u\">", a) + 15;
            const std::string unit = body.substr(u, body.find('<', u) - u);
            EXPECT_NE(unit, "%") << tabs[i] << ": " << value;
            if (value.find('%') != std::string::npos) {
                for (std::size_t q = value.find('%'); q != std::string::npos; q = value.find('%', q + 1)) {
                    ASSERT_GE(q, 3u) << value;
                    EXPECT_TRUE(value[q - 2] == '.' && std::isdigit(static_cast<unsigned char>(value[q - 1])))
                        << tabs[i] << ": " << value;
                }
            }
        }
    }
}

// One import of several workbooks keeps a total cell budget: with room for exactly the first two
// sample books, those two are analysed and every later file is named as left out, in one line.
TEST(DashboardEndToEnd, ACellBudgetAcrossTheFilesLeavesOutTheRestAndNamesThem) {
    SampleCopies books("budget");
    const std::vector<std::string>& paths = books.paths;
    ASSERT_GE(paths.size(), 4u);
    std::uint64_t first_two = 0;
    for (std::size_t i = 0; i < 2; ++i) {
        for (const Sheet& s : intake::read_all_sheets(paths[i])) {
            for (const Row& r : s.rows) {
                first_two += r.size();
            }
        }
    }
    ASSERT_GT(first_two, 0u);
    struct Case {
        std::uint64_t budget;
        std::size_t kept;  // files read, in order
    } cases[] = {{first_two, 2}, {first_two - 1, 1}};
    for (const Case& c : cases) {
        suiheng::testing::set_env("SUIHENG_IMPORT_CELL_BUDGET", std::to_string(c.budget));
        EXPECT_EQ(import_cell_budget(), c.budget);
        std::vector<std::string> lines;
        AnalysisResult r = analyze_many(paths, [&](const std::string& l) { lines.push_back(l); });
        suiheng::testing::unset_env("SUIHENG_IMPORT_CELL_BUDGET");
        ASSERT_TRUE(r.path) << c.budget;  // what was read is still analysed
        std::size_t read = 0;
        std::string notice;
        for (const std::string& l : lines) {
            read += l.rfind("已读 ", 0) == 0 ? 1 : 0;
            if (l.find("没有读入") != std::string::npos) {
                EXPECT_TRUE(notice.empty()) << "one line names them all";
                notice = l;
            }
        }
        EXPECT_EQ(read, c.kept) << c.budget;
        const std::string counted = "共 " + std::to_string(c.kept) + " 个文件、";
        EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                               [&](const std::string& l) { return l.rfind(counted, 0) == 0; }),
                  lines.end())
            << counted;
        ASSERT_FALSE(notice.empty()) << c.budget;
        EXPECT_NE(notice.find(std::to_string(paths.size() - c.kept) + " 个文件没有读入"), std::string::npos) << notice;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const std::string base = utf8_filename(paths[i]);
            EXPECT_EQ(notice.find(base) != std::string::npos, i >= c.kept) << base;
        }
    }
    EXPECT_EQ(import_cell_budget(), MAX_IMPORT_CELLS);
    for (const char* odd : {"0", "-5", "12abc", ""}) {
        suiheng::testing::set_env("SUIHENG_IMPORT_CELL_BUDGET", odd);
        EXPECT_EQ(import_cell_budget(), MAX_IMPORT_CELLS) << odd;
    }
    suiheng::testing::unset_env("SUIHENG_IMPORT_CELL_BUDGET");
}

TEST(DashboardEndToEnd, OnePlantedDisagreementFailsItsCheck) {
    SampleCopies books("planted");
    // The aging list re-exported with one customer 35,000 higher than the ledger knows.
    auto aging = std::find_if(books.paths.begin(), books.paths.end(),
                              [](const std::string& p) { return p.find("应收账龄") != std::string::npos; });
    ASSERT_NE(aging, books.paths.end());
    SharedSheets sheets = intake::_read_cached(*aging);
    ASSERT_TRUE(sheets && !sheets->empty());
    std::vector<Row> rows = sheets->front().rows;
    bool planted = false;
    int col = -1;
    for (Row& row : rows) {
        if (col >= 0 && col < static_cast<int>(row.size())) {
            row[static_cast<std::size_t>(col)] = Cell::number(report_kit::num(row[static_cast<std::size_t>(col)]) + 35000);
            planted = true;
            break;
        }
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (cell_text(row[c]) == "应收余额") {
                col = static_cast<int>(c);
            }
        }
    }
    ASSERT_TRUE(planted);
    fs::remove(suiheng::path_from_utf8(*aging));
    *aging = suiheng::path_to_utf8(books.dir / suiheng::path_from_utf8("青禾示例贸易2024年应收账龄.xls"));
    write_html_table(suiheng::path_from_utf8(*aging), rows);

    AnalysisResult r = analyze_many(books.paths, {});
    ASSERT_TRUE(r.path);
    const std::string html = read(*r.path);
    const std::string check = tab_body(html, tab_titles(html), "对账");
    EXPECT_NE(check.find("🔴 有 1 项对不上"), std::string::npos);
    EXPECT_NE(check.find("<td>应收账款 ↔ 应收账龄</td><td>科目余额表 1122 应收账款</td><td>1,084.2</td>"
                         "<td>应收账龄表 合计</td><td>1,087.7</td><td><span class=\"t-bad\">✘ 差 -3.50 万</span></td>"),
              std::string::npos);
    EXPECT_EQ(check.find("✘", check.find("✘") + 1), std::string::npos);
}

}  // namespace
}  // namespace suiheng::analysis

namespace suiheng::analysis {
namespace {

// Without an account balance table the P&L takes its period expenses from the income statement.
TEST(DashboardEndToEnd, StatementsFeedTheProfitAndLossWithoutALedger) {
    SampleCopies books("stmt");
    std::vector<std::string> chosen;
    for (const std::string& p : books.paths) {
        if (p.find("财务报表") != std::string::npos || p.find("年销售明细") != std::string::npos) {
            chosen.push_back(p);
        }
    }
    ASSERT_EQ(chosen.size(), 2u);
    AnalysisResult r = analyze_many(chosen, {});
    ASSERT_TRUE(r.path);
    const std::string html = read(*r.path);
    const std::vector<std::string> tabs = tab_titles(html);
    EXPECT_EQ(tabs, (std::vector<std::string>{"总览驾驶舱", "对账", "利润表", "盈利分析", "客户", "财务体检", "现金流预测"}));
    const std::string pnl = tab_body(html, tabs, "利润表");
    EXPECT_NE(pnl.find("取自「财务报表」"), std::string::npos);
    EXPECT_NE(pnl.find("\"note\": \"取自财务报表\""), std::string::npos);
    // Statements and sales detail alone: revenue differs by the other business income the detail lacks.
    const std::string check = tab_body(html, tabs, "对账");
    EXPECT_NE(check.find("报表收入 ↔ 销售明细"), std::string::npos);
    EXPECT_NE(check.find("✘ 差 +14.40 万"), std::string::npos);
    // The forecast starts from the balance sheet.
    EXPECT_NE(tab_body(html, tabs, "现金流预测").find("（资产负债表货币资金）"), std::string::npos);
}

}  // namespace
}  // namespace suiheng::analysis
