// Writes the pages recognition.test.mjs drives, through the analysis driver as an import would:
//   recognition.html  an outbound-goods export whose headers no alias knows (a title row above
//                     the header, a column headed by script text, a sheet name holding markup):
//                     the recognition page with its correction form;
//   report.html       a sales detail with a total row, a header holding markup and a sheet name
//                     holding script text: a report page with its folded "识别说明";
//   dashboard.html    a sales detail shaped like an export (customers merged over their lines,
//                     per-customer 小计 rows, one of them unlabelled, a 合计) imported with a
//                     receivables aging that ends in a 合计: the combined dashboard, whose tabs say
//                     what was left out.
// Usage: recognition_pages OUTDIR

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/router.h"
#include "templates/templates.h"

using namespace suiheng;

namespace {

namespace fs = std::filesystem;

const std::string EVIL = "<img src=x onerror=\"window.__pwned=1\">";

Row texts(const std::vector<std::string>& cells) {
    Row r;
    for (const std::string& c : cells) {
        r.push_back(c.empty() ? Cell() : Cell::text(c));
    }
    return r;
}

const char* CUSTOMERS[] = {"华南精工有限公司", "东岳机械厂", "青松贸易商行"};

Sheet unknown_export() {
    Sheet s;
    s.name = "出库<b>单</b>";
    s.rows.push_back(texts({"往来明细表 2024年"}));
    s.rows.push_back(texts({"往来户", "结算额", "发货日", "货号", "备注" + EVIL}));
    for (int i = 0; i < 12; ++i) {
        s.rows.push_back({Cell::text(CUSTOMERS[i % 3]), Cell::text(std::to_string(1000 + 37 * i) + ".50"),
                          Cell::text("2024-" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1) + "-15"),
                          Cell::text(i % 2 ? "PP-500" : "PE-220"), Cell::text(i == 0 ? EVIL : "")});
    }
    s.rows.push_back(texts({"合计", "12442.00"}));
    return s;
}

Sheet sales_detail() {
    Sheet s;
    s.name = "销售明细" + EVIL;
    s.rows.push_back(texts({"<b>客户名称</b>", "单据日期", "存货名称", "数量", "销售单价", "价税合计", "摘要"}));
    for (int i = 0; i < 9; ++i) {
        const double qty = 5 + i;
        s.rows.push_back({Cell::text(CUSTOMERS[i % 3]), Cell::text("2024-0" + std::to_string(i + 1) + "-10"),
                          Cell::text(i % 2 ? "PP-500" : "PE-220"), Cell::number(qty), Cell::number(100),
                          Cell::number(100 * qty), Cell::text(EVIL)});
    }
    s.rows.push_back(texts({"合计", "", "", "117", "", "11700", ""}));
    return s;
}

// Three customers' lines under their merged names, each group closed by a subtotal (the second
// without a label), then the grand total: 6 lines of 1,000.00 to 6,000.00, 21,000.00 in all.
Sheet grouped_sales() {
    Sheet s;
    s.name = "销售出库";
    s.rows.push_back(texts({"客户名称", "出库日期", "存货名称", "数量", "销售金额", "成本金额"}));
    double all = 0;
    int line = 0;
    for (int c = 0; c < 3; ++c) {
        double group = 0;
        for (int k = 0; k < 2; ++k) {
            const double amount = 1000.0 * ++line;
            s.rows.push_back({k == 0 ? Cell::text(CUSTOMERS[c]) : Cell(), Cell::text("2024-06-1" + std::to_string(line)),
                              Cell::text(k ? "PP-500" : "PE-220"), Cell::number(line), Cell::number(amount),
                              Cell::number(amount * 0.8)});
            group += amount;
        }
        all += group;
        s.rows.push_back({Cell::text(c == 1 ? "" : std::string(CUSTOMERS[c]) + " 小计"), Cell(), Cell(), Cell(),
                          Cell::number(group), Cell::number(group * 0.8)});
    }
    s.rows.push_back({Cell::text("合　计"), Cell(), Cell(), Cell(), Cell::number(all), Cell::number(all * 0.8)});
    return s;
}

Sheet aging() {
    Sheet s;
    s.name = "应收账龄";
    s.rows.push_back(texts({"客户名称", "业务员", "信用额度", "账期(天)", "应收余额", "超期金额"}));
    for (int c = 0; c < 3; ++c) {
        s.rows.push_back({Cell::text(CUSTOMERS[c]), Cell::text("王强"), Cell::number(50000), Cell::number(30),
                          Cell::number(10000.0 * (c + 1)), Cell::number(2000.0 * c)});
    }
    s.rows.push_back({Cell::text("合计"), Cell(), Cell(), Cell(), Cell::number(60000), Cell::number(6000)});
    return s;
}

// The one report the driver wrote into `dir` for `sheets` imported together, renamed to `name`.
bool one_page(const std::string& label, const SheetList& sheets, const fs::path& dir, const std::string& name) {
    const fs::path work = dir / (name + ".work");
    std::error_code ec;
    fs::remove_all(work, ec);
    fs::create_directories(work, ec);
    std::vector<analysis::SheetOrigin> origins;
    for (const Sheet& sheet : sheets) {
        origins.push_back({"/导出/" + label, sheet.name});
    }
    analysis::AnalysisResult r =
        analysis::analyze_sheets(sheets, "测试公司", work.string(), label, [](const std::string&) {}, origins);
    if (!r.path) {
        std::fprintf(stderr, "no page for %s\n", label.c_str());
        return false;
    }
    fs::rename(*r.path, dir / name, ec);
    fs::remove_all(work);
    return !ec;
}

bool one_page(const std::string& label, const Sheet& sheet, const fs::path& dir, const std::string& name) {
    return one_page(label, SheetList{sheet}, dir, name);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: recognition_pages OUTDIR\n");
        return 2;
    }
    const fs::path dir = argv[1];
    std::error_code ec;
    fs::create_directories(dir, ec);
    // Saved templates of whoever runs the tests must not decide what these pages show.
    templates::set_ignored(true);
    const bool ok = one_page("往来明细2024.xls", unknown_export(), dir, "recognition.html") &&
                    one_page("销售明细2024.xlsx", sales_detail(), dir, "report.html") &&
                    one_page("六月账本.xlsx", SheetList{grouped_sales(), aging()}, dir, "dashboard.html");
    return ok ? 0 : 1;
}
