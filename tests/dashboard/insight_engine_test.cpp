// The rule base: each rule's trigger and its boundary, the exact texts, the severity sort, the
// number helpers, the JSON record and the console entry.

#include "dashboard/insight_engine.h"

#include <gtest/gtest.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include "base/fs_path.h"
#include "support/portable.h"

namespace suiheng::dashboard::insight {
namespace {

Num I(long long n) {
    return Num::integer(n);
}
Num R(double x) {
    return Num::real(x);
}

// The ledger is filled by position; the texts checked below read 100 rows and 8 loss orders from
// the first and sixth values, and gross profit 20.0万 from the fourth.
D with_ledger(double loss_rate, double gross_rate = 20.0, double revenue = 100.0) {
    D d;
    d.ledger = {I(100), R(revenue), R(80.0), R(20.0), R(gross_rate), I(8), R(loss_rate)};
    return d;
}

// Keeps the order of the findings, so sorting can be checked by topic.
std::vector<std::string> topics(const std::vector<Finding>& fs) {
    std::vector<std::string> out;
    for (const Finding& f : fs) {
        out.push_back(f.topic);
    }
    return out;
}

// Returns the first finding of the topic, or nullptr; the pointer points into fs, so fs must
// outlive it.
const Finding* find(const std::vector<Finding>& fs, const std::string& topic) {
    for (const Finding& f : fs) {
        if (f.topic == topic) {
            return &f;
        }
    }
    return nullptr;
}

// every_n turns a percentage into "one in N": 100 ÷ rate, with ties going to even and a floor of
// 2, and nothing for a zero or negative rate; 5.9 gives 16.95, so 17.
TEST(InsightNumbers, EveryNShareOfAndWan) {
    EXPECT_EQ(every_n(0), std::nullopt);
    EXPECT_EQ(every_n(-3), std::nullopt);
    EXPECT_EQ(every_n(8.0), 12);  // 12.5 goes to the even 12
    EXPECT_EQ(every_n(60), 2);    // 1.67 rounds to 2
    EXPECT_EQ(every_n(90), 2);    // 1.1 would be 1: at least 2
    EXPECT_EQ(every_n(40), 2);    // 2.5 goes to the even 2
    EXPECT_EQ(every_n(5.9), 17);

    // share_of gives part ÷ whole as a whole percent with ties to even, and nothing for a zero
    // whole; 1 of 3 is 33.3, so 33.
    EXPECT_EQ(share_of(1, 0), std::nullopt);
    EXPECT_EQ(share_of(49.5, 100), 50);  // the tie goes to the even 50
    EXPECT_EQ(share_of(48.5, 100), 48);
    EXPECT_EQ(share_of(1, 3), 33);

    const std::vector<std::pair<double, std::string>> cases = {
        // The kit's money form, as the cards print the same figure: one decimal, no 亿, no "-0.0".
        {9999.6, "9,999.6万"}, {10000, "10,000.0万"}, {-12345, "-12,345.0万"}, {12345.65, "12,345.6万"},
        {123.4, "123.4万"},    {2.5, "2.5万"},       {3.5, "3.5万"},        {-0.04, "0.0万"},
    };
    for (const auto& [x, text] : cases) {
        EXPECT_EQ(wan(x), text) << x;
    }
    EXPECT_EQ(wan(Num()), "—");
}

// plain prints an integer bare and a real with at least one decimal, keeping every digit needed,
// so 0.1 + 0.2 shows in full; a null prints a dash.
TEST(InsightNumbers, PlainFormKeepsCountsAndDecimalsApart) {
    EXPECT_EQ(plain(I(12)), "12");
    EXPECT_EQ(plain(R(8.0)), "8.0");
    EXPECT_EQ(plain(R(12.35)), "12.35");
    EXPECT_EQ(plain(R(0.1 + 0.2)), "0.30000000000000004");
    EXPECT_EQ(plain(Num()), "—");
}

TEST(InsightRules, LossBleedingThresholdsAndTexts) {
    // 7.9 stays quiet and 8.0 fires: the loss rule starts at a loss rate of 8.0.
    EXPECT_TRUE(rules(with_ledger(7.9)).empty());

    std::vector<Finding> y = rules(with_ledger(8.0));
    ASSERT_EQ(y.size(), 1u);
    // A record that does not say what the loss orders were claims no cause.
    EXPECT_EQ(y[0], (Finding{"yellow", "亏损失血", "每 12 单就有 1 单在赔钱",
                             "100 笔生意里 8 笔毛利为负（亏损单占比 8.0%）。",
                             "定一条「最低毛利红线」，低于红线的订单必须审批才能成交。",
                             "逐笔台账：每单收入−成本<0 计一笔亏损（退货单列），共 8/100 笔。", std::nullopt}));

    // Below-cost selling is named only when it makes most of the loss.
    struct Mix {
        double below;
        long long zero, returns;
        const char* detail;
        std::optional<std::string> impact;
    } mixes[] = {
        {9, 0, 0, "100 笔生意里 8 笔亏钱（亏损单占比 8.0%），低于成本售出的亏损 9.0万，占亏损的 90.0%。",
         "亏损几乎全来自低于成本的售价，不是费用或税的问题。"},
        {6, 0, 0, "100 笔生意里 8 笔亏钱（亏损单占比 8.0%），低于成本售出的亏损 6.0万，占亏损的 60.0%。",
         "亏损大半来自低于成本的售价。"},
        {5, 3, 0, "100 笔生意里 8 笔毛利为负（亏损单占比 8.0%），其中 3 笔是零价出库（无收入有成本）。", std::nullopt},
        {2, 6, 4,
         "100 笔生意里 8 笔毛利为负（亏损单占比 8.0%），其中 6 笔是零价出库（无收入有成本）。另有退货 4 笔，"
         "单独计数，不算亏损单。",
         std::nullopt},
    };
    // With the loss set to 10, a below-cost loss of 9 is 90% and 6 is 60%, which gives the two
    // impact texts; 5 (50%) and 2 (20%) are not most, so the detail falls back to the
    // negative-margin form that names zero-price orders and returns.
    for (const Mix& m : mixes) {
        D d = with_ledger(8.0);
        d.ledger.lossAmt = R(10);
        d.ledger.belowLoss = R(m.below);
        d.ledger.zeroOrders = I(m.zero);
        d.ledger.returns = I(m.returns);
        Finding f = rules(d)[0];
        EXPECT_EQ(f.detail, m.detail) << m.below;
        EXPECT_EQ(f.impact, m.impact) << m.below;
        // The record keeps the mix through a file.
        EXPECT_EQ(rules(*d_from_json(d_to_json(d)))[0], f);
    }

    // Red starts at 15.0; 14.9 stays yellow.
    EXPECT_EQ(rules(with_ledger(15.0))[0].sev, "red");
    EXPECT_EQ(rules(with_ledger(14.9))[0].sev, "yellow");
    // 100 ÷ 60 = 1.67, which rounds to 2.
    EXPECT_EQ(rules(with_ledger(60))[0].headline, "每 2 单就有 1 单在赔钱");
}

TEST(InsightRules, ThinMarginNeedsRevenue) {
    // A loss rate of 0 keeps the loss rule quiet, so only the margin finding is left; the 12.35%
    // rate prints as 12.3% and 12 块.
    std::vector<Finding> fs = rules(with_ledger(0, 12.35, 5433.6));
    ASSERT_EQ(fs.size(), 1u);
    EXPECT_EQ(fs[0], (Finding{"yellow", "毛利过薄", "整体毛利率只有 12.3%，卖 100 块只赚 12 块",
                              "营收 5,433.6万、毛利 20.0万，稍有费用波动就可能由盈转亏。",
                              "按客户/产品拆毛利，砍掉长期低于均线的低质订单，把产能让给高毛利单。",
                              "会计毛利 20.0万 ÷ 营收 5,433.6万 = 12.3%。", std::nullopt}));
    // A gross rate of 15.0 no longer counts as thin.
    EXPECT_TRUE(rules(with_ledger(0, 15.0)).empty());

    // The zero ledger of an import without sales raises neither ledger rule.
    D zero;
    // All-integer zeros, unlike D{} below, whose values are null; neither raises a ledger finding.
    zero.ledger = {I(0), I(0), I(0), I(0), I(0), I(0), I(0)};
    EXPECT_TRUE(rules(zero).empty());
    EXPECT_TRUE(rules(D{}).empty());
}

TEST(InsightRules, WorstBadDebtNeedsUncoveredOverdue) {
    D d;
    // Each entry reads name, net balance, amount over 21 days, credit limit, times overdue and an
    // action text; an empty action falls back to the rule's own advice.
    d.ar = {{"甲", R(900), R(800), R(2000), I(1), ""},  // covered by its limit: not a candidate
            {"乙", R(900), R(800), R(0), I(4), ""},
            {"丙", R(950), R(800), R(0), I(2), "先谈分期"},  // same d21: the earlier one wins
            {"丁", R(600), R(499.9), R(0), I(9), ""}};
    std::vector<Finding> fs = rules(d);
    const Finding* f = find(fs, "头号坏账");
    ASSERT_NE(f, nullptr);
    // The candidate is the uncovered debtor with the largest amount over 21 days: 乙's 800 beats
    // 丁's 499.9, and 甲 is skipped because its limit of 2000 covers it.
    EXPECT_EQ(
        *f, (Finding{"red", "头号坏账", "乙 欠 900.0万，几乎全部超期",
                     "其中 800.0万 已超 21 天，授信额度为 0，近一年超期 4 次。", "立即停货 + 法务催收，回款前不再发货。",
                     "应收账龄表：账户净额、21天以上超期额、信用额度、历史超期次数。",
                     "这是最可能变成坏账、真正吃掉利润的一笔。"}));

    D over_limit;
    over_limit.ar = {{"戊", R(1200), R(700), R(1000), I(3), "先谈分期"}};
    fs = rules(over_limit);
    f = find(fs, "头号坏账");
    ASSERT_NE(f, nullptr);
    // A net balance of 1200 above a limit of 1000 turns the credit clause into "已超授信" with the
    // limit shown, and the entry's own action text replaces the default.
    EXPECT_EQ(f->detail, "其中 700.0万 已超 21 天，已超授信（授信仅 1,000.0万），近一年超期 3 次。");
    EXPECT_EQ(f->action, "先谈分期");
    // "Nearly all overdue" needs at least 80% of the balance over 21 days: 700 of 1200 is not.
    EXPECT_EQ(f->headline, "戊 欠 1,200.0万，超期 21 天以上的占 58.3%");
    // 960 of 1200 is exactly 80%, which counts as nearly all.
    over_limit.ar[0].d21 = R(960);
    EXPECT_EQ(find(rules(over_limit), "头号坏账")->headline, "戊 欠 1,200.0万，几乎全部超期");
}

// Five customers owe 101 to 105 against a limit of 100; the one with a limit of 0 is not counted,
// so the headline says 5 among six entries.
TEST(InsightRules, TradingBeyondCreditListsThreeThenEtc) {
    D d;
    for (int i = 1; i <= 5; ++i) {
        d.ar.push_back({"客户" + std::to_string(i), R(100.0 + i), R(0), R(100), I(0), ""});
    }
    d.ar.push_back({"无授信", R(500), R(0), R(0), I(0), ""});
    const Finding* f = nullptr;
    std::vector<Finding> fs = rules(d);
    f = find(fs, "超授信交易");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->sev, "red");
    EXPECT_EQ(f->headline, "有 5 家客户欠款已超过授信额度，仍在继续发货");
    EXPECT_EQ(f->detail, "客户1(欠101.0万>授信100.0万)、客户2(欠102.0万>授信100.0万)、客户3(欠103.0万>授信100.0万)等");
    EXPECT_EQ(f->impact, std::nullopt);

    // With exactly three entries over the limit, the list ends without 等.
    d.ar.resize(3);
    fs = rules(d);
    EXPECT_EQ(find(fs, "超授信交易")->detail,
              "客户1(欠101.0万>授信100.0万)、客户2(欠102.0万>授信100.0万)、客户3(欠103.0万>授信100.0万)");
}

// Names join across spellings: 乙贸易有限公司 as customer, 乙贸易（集团） as supplier and 乙贸易 as debtor; 其他小额供应商
// matches no one despite its 999.
TEST(InsightRules, ThreeWayPartyJoinsSpellingsAndOrdersBySupplierAmount) {
    D d;
    d.custTop = {{"乙贸易有限公司", R(800), R(50), R(6.3), I(3)}, {"丙实业有限公司", R(500), R(20), R(4.0), I(2)}};
    d.domSuppliers = {{"丙实业", R(90)}, {"乙贸易（集团）", R(300)}, {"其他小额供应商", R(999)}};
    d.ar = {{"乙贸易", R(900), R(100), R(0), I(1), ""}, {"丙实业有限公司", R(60), R(0), R(50), I(0), ""}};
    std::vector<Finding> fs = rules(d);
    std::vector<Finding> three;
    for (const Finding& f : fs) {
        if (f.topic == "关联方三向绑定") {
            three.push_back(f);
        }
    }
    // The findings follow the supplier amount, 300 before 90, and 丙 reads as over credit because
    // it owes 60 against a limit of 50.
    ASSERT_EQ(three.size(), 2u);
    EXPECT_EQ(three[0].headline, "乙贸易有限公司 同时是你的大客户、大供应商、高危欠款户");
    EXPECT_EQ(three[0].detail, "作为客户赚 50.0万；作为供应商采购 300.0万；作为欠款户欠 900.0万。");
    // Nothing overdue: a debtor, not a high-risk one.
    EXPECT_EQ(three[1].headline, "丙实业有限公司 同时是你的大客户、大供应商、欠款户");
    EXPECT_EQ(three[1].detail, "作为客户赚 20.0万；作为供应商采购 90.0万；作为欠款户欠 60.0万，已超授信。");

    // Both companies are customer and supplier: the two-sided finding follows the linking order.
    const Finding* both = find(fs, "购销两栖");
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(both->headline, "有 2 家公司既是你的客户又是你的供应商");
    EXPECT_EQ(both->detail, "乙贸易有限公司、丙实业有限公司——购销双向的对手方要重点盯，防对敲、利益输送。");

    // three_way_parties gives the joined records themselves; supp points at the matched supplier
    // entry, kept under its own spelling.
    std::vector<Party> parties = three_way_parties(d);
    ASSERT_EQ(parties.size(), 2u);
    EXPECT_EQ(parties[0].supp->name, "乙贸易（集团）");
}

TEST(InsightRules, BuyerAndSellerNeedsTwoAndListsFour) {
    D d;
    d.domSuppliers = {{"甲公司", R(1)}};
    d.custLoss = {{"甲有限公司", R(10), R(-1), R(-10.0), I(1)}};
    // A single customer and supplier pair is not enough: the rule needs two.
    EXPECT_EQ(find(rules(d), "购销两栖"), nullptr);

    D many;
    for (const char* n : {"甲", "乙", "丙", "丁", "戊"}) {
        many.custTop.push_back({std::string(n) + "厂", R(10), R(1), R(10.0), I(1)});
        many.domSuppliers.push_back({std::string(n) + "厂", R(1)});
    }
    std::vector<Finding> fs = rules(many);
    const Finding* f = find(fs, "购销两栖");
    ASSERT_NE(f, nullptr);
    // With five matches, four are listed and then 等.
    EXPECT_EQ(f->detail, "甲厂、乙厂、丙厂、丁厂等——购销双向的对手方要重点盯，防对敲、利益输送。");
}

// 甲 at 2999.9 is below the revenue threshold; 乙 and 丙 both qualify, but only the first match is
// reported; 丁 at a 3.0% rate does not fire.
TEST(InsightRules, VolumeChannelFirstMatchOnly) {
    D d;
    d.custTop = {{"甲", R(2999.9), R(10), R(0.3), I(1)},
                 {"乙", R(3000), R(60), R(2.0), I(5)},
                 {"丙", R(5000), R(100), R(2.0), I(5)}};
    std::vector<Finding> fs = rules(d);
    ASSERT_EQ(fs.size(), 1u);
    EXPECT_EQ(fs[0].headline, "乙 销售 3,000.0万，但毛利率只有 2.0%——是通道，不是利润");
    EXPECT_EQ(fs[0].detail, "卖了这么多只赚 60.0万，别被销售额规模误导。");
    d.custTop = {{"丁", R(3000), R(90), R(3.0), I(1)}};
    EXPECT_TRUE(rules(d).empty());
}

TEST(InsightRules, UnhedgedFxReadsTheFirstMatchingKpi) {
    D d;
    // The first KPI whose name holds 未锁汇 is read, so 外贸采购 is skipped; when that first match is 0,
    // the later 未锁汇2 of 100 is not consulted.
    d.kpis = {{"外贸采购", R(999)}, {"外贸未锁汇", R(123.4)}, {"未锁汇2", R(1)}};
    std::vector<Finding> fs = rules(d);
    ASSERT_EQ(fs.size(), 1u);
    EXPECT_EQ(fs[0].headline, "外贸 123.4万美元合同 100% 没锁汇，人民币每波动 1% ≈ 盈亏 8.5万");
    d.kpis = {{"外贸未锁汇", R(0.0)}, {"未锁汇2", R(100)}};
    EXPECT_TRUE(rules(d).empty());
}

TEST(InsightRules, StockSedimentAtHalf) {
    D d;
    // Pairs read as stock total and amount over 60 days: 49.5 of 100.0 fires, 48.5 of 100 gives 48
    // and does not, and a zero total gives no share.
    d.inventory = {{R(60), R(40)}, {R(40), R(9.5)}};
    std::vector<Finding> fs = rules(d);
    ASSERT_EQ(fs.size(), 1u);
    EXPECT_EQ(fs[0].headline, "库存 100.0万 里有 49.5% 库龄超 60 天，压着 49.5万 现金");  // the trigger rounds 49.5 to 50 (even)
    d.inventory = {{R(100), R(48.5)}};
    EXPECT_TRUE(rules(d).empty());
    d.inventory = {{R(0), R(0)}};
    EXPECT_TRUE(rules(d).empty());
}

TEST(InsightRules, ConcentrationAndSlowCollection) {
    D d;
    // The top-10 share fires at 40 and not at 39; the slow tail fires at 45 days, shown as 45 ÷ 30
    // = 1.5 months, and not at 44.9.
    d.abc = Abc{I(40)};
    d.collect = Collect{I(45), I(120), R(20.5)};
    std::vector<Finding> fs = rules(d);
    ASSERT_EQ(fs.size(), 2u);
    EXPECT_EQ(fs[0].headline, "前 10 大客户占了 40.0% 的销售，鸡蛋放在太少的篮子里");
    EXPECT_EQ(fs[0].basis, "帕累托 ABC：TOP10 销售占比 40.0%。");
    EXPECT_EQ(fs[1].headline, "最慢的 10% 客户要 45 天才回款（约 1.5 个月），最长 120 天");
    EXPECT_EQ(fs[1].detail, "平均回款 20.5 天看着不错，但长尾把现金拖住了。");
    d.abc = Abc{I(39)};
    d.collect = Collect{R(44.9), I(120), I(3)};
    EXPECT_TRUE(rules(d).empty());
}

// Findings are sorted red before yellow, and rules of the same colour keep their rule order.
TEST(InsightRules, SortsBySeverityKeepingRuleOrder) {
    D d = with_ledger(10.0, 10.0);                    // yellow loss, yellow margin
    d.ar = {{"甲", R(200), R(0), R(100), I(0), ""}};  // red beyond credit
    d.abc = Abc{I(80)};
    std::vector<Finding> fs = rules(d);
    EXPECT_EQ(topics(fs), (std::vector<std::string>{"超授信交易", "亏损失血", "毛利过薄", "客户集中度"}));
    d.ledger.lossRate = R(16.0);  // now red: it comes first, before the credit finding (rule order)
    EXPECT_EQ(topics(rules(d)), (std::vector<std::string>{"亏损失血", "超授信交易", "毛利过薄", "客户集中度"}));
}

TEST(InsightJson, ReadsTypesAndToleratesOddValues) {
    // A non-number revenue becomes null, a non-object debtor entry is dropped, a non-string name
    // becomes empty, an array for abc means no abc, and an object for kpis gives none.
    std::optional<D> d = d_from_json(R"({"ledger":{"rows":10,"lossRate":8,"lossOrders":1,"revenue":"x"},
        "ar":[1,{"name":5,"net":600,"d21":600,"credit":null}],"abc":[],"kpis":{"a":1}})");
    ASSERT_TRUE(d);
    EXPECT_EQ(plain(d->ledger.lossRate), "8");  // a whole number in the file prints as one
    EXPECT_TRUE(d->ledger.revenue.null());
    ASSERT_EQ(d->ar.size(), 1u);
    EXPECT_EQ(d->ar[0].name, "");
    EXPECT_FALSE(d->abc);
    EXPECT_TRUE(d->kpis.empty());
    std::vector<Finding> fs = rules(*d);
    ASSERT_EQ(fs.size(), 2u);
    // A null credit prints as 0 and the missing overdue count as a dash; the red debt finding
    // sorts ahead of the yellow loss.
    EXPECT_EQ(fs[0].detail, "其中 600.0万 已超 21 天，授信额度为 0，近一年超期 — 次。");
    EXPECT_EQ(fs[1].detail, "10 笔生意里 1 笔毛利为负（亏损单占比 8.0%）。");

    // The top level must be an object; broken or empty text gives nothing, while a leading UTF-8
    // byte-order mark is accepted.
    EXPECT_FALSE(d_from_json("[1,2]"));
    EXPECT_FALSE(d_from_json("{broken"));
    EXPECT_FALSE(d_from_json(""));
    EXPECT_TRUE(d_from_json("\xEF\xBB\xBF{}"));
}

// Every section of the record is set, so the findings compare over a full round trip through
// d_to_json and d_from_json.
TEST(InsightJson, RoundTripGivesTheSameFindings) {
    D d = with_ledger(9.5, 11.0);
    d.period = "本期";
    d.custTop = {{"乙贸易有限公司", R(3100), R(50), R(1.6), I(3)}};
    d.ar = {{"乙贸易", R(900), R(800), R(0), I(3), "停货"}};
    d.domSuppliers = {{"乙贸易（集团）", R(300)}};
    d.kpis = {{"外贸未锁汇", R(12.5)}};
    d.inventory = {{R(10), R(6)}};
    d.abc = Abc{I(70)};
    std::optional<D> back = d_from_json(d_to_json(d));
    ASSERT_TRUE(back);
    EXPECT_EQ(rules(*back), rules(d));
    EXPECT_EQ(back->period, "本期");
}

TEST(InsightConsole, PrintoutLayoutAndFindingsFile) {
    // Only the first finding has a seventh text; the printout adds its ¥ line just for that one,
    // and the JSON leaves out the field when it is absent.
    std::vector<Finding> fs = {{"red", "甲", "头", "细", "做", "据", "钱"},
                               {"yellow", "乙", "头2", "细2", "做2", "据2"}};
    std::string text = report_text(fs, "本期");
    const std::string eq(70, '='), dash(70, '-');
    EXPECT_EQ(text, "\n" + eq + "\n  经营体检结论 · 本期  （共 2 条，按严重度排序）\n" + eq +
                        "\n\n🔴 1. 【甲】头\n    \u3000 细\n    → 建议：做\n    ⓘ 依据：据\n    ¥ 钱\n"
                        "\n🟡 2. 【乙】头2\n    \u3000 细2\n    → 建议：做2\n    ⓘ 依据：据2\n"
                        "\n" +
                        dash + "\n  出血级(红) 1 条，需老板本周处理；其余为关注级。\n");
    EXPECT_EQ(findings_to_json({fs[1]}),
              "[\n {\n  \"sev\": \"yellow\",\n  \"topic\": \"乙\",\n  \"headline\": \"头2\",\n  \"detail\": \"细2\",\n"
              "  \"action\": \"做2\",\n  \"basis\": \"据2\"\n }\n]");
    EXPECT_EQ(findings_to_json({}), "[]");
}

TEST(InsightConsole, CommandPrintsAndWritesInsightsJson) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("insights_cli_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        std::ofstream f(dir / "dashboard_data.json");
        // A loss rate of 20 gives 100 ÷ 20 = 5 orders, and it is red because it is at least 15.
        f << R"({"period":"2024年","ledger":{"rows":100,"lossOrders":20,"lossRate":20.0,"revenue":50,"grossRate":30}})";
    }
    // The command reads and writes in its working folder.
    const fs::path here = fs::current_path();
    fs::current_path(dir);
    // run_program starts the CLI in the current folder, which is why the folder is switched just
    // around the call.
    auto run = suiheng::testing::run_program(SUIHENG_CLI, {"insights"});
    fs::current_path(here);
    ASSERT_EQ(run.exit_code, 0) << run.out;
    std::stringstream printed;
    printed << run.out;
    EXPECT_NE(printed.str().find("  经营体检结论 · 2024年  （共 1 条，按严重度排序）"), std::string::npos);
    EXPECT_NE(printed.str().find("🔴 1. 【亏损失血】每 5 单就有 1 单在赔钱"), std::string::npos);
    std::ifstream saved(dir / "insights.json");
    std::stringstream json;
    json << saved.rdbuf();
    saved.close();  // Windows removes no folder holding an open file
    EXPECT_EQ(json.str().rfind("[\n {\n  \"sev\": \"red\",\n  \"topic\": \"亏损失血\"", 0), 0u);

    fs::current_path(dir);
    // A record file that does not exist must end with a non-zero exit code.
    EXPECT_NE(suiheng::testing::run_program(SUIHENG_CLI, {"insights", "nope.json"}).exit_code, 0);
    fs::current_path(here);
    fs::remove_all(dir);
}

#ifndef _WIN32  // FIFOs and /dev are POSIX
// A FIFO, a device or a folder given as the record is refused before any read: the command ends
// with exit code 1 and the reason instead of waiting forever on the pipe (timeout's 124).
TEST(InsightConsole, SpecialFilesAreRefusedBeforeAnyRead) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("insights_special_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);
    for (const fs::path& p : {dir / "pipe.json", fs::path("/dev/zero"), dir}) {
        // timeout 30 bounds each run, so a read that blocks on the pipe ends as exit code 124
        // instead of hanging the test.
        std::string cmd = "cd '" + dir.string() + "' && timeout 30 '" SUIHENG_CLI "' insights '" + p.string() +
                          "' > out.txt 2> err.txt";
        int status = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << p;
        EXPECT_EQ(WEXITSTATUS(status), 1) << p;
        std::ifstream err(dir / "err.txt");
        std::stringstream text;
        text << err.rdbuf();
        EXPECT_NE(text.str().find("不是普通文件"), std::string::npos) << p << ": " << text.str();
        // A refused record leaves no insights.json behind.
        EXPECT_FALSE(fs::exists(dir / "insights.json")) << p;
    }
    fs::remove_all(dir);
}
#endif

}  // namespace
}  // namespace suiheng::dashboard::insight
