/*
 * Tests the financial-statement reader end to end. classify names a sheet's statement from its
 * title or first cells, and _find_header with _pick_amount_cols finds the header row and the
 * current and comparison amount columns. _scan_items turns rows under that header into an ordered
 * name-to-amount ItemMap, and parse_balance and parse_flat combine these steps for the two-sided
 * balance sheet and for single-list statements. _health turns the balance, income and cash-flow
 * maps into findings and KPI cards, _tbl renders one map as a table, and section and build
 * assemble the whole page from a sheet list. The local helpers flatten findings and cards into
 * "a|b|c" strings so that a whole result compares in one EXPECT_EQ.
 */
#include "reports/report_finstmt.h"

#include <gtest/gtest.h>

#include "reports/support/biz_probe.h"

namespace suiheng::reports::finstmt {
namespace {

using namespace probe;

// Builds a map through set in list order, so later checks on pairs() see the same order as the
// list.
ItemMap items(std::initializer_list<std::pair<const char*, double>> list) {
    ItemMap m;
    for (const auto& [k, v] : list) {
        m.set(k, v);
    }
    return m;
}

// Returns the stored vector itself, so the expectations check insertion order as well as names and
// values.
std::vector<std::pair<std::string, double>> pairs(const ItemMap& m) {
    return m.items;
}

using Pairs = std::vector<std::pair<std::string, double>>;

// The sample layout: title, unit line, then a header with both halves side by side.
std::vector<Row> balance_sheet() {
    // The assets half is columns 0–3 and the liabilities half columns 4–7, each read as name, 行次,
    // 期末余额, 年初余额. The header is row 2, so the title and unit rows above it are never scanned as
    // items, and only columns 2 and 6 supply amounts.
    return {
        {T("资产负债表")},
        {T("编制单位：甲公司"), E(), E(), E(), T("2024年12月31日"), E(), E(), T("单位：元")},
        {T("资        产"), T("行次"), T("期末余额"), T("年初余额"), T("负债和所有者权益"), T("行次"), T("期末余额"),
         T("年初余额")},
        {T("货币资金"), N(1), N(900000), N(800000), T("短期借款"), N(31), N(500000), N(400000)},
        {T("一年内到期的非流动资产"), N(2), N(10000), N(0), T("流动负债合计"), N(36), N(1000000), N(900000)},
        {T("流动资产合计"), N(6), N(1600000), N(1500000), T("实收资本"), N(38), N(800000), N(800000)},
        {T("资产总计"), N(11), N(2000000), N(1900000), T("负债和所有者权益总计"), N(41), N(2000000), N(1900000)},
    };
}

// classify answers "bs", "is" or "cf", or nullopt when neither the sheet name nor the first cells
// name a statement; 损益表 counts the same as 利润表.
TEST(FinstmtClassify, ByNameAndFirstCells) {
    struct Case {
        const char* sheet;
        std::vector<Row> rows;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"Sheet1", {{T("资产负债表")}}, "bs"},
        {"资产负债表", {}, "bs"},
        {"Sheet1", {{E(), E(), E(), T("现金流量表")}}, "cf"},
        {"利润表", {}, "is"},
        {"Sheet1", {{T("损益表")}}, "is"},
        // A heading beyond the fourth cell or the sixth row is not looked at.
        {"Sheet1", {{E(), E(), E(), E(), T("利润表")}}, std::nullopt},
        {"Sheet1", {{}, {}, {}, {}, {}, {}, {T("利润表")}}, std::nullopt},
        // The balance sheet wins over the other words; cash flow over profit.
        {"利润表", {{T("资产负债表")}}, "bs"},
        {"利润 现金流量", {}, "cf"},
        {"", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classify(c.rows, c.sheet), c.want) << c.sheet;
    }
}

// A header row needs a cell equal to one of the given labels and an amount word in the same row,
// both compared after whitespace, full-width spaces included, is squeezed. Row 0 fails because its
// title only contains 资产, and row 1 has no amount word. The returned texts are trimmed, with inner
// runs kept as single spaces.
TEST(FinstmtHeader, LabelAndAmountWordOnTheSameRow) {
    std::vector<Row> rows = {
        {T("资产负债表"), T("期末余额")},             // the title contains 资产 but is not equal to it
        {T("资　产"), T("行次")},                     // label without an amount word
        {T(" 资 产 "), T("行次"), T("期 末 余 额")},  // both, after squeezing
    };
    Header h = _find_header(rows, {"资产"});
    EXPECT_EQ(h.row, 2);
    EXPECT_EQ(h.texts, (std::vector<std::string>{"资 产", "行次", "期 末 余 额"}));

    // Twelve filler rows put the real header at index 12, past the rows searched, so -1 comes
    // back; an empty sheet gives -1 too.
    std::vector<Row> late(12, Row{T("x")});
    late.push_back({T("项目"), T("本年累计金额")});
    EXPECT_EQ(_find_header(late, {"项目"}).row, -1);
    EXPECT_EQ(_find_header({}, {"项目"}).row, -1);
}

// Each case gives the expected current and comparison column indexes, with -1 for none. 本年累计 beats
// 本月 whatever their order. A lone 本月 column becomes only the comparison. Of two 期末余额 columns the
// first is taken. A 累计金额占比 column is passed over for 累计金额. Spaced words still match, and a bare 余额
// matches nothing.
TEST(FinstmtHeader, AmountColumns) {
    struct Case {
        std::vector<std::string> header;
        int cur, cmp;
    } cases[] = {
        {{"资产", "行次", "期末余额", "年初余额"}, 2, 3},
        {{"项目", "行次", "本年累计金额", "本月金额"}, 2, 3},
        {{"项目", "本月金额", "本年累计金额"}, 2, 1},
        {{"项目", "行次", "本月金额"}, -1, 2},
        {{"项目", "本期金额", "上期金额"}, 1, 2},
        {{"项目", "期末数", "年初数"}, 1, 2},
        {{"项目", "年末余额", "上年金额"}, 1, 2},
        {{"项目", "累计金额占比", "累计金额"}, 2, -1},
        {{"项目", "期末余额", "期末余额", "年初余额"}, 1, 3},
        {{"项目", "期 末 余 额"}, 1, -1},
        {{"项目", "余额"}, -1, -1},
        {{}, -1, -1},
        // Headings of other packages, current and comparison as their words say.
        {{"项目", "行次", "本月数", "本年累计数"}, 3, 2},
        // The month beside the year to date: the year to date is what the balance sheet goes with.
        {{"项目", "行次", "本期金额", "本年累计金额"}, 3, 2},
        {{"项目", "本期数", "本年累计数", "上年同期累计数"}, 2, 1},
        {{"项目", "本期数", "上期数"}, 1, 2},
        {{"项目", "本年金额", "上年金额"}, 1, 2},
        {{"资产", "期末金额", "上年年末余额"}, 1, 2},
        {{"资产", "上年年末余额", "期末余额"}, 2, 1},
        // Periods as columns: the latest is current, the one before it the comparison.
        {{"科目\\时间", "2021", "2023", "2022"}, 2, 3},
        {{"报表日期", "2023-12-31", "2024-06-30", "2023-06-30"}, 2, 1},
        {{"项目", "2024年度", "2023年度"}, 1, 2},
    };
    for (const Case& c : cases) {
        AmountCols a = _pick_amount_cols(c.header);
        // The header size tags a failing case, since the cases carry no names.
        EXPECT_EQ(a.cur, c.cur) << c.header.size();
        EXPECT_EQ(a.cmp, c.cmp) << c.header.size();
    }
}

// Names come from column 0 and amounts from column 1. Leading list numbering and spaces are
// removed from names, and text amounts with thousands separators are parsed. An empty or blank
// amount stores nothing, so a later row with that name may still fill it, while a zero does store.
// The first stored value for a name is kept.
TEST(FinstmtScan, NumeralsStrippedFirstNonEmptyAmountWins) {
    std::vector<Row> rows = {
        {T("项目"), T("本年累计金额")},
        {T("一、营业收入"), N(1000)},
        {T("（二）其他收益"), T("1,234.5")},
        {T("    税金及附加"), N(5)},
        {T("一年内到期的非流动资产"), N(7)},
        {T("应收账款"), E()},  // empty: a later row may still store it
        {T("应收账款"), N(500)},
        {T("存货"), N(0)},  // zero is a value: it stays
        {T("存货"), N(500)},
        {T("短行")},  // no amount cell
        {T("短行"), N(3)},
        {T("、、"), N(9)},  // nothing left of the name
        {E(), N(9)},
        {},
        {T("营业收入"), N(99)},  // already stored
        {T("货币资金"), T("  ")},
    };
    EXPECT_EQ(pairs(_scan_items(rows, 0, 0, 1)), (Pairs{{"营业收入", 1000},
                                                        {"其他收益", 1234.5},
                                                        {"税金及附加", 5},
                                                        {"年内到期的非流动资产", 7},
                                                        {"应收账款", 500},
                                                        {"存货", 0},
                                                        {"短行", 3}}));
    // An amount column of -1 reads nothing, and neither does a name column that no row reaches.
    EXPECT_TRUE(_scan_items(rows, 0, 0, -1).empty());
    EXPECT_TRUE(_scan_items(rows, 0, 7, 1).empty());
}

// The left half is read first, then the right half, so the pairs list every asset line before
// every liability line.
TEST(FinstmtParse, BalanceSheetWithTwoHalves) {
    Balance b = parse_balance(balance_sheet());
    EXPECT_EQ(b.header_row, 2);
    EXPECT_EQ(pairs(b.items), (Pairs{{"货币资金", 900000},
                                     {"年内到期的非流动资产", 10000},
                                     {"流动资产合计", 1600000},
                                     {"资产总计", 2000000},
                                     {"短期借款", 500000},
                                     {"流动负债合计", 1000000},
                                     {"实收资本", 800000},
                                     {"负债和所有者权益总计", 2000000}}));
}

TEST(FinstmtParse, BalanceSheetLaterHalfReplacesSameName) {
    std::vector<Row> rows = {
        {T("资产"), T("期末余额"), T("负债及所有者权益"), T("期末余额")},
        {T("其他"), N(1), T("应付"), N(2)},
        {T("合计"), N(10), T("其他"), N(20)},
    };
    // 其他 keeps its first position from the left half but takes the right half's 20, so a later
    // half replaces the value without moving the entry.
    EXPECT_EQ(pairs(parse_balance(rows).items), (Pairs{{"其他", 20}, {"合计", 10}, {"应付", 2}}));
    // A half without a current-amount column among its four columns is not read.
    std::vector<Row> no_cur = {
        {T("资产"), T("行次"), T("年初余额"), T("负债和股东权益"), T("期末余额")},
        {T("货币资金"), N(1), N(5), T("短期借款"), N(7)},
    };
    EXPECT_EQ(pairs(parse_balance(no_cur).items), (Pairs{{"短期借款", 7}}));
    // A title with no header row gives header_row -1.
    EXPECT_EQ(parse_balance({{T("资产负债表")}}).header_row, -1);
    EXPECT_TRUE(parse_balance({}).items.empty());
}

// The header is found on row 1 under the title. 本年累计金额 in column 2 feeds cur and 本月金额 in column 3
// feeds cmp, and a bracketed text amount such as "(20)" is read as -20.
TEST(FinstmtParse, FlatStatementReadsCurrentAndComparison) {
    std::vector<Row> rows = {
        {T("利润表")},
        {T("项  目"), T("行次"), T("本年累计金额"), T("本月金额")},
        {T("一、营业收入"), N(1), N(5000), N(400)},
        {T("四、净利润"), N(13), N(300), T("(20)")},
    };
    Flat f = parse_flat(rows);
    EXPECT_EQ(f.header_row, 1);
    EXPECT_EQ(pairs(f.cur), (Pairs{{"营业收入", 5000}, {"净利润", 300}}));
    EXPECT_EQ(pairs(f.cmp), (Pairs{{"营业收入", 400}, {"净利润", -20}}));

    // Only a monthly column: nothing for the current map.
    std::vector<Row> monthly = {{T("项目"), T("行次"), T("本月金额")}, {T("营业收入"), N(1), N(400)}};
    EXPECT_TRUE(parse_flat(monthly).cur.empty());
    EXPECT_EQ(pairs(parse_flat(monthly).cmp), (Pairs{{"营业收入", 400}}));

    // The name column is the one labelled 项目, wherever it stands.
    std::vector<Row> shifted = {{T("行次"), T("项目"), T("本期金额")}, {N(1), T("营业收入"), N(8)}};
    EXPECT_EQ(pairs(parse_flat(shifted).cur), (Pairs{{"营业收入", 8}}));
}

// _get first looks for an exact key from any candidate, in candidate order, and only then for a
// key containing a candidate. Contains-matches follow the map's own order, which is why 营业成本2,
// stored first, wins at 207. A miss or an empty map gives 0.
TEST(FinstmtGet, ExactThenContainsInCandidateOrder) {
    ItemMap m = items({{"流动资产合计", 1}, {"资产合计", 2}, {"减：营业成本", 3}, {"营业成本2", 4}});
    EXPECT_EQ(_get(m, {"资产总计", "资产合计"}), 2);      // exact beats contains
    EXPECT_EQ(_get(m, {"营业成本", "减：营业成本"}), 3);  // exact second candidate beats contains of the first
    EXPECT_EQ(_get(items({{"流动资产合计", 1}}), {"资产总计", "资产合计"}), 1);  // first key containing it
    EXPECT_EQ(_get(items({{"营业成本2", 4}, {"减：营业成本", 3}}), {"营业成本"}), 4);
    EXPECT_EQ(_get(m, {"货币资金"}), 0);
    EXPECT_EQ(_get(ItemMap{}, {"x"}), 0);
}

// The three maps go to _health as its balance, income and cash-flow arguments, and findings lists
// the expected results in output order.
struct HealthCase {
    const char* name;
    ItemMap bs, ist, cff;
    std::vector<std::string> findings;  // "tone|tag|text"
};

std::vector<std::string> finding_strings(const Health& h) {
    std::vector<std::string> out;
    for (const auto& f : h.findings) {
        out.push_back(f.tone + "|" + f.tag + "|" + f.text);
    }
    return out;
}

// Amounts print in 万 with one decimal, so 1000000 becomes 100.0万. Positive profit with negative
// operating cash is bad, and zero cash with profit gives nothing. A current ratio below 1 is bad,
// 1 up to 1.5 is warn, and 1.5 is good. A debt ratio of 0.5 is silent, 0.6 is warn and 0.75 is
// bad. When 资产总计 is missing, assets come from 流动资产合计 plus 非流动资产合计. Gross margins of 4% and 10%
// give bad and warn, and 15% gives nothing.
TEST(FinstmtHealth, FindingsTexts) {
    const HealthCase cases[] = {
        {"profit without cash",
         {},
         items({{"净利润", 1000000}}),
         items({{"经营活动产生的现金流量净额", -500000}}),
         {"bad|账上赚钱，手里没钱|净利润 100.0万，但经营活动现金流是 <b>-50.0万</b>（净流出）。"
          "钱变成了应收账款或存货，没回到账上。先催收、压库存，别再扩大赊销。"}},
        {"profit in yuan, cash exactly 0", {}, items({{"净利润", 100}}), items({{"经营活动现金流量净额", 0}}), {}},
        {"profit with cash",
         {},
         items({{"净利润", 634846.32}}),
         items({{"经营活动现金流量净额", 128564.61}}),
         {"good|利润与现金同向|净利润 63.5万，经营现金流 12.9万，赚的钱确实收回来了。"}},
        {"loss",
         {},
         items({{"净利润", -200000}}),
         {},
         {"bad|本期亏损|净利润 -20.0万。先看毛利够不够覆盖费用，再看是不是个别客户/产品在拖后腿。"}},
        {"current ratio below 1",
         items({{"流动资产合计", 900000}, {"流动负债合计", 1000000}}),
         {},
         {},
         // Without 资产总计 and 负债合计 there is no debt ratio: a current total is never the whole.
         {"bad|短期还债有压力|流动比率 0.90（流动资产 90.0万 ÷ 流动负债 100.0万）。"
          "低于 1 意味着一年内到期的债，账上的流动资产不够还，需要安排融资或加快回款。"}},
        {"current ratio exactly 1",
         items({{"流动资产合计", 100}, {"流动负债合计", 100}, {"资产总计", 1000}, {"负债合计", 100}}),
         {},
         {},
         {"warn|短期偿债偏紧|流动比率 1.00，一般认为 1.5 以上较稳妥。建议盯紧回款节奏。"}},
        {"current ratio exactly 1.5",
         items({{"流动资产合计", 150}, {"流动负债合计", 100}}),
         {},
         {},
         {"good|短期偿债安全|流动比率 1.50，一年内到期的债有足够流动资产覆盖。"}},
        {"no current liabilities", items({{"流动资产合计", 150}}), {}, {}, {}},
        {"debt ratio 0.5", items({{"资产总计", 1000000}, {"负债合计", 500000}}), {}, {}, {}},
        {"debt ratio 0.6",
         items({{"资产总计", 1000000}, {"负债合计", 600000}}),
         {},
         {},
         {"warn|负债率中等偏高|资产负债率 60.0%，还在可控区间，但别再加杠杆。"}},
        {"资产合计 with only 流动负债合计: no liability total", items({{"资产合计", 1000000}, {"流动负债合计", 750000}}), {}, {}, {}},
        {"totals from both halves",
         items({{"流动资产合计", 400000}, {"非流动资产合计", 600000}, {"流动负债合计", 500000}, {"非流动负债合计", 250000}}),
         {},
         {},
         {"bad|短期还债有压力|流动比率 0.80（流动资产 40.0万 ÷ 流动负债 50.0万）。"
          "低于 1 意味着一年内到期的债，账上的流动资产不够还，需要安排融资或加快回款。",
          "bad|负债率偏高|资产负债率 75.0%（负债 75.0万 ÷ 资产 100.0万）。超过 70% "
          "后再融资会变难，利息也会侵蚀利润。"}},
        {"receivables",
         items({{"资产总计", 1000000}, {"应收账款", 450000}}),
         {},
         {},
         {"warn|钱大多压在应收上|应收账款 45.0万，占总资产 45.0%。这部分钱在别人手里，催收效率直接决定你的现金流。"}},
        {"thin margin",
         {},
         items({{"营业收入", 1000}, {"营业成本", 960}}),
         {},
         {"bad|毛利极薄|毛利率仅 4.0%，几乎没有容错空间，一点涨价或坏账就会亏。"}},
        {"low margin",
         {},
         items({{"一、营业收入", 1000}, {"减：营业成本", 900}}),
         {},
         {"warn|毛利偏薄|毛利率 10.0%，要靠走量，费用必须压得很紧。"}},
        {"margin 15%", {}, items({{"营业收入", 1000}, {"营业成本", 850}}), {}, {}},
        {"nothing", {}, {}, {}, {}},
    };
    for (const HealthCase& c : cases) {
        EXPECT_EQ(finding_strings(_health(c.bs, c.ist, c.cff)), c.findings) << c.name;
    }
}

// Joins label, value html, unit and tone, so a card's format and tone are checked together.
std::vector<std::string> card_strings(const Health& h) {
    std::vector<std::string> out;
    for (const auto& k : h.cards) {
        out.push_back(k.label + "|" + k.value.html + "|" + k.unit + "|" + k.tone);
    }
    return out;
}

// A single list under 科目\时间 is read with header_row 0. Its amount column is the newest year, 2023,
// even though that year is last, which gives 货币资金 500.
TEST(FinstmtLayouts, PeriodColumnsAndAssetTotals) {
    // A data-site download: one list of items under 科目\时间, years as columns, newest not first,
    // and no 资产总计 line.
    std::vector<Row> bs = {
        {T("科目\\时间"), T("2022"), T("2023")},
        {T("货币资金"), N(300), N(500)},
        {T("流动资产合计"), N(700), N(900)},
        {T("非流动资产合计"), N(200), N(1100)},
        {T("流动负债合计"), N(400), N(800)},
        {T("负债合计"), N(400), N(1200)},
    };
    Balance b = parse_balance(bs);
    EXPECT_EQ(b.header_row, 0);
    ASSERT_NE(b.items.find("货币资金"), nullptr);
    EXPECT_EQ(*b.items.find("货币资金"), 500);
    Health h = _health(b.items, {}, {});
    // 资产 = 900 + 1100, never 流动资产合计 alone: 1200 ÷ 2000 = 60%.
    EXPECT_EQ(finding_strings(h).back(), "warn|负债率中等偏高|资产负债率 60.0%，还在可控区间，但别再加杠杆。");

    // 本月数 comes before 本年累计数, yet the year-to-date column is cur and the month is cmp.
    std::vector<Row> is = {
        {T("利润表")},
        {T("项目"), T("本月数"), T("本年累计数")},
        {T("营业收入"), N(10), N(1200)},
        {T("营业成本"), N(9), N(1000)},
    };
    Flat f = parse_flat(is);
    EXPECT_EQ(pairs(f.cur), (Pairs{{"营业收入", 1200}, {"营业成本", 1000}}));
    EXPECT_EQ(pairs(f.cmp), (Pairs{{"营业收入", 10}, {"营业成本", 9}}));

    // 2024-06-30 is the later date, so its column, the first one, supplies the current 600.
    std::vector<Row> dated = {
        {T("报告期"), T("2024-06-30"), T("2023-12-31")},
        {T("营业收入"), N(600), N(1100)},
    };
    EXPECT_EQ(pairs(parse_flat(dated).cur), (Pairs{{"营业收入", 600}}));
}

// Cards come in a fixed order, and each appears only when its inputs exist. Worked: margin
// (54479830 − 49077350.02) ÷ 54479830 ≈ 9.9%, current ratio 26389363.87 ÷ 12910687.42 ≈ 2.04, and
// debt ratio 12910687.42 ÷ 27219363.87 ≈ 47.4%. 万 values show thousands separators.
TEST(FinstmtHealth, CardsInOrderWhenPresent) {
    Health all = _health(items({{"货币资金", 9254664.57},
                                {"应收账款", 10747203.1},
                                {"流动资产合计", 26389363.87},
                                {"流动负债合计", 12910687.42},
                                {"资产总计", 27219363.87},
                                {"负债合计", 12910687.42}}),
                         items({{"营业收入", 54479830}, {"减：营业成本", 49077350.02}, {"净利润", 634846.32}}),
                         items({{"经营活动产生的现金流量净额", 128564.61}}));
    EXPECT_EQ(card_strings(all), (std::vector<std::string>{
                                     "营业收入|5,448.0|万元|blue",
                                     "毛利率|9.9%||good",
                                     "净利润|63.5|万元|good",
                                     "经营现金流|12.9|万元|good",
                                     "货币资金|925.5|万元|blue",
                                     "流动比率|2.04|倍|good",
                                     "资产负债率|47.4%||ink",
                                     "应收账款|1,074.7|万元|warn",
                                 }));

    // Small yuan sums print as 0.0万 but keep their tone: net -5 is still bad. A margin of (100 −
    // 120) ÷ 100 = -20% is bad, and a debt ratio of 71% is bad. Without 货币资金 or 应收账款 those cards
    // are left out.
    Health bad = _health(items({{"流动资产合计", 90}, {"流动负债合计", 100}, {"资产总计", 100}, {"负债合计", 71}}),
                         items({{"营业收入", 100}, {"营业成本", 120}, {"净利润", -5}}),
                         items({{"经营活动产生的现金流量净额", -1}}));
    EXPECT_EQ(card_strings(bad), (std::vector<std::string>{
                                     "营业收入|0.0|万元|blue",
                                     "毛利率|-20.0%||bad",
                                     "净利润|0.0|万元|bad",
                                     "经营现金流|0.0|万元|bad",
                                     "流动比率|0.90|倍|bad",
                                     "资产负债率|71.0%||bad",
                                 }));

    // A cost with no revenue gives no margin card, and a ratio of exactly 1.00 is warn. With no
    // input at all there are no cards.
    Health warn = _health(items({{"流动资产合计", 100}, {"流动负债合计", 100}}), items({{"营业成本", 5}}), {});
    EXPECT_EQ(card_strings(warn), (std::vector<std::string>{"流动比率|1.00|倍|warn"}));
    EXPECT_TRUE(_health({}, {}, {}).cards.empty());
}

// The heading counts 22 items: the 20 科目 lines, 负数 and the -0.006 line. 零 at 0.004 is left out.
// Rows are sorted by absolute amount, so -100.0万 leads, followed by 科目20 down to 科目4, which makes
// 18 rows.
TEST(FinstmtTable, KeptItemsSortedByMagnitudeTop18) {
    ItemMap m;
    for (int i = 1; i <= 20; ++i) {
        m.set("科目" + std::to_string(i), i * 10000.0);
    }
    m.set("负数", -1000000);
    m.set("零", 0.004);
    m.set("<b>怪</b>", -0.006);
    std::string html = _tbl(m, "利润表科目");
    EXPECT_NE(html.find("利润表科目 <small>共 22 个有余额科目，按金额排序</small>"), std::string::npos);
    std::vector<std::string> rows = table_rows(html, 0);
    ASSERT_EQ(rows.size(), 18u);
    EXPECT_EQ(rows[0], "负数 | <span class=\"num\">-100.0</span>");
    EXPECT_EQ(rows[1], "科目20 | <span class=\"num\">20.0</span>");
    EXPECT_EQ(rows[17], "科目4 | <span class=\"num\">4.0</span>");
    EXPECT_EQ(table_head(html, 0), "科目 | 金额(万元)");

    std::string tiny = _tbl(items({{"<b>怪</b>", -0.006}}), "x");
    // Item names are HTML-escaped, and -0.006 yuan prints as 0.0.
    EXPECT_EQ(table_rows(tiny, 0), std::vector<std::string>{"&lt;b&gt;怪&lt;/b&gt; | <span class=\"num\">0.0</span>"});
    // Items of ±0.005 are dropped as well, and a table with nothing left renders as an empty
    // string.
    EXPECT_EQ(_tbl(items({{"零", 0.005}, {"负零", -0.005}}), "x"), "");
    EXPECT_EQ(_tbl(ItemMap{}, "x"), "");
}

// The 说明 sheet names no statement. The income and cash-flow sheets put 本年累计金额 before 本月金额, so
// their current figures come from column 2.
SheetList three_statements() {
    return {
        {"资产负债表", balance_sheet()},
        {"说明", {{T("本表未经审计")}}},
        {"利润表",
         {{T("利润表")},
          {T("项目"), T("行次"), T("本年累计金额"), T("本月金额")},
          {T("一、营业收入"), N(1), N(1000000), N(1)},
          {T("减：营业成本"), N(2), N(800000), N(1)},
          {T("四、净利润"), N(13), N(100000), N(1)}}},
        {"现金流量表",
         {{T("现金流量表")},
          {T("项目"), T("行次"), T("本年累计金额"), T("本月金额")},
          {T("一、经营活动产生的现金流量："), E(), E(), E()},
          {T("经营活动产生的现金流量净额"), N(7), N(-30000), N(1)}}},
    };
}

TEST(FinstmtSection, WholeBodyInOrder) {
    // The company name is escaped into the heading. Profit of 10.0万 against operating cash of
    // -3.0万 is bad, and the current ratio 1600000 ÷ 1000000 = 1.60 is good.
    report_kit::Section s = section(three_statements(), "甲<公司>");
    EXPECT_EQ(s.title, "财务体检");
    const std::string& b = s.body;
    EXPECT_NE(b.find("财务体检 <small>甲&lt;公司&gt; · 已读取：资产负债表、利润表、现金流量表 · 金额单位万元</small>"),
              std::string::npos);
    EXPECT_EQ(findings(b),
              (std::vector<std::string>{
                  "bad|账上赚钱，手里没钱|净利润 10.0万，但经营活动现金流是 <b>-3.0万</b>（净流出）。"
                  "钱变成了应收账款或存货，没回到账上。先催收、压库存，别再扩大赊销。",
                  "good|短期偿债安全|流动比率 1.60，一年内到期的债有足够流动资产覆盖。",
              }));
    EXPECT_EQ(kpis(b).size(), 6u);  // no 负债合计 line: no debt ratio
    // Tables: income statement, balance sheet, cash flow.
    std::size_t is = b.find("利润表科目"), bs = b.find("资产负债表科目"), cf = b.find("现金流量表科目");
    ASSERT_NE(is, std::string::npos);
    ASSERT_NE(bs, std::string::npos);
    ASSERT_NE(cf, std::string::npos);
    EXPECT_LT(b.find("老板必看的结论"), is);
    EXPECT_LT(is, bs);
    EXPECT_LT(bs, cf);
    // The cash-flow heading row "一、经营活动产生的现金流量：" has only empty amounts, so its table holds just
    // the net line.
    EXPECT_EQ(table_rows(b, 0), (std::vector<std::string>{"营业收入 | <span class=\"num\">100.0</span>",
                                                          "减：营业成本 | <span class=\"num\">80.0</span>",
                                                          "净利润 | <span class=\"num\">10.0</span>"}));
    EXPECT_EQ(table_rows(b, 2),
              std::vector<std::string>{"经营活动产生的现金流量净额 | <span class=\"num\">-3.0</span>"});
    EXPECT_NE(b.find("<div class=\"note\">口径说明：金额取「期末余额 / 本年累计金额」列（按年份或日期分列的表取最新一列）；科目按国标名称匹配，"
                     "不依赖行次（各家软件行次不统一）。结论为规则推导，供判断参考。</div>"),
              std::string::npos);
}

// Both income sheets classify as the same statement, so 营业收入 300 from the second replaces 100,
// while 营业成本 50 from the first stays. The cash-flow sheet has only a 本月 column, so it yields no
// current items. It is then neither listed as read nor given a table, and 利润表 is listed once.
TEST(FinstmtSection, LaterSheetReplacesItemsAndStatementsListedOnce) {
    SheetList sheets = {
        {"利润表", {{T("项目"), T("本年累计金额")}, {T("营业收入"), N(100)}, {T("营业成本"), N(50)}}},
        {"利润表2", {{T("项目"), T("本年累计金额")}, {T("营业收入"), N(300)}}},
        {"现金流量表", {{T("项目"), T("本月金额")}, {T("经营活动产生的现金流量净额"), N(1)}}},
    };
    std::string b = section(sheets, "甲").body;
    EXPECT_NE(b.find("已读取：利润表 · 金额单位万元"), std::string::npos);
    EXPECT_EQ(table_rows(b, 0), (std::vector<std::string>{"营业收入 | <span class=\"num\">0.0</span>",
                                                          "营业成本 | <span class=\"num\">0.0</span>"}));
    EXPECT_EQ(b.find("现金流量表科目"), std::string::npos);
    EXPECT_EQ(b.find("老板必看的结论"), std::string::npos);  // margin 83% and nothing else to judge
}

// None of these sheets yields an item, and neither does an empty sheet list. Both must give
// exactly the one warning finding and no element with class ct.
TEST(FinstmtSection, WarningWhenNothingRead) {
    const std::string warning =
        "warn|没读到科目|这份报表的结构比较特别，暂时抽不出科目金额。可以把文件发给我们，会针对性适配。";
    SheetList odd = {
        {"利润表", {{T("利润表")}, {T("项目"), T("行次"), T("本月")}, {T("营业收入"), N(1), N(5)}}},
        {"资产负债表", {}},
        {"现金流量表", {{}, {E()}, {N(1), N(2)}}},
        {"Sheet1", {{T("客户"), T("金额")}}},
    };
    for (const SheetList& sheets : {odd, SheetList{}}) {
        std::string b = section(sheets, "甲").body;
        EXPECT_EQ(findings(b), std::vector<std::string>{warning});
        EXPECT_EQ(b.find("class=\"ct\""), std::string::npos);
    }
}

// The cells cover booleans, dates, decimals, invalid UTF-8, amounts near the double limit and
// full-width digits in brackets. Building the page must not throw. In parse_balance the boolean
// name reads as "True", unparsed text and date amounts read as 0, "（１２３）" reads as -123, and the
// right half is skipped because its header has no amount column.
TEST(FinstmtSection, OddCellsNeverThrow) {
    std::vector<Row> rows = {
        {T("资产"), T("期末余额"), T("负债和所有者权益")},
        {Cell::boolean(true), T("abc"), Cell::date(1), Cell::decimal("12.5")},
        {T("货币资金"), Cell::date_time(5)},
        {T("\xff\xfe"), N(1e308), T("存货"), N(-1e308)},
        {T("流动资产合计"), T("（１２３）")},
    };
    SheetList sheets = {{"资产负债表", rows}, {"利润表", rows}, {"现金流量表", rows}};
    std::string page;
    EXPECT_NO_THROW(page = build(sheets, "甲"));
    EXPECT_NE(page.find("由「甲」本地生成 · 财务体检"), std::string::npos);
    EXPECT_EQ(pairs(parse_balance(rows).items),
              (Pairs{{"True", 0}, {"货币资金", 0}, {"\xff\xfe", 1e308}, {"流动资产合计", -123}}));
}

}  // namespace
}  // namespace suiheng::reports::finstmt
