#pragma once
// Internals of the .xlsx reader shared with its tests and the fuzz target.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/sheet.h"

namespace suiheng::intake {

// Reads the .xlsx workbook held in `bytes`; declared sizes are recorded under `path`. Empty on
// failure, never throws.
SheetList _read_xlsx_bytes(std::string_view bytes, const std::string& path);

// True when the number format `code` shows a date or time (y, m, d, h or s outside quoted text,
// brackets and escapes, in its first section).
bool is_date_format_code(std::string_view code);

// True for the built-in number format ids that show dates or times.
bool is_builtin_date_format(int id);

// An Excel day number as microseconds since 1970-01-01 in the 1900 or 1904 date system, rounded
// to the millisecond; nullopt outside years 1..9999.
std::optional<std::int64_t> excel_serial_micros(double serial, bool date1904);

}  // namespace suiheng::intake
