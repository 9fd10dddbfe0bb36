/*
 * Tests the voucher-journal report end to end. _subj_name splits a subject cell into code and
 * name, and _big_class turns those into a class. entries reads sheet rows into lines, carrying
 * date, number and preparer down from earlier rows. vouchers groups those lines into vouchers
 * keyed by period, word and number. section and build render HTML, which the probe helpers parse
 * back into KPI cards, findings and table rows. The journal() fixture with HEADER and RES drives
 * most checks, and simple() with SIMPLE builds one-line vouchers for the finding thresholds.
 */
#include "reports/report_voucher.h"

#include <gtest/gtest.h>

#include "reports/support/biz_probe.h"

namespace suiheng::reports::voucher {
namespace {

using namespace probe;

// Each subject is split first, and the class then comes from the split code and name. A code needs
// at least four leading digits and may be glued to the name, as in 100201银行存款. A bare code such as
// 1001 becomes its own name but still gets a class from the code. A leading dash with nothing
// before it leaves the name empty and the class 其他.
TEST(VoucherSubject, CodeNameAndClass) {
    struct Case {
        const char* subject;
        const char* code;
        const char* name;
        const char* cls;
    };
    const Case cases[] = {
        {"660201 管理费用-办公费", "660201", "管理费用", "管理费用"},
        {"1405 库存商品", "1405", "库存商品", "资产"},
        {"管理费用-差旅费", "", "管理费用", "管理费用"},
        {"22210101 应交税费-应交增值税", "22210101", "应交税费", "应交税费"},
        {"100201银行存款-基本户", "100201", "银行存款", "银行存款"},
        {"1001", "1001", "1001", "库存现金"},
        {"6051 其他业务收入", "6051", "其他业务收入", "损益"},
        {"3001 清算资金往来", "3001", "清算资金往来", "共同"},
        {"4103 本年利润", "4103", "本年利润", "所有者权益"},
        {"5001 生产成本", "5001", "生产成本", "生产成本"},
        {"5101 制造费用", "5101", "制造费用", "成本"},
        {"123 短码科目", "", "123 短码科目", "123 短码科目"},  // fewer than four digits: no code
        {"9001 特殊科目 - 明细", "9001", "特殊科目", "特殊科目"},
        {"-明细", "", "", "其他"},
        {"", "", "", "其他"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject);
        auto [code, name] = _subj_name(c.subject);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(_big_class(code, name), c.cls);
    }
}

// HEADER has seven columns, but RES maps only six and leaves the preparer at column 6 unmapped. So
// every preparer value these tests expect is found from the header text 制单人, not from the mapping.
const Row HEADER = {T("记账日期"), T("凭证号"), T("摘要"), T("科目"), T("借方金额"), T("贷方金额"), T("制单人")};
const recognition::MappingResult RES = mapping(
    0, {{"voucher_date", 0}, {"voucher_no", 1}, {"summary", 2}, {"subject", 3}, {"debit_amt", 4}, {"credit_amt", 5}});

// The cell holds microseconds since the Unix epoch at midnight: days from civil times 86,400 s
// times 1,000,000 µs, which is 86,400,000,000 per day.
Cell date_time(int y, unsigned m, unsigned d) {
    return Cell::date_time(static_cast<std::int64_t>(days_from_civil(y, m, d)) * 86400000000LL);
}

// Three vouchers in eight data rows. 记-001 balances 113000 against 100000 plus 13000, with the tax
// credit given as the text "13,000.00". 记-002 is 0.02 short. 记-003 is 0.005 short, which is inside
// the tolerance. Its date is the spreadsheet day number 45356. The last row is a total row.
std::vector<Row> journal() {
    return {
        HEADER,
        {T("2024-03-05"), T("记-001"), T("销售"), T("1122 应收账款"), N(113000), E(), T("张三")},
        {E(), E(), T("销售"), T("6001 主营业务收入"), E(), N(100000)},
        {E(), E(), T("销售"), T("222101 应交税费-应交增值税"), E(), T("13,000.00")},
        {date_time(2024, 3, 6), T("<b>记-002</b>"), T("付款"), T("2202 应付账款"), N(50000), E(), T("张三")},
        {E(), E(), E(), T("100201 银行存款-基本户"), E(), N(49999.98)},  // 0.02 off: unbalanced
        {N(45356), T("记-003"), T("费用"), T("660201 管理费用-办公费"), N(20000), E(), T("李四")},
        {E(), E(), E(), T("1001 库存现金"), E(), N(19999.995)},  // within 0.01: balanced
        {E(), E(), T("合计"), E(), N(183000), N(182999.975)},    // no subject: not an entry
    };
}

TEST(VoucherEntries, CarriedDownAndGrouped) {
    // Seven entries: eight data rows minus the total row, which has no subject.
    std::vector<Entry> es = entries(journal(), RES);
    ASSERT_EQ(es.size(), 7u);
    for (int i : {1, 2}) {
        EXPECT_EQ(es[i].date, "2024-03-05");
        EXPECT_EQ(es[i].no, "记-001");
        EXPECT_EQ(es[i].by, "张三");
    }
    EXPECT_EQ(es[2].sub, "222101 应交税费-应交增值税");
    EXPECT_DOUBLE_EQ(es[2].cr, 13000);
    EXPECT_EQ(es[3].date, "2024-03-06");  // a date-time at midnight is the date
    // es[5] is the first line of 记-003, whose date cell is the bare number 45356.
    EXPECT_EQ(es[5].date, "2024-03-05");  // an .xls day number in the date column is a date

    // Each voucher's dr and cr are the sums of its lines' amounts, so 记-001 gets 113000 on both
    // sides.
    std::vector<Voucher> vs = vouchers(es);
    ASSERT_EQ(vs.size(), 3u);
    EXPECT_EQ(vs[0].no, "记-001");
    EXPECT_DOUBLE_EQ(vs[0].dr, 113000);
    EXPECT_DOUBLE_EQ(vs[0].cr, 113000);
    // The number is kept as written, markup included; escaping happens only when the section is
    // rendered, as the check near the end of the section test shows.
    EXPECT_EQ(vs[1].no, "<b>记-002</b>");
    EXPECT_EQ(vs[2].by, "李四");

    // Carried values are taken from skipped rows too; lines before any number have none.
    std::vector<Row> rows = {HEADER,
                             {E(), E(), T("期初"), T("1001 库存现金"), N(10), N(10)},
                             {T("2024-05-01"), T("记-009"), T("标题行"), E(), E(), E(), T("王五")},
                             {E(), E(), T("a"), T("1002 银行存款"), N(5), E()},
                             {E(), E(), T("b"), T("2202 应付账款"), N(0), T("abc")}};  // no amount: skipped
    // The 期初 line comes before any date or number, so it gets none. The 标题行 row has no subject and
    // no amount, so it is not an entry, yet its date, number and preparer still carry down to line
    // a. Line b has debit 0 and credit "abc", so it has no amount and is dropped.
    es = entries(rows, RES);
    ASSERT_EQ(es.size(), 2u);
    EXPECT_EQ(es[0].no, "");
    EXPECT_EQ(es[1].no, "记-009");
    EXPECT_EQ(es[1].date, "2024-05-01");
    EXPECT_EQ(es[1].by, "王五");
    vs = vouchers(es);
    ASSERT_EQ(vs.size(), 2u);
    // A voucher with an empty number is shown as (无号).
    EXPECT_EQ(vs[0].no, "(无号)");
}

TEST(VoucherKey, MonthWordAndNumberTogether) {
    // Numbers restart every month and every word: 记-1 of March, 记-1 of April and 收-1 of April are
    // three vouchers; the journal spans two months, so the page names each with its month.
    std::vector<Row> rows = {
        {T("日期"), T("凭证字"), T("凭证号"), T("科目"), T("借方金额"), T("贷方金额")},
        {T("2024-03-05"), T("记"), T("1"), T("1002 银行存款"), N(100), E()},
        {E(), E(), E(), T("6001 主营业务收入"), E(), N(100)},
        {T("2024-04-02"), T("记"), T("1"), T("6602 管理费用"), N(70), E()},
        {E(), E(), E(), T("1001 库存现金"), E(), N(60)},  // unbalanced by 10
        {T("2024-04-03"), T("收"), T("1"), T("1002 银行存款"), N(5), E()},
        {E(), E(), E(), T("1122 应收账款"), E(), N(5)},
    };
    // Column 1 (凭证字) is left unmapped, so the word is picked up by its header and joined to the
    // number, giving 记-1.
    const recognition::MappingResult res =
        mapping(0, {{"voucher_date", 0}, {"voucher_no", 2}, {"subject", 3}, {"debit_amt", 4}, {"credit_amt", 5}});
    std::vector<Voucher> vs = vouchers(entries(rows, res));
    ASSERT_EQ(vs.size(), 3u);
    EXPECT_EQ(vs[0].no, "记-1");
    // With no period column, a voucher's period is the year and month of its date.
    EXPECT_EQ(vs[0].period, "2024-03");
    EXPECT_DOUBLE_EQ(vs[0].dr, 100);
    EXPECT_EQ(vs[1].no, "记-1");
    EXPECT_EQ(vs[1].period, "2024-04");
    EXPECT_DOUBLE_EQ(vs[1].cr, 60);
    EXPECT_EQ(vs[2].no, "收-1");
    // Debits total 175 and credits 165, so the second finding is the unbalanced-voucher list.
    // Because the journal spans two months, each listed number is prefixed with its period, as in
    // 2024-04 记-1.
    const std::string h = section(rows, res, "").body;
    EXPECT_EQ(kpis(h).front(), "凭证张数|3|张|blue");
    std::vector<std::string> f = findings(h);
    ASSERT_GE(f.size(), 2u);
    EXPECT_EQ(f[1], "bad|1 张凭证单张不平|凭证号：2024-04 记-1。单张凭证借贷必须相等，不平通常是漏行或串行。");

    // A period column of its own counts before the date's month.
    rows[0][1] = T("会计期间");
    rows[1][1] = T("2024.03");
    rows[3][1] = T("2024.03");  // booked in March's period although dated in April
    rows[5][1] = T("2024.04");
    vs = vouchers(entries(rows, res));
    // March's 1 now takes both the 03-05 and the 04-02 lines, since both carry period 2024.03,
    // with debit 100 + 70 = 170. The 04-03 line, in 2024.04, stays a second voucher.
    ASSERT_EQ(vs.size(), 2u);
    EXPECT_DOUBLE_EQ(vs[0].dr, 170);
}

TEST(VoucherColumns, FallbackColumnsReadTheComposedHeader) {
    // 借方/贷方 stand under 金额 in a two-row header; the header row found is the lower one.
    std::vector<Row> rows = {
        {T("凭证号"), T("科目名称"), T("金额"), E(), T("制单")},
        {E(), E(), T("借方"), T("贷方"), E()},
        {T("记-1"), T("1002 银行存款"), N(10), E(), T("甲")},
        {E(), T("6001 主营业务收入"), E(), N(10)},
    };
    // Nothing is mapped and the header row given is 1, the lower header row. 借方 and 贷方 must
    // therefore be read under the 金额 heading above them, and the other columns are found by header
    // text.
    JournalColumns c = _columns(rows, mapping(1, {}));
    EXPECT_EQ(c.no, 0);
    EXPECT_EQ(c.subject, 1);
    EXPECT_EQ(c.debit, 2);
    EXPECT_EQ(c.credit, 3);
    EXPECT_EQ(c.preparer, 4);
    std::vector<Entry> es = entries(rows, mapping(1, {}));
    ASSERT_EQ(es.size(), 2u);
    // The second line has a blank number cell, so it inherits 记-1 from the row above.
    EXPECT_EQ(es[1].no, "记-1");
}

TEST(VoucherSection, BodyFiguresFindingsAndTables) {
    // The company name carries markup, so the heading must escape it.
    report_kit::Section s = section(journal(), RES, "公司<1>");
    EXPECT_EQ(s.title, "账务体检");
    const std::string& h = s.body;
    EXPECT_NE(h.find("账务体检 <small>公司&lt;1&gt; · 3 张凭证 · 金额单位万元</small>"), std::string::npos);
    // Amounts are shown in 万元 with one decimal: 183000 / 10000 = 18.3. 182999.975 also rounds to
    // 18.3.
    EXPECT_EQ(kpis(h), (std::vector<std::string>{"凭证张数|3|张|blue", "分录行数|7|行|ink", "借方合计|18.3|万元|ink",
                                                 "贷方合计|18.3|万元|ink", "覆盖月份|1|个月|ink"}));
    // Totals differ by 0.025 yet count as balanced. Only 记-002 is listed as unbalanced (0.02 off);
    // 记-003 at 0.005 off is not.
    EXPECT_EQ(
        findings(h),
        (std::vector<std::string>{
            "good|借贷总额平衡|借贷各 18.3万，完全相等。",
            "bad|1 张凭证单张不平|凭证号：&lt;b&gt;记-002&lt;/b&gt;。单张凭证借贷必须相等，不平通常是漏行或串行。",
        }));
    EXPECT_NE(h.find("钱都记在哪些科目 <small>按借方发生额</small>"), std::string::npos);
    // These subject names must appear in this order. The first three follow their debit amounts of
    // 113000, 50000 and 20000.
    std::vector<std::string> order = {">应收账款<", ">应付账款<", ">管理费用<", ">主营业务收入<", ">库存现金<"};
    for (std::size_t i = 1; i < order.size(); ++i) {
        EXPECT_LT(h.find(order[i - 1]), h.find(order[i])) << order[i];
    }
    EXPECT_NE(h.find("11.3万"), std::string::npos);
    EXPECT_EQ(table_head(h, 0), "月份 | 借方发生额(万元)");
    // 11.3 + 5.0 + 2.0: the day-number date of 记-003 falls in March too.
    EXPECT_EQ(table_rows(h, 0), (std::vector<std::string>{"2024-03 | <span class=\"num\">18.3</span>"}));
    // One row per voucher with its debit in 万元. The markup in 记-002 is escaped like everywhere
    // else.
    EXPECT_EQ(table_head(h, 1), "凭证号 | 日期 | 制单人 | 借方(万元)");
    EXPECT_EQ(table_rows(h, 1),
              (std::vector<std::string>{
                  "记-001 | 2024-03-05 | 张三 | <span class=\"num\">11.3</span>",
                  "&lt;b&gt;记-002&lt;/b&gt; | 2024-03-06 | 张三 | <span class=\"num\">5.0</span>",
                  "记-003 | 2024-03-05 | 李四 | <span class=\"num\">2.0</span>",
              }));
    // No raw markup from a cell survives anywhere in the body.
    EXPECT_EQ(h.find("<b>记"), std::string::npos);
    EXPECT_NE(h.find("说明：一张凭证多行时"), std::string::npos);
}

// Vouchers given as (number, debit, credit), one line each, no preparer column.
std::vector<Row> simple(const std::vector<std::tuple<std::string, double, double>>& vs) {
    // Every voucher gets the same date, so all fall in one month, and there is no preparer column.
    std::vector<Row> rows = {{T("日期"), T("凭证号"), T("科目"), T("借方"), T("贷方")}};
    for (const auto& [no, dr, cr] : vs) {
        rows.push_back({T("2024-01-01"), Cell::text(no), T("1002 银行存款"), N(dr), N(cr)});
    }
    return rows;
}
const recognition::MappingResult SIMPLE =
    mapping(0, {{"voucher_date", 0}, {"voucher_no", 1}, {"subject", 2}, {"debit_amt", 3}, {"credit_amt", 4}});

// Renders the section without a company name and returns only its findings.
std::vector<std::string> found(const std::vector<Row>& rows, const recognition::MappingResult& res = SIMPLE) {
    return findings(section(rows, res, "").body);
}

TEST(VoucherFindings, TotalsAndUnbalancedVouchers) {
    // The totals check has a tolerance: 0.8 off (1000 vs 999.2) is balanced, while 1.5 off (10000
    // vs 9998.5) is not, even though both print 1.0万 and a 0.0万 difference at one decimal.
    EXPECT_EQ(found(simple({{"1", 1000, 999.2}}))[0], "good|借贷总额平衡|借贷各 0.1万，完全相等。");
    EXPECT_EQ(found(simple({{"1", 10000, 9998.5}}))[0],
              "bad|借贷总额不平|借方合计 1.0万，贷方合计 1.0万，差 0.0万。正常账套应完全相等，请让会计核对。");

    std::vector<std::tuple<std::string, double, double>> seven;
    // Seven vouchers, each with debit 100 and no credit, so every one is unbalanced.
    for (int i = 1; i <= 7; ++i) {
        seven.emplace_back("V" + std::to_string(i), 100, 0);
    }
    // The list names at most six numbers and adds an ellipsis when more are unbalanced.
    EXPECT_EQ(found(simple(seven))[1],
              "bad|7 张凭证单张不平|凭证号：V1、V2、V3、V4、V5、V6…。单张凭证借贷必须相等，不平通常是漏行或串行。");
    seven.pop_back();
    EXPECT_EQ(found(simple(seven))[1],
              "bad|6 张凭证单张不平|凭证号：V1、V2、V3、V4、V5、V6。单张凭证借贷必须相等，不平通常是漏行或串行。");
    // 0.005 off stays within the per-voucher tolerance and the totals balance, so the totals
    // finding is the only one.
    EXPECT_EQ(found(simple({{"1", 1000, 999.995}, {"2", 1000, 1000}})).size(), 1u);
}

TEST(VoucherFindings, OnePreparer) {
    std::vector<Row> rows = journal();
    // The text differs from 张三, so the journal now has two preparers.
    for (Row& r : rows) {
        if (r.size() > 6 && r[6] == T("李四")) {
            r[6] = T("<i>张三</i>");
        }
    }
    // Only the totals finding and the 记-002 finding remain.
    EXPECT_EQ(found(rows, RES).size(), 2u);  // two preparers: no finding
    for (Row& r : rows) {
        if (r.size() > 6 && r[6] == T("<i>张三</i>")) {
            r[6] = T("张三");
        }
    }
    // Renaming the preparer header to 录入人 still finds the column by keyword.
    rows[0][6] = T("录入人");  // found by keyword either way
    EXPECT_EQ(found(rows, RES).back(),
              "warn|全部由一人记账|张三 一人制单 7 行。缺少复核环节，建议至少做到制单与审核分离。");
    // A single line with one preparer already triggers the warning, and the preparer's markup is
    // escaped in the text.
    rows = {HEADER, {T("2024-01-01"), T("1"), T("x"), T("1001"), N(1), N(1), T("<i>王</i>")}};
    EXPECT_EQ(found(rows, RES).back(),
              "warn|全部由一人记账|&lt;i&gt;王&lt;/i&gt; 一人制单 1 行。缺少复核环节，建议至少做到制单与审核分离。");
}

TEST(VoucherFindings, LargeVoucherAgainstLowerMedian) {
    // Ten vouchers: one of 600000 and nine of 10000. The median is 10000, so the ratio is 60.
    std::vector<std::tuple<std::string, double, double>> vs = {{"big", 600000, 600000}};
    for (int i = 0; i < 9; ++i) {
        vs.emplace_back("v" + std::to_string(i), 10000, 10000);
    }
    EXPECT_EQ(found(simple(vs)).back(),
              "warn|存在异常大额凭证|最大一张 60.0万，是中位数（1.0万）的 60 倍。建议单独核对这几张的原始单据。");
    // The large-voucher check needs at least ten vouchers, so only the totals finding remains.
    vs.pop_back();  // nine vouchers: no check
    EXPECT_EQ(found(simple(vs)).size(), 1u);

    // An even count takes the lower middle value: 10,000 rather than 30,000 (ratio 100, not 33).
    vs = {{"big", 1000000, 1000000}};
    for (int i = 0; i < 9; ++i) {
        double v = i < 4 ? 30000 : 10000;
        vs.emplace_back("v" + std::to_string(i), v, v);
    }
    EXPECT_EQ(found(simple(vs)).back(),
              "warn|存在异常大额凭证|最大一张 100.0万，是中位数（1.0万）的 100 倍。建议单独核对这几张的原始单据。");
    // Exactly 50 times the median is not more than 50 times.
    vs = {{"big", 500000, 500000}};
    for (int i = 0; i < 9; ++i) {
        vs.emplace_back("v" + std::to_string(i), 10000, 10000);
    }
    EXPECT_EQ(found(simple(vs)).size(), 1u);
}

TEST(VoucherSection, WarningBlocksAndKeywordColumns) {
    const std::string no_cols = "warn|没读到分录|这份序时簿缺少「科目」或「借贷金额」列，暂时无法体检。";
    const std::string no_lines = "warn|没读到分录|这份序时簿里没有带金额的行。";
    struct Case {
        const char* what;
        std::vector<Row> rows;
        recognition::MappingResult res;
        std::string want;
    };
    // Every case ends with exactly one warning and no KPI cards. A sheet lacking a subject column,
    // or lacking debit/credit columns, gets no_cols; a plain 金额 column does not count. A sheet
    // with both columns but no line carrying an amount gets no_lines.
    const Case cases[] = {
        {"empty", {}, recognition::MappingResult{}, no_cols},
        {"no subject",
         {{T("日期"), T("凭证号"), T("借方"), T("贷方")}, {T("2024-01-01"), T("1"), N(1), N(1)}},
         mapping(0, {}),
         no_cols},
        {"no amounts",
         {{T("日期"), T("科目"), T("金额")}, {T("2024-01-01"), T("1001"), N(1)}},
         mapping(0, {}),
         no_cols},
        {"no amount lines",
         {HEADER, {T("2024-01-01"), T("1"), T("x"), T("1001"), N(0), T("—")}, {T("x")}},
         RES,
         no_lines},
        {"header only", {HEADER}, RES, no_lines},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string h = section(c.rows, c.res, "").body;
        EXPECT_EQ(findings(h), (std::vector<std::string>{c.want}));
        EXPECT_TRUE(kpis(h).empty());
    }

    // Columns found by keyword when detection mapped nothing; only a credit column is enough.
    std::vector<Row> rows = {{T("凭证日期"), T("凭证字"), T("会计科目名称"), T("贷方本币"), T("录入人")},
                             {T("2024年2月3日"), T("记-7"), T("6001 主营业务收入"), T("（500）"), T("赵六")}};
    // Nothing is mapped, so every column is found by keyword. The 凭证字 column holds 记-7 and serves
    // as the number. An amount in full-width parentheses, （500）, is read as -500.
    std::vector<Entry> es = entries(rows, mapping(0, {}));
    ASSERT_EQ(es.size(), 1u);
    EXPECT_EQ(es[0].no, "记-7");
    EXPECT_EQ(es[0].by, "赵六");
    EXPECT_DOUBLE_EQ(es[0].cr, -500);
    // The date written as 2024年2月3日 still yields one month covered.
    EXPECT_EQ(kpis(section(rows, mapping(0, {}), "").body).back(), "覆盖月份|1|个月|ink");

    // build wraps the section into a full page whose footer names the given place.
    std::string page = build(journal(), RES, "华东");
    EXPECT_NE(page.find("由「华东」本地生成 · 账务体检"), std::string::npos);
}

}  // namespace
}  // namespace suiheng::reports::voucher
