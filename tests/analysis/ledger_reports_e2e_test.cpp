// End to end over the sample books: a bank statement, the output and input invoice lists, a
// payroll sheet and a voucher journal each become their own single report with its main figures.

#include <gtest/gtest.h>

#include "analysis/support/page_text.h"
#include "analysis/support/sample_scratch.h"
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/router.h"
#include "base/fs_path.h"

namespace fs = std::filesystem;

namespace suiheng::analysis {
namespace {

// A scratch folder for copies of sample books, so reports are not written beside the originals.
struct Scratch : testing::SampleScratch {
    Scratch() : SampleScratch("suiheng-ledger-e2e-") {}
};

using testing::tab_titles;

std::string read_all(const std::string& path) { return testing::file_text(path); }

struct Book {
    const char* file;
    const char* type;
    const char* tab;
    std::vector<std::string> figures;  // texts the page must hold
    const char* company = "青禾示例贸易";  // from the file name unless a title row names it
};

TEST(LedgerReportsEndToEnd, EachSampleBookYieldsItsReport) {
    const Book books[] = {
        {"青禾示例贸易2024年银行对账单.xls",
         "银行对账单",
         "资金链",
         {"资金概览 <small>579 笔 · 期初余额 930.0万 → 期末 923.6万</small>", "<div class=\"lab\">期间流入</div>",
          ">6,412.5<", ">6,418.9<", "本期净流出 6.4万", "最大一笔付款 500.0万 给「示例银行苏州分行」·归还短期借款",
          "<td>2024-12</td>"},
         "青禾示例贸易有限公司"},  // the statement's 户名 row
        {"青禾示例贸易2024年销项发票.xlsx",
         "发票明细",
         "收入(发票)",
         {"收入概览 <small>销项发票 · 我方=「青禾示例贸易有限公司」· 1803 行</small>", ">5,433.6<",
          "「嘉兴南湖汽车部件有限公司」贡献 收入 708.4万，占 13.0%，分布较健康。", "前 5 大客户占 收入 47.6%。"}},
        {"青禾示例贸易2024年进项发票.xlsx",
         "发票明细",
         "采购(发票)",
         {"采购概览 <small>进项发票 · 我方=「青禾示例贸易有限公司」· 543 行</small>", ">3,031.0<",
          "「宁波瑞丰塑料有限公司」贡献 采购 1,310.9万，占 43.3%，集中度偏高", "前 5 大供应商占 采购 93.6%。"}},
        {"青禾示例贸易2024年12月工资表.xlsx",
         "工资表",
         "人力成本",
         {"人力成本体检 <small>青禾示例贸易有限公司 · 18 人 · 金额单位元</small>", ">22.9<", ">26.0<", ">12,739<",
          "社保公积金占应发工资 13.2%。"},
         "青禾示例贸易有限公司"},  // named in its title row
        {"青禾示例贸易2024年12月凭证序时簿.xlsx",
         "凭证序时簿",
         "账务体检",
         {"账务体检 <small>青禾示例贸易 · 308 张凭证 · 金额单位万元</small>", ">4,097.7<",
          "借贷各 4,097.7万，完全相等。", "最大一张 582.1万，是中位数（4.4万）的 132 倍。"}},
    };
    for (const Book& b : books) {
        SCOPED_TRACE(b.file);
        Scratch scratch;
        std::vector<std::string> log;
        AnalysisResult r = analyze(scratch.copy(b.file), [&](const std::string& line) { log.push_back(line); });
        ASSERT_TRUE(r.path.has_value());
        EXPECT_EQ(r.type, b.type);
        EXPECT_EQ(suiheng::utf8_filename(*r.path), std::string("穗衡_") + b.type + "_" + b.company + ".html");
        EXPECT_NE(std::find(log.begin(), log.end(), std::string("生成「") + b.type + "」报告…"), log.end());
        const std::string page = read_all(*r.path);
        // The report opens on its own tab, the cash-flow forecast after it.
        EXPECT_EQ(tab_titles(page), (std::vector<std::string>{b.tab, "现金流预测"}));
        for (const std::string& f : b.figures) {
            EXPECT_NE(page.find(f), std::string::npos) << f;
        }
    }
}

}  // namespace
}  // namespace suiheng::analysis
