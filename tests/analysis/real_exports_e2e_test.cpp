// End to end over the second sample company (examples/岭溪示例五金/), whose books are shaped like
// real exports: 小计 and 合计 rows, merged customer cells, two-row headers, a BIFF8 journal with
// day-number dates, a stock-movement summary, a quantity-only stock list and a platform order
// export. Each book must get its type and the figures an owner should see.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/router.h"
#include "analysis/support/page_text.h"
#include "analysis/support/sample_scratch.h"
#include "intake/workbook.h"
#include "recognition/adapters.h"
#include "base/fs_path.h"

namespace fs = std::filesystem;

namespace suiheng::analysis {
namespace {

const char* const FOLDER = "岭溪示例五金";
const char* const CO = "岭溪示例五金制品有限公司";

struct Scratch : testing::SampleScratch {
    Scratch() : SampleScratch("suiheng-real-e2e-") {}

    // Copies a book of the second company into the folder.
    std::string book(const std::string& name) const {
        fs::copy_file(path_from_utf8(SUIHENG_SOURCE_DIR) / "examples" / path_from_utf8(FOLDER) / path_from_utf8(name),
                      dir / path_from_utf8(name), fs::copy_options::overwrite_existing);
        return path_to_utf8(dir / path_from_utf8(name));
    }
};

std::string file(const char* kind, const char* period = "202406") {
    return std::string(kind) + "_" + period + "_" + CO;
}

struct Book {
    std::string file;
    const char* type;
    std::vector<std::string> figures;  // texts the page must hold
    std::vector<std::string> absent;   // texts it must not hold
};

TEST(RealExportsEndToEnd, EachBookGetsItsTypeAndFigures) {
    const Book books[] = {
        {file("收发存汇总表") + ".xlsx",
         "收发存汇总表",
         {"8 个品项 · 期末结存 6.0万</small>", "<div class=\"lab\">零发出品项</div>",
          "1 个品项本期一笔都没发出、仍有结存 3.3万（占期末库存 54.8%），如「闭门器」",
          "本期发出成本 2.8万，平均库存 7.1万，只周转了 0.40 次"},
         {}},
        // Quantity-only: items and quantities, no money figure.
        {"产成品日报表_20240630_" + std::string(CO) + ".xlsx",
         "库存表",
         {"只有数量", "<td>闭门器</td><td>500.0</td>"},
         {"万现金", "占款集中", "总库存占款"}},
        // No cost column: revenue and orders, no invented 100% margin; the three closed orders are
        // no orders.
        {"订单导出_202406_岭溪五金旗舰店.xlsx",
         "销售明细",
         {"<div class=\"lab\">营业收入</div><div class=\"val t-blue\">0.5</div>",
          "<div class=\"lab\">订单数</div><div class=\"val t-ink\">37</div>", "无成本数据，未计算毛利",
          "产品销售额 TOP12"},
         {"<div class=\"lab\">毛利率</div>", "<div class=\"lab\">营业成本</div>", "100.0%", "产品盈利 TOP15"}},
        // The 小计 and 合计 rows counted once: 30 lines, 3.9万 (not 11.8万), five customers.
        {file("销售明细表") + ".xlsx",
         "销售明细",
         {"由「" + std::string(CO) + "」本地生成", CO + std::string(" · 30 笔销售"),
          "「销售明细」已跳过 6 行合计/小计",
          "<div class=\"lab\">营业收入</div><div class=\"val t-blue\">3.9</div>",
          "<div class=\"lab\">营业成本</div><div class=\"val t-ink\">2.6</div>",
          "<div class=\"lab\">毛利</div><div class=\"val t-good\">1.3</div>", "北海银滩酒店用品有限公司"},
         {"（空）", "无成本数据", "某公司"}},
        // Day numbers read as dates; the 合计 line is no voucher.
        {file("凭证序时簿") + ".xls",
         "凭证序时簿",
         {"<div class=\"lab\">凭证张数</div><div class=\"val t-blue\">5</div>",
          "<div class=\"lab\">借方合计</div><div class=\"val t-ink\">22.2</div>",
          "<div class=\"lab\">贷方合计</div><div class=\"val t-ink\">22.2</div>", "<td>2024-06-05</td>",
          "<td>2024-06-30</td>", "「凭证序时簿」已跳过 1 行合计/小计"},
         {"4544", "某公司"}},
        {file("科目余额表") + ".xls",
         "科目余额表",
         {"由「" + std::string(CO) + "」科目余额表本地自动生成", "货币资金", "52.7", "38.3", "27.3"},
         {"某公司"}},
    };
    for (const Book& b : books) {
        SCOPED_TRACE(b.file);
        Scratch scratch;
        AnalysisResult r = analyze(scratch.book(b.file), nullptr);
        ASSERT_TRUE(r.path.has_value());
        EXPECT_EQ(r.type, b.type);
        const std::string page = testing::file_text(*r.path);
        for (const std::string& f : b.figures) {
            EXPECT_NE(page.find(f), std::string::npos) << f;
        }
        for (const std::string& f : b.absent) {
            EXPECT_EQ(page.find(f), std::string::npos) << f;
        }
    }
}

TEST(RealExportsEndToEnd, NoPartyNamedAfterAUnitOfMeasure) {
    // Every sheet of every book, every candidate type: a party field never sits on 单位/计量单位.
    const fs::path dir = path_from_utf8(SUIHENG_SOURCE_DIR) / "examples" / path_from_utf8(FOLDER);
    int sheets = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        for (const Sheet& sheet : intake::read_all_sheets(path_to_utf8(e.path()))) {
            ++sheets;
            recognition::Detection d = recognition::detect_type(sheet.rows, path_to_utf8(e.path().filename()));
            for (const recognition::Candidate& c : d.candidates) {
                for (const recognition::FieldMapping& m : c.res.mapping) {
                    const bool party = m.field == "customer" || m.field == "buyer" || m.field == "seller" ||
                                       m.field == "counterparty";
                    EXPECT_FALSE(party && (m.header == "单位" || m.header == "计量单位"))
                        << e.path().filename() << " " << c.key << " " << m.field;
                }
            }
        }
    }
    EXPECT_EQ(sheets, 6);
}

TEST(RealExportsEndToEnd, AllBooksTogetherMakeADashboardWithStock) {
    Scratch scratch;
    std::vector<std::string> paths;
    for (const fs::directory_entry& e : fs::directory_iterator(path_from_utf8(SUIHENG_SOURCE_DIR) / "examples" / path_from_utf8(FOLDER))) {
        paths.push_back(scratch.book(path_to_utf8(e.path().filename())));
    }
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> log;
    AnalysisResult r = analyze_many(paths, [&](const std::string& l) { log.push_back(l); });
    ASSERT_TRUE(r.path.has_value());
    EXPECT_EQ(r.type, "综合看板");
    for (const std::string& l : log) {
        EXPECT_EQ(l.find("跳过："), std::string::npos) << l;
    }
    const std::string page = testing::file_text(*r.path);
    std::vector<std::string> tabs = testing::tab_titles(page);
    EXPECT_NE(std::find(tabs.begin(), tabs.end(), "收发存"), tabs.end());
    EXPECT_NE(std::find(tabs.begin(), tabs.end(), "盈利分析"), tabs.end());
    // The quantity-only list has no money; the overview's stock is the closing stock of the
    // stock-movement summary, with its idle part instead of aging.
    EXPECT_NE(page.find("<div class=\"lab\">库存占款</div><div class=\"val t-warn\">6.0</div>"), std::string::npos);
    EXPECT_NE(page.find("<div class=\"lab\">本期零发出库存</div><div class=\"val t-warn\">3.3</div>"),
              std::string::npos);
    EXPECT_EQ(page.find("<div class=\"lab\">库存60天+</div>"), std::string::npos);
}

TEST(RealExportsEndToEnd, AnOrderExportBesideOtherBooksShowsNoMargin) {
    // The order export is the only sales book: the overview, the customer and P&L tabs and the
    // findings say the cost is unknown instead of a 100% margin.
    Scratch scratch;
    std::vector<std::string> paths = {scratch.book("订单导出_202406_岭溪五金旗舰店.xlsx"),
                                      scratch.book(file("收发存汇总表") + ".xlsx")};
    AnalysisResult r = analyze_many(paths, nullptr);
    ASSERT_TRUE(r.path.has_value());
    EXPECT_EQ(r.type, "综合看板");
    const std::string page = testing::file_text(*r.path);
    EXPECT_NE(page.find("<div class=\"lab\">营业收入</div><div class=\"val t-blue\">0.5</div>"), std::string::npos);
    EXPECT_NE(page.find("无成本数据，未计算毛利"), std::string::npos);
    for (const char* wrong : {"<div class=\"lab\">毛利率</div>", "<div class=\"lab\">会计毛利</div>", "100.0%",
                              "毛利率 100", "最赚钱客户", "毛利偏薄"}) {
        EXPECT_EQ(page.find(wrong), std::string::npos) << wrong;
    }
}

}  // namespace
}  // namespace suiheng::analysis
