/*
 * Limits and trims a sheet's rows. RowLimiter::push stores rows until a run of blank rows or the
 * row cap stops it; finish then drops trailing blank rows, cuts columns after the rightmost
 * non-empty cell and resets the limiter for reuse. _rows_limited applies the same limits to a list
 * that has already been read.
 */
#include "intake/row_limiter.h"

#include "intake/workbook.h"

namespace suiheng::intake {

bool row_is_blank(const Row& row) {
    for (const Cell& c : row) {
        if (!c.is_empty()) {
            return false;
        }
    }
    return true;
}

bool RowLimiter::push(Row&& row) {
    if (stopped) {
        return false;
    }
    if (row_is_blank(row)) {
        // The blank row that completes the run is not stored.
        if (++blank_run >= MAX_BLANK_RUN) {
            stopped = true;
            return false;
        }
    } else {
        blank_run = 0;
    }
    rows.push_back(std::move(row));
    // The row that reaches MAX_ROWS is still kept.
    if (rows.size() >= MAX_ROWS) {
        stopped = true;
        return false;
    }
    return true;
}

std::vector<Row> RowLimiter::finish() {
    while (!rows.empty() && row_is_blank(rows.back())) {
        rows.pop_back();
    }
    std::size_t width = 0;
    for (const Row& r : rows) {
        // Scans each row only down to the current width. With width 3, a five-cell row checks
        // cells 5 and 4 only.
        for (std::size_t i = r.size(); i > width; --i) {
            if (!r[i - 1].is_empty()) {
                width = i;
                break;
            }
        }
    }
    if (width > 0) {
        for (Row& r : rows) {
            if (r.size() > width) {
                r.resize(width);
            }
        }
    }
    // Room reserved for rows a sheet only declared is given back.
    if (rows.capacity() > 2 * rows.size() + 1024) {
        rows.shrink_to_fit();
    }
    // Clearing after the move leaves the limiter empty and ready for another sheet.
    std::vector<Row> out = std::move(rows);
    rows.clear();
    blank_run = 0;
    stopped = false;
    return out;
}

std::vector<Row> _rows_limited(std::vector<Row> rows) {
    RowLimiter lim;
    for (Row& r : rows) {
        if (!lim.push(std::move(r))) {
            break;
        }
    }
    return lim.finish();
}

}  // namespace suiheng::intake
