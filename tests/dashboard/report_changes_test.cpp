// The 变化 tab: findings on what changed between two imports, the KPI cards, the stored form.

#include "dashboard/report_changes.h"

#include <gtest/gtest.h>
#include "base/fs_path.h"

namespace ch = suiheng::dashboard::changes;

namespace {

// Builds a snapshot whose ar, overdue and o21 KPIs are the sums of its customer lines, so tests
// only state the lines. The lines and stock are then moved in.
ch::Snapshot snap(const std::string& period, std::vector<ch::ArLine> ar, std::vector<ch::StockItem> stock = {}) {
    ch::Snapshot s;
    s.period = period;
    double bal = 0, over = 0, o21 = 0;
    for (const ch::ArLine& a : ar) {
        bal += a.bal;
        over += a.over;
        o21 += a.o21;
    }
    s.kpis = {{"ar", bal}, {"overdue", over}, {"o21", o21}};
    s.ar = std::move(ar);
    s.stock = std::move(stock);
    return s;
}

// Flattens findings to "tone|tag|text" lines so that one search checks all three parts at once.
std::string joined(const std::vector<suiheng::report_kit::Finding>& fs) {
    std::string out;
    for (const auto& f : fs) {
        out += f.tone + "|" + f.tag + "|" + f.text + "\n";
    }
    return out;
}

TEST(ChangeFindings, OverdueGrowthNamesTheDebtorsBehindIt) {
    ch::Snapshot prev = snap("2024-11", {{"佛山华盛贸易有限公司", 1000000, 200000, 100000},
                                         {"宁波瑞丰塑料", 500000, 0, 0},
                                         {"东莞明川", 300000, 50000, 0}});
    ch::Snapshot now = snap("2024-12", {{"佛山华盛贸易有限公司", 1200000, 601000, 300000},
                                        {"宁波瑞丰塑料", 500000, 220000, 0},
                                        {"东莞明川", 100000, 0, 0},
                                        {"新客户甲", 80000, 0, 0}});
    // Overdue totals go from 250,000 to 821,000, a rise of 571,000. 华盛 rose by 401,000 and 瑞丰 by
    // 220,000.
    std::vector<suiheng::report_kit::Finding> f = ch::change_findings(now, prev);
    std::string text = joined(f);
    // +571,000 in all: 华盛 +40.1万, 瑞丰 +22.0万; 明川's fall is not a cause of a rise.
    EXPECT_NE(text.find("bad|应收超期|应收超期比上月多 57.1万，主要来自佛山华盛贸易有限公司（+40.1万）、宁波瑞丰塑料（+22.0万）。"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("bad|新增超期客户|1 家客户上月还没有超期，本期出现超期：宁波瑞丰塑料（22.0万）。"), std::string::npos)
        << text;
    // 明川's overdue falls from 50,000 to zero, which is a recovery; 新客户甲 has no overdue and
    // produces no finding.
    EXPECT_NE(text.find("good|超期已收回|1 家客户的超期款已收回：东莞明川（原超期 5.0万）。"), std::string::npos) << text;
    // Most pressing first.
    ASSERT_GE(f.size(), 3u);
    EXPECT_EQ(f.front().tone, "bad");
    EXPECT_EQ(f.back().tone, "good");
}

TEST(ChangeFindings, NamesAreMatchedAsCompaniesAndPeriodsNeedNotBeConsecutive) {
    // suiheng::path_from_utf8("华盛贸易有限公司") and "华盛贸易" are one company: the legal form does not split it.
    ch::Snapshot prev = snap("2024-09", {{"华盛贸易有限公司", 100000, 100000, 0}});
    ch::Snapshot now = snap("2024-12", {{"华盛贸易", 100000, 150000, 0}});
    std::string text = joined(ch::change_findings(now, prev));
    // The periods are three months apart, so the text names the earlier period with 上期 rather than
    // 上月.
    EXPECT_NE(text.find("应收超期比上期（2024-09）多 5.0万，主要来自华盛贸易（+5.0万）"), std::string::npos) << text;
    // Because the two names match, the customer is not reported as newly overdue.
    EXPECT_EQ(text.find("新增超期客户"), std::string::npos) << text;
}

TEST(ChangeFindings, StockThatCrossedSixtyDaysAndQuietPeriods) {
    ch::Snapshot prev = snap("2024-11", {}, {{"PP-5090T", 300000, 0}, {"ABS-757", 200000, 50000}});
    // Only PP-5090T moves from no 60-day stock to 80,000. ABS-757 already had some, and the new PE
    // item has none.
    ch::Snapshot now = snap("2024-12", {}, {{"PP-5090T", 300000, 80000}, {"ABS-757", 200000, 90000}, {"PE-新品", 1000, 0}});
    std::string text = joined(ch::change_findings(now, prev));
    EXPECT_NE(text.find("warn|库存变老|1 项库存本期滑入 60 天以上，共 8.0万：PP-5090T（8.0万）。"), std::string::npos)
        << text;

    // Nothing moved: no findings, and the tab says so.
    std::vector<ch::Snapshot> all{prev, prev};
    // The copy keeps prev's figures and changes only the period, so every figure is equal.
    all[1].period = "2024-12";
    EXPECT_TRUE(ch::change_findings(all[1], prev).empty());
    std::optional<suiheng::report_kit::Section> tab = ch::section(all[1], all);
    ASSERT_TRUE(tab);
    EXPECT_NE(tab->body.find("基本持平"), std::string::npos);
}

TEST(ChangesTab, OnlyWithAnEarlierPeriodAndWithCardsColouredForTheOwner) {
    ch::Snapshot prev = snap("2024-11", {{"甲", 1000000, 100000, 0}});
    prev.kpis.push_back({"revenue", 5000000});
    ch::Snapshot now = snap("2024-12", {{"甲", 900000, 300000, 0}});
    now.kpis.push_back({"revenue", 6000000});
    // A single snapshot gives no tab, since there is no earlier period to compare.
    EXPECT_FALSE(ch::section(prev, {prev}).has_value());

    std::optional<suiheng::report_kit::Section> tab = ch::section(now, {prev, now});
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->title, "变化");
    // More overdue is bad (red), more revenue is good (green), a lower balance is good.
    EXPECT_NE(tab->body.find("上月 10.0 · <b class=\"t-bad\">▲ 20.0</b>"), std::string::npos) << tab->body;
    EXPECT_NE(tab->body.find("上月 500.0 · <b class=\"t-good\">▲ 100.0</b>"), std::string::npos);
    EXPECT_NE(tab->body.find("上月 100.0 · <b class=\"t-good\">▼ 10.0</b>"), std::string::npos);
    // Trends need two periods of a figure.
    EXPECT_NE(tab->body.find("历次导入趋势"), std::string::npos);
}

TEST(ChangesTab, NamesFromTheBooksAreEscaped) {
    ch::Snapshot prev = snap("2024-11", {{"<script>alert(1)</script>", 100000, 0, 0}});
    ch::Snapshot now = snap("2024-12", {{"<script>alert(1)</script>", 100000, 90000, 0}});
    std::optional<suiheng::report_kit::Section> tab = ch::section(now, {prev, now});
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->body.find("<script>"), std::string::npos);
    EXPECT_NE(tab->body.find("&lt;script&gt;"), std::string::npos);
}

TEST(Snapshot, SurvivesItsJsonAndRefusesOtherText) {
    ch::Snapshot s = snap("2024-12", {{"甲", 100, 50, 20}}, {{"PP", 300, 100}});
    s.kpis.push_back({"revenue", 12345.5});
    s.monthly = {{"2024-11", 10.5, 0.1}, {"2024-12", 12.0, 0.12}};
    s.d.period = "2024-12";
    // The round trip has to keep the period, KPIs, lines, stock, monthly rows and the nested
    // d.period.
    std::optional<ch::Snapshot> back = ch::from_json(ch::to_json(s));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->period, "2024-12");
    EXPECT_EQ(back->kpi("revenue"), 12345.5);
    // The overdue KPI here comes from snap's summed lines, not from an explicit push.
    EXPECT_EQ(back->kpi("overdue"), 50);
    ASSERT_EQ(back->ar.size(), 1u);
    EXPECT_EQ(back->ar[0].o21, 20);
    ASSERT_EQ(back->stock.size(), 1u);
    EXPECT_EQ(back->stock[0].d60, 100);
    ASSERT_EQ(back->monthly.size(), 2u);
    EXPECT_EQ(back->monthly[1].month, "2024-12");
    EXPECT_EQ(back->d.period, "2024-12");

    // Empty text, an array, an object without fields, an unknown version, truncated JSON and plain
    // text are each rejected.
    for (const char* bad : {"", "[]", "{}", R"({"v":99,"period":"2030-01"})", "{\"v\":1", "not json"}) {
        EXPECT_FALSE(ch::from_json(bad).has_value()) << bad;
    }
}

}  // namespace
