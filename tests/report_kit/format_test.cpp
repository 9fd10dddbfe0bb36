// Cell parsing, escaping and number formatting of the report kit.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "base/cell.h"
#include "report_kit/report_ui.h"

namespace suiheng::report_kit {
namespace {

struct NumCase {
    const char* text;
    double want;
};

// Parentheses, plain or full-width, negate whatever sign is inside, so (-3) reads as 3. Currency
// signs, 元 and grouping commas or spaces are dropped, and a percent sign is dropped without
// scaling, so 12% reads as 12. Anything else that is not one plain decimal number, such as 12 元/吨
// or 0x10, reads as 0.
TEST(Num, ParsesAccountingTexts) {
    const NumCase cases[] = {
        {"(1,234.5)", -1234.5},
        {"（１２３）", -123},
        {"¥1,000元", 1000},
        {"1 000", 1000},
        {"12%", 12},
        {"－5", -5},
        {"＋７．５", 7.5},
        {"$1,234", 1234},
        {"￥-3", -3},
        {"1，234", 1234},
        {"  3.5\t", 3.5},
        {"\u3000１２\u3000", 12},
        {"1e3", 1000},
        {"-2.5E-1", -0.25},
        {"+5", 5},
        {".5", 0.5},
        {"5.", 5},
        {"( 12 )", -12},
        {"(-3)", 3},
        {"abc", 0},
        {"1.2.3", 0},
        {"—", 0},
        {"", 0},
        {"   ", 0},
        {"()", 0},
        {"(abc)", 0},
        {"inf", 0},
        {"nan", 0},
        {"1e", 0},
        {"e5", 0},
        {"--1", 0},
        {"12 元/吨", 0},
        {"(12", 0},
        {"12)", 0},
        {"1_000", 0},
        {"0x10", 0},
    };
    // The text overload and a text cell must give the same value for every case.
    for (const auto& c : cases) {
        EXPECT_EQ(num(c.text), c.want) << c.text;
        EXPECT_EQ(num(Cell::text(c.text)), c.want) << c.text;
    }
}

// Out-of-range exponents follow float parsing: overflow gives infinity, which parentheses negate,
// and underflow gives zero.
TEST(Num, OverflowingExponentsSaturateLikeFloatParsing) {
    EXPECT_EQ(num("1e999"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(num("(1e999)"), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(num("1e-999"), 0.0);
}

TEST(Num, CellKinds) {
    // An empty cell reads as 0, numeric cells pass their value through, and a decimal cell is
    // parsed from its text.
    EXPECT_EQ(num(Cell()), 0.0);
    EXPECT_EQ(num(Cell::integer(7)), 7.0);
    EXPECT_EQ(num(Cell::number(-2.25)), -2.25);
    EXPECT_EQ(num(Cell::decimal("12.50")), 12.5);
    // Neither a date nor a Boolean is an amount.
    EXPECT_EQ(num(Cell::date(days_from_civil(2024, 3, 15))), 0.0);
    EXPECT_EQ(num(Cell::date_time(1'700'000'000'000'000)), 0.0);
    EXPECT_EQ(num(Cell::boolean(true)), 0.0);
    EXPECT_EQ(num(3.25), 3.25);
}

// Negating zero keeps the sign bit, so (0) reads as −0.0.
TEST(Num, NegativeZeroFromParenthesesKeepsItsSign) {
    EXPECT_TRUE(std::signbit(num("(0)")));
}

// A nullopt expectation means the input yields no month.
struct MonthCase {
    const char* text;
    std::optional<std::string> want;
};

TEST(Month, TextForms) {
    // A month is a four-digit year, one separator (年, ., - or /) and one or two month digits,
    // zero-padded; whatever follows is ignored, so 2024-123 gives 2024-12. Undelimited digits
    // count only as an eight-digit year-month-day, and full-width digits, two-digit years and
    // Chinese month names give no month.
    const MonthCase cases[] = {
        {"2024年3月", "2024-03"},        {"2024年3月5日", "2024-03"}, {"2024.12", "2024-12"},
        {"2024-13-01", "2024-13"},  // the month is not validated
        {"2024/11/30 08:00", "2024-11"}, {" 2024-3 ", "2024-03"},     {"2024-123", "2024-12"},
        {"2024/1x", "2024-01"},          {"20240315", "2024-03"},     {"202403", std::nullopt},
        {"24/3/15", std::nullopt},       {"2024-", std::nullopt},     {"2024 03", std::nullopt},
        {"２０２４-03", std::nullopt},   {"2024031", std::nullopt},   {"202403150", std::nullopt},
        {"三月", std::nullopt},          {"", std::nullopt},
    };
    for (const auto& c : cases) {
        // As with num, the text and the text cell must agree.
        EXPECT_EQ(month(c.text), c.want) << c.text;
        EXPECT_EQ(month(Cell::text(c.text)), c.want) << c.text;
    }
}

struct SerialCase {
    double serial;
    std::optional<std::string> want;
};

TEST(Month, SpreadsheetSerials) {
    // Serials count days with 1 as 1 January 1900, so 0 falls in December 1899. Valid serials run
    // up to 2958465, which is 31 December 9999; 20240315 lies far beyond that and is not read as
    // digits, as the text form would be.
    const SerialCase cases[] = {
        {45366, "2024-03"},
        {45366.75, "2024-03"},
        {0, "1899-12"},
        {1, "1900-01"},
        {31, "1900-01"},
        {32, "1900-02"},
        {59, "1900-02"},  // 28 Feb 1900
        {60, "1900-02"},  // the phantom 29 Feb 1900 reads as 28 Feb
        {61, "1900-03"},
        {31.9999999999, "1900-02"},  // time of day rounds to the next midnight
        {2958465, "9999-12"},
        {2958466, std::nullopt},
        {20240315, std::nullopt},
        {-693594, "0001-01"},
        {-1e300, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(month(c.serial), c.want) << c.serial;
    }
    // Integer, number and decimal cells all go through the same serial reading.
    EXPECT_EQ(month(Cell::integer(45366)), "2024-03");
    EXPECT_EQ(month(Cell::number(45366.5)), "2024-03");
    EXPECT_EQ(month(Cell::integer(20240315)), std::nullopt);
    EXPECT_EQ(month(Cell::decimal("45366.00")), "2024-03");
}

TEST(Month, DateCellsAndNull) {
    EXPECT_EQ(month(Cell()), std::nullopt);
    EXPECT_EQ(month(Cell::text("")), std::nullopt);
    EXPECT_EQ(month(Cell::date(days_from_civil(2023, 11, 30))), "2023-11");
    // A date cell holds a day count from days_from_civil and a date-time cell holds microseconds,
    // so 29 February 2024 plus one hour stays in February.
    std::int64_t micros = static_cast<std::int64_t>(days_from_civil(2024, 2, 29)) * 86400'000'000LL + 3600'000'000LL;
    EXPECT_EQ(month(Cell::date_time(micros)), "2024-02");
    EXPECT_EQ(month(Cell::date_time(-3600'000'000LL)), "1969-12");  // an hour before the epoch
    EXPECT_EQ(month(Cell::boolean(true)), std::nullopt);
}

TEST(Esc, ReplacesSpecialCharacters) {
    // Ampersands are escaped too, so an existing entity is escaped again, while non-ASCII text
    // passes unchanged.
    EXPECT_EQ(esc("a&b<c>\"d'e"), "a&amp;b&lt;c&gt;&quot;d&#x27;e");
    EXPECT_EQ(esc("&amp;"), "&amp;amp;");
    EXPECT_EQ(esc("</script><script>x()</script>"), "&lt;/script&gt;&lt;script&gt;x()&lt;/script&gt;");
    EXPECT_EQ(esc("华东区"), "华东区");
    EXPECT_EQ(esc(Cell::integer(12)), "12");
    EXPECT_EQ(esc(Cell::text("<b>")), "&lt;b&gt;");
}

struct FmtCase {
    double n;
    const char* want;
};

// fmt rounds the exact binary value to one decimal, so only a true tie like 0.25 goes to even; the
// trailing comments give each value's expansion. Negative results keep their sign even at -0.0,
// unlike wan and pct, commas group every three integer digits, and NaN and infinities print as
// nan, inf and -inf.
TEST(Fmt, OneDecimalCorrectlyRoundedWithSeparators) {
    const FmtCase cases[] = {
        {1234.56, "1,234.6"},
        {0, "0.0"},
        {-0.0, "-0.0"},
        {-0.04, "-0.0"},
        {0.05, "0.1"},  // 0.05000000000000000277
        {0.15, "0.1"},  // 0.14999999999999999445
        {0.25, "0.2"},  // exact tie: even
        {0.35, "0.3"},  // 0.34999999999999997780
        {0.45, "0.5"},  // 0.45000000000000001110
        {999.95, "1,000.0"},
        {-1234567.25, "-1,234,567.2"},
        {100, "100.0"},
        {1e16, "10,000,000,000,000,000.0"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fmt(c.n), c.want) << c.n;
    }
}

TEST(Fmt, NonNumbersPassThrough) {
    // Strings come back unchanged, cells are formatted by kind, and an empty cell gives an empty
    // string.
    EXPECT_EQ(fmt("—"), "—");
    EXPECT_EQ(fmt(std::string("12万")), "12万");
    EXPECT_EQ(fmt(Cell::integer(1234)), "1,234.0");
    EXPECT_EQ(fmt(Cell::number(-0.01)), "-0.0");
    EXPECT_EQ(fmt(Cell::text("n/a")), "n/a");
    EXPECT_EQ(fmt(Cell()), "");
}

TEST(Wan, TenThousandsWithOneDecimal) {
    // wan divides by 10,000 and prints one decimal with no negative zero: -400 is -0.04 and prints
    // 0.0; 500 is 0.05, whose double lies above the tie, so 0.1; 99999999 rounds to 10,000.0.
    const FmtCase cases[] = {
        {123456789, "12,345.7"}, {0, "0.0"},     {-400, "0.0"}, {-123456789, "-12,345.7"},
        {5000, "0.5"},           {500, "0.1"},   {499, "0.0"},   {1e15, "100,000,000,000.0"},
        {99999999, "10,000.0"},  {12345, "1.2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wan(c.n), c.want) << c.n;
    }
}

// The one printed form per kind of figure: every tab, the overview and the findings print money,
// percentages and counts through these, so the cases pin the rounding edges a KPI can sit on.
TEST(FigureForms, MoneyPercentCountRoundOnceWithoutNegativeZero) {
    struct Case {
        const char* kind;
        double v;
        const char* want;
    };
    const Case cases[] = {
        // 万元 from yuan: 5,258,500 yuan is 525.85 万, whose double lies just above the tie.
        {"wan", 5258500, "525.9"},
        {"wan", 5258499, "525.8"},
        {"wan", 5257500, "525.8"},  // 525.75: exact in binary, ties to even
        {"wan", -5258500, "-525.9"},
        {"wan", -499, "0.0"},
        {"wan", -0.0, "0.0"},
        {"wan", 54336123.45, "5,433.6"},
        {"wan_text", 5258500, "525.9万"},
        {"wan_text", -400, "0.0万"},
        {"wan_text", 1234567890, "123,456.8万"},
        // A figure already in 万元 (the dashboard record) prints like the same yuan through wan.
        {"in_wan", 525.85, "525.9"},
        {"in_wan", -0.04, "0.0"},
        {"in_wan", 12345.65, "12,345.6"},  // 12345.6499999999996: the stored value decides
        // Percent points: one decimal, "%" right after the digits.
        {"pct", 9.677, "9.7%"},
        {"pct", 9.65, "9.7%"},  // 9.6500000000000003553
        {"pct", 0.25, "0.2%"},
        {"pct", 10, "10.0%"},
        {"pct", -0.04, "0.0%"},
        {"pct", -0.0, "0.0%"},
        {"pct", -3.26, "-3.3%"},
        {"pct", 1234.5, "1,234.5%"},
        // Counts are whole.
        {"count", 1803, "1,803"},
        {"count", -0.4, "0"},
    };
    // Dispatch is by kind name, and any unlisted kind, here count, goes through fmt0.
    for (const Case& c : cases) {
        std::string kind = c.kind;
        std::string got = kind == "wan"        ? wan(c.v)
                          : kind == "wan_text" ? wan_text(c.v)
                          : kind == "in_wan"   ? in_wan(c.v)
                          : kind == "pct"      ? pct(c.v)
                                               : fmt0(c.v);
        EXPECT_EQ(got, c.want) << kind << " " << c.v;
    }
}

TEST(FigureForms, ShareIsOneRoundingOfTheRawQuotient) {
    // share divides, scales to percent and rounds once, so 5258500/54336123.45 = 9.678% prints
    // 9.7%. A non-finite quotient, from a zero divisor or an infinite amount, prints as a dash,
    // and 0/-5 gives −0, which prints 0.0%.
    EXPECT_EQ(share(5258500, 54336123.45), "9.7%");
    EXPECT_EQ(share(1, 8), "12.5%");  // 12.5 exact: one decimal keeps it
    EXPECT_EQ(share(1, 3), "33.3%");
    EXPECT_EQ(share(-1, 3), "-33.3%");
    EXPECT_EQ(share(1, 0), "—");
    EXPECT_EQ(share(std::numeric_limits<double>::infinity(), 5), "—");
    EXPECT_EQ(share(0, -5), "0.0%");
}

TEST(Fmt0, WholeNumbersTiesToEven) {
    // Whole numbers round the exact value: an exact .5 goes to even, but 2.5000000000000004 lies
    // above the tie and gives 3. Results that round to zero print 0 without a sign.
    const FmtCase cases[] = {
        {0.5, "0"},
        {1.5, "2"},
        {2.5, "2"},
        {3.5, "4"},
        {-2.5, "-2"},
        {-0.4, "0"},
        {-0.5, "0"},
        {-0.0, "0"},
        {1234567.4, "1,234,567"},
        {-1234567.6, "-1,234,568"},
        {999.5, "1,000"},
        {2.5000000000000004, "3"},
        {82.50000000000001, "83"},
        {1e20, "100,000,000,000,000,000,000"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fmt0(c.n), c.want) << c.n;
    }
}

TEST(Fixed, PrintfStyleDecimals) {
    // fixed behaves like printf %.*f: the exact value decides (2.345 is slightly above the tie),
    // there are no grouping commas, and negative zero keeps its minus.
    EXPECT_EQ(fixed(2.345, 2), "2.35");  // 2.34500000000000019984
    EXPECT_EQ(fixed(2.5, 0), "2");
    EXPECT_EQ(fixed(-0.001, 2), "-0.00");
    EXPECT_EQ(fixed(1234.5, 1), "1234.5");
}

}  // namespace
}  // namespace suiheng::report_kit
