#pragma once
// The row limits of .xlsx sheets, applied while the rows stream in so that a sheet declaring
// a million rows never materialises them.

#include <cstddef>
#include <vector>

#include "base/sheet.h"

namespace suiheng::intake {

// Feed rows in order with push() until it returns false, then take the rows with finish().
struct RowLimiter {
    std::vector<Row> rows;
    std::size_t blank_run = 0;
    bool stopped = false;

    // Takes the next stored row; false once reading must stop (a run of MAX_BLANK_RUN blank
    // rows, whose last is not kept, or MAX_ROWS rows kept).
    bool push(Row&& row);
    // Drops trailing blank rows and cuts every row after the rightmost non-empty column.
    std::vector<Row> finish();
};

// A row is blank when every cell is null or empty text (a row without cells too).
bool row_is_blank(const Row& row);

}  // namespace suiheng::intake
