#pragma once
// The legacy .xls reader (BIFF5/7 and BIFF8 workbook streams inside a compound file). The path
// entry `_read_xls` is declared with the other readers in workbook.h; these entries read from
// memory, for tests and fuzzing.

#include <cstddef>
#include <string_view>

#include "base/sheet.h"
#include "intake/workbook.h"

namespace suiheng::intake {

// Limits of one .xls read.
struct XlsLimits {
    std::size_t max_rows = MAX_ROWS;  // most rows read from one sheet
};

// The visible worksheets of a workbook stream (the content of the "Workbook" or "Book" stream);
// empty when the stream is not a readable BIFF5/7/8 workbook or is password-protected.
SheetList read_xls_stream(std::string_view stream, const XlsLimits& limits = {});

// The visible worksheets of an .xls file held in memory; empty on any failure.
SheetList read_xls_bytes(std::string_view file_bytes, const XlsLimits& limits = {});

}  // namespace suiheng::intake
