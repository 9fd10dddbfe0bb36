// The cash-flow forecast: prefills from each source, their arithmetic and notes, the month labels
// and the tab's fixed structure.

#include "dashboard/report_cashflow.h"

#include <gtest/gtest.h>

#include "dashboard/support/books.h"

namespace suiheng::dashboard::cashflow {
namespace {

using namespace suiheng::dashboard::testing;

// Adds a one-customer receivables aging sheet with its header on row 0, so the prefill sees
// exactly one balance figure and one overdue figure.
void add_ar(Books& b, double balance, double overdue) {
    b.add("应收账龄", {{T("客户"), T("账户余额"), T("超期")}, {T("甲"), N(balance), N(overdue)}},
          mapping(0, {{"customer", 0}, {"balance", 1}, {"overdue", 2}}));
}

// An account balance table with cash 50,000, payables 100,000 and loans 2001 twice and 2501 once.
void add_kmye(Books& b) {
    // The padded " 2001 " code is expected to count as a loan, while the last row's code is a
    // number cell, so its 999,999 must stay out. Only the code and name columns are mapped, so the
    // ending debit and credit columns are not taken from the mapping.
    b.add("科目余额表",
          {{T("科目编码"), T("科目名称"), T("期末借方"), T("期末贷方")},
           {T("1001"), T("库存现金"), N(50000), N(0)},
           {T("2202"), T("应付账款"), N(0), N(100000)},
           {T("2001"), T("短期借款"), N(0), N(300000)},
           {T(" 2001 "), T("短期借款"), N(0), N(200000)},
           {T("2501"), T("长期借款"), N(0), N(100000)},
           {N(2001), T("不是编码文本"), N(0), N(999999)}},
          mapping(0, {{"subj_code", 0}, {"subj_name", 1}}));
}

// Builds a statement whose third row has an empty balance and whose last balance is the caller's
// cell, so one helper covers numeric, text and empty endings.
void add_bank(Books& b, Cell last) {
    b.add("银行对账单",
          {{T("交易日期"), T("摘要"), T("余额")},
           {T("2024-12-01"), T("期初"), N(10000)},
           {T("2024-12-02"), T("收款"), N(250000)},
           {T("2024-12-03"), T("备注"), E()},
           {T("2024-12-04"), T("结余"), last}},
          mapping(0, {{"bank_date", 0}, {"summary", 1}, {"balance", 2}}));
}

// Each call yields three labels starting at the given month. The December start checks that the
// year rolls over for January and February; the November start checks the roll on the third label
// only.
TEST(CashflowMonths, LabelsAndDecemberWrap) {
    std::vector<MonthLabel> m = _months({2025, 5});
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].short_label, "5月");
    EXPECT_EQ(m[0].long_label, "2025-05");
    EXPECT_EQ(m[2].short_label, "7月");
    m = _months({2024, 12});
    EXPECT_EQ(m[0].long_label, "2024-12");
    EXPECT_EQ(m[1].short_label, "1月");
    EXPECT_EQ(m[1].long_label, "2025-01");
    EXPECT_EQ(m[2].short_label, "2月");
    EXPECT_EQ(m[2].long_label, "2025-02");
    m = _months({2024, 11});
    EXPECT_EQ(m[2].long_label, "2025-01");
}

TEST(CashflowPrefill, CollectionsFromReceivables) {
    struct Case {
        double balance, overdue;
        double r1, r2, r3;
    };
    // The expected figures, in 万, fit this split: the current part (balance minus overdue, floored
    // at zero) falls in month one, and the overdue amount is spread 30/40/30 over the three
    // months. For 100万 with 40万 overdue that gives 60 + 12 = 72, then 16 and 12. With 150万 overdue
    // nothing is current, which gives 45, 60 and 45.
    const std::vector<Case> cases = {
        {1000000, 400000, 72.0, 16.0, 12.0},
        {1000000, 1500000, 45.0, 60.0, 45.0},  // overdue above the balance: nothing is current
        {1000000, 0, 100.0, 0, 0},
        {0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Books b;
        add_ar(b, c.balance, c.overdue);
        Prefill p = prefill(b.best);
        EXPECT_DOUBLE_EQ(p.r[0], c.r1) << c.balance << " " << c.overdue;
        EXPECT_DOUBLE_EQ(p.r[1], c.r2);
        EXPECT_DOUBLE_EQ(p.r[2], c.r3);
    }
    Books b;
    add_ar(b, 1000000, 400000);
    // _ar_total returns the raw yuan sums as (balance, overdue), and a book with no sheets gives
    // (0, 0) rather than failing.
    std::pair<double, double> t = _ar_total(b.best);
    EXPECT_DOUBLE_EQ(t.first, 1000000);
    EXPECT_DOUBLE_EQ(t.second, 400000);
    EXPECT_EQ(_ar_total(Books{}.best), std::make_pair(0.0, 0.0));
}

TEST(CashflowPrefill, AccountBalanceTableCashPayablesAndEveryLoanRow) {
    Books b;
    add_kmye(b);
    KmyeFigures k = _kmye_acc(b.best);
    EXPECT_DOUBLE_EQ(k.cash, 50000);
    EXPECT_DOUBLE_EQ(k.ap, 100000);
    EXPECT_DOUBLE_EQ(k.loan, 600000);  // both 2001 rows and 2501; a code read as the number 2001 is not "2001"
    Prefill p = prefill(b.best);
    // Payables of 100,000 yuan are 10万 spread evenly over three months at one decimal: 10 / 3 =
    // 3.33 is shown as 3.3 in each month.
    EXPECT_DOUBLE_EQ(p.p[0], 3.3);
    EXPECT_DOUBLE_EQ(p.p[2], 3.3);
    EXPECT_DOUBLE_EQ(p.loan, 60.0);
    // The notes come in the order cash, payables, loans.
    ASSERT_EQ(p.notes.size(), 3u);
    EXPECT_EQ(p.notes[0], "现金/银行存款 预填 <b>5.0</b>万（科目余额货币资金）");
    EXPECT_EQ(p.notes[1], "应付账款 <b>10.0</b>万 → 已按 3 个月均摊，请按真实付款排期改");
    EXPECT_EQ(p.notes[2], "银行贷款存量 <b>60.0</b>万 → 偿还计划请按到期日手填");

    // A table without an ending-credit column yields no loans and no payables, without failing.
    Books thin;
    // Only code and name columns exist here, so the loan rows have no ending credit to read.
    thin.add("科目余额表", {{T("科目编码"), T("科目名称")}, {T("2001"), T("短期借款")}}, mapping(0, {}));
    EXPECT_DOUBLE_EQ(_kmye_acc(thin.best).loan, 0);
}

TEST(CashflowPrefill, BankBalanceLastNonEmptyCell) {
    Books b;
    add_bank(b, N(123456));
    EXPECT_DOUBLE_EQ(_bank_cash(b.best), 123456);
    Prefill p = prefill(b.best);
    // 123,456 yuan is shown as 12.3万.
    EXPECT_DOUBLE_EQ(p.cash, 12.3);
    EXPECT_EQ(p.notes.at(0), "现金/银行存款 预填 <b>12.3</b>万（银行流水期末）");

    // A text that is not a number overwrites the earlier balance with 0; the ledger's cash steps in.
    Books dash;
    add_bank(dash, T("—"));
    add_kmye(dash);
    EXPECT_DOUBLE_EQ(_bank_cash(dash.best), 0);
    // A bank figure of 0 counts as no cash, so the ledger's 50,000 yuan (5.0万) is used instead.
    EXPECT_DOUBLE_EQ(prefill(dash.best).cash, 5.0);

    // An empty last cell is passed over.
    Books empty_last;
    add_bank(empty_last, E());
    // Both the empty last cell and the empty 12-03 cell are skipped, leaving the 250,000 of the
    // 12-02 row as the last balance.
    EXPECT_DOUBLE_EQ(_bank_cash(empty_last.best), 250000);

    Books unmapped;
    unmapped.add("银行对账单", {{T("余额")}, {N(5)}}, mapping(0, {}));
    // Without a mapped balance column the result is 0, even though a number sits under a 余额
    // header.
    EXPECT_DOUBLE_EQ(_bank_cash(unmapped.best), 0);

    // A statement listed newest first: the newest balance, as the bank tab reads it.
    Books newest;
    newest.add("银行对账单",
               {{T("交易日期"), T("摘要"), T("余额")},
                {T("2024-12-04"), T("结余"), N(123456)},
                {T("2024-12-02"), T("收款"), N(250000)},
                {T("2024-12-01"), T("期初"), N(10000)}},
               mapping(0, {{"bank_date", 0}, {"summary", 1}, {"balance", 2}}));
    EXPECT_DOUBLE_EQ(_bank_cash(newest.best), 123456);
}

TEST(CashflowPrefill, PayrollFillsFixedExpenses) {
    Books b;
    b.add("工资表",
          {{T("姓名"), T("应发工资"), T("社保")}, {T("张三"), N(8000), N(1200)}, {T("李四"), T("7,000"), E()}},
          mapping(0, {{"emp_name", 0}, {"salary", 1}, {"social", 2}}));
    // 8,000 plus 1,200 for the first person, plus the text "7,000" read as 7,000, gives 16,200;
    // the empty 社保 cell adds nothing.
    EXPECT_DOUBLE_EQ(_salary_month(b.best), 16200);

    // People counted once: a 合计 line and an employee-number column are no pay.
    Books real;
    real.add("工资表",
             {{T("工号"), T("姓名"), T("基本工资"), T("绩效"), T("应发工资"), T("社保")},
              {N(1001), T("张三"), N(6000), N(2000), N(8000), N(1200)},
              {N(1002), T("李四"), N(7000), E(), N(7000), E()},
              {E(), T("合计"), N(13000), N(2000), N(15000), N(1200)}},
             mapping(0, {{"emp_name", 1}, {"salary", 2}, {"social", 5}}));
    // 16,200 is 应发工资 8,000 + 7,000 plus 社保 1,200. The mapped 基本工资 column would give 14,200, so it
    // is not what is summed, and the 合计 row is not added again.
    EXPECT_DOUBLE_EQ(_salary_month(real.best), 16200);
    Prefill p = prefill(b.best);
    // 16,200 yuan a month is 1.62万, shown as 1.6 in each of the three expense months.
    EXPECT_DOUBLE_EQ(p.e[0], 1.6);
    EXPECT_DOUBLE_EQ(p.e[2], 1.6);
    EXPECT_EQ(p.notes.back(), "工资社保 <b>1.6</b>万/月 → 已填入固定费用");
}

TEST(CashflowPrefill, ReceivablesNoteAndNothingImported) {
    Books b;
    add_ar(b, 12345678, 400000);
    Prefill p = prefill(b.best);
    // With only receivables, the cash-not-found note comes first and the receivables note second.
    // 12,345,678 yuan prints as 1,234.6万 with a thousands separator, and the overdue 400,000 as
    // 40.0万.
    ASSERT_EQ(p.notes.size(), 2u);
    EXPECT_EQ(p.notes[1],
              "应收账款 <b>1,234.6</b>万（其中超期 40.0万）→ 回款已按账龄粗分，请销售团队按实际回款节奏改");

    Prefill none = prefill(Books{}.best);
    ASSERT_EQ(none.notes.size(), 1u);
    // With no books at all only the cash note remains, and cash_known stays false.
    EXPECT_FALSE(none.cash_known);
    EXPECT_EQ(none.notes[0], "现金/银行存款 未取到：导入银行对账单或科目余额表，或在上面直接填写");
}

TEST(CashflowSection, LayoutIdsAndEscaping) {
    Books b;
    add_ar(b, 1000000, 400000);
    // The company name carries markup so the subtitle's escaping can be checked, and the start
    // month of December exercises the year wrap in the headers.
    report_kit::Section s = section(b.best, "<b>公司</b>", {2024, 12});
    EXPECT_EQ(s.title, "现金流预测");
    const std::string& h = s.body;
    EXPECT_NE(h.find("&lt;b&gt;公司&lt;/b&gt; · 未来 3 个月滚动 · 期末资金 = 期初 + 回款 + 融资 − 应付 − 还贷 − 费用"),
              std::string::npos);
    EXPECT_EQ(h.find("<b>公司</b>"), std::string::npos);
    // Every owner-editable figure must be a number input with a 0.1 step. The next list holds
    // outputs the page script fills, so only their ids are checked.
    for (const char* id : {"c_cash", "c_accept", "c_safe", "r1", "r2", "r3", "f1", "f3", "p1", "p3", "l1", "l3", "e1",
                           "e3", "cr_total", "cr_used"}) {
        EXPECT_NE(h.find(std::string("type=\"number\" step=\"0.1\" id=\"") + id + "\""), std::string::npos) << id;
    }
    for (const char* id :
         {"b1", "b3", "end1", "end3", "gap1", "gap3", "cr_free", "cfNow", "cfMin", "cfMinM", "cfRisk", "cfWarn"}) {
        EXPECT_NE(h.find(std::string("id=\"") + id + "\""), std::string::npos) << id;
    }
    EXPECT_NE(h.find("id=\"r1\" value=\"72.0\""), std::string::npos);
    // A column header joins the short month with a two-digit year and month, and the script's
    // month array repeats the three short labels.
    EXPECT_NE(h.find("<th class=\"na\">12月<span style=\"font-weight:400;opacity:.85\">·24-12</span></th>"),
              std::string::npos);
    EXPECT_NE(h.find("·25-02</span>"), std::string::npos);
    EXPECT_NE(h.find("var M=['12月','1月','2月'];"), std::string::npos);
    // No cash anywhere: the field stays empty for the owner to fill, and the script does not judge.
    EXPECT_NE(h.find("id=\"c_cash\" value=\"\" placeholder=\"待填写\""), std::string::npos);
    EXPECT_NE(h.find("缺期初资金："), std::string::npos);

    Books cash;
    add_bank(cash, N(5000));
    // 5,000 yuan from the bank lands in the cash input as 0.5.
    EXPECT_NE(section(cash.best, "某公司", {2025, 3}).body.find("id=\"c_cash\" value=\"0.5\""), std::string::npos);
}

// Opening cash: the bank statement first, then the ledger, then the balance sheet's 货币资金.
TEST(CashflowPrefill, OpeningCashSources) {
    // The balance sheet has a title row and a two-sided header, and 货币资金's ending balance is text
    // with separators.
    const SheetList statements = {
        {"资产负债表",
         {{T("资产负债表")},
          {T("资        产"), T("行次"), T("期末余额"), T("年初余额"), T("负债和所有者权益"), T("行次"), T("期末余额"),
           T("年初余额")},
          {T("货币资金"), N(1), T("1,234,567.00"), N(1000), T("短期借款"), N(31), N(0), N(0)},
          {T("应收账款"), N(4), N(20000), N(0), T("应付账款"), N(34), N(5), N(0)}}}};
    Books none;
    Prefill p = prefill(none.best, &statements);
    EXPECT_TRUE(p.cash_known);
    // 1,234,567 yuan is 123.46万, rounded to 123.5.
    EXPECT_DOUBLE_EQ(p.cash, 123.5);
    EXPECT_EQ(p.notes[0], "现金/银行存款 预填 <b>123.5</b>万（资产负债表货币资金）");
    // Without the statements pointer the same empty books give no cash source.
    EXPECT_FALSE(prefill(none.best).cash_known);

    Books ledger;
    add_kmye(ledger);
    p = prefill(ledger.best, &statements);
    // The ledger outranks the balance sheet.
    EXPECT_DOUBLE_EQ(p.cash, 5.0);
    EXPECT_EQ(p.notes[0], "现金/银行存款 预填 <b>5.0</b>万（科目余额货币资金）");

    add_bank(ledger, N(80000));
    p = prefill(ledger.best, &statements);
    // The bank statement outranks both the ledger and the balance sheet.
    EXPECT_DOUBLE_EQ(p.cash, 8.0);
    EXPECT_EQ(p.notes[0], "现金/银行存款 预填 <b>8.0</b>万（银行流水期末）");
}

}  // namespace
}  // namespace suiheng::dashboard::cashflow
