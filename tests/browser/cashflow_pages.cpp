// Writes the cash-flow forecast pages that cashflow.test.mjs drives, for forecasts starting in
// December 2025: one with nothing imported (every field 0) and one prefilled from a receivables
// aging (100万, 40万 overdue) and a payroll sheet (1万 a month). Usage: cashflow_pages OUTDIR

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dashboard/report_cashflow.h"
#include "base/fs_path.h"

using namespace suiheng;

namespace {

// Script and markup text is placed where user data reaches a page: the company name of the empty
// page and the customer cell of the aging.
const std::string EVIL = "<script>window.__pwned=1</script></script><img src=x onerror=\"window.__pwned=2\">";

// Builds a mapping with the header at row 0 and data from row 1, where each field is matched to
// its column at confidence 1.0, "high", and the field name also stands as the matched header text.
recognition::MappingResult mapping(std::vector<std::pair<const char*, int>> fields) {
    recognition::MappingResult res;
    res.header_row = 0;
    res.data_start = 1;
    for (const auto& [f, c] : fields) {
        res.mapping.push_back({f, c, f, 1.0, "high"});
    }
    return res;
}

// Returns the stream state after writing, so a file that cannot be opened or written gives false.
bool write(const std::filesystem::path& p, const std::string& html) {
    std::ofstream f(p, std::ios::binary);
    f << html;
    return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: cashflow_pages OUTDIR\n");
        return 2;
    }
    std::filesystem::path dir = argv[1];
    std::error_code ec;
    // The error is ignored here; a folder that could not be made shows up as a failed write below.
    std::filesystem::create_directories(dir, ec);
    const dashboard::cashflow::YearMonth december{2025, 12};

    recognition::BestSheets none;
    // The empty page carries a second, plain tab beside the forecast section, so the forecast is
    // not the only tab.
    std::string empty = report_kit::page_tabs(
        "测试公司", {dashboard::cashflow::section(none, EVIL, december), {"其他", "<p>另一页</p>"}});

    std::vector<Row> ar = {{Cell::text("客户"), Cell::text("账户余额"), Cell::text("超期")},
                           {Cell::text(EVIL), Cell::number(1000000), Cell::number(400000)}};
    std::vector<Row> pay = {{Cell::text("姓名"), Cell::text("应发工资"), Cell::text("社保")},
                            {Cell::text("张三"), Cell::number(8000), Cell::number(2000)}};
    recognition::BestSheets books;
    // The entries hold the sheets by address, so ar and pay must stay alive until section has run;
    // salary 8000 plus social 2000 makes the payroll's 1万.
    books.entries.push_back({"应收账龄", mapping({{"customer", 0}, {"balance", 1}, {"overdue", 2}}), &ar, "应收", 0});
    books.entries.push_back({"工资表", mapping({{"emp_name", 0}, {"salary", 1}, {"social", 2}}), &pay, "工资", 0});
    std::string prefilled =
        report_kit::page_tabs("测试公司", {dashboard::cashflow::section(books, "测试公司", december)});

    // The && stops at the first failed write, so the prefilled page is not attempted when the
    // empty one fails.
    bool ok = write(dir / "cashflow_empty.html", empty) && write(dir / "cashflow_prefilled.html", prefilled);
    if (!ok) {
        std::fprintf(stderr, "cannot write pages into %s\n", suiheng::path_to_utf8(dir).c_str());
        return 1;
    }
    return 0;
}
