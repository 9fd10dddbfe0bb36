/*
 * Checks how ar::aggregate turns receivable sheet rows into per-customer Risk records and sheet
 * totals, and how section and build render them as an HTML report. Each sheet is a vector of Rows
 * built with the probe helpers, with the header in row 0, plus a mapping from field names to
 * column indices. The cases cover skipped total lines, repeated customer figures counted once,
 * risk levels and their boundaries, aging buckets standing in for overdue columns, escaping of
 * customer names and the 30-row table cut.
 */
#include "reports/report_ar.h"

#include <gtest/gtest.h>

#include "reports/support/biz_probe.h"

namespace suiheng::reports::ar {
namespace {

using namespace probe;

// customer, balance, overdue, overdue21, credit, times
const recognition::MappingResult RES =
    mapping(0, {{"customer", 0}, {"balance", 1}, {"overdue", 2}, {"overdue21", 3}, {"credit", 4}, {"times", 5}});

// A null name leaves the customer cell empty.
Row line(const char* name, double bal, double ov, double o21, double cr, double tm) {
    return {name ? T(name) : E(), N(bal), N(ov), N(o21), N(cr), N(tm)};
}

// Shared sheet for the aggregate and section tests: repeated customers, an advance, total and
// subtotal lines, nameless lines and a script-like name.
std::vector<Row> sheet() {
    return {
        {T("客户名称"), T("应收余额"), T("超期金额"), T("超期金额(21天以上"), T("信用额度"), T("近一年总超期次数")},
        line("甲公司", 300000, 50000, 0, 200000, 3),  // customer-level overdue repeated on each line
        line("甲公司", 200000, 50000, 0, 200000, 4.9),
        line("乙公司", 100000, 20000, 1000000, 0, 0),  // line-level amounts
        line("乙公司", 50000, 30000, 0, 0, 0),
        line("乙公司", 0, 20000, 0, 0, 0),
        line("丙公司", -8000, 0, 0, 0, 0),
        line("合计", 9999999, 999999, 0, 0, 0),
        line(nullptr, 0, 0, 0, 0, 0),
        line(nullptr, 5000, 0, 0, 0, 0),
        line("丁公司", 2000000, 1500000, 1000000.01, 3000000, 20),
        line("<script>alert(1)</script>公司", 10000, 0, 0, 5000, 0),
        line("华东小计", 1, 1, 1, 0, 0),
        line("华南 总计", 1, 1, 1, 0, 0),
        line("甲公司", 0, 50000, 0, 0, 2),  // the same customer further down
        line("戊公司", 80000, 0, 0, 100000, 4.9),
        line("己公司", 10000, 0, 0, 0, 5),
    };
}

TEST(ArAggregate, GroupsMergesAndRatesCustomers) {
    Aggregate a = aggregate(sheet(), RES);
    // The total adds positive balances only, 500000 + 150000 + 5000 + 2000000 + 10000 + 80000 +
    // 10000. 丙's −8000 becomes prepayment, and the 合计, 小计 and 总计 lines are skipped. Overdue is 甲's
    // 50000 once, plus 乙's 70000 and 丁's 1500000.
    EXPECT_DOUBLE_EQ(a.total, 2755000);
    EXPECT_DOUBLE_EQ(a.over, 1620000);
    // od21 adds 乙's 1000000 and 丁's 1000000.01.
    EXPECT_DOUBLE_EQ(a.od21, 2000000.01);
    EXPECT_DOUBLE_EQ(a.prepay, 8000);

    struct Want {
        const char* name;
        double bal, ov, o21, cr;
        long long tm;
        bool ol;
        const char* lvl;
    };
    // Records keep first-appearance order. Times take the largest line, truncated, so 甲's 3, 4.9
    // and 2 give 4. ol means the balance exceeds a nonzero credit limit.
    const Want want[] = {
        {"甲公司", 500000, 50000, 0, 200000, 4, true, "高危"},
        {"乙公司", 150000, 70000, 1000000, 0, 0, false, "关注"},  // exactly HIGH_RISK_O21 is not above it
        {"丙公司", 0, 0, 0, 0, 0, false, "正常"},                 // an advance
        {"（未填）", 5000, 0, 0, 0, 0, false, "正常"},
        {"丁公司", 2000000, 1500000, 1000000.01, 3000000, 20, false, "高危"},
        {"<script>alert(1)</script>公司", 10000, 0, 0, 5000, 0, true, "高危"},
        {"戊公司", 80000, 0, 0, 100000, 4, false, "正常"},  // 4.9 occurrences read as 4
        {"己公司", 10000, 0, 0, 0, 5, false, "关注"},
    };
    ASSERT_EQ(a.risk.size(), std::size(want));
    for (std::size_t i = 0; i < a.risk.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        const Risk& r = a.risk[i];
        EXPECT_EQ(r.name, want[i].name);
        EXPECT_DOUBLE_EQ(r.bal, want[i].bal);
        EXPECT_DOUBLE_EQ(r.ov, want[i].ov);
        EXPECT_DOUBLE_EQ(r.o21, want[i].o21);
        EXPECT_DOUBLE_EQ(r.cr, want[i].cr);
        EXPECT_EQ(r.tm, want[i].tm);
        EXPECT_EQ(r.ol, want[i].ol);
        EXPECT_EQ(r.lvl, want[i].lvl);
    }
}

TEST(ArAggregate, EqualInvoicesStaySeparate) {
    // Per-invoice lines: two invoices of the same amount are two amounts; the same invoice listed
    // twice (a repeated line) is one.
    std::vector<Row> rows = {
        {T("客户名称"), T("发票号码"), T("开票日期"), T("应收余额"), T("超期金额"), T("超期金额(21天以上")},
        {T("甲公司"), T("00112233"), T("2024-09-01"), N(30000), N(30000), N(30000)},
        {T("甲公司"), T("00112234"), T("2024-09-15"), N(30000), N(30000), N(30000)},
        {T("乙公司"), T("00112240"), T("2024-10-08"), N(12000), N(12000), N(0)},
        {T("乙公司"), T("00112240"), T("2024-10-08"), N(0), N(12000), N(0)},
    };
    const recognition::MappingResult res =
        mapping(0, {{"customer", 0}, {"balance", 3}, {"overdue", 4}, {"overdue21", 5}});
    // 甲's equal overdue on two invoice numbers adds up to 60000, while 乙's repeated invoice line
    // counts its 12000 once.
    Aggregate a = aggregate(rows, res);
    ASSERT_EQ(a.risk.size(), 2u);
    EXPECT_DOUBLE_EQ(a.risk[0].ov, 60000);
    EXPECT_DOUBLE_EQ(a.risk[0].o21, 60000);
    EXPECT_DOUBLE_EQ(a.risk[1].ov, 12000);
    EXPECT_DOUBLE_EQ(a.over, 72000);

    // A date alone identifies the invoice too.
    for (Row& r : rows) {
        // With the invoice column blanked, the dates in column 2 still tell 甲's two invoices apart
        // and match 乙's two lines.
        r[1] = E();
    }
    rows[0][1] = T("单据号");
    a = aggregate(rows, res);
    EXPECT_DOUBLE_EQ(a.risk[0].ov, 60000);
    EXPECT_DOUBLE_EQ(a.risk[1].ov, 12000);
}

// The cases pin these level rules: 高危 for more than 1000000 over 21 days, for 20 times, or for a
// balance above a nonzero credit limit; 关注 for any overdue or from 5 times; otherwise 正常.
// Fractional times are truncated before comparing, so 4.9 stays 正常.
TEST(ArAggregate, LevelBoundaries) {
    struct Case {
        double bal, ov, o21, cr, tm;
        const char* lvl;
    } cases[] = {
        {10, 0, 1000000, 0, 0, "正常"}, {10, 0, 1000000.01, 0, 0, "高危"}, {10, 0, 0, 0, 4.9, "正常"},
        {10, 0, 0, 0, 5, "关注"},       {10, 0, 0, 0, 20, "高危"},         {10, 1, 0, 0, 0, "关注"},
        {1e9, 0, 0, 0, 0, "正常"},  // a credit limit of 0 never makes a customer over it
        {101, 0, 0, 100, 0, "高危"},    {100, 0, 0, 100, 0, "正常"},
    };
    for (const Case& c : cases) {
        // Each case builds its own one-customer sheet, read through RES.
        std::vector<Row> rows = {{T("客户"), T("余额"), T("超期"), T("21天"), T("授信"), T("超期次数")},
                                 line("甲", c.bal, c.ov, c.o21, c.cr, c.tm)};
        Aggregate a = aggregate(rows, RES);
        ASSERT_EQ(a.risk.size(), 1u);
        EXPECT_EQ(a.risk[0].lvl, c.lvl) << c.bal << " " << c.ov << " " << c.o21 << " " << c.cr << " " << c.tm;
    }
}

TEST(ArAggregate, OddInput) {
    // No customer column mapped: column 0 is the customer; texts with separators read as numbers;
    // short rows read as empty.
    recognition::MappingResult res = mapping(0, {{"balance", 1}, {"overdue", 2}});
    // Full-width parentheses negate too, and the name is trimmed.
    std::vector<Row> rows = {{T("名称"), T("余额"), T("超期")},
                             {T(" 甲 "), T("1,234.5"), T("（100）")},
                             {T("乙")},
                             {},
                             {E(), T("abc"), E()}};
    Aggregate a = aggregate(rows, res);
    // 乙's line has nothing in the mapped columns: no record.
    ASSERT_EQ(a.risk.size(), 1u);
    EXPECT_EQ(a.risk[0].name, "甲");
    EXPECT_DOUBLE_EQ(a.risk[0].bal, 1234.5);
    EXPECT_DOUBLE_EQ(a.risk[0].ov, -100);
    EXPECT_DOUBLE_EQ(a.total, 1234.5);

    // No rows and an empty mapping give no records and zero totals.
    Aggregate none = aggregate({}, recognition::MappingResult{});
    EXPECT_TRUE(none.risk.empty());
    EXPECT_EQ(none.total, 0);
}

TEST(ArSection, BodyFiguresFindingsAndTable) {
    // Figures print in 万: 2755000 is 275.5, and overdue 1620000 is 162.0, 58.8% of the total. The
    // level groups sum balances: 高危 is 50 + 200 + 1 = 251.0, 关注 is 15 + 1 = 16.0, and 正常 is 0 +
    // 0.5 + 8 = 8.5.
    report_kit::Section s = section(sheet(), RES, "测试<公司>");
    EXPECT_EQ(s.title, "应收坏账");
    const std::string& h = s.body;
    EXPECT_NE(h.find("应收坏账风险 <small>测试&lt;公司&gt; · 8 家客户 · 超期 162.0万</small>"), std::string::npos);
    EXPECT_EQ(kpis(h), (std::vector<std::string>{"应收总额|275.5|万元|blue", "超期总额|162.0|万元|bad",
                                                 "21天以上超期|200.0|万元|bad", "高危客户|3|家|bad"}));
    // Names in the over-limit finding are cut to 12 characters before escaping; the table cuts
    // them at 22.
    EXPECT_EQ(findings(h), (std::vector<std::string>{
                               "bad|头号坏账|丁公司 欠 200.0万，其中超期 150.0万，近一年超期 20 次，建议停货+催收。",
                               "bad|超授信交易|2 "
                               "家客户欠款已超过授信额度仍在发货：甲公司(欠50.0万&gt;授信20.0万)、&lt;script&gt;aler(欠1.0万&gt;"
                               "授信0.5万)，建议系统硬卡点。",
                               "warn|超期占比高|超期 162.0万，占应收 58.8%，回款拖累现金，加快催收。",
                           }));
    EXPECT_NE(h.find("高危 3家 · 251.0万"), std::string::npos);
    EXPECT_NE(h.find("关注 2家 · 16.0万"), std::string::npos);
    EXPECT_NE(h.find("正常 3家 · 8.5万"), std::string::npos);
    EXPECT_EQ(table_head(h, 0), "客户 | 账户余额 | 超期 | 21天+ | 授信额度 | 超期次 | 评级");
    // Rows sort by overdue, largest first, with ties kept in first-appearance order; ⚠ marks a
    // credit limit the balance exceeds.
    std::vector<std::string> rows = table_rows(h, 0);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0], "丁公司 | 200.0 | 150.0 | 100.0 | 300.0 | 20 | <b style=\"color:var(--bad)\">高危</b>");
    EXPECT_EQ(rows[1], "乙公司 | 15.0 | 7.0 | 100.0 | 0.0 | 0 | <b style=\"color:var(--warn)\">关注</b>");
    EXPECT_EQ(rows[2], "甲公司 | 50.0 | 5.0 | 0.0 | 20.0⚠ | 4 | <b style=\"color:var(--bad)\">高危</b>");
    EXPECT_EQ(rows[3], "丙公司 | 0.0 | 0.0 | 0.0 | 0.0 | 0 | <b style=\"color:var(--good)\">正常</b>");
    EXPECT_EQ(rows[5],
              "&lt;script&gt;alert(1)&lt;/scri | 1.0 | 0.0 | 0.0 | 0.5⚠ | 0 | "
              "<b style=\"color:var(--bad)\">高危</b>");
    // No raw script tag survives in the body.
    EXPECT_EQ(h.find("<script>"), std::string::npos);
    EXPECT_LT(h.find("应收体检结论 · 老板必看"), h.find("应收风险分布"));
    EXPECT_LT(h.find("应收风险分布"), h.find("坏账风险名单 TOP30"));
}

TEST(ArAggregate, AgingBucketsStandInForOverdueColumns) {
    // No overdue column: what is older than 30 days is overdue, buckets from 61 days overdue more
    // than 21 days; 31-60天 is overdue but not 21 days over. Year and month buckets by their days.
    const std::vector<Row> rows = {
        {T("客户名称"), T("应收账款余额"), T("账龄30天以内"), T("账龄31-60天"), T("账龄61-90天"), T("账龄180天以上")},
        {T("甲公司"), N(1000), N(100), N(200), N(300), N(400)},
        {T("乙公司"), N(500), N(500), T("-"), E(), E()},
        {T("合计"), N(1500), N(600), N(200), N(300), N(400)},
    };
    const Aggregate a = aggregate(rows, mapping(0, {{"customer", 0}, {"balance", 1}}));
    EXPECT_TRUE(a.from_buckets);
    EXPECT_DOUBLE_EQ(a.total, 1500);
    // Traced: 甲's buckets older than 30 days give 200 + 300 + 400 = 900 overdue, and those from 61
    // days give 300 + 400 = 700. 乙's dash and empty cells read as 0, and the total comes from the
    // balance column, with 合计 skipped.
    EXPECT_DOUBLE_EQ(a.over, 900);
    EXPECT_DOUBLE_EQ(a.od21, 700);
    ASSERT_EQ(a.risk.size(), 2u);
    EXPECT_EQ(a.risk[0].lvl, "关注");
    EXPECT_EQ(a.risk[1].lvl, "正常");
    EXPECT_NE(section(rows, mapping(0, {{"customer", 0}, {"balance", 1}}), "某公司").body.find("表中只有账龄段"),
              std::string::npos);

    const std::vector<Row> years = {
        {T("客户"), T("1年以内"), T("1-2年"), T("3-6个月"), T("3年以上")},
        {T("甲公司"), N(10), N(20), N(40), N(30)},
    };
    const Aggregate y = aggregate(years, mapping(0, {{"customer", 0}}));
    EXPECT_DOUBLE_EQ(y.total, 100);  // no balance column: the buckets add up to it
    // The 1-2 year, 3-6 month and over-3-year buckets, 20 + 40 + 30, are overdue; the
    // within-one-year 10 is not.
    EXPECT_DOUBLE_EQ(y.over, 90);
    EXPECT_DOUBLE_EQ(y.od21, 90);

    // With its own overdue columns the sheet's figures stand and buckets are not read.
    EXPECT_FALSE(aggregate(sheet(), RES).from_buckets);
}

TEST(ArSection, EmptySheetAndCut) {
    // An empty sheet still renders the subtitle and a zero KPI.
    report_kit::Section s = section({}, recognition::MappingResult{}, "空");
    EXPECT_TRUE(findings(s.body).empty());
    EXPECT_TRUE(table_rows(s.body, 0).empty());
    EXPECT_NE(s.body.find("空 · 0 家客户 · 超期 0.0万"), std::string::npos);
    EXPECT_EQ(kpis(s.body)[0], "应收总额|0.0|万元|blue");

    // Thirty-one customers: the table stops at 30; names cut to 22 characters.
    std::vector<Row> rows = {{T("客户"), T("余额"), T("超期"), T("21天"), T("授信"), T("次数")}};
    std::string long_name = "一二三四五六七八九十一二三四五六七八九十一二三四";
    for (int i = 0; i < 31; ++i) {
        std::string name = i == 0 ? long_name : "客户" + std::to_string(i);
        // Overdue of 31 − i makes the long name sort first, so row 0 shows its cut.
        rows.push_back({Cell::text(name), N(100), N(31 - i), N(0), N(0), N(0)});
    }
    std::string h = section(rows, RES, "公司").body;
    std::vector<std::string> t = table_rows(h, 0);
    ASSERT_EQ(t.size(), 30u);
    EXPECT_EQ(t[0].substr(0, t[0].find(" | ")), "一二三四五六七八九十一二三四五六七八九十一二");
}

TEST(ArBuild, PageSubtitle) {
    // build wraps the section in a page whose subtitle names the company.
    std::string page = build(sheet(), RES, "华东");
    EXPECT_NE(page.find("由「华东」应收账龄本地生成 · 坏账风险视图"), std::string::npos);
    EXPECT_NE(page.find("坏账风险名单 TOP30"), std::string::npos);
}

}  // namespace
}  // namespace suiheng::reports::ar
