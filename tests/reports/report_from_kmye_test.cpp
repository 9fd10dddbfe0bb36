/*
 * Tests the account-balance-table reader. locate_cols finds the code, name, flow and
 * ending-balance columns, composing two-row headers, and diagnose reports which codes and columns
 * it saw. extract sums top-level accounts into named buckets: balance accounts by code through
 * bal_bucket, and income and expense accounts by code or through pl_bucket_by_name. build turns a
 * bucket map into the report page. build_report goes from rows to either that page or a guidance
 * page, and cli_company and the command-line run cover the file-level path. The line helper writes
 * amounts of 0 as empty cells, so sums reflect only the cells a real export fills.
 */
#include "reports/report_from_kmye.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "base/fs_path.h"
#include "intake/workbook.h"
#include "support/portable.h"

namespace suiheng::reports::kmye {
namespace {

namespace fs = std::filesystem;

// Cell shorthands: text, number, empty.
Cell T(const char* s) {
    return Cell::text(s);
}
Cell N(double v) {
    return Cell::number(v);
}
Cell E() {
    return Cell();
}

// An account line: code, name, then amounts where 0 means an empty cell (as exports leave them).
Row line(const char* code, const char* name, std::initializer_list<double> amounts) {
    // A null code gives an empty code cell, as the total row uses, so that row has no account to
    // bucket.
    Row r{code ? T(code) : E(), T(name)};
    for (double a : amounts) {
        // Zero becomes an empty cell, so the cases can't test a literal numeric 0 through this
        // helper.
        r.push_back(a == 0 ? E() : N(a));
    }
    return r;
}

std::size_t count_of(const std::string& hay, const std::string& needle) {
    std::size_t n = 0;
    // Searching again from at + 1 means overlapping occurrences are counted too.
    for (std::size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) {
        ++n;
    }
    return n;
}

using Figures = std::map<std::string, double>;

// The check runs both ways. Every wanted bucket must exist within 0.005, and any bucket in
// acc.items that is not wanted fails, so an account wrongly bucketed is caught.
void expect_map(const AccountMap& acc, const Figures& want, const std::string& what) {
    for (const auto& [k, v] : want) {
        EXPECT_TRUE(acc.has(k)) << what << ": bucket " << k << " missing";
        EXPECT_NEAR(acc.get(k), v, 0.005) << what << ": bucket " << k;
    }
    for (const auto& [k, v] : acc.items) {
        EXPECT_TRUE(want.count(k)) << what << ": unexpected bucket " << k << " = " << v;
    }
}

// Title rows, a two-row header with period and year-to-date flows, six-digit sub-accounts, a
// production-cost 5xxx account beside the 6xxx chart, an unbucketed 6711 and a total row.
std::vector<Row> two_row_header_sheet() {
    // Worked: cash = 1200 + 110000 = 111200, with the 100201 sub-account ignored. ar = 300000 −
    // 10000 allowance = 290000, and inventory = 200000 − 50000 = 150000. Revenue takes the
    // year-to-date credit of 1000000 rather than the period's 80000. 5001, 6711 and the uncoded 合计
    // row reach no bucket.
    return {
        {T("科目余额表")},
        {T("编制单位：测试贸易有限公司"), E(), E(), E(), E(), E(), E(), E(), T("2024年12月")},
        {T("科目编码"), T("科目名称"), T("期初余额"), E(), T("本期发生额"), E(), T("本年累计"), E(), T("期末余额"),
         E()},
        {E(), E(), T("借方"), T("贷方"), T("借方"), T("贷方"), T("借方"), T("贷方"), T("借方"), T("贷方")},
        //   code      name              open dr/cr     period dr/cr    ytd dr/cr             end dr/cr
        line("1001", "库存现金", {1000, 0, 500, 300, 6000, 5800, 1200, 0}),
        line("1002", "银行存款", {100000, 0, 50000, 40000, 900000, 790000, 110000, 0}),
        line("100201", "  基本户", {999999, 0, 999999, 0, 999999, 0, 999999, 0}),
        line("1122", "应收账款", {200000, 0, 90000, 0, 800000, 700000, 300000, 0}),
        line("1231", "坏账准备", {0, 10000, 0, 0, 0, 0, 0, 10000}),
        line("1405", "库存商品", {180000, 0, 60000, 40000, 900000, 880000, 200000, 0}),
        line("1471", "存货跌价准备", {0, 50000, 0, 0, 0, 0, 0, 50000}),
        line("2202", "应付账款", {0, 120000, 20000, 50000, 600000, 630000, 0, 150000}),
        line("2221", "应交税费", {0, 15000, 15000, 20000, 100000, 105000, 0, 20000}),
        line("5001", "生产成本", {0, 0, 0, 0, 77777, 77777, 0, 0}),
        line("6001", "主营业务收入", {0, 0, 80000, 80000, 1000000, 1000000, 0, 0}),
        line("6401", "主营业务成本", {0, 0, 70000, 70000, 850000, 850000, 0, 0}),
        line("6403", "税金及附加", {0, 0, 400, 400, 5000, 5000, 0, 0}),
        line("6601", "销售费用", {0, 0, 2500, 2500, 30000, 30000, 0, 0}),
        line("6602", "管理费用", {0, 0, 3300, 3300, 40000, 40000, 0, 0}),
        line("6603", "财务费用", {0, 0, 150, 150, 2000, 2000, 0, 0}),
        line("6711", "营业外支出", {0, 0, 0, 0, 9999, 9999, 0, 0}),
        line(nullptr, "合计", {1, 1, 1, 1, 1, 1, 1, 1}),
    };
}

// Older chart: 5xxx codes only, one header row with period flows; 5602/5603 of the small-enterprise
// chart are found by their names, 5711 falls in no bucket.
std::vector<Row> old_chart_sheet() {
    // Flows come from the period columns and balances from the ending debit and credit, so cash is
    // 80000 and revenue 500000.
    return {
        {T("科目代码"), T("科目名称"), T("本期借方"), T("本期贷方"), T("期末借方"), T("期末贷方")},
        line("1002", "银行存款", {90000, 10000, 80000, 0}),
        line("2202", "应付账款", {0, 60000, 0, 60000}),
        line("5101", "主营业务收入", {500000, 500000, 0, 0}),
        line("5401", "主营业务成本", {420000, 420000, 0, 0}),
        line("5402", "税金及附加", {3000, 3000, 0, 0}),
        line("5602", "管理费用", {25000, 25000, 0, 0}),
        line("5603", "财务费用", {1000, 1000, 0, 0}),
        line("5711", "营业外支出", {500, 500, 0, 0}),
    };
}

// Sub-account lines that repeat their parent's code, indented (spaces, U+3000) or marked with "*".
std::vector<Row> repeated_code_sheet() {
    // Only the 1002 and 1122 lines named as the account count: cash is 500000, not a sum with
    // 300000 and 900000, and ar is 100000. For 6602 the expected admin_exp is 45000 from the line
    // named 管理费用, not 5000 from 办公费 or their 50000 sum.
    return {
        {T("科目编码"), T("科目名称"), T("本期借方"), T("本期贷方"), T("期末余额借方"), T("期末余额贷方")},
        line("1002", "银行存款", {0, 0, 500000, 0}),
        line("1002", "  工商银行", {0, 0, 300000, 0}),
        line("1002", "\u3000建设银行", {0, 0, 900000, 0}),
        line("1122", "应收账款", {0, 0, 100000, 0}),
        line("1122", "*某客户", {0, 0, 900000, 0}),
        line("6001", "主营业务收入", {300000, 300000, 0, 0}),
        line("6602", "办公费", {5000, 5000, 0, 0}),
        line("6602", "管理费用", {45000, 45000, 0, 0}),
    };
}

// Ending balances only: "期末余额借方" must never be taken as the debit flow.
std::vector<Row> balance_only_sheet() {
    // Cash is 10000 + 250000 = 260000 from 期末余额借方, with 期初余额 unused. 6001 has only empty cells,
    // yet the revenue bucket still exists at 0.
    return {
        {T("科目编码"), T("科目名称"), T("期初余额"), T("期末余额借方"), T("期末余额贷方")},
        line("1001", "库存现金", {9000, 10000, 0}),
        line("1002", "银行存款", {200000, 250000, 0}),
        line("1122", "应收账款", {70000, 80000, 0}),
        line("1123", "预付账款", {0, 5000, 0}),
        line("1405", "库存商品", {50000, 60000, 0}),
        line("2202", "应付账款", {30000, 0, 40000}),
        line("6001", "主营业务收入", {0, 0, 0}),
    };
}

TEST(KmyeExtract, LayoutsGiveHandComputedFigures) {
    struct Case {
        const char* what;
        std::vector<Row> rows;
        Figures want;
    };
    const Case cases[] = {
        {"two-row header, year-to-date preferred, 5xxx ignored beside 6xxx",
         two_row_header_sheet(),
         {{"cash", 111200},
          {"ar", 290000},
          {"inventory", 150000},
          {"ap", 150000},
          {"tax_payable", 20000},
          {"revenue", 1000000},
          {"cost", 850000},
          {"tax_sur", 5000},
          {"sell_exp", 30000},
          {"admin_exp", 40000},
          {"fin_exp", 2000}}},
        {"5xxx chart with name rule",
         old_chart_sheet(),
         {{"cash", 80000},
          {"ap", 60000},
          {"revenue", 500000},
          {"cost", 420000},
          {"tax_sur", 3000},
          {"admin_exp", 25000},
          {"fin_exp", 1000}}},
        {"repeated codes read the parent line",
         repeated_code_sheet(),
         {{"cash", 500000}, {"ar", 100000}, {"revenue", 300000}, {"admin_exp", 45000}}},
        {"balance only",
         balance_only_sheet(),
         {{"cash", 260000}, {"ar", 80000}, {"prepay", 5000}, {"inventory", 60000}, {"ap", 40000}, {"revenue", 0}}},
    };
    for (const Case& c : cases) {
        expect_map(extract(c.rows), c.want, c.what);
    }
}

// Worked: revenue is the year's credit 120000, not the period's 9000, and cash is 3000 − 8000 =
// -5000.
TEST(KmyeExtract, YearToDateUnderItsOwnHeadingAndOverdrawnCash) {
    // 本年累计发生额 over 借方/贷方 composes to 本年累计发生额借方: the year's flows, not the period's;
    // the overdrawn bank account (a credit ending balance) lowers the funds.
    std::vector<Row> rows = {
        {T("科目编码"), T("科目名称"), T("本期发生额"), E(), T("本年累计发生额"), E(), T("期末余额"), E()},
        {E(), E(), T("借方"), T("贷方"), T("借方"), T("贷方"), T("借方"), T("贷方")},
        line("1001", "库存现金", {100, 50, 1200, 1100, 3000, 0}),
        line("1002", "银行存款", {5000, 9000, 60000, 70000, 0, 8000}),
        line("6001", "主营业务收入", {0, 9000, 0, 120000, 0, 0}),
        line("6401", "主营业务成本", {7000, 0, 95000, 0, 0, 0}),
    };
    AccountMap acc = extract(rows);
    EXPECT_DOUBLE_EQ(acc.get("revenue"), 120000);
    EXPECT_DOUBLE_EQ(acc.get("cost"), 95000);
    EXPECT_DOUBLE_EQ(acc.get("cash"), 3000 - 8000);
    // flows records which columns fed revenue and costs, and the built page repeats that text.
    EXPECT_EQ(acc.flows, "收入取「本年累计发生额贷方」列·成本费用取「本年累计发生额借方」列");
    const std::string page = build(acc, "甲", "本期");
    EXPECT_NE(page.find("收入取「本年累计发生额贷方」列·成本费用取「本年累计发生额借方」列"), std::string::npos);
}

// Worked: cash = 3000 + 250000 − 500 from the 贷 balance of 其他货币资金, and ar = 80000 − 2000
// allowance. Dotted codes such as 1002.01 and 1122.01 are sub-accounts and are skipped.
TEST(KmyeExtract, OneBalanceColumnReadByItsDirection) {
    // Web bookkeeping: 期初余额 and 期末余额 each over 方向/余额, text numbers, dotted sub-account codes.
    // A 贷 balance is a credit one: payables and allowances count, an overdrawn account lowers the funds.
    auto row = [](const char* code, const char* name, const char* dir, const char* bal, const char* dr,
                  const char* cr) {
        return Row{T(code), T(name), T(dir), T(bal), T(dr), T(cr), T(dir), T(bal)};
    };
    const std::vector<Row> rows = {
        {T("科目编码"), T("科目名称"), T("期初余额"), E(), T("本年累计"), E(), T("期末余额"), E()},
        {E(), E(), T("方向"), T("余额"), T("借方"), T("贷方"), T("方向"), T("余额")},
        row("1001", "库存现金", "借", "3,000.00", "", ""),
        row("1002", "银行存款", "借", "250,000.00", "", ""),
        row("1002.01", "基本户", "借", "250,000.00", "", ""),
        row("1012", "其他货币资金", "贷", "500.00", "", ""),
        row("1122", "应收账款", "借", "80,000.00", "", ""),
        row("1122.01", "甲公司", "贷", "3,000.00", "", ""),
        row("1231", "坏账准备", "贷", "2,000.00", "", ""),
        row("2202", "应付账款", "贷", "40,000.00", "", ""),
        row("6001", "主营业务收入", "平", "", "120,000.00", "120,000.00"),
        row("6401", "主营业务成本", "平", "", "90,000.00", "90,000.00"),
    };
    expect_map(extract(rows),
               {{"cash", 3000 + 250000 - 500}, {"ar", 80000 - 2000}, {"ap", 40000}, {"revenue", 120000}, {"cost", 90000}},
               "direction column");
    EXPECT_TRUE(diagnose(rows).has_endbal);

    // locate_cols pairs a single ending-balance column with its direction column. With no
    // direction column, or when separate 期末余额借方/贷方 columns exist, both stay -1.
    struct Case {
        std::vector<std::string> header;
        int ebal, edir;
    } cases[] = {
        {{"科目编码", "科目名称", "期初余额方向", "期初余额余额", "期末余额方向", "期末余额余额"}, 5, 4},
        {{"科目编码", "科目名称", "方向", "期初余额", "本期借方", "本期贷方", "期末方向", "期末余额"}, 7, 6},
        {{"科目编码", "科目名称", "期初方向", "期初余额", "期末余额"}, -1, -1},  // no side: not read
        {{"科目编码", "科目名称", "方向", "期末余额借方", "期末余额贷方"}, -1, -1},  // two columns win
    };
    for (const Case& c : cases) {
        const Columns got = locate_cols(c.header);
        EXPECT_EQ(got.ebal, c.ebal) << c.header.back();
        EXPECT_EQ(got.edir, c.edir) << c.header.back();
    }
    // ending reads the trimmed direction: 贷 puts the amount on the credit side and 借 on the debit
    // side. The expected pairs show 平 at 0, C on the credit side, and an empty direction ignoring
    // its amount of 4.
    Columns c;
    c.ebal = 1;
    c.edir = 0;
    const Row lines[] = {{T("贷"), N(5)}, {T(" 借 "), N(7)}, {T("平"), N(0)}, {T("C"), N(9)}, {E(), N(4)}};
    const std::pair<double, double> want[] = {{0, 5}, {7, 0}, {0, 0}, {0, 9}, {0, 0}};
    for (std::size_t i = 0; i < std::size(lines); ++i) {
        const Ending e = ending(lines[i], c);
        EXPECT_EQ(std::make_pair(e.dr, e.cr), want[i]) << i;
    }
}

// An integer cell and a whole float 1122.0 both read as four-digit codes. 100201 counts as a
// sub-account, so diagnose lists two top-level codes.
TEST(KmyeExtract, WholeNumberCodesCountAlsoAsFloats) {
    std::vector<Row> rows = {
        {T("科目编码"), T("科目名称"), T("本期借方"), T("本期贷方"), T("期末余额借方"), T("期末余额贷方")},
        {Cell::integer(1002), T("银行存款"), E(), E(), N(5000), E()},
        {N(1122.0), T("应收账款"), E(), E(), N(7000), E()},
        {Cell::integer(100201), T("基本户"), E(), E(), N(9999), E()},
    };
    AccountMap acc = extract(rows);
    EXPECT_DOUBLE_EQ(acc.get("cash"), 5000);
    EXPECT_DOUBLE_EQ(acc.get("ar"), 7000);  // an .xls number 1122.0 is account 1122
    Diagnosis dg = diagnose(rows);
    EXPECT_EQ(dg.codes, (std::set<std::string>{"1002", "1122"}));
    EXPECT_EQ(dg.n_top, 2);
}

// An empty sheet, or a header with no data, gives an empty map. With the code in column 2, a
// one-cell row is skipped, and an "abc" amount leaves cash at 0.
TEST(KmyeExtract, OddInputGivesEmptyMap) {
    EXPECT_TRUE(extract({}).items.empty());
    EXPECT_TRUE(extract({{}, {}, {T("科目编码")}}).items.empty());
    // Rows shorter than the code column and unreadable numbers.
    std::vector<Row> rows = {
        {T("备注"), T("科目名称"), T("科目编码"), T("期末余额借方")},
        {T("x")},
        {T("y"), T("银行存款"), T("1002"), T("abc")},
    };
    AccountMap acc = extract(rows);
    EXPECT_DOUBLE_EQ(acc.get("cash"), 0);
}

// The expected Columns fields are code, name, dr, cr, edr and ecr. Year-to-date flows beat period
// flows (4, 5). 期初余额借方 and 年初借方 are not taken as flows, and 余额贷方 is passed over for a bare 贷方.
TEST(KmyeLocateCols, PreferencesAndExcludedWords) {
    struct Case {
        std::vector<std::string> header;
        Columns want;
    };
    const Case cases[] = {
        {{"科目编码", "科目名称", "本期借方", "本期贷方", "本年累计借方", "本年累计贷方", "期末余额借方",
          "期末余额贷方"},
         {0, 1, 4, 5, 6, 7}},
        {{"科目编码", "科目名称", "期末余额借方", "期末余额贷方"}, {0, 1, -1, -1, 2, 3}},
        {{"科目代码", "科目名称", "期初余额借方", "借方发生额", "贷方发生额", "期末借方", "期末贷方"},
         {0, 1, 3, 4, 5, 6}},
        {{"科目编号", "年初借方", "借方", "余额贷方", "贷方"}, {0, -1, 2, 4, -1, -1}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        Columns got = locate_cols(c.header);
        std::string what = c.header.empty() ? "(empty)" : c.header.back();
        EXPECT_EQ(got.code, c.want.code) << what;
        EXPECT_EQ(got.name, c.want.name) << what;
        EXPECT_EQ(got.dr, c.want.dr) << what;
        EXPECT_EQ(got.cr, c.want.cr) << what;
        EXPECT_EQ(got.edr, c.want.edr) << what;
        EXPECT_EQ(got.ecr, c.want.ecr) << what;
    }
}

TEST(KmyeBuckets, CodesAndNames) {
    // bal_bucket maps a four-digit code to a bucket and its normal side. Unlisted codes such as
    // 1601 and six-digit sub-account codes give nothing.
    EXPECT_EQ(bal_bucket("1012"), (BucketSide{"cash", Side::Dr}));
    EXPECT_EQ(bal_bucket("1403"), (BucketSide{"inventory", Side::Dr}));
    EXPECT_EQ(bal_bucket("2201"), (BucketSide{"ap", Side::Cr}));
    EXPECT_EQ(bal_bucket("2221"), (BucketSide{"tax_payable", Side::Cr}));
    EXPECT_FALSE(bal_bucket("1601"));
    EXPECT_FALSE(bal_bucket("140501"));

    // Names match when they contain the account word, so 主营业务收入-内销 is revenue and 营业费用 is a
    // selling expense. Non-operating items, investment income and income tax fall in no bucket.
    const std::pair<const char*, std::optional<BucketSide>> names[] = {
        {"其他业务收入", BucketSide{"revenue", Side::Cr}},
        {"主营业务收入-内销", BucketSide{"revenue", Side::Cr}},
        {"其他业务成本", BucketSide{"cost", Side::Dr}},
        {"税金及附加", BucketSide{"tax_sur", Side::Dr}},
        {"营业费用", BucketSide{"sell_exp", Side::Dr}},
        {"管理费用", BucketSide{"admin_exp", Side::Dr}},
        {"财务费用", BucketSide{"fin_exp", Side::Dr}},
        {"营业外收入", std::nullopt},
        {"投资收益", std::nullopt},
        {"所得税费用", std::nullopt},
    };
    for (const auto& [name, want] : names) {
        EXPECT_EQ(pl_bucket_by_name(name), want) << name;
    }
}

AccountMap acc_of(const Figures& f) {
    AccountMap acc;
    for (const auto& [k, v] : f) {
        acc.add(k, v);
    }
    return acc;
}

TEST(KmyeBuild, FullPageFromTwoRowHeader) {
    // Worked in yuan: cash 111200 < payables 150000 gives the escaped "&lt;" alert, and the net
    // 5.5 ÷ revenue 100.0 gives the 5.5% margin.
    std::string page = build_report(two_row_header_sheet(), "测试贸易", "本期");
    // rev 100.0, cost 85.0, gross 15.0, op 15 - 0.5 - 3 - 4 - 0.2 = 7.3, tax 1.8, net 5.5.
    EXPECT_NE(page.find("<div class=\"lab\">营业收入</div><div class=\"val t-blue\">100.0</div>"), std::string::npos);
    EXPECT_NE(page.find("<div class=\"lab\">净利润</div><div class=\"val t-good\">5.5</div>"), std::string::npos);
    EXPECT_NE(page.find("<td>三、营业利润</td><td class=\"v\">7.3</td>"), std::string::npos);
    EXPECT_NE(page.find("<tr class=\"calc\"><td>减：所得税(25%估)</td><td class=\"v\">1.8</td>"), std::string::npos);
    EXPECT_NE(page.find("<tr class=\"calc net\"><td>五、净利润</td><td class=\"v\">5.5</td>"), std::string::npos);
    EXPECT_NE(page.find("<tr class=\"calc\"><td>\u3000毛利</td><td class=\"v\">15.0</td>"), std::string::npos);
    EXPECT_NE(page.find("货币资金 11.1万 &lt; 应付账款 15.0万"), std::string::npos);
    EXPECT_NE(page.find("净利润 5.5万，净利率 5.5%"), std::string::npos);
    EXPECT_EQ(page.find("毛利偏薄"), std::string::npos);  // gm exactly 15.0
    // Six KPI cards appear, and there is no balance-only banner and no script tag.
    EXPECT_EQ(count_of(page, "card kpi"), 6u);
    EXPECT_EQ(page.find("仅期末余额"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
}

// 万元 figures stay unrounded so that derived lines (毛利, 营业利润) are not sums of rounded parts; the
// page rounds each once, half to even on the binary value.
TEST(KmyeFigures, WanIsUnroundedAndPrintedOnceHalfToEven) {
    // w divides by 10000 without rounding: 12345 → 1.2345.
    EXPECT_DOUBLE_EQ(w(12345), 1.2345);
    EXPECT_DOUBLE_EQ(w(-5000), -0.5);
    EXPECT_DOUBLE_EQ(w(0), 0);
    EXPECT_EQ(report_kit::in_wan(w(12500)), "1.2");  // 1.25 is exact: ties to even
    EXPECT_EQ(report_kit::in_wan(w(13500)), "1.4");  // 1.35 is stored just above the tie
    // Revenue 1.04 and cost 0.96 round to 1.0 and 1.0; the margin is 0.08, not 0.0.
    std::string page = build(acc_of({{"revenue", 10400}, {"cost", 9600}}), "甲", "本期");
    EXPECT_NE(page.find("<tr class=\"calc\"><td>\u3000毛利</td><td class=\"v\">0.1</td>"), std::string::npos);
}

// Findings must appear in this order. Worked: margin (100 − 90) ÷ 100 = 10.0%, expenses 15.0 +
// 10.0 = 25.0 = 25% of revenue, ar 45.6万 ÷ 100 = 45.6%, and inventory 35%. The operating result of
// 10 − 25 = -15.0 gives no 当期盈利 line and a bad net card.
TEST(KmyeBuild, FindingsInOrderWithTheirFigures) {
    // rev 100.0, cost 90.0 -> gm 10.0; expenses 25.0 -> expr 25.0; op -15.0 -> net -15.0.
    AccountMap acc = acc_of({{"revenue", 1000000},
                             {"cost", 900000},
                             {"sell_exp", 150000},
                             {"admin_exp", 100000},
                             {"cash", 100000},
                             {"ap", 200000},
                             {"ar", 456000},
                             {"inventory", 350000}});
    std::string page = build(acc, "甲", "本期");
    const char* order[] = {"毛利率只有 10.0%，卖 100 块只赚 10 块", "三项费用占营收 25.0%",
                           "货币资金 10.0万 &lt; 应付账款 20.0万", "应收账款 45.6万，占营收 45.6%",
                           "存货 35.0万占营收 35.0%"};
    std::size_t at = 0;
    for (const char* text : order) {
        std::size_t found = page.find(text, at);
        ASSERT_NE(found, std::string::npos) << text;
        at = found;
    }
    EXPECT_EQ(page.find("当期盈利"), std::string::npos);
    EXPECT_NE(page.find("<div class=\"val t-bad\">-15.0</div>"), std::string::npos);
    EXPECT_NE(page.find("<div class=\"alert bad\"><b>🔴 现金紧张</b>"), std::string::npos);
}

TEST(KmyeBuild, TaxAndMarginsAtTheEdges) {
    // ebt 10.0: tax 2.5, net 7.5.
    std::string up = build(acc_of({{"revenue", 200000}, {"cost", 100000}}), "甲", "本期");
    EXPECT_NE(up.find("<td>减：所得税(25%估)</td><td class=\"v\">2.5</td>"), std::string::npos);
    EXPECT_NE(up.find("<td>五、净利润</td><td class=\"v\">7.5</td>"), std::string::npos);
    // ebt -10.0: tax 0.0, net -10.0; revenue 0 -> no margin, receivable or inventory findings.
    std::string down = build(acc_of({{"cost", 100000}, {"ar", 999999}, {"inventory", 999999}}), "甲", "本期");
    EXPECT_NE(down.find("<td>减：所得税(25%估)</td><td class=\"v\">0.0</td>"), std::string::npos);
    EXPECT_NE(down.find("<td>五、净利润</td><td class=\"v\">-10.0</td>"), std::string::npos);
    // A zero revenue leaves the margin card at 0.0% with warn tone.
    EXPECT_NE(down.find("<div class=\"lab\">毛利率</div><div class=\"val t-warn\">0.0%</div>"), std::string::npos);
    EXPECT_EQ(count_of(down, "class=\"alert "), 0u);
}

// The balance-only sheet shows the banner and a 无法计算利润表 notice, and the income table is replaced
// by placeholder rows. Five balance cards remain, for example cash 260000 → 26.0 and prepay 5000 →
// 0.5, and exactly two alerts appear.
TEST(KmyeBuild, BalanceOnlySheetGivesSnapshotWithBanner) {
    std::string page = build_report(balance_only_sheet(), "乙", "本期");
    EXPECT_NE(page.find("<div class=\"alert warn\" style=\"margin:14px 0 0\"><b>🟡 仅期末余额</b>"),
              std::string::npos);
    EXPECT_NE(page.find("<strong>无法计算利润表</strong>"), std::string::npos);
    EXPECT_EQ(count_of(page, "card kpi"), 5u);
    EXPECT_NE(page.find("<div class=\"lab\">货币资金</div><div class=\"val t-blue\">26.0</div>"), std::string::npos);
    EXPECT_NE(page.find("<div class=\"lab\">预付账款</div><div class=\"val t-blue\">0.5</div>"), std::string::npos);
    EXPECT_NE(page.find("<td>本表无「本期发生额」</td>"), std::string::npos);
    EXPECT_NE(page.find("<tr class=\"calc\"><td>利润表不可计算</td>"), std::string::npos);
    EXPECT_NE(page.find("<b>🟡 数据不完整</b>"), std::string::npos);
    EXPECT_EQ(count_of(page, "class=\"alert "), 2u);
}

TEST(KmyeBuild, GuidancePageReasons) {
    const char* R1 = "本表未检测到「期末余额」或「本期发生额」列。";
    const char* R2 = "本表未检测到标准一级科目";
    const char* R3 = "本表只有部分科目的期末余额";
    struct Case {
        const char* what;
        std::vector<Row> rows;
        const char* reason;
    };
    // R1 is for no ending or flow column, including an empty sheet. R2 is for no standard
    // top-level code, as in a one-account ledger or fractional codes like 1002.5. R3 is for codes
    // that exist but that no bucket takes.
    const Case cases[] = {
        {"sub-ledger of one account",
         {{T("科目：1122 应收账款")},
          {T("日期"), T("凭证号"), T("摘要"), T("借方"), T("贷方"), T("余额")},
          {T("2024-01-05"), T("记-1"), T("销售"), N(1000), E(), N(1000)},
          {T("2024-01-20"), T("记-9"), T("回款"), E(), N(600), N(400)}},
         R2},
        {"codes with fractions",
         {{T("科目编码"), T("科目名称"), T("本期借方"), T("本期贷方"), T("期末余额借方"), T("期末余额贷方")},
          {N(1002.5), T("银行存款"), N(10), N(5), N(5), E()},
          {N(6001.5), T("主营业务收入"), N(100), N(100), E(), E()}},
         R2},
        {"no balance or flow column",
         {{T("科目编码"), T("科目名称"), T("金额")},
          {T("1002"), T("银行存款"), N(500)},
          {T("1122"), T("应收账款"), N(300)}},
         R1},
        {"only accounts outside the buckets",
         {{T("科目编码"), T("科目名称"), T("期末余额借方"), T("期末余额贷方")},
          {T("4001"), T("实收资本"), E(), N(1000000)},
          {T("1601"), T("固定资产"), N(300000), E()}},
         R3},
        {"empty sheet", {}, R1},
    };
    for (const Case& c : cases) {
        std::string page = build_report(c.rows, "丙", "本期");
        EXPECT_NE(page.find("<title>穗衡 · 需要完整的表</title>"), std::string::npos) << c.what;
        EXPECT_NE(page.find(c.reason), std::string::npos) << c.what;
        EXPECT_NE(page.find("🔒 丙 · 本期 · 本地识别，数据不出本机"), std::string::npos) << c.what;
        // The pointers are compared, which works because each case stores one of the same three
        // constants. Every other reason must be absent, so each page gives exactly one reason.
        for (const char* other : {R1, R2, R3}) {
            if (other != c.reason) {
                EXPECT_EQ(page.find(other), std::string::npos) << c.what;
            }
        }
    }
}

TEST(KmyeBuild, UserTextIsEscaped) {
    const char* evil = "<script>alert('x')</script>&\"";
    // Company and period text both carry markup. Neither the full page nor the guidance page may
    // contain a live script tag, and the escaped form must appear.
    std::string full = build(acc_of({{"revenue", 100}}), evil, evil);
    std::string guide = _partial_export_page(evil, evil, Diagnosis{});
    for (const std::string& page : {full, guide}) {
        EXPECT_EQ(page.find("<script"), std::string::npos);
        EXPECT_EQ(page.find("</script>"), std::string::npos);
        EXPECT_NE(page.find("&lt;script&gt;alert("), std::string::npos);
    }
}

TEST(KmyeCli, CompanyFromFileName) {
    // The expected names show the file extension removed in any case, table words such as 科目余额表 or
    // 余额表 removed along with - and _ separators, 某公司 when no name is left, and a cap of 20
    // characters counted as characters, not bytes.
    const std::pair<const char*, const char*> cases[] = {
        {"/d/科目余额表-青禾示例贸易2024.xlsx", "青禾示例贸易2024"},
        {"/d/2024年科目余额表.xlsx", "某公司"},
        {"/d/发生额及余额表_华东.XLS", "华东"},
        {"/d/余额表-余额表-甲.xls", "甲"},
        {"/d/乙公司.xlsx", "乙公司"},
        {"/d/一二三四五六七八九十一二三四五六七八九十多余.xlsx", "一二三四五六七八九十一二三四五六七八九十"},
    };
    for (const auto& [path, want] : cases) {
        EXPECT_EQ(cli_company(path), want) << path;
    }
}

// The committed sample account balance table, read as the program reads it. Expected figures are
// the ledger totals printed by tools/gen_examples.py.
const char* const SAMPLE = SUIHENG_SOURCE_DIR "/examples/科目余额表-青禾示例贸易2024.xlsx";

TEST(KmyeSample, FiguresOfTheCommittedBook) {
    // read_all returns a pair whose first member holds the rows.
    std::vector<Row> rows = intake::read_all(SAMPLE).first;
    ASSERT_FALSE(rows.empty());
    expect_map(extract(rows),
               {{"cash", 9254664.57},
                {"ar", 10747203.10},
                {"prepay", 260000.00},
                {"inventory", 6079496.20},
                {"ap", 7344318.67},
                {"tax_payable", 301068.75},
                {"revenue", 54479830.00},
                {"cost", 49077350.02},
                {"tax_sur", 85766.21},
                {"sell_exp", 1871951.33},
                {"admin_exp", 2397102.34},
                {"fin_exp", 198518.34}},
               "sample");
    std::string page = build_report(rows, "青禾示例贸易", "本期");
    // 54479830 yuan prints as 5,448.0 with a thousands separator, and the 9.9% margin raises the
    // 毛利偏薄 warning.
    EXPECT_NE(page.find("<div class=\"lab\">营业收入</div><div class=\"val t-blue\">5,448.0</div>"), std::string::npos);
    EXPECT_NE(page.find("<b>🟡 毛利偏薄</b> 毛利率只有 9.9%"), std::string::npos);
}

TEST(KmyeSample, CommandWritesPageBesideTheFile) {
    // The program runs on a copy in a fresh temporary folder, so the page it writes beside its
    // input lands there and is removed with that folder.
    fs::path dir = suiheng::testing::make_temp_dir("kmye_cli_");
    fs::path copy = dir / suiheng::path_from_utf8("科目余额表-青禾示例贸易2024.xlsx");
    fs::copy_file(suiheng::path_from_utf8(SAMPLE), copy, fs::copy_options::overwrite_existing);
    suiheng::testing::ProgramRun r = suiheng::testing::run_program(SUIHENG_CLI, {"kmye", suiheng::path_to_utf8(copy)});
    EXPECT_EQ(r.exit_code, 0);
    const std::string& out = r.out;
    fs::path page = dir / suiheng::path_from_utf8("穗衡_科目余额表版.html");
    EXPECT_TRUE(fs::exists(page));
    EXPECT_NE(out.find("抽取科目:"), std::string::npos);
    // The console lists each bucket in 万 with one decimal and no thousands separator, then the
    // written path.
    EXPECT_NE(out.find("revenue: 5448.0万"), std::string::npos);
    EXPECT_NE(out.find("报告已生成: " + suiheng::path_to_utf8(page)), std::string::npos);
    std::ifstream in(page, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    in.close();  // Windows removes no folder holding an open file
    // The company shown in the page comes from the copied file name, with the table word stripped.
    EXPECT_NE(ss.str().find("由「青禾示例贸易2024」科目余额表本地自动生成"), std::string::npos);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace suiheng::reports::kmye
