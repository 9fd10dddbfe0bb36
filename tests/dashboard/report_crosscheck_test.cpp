// The cross-check card: the ledger read from an account balance table as exported (title rows,
// two-row header, sub-accounts, text numbers, total row), each check's pass and fail with its
// difference, which checks are made from which books, and the card itself.

#include "dashboard/report_crosscheck.h"

#include <gtest/gtest.h>

#include "dashboard/support/books.h"

namespace suiheng::dashboard::crosscheck {
namespace {

using namespace suiheng::dashboard::testing;

// An account balance table shaped like the accounting packages' export: title and company rows,
// 期初/本期发生额/本年累计/期末余额 over 借方·贷方, six-digit sub-accounts repeating their parent,
// amounts as text, a code written as a float, and a 合计 row.
std::vector<Row> ledger_rows(double bank_end = 900000) {
    const double other = 1000;  // balances the sheet whatever the bank figure
    return {
        {T("科目余额表"), E(), E(), E(), E(), E(), E(), E(), E(), E()},
        {T("编制单位：测试公司"), E(), E(), E(), E(), T("期间：2024年12月"), E(), E(), E(), T("单位：元")},
        {T("科目编码"), T("科目名称"), T("期初余额"), E(), T("本期发生额"), E(), T("本年累计"), E(), T("期末余额"), E()},
        {E(), E(), T("借方"), T("贷方"), T("借方"), T("贷方"), T("借方"), T("贷方"), T("借方"), T("贷方")},
        {N(1002.0), T("银行存款"), E(), E(), E(), E(), E(), E(), N(bank_end), E()},
        {T("100201"), T("  基本户"), E(), E(), E(), E(), E(), E(), N(bank_end), E()},
        {T("1122"), T("应收账款"), E(), E(), E(), E(), E(), E(), T("300,000.00"), E()},
        {T("1405"), T("库存商品"), E(), E(), E(), E(), E(), E(), N(200000), E()},
        {T("2211"), T("应付职工薪酬"), E(), E(), N(50000), N(50000), N(600000), N(600000), E(), N(50000)},
        {T("4001"), T("实收资本"), E(), E(), E(), E(), E(), E(), E(), N(bank_end + 450000 - other)},
        {T("4103"), T("本年利润"), E(), E(), E(), E(), E(), E(), E(), N(other)},
        {T("6001"), T("主营业务收入"), E(), E(), N(90000), N(90000), N(1000000), N(1000000), E(), E()},
        {T("6051"), T("其他业务收入"), E(), E(), E(), E(), N(20000), N(20000), E(), E()},
        {T("6401"), T("主营业务成本"), E(), E(), E(), E(), N(800000), N(800000), E(), E()},
        {T("6602"), T("管理费用"), E(), E(), E(), E(), N(150000), N(150000), E(), E()},
        {T("660201"), T("  工资"), E(), E(), E(), E(), N(150000), N(150000), E(), E()},
        {T("6711"), T("营业外支出"), E(), E(), E(), E(), N(5000), N(5000), E(), E()},
        {T("6801"), T("所得税费用"), E(), E(), E(), E(), N(16250), N(16250), E(), E()},
        {E(), T("合计"), E(), E(), E(), E(), E(), E(), N(9e9), N(9e9)},
    };
}

TEST(CrosscheckLedger, ReadsFirstLevelAccountsOfAnExport) {
    std::optional<Ledger> l = read_ledger(ledger_rows());
    ASSERT_TRUE(l);
    // Sub-accounts and the 合计 row stay out of the trial balance.
    EXPECT_DOUBLE_EQ(l->end_debit, 900000 + 300000 + 200000);
    EXPECT_DOUBLE_EQ(l->end_credit, 50000 + 1349000 + 1000);
    EXPECT_DOUBLE_EQ(l->bank.value(), 900000);
    EXPECT_DOUBLE_EQ(l->receivable.value(), 300000);
    EXPECT_DOUBLE_EQ(l->stock.value(), 200000);
    // Year-to-date flows for the P&L, the period's own credit for the monthly payroll.
    EXPECT_DOUBLE_EQ(l->main_revenue.value(), 1000000);
    EXPECT_DOUBLE_EQ(l->other_revenue.value(), 20000);
    EXPECT_DOUBLE_EQ(l->net_profit.value(), 1020000 - 800000 - 150000 - 5000 - 16250);
    EXPECT_DOUBLE_EQ(l->payroll_accrued.value(), 50000);
    EXPECT_DOUBLE_EQ(l->nonop_out, 5000);

    // Without a code column or balances there is no ledger.
    EXPECT_FALSE(read_ledger({{T("摘要"), T("金额")}, {T("x"), N(1)}}));
    EXPECT_FALSE(read_ledger({}));
}

Figures agreeing() {
    Figures f;
    f.ledger = read_ledger(ledger_rows());
    f.bank_end = 900000;
    f.aging_total = 300000;
    f.stock_total = 200000;
    f.stmt_revenue = 1020000;
    f.stmt_net = 48750;
    f.sales_revenue = 1000000;
    f.output_invoices = 1000000.4;  // cents of rounding over many invoices
    f.payroll_gross = 50000;
    return f;
}

TEST(CrosscheckChecks, AgreeingBooksPassEveryCheckInOrder) {
    std::vector<Check> list = checks(agreeing());
    std::vector<std::string> names;
    for (const Check& c : list) {
        names.push_back(c.name);
        EXPECT_TRUE(c.pass) << c.name << " " << c.a << " vs " << c.b;
        EXPECT_TRUE(c.cause.empty()) << c.name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"试算平衡", "银行存款 ↔ 银行对账单", "应收账款 ↔ 应收账龄",
                                               "库存商品 ↔ 库存表", "报表收入 ↔ 科目余额表", "报表净利润 ↔ 科目余额表",
                                               "报表收入 ↔ 销售明细", "销项发票 ↔ 销售收入",
                                               "工资表 ↔ 应付职工薪酬"}));
}

TEST(CrosscheckChecks, OnePlantedDisagreementFailsOnlyItsCheck) {
    struct Case {
        const char* check;
        void (*plant)(Figures&);
        double diff;
        const char* cause_word;
    };
    const std::vector<Case> cases = {
        {"银行存款 ↔ 银行对账单", [](Figures& f) { f.bank_end = 865000; }, 35000, "未达账项"},
        {"应收账款 ↔ 应收账龄", [](Figures& f) { f.aging_total = 310000; }, -10000, "账龄表"},
        {"库存商品 ↔ 库存表", [](Figures& f) { f.stock_total = 199998; }, 2, "盘点日"},
        {"销项发票 ↔ 销售收入", [](Figures& f) { f.output_invoices = 1130000; }, 130000, "开票"},
        {"工资表 ↔ 应付职工薪酬", [](Figures& f) { f.payroll_gross = 48000; }, -2000, "月份"},
        {"报表净利润 ↔ 科目余额表", [](Figures& f) { f.stmt_net = 60000; }, 11250, "期间"},
    };
    for (const Case& c : cases) {
        Figures f = agreeing();
        c.plant(f);
        int failed = 0;
        for (const Check& k : checks(f)) {
            if (k.pass) {
                continue;
            }
            ++failed;
            EXPECT_EQ(k.name, c.check);
            EXPECT_DOUBLE_EQ(k.diff(), c.diff) << c.check;
            EXPECT_NE(k.cause.find(c.cause_word), std::string::npos) << k.cause;
        }
        EXPECT_EQ(failed, 1) << c.check;
    }

    // An unbalanced ledger fails the trial balance.
    Figures f;
    std::vector<Row> rows = ledger_rows();
    rows[9][9] = N(1000000);  // 实收资本 off by 349,000
    f.ledger = read_ledger(rows);
    std::vector<Check> list = checks(f);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FALSE(list[0].pass);
    EXPECT_DOUBLE_EQ(list[0].diff(), 349000);
}

TEST(CrosscheckChecks, StatementOfOneOfSeveralBankAccounts) {
    // 银行存款 over a basic and a general account; the statement is the general account's.
    std::vector<Row> rows = ledger_rows();
    rows[5] = {T("100201"), T("  基本户"), E(), E(), E(), E(), E(), E(), N(600000), E()};
    rows.insert(rows.begin() + 6, Row{T("1002.02"), T("  一般户"), E(), E(), E(), E(), E(), E(), T("300,000.00"), E()});
    Figures f;
    f.ledger = read_ledger(rows);
    ASSERT_TRUE(f.ledger);
    EXPECT_DOUBLE_EQ(f.ledger->bank.value(), 900000);  // the parent only, as before
    ASSERT_EQ(f.ledger->bank_accounts.size(), 2u);
    struct Case {
        double statement;
        bool pass;
        const char* left;
        double diff;
        const char* cause_word;
    } cases[] = {
        {300000, true, "科目余额表 1002.02 一般户", 0, ""},
        {900000, true, "科目余额表 1002 银行存款", 0, ""},  // a statement of all accounts together
        {250000, false, "科目余额表 1002 银行存款", 650000, "2 个账户"},
    };
    for (const Case& c : cases) {
        f.bank_end = c.statement;
        std::vector<Check> list = checks(f);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[1].pass, c.pass) << c.statement;
        EXPECT_EQ(list[1].left, c.left) << c.statement;
        EXPECT_DOUBLE_EQ(list[1].diff(), c.diff) << c.statement;
        EXPECT_NE(list[1].cause.find(c.cause_word), std::string::npos) << list[1].cause;
    }
}

TEST(CrosscheckChecks, ChecksNeedBothSides) {
    Figures f;
    EXPECT_TRUE(checks(f).empty());
    f.bank_end = 1;
    f.aging_total = 2;
    f.payroll_gross = 3;
    EXPECT_TRUE(checks(f).empty());  // every one of these needs the ledger
    f.sales_revenue = 10;
    f.output_invoices = 10;
    ASSERT_EQ(checks(f).size(), 1u);
    EXPECT_EQ(checks(f)[0].name, "销项发票 ↔ 销售收入");
    // Statements and sales detail without a ledger: no other business income is added.
    f.stmt_revenue = 10;
    ASSERT_EQ(checks(f).size(), 2u);
    EXPECT_EQ(checks(f)[0].right, "销售明细 收入合计");
    EXPECT_TRUE(checks(f)[0].pass);
}

TEST(CrosscheckCard, DifferencesInWanAndTheCard) {
    const std::vector<std::pair<double, std::string>> diffs = {
        {35000, "+3.50"}, {-10000, "-1.00"}, {2, "+0.00"}, {-0.4, "0.00"}, {123456789, "+12345.68"}};
    for (const auto& [yuan, text] : diffs) {
        EXPECT_EQ(diff_wan(yuan), text == "+0.00" ? "0.00" : text) << yuan;
    }

    EXPECT_FALSE(section({}, "公司"));

    Figures f = agreeing();
    std::optional<report_kit::Section> ok = section(checks(f), "<b>公司</b>");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->title, "对账");
    EXPECT_NE(ok->body.find("🟢 几本账对得上"), std::string::npos);
    EXPECT_NE(ok->body.find("全部 9 项核对一致"), std::string::npos);
    EXPECT_NE(ok->body.find("&lt;b&gt;公司&lt;/b&gt;"), std::string::npos);
    EXPECT_EQ(ok->body.find("<b>公司</b>"), std::string::npos);

    f.bank_end = 865000;
    std::string bad = section(checks(f), "公司")->body;
    EXPECT_NE(bad.find("🔴 有 1 项对不上"), std::string::npos);
    EXPECT_NE(bad.find("✘ 差 +3.50 万"), std::string::npos);
    EXPECT_NE(bad.find("<td>90.0</td><td>银行对账单 期末余额</td><td>86.5</td>"), std::string::npos);
}

TEST(CrosscheckGather, FiguresFromTheBooksOfAnImport) {
    Books b;
    b.add("科目余额表", ledger_rows(), mapping(2, {{"subj_code", 0}, {"subj_name", 1}}));
    b.add("银行对账单",
          {{T("交易日期"), T("摘要"), T("余额")},
           {T("2024-12-01"), T("期初"), N(10000)},
           {T("2024-12-31"), T("结余"), T("865,000.00")},
           {E(), T("本页合计"), E()}},
          mapping(0, {{"bank_date", 0}, {"summary", 1}, {"balance", 2}}));
    b.add("应收账龄", {{T("客户"), T("账户余额"), T("超期")}, {T("甲"), N(200000), N(0)}, {T("乙"), N(100000), N(0)}},
          mapping(0, {{"customer", 0}, {"balance", 1}, {"overdue", 2}}));
    SheetList sheets;
    Figures f = gather(sheets, b.best, {}, "测试公司");
    ASSERT_TRUE(f.ledger);
    EXPECT_DOUBLE_EQ(f.bank_end.value(), 865000);
    EXPECT_DOUBLE_EQ(f.aging_total.value(), 300000);
    EXPECT_FALSE(f.stock_total);
    EXPECT_FALSE(f.stmt_revenue);

    std::vector<Check> list = checks(f);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_TRUE(list[0].pass);   // trial balance
    EXPECT_FALSE(list[1].pass);  // bank: 35,000 apart
    EXPECT_TRUE(list[2].pass);   // receivables
}

}  // namespace
}  // namespace suiheng::dashboard::crosscheck
