// Writes the report pages that the browser tests drive: a tabbed page, a single-view page and a
// page whose only table is empty. Usage: kit_pages OUTDIR

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "report_kit/report_ui.h"

using namespace suiheng::report_kit;

namespace {

// Every route by which user data reaches a page carries this; the test asserts it never runs.
const std::string EVIL = "<script>window.__pwned=1</script></script><img src=x onerror=\"window.__pwned=2\">";

// Builds three tabs that drive the kit widgets with edge values: escaped and raw cells, a sortable
// table of mixed text, a zero chart slice, negative values and a hand-written table.
std::string tabbed() {
    std::string sales = kpi_row({{"营业收入", wan(12345678), "万元", "blue"},
                                 {"毛利", wan(2345678), "万元", "good"},
                                 {"亏损订单", 3, "单", "bad"},
                                 {"毛利率", "19.0%", "", "ink"}});
    sales += alerts({{"bad", "亏损", "3 单毛利为负，建议复核报价。"},
                     {"warn", "集中", "前三大客户占收入 62%，建议拓展新客户。"},
                     {"good", "回款", "本月回款正常。"}});
    sales += title("客户排行", "单位：万元");
    // Cell text goes in as HTML: EVIL is passed through esc, while the badge span in the second
    // row is passed as markup.
    sales += "<div class=\"card\">" +
             table({"客户", "收入", "备注"},
                   std::vector<TableRow>{{esc(EVIL), 1234.5, "—"},
                                         {"华南贸易", 88, "<span class=\"badge b-good\">新</span>"}}) +
             "</div>";
    sales += title("排序测试");
    // Sort input mixes a thousands separator, a percent, a negative, month texts and a placeholder
    // "（空）" among numbers; the last column is built with Sortable::No.
    sales += table({"名称", "数值", "月份", "混合", {"备注", Sortable::No}},
                   std::vector<TableRow>{{"甲", "1,234.5", "2024-03", "9", "d"},
                                         {"乙", "12.3%", "2024-01", "（空）", "b"},
                                         {"丙", "-5", "2024-02", "10", "c"},
                                         {"丁", "300", "2024-12", "9", "a"}});
    // The donut gets a zero slice and a label holding <b>&</b>; the rank gets a negative and a
    // zero value with a unit suffix.
    sales += "<div class=\"two\">" +
             donut({{75, "var(--blue)", "华东"}, {25, "var(--warn)", "华南 <b>&</b>"}, {0, "var(--sub)", "其他"}}) +
             rank({{"华东", 1200, "var(--blue)"}, {"华南", -300, "var(--bad)"}, {"西北", 0, "var(--sub)"}}, " 万") +
             "</div>";
    sales += title("月度走势");
    // The third month's rate of -0.032 puts a negative point on the line.
    sales += combo({{"2024-01", 100, 0.2}, {"2024-02", 50, 0.1}, {"2024-03", 80, -0.032}});
    // The single stacked row's parts add up to 100 (60, 30, 10).
    sales += "<div class=\"two\">" + gauge(64, "负债率 64%") +
             stacked_rows({{"0-30 天", "60%", {{60, "var(--good)"}, {30, "var(--warn)"}, {10, "var(--bad)"}}}}) +
             "</div>";
    sales += note("数据来自销售明细表。");

    std::string ar = title("账龄明细", "单位：万元");
    // Two tables sit side by side, each in its own card inside one "two" container.
    ar += "<div class=\"two\"><div class=\"card\">" + table({"客户", "金额"}, std::vector<TableRow>{{"甲", 1}}) +
          "</div><div class=\"card\">" + table({"客户", "金额"}, std::vector<TableRow>{{"乙", 2}}) + "</div></div>";

    std::string stock = table({"品名", "库龄"}, std::vector<TableRow>{{"螺丝", 61}});
    stock += title("空表");
    stock += table({"品名"}, std::vector<TableRow>{});
    stock += title("小计行");
    // Written by hand rather than through table(): a group row holding a single th, one data row
    // and an empty tr.
    stock +=
        "<div class=\"tbl-wrap\"><table><thead><tr><th data-i=\"0\">项目</th><th data-i=\"1\">金额</th></tr>"
        "</thead><tbody><tr><th>分组一</th></tr><tr><td>甲</td><td>5</td></tr><tr></tr></tbody></table></div>";

    // EVIL goes into the company title and into a tab label, beside a literal &.
    return page_tabs("测试公司 " + EVIL + " & 子公司", {{"销售", sales}, {"应收" + EVIL, ar}, {"库存", stock}});
}

// A page built with page rather than page_tabs, holding two tables under one title.
std::string single() {
    std::string body = table({"项目", "金额"}, std::vector<TableRow>{{"现金", 10}, {"银行", 20}});
    body += title("科目");
    body += table({"科目"}, std::vector<TableRow>{{"1001"}});
    return page("单页公司", body);
}

// The page's only table has a header and no rows.
std::string empty() {
    return page("空页", title("无数据") + table({"项目"}, std::vector<TableRow>{}));
}

bool write(const std::filesystem::path& p, const std::string& html) {
    std::ofstream f(p, std::ios::binary);
    f << html;
    return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kit_pages OUTDIR\n");
        return 2;
    }
    std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // The && chain stops at the first failed write, so later pages are not attempted and the exit
    // code is 1.
    bool ok = write(dir / "tabbed.html", tabbed()) && write(dir / "single.html", single()) &&
              write(dir / "empty.html", empty());
    return ok ? 0 : 1;
}
