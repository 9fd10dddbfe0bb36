// Writes the P&L pages that pnl.test.mjs drives: a tabbed page whose P&L comes from revenue 100万
// and cost 80万 beside a profitability tab, a page with a loss of 12.3万 and a page without revenue.
// Usage: pnl_pages OUTDIR

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "reports/report_pnl.h"
#include "reports/report_sales.h"

using namespace suiheng;

namespace {

const std::string EVIL = "<script>window.__pwned=1</script></script><img src=x onerror=\"window.__pwned=2\">";

// A sales detail: customer, revenue, cost per line (yuan).
std::vector<Row> sheet(const std::vector<std::pair<double, double>>& lines) {
    std::vector<Row> rows = {{Cell::text("客户"), Cell::text("销售金额"), Cell::text("成本金额")}};
    for (const auto& [rev, cost] : lines) {
        rows.push_back({Cell::text(EVIL), Cell::number(rev), Cell::number(cost)});
    }
    return rows;
}

recognition::MappingResult mapping() {
    recognition::MappingResult res;
    res.header_row = 0;
    res.data_start = 1;
    res.mapping = {{"customer", 0, "客户", 1.0, "high"},
                   {"sale_amount", 1, "销售金额", 1.0, "high"},
                   {"cost_amount", 2, "成本金额", 1.0, "high"}};
    return res;
}

bool write(const std::filesystem::path& p, const std::string& html) {
    std::ofstream f(p, std::ios::binary);
    f << html;
    return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pnl_pages OUTDIR\n");
        return 2;
    }
    std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::vector<Row> profit = sheet({{600000, 500000}, {400000, 300000}});
    std::string tabbed = report_kit::page_tabs(
        "测试公司", {reports::pnl::section(profit, mapping(), EVIL), reports::sales::section(profit, mapping(), EVIL)});
    bool ok = write(dir / "pnl.html", tabbed) &&
              write(dir / "pnl_loss.html", reports::pnl::build(sheet({{100000, 223000}}), mapping(), "亏损公司")) &&
              write(dir / "pnl_zero.html", reports::pnl::build(sheet({}), mapping(), "空公司"));
    return ok ? 0 : 1;
}
