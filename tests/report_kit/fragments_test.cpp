// Page fragments and page assembly of the report kit.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report_kit/report_ui.h"

namespace suiheng::report_kit {
namespace {

// The same overlapping-occurrence counter as in the chart tests.
std::size_t count(const std::string& hay, const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) {
        ++n;
    }
    return n;
}

TEST(Title, HeadingWithOptionalSub) {
    // The optional sub follows the heading after a space, in a small element.
    EXPECT_EQ(title("月度走势"), "<div class=\"ct\"><span class=\"bar\"></span>月度走势</div>");
    EXPECT_EQ(title("月度走势", "单位：万元"),
              "<div class=\"ct\"><span class=\"bar\"></span>月度走势 <small>单位：万元</small></div>");
}

TEST(KpiRow, CardsAndValues) {
    // A card value may be preformatted text or a number; wan(1234567) is 123.5 and fmt0(1234.5)
    // ties to even as 1,234. The colour key becomes a t- class, and an empty unit still renders
    // its div.
    std::string html = kpi_row(
        {{"营收", wan(1234567), "万元", "blue"}, {"订单", fmt0(1234.5), "笔", "ink"}, {"毛利率", "12% / 30%", "", "good"}});
    EXPECT_EQ(html,
              "<div class=\"grid k3\">"
              "<div class=\"card kpi\"><div class=\"lab\">营收</div><div class=\"val t-blue\">123.5</div>"
              "<div class=\"u\">万元</div></div>"
              "<div class=\"card kpi\"><div class=\"lab\">订单</div><div class=\"val t-ink\">1,234</div>"
              "<div class=\"u\">笔</div></div>"
              "<div class=\"card kpi\"><div class=\"lab\">毛利率</div><div class=\"val t-good\">12% / 30%</div>"
              "<div class=\"u\"></div></div></div>");
}

TEST(KpiRow, ClassFollowsCardCount) {
    // The grid class follows the card count: 3 and 6 give k3, 4 gives k4, and every other count
    // listed, zero included, gives k5.
    const std::pair<std::size_t, const char*> cases[] = {{0, "k5"}, {1, "k5"}, {2, "k5"}, {3, "k3"}, {4, "k4"},
                                                         {5, "k5"}, {6, "k3"}, {7, "k5"}, {8, "k5"}, {10, "k5"}};
    for (const auto& [n, cls] : cases) {
        std::vector<KpiCard> cards(n, KpiCard{"a", 1, "", "ink"});
        // rfind at position 0 only checks that the output starts with the grid div.
        EXPECT_EQ(kpi_row(cards).rfind(std::string("<div class=\"grid ") + cls + "\">", 0), 0u) << n;
    }
    std::vector<KpiCard> four(4, KpiCard{"a", 1, "", "ink"});
    // An explicit class overrides the count rule.
    EXPECT_EQ(kpi_row(four, "k2").rfind("<div class=\"grid k2\">", 0), 0u);
}

TEST(Alerts, BoxesInOrder) {
    // No alerts give an empty string; otherwise each alert's kind becomes its class, its title is
    // bold and its text follows, in the given order.
    EXPECT_EQ(alerts({}), "");
    EXPECT_EQ(alerts({{"bad", "亏损", "3 单亏损。"}, {"good", "回款", "回款正常。"}}),
              "<div class=\"alert bad\"><b>亏损</b>3 单亏损。</div>"
              "<div class=\"alert good\"><b>回款</b>回款正常。</div>");
}

TEST(Rank, ScalesToLargestMagnitudeAndEscapesLabels) {
    // Bars scale to the largest magnitude, so -100 fills 100% and 50 gets 50.0%; 0.5 would be 0.5%
    // but shows as 1%, the smallest width drawn. Values print with one decimal plus the unit, and
    // labels are escaped in both the title attribute and the text.
    std::string html = rank({{"A<&>", 50, "var(--blue)"}, {"B", -100, "#c00"}, {"C", 0.5, "var(--sub)"}}, "万");
    EXPECT_EQ(html,
              "<div class=\"card\"><div class=\"rank\">"
              "<div class=\"rrow\"><div class=\"rl\" title=\"A&lt;&amp;&gt;\">A&lt;&amp;&gt;</div>"
              "<div><div class=\"rbar\" style=\"width:50.0%;background:var(--blue)\"></div></div>"
              "<div class=\"rv\">50.0万</div></div>"
              "<div class=\"rrow\"><div class=\"rl\" title=\"B\">B</div>"
              "<div><div class=\"rbar\" style=\"width:100%;background:#c00\"></div></div>"
              "<div class=\"rv\">-100.0万</div></div>"
              "<div class=\"rrow\"><div class=\"rl\" title=\"C\">C</div>"
              "<div><div class=\"rbar\" style=\"width:1%;background:var(--sub)\"></div></div>"
              "<div class=\"rv\">0.5万</div></div>"
              "</div></div>");
}

TEST(Rank, EmptyAndAllZero) {
    EXPECT_EQ(rank({}), "<div class=\"card\"><div class=\"rank\"></div></div>");
    // InCard::No drops the card wrapper.
    EXPECT_EQ(rank({}, "", InCard::No), "<div class=\"rank\"></div>");
    // When all values are zero, every bar gets the 1% width.
    std::string zeros = rank({{"a", 0, "red"}, {"b", 0, "red"}}, "", InCard::No);
    EXPECT_EQ(count(zeros, "width:1%"), 2u);
    EXPECT_EQ(zeros.rfind("<div class=\"rank\">", 0), 0u);
    std::string thirds = rank({{"a", 1, "red"}, {"b", 3, "red"}});
    // A width that is not a round share prints with all its digits, 1/3 as 33.33333333333333%, not
    // with one decimal.
    EXPECT_NE(thirds.find("width:33.33333333333333%"), std::string::npos);
}

TEST(Table, HeadersRowsAndPlainNumbers) {
    // Headers are plain names or name-and-flag pairs: Sortable::No gives class na, the others an
    // empty class, and data-i holds the column index. Cells print raw, 1234.5 with no grouping,
    // 7.0 as 7.0 and 42 as 42, and a short row is not padded.
    std::string html = table({"客户", {"备注", Sortable::No}, "金额"},
                             std::vector<TableRow>{{"华东", "—", 1234.5}, {"华南", 7.0, 42}, {"短行"}});
    EXPECT_EQ(html,
              "<div class=\"tbl-wrap\"><table><thead><tr>"
              "<th data-i=\"0\" class=\"\">客户</th><th data-i=\"1\" class=\"na\">备注</th>"
              "<th data-i=\"2\" class=\"\">金额</th></tr></thead><tbody>"
              "<tr><td>华东</td><td>—</td><td>1234.5</td></tr>"
              "<tr><td>华南</td><td>7.0</td><td>42</td></tr>"
              "<tr><td>短行</td></tr>"
              "</tbody></table></div>");
    std::vector<std::vector<std::string>> texts = {{"a", "b", "c", "d"}};
    // Rows wider than the header keep every cell.
    EXPECT_NE(table({"x"}, texts).find("<tr><td>a</td><td>b</td><td>c</td><td>d</td></tr>"), std::string::npos);
}

TEST(Note, GreyText) {
    EXPECT_EQ(note("数据截至 3 月"), "<div class=\"note\">数据截至 3 月</div>");
}

TEST(Page, SingleViewHasNoTabBar) {
    // The subtitle is escaped before it reaches the lock line.
    std::string html = page("华东<公司>&", "<p>BODY</p>");
    EXPECT_NE(html.find("<section class=\"on\"><div class=\"wrap\"><p>BODY</p></div></section>"), std::string::npos);
    // Only the host bar, in the page flow above the content, hidden until the application's bridge.
    EXPECT_EQ(count(html, "<nav"), 1u);
    EXPECT_LT(html.find("<nav class=\"hostnav\">"), html.find("<section"));
    EXPECT_NE(html.find("id=\"_navacts\""), std::string::npos);
    EXPECT_EQ(html.find("class=\"tab"), std::string::npos);
    EXPECT_EQ(html.find("position:fixed"), std::string::npos);
    EXPECT_NE(html.find("🔒 华东&lt;公司&gt;&amp; · 数据不出本机"), std::string::npos);
    EXPECT_EQ(count(html, "<section"), 1u);
}

TEST(PageTabs, TabsAndSectionsCorrespond) {
    std::string html = page_tabs("公司", {{"销售", "<p>S</p>"}, {"应收", "<p>R</p>"}, {"库存", "<p>I</p>"}});
    // Tab i calls showTab(i), the first tab and the first section carry class on, and the hidden
    // host button block follows the tab bar.
    EXPECT_NE(html.find("<div class=\"tab on\" onclick=\"showTab(0)\">销售</div>"
                        "<div class=\"tab\" onclick=\"showTab(1)\">应收</div>"
                        "<div class=\"tab\" onclick=\"showTab(2)\">库存</div>"
                        "</div><div id=\"_navacts\" style=\"display:none;"),
              std::string::npos);
    // One set of host buttons, in the tab bar.
    EXPECT_EQ(count(html, "返回首页"), 1u);
    EXPECT_EQ(html.find("_appbar"), std::string::npos);
    EXPECT_NE(html.find("<section class=\"on\"><div class=\"wrap\"><p>S</p></div></section>"
                        "<section><div class=\"wrap\"><p>R</p></div></section>"
                        "<section><div class=\"wrap\"><p>I</p></div></section>"),
              std::string::npos);
    EXPECT_NE(html.find("<span class=\"navbtn\" onclick=\"_goHome()\">← 返回首页 · 再导一次</span>"),
              std::string::npos);
    EXPECT_NE(html.find("<span class=\"navbtn primary\" id=\"_expbtn\" onclick=\"_exportXlsx()\">⬇ 导出 Excel</span>"),
              std::string::npos);
}

TEST(PageTabs, OneTabAndNoTabs) {
    std::string one = page_tabs("公司", {{"销售", "x"}});
    EXPECT_EQ(count(one, "class=\"tab"), 1u);
    EXPECT_EQ(count(one, "<section"), 1u);
    // With no tabs, the bar and the host button block remain, with no tab or section inside.
    std::string none = page_tabs("公司", {});
    EXPECT_NE(none.find("<nav>"), std::string::npos);
    EXPECT_NE(none.find("id=\"_navacts\""), std::string::npos);
    EXPECT_EQ(count(none, "class=\"tab"), 0u);
    EXPECT_EQ(count(none, "<section"), 0u);
}

// Texts from the user's data reach the page only escaped: the page keeps exactly the shell's one
// script element whatever the subtitle, tab titles and cells say.
TEST(PageTabs, InjectedScriptStaysText) {
    // The string tries to close the script element, open another one and run an image error
    // handler.
    const std::string evil = "</script><script>window.__pwned=1</script><img src=x onerror=\"alert(1)\">";
    std::string html =
        page_tabs(evil, {{evil, title(esc(evil)) + table({esc(evil)}, std::vector<TableRow>{{esc(evil)}})}});
    // The shell's own script is the only one left, and no img element appears.
    EXPECT_EQ(count(html, "<script"), 1u);
    EXPECT_EQ(count(html, "</script>"), 1u);
    EXPECT_EQ(count(html, "<img"), 0u);
    EXPECT_NE(html.find("&lt;/script&gt;&lt;script&gt;window.__pwned=1"), std::string::npos);
}

TEST(Shell, DocumentFrame) {
    // _shell wraps any inner markup in the full document in this order: header, inner markup,
    // footer line, then the script, ending with a newline after </html>.
    std::string html = _shell("甲公司", "<main>INNER</main>");
    EXPECT_EQ(html.rfind("<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"UTF-8\">", 0), 0u);
    EXPECT_NE(html.find("<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\"><title>穗衡</title>"),
              std::string::npos);
    EXPECT_NE(html.find("@media (prefers-color-scheme:dark)"), std::string::npos);
    std::size_t header = html.find("<header>");
    std::size_t inner = html.find("<main>INNER</main>");
    std::size_t foot = html.find("本地自动生成 · 金额单位默认万元 · 可点表头排序 · 本页离线自包含，可直接发送");
    std::size_t script = html.find("<script>");
    ASSERT_NE(header, std::string::npos);
    EXPECT_LT(header, inner);
    EXPECT_LT(inner, foot);
    EXPECT_LT(foot, script);
    // The shell adds no floating bar of its own: the host buttons live in the page's bars.
    EXPECT_EQ(html.find("position:fixed"), std::string::npos);
    EXPECT_NE(html.find("— 老板自己看关心的账"), std::string::npos);
    // The last 15 characters are exactly the closing body and html tags plus the newline.
    EXPECT_EQ(html.substr(html.size() - 15), "</body></html>\n");
}

// Pages with their own style sheet get the same host bar, once, and every table exports.
TEST(HostBar, AddedToStandalonePagesOnce) {
    const std::string own =
        "<!DOCTYPE html><html><head><style>body{}</style></head><body class=\"x\"><table><tr><td>1</td></tr></table>"
        "</body></html>\n";
    // with_host_bar inserts a style and the host nav right after the opening body tag, and adds
    // the export script before </body>, with _XSEL selecting every table.
    std::string html = with_host_bar(own);
    EXPECT_EQ(count(html, "id=\"_navacts\""), 1u);
    EXPECT_LT(html.find("<body class=\"x\"><style>"), html.find("<nav class=\"hostnav\">"));
    EXPECT_LT(html.find("<nav class=\"hostnav\">"), html.find("<table>"));
    EXPECT_NE(html.find("<script>var _XSEL='table';"), std::string::npos);
    EXPECT_EQ(html.substr(html.size() - 24), "</script></body></html>\n");
    // Running it again, or on a page that already has the host bar, changes nothing, and text
    // without a body tag comes back as it is.
    EXPECT_EQ(with_host_bar(html), html);
    EXPECT_EQ(with_host_bar(page("公司", "x")), page("公司", "x"));
    EXPECT_EQ(with_host_bar("no body here"), "no body here");
}

}  // namespace
}  // namespace suiheng::report_kit
