/*
 * Checks how cells turn into text and how text cells are stored. Floats must print as Python's
 * repr would, every other kind has its own fixed form, and text cells keep short text inline or
 * share longer text between copies. A moved-from cell is left null.
 */
#include "base/cell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace suiheng {
namespace {

TEST(CellText, FloatsFollowPythonRepr) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {
        {1234.0, "1234.0"}, {0.1, "0.1"}, {1e-05, "1e-05"}, {1e+16, "1e+16"}, {-2.5e-07, "-2.5e-07"},
        {0.0, "0.0"}, {-0.0, "-0.0"}, {0.0001, "0.0001"}, {9999999999999998.0, "9999999999999998.0"},
        {123456789012345678.0, "1.2345678901234568e+17"}, {1001.0, "1001.0"}, {100.5, "100.5"},
        {1.5e300, "1.5e+300"}, {5e-324, "5e-324"}, {0.30000000000000004, "0.30000000000000004"},
        {-1e16, "-1e+16"}, {12345.678, "12345.678"}, {1e22, "1e+22"}, {0.00012, "0.00012"},
        {std::numeric_limits<double>::infinity(), "inf"}, {NAN, "nan"},
    };
    // Python's repr switches to exponent form at 1e16 and above, and below 1e-4. So
    // 9999999999999998.0 keeps its ".0", 1e16 prints as "1e+16" and 0.0001 stays plain, each with
    // the shortest digits that read back to the same double.
    for (const auto& c : cases) {
        EXPECT_EQ(cell_text(Cell::number(c.v)), c.text) << c.text;
    }
}

TEST(CellText, OtherKinds) {
    EXPECT_EQ(cell_text(Cell()), "");
    EXPECT_EQ(cell_text(Cell::integer(100)), "100");
    EXPECT_EQ(cell_text(Cell::integer(-7)), "-7");
    EXPECT_EQ(cell_text(Cell::boolean(true)), "True");
    EXPECT_EQ(cell_text(Cell::boolean(false)), "False");
    EXPECT_EQ(cell_text(Cell::decimal("12.50")), "12.50");
    EXPECT_EQ(cell_text(Cell::date(days_from_civil(2024, 2, 29))), "2024-02-29");
    const std::int64_t day = days_from_civil(1900, 1, 1);
    // Date-time cells count microseconds: 86400000000 per day and 3600000000 per hour. So day
    // times 86400000000 plus 8 hours prints as 08:00:00, and plus 1500 gives the fraction .001500.
    EXPECT_EQ(cell_text(Cell::date_time(day * 86400000000LL + 8LL * 3600000000LL)), "1900-01-01 08:00:00");
    EXPECT_EQ(cell_text(Cell::date_time(day * 86400000000LL + 1500)), "1900-01-01 00:00:00.001500");
    // A negative count borrows from the day before, so -1 microsecond prints as the last
    // microsecond of that day, with all six fraction digits.
    EXPECT_EQ(cell_text(Cell::date_time(-1)), "1969-12-31 23:59:59.999999");
}

TEST(Cell, TextIsStoredInlineOrShared) {
    std::string long_text = "广州市天河区某某贸易有限公司";
    Cell shortc = Cell::text("应收账款");
    Cell longc = Cell::text(long_text);
    EXPECT_EQ(shortc.text_view(), "应收账款");
    EXPECT_EQ(longc.text_view(), long_text);
    SharedText shared(long_text);
    Cell a = Cell::shared_text(shared);
    Cell b = a;
    // A copy of a shared-text cell points at the same bytes rather than its own copy.
    EXPECT_EQ(a.text_view().data(), b.text_view().data());
    Cell moved = std::move(b);
    // Moving out of a cell leaves it null. The moved-to cell still compares equal to a plain text
    // cell with the same content.
    EXPECT_TRUE(b.is_null());
    EXPECT_EQ(moved, Cell::text(long_text));
    a = Cell::integer(3);
    // Reassigning `a`, which shared the text, must not disturb the text `moved` still holds.
    EXPECT_EQ(cell_text(moved), long_text);
    EXPECT_TRUE(Cell::text("").is_empty());
    EXPECT_FALSE(Cell::text(" ").is_empty());
    // Cells of different kinds are unequal even when their values agree.
    EXPECT_NE(Cell::integer(1), Cell::number(1.0));
}

}  // namespace
}  // namespace suiheng
