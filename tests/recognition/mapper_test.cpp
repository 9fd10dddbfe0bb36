/*
 * Checks the low-level helpers that header matching rests on. _norm turns any cell into a
 * comparison key by dropping white space and header punctuation, with no case folding and
 * full-width forms kept. _celltype sorts one cell into text, number or date, or no kind. _coltype
 * votes a column's kind over a sample of non-empty cells from a given start row. The character
 * tests fix which code points count as white space or decimal digits, and how trim_white treats
 * broken UTF-8 at either end.
 */
#include "recognition/mapper.h"

#include <gtest/gtest.h>

#include "recognition/adapters.h"
#include "recognition/support/rows.h"

namespace suiheng::recognition {
namespace {

using namespace suiheng::testing;

// Null and empty-text cells both normalize to the empty string, and non-text cells are normalized
// too, so a date cell yields its digits alone.
TEST(Norm, DropsWhiteSpaceAndHeaderPunctuation) {
    struct Case {
        Cell cell;
        const char* norm;
    } cases[] = {
        {T("税率/征收率"), "税率征收率"},
        {T("超期金额(21天以上"), "超期金额21天以上"},
        {F(1.0), "10"},
        {I(21), "21"},
        {N(), ""},
        {T(""), ""},
        {T(" 客户\u3000名称 "), "客户名称"},  // ideographic space
        {T("客户\xC2\xA0名称"), "客户名称"},  // no-break space
        {T("a\x1c"
           "b\xC2\x85"
           "c"),
         "abc"},  // file separator and NEL count as white space
        {T("（金额）、数量，单价。备注：*_-"), "金额数量单价备注"},
        {T("Amount"), "Amount"},  // no case folding
        {T("ＡＢ１"), "ＡＢ１"},  // full-width kept as is
        {D(2024, 1, 15), "20240115"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_norm(c.cell), c.norm) << cell_text(c.cell);
    }
}

// Blank-but-nonempty text is still Text. A text date needs a four-digit year and a month of at
// most two digits, and trailing junk is allowed. A number takes a leading minus and thousands
// commas, but no plus sign, exponent or bare point.
TEST(CellType, KindsOfValuesAndTexts) {
    const std::optional<Kind> none;
    struct Case {
        Cell cell;
        std::optional<Kind> kind;
    } cases[] = {
        {N(), none},
        {T(""), none},
        {T("   "), Kind::Text},
        {D(2024, 1, 15), Kind::Date},
        {Cell::date_time(0), Kind::Date},
        {I(3), Kind::Num},
        {F(2.5), Kind::Num},
        {Cell::boolean(true), Kind::Num},
        {Cell::decimal("12.50"), Kind::Num},
        {T("2024-01-15"), Kind::Date},
        {T("2024年1月5日"), Kind::Date},
        {T("2024.1.5 10:00"), Kind::Date},
        {T(" 2024/12/31xyz"), Kind::Date},
        {T("２０２４-１-５"), Kind::Date},  // full-width digits
        {T("2024-123-5"), Kind::Text},
        {T("20245-1-1"), Kind::Text},
        {T("2024-1"), Kind::Text},
        {T("1,234.56"), Kind::Num},
        {T("-5"), Kind::Num},
        {T("1001"), Kind::Num},
        {T(" 1001\u3000"), Kind::Num},
        {T("１２３"), Kind::Num},
        {T("\xD9\xA3\xD9\xA4"), Kind::Num},  // Arabic-Indic ٣٤
        {T("12."), Kind::Text},
        {T(".5"), Kind::Text},
        {T("-"), Kind::Text},
        {T("1.2.3"), Kind::Text},
        {T("+5"), Kind::Text},
        {T("1e5"), Kind::Text},
        {T("客户"), Kind::Text},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_celltype(c.cell), c.kind) << cell_text(c.cell);
    }
}

TEST(ColType, MostFrequentKindFirstCountedOnTies) {
    // Column 1: text, num, num, text -> tie 2:2, text counted first.
    std::vector<Row> rows = {
        {T("a"), T("x")}, {T("b"), I(1)}, {T("c")}, {T("d"), I(2)}, {T("e"), N()}, {T("f"), T("y")},
    };
    // Starting at row 0, column 1 sees x, 1, 2, y, since the short row and the null are skipped:
    // two texts against two numbers, and text wins because it was seen first.
    EXPECT_EQ(_coltype(rows, 0, 1), Kind::Text);
    EXPECT_EQ(_coltype(rows, 1, 1), Kind::Num);  // from row 1: num, num, text
    EXPECT_EQ(_coltype(rows, 0, 0), Kind::Text);
    // Column 5 exists in no row, so there is no kind.
    EXPECT_EQ(_coltype(rows, 0, 5), std::nullopt);
    EXPECT_EQ(_coltype({}, 0, 0), std::nullopt);
}

TEST(ColType, StopsAfterSampleOfTypedCells) {
    std::vector<Row> rows;
    for (int i = 0; i < 25; ++i) {
        rows.push_back({T("name")});
        rows.push_back({N()});  // empty cells do not count toward the sample
    }
    for (int i = 0; i < 100; ++i) {
        rows.push_back({I(i)});
    }
    // For text's 25 cells to win here, the default sample must hold at most 50 typed cells, with
    // ties going to text.
    EXPECT_EQ(_coltype(rows, 0, 0), Kind::Text);
    // A sample of 80 takes 25 texts and 55 numbers, so Num wins.
    EXPECT_EQ(_coltype(rows, 0, 0, 80), Kind::Num);
}

TEST(CharClasses, UnicodeWhiteSpaceAndDigits) {
    // White space takes in the C0 separators 0x1c–0x1f, NEL, the no-break spaces and the
    // ideographic space, but not the zero-width space, the BOM or U+180E.
    for (char32_t cp : {U'\t', U'\n', U'\v', U'\f', U'\r', char32_t(0x1c), char32_t(0x1f), U' ', char32_t(0x85),
                        char32_t(0xa0), char32_t(0x1680), char32_t(0x2000), char32_t(0x200a), char32_t(0x2028),
                        char32_t(0x2029), char32_t(0x202f), char32_t(0x205f), char32_t(0x3000)}) {
        EXPECT_TRUE(is_white(cp)) << std::hex << static_cast<unsigned>(cp);
    }
    for (char32_t cp : {char32_t(0x08), char32_t(0x1b), char32_t(0x200b), char32_t(0xfeff), U'a', char32_t(0x180e)}) {
        EXPECT_FALSE(is_white(cp)) << std::hex << static_cast<unsigned>(cp);
    }
    // Full-width, Arabic-Indic and mathematical digits count, while superscripts, circled numbers
    // and CJK numerals do not.
    for (char32_t cp : {U'0', U'9', char32_t(0xff10), char32_t(0xff19), char32_t(0x660), char32_t(0x1d7ff)}) {
        EXPECT_TRUE(is_decimal_digit(cp)) << std::hex << static_cast<unsigned>(cp);
    }
    for (char32_t cp : {U'a', U'/', char32_t(0xff1a), char32_t(0xb2), U'一', char32_t(0x2460)}) {
        EXPECT_FALSE(is_decimal_digit(cp)) << std::hex << static_cast<unsigned>(cp);
    }
    EXPECT_EQ(trim_white("\u3000 ab c\xC2\xA0"), "ab c");
    EXPECT_EQ(trim_white(" \t"), "");
    // The end is read backwards: broken sequences there are characters (U+FFFD), never space,
    // exactly as a forward read sees them.
    struct TrimCase {
        std::string_view in;
        std::string_view out;
    };
    for (const TrimCase& c : std::initializer_list<TrimCase>{
             {"\u3000", ""},
             {"客户\u3000\u3000", "客户"},
             {"a\xC2\xA0\x80", "a\xC2\xA0\x80"},      // U+00A0 then a stray continuation byte
             {"a\x80\x80\x80\x80 ", "a\x80\x80\x80\x80"},
             {"a\xE3\x80 ", "a\xE3\x80"},              // a cut U+3000 is not a space
             {"\xE3\x80\x80\xE3\x80", "\xE3\x80"},
             {"\x80 x", "\x80 x"},
             {"x\x00", "x\x00"},                        // NUL is no white space
         }) {
        EXPECT_EQ(trim_white(c.in), c.out) << c.in;
    }
    // Counts code points, not bytes: two CJK characters and one letter give 3.
    EXPECT_EQ(char_length("科目a"), 3u);
}

}  // namespace
}  // namespace suiheng::recognition
