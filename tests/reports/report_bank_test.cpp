#include "reports/report_bank.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "reports/support/biz_probe.h"

namespace suiheng::reports::bank {
namespace {

using namespace probe;

// 交易日期, 摘要, 对方户名, 支出, 收入, 余额
const recognition::MappingResult RES =
    mapping(0, {{"bank_date", 0}, {"summary", 1}, {"counterparty", 2}, {"debit", 3}, {"credit", 4}, {"balance", 5}});

const Row HEADER = {T("交易日期"), T("摘要"), T("对方户名"), T("支出"), T("收入"), T("余额")};

std::vector<Row> statement() {
    return {
        HEADER,
        {T("2024/02/01"), N(0), T("<script>x</script>"), T("80,000"), E(), N(40000)},  // summary 0: none shown
        {T("2024-02-15"), T("利息"), E(), E(), T("10"), N(40010)},                     // no counterparty
        {T("2024-03-05"), T("货款"), T("甲公司"), E(), N(50000), N(90010)},
        {T("2024-03-10"), T("付租金"), T("乙物业"), N(30000), E(), N(60010)},
        {T("昨天"), T("往来"), T("丙公司"), N(1000), N(2000), E()},               // both ways; no month; no balance
        {T("2024-03-20"), T("退款冲回"), T(" 甲公司 "), N(-600), E(), N(60610)},  // negative payment
    };
}

TEST(BankRead, TotalsMonthsCounterpartiesAndBalances) {
    Funds f = read(statement(), RES);
    EXPECT_EQ(f.n, 6u);
    EXPECT_DOUBLE_EQ(f.in, 52010);
    EXPECT_DOUBLE_EQ(f.out, 110400);
    EXPECT_DOUBLE_EQ(f.net(), -58390);
    EXPECT_EQ(f.layout, Layout::TwoColumns);
    EXPECT_EQ(f.basis, Basis::Balance);
    EXPECT_EQ(f.dir, Direction::Bank);

    ASSERT_EQ(f.months.size(), 3u);  // date order; the undated line stays behind the line before it
    EXPECT_EQ(f.months[0].first, "2024-02");
    EXPECT_DOUBLE_EQ(f.months[0].second.out, 80000);
    EXPECT_DOUBLE_EQ(f.months[0].second.in, 10);
    EXPECT_EQ(f.months[1].first, "2024-03");
    EXPECT_DOUBLE_EQ(f.months[1].second.in, 50000);
    EXPECT_DOUBLE_EQ(f.months[1].second.out, 29400);
    EXPECT_EQ(f.months[2].first, "未知");

    using Sums = std::vector<std::pair<std::string, double>>;
    EXPECT_EQ(f.cp_in, (Sums{{"（未填对方）", 10}, {"甲公司", 50000}, {"丙公司", 2000}}));
    EXPECT_EQ(f.cp_out, (Sums{{"<script>x</script>", 80000}, {"乙物业", 30000}, {"丙公司", 1000}, {"甲公司", -600}}));
    ASSERT_EQ(f.payments.size(), 4u);
    EXPECT_DOUBLE_EQ(f.payments[3].amount, -600);
    EXPECT_EQ(f.balances, (std::vector<double>{40000, 40010, 90010, 60010, 60610}));
    EXPECT_DOUBLE_EQ(f.opening(), 120000);  // before the first line's 80,000 out
    EXPECT_DOUBLE_EQ(f.ending(), 60610);
}

TEST(BankSection, BodyFiguresFindingsAndTables) {
    report_kit::Section s = section(statement(), RES, "公司");
    EXPECT_EQ(s.title, "资金链");
    const std::string& h = s.body;
    EXPECT_NE(h.find("资金概览 <small>6 笔 · 期初余额 12.0万 → 期末 6.1万</small>"), std::string::npos);
    EXPECT_EQ(kpis(h), (std::vector<std::string>{"期间流入|5.2|万元|good", "期间流出|11.0|万元|bad",
                                                 "净现金流|-5.8|万元|bad", "期末余额|6.1|万元|blue"}));
    EXPECT_EQ(findings(h), (std::vector<std::string>{
                               "bad|净流出|本期净流出 5.8万，花的比收的多，盯紧后续回款与刚性支出。",
                               "warn|收款集中|最大收款来源「甲公司」占流入 96.1%，客户过于集中。",
                               // The name is cut to 16 characters before it is escaped.
                               "warn|最大单笔支出|最大一笔付款 8.0万 给「&lt;script&gt;x&lt;/scrip」，确认是否必要。",
                           }));
    EXPECT_EQ(table_head(h, 0), "月份 | 流入 | 流出 | 净额");
    EXPECT_EQ(table_rows(h, 0), (std::vector<std::string>{"2024-02 | 0.0 | 8.0 | -8.0", "2024-03 | 5.0 | 2.9 | 2.1",
                                                          "未知 | 0.2 | 0.1 | 0.1"}));
    EXPECT_NE(h.find("口径：由逐笔余额推算方向，按银行对账单读取（贷方/收入 = 钱进，借方/支出 = 钱出）。"),
              std::string::npos);
    EXPECT_EQ(table_head(h, 1), "对方 | 收款(万元)");
    EXPECT_EQ(table_rows(h, 1), (std::vector<std::string>{"甲公司 | 5.0", "丙公司 | 0.2", "（未填对方） | 0.0"}));
    EXPECT_EQ(table_head(h, 2), "对方 | 付款(万元)");
    // A negative payment sorts last.
    EXPECT_EQ(table_rows(h, 2), (std::vector<std::string>{"&lt;script&gt;x&lt;/script&gt; | 8.0", "乙物业 | 3.0",
                                                          "丙公司 | 0.1", "甲公司 | -0.1"}));
    EXPECT_EQ(h.find("<script>"), std::string::npos);
    EXPECT_NE(h.find("<div class=\"two\"><div>"), std::string::npos);
    EXPECT_LT(h.find("收款来源 TOP10（谁把钱打给你）"), h.find("付款去向 TOP10（钱付给了谁）"));
}

// A payment app's bill: one amount with a 收/支 column and no balance. Its balances are unknown, not
// 0; a transfer between the owner's own purses ("/") is neither way; "/" is no summary.
TEST(BankSection, PaymentAppBillWithoutBalances) {
    const recognition::MappingResult res =
        mapping(0, {{"bank_date", 0}, {"counterparty", 1}, {"summary", 2}});
    const std::vector<Row> bill = {
        {T("交易时间"), T("交易对方"), T("商品"), T("收/支"), T("金额(元)")},
        {T("2024-06-01 09:00:00"), T("甲公司"), T("/"), T("收入"), T("¥1,200.00")},
        {T("2024-06-02 10:30:00"), T("某物流"), T("/"), T("支出"), T("¥300.00")},
        {T("2024-06-03 11:00:00"), T("零钱通"), T("/"), T("/"), T("¥500.00")},
    };
    const Funds f = read(bill, res);
    EXPECT_EQ(f.layout, Layout::Flagged);
    EXPECT_DOUBLE_EQ(f.in, 1200);
    EXPECT_DOUBLE_EQ(f.out, 300);
    EXPECT_TRUE(f.balances.empty());
    const std::string h = section(bill, res, "公司").body;
    EXPECT_NE(h.find("2 笔 · 表中没有余额，期初/期末余额不详"), std::string::npos);  // the transfer moved no money
    EXPECT_EQ(kpis(h).back(), "期末余额|—|表中无余额|blue");
    EXPECT_NE(h.find("最大一笔付款 0.0万 给「某物流」，确认是否必要。"), std::string::npos);
}

TEST(BankFindings, Boundaries) {
    // A statement listed newest first is turned round: the balance before the oldest line opens,
    // months in date order.
    {
        std::vector<Row> rows = {HEADER,
                                 {T("2024-02-10"), T("货款"), T("甲"), E(), N(30000), N(50000)},
                                 {T("2024-01-10"), T("付款"), T("乙"), N(100000), E(), N(20000)}};
        std::string h = section(rows, RES, "").body;
        EXPECT_NE(h.find("期初余额 12.0万 → 期末 5.0万"), std::string::npos);
        EXPECT_EQ(table_rows(h, 0)[0].substr(0, 7), "2024-01");
    }
    struct Case {
        const char* what;
        std::vector<Row> rows;
        std::vector<std::string> tags;
    };
    const Case cases[] = {
        // Two months, ending 30,000 against an average outflow of 50,000: thin.
        {"thin",
         {HEADER,
          {T("2024-01-02"), T("a"), T("甲"), N(60000), E(), N(90000)},
          {T("2024-02-02"), T("b"), T("乙"), N(40000), N(10000), N(30000)},
          {T("2024-02-03"), T("c"), T("丙"), E(), N(5000), N(30000)}},
         {"净流出", "收款集中", "最大单笔支出", "余额偏薄"}},
        // An ending balance of exactly 0 is never thin; inflow at exactly 40% is not concentrated.
        {"zero end",
         {HEADER,
          {T("2024-01-02"), T("a"), T("甲"), N(60000), N(40000), N(10)},
          {T("2024-01-03"), T("b"), T("乙"), E(), N(30000), N(0)},
          {T("2024-01-04"), T("c"), T("丙"), E(), N(30000), E()}},
         {"净流入", "最大单笔支出"}},
        // Equal top inflows: the first one is named.
        {"tie",
         {HEADER,
          {T("2024-01-02"), T("a"), T("乙"), E(), N(50000), E()},
          {T("2024-01-03"), T("b"), T("甲"), E(), N(50000), E()}},
         {"净流入", "收款集中"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> tags;
        for (const std::string& f : findings(section(c.rows, RES, "").body)) {
            tags.push_back(f.substr(f.find('|') + 1, f.find('|', f.find('|') + 1) - f.find('|') - 1));
        }
        EXPECT_EQ(tags, c.tags);
    }
    std::string tie = section(cases[2].rows, RES, "").body;
    EXPECT_NE(tie.find("最大收款来源「乙」占流入 50.0%"), std::string::npos);
}

TEST(BankFindings, PaymentSummaryShownCutAndEscaped) {
    std::vector<Row> rows = {HEADER,
                             {T("2024-01-02"), T("<b>归还短期借款本金及利息合计</b>"), T("银行"), N(20000), E(), E()},
                             {T("2024-01-03"), T("小额"), T("银行"), N(20000), E(), E()}};  // a tie: the first one
    std::vector<std::string> f = findings(section(rows, RES, "").body);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[1], "warn|最大单笔支出|最大一笔付款 2.0万 给「银行」·&lt;b&gt;归还短期借款本金及，确认是否必要。");
}

TEST(BankSection, EmptyAndOddInputNeverThrow) {
    for (const auto& [rows, res] : std::vector<std::pair<std::vector<Row>, recognition::MappingResult>>{
             {{}, recognition::MappingResult{}},
             {{HEADER}, RES},
             {{HEADER, {}, {T("x")}}, RES},
         }) {
        report_kit::Section s = section(rows, res, "");
        std::vector<std::string> f = findings(s.body);
        ASSERT_FALSE(f.empty());
        EXPECT_EQ(f[0].substr(0, f[0].find('|', 5)), "warn|没读到收支");
    }
    // Nothing read is nothing said about cash building up.
    report_kit::Section empty = section({}, recognition::MappingResult{}, "");
    EXPECT_EQ(findings(empty.body),
              (std::vector<std::string>{
                  "warn|没读到收支|这份流水没读到收入或支出金额，收支结论暂不下。请确认导出含借贷或收支金额列。"}));
    EXPECT_TRUE(table_rows(empty.body, 0).empty());
    EXPECT_TRUE(table_rows(empty.body, 1).empty());
    EXPECT_TRUE(table_rows(empty.body, 2).empty());
    EXPECT_NE(empty.body.find("0 笔 · 表中没有余额，期初/期末余额不详"), std::string::npos);

    // A bracketed text number is a negative inflow.
    Funds f = read({HEADER, {T("2024-01-01"), T("a"), T("甲"), T("abc"), T("（1,000）")}}, RES);
    EXPECT_DOUBLE_EQ(f.in, -1000);
    EXPECT_DOUBLE_EQ(f.out, 0);
}

TEST(BankRead, BalanceOnlyLinesAreNoTransactions) {
    // An opening-balance line and a page's carry lines hold a balance and no move: they set the
    // opening balance but are no lines of the count and no month of their own.
    const std::vector<Row> rows = {
        HEADER,
        {T("2024-06-01"), T("期初余额"), E(), E(), E(), T("10,000.00")},
        {T("2024-06-03"), T("货款"), T("甲公司"), E(), T("5,000.00"), T("15,000.00")},
        {E(), T("过次页"), E(), E(), E(), T("15,000.00")},
        {E(), T("承前页"), E(), E(), E(), T("15,000.00")},
        {T("2024-06-05"), T("房租"), T("乙物业"), T("2,000.00"), E(), T("13,000.00")},
    };
    const Funds f = read(rows, RES);
    EXPECT_EQ(f.n, 2u);
    EXPECT_DOUBLE_EQ(f.opening(), 10000);
    EXPECT_DOUBLE_EQ(f.ending(), 13000);
    ASSERT_EQ(f.months.size(), 1u);
    EXPECT_EQ(f.months[0].first, "2024-06");
}

// One money movement of the company's account, in yuan: money in (> 0) or out (< 0).
struct Move {
    const char* date;
    const char* who;
    double amount;
};

const Move MOVES[] = {
    {"2024-01-03", "甲公司", 50000}, {"2024-01-08", "乙物业", -12000}, {"2024-02-02", "丙材料", -30000},
    {"2024-02-20", "甲公司", 8000},  {"2024-03-01", "丁银行", -1500},
};
constexpr double OPENING = 100000;  // before the first move

// The moves written as one export layout: `journal` books money in on the debit (借) side, as the
// company's own 银行存款日记账 does; a bank's statement books it on the credit (贷) side.
std::vector<Row> rendered(const char* layout, bool journal, bool newest_first, bool with_balance = true) {
    const std::string l = layout;
    std::vector<Row> body;
    double bal = OPENING;
    for (const Move& m : MOVES) {
        bal += m.amount;
        const double in = m.amount > 0 ? m.amount : 0;
        const double out = m.amount < 0 ? -m.amount : 0;
        const double dr = journal ? in : out;  // the debit side
        const double cr = journal ? out : in;
        const Cell b = with_balance ? N(bal) : E();
        if (l == "two") {
            body.push_back({T(m.date), T(m.who), dr != 0 ? N(dr) : E(), cr != 0 ? N(cr) : E(), b});
        } else if (l == "signed") {
            body.push_back({T(m.date), T(m.who), N(journal ? -m.amount : m.amount), b});
        } else {
            const char* flag = l == "flag-dc" ? (dr != 0 ? "借" : "贷") : l == "flag-DC" ? (dr != 0 ? "D" : "C")
                                                                                        : (m.amount > 0 ? "收" : "付");
            body.push_back({T(m.date), T(m.who), T(flag), N(dr != 0 ? dr : cr), b});
        }
    }
    if (newest_first) {
        std::reverse(body.begin(), body.end());
    }
    Row header;
    if (l == "two") {
        header = {T("交易日期"), T("对方户名"), T("交易金额(借)"), T("交易金额(贷)"), T("余额")};
    } else if (l == "signed") {
        header = {T("交易日期"), T("对方户名"), T("交易金额"), T("余额")};
    } else {
        header = {T("交易日期"), T("对方户名"), T(l == "flag-sf" ? "收支" : l == "flag-DC" ? "D/C" : "借贷标志"),
                  T("发生额"), T("余额")};
    }
    std::vector<Row> rows = {{T(journal ? "银行存款日记账" : "招商银行账户交易明细")}, header};
    rows.insert(rows.end(), body.begin(), body.end());
    return rows;
}

recognition::MappingResult mapped(const std::vector<Row>& rows) {
    // Dates, counterparty and balance as recognition maps them; the amount columns are the report's to find.
    const Row& h = rows[1];
    return mapping(1, {{"bank_date", 0}, {"counterparty", 1}, {"balance", static_cast<int>(h.size()) - 1}});
}

TEST(BankDirection, EveryLayoutEitherWayRoundAndEitherOrder) {
    struct Case {
        const char* layout;
        Layout want;
    };
    const Case layouts[] = {{"two", Layout::TwoColumns},
                            {"signed", Layout::Signed},
                            {"flag-dc", Layout::Flagged},
                            {"flag-DC", Layout::Flagged},
                            {"flag-sf", Layout::Flagged}};
    for (const Case& c : layouts) {
        for (bool journal : {false, true}) {
            // 收/付 name the money's way, not a book's side: such a sheet is read alike either way.
            if (std::string(c.layout) == "flag-sf" && journal) {
                continue;
            }
            for (bool newest_first : {false, true}) {
                SCOPED_TRACE(std::string(c.layout) + (journal ? " journal" : " bank") + (newest_first ? " newest" : ""));
                std::vector<Row> rows = rendered(c.layout, journal, newest_first);
                Funds f = read(rows, mapped(rows));
                EXPECT_EQ(f.layout, c.want);
                EXPECT_DOUBLE_EQ(f.in, 58000);
                EXPECT_DOUBLE_EQ(f.out, 43500);
                EXPECT_DOUBLE_EQ(f.opening(), OPENING);  // before the first move, whatever the order
                EXPECT_DOUBLE_EQ(f.ending(), 114500);
                EXPECT_EQ(f.newest_first, newest_first);
                EXPECT_EQ(f.basis, Basis::Balance);
                ASSERT_EQ(f.months.size(), 3u);
                EXPECT_EQ(f.months[0].first, "2024-01");
                EXPECT_DOUBLE_EQ(f.months[0].second.in, 50000);
                EXPECT_DOUBLE_EQ(f.months[0].second.out, 12000);
                EXPECT_EQ(f.months[2].first, "2024-03");
                using Sums = std::vector<std::pair<std::string, double>>;
                EXPECT_EQ(f.cp_in, (Sums{{"甲公司", 58000}}));
            }
        }
    }
}

TEST(BankDirection, TitleWordsDecideWithoutBalancesAndThePageSaysWhich) {
    // No balance to check against: a 日记账 title with 借/贷 sides reads debit as money in.
    std::vector<Row> journal = rendered("two", true, false, false);
    Funds f = read(journal, mapped(journal));
    EXPECT_EQ(f.basis, Basis::Title);
    EXPECT_EQ(f.dir, Direction::Journal);
    EXPECT_DOUBLE_EQ(f.in, 58000);
    EXPECT_NE(section(journal, mapped(journal), "").body.find("标题为日记账/银行存款，按企业银行存款日记账读取"),
              std::string::npos);

    // A bank's own statement without balances: the bank's reading.
    std::vector<Row> bank = rendered("two", false, false, false);
    f = read(bank, mapped(bank));
    EXPECT_EQ(f.basis, Basis::Default);
    EXPECT_EQ(f.dir, Direction::Bank);
    EXPECT_DOUBLE_EQ(f.in, 58000);

    // With balances the balance wins over the title: a journal whose sides are a bank's.
    std::vector<Row> odd = rendered("two", false, true);
    odd[0] = {T("银行存款日记账")};
    f = read(odd, mapped(odd));
    EXPECT_EQ(f.dir, Direction::Bank);
    const std::string h = section(odd, mapped(odd), "").body;
    EXPECT_NE(h.find("由逐笔余额推算方向，按银行对账单读取"), std::string::npos);
    EXPECT_NE(h.find("本表按日期倒序导出，已按日期重排后再取期初/期末余额。"), std::string::npos);
    EXPECT_NE(h.find("期初余额 10.0万 → 期末 11.4万"), std::string::npos);
}

TEST(BankDirection, LinesOfOneDayKeepTheirOrderWhenTurnedRound) {
    // Newest first, three lines on one day: the day's last line holds the ending balance.
    std::vector<Row> rows = {
        {T("银行对账单")},
        {T("交易日期"), T("对方户名"), T("支出"), T("收入"), T("余额")},
        {T("2024-05-02 16:00"), T("丙"), E(), N(300), N(1600)},
        {T("2024-05-02 09:00"), T("乙"), N(200), E(), N(1300)},
        {T("2024-05-02 08:00"), T("甲"), E(), N(500), N(1500)},
        {T("2024-05-01"), T("丁"), E(), N(1000), N(1000)},
    };
    Funds f = read(rows, mapping(1, {{"bank_date", 0}, {"counterparty", 1}, {"debit", 2}, {"credit", 3}, {"balance", 4}}));
    EXPECT_EQ(f.balances, (std::vector<double>{1000, 1500, 1300, 1600}));
    EXPECT_DOUBLE_EQ(f.ending(), 1600);
}

TEST(BankFindings, NoFlowNoCashFinding) {
    // Balances but no amount column read: nothing is said about cash building up.
    std::vector<Row> rows = {{T("交易日期"), T("对方户名"), T("余额")},
                             {T("2024-01-02"), T("甲"), N(500)},
                             {T("2024-01-03"), T("乙"), N(800)}};
    const std::string h = section(rows, mapping(0, {{"bank_date", 0}, {"counterparty", 1}, {"balance", 2}}), "").body;
    std::vector<std::string> f = findings(h);
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(f[0].substr(0, f[0].find('|', 5)), "warn|没读到收支");
    EXPECT_EQ(h.find("现金在积累"), std::string::npos);
}

TEST(BankBuild, PageSubtitle) {
    std::string page = build(statement(), RES, "华东<贸易>");
    EXPECT_NE(page.find("由「华东&lt;贸易&gt;」银行流水本地生成 · 资金链视图"), std::string::npos);
    EXPECT_NE(page.find("资金体检结论 · 老板必看"), std::string::npos);
}

}  // namespace
}  // namespace suiheng::reports::bank
