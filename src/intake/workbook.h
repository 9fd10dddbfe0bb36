#pragma once
// Reading every visible sheet of a workbook file, whatever its extension claims: .xlsx, legacy
// .xls (BIFF5/7/8), SpreadsheetML, HTML tables and comma- or tab-separated text. Readers never throw on bad input; an
// unreadable file gives an empty sheet list.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/sheet.h"

namespace suiheng::intake {

inline constexpr std::size_t MAX_ROWS = 200000;         // most rows read from one .xlsx/.xls sheet
inline constexpr std::size_t MAX_BLANK_RUN = 500;       // this many blank rows end an .xlsx sheet
inline constexpr std::int64_t DECLARE_ALERT = 5000000;  // declared cells above this are recorded
inline constexpr std::size_t CACHE_MAX_ROWS = 400000;   // cache stores while it holds fewer rows

// Reads all visible sheets of `path`; the first reader that yields a row wins. Never fails.
SheetList read_all_sheets(const std::string& path);

// Rows of the first sheet and its name, or ({}, "") when nothing could be read.
std::pair<std::vector<Row>, std::string> read_all(const std::string& path);

// read_all_sheets through the process-wide cache keyed by (absolute path, mtime, size).
SharedSheets _read_cached(const std::string& path);

// The sheets of `path` for a caller that keeps them: taken out of the cache when it holds them
// (moved when nobody else shares them, so an import holds one copy of each sheet), else read.
SheetList _take_sheets(const std::string& path);

// Empties the workbook cache (the pre-import check starts with an empty cache).
void clear_sheet_cache();

// Largest declared cell count above DECLARE_ALERT recorded for `path` (exactly as passed to the
// reader), if any.
std::optional<std::int64_t> declared_size(const std::string& path);
// Records a declared cell count for `path`, keeping the larger value.
void record_declared_size(const std::string& path, std::int64_t cells);
// Forgets the declared size of `path`; a file read anew declares again.
void forget_declared_size(const std::string& path);

// Why the last read of `path` (exactly as passed) gave no rows or fewer than the file holds, in
// words for the owner ("不是普通文件", "已损坏", a limit that was reached); nothing when it read
// whole or was simply empty.
std::optional<std::string> read_problem(const std::string& path);

// For readers: notes why the read in progress on this thread was refused or cut; the first note
// of a read is kept and filed under the path by read_all_sheets.
void note_read_problem(std::string why);

// Limits every reader keeps whatever the file declares, so that a hostile file costs bounded
// memory and time.
inline constexpr std::size_t MAX_COLUMNS_READ = 16384;                  // A..XFD
inline constexpr std::uint64_t MAX_SHARED_STRINGS = 8'000'000;          // entries of an .xlsx string table
inline constexpr std::uint64_t MAX_PADDED_XLS_CELLS = 24'000'000;       // cells of all .xls sheets, padded
inline constexpr std::uint64_t MAX_MARKUP_CELLS = 20'000'000;           // cells of all HTML tables
inline constexpr std::size_t MAX_MARKUP_CELL_TEXT = 1u << 20;           // bytes of one HTML cell

// "zip", "ole2", "markup" or "unknown" from the first bytes of the file.
std::string _sniff(const std::string& path);

// True when the file is a password-protected workbook.
bool _is_encrypted(const std::string& path);

// The individual readers; each returns an empty list on failure.
SheetList _read_xlsx(const std::string& path);
SheetList _read_xls(const std::string& path);
SheetList _read_spreadsheetml(const std::string& path);
SheetList _read_html_tables(const std::string& path);
// Comma- or tab-separated text (.csv, "Unicode text", tab-separated ".xls"): one sheet named after
// the file; empty for anything that is not plainly such text.
SheetList _read_delimited_text(const std::string& path);

// Row limiter for .xlsx sheets: blank-run stop, MAX_ROWS, trailing blank rows dropped, columns
// cut after the rightmost non-empty cell. Applied to rows as stored.
std::vector<Row> _rows_limited(std::vector<Row> rows);

}  // namespace suiheng::intake
