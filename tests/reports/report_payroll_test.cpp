/*
 * Tests the payroll report: how `_classify_cols` sorts headers into pay buckets, how `people`
 * turns sheet rows into per-person figures, and how `section` and `build` render those figures as
 * HTML. Sheets are built from probe cells (`T` text, `N` number, `E` empty), and
 * `mapping(header_row, {field, column})` stands in for recognition. The checks read the rendered
 * HTML back through the probe parsers `kpis`, `findings`, `table_head` and `table_rows`.
 * `payroll_sheet` with `RES` is the shared fixture for the person and section tests.
 */
#include "reports/report_payroll.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "reports/support/biz_probe.h"

namespace suiheng::reports::payroll {
namespace {

using namespace probe;

// Checks that a header matching several keyword groups goes to the first group in precedence
// order, and that identifiers, counts and totals never land in a bucket.
TEST(PayrollClassify, BucketsInPrecedenceOrderAndNeverSummedHeaders) {
    // In this header list, 序号 and 姓名 go nowhere, and 基本工资 becomes the only detail column.
    Columns c = _classify_cols(
        {"序号", "姓名", "基本工资", "月度奖金", "加/值班费", "卫生费", "过节费", "高温费", "个人部分(社保)", "扣减"});
    // Bucket values are column indexes within the header list, so 个人部分(社保) at position 8 gives
    // {8}.
    EXPECT_EQ(c.buckets["社保公积金"], (std::vector<int>{8}));
    EXPECT_EQ(c.buckets["奖金绩效"], (std::vector<int>{3}));
    EXPECT_EQ(c.buckets["补贴津贴"], (std::vector<int>{4, 5, 6, 7}));
    EXPECT_EQ(c.buckets["扣款"], (std::vector<int>{9}));
    // Detail keeps (column, header text) pairs for base-pay columns that fall into none of the
    // four named buckets.
    EXPECT_EQ(c.detail, (std::vector<std::pair<int, std::string>>{{2, "基本工资"}}));

    struct Case {
        const char* header;
        const char* bucket;  // "" = skipped, "基本及其他" = detail column
    };
    // The last two cases are an empty header and 姓名 followed by a full-width space; both must be
    // skipped.
    const Case cases[] = {
        {"医疗补贴", "社保公积金"},  // social insurance comes before allowances
        {"住房公积金", "社保公积金"},
        {"代扣个税", "扣款"},
        {"罚款", "扣款"},
        {"年终奖", "奖金绩效"},
        {"销售提成", "奖金绩效"},
        {"餐补", "补贴津贴"},
        {"岗位", "基本及其他"},
        {"个人所得税", "扣款"},
        {"劳动保险金", "社保公积金"},
        {"养老保险", "社保公积金"},
        {"失业保险", "社保公积金"},
        {"绩效扣款", "扣款"},
        {"出勤工资", "基本及其他"},
        // Identifiers, counts and totals are never added to a bucket.
        {"工号", ""},
        {"员工编号", ""},
        {"身份证号", ""},
        {"银行账号", ""},
        {"电话", ""},
        {"出勤天数", ""},
        {"应发合计", ""},
        {"应发工资合计", ""},
        {"实发合计", ""},
        {"扣款合计", ""},
        {"小计", ""},
        {"实 发 工 资", ""},
        {"应发工资", ""},
        {"合计", ""},
        {"备注", ""},
        {"部门", ""},
        {"", ""},
        {"姓名　", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.header);
        // Each header is classified alone, so a correct result has at most one bucket key or one
        // detail entry.
        Columns one = _classify_cols({k.header});
        std::string got;
        // With a single header there is at most one key, so `got` ends as that key, or stays empty
        // when nothing matched.
        for (const auto& [bucket, cols] : one.buckets) {
            got = bucket;
        }
        if (!one.detail.empty()) {
            // Cases that expect 基本及其他 pass only if `BASIC` holds that text.
            got = std::string(BASIC);
        }
        EXPECT_EQ(got, k.bucket);
        // Also fails if one header is counted in a bucket and as a detail column at the same time.
        EXPECT_LE(one.buckets.size() + one.detail.size(), 1u);
    }
}

// 序号, 姓名, 工号, 基本工资, 月度奖金, 加/值班费, 个人部分(社保), 扣减, 应发工资, 备注 under a title row.
const recognition::MappingResult RES = mapping(1, {{"emp_name", 1}, {"salary", 3}});

// Row 0 is a title and row 1 the header (`RES` uses header row 1). Of the data rows, only 张三, 李四
// and 王五 are expected as people. The 合计 lines, the line with no name, the line too short to reach
// the name column, and 零工 (0 and "abc") are all dropped.
std::vector<Row> payroll_sheet() {
    return {
        {T("某公司 2024年12月工资表")},
        {T("序号"), T("姓名"), T("工号"), T("基本工资"), T("月度奖金"), T("加/值班费"), T("个人部分(社保)"), T("扣减"),
         T("应发工资"), T("备注")},
        {N(1), T("张三"), T("A01"), N(6000), N(1000), N(500), N(800), N(200), N(7500), T("")},
        {N(2), T(" 李四 "), N(7), T("4,993"), E(), E(), E(), E(), N(5000)},  // 应发工资 stands as it is
        {E(), T("合计"), E(), N(10993), N(1000), N(500), N(800), N(200)},
        {E(), T("合计人数"), E(), N(2)},  // a total word: no person
        {E(), E(), E(), N(99999)},
        {N(3)},  // does not reach the name column
        {N(4), T("零工"), E(), N(0), T("abc")},
        {N(5), T("<script>王五</script>"), E(), N(3000)},
    };
}

TEST(PayrollPeople, BucketsPerPerson) {
    // `people` yields people in sheet order, not in the cost order that the section uses.
    std::vector<Person> ps = people(payroll_sheet(), RES);
    ASSERT_EQ(ps.size(), 3u);
    EXPECT_EQ(ps[0].name, "张三");
    EXPECT_DOUBLE_EQ(ps[0].gross, 7500);
    // net = gross − social − deductions = 7,500 − 800 − 200 = 6,500.
    EXPECT_DOUBLE_EQ(ps[0].net, 6500);
    // cost = gross + social = 7,500 + 800 = 8,300, which matches the ranking's "应发 + 社保公积金".
    EXPECT_DOUBLE_EQ(ps[0].cost, 8300);
    EXPECT_DOUBLE_EQ(ps[0].social, 800);
    EXPECT_DOUBLE_EQ(ps[0].bonus, 1000);
    EXPECT_DOUBLE_EQ(ps[0].allow, 500);
    EXPECT_DOUBLE_EQ(ps[0].deduct, 200);
    // The surrounding spaces of " 李四 " are trimmed.
    EXPECT_EQ(ps[1].name, "李四");
    // The 应发工资 column wins over the parts: the text "4,993" in 基本工资 would give 4,993, not 5,000.
    EXPECT_DOUBLE_EQ(ps[1].gross, 5000);
    // The name is kept raw here; escaping happens only when the section is rendered.
    EXPECT_EQ(ps[2].name, "<script>王五</script>");
    EXPECT_DOUBLE_EQ(ps[2].cost, 3000);
}

TEST(PayrollPeople, RealExportColumns) {
    // A two-row header with 金额 under every pay column (the header row found is the lower one, so
    // 姓名 stands only in the composed header), identifier columns holding numbers, total columns
    // beside their parts, and a 本页合计 line.
    std::vector<Row> rows = {
        {T("序号"), T("姓名"), T("身份证号"), T("银行账号"), T("基本工资"), T("绩效"), T("应发合计"), T("劳动保险金"),
         T("个人所得税"), T("扣款合计"), T("实发")},
        {E(), E(), E(), E(), T("金额"), T("金额"), T("金额"), T("金额"), T("金额"), T("金额"), T("金额")},
        {N(1), T("张三"), N(110101199001011234.0), N(6222020200112233.0), N(8000), N(2000), N(10000), N(1050), N(290),
         N(1340), N(8660)},
        {N(2), T("李四"), N(110101199202023456.0), N(6222020200445566.0), N(5000), N(0), N(5000), N(525), N(0), N(525),
         N(4475)},
        {E(), T("本页合计"), E(), E(), N(13000), N(2000), N(15000), N(1575), N(290), N(1865), N(13135)},
    };
    // Header row 1 is the lower 金额 row, so `people` must read the composed two-row header text to
    // find 基本工资, 应发合计 and the rest.
    const recognition::MappingResult res = mapping(1, {{"salary", 4}});
    std::vector<Person> ps = people(rows, res);
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_EQ(ps[0].name, "张三");
    // Adding all numbers would give 8,000 + 2,000 + 10,000 plus the ID and account numbers; the
    // total column is taken as it stands.
    EXPECT_DOUBLE_EQ(ps[0].gross, 10000);  // the 应发合计 column, not parts + total + identifiers
    EXPECT_DOUBLE_EQ(ps[0].bonus, 2000);
    EXPECT_DOUBLE_EQ(ps[0].social, 1050);  // 劳动保险金 is social insurance, withheld
    EXPECT_DOUBLE_EQ(ps[0].deduct, 290);   // 个人所得税 is a deduction, never pay
    // Read from the 实发 column; it also equals 10,000 − 1,050 − 290.
    EXPECT_DOUBLE_EQ(ps[0].net, 8660);
    EXPECT_DOUBLE_EQ(ps[1].gross, 5000);
    EXPECT_DOUBLE_EQ(ps[1].net, 4475);
    const std::string h = section(rows, res, "").body;
    // The 本页合计 line is not a person, so the count stays 2.
    EXPECT_EQ(kpis(h)[0], "在册人数|2|人|blue");
    // 13,000 + … gives 15,000 yuan in gross, which is shown as 1.5 万元 (divided by 10,000).
    EXPECT_EQ(kpis(h)[1], "应发合计|1.5|万元|ink");
}

// A person paid on two lines (two departments) is one person; 个税 is withheld tax.
TEST(PayrollPeople, OnePersonOnTwoLines) {
    struct Case {
        const char* what;
        std::vector<Row> rows;
        std::vector<std::string> names;
        std::vector<double> gross;
    } cases[] = {
        {"same ID number in two departments",
         {{T("部门"), T("姓名"), T("身份证号"), T("基本工资"), T("个人所得税"), T("实发工资")},
          {T("销售部"), T("韦嘉树"), T("44010019900101123X"), N(6000), N(30), N(5970)},
          {T("售后部"), T("韦嘉树"), T("44010019900101123X"), N(1200), N(0), N(1200)},
          {T("售后部"), T("房书阅"), T("440100199202021234"), N(5000), N(0), N(5000)}},
         {"韦嘉树", "房书阅"},
         {7200, 5000}},
        {"same name, different ID numbers: two people",
         {{T("姓名"), T("身份证号"), T("基本工资")},
          {T("张伟"), T("440100199001011111"), N(6000)},
          {T("张伟"), T("440100198001012222"), N(5000)}},
         {"张伟", "张伟"},
         {6000, 5000}},
        {"no ID column: the name tells",
         {{T("姓名"), T("基本工资"), T("加班费")}, {T("甲"), N(5000), N(0)}, {T("甲"), N(0), N(800)}},
         {"甲"},
         {5800}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The name sits in column 1 when the sheet starts with 部门, and in column 0 otherwise; the
        // header is row 0 in every case.
        const recognition::MappingResult res = mapping(0, {{"emp_name", c.rows[0][0].text_view() == "部门" ? 1 : 0}});
        std::vector<Person> ps = people(c.rows, res);
        // Merged rows: 6,000 + 1,200 = 7,200 for the shared ID number, and 5,000 + 800 = 5,800 for
        // the shared name when no ID column exists. Different ID numbers keep two people named 张伟.
        ASSERT_EQ(ps.size(), c.names.size());
        for (std::size_t i = 0; i < ps.size(); ++i) {
            EXPECT_EQ(ps[i].name, c.names[i]);
            EXPECT_DOUBLE_EQ(ps[i].gross, c.gross[i]);
        }
    }
    // The merged person's tax and net pay add up; the cards show them.
    const Case& two = cases[0];
    std::vector<Person> ps = people(two.rows, mapping(0, {{"emp_name", 1}}));
    // Tax 30 + 0 and net 5,970 + 1,200 = 7,170 are summed over the merged lines.
    EXPECT_DOUBLE_EQ(ps[0].tax, 30);
    EXPECT_DOUBLE_EQ(ps[0].net, 7170);
    std::vector<std::string> cards = kpis(section(two.rows, mapping(0, {{"emp_name", 1}}), "").body);
    // Three data lines give two people after the merge.
    EXPECT_EQ(cards.front(), "在册人数|2|人|blue");
    EXPECT_NE(std::find(cards.begin(), cards.end(), "代扣个税|30|元|ink"), cards.end());
}

TEST(PayrollPeople, NameColumnFallbacks) {
    std::vector<Row> rows = {{T("工号"), T("员工姓名"), T("基本工资")}, {T("A1"), T("甲"), N(100)}};
    // Not mapped: the first header holding 姓名.
    std::vector<Person> ps = people(rows, mapping(0, {{"salary", 2}}));
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_EQ(ps[0].name, "甲");
    // No such header: column 0.
    rows = {{T("人员"), T("基本工资")}, {T("乙"), N(100)}};
    ps = people(rows, mapping(0, {{"salary", 1}}));
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_EQ(ps[0].name, "乙");
}

TEST(PayrollSection, BodyFiguresRankingAndTable) {
    // The company text "公司<1>" must come out escaped in the subtitle.
    report_kit::Section s = section(payroll_sheet(), RES, "公司<1>");
    EXPECT_EQ(s.title, "人力成本");
    const std::string& h = s.body;
    EXPECT_NE(h.find("人力成本体检 <small>公司&lt;1&gt; · 3 人 · 金额单位元</small>"), std::string::npos);
    EXPECT_EQ(kpis(h),
              (std::vector<std::string>{"在册人数|3|人|blue", "应发合计|1.6|万元|ink", "企业总成本|1.6|万元|warn",
                                        "人均应发|5,167|元/月|ink", "社保公积金|0.1|万元|ink", "实发合计|1.4|万元|ink",
                                        "代扣合计|0.1|万元|ink"}));
    // 800 / 15,500 = 5.16%, shown as 5.2%. This is below the 8% line that `PayrollFindings` shows,
    // so it warns.
    EXPECT_EQ(findings(h), (std::vector<std::string>{
                               "warn|社保占比偏低|社保公积金合计 0.1万，仅占应发工资 5.2%。通常企业侧负担在 25%~35% "
                               "之间；若按最低基数缴纳，存在补缴风险。"}));
    EXPECT_NE(h.find("人力成本排行 <small>按企业总成本（应发 + 社保公积金）</small>"), std::string::npos);
    // 张三's cost of 8,300 appears in the ranking with one decimal.
    EXPECT_NE(h.find("8,300.0元"), std::string::npos);
    // Ranking and table by cost, highest first.
    EXPECT_LT(h.find(">张三<"), h.find(">李四<"));
    EXPECT_LT(h.find(">李四<"), h.find(">&lt;script&gt;王五&lt;/script&gt;<"));
    EXPECT_EQ(table_head(h, 0), "姓名 | 应发 | 奖金绩效 | 补贴 | 社保公积金 | 扣款 | 实发 | 企业总成本");
    std::vector<std::string> rows = table_rows(h, 0);
    ASSERT_EQ(rows.size(), 3u);
    auto num = [](const char* v) { return std::string("<span class=\"num\">") + v + "</span>"; };
    // The table columns run 应发, 奖金绩效, 补贴, 社保公积金, 扣款, 实发, 企业总成本, each wrapped in a num span.
    EXPECT_EQ(rows[0], "张三 | " + num("7,500") + " | " + num("1,000") + " | " + num("500") + " | " + num("800") +
                           " | " + num("200") + " | " + num("6,500") + " | " + num("8,300"));
    EXPECT_EQ(rows[2].substr(0, rows[2].find(" | ")), "&lt;script&gt;王五&lt;/script&gt;");
    // No raw script tag may reach the body; the name appears only escaped.
    EXPECT_EQ(h.find("<script>"), std::string::npos);
    EXPECT_NE(h.find("口径：应发 = 基本及其他 + 奖金绩效 + 补贴津贴（表中有「应发合计」列时直接取该列，实发同理）；"),
              std::string::npos);
}

// A sheet of people given as (basic, bonus, social).
std::vector<Row> staff(const std::vector<std::array<double, 3>>& pay) {
    // Columns are 0 name, 1 basic, 2 bonus and 3 social. The header's 社保 is expected to fall into
    // the social bucket.
    std::vector<Row> rows = {{T("姓名"), T("基本工资"), T("绩效"), T("社保")}};
    for (std::size_t i = 0; i < pay.size(); ++i) {
        // Names are 员工0, 员工1 and so on, so each row is a distinct person.
        rows.push_back({Cell::text("员工" + std::to_string(i)), N(pay[i][0]), N(pay[i][1]), N(pay[i][2])});
    }
    return rows;
}

// The cases pin the thresholds. Social below 8% warns, while exactly 8.0% is normal. Bonus above
// 40% of gross warns, while exactly 40% does not. The top 3 by cost warn on concentration with
// five people: 3 × 11,000 / 35,200 = 93.8%. With four people there is no concentration finding
// even at 96.8%.
TEST(PayrollFindings, Checks) {
    const recognition::MappingResult res = mapping(0, {{"emp_name", 0}});
    struct Case {
        const char* what;
        std::vector<std::array<double, 3>> pay;
        std::vector<std::string> found;
    };
    const Case cases[] = {
        {"no social insurance",
         {{10000, 0, 0}},
         {"bad|没有社保记录|这份表里没有社保/"
          "公积金列。若确实未缴，属于用工合规风险，一旦员工投诉需补缴并可能加收滞纳金。"}},
        {"exactly 8%", {{10000, 0, 800}}, {"good|社保占比正常|社保公积金占应发工资 8.0%。"}},
        {"below 8%",
         {{10000, 0, 700}},
         {"warn|社保占比偏低|社保公积金合计 0.1万，仅占应发工资 7.0%。通常企业侧负担在 25%~35% "
          "之间；若按最低基数缴纳，存在补缴风险。"}},
        {"five people, three hold most",
         {{10000, 0, 1000}, {10000, 0, 1000}, {10000, 0, 1000}, {1000, 0, 100}, {1000, 0, 100}},
         {"good|社保占比正常|社保公积金占应发工资 10.0%。",
          "warn|薪酬高度集中|成本最高的 3 人占了总人力成本的 93.8%。核心岗位依赖度高，建议考虑关键人风险。"}},
        {"four people never concentrated",
         {{10000, 0, 1000}, {10000, 0, 1000}, {10000, 0, 1000}, {1000, 0, 100}},
         {"good|社保占比正常|社保公积金占应发工资 10.0%。"}},
        {"bonus above 40%",
         {{5000, 5000, 1000}},
         {"good|社保占比正常|社保公积金占应发工资 10.0%。",
          "warn|浮动薪酬占比高|奖金绩效占应发 50.0%，固定与浮动比例失衡时，淡季人力成本压不下来、旺季又留不住人。"}},
        {"bonus at 40%", {{6000, 4000, 1000}}, {"good|社保占比正常|社保公积金占应发工资 10.0%。"}},
        {"social only", {{0, 0, 500}}, {}},  // kept as a person, but no gross pay to judge against
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // `staff` gives header row 0, matching `res`.
        std::string h = section(staff(c.pay), res, "").body;
        EXPECT_EQ(findings(h), c.found);
        // The 老板必看的结论 heading appears exactly when there is at least one finding.
        EXPECT_EQ(h.find("老板必看的结论") != std::string::npos, !c.found.empty());
    }
    // Without social insurance the fifth card is left out; net pay equal to gross withholds nothing.
    EXPECT_EQ(kpis(section(staff({{10000, 0, 0}}), res, "").body).size(), 5u);
}

TEST(PayrollSection, WarningBlockWhenNobodyIsRead) {
    const std::string warning =
        "warn|没读到人员数据|这份工资表的结构比较特别，暂时抽不出每个人的金额。可以把文件发给我们适配。";
    // Each case yields no person: an empty sheet, a header only, no amount column, a header row
    // past the end, only a text amount beside a total line, and a name column outside the row.
    const std::pair<std::vector<Row>, recognition::MappingResult> cases[] = {
        {{}, recognition::MappingResult{}},
        {{{T("姓名"), T("基本工资")}}, mapping(0, {{"emp_name", 0}})},
        {{{T("姓名"), T("部门")}, {T("甲"), T("财务")}}, mapping(0, {{"emp_name", 0}})},
        {{{T("姓名"), T("基本工资")}, {T("甲"), N(100)}}, mapping(5, {{"emp_name", 0}})},  // header beyond the sheet
        {{{T("姓名"), T("基本工资")}, {T("甲"), T("abc")}, {T("合计"), N(100)}}, mapping(0, {{"emp_name", 0}})},
        {{{T("姓名"), T("基本工资")}, {T("甲"), N(100)}}, mapping(0, {{"emp_name", 7}})},  // name column missing
    };
    for (const auto& [rows, res] : cases) {
        std::string h = section(rows, res, "").body;
        EXPECT_EQ(findings(h), (std::vector<std::string>{warning}));
        // The normal 体检 heading must be absent; only the warning block renders.
        EXPECT_EQ(h.find("人力成本体检"), std::string::npos);
    }
    // Even with no rows, `build` renders a page whose footer names the given source.
    std::string page = build({}, recognition::MappingResult{}, "华东");
    EXPECT_NE(page.find("由「华东」本地生成 · 人力成本"), std::string::npos);
}

}  // namespace
}  // namespace suiheng::reports::payroll
