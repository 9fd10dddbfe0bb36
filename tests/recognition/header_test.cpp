#include "recognition/header.h"

#include <gtest/gtest.h>

#include "recognition/adapters.h"
#include "recognition/support/rows.h"

namespace suiheng::recognition {
namespace {

using namespace suiheng::testing;
using Texts = std::vector<std::string>;

int score(const std::vector<Row>& rows, std::size_t i) {
    return 3 * _alias_hits(rows[i]) + _headerish(rows[i]) + std::min(_data_below(rows, i), 6);
}

// An account balance table whose header spans rows 2 and 3 under a title and a unit line.
std::vector<Row> two_row_balance() {
    std::vector<Row> rows;
    rows.push_back(texts({"科目余额表"}));
    rows.push_back(texts({"编制单位：某公司", "", "", "", "", "", "", "2024年1月"}));
    rows.push_back(texts({"科目编码", "科目名称", "期初余额", "", "本期发生", "", "期末余额", ""}));
    rows.push_back(texts({"", "", "借方", "贷方", "借方", "贷方", "借方", "贷方"}));
    const char* codes[] = {"1001", "1002", "2202"};
    const char* names[] = {"库存现金", "银行存款", "应付账款"};
    for (int i = 0; i < 3; ++i) {
        rows.push_back({T(codes[i]), T(names[i]), I(100), I(0), I(50), I(20), I(130), I(0)});
    }
    return rows;
}

TEST(DetectHeader, TwoRowBalanceHeaderScores) {
    auto rows = two_row_balance();
    EXPECT_EQ(_alias_hits(rows[2]), 5);
    EXPECT_EQ(_headerish(rows[2]), 5);
    EXPECT_EQ(score(rows, 2), 26);
    EXPECT_EQ(_alias_hits(rows[3]), 6);
    EXPECT_EQ(_headerish(rows[3]), 6);
    EXPECT_EQ(score(rows, 3), 30);
    EXPECT_EQ(_headerish(rows[1]), -5);
    EXPECT_EQ(detect_header(rows), 3);
    EXPECT_TRUE(_is_qual_row(rows[3]));
    EXPECT_FALSE(_is_qual_row(rows[2]));

    auto [hdr, start] = effective_header(rows);
    EXPECT_EQ(hdr, (Texts{"科目编码", "科目名称", "期初余额借方", "期初余额贷方", "本期发生借方", "本期发生贷方",
                          "期末余额借方", "期末余额贷方"}));
    EXPECT_EQ(start, 4);
}

TEST(DetectHeader, NumbersCanBeAliasHits) {
    // 1, 2 and 21 all occur inside the alias 超期金额21天以上.
    std::vector<Row> rows = {{I(1), I(2), I(21)}, {I(1), I(2), I(3)}};
    EXPECT_EQ(_alias_hits(rows[0]), 3);
    EXPECT_EQ(_headerish(rows[0]), -3);
    EXPECT_EQ(_data_below(rows, 0), 3);
    EXPECT_EQ(score(rows, 0), 9);
    EXPECT_EQ(detect_header(rows), 0);
}

TEST(DetectHeader, HeaderPastTheScanWindowIsNeverChosen) {
    std::vector<Row> rows;
    for (int i = 0; i < 18; ++i) {
        rows.push_back(texts({"说明"}));
    }
    rows.push_back(texts({"客户", "金额", "日期"}));
    rows.push_back({T("甲"), I(100), D(2024, 1, 1)});
    EXPECT_EQ(detect_header(rows), -1);
    EXPECT_EQ(detect_header(rows, 19), 18);
    // One row earlier it is found.
    rows.erase(rows.begin());
    EXPECT_EQ(detect_header(rows), 17);
}

TEST(DetectHeader, EmptyAndRaggedInput) {
    EXPECT_EQ(detect_header({}), -1);
    EXPECT_EQ(detect_header({{}, {}, {}}), -1);
    auto [hdr, start] = effective_header({});
    EXPECT_TRUE(hdr.empty());
    EXPECT_EQ(start, 0);
    // Ties go to the earliest row.
    std::vector<Row> same = {texts({"客户", "金额", "日期"}), texts({"客户", "金额", "日期"})};
    EXPECT_EQ(detect_header(same), 0);
}

TEST(DetectHeader, HeaderlikenessCountsLengthsInCharacters) {
    // 10 Chinese characters is still short; 11 is not. 17 characters count twice against.
    Row row = texts({"一二三四五六七八九十", "一二三四五六七八九十一", "一二三四五六七八九十一二三四五六七"});
    EXPECT_EQ(_headerish(row), 1 - 2);
    // A date-time costs 3: a date, and 19 characters of text.
    Row with_time = {T("客户"), T("金额"), Cell::date_time(0)};
    EXPECT_EQ(_headerish(with_time), 2 - 3);
    // White-space-only cells are filled but not short texts.
    EXPECT_EQ(_headerish(texts({" ", " ", "客户"})), 1);
}

TEST(QualifierRow, NeedsTwoQualifierWordsMakingHalf) {
    struct Case {
        Row row;
        bool qual;
    } cases[] = {
        {texts({"借方", "贷方"}), true},
        {texts({"借", " ", "贷", "摘要", "科目"}), true},          // 2 of 4 filled
        {texts({"借方", "摘要", "科目"}), false},                  // only one
        {texts({"借方", "贷方", "摘要", "科目", "日期"}), false},  // 2 of 5
        {texts({"（借方）", "本期 "}), true},                      // compared normalised
        {texts({"借方"}), false},
        {{}, false},
        // An ERP's lower row splitting the amount by tax, and the whole header row of an invoice
        // list that holds the same tax words among its names.
        {texts({"数量", "无税单价", "无税金额", "税额", "含税金额", "单价", "金额"}), true},
        {texts({"开票日期", "发票号码", "客户名称", "数量", "无税单价", "无税金额", "税率", "税额", "价税合计"}), false},
        {texts({"税额", "税率"}), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_is_qual_row(c.row), c.qual) << c.row.size();
    }
}

TEST(TwoRowHeader, FillForwardAndCompose) {
    EXPECT_EQ(_ffill(texts({"", " 期初余额 ", "", "本期发生", " "})),
              (Texts{"", "期初余额", "期初余额", "本期发生", "本期发生"}));

    // Case A: the qualifier row wins the scan; it is longer than the row above, so its last
    // column has no upper text.
    std::vector<Row> rows = {
        texts({"项目", "期初余额", "", "期末余额"}),
        texts({"", "借方", "贷方", "借方", "贷方"}),
        {T("现金"), I(1), I(2), I(3), I(4)},
        {T("银行"), I(1), I(2), I(3), I(4)},
    };
    ASSERT_EQ(detect_header(rows), 1);
    auto [hdr, start] = effective_header(rows);
    EXPECT_EQ(hdr, (Texts{"项目", "期初余额借方", "期初余额贷方", "期末余额借方", "贷方"}));
    EXPECT_EQ(start, 2);
}

TEST(TwoRowHeader, CaseBWhenTheLowerRowFollows) {
    // The upper row wins the scan (it has more short texts), the qualifier row follows it.
    std::vector<Row> rows = {
        texts({"科目编码", "科目名称", "期初余额", "", "期末余额", ""}),
        texts({"", "", "借", "贷", "借", "贷"}),
        {T("1001"), T("库存现金"), I(1), I(2), I(3), I(4)},
    };
    ASSERT_EQ(detect_header(rows), 0);
    auto [hdr, start] = effective_header(rows);
    EXPECT_EQ(hdr, (Texts{"科目编码", "科目名称", "期初余额借", "期初余额贷", "期末余额借", "期末余额贷"}));
    EXPECT_EQ(start, 2);
}

TEST(TwoRowHeader, StackedQualifierRowsFallBackToSingleRow) {
    // Row h is a qualifier row but so is the row above: case A does not apply; no qualifier row
    // below either, so the header is row h unchanged.
    std::vector<Row> rows = {
        texts({"借方", "贷方"}),
        texts({"借方", "贷方", "数量"}),
        {I(1), I(2), I(3)},
        {I(1), I(2), I(3)},
    };
    int h = detect_header(rows);
    ASSERT_EQ(h, 1);
    auto [hdr, start] = effective_header(rows);
    EXPECT_EQ(hdr, (Texts{"借方", "贷方", "数量"}));
    EXPECT_EQ(start, 2);
}

TEST(EffectiveHeader, SingleRowKeepsCellTextsUnchanged) {
    std::vector<Row> rows = {
        {T(" 客户 "), T("金额"), N(), T("日期")},
        {T("甲"), I(100), N(), D(2024, 1, 1)},
    };
    auto [hdr, start] = effective_header(rows);
    EXPECT_EQ(hdr, (Texts{" 客户 ", "金额", "", "日期"}));
    EXPECT_EQ(start, 1);
}

TEST(EffectiveHeader, RowWithoutAnyTextIsNoHeader) {
    // The empty row wins the scan only through the numbers below it.
    std::vector<Row> rows = {{N(), N(), N()}, {I(4), I(5), I(6)}, {I(7), I(8), I(9)}};
    ASSERT_EQ(detect_header(rows), 0);
    auto [hdr, start] = effective_header(rows);
    EXPECT_TRUE(hdr.empty());
    EXPECT_EQ(start, 0);
}

}  // namespace
}  // namespace suiheng::recognition

namespace suiheng::recognition {
namespace {

// Group rows over rows of sub-headers that name their columns by themselves, as payroll, aging
// and stock software write them; columns outside any group are merged down (blank below).
TEST(GroupHeader, SubHeadersNameTheirColumns) {
    struct Case {
        const char* what;
        std::vector<Row> rows;
        Texts texts;
        int data_start;
    } cases[] = {
        {"payroll: 应发工资 and 代扣款项 over their parts, 姓名 merged down",
         {texts({"某公司2024年6月工资表"}),
          texts({"序号", "姓名", "应发工资", "", "", "代扣款项", "", "实发工资"}),
          texts({"", "", "基本工资", "绩效", "应发合计", "养老保险", "个人所得税", ""}),
          {I(1), T("甲"), I(5000), I(600), I(5600), I(400), I(30), I(5170)}},
         {"序号", "姓名", "基本工资", "绩效", "应发合计", "养老保险", "个人所得税", "实发工资"},
         3},
        {"aging: 库龄 over buckets over 数量/金额, three levels",
         {texts({"存货名称", "结存金额", "库龄"}),  // the merged cell's empty tail is not kept
          texts({"", "", "30天以内", "", "31-60天"}),  // nor the lower row's
          texts({"", "", "数量", "金额", "数量", "金额"}),
          {T("电机"), I(900), I(2), I(600), I(1), I(300)}},
         {"存货名称", "结存金额", "30天以内数量", "30天以内金额", "31-60天数量", "31-60天金额"},
         3},
        {"stock movements: 本期收入 over kinds over 数量/金额; 期初 merged over two rows",
         {texts({"存货", "期初结存", "", "本期收入", "", "", ""}),
          texts({"", "", "", "采购入库", "", "其他入库", ""}),
          texts({"", "数量", "金额", "数量", "金额", "数量", "金额"}),
          {T("电机"), I(1), I(10), I(2), I(20), I(3), I(30)}},
         {"存货", "期初结存数量", "期初结存金额", "采购入库数量", "采购入库金额", "其他入库数量", "其他入库金额"},
         3},
    };
    for (const Case& c : cases) {
        auto [hdr, start] = effective_header(c.rows);
        EXPECT_EQ(hdr, c.texts) << c.what;
        EXPECT_EQ(start, c.data_start) << c.what;
    }
}

TEST(GroupHeader, TitleLinesAndDataRowsAreNoGroupRows) {
    // An 编制单位 line over the header, and a header over a text-only first line.
    EXPECT_FALSE(_is_group_row_pair(texts({"编制单位：某公司", "", "期间：2024年6月", ""}),
                                    texts({"仓库", "存货名称", "数量", "金额"})));
    EXPECT_FALSE(_is_group_row_pair(texts({"仓库", "存货名称", "数量", "金额"}), texts({"一号仓", "电机", "", ""})));
    // A data row with amounts under a group header is no sub-header row.
    EXPECT_FALSE(_is_group_row_pair(texts({"姓名", "应发工资", ""}), {T(""), I(5000), I(600)}));
    EXPECT_TRUE(_is_group_row_pair(texts({"姓名", "应发工资", ""}), texts({"", "基本工资", "绩效"})));
}

}  // namespace
}  // namespace suiheng::recognition
