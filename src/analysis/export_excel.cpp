/*
 * Turns the tables a report page hands over as JSON into an .xlsx workbook.
 * export_tables_from_json reads the JSON into ExportTable records, _cell_value turns each
 * displayed text back into a number or trimmed text, and write_export_workbook writes one sheet
 * per table through libxlsxwriter. Sheet names are settled by export_sheet_names before any sheet
 * is added. Column widths are gathered while cells are written and set once per sheet afterwards.
 * The workbook is built inside a PrivateScratch folder beside the target and renamed over it only
 * after a successful close, so every failure returns a Chinese message and leaves the target as it
 * was.
 */
#include "analysis/export_excel.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <set>

#include "base/cell.h"
#include "base/file_io.h"
#include "base/fs_path.h"
#include "base/utf8.h"
#include "recognition/mapper.h"

namespace suiheng::analysis {
namespace {

// The longest sheet name made from a title, leaving room for a repeat number within the 31
// characters a workbook allows.
constexpr std::size_t SHEET_NAME_CHARS = 28;
// Used for an empty title, and by the later check so a name is never empty when its first and last
// characters are read.
constexpr const char* DEFAULT_SHEET = "表";
constexpr std::size_t EXCEL_CELL_CHARS = 32767;
// Counted in code points when cutting, so a cut text plus this mark comes to exactly the
// 32,767-character limit.
constexpr const char* CUT_MARK = "…（已截断）";

// Null stays absent so an empty JSON cell can be told from an empty string. A number, boolean,
// array or object becomes its compact JSON text (12.5 gives "12.5"), and invalid UTF-8 inside it
// is replaced instead of throwing.
std::optional<std::string> text_of(const nlohmann::json& v) {
    if (v.is_null()) {
        return std::nullopt;
    }
    if (v.is_string()) {
        return v.get<std::string>();
    }
    return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Removes `suffix` from the end of `s` when it is there.
bool drop_suffix(std::string_view& s, std::string_view suffix) {
    if (s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix) {
        s.remove_suffix(suffix.size());
        return true;
    }
    return false;
}

// Like drop_suffix but at the front; substr clamps to the string's size, so a prefix longer than
// `s` simply does not match.
bool drop_prefix(std::string_view& s, std::string_view prefix) {
    if (s.substr(0, prefix.size()) == prefix) {
        s.remove_prefix(prefix.size());
        return true;
    }
    return false;
}

// Strips a wrapping pair of `open` and `close` (both must be present).
bool unwrap(std::string_view& s, std::string_view open, std::string_view close) {
    // The size check keeps one character from serving as both opener and closer, so "(" alone is
    // left as it is.
    if (s.size() >= open.size() + close.size() && s.substr(0, open.size()) == open &&
        s.substr(s.size() - close.size()) == close) {
        s = s.substr(open.size(), s.size() - open.size() - close.size());
        return true;
    }
    return false;
}

// True for an optional sign, digits with an optional decimal point, and an optional exponent.
bool is_decimal_number(std::string_view s) {
    // Accepts "12", ".5", "5." and "1.2e3"; rejects ".", "1e", "1,000" and "12abc". Digits before
    // and after the point are counted together, so a point alone fails.
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        ++i;
    }
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            ++i;
        }
        std::size_t exp_digits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            ++i;
            ++exp_digits;
        }
        if (exp_digits == 0) {
            return false;
        }
    }
    return i == s.size();
}

// Only A–Z change; every byte of a multi-byte UTF-8 character is above 0x7F and passes through, so
// non-Latin names compare exactly.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

// The first `n` code points of `s`.
std::string first_chars(std::string_view s, std::size_t n) {
    // utf8_next moves `i` past one whole character, so the cut never splits a multi-byte sequence;
    // a shorter `s` is returned whole.
    std::size_t i = 0;
    for (std::size_t k = 0; k < n && i < s.size(); ++k) {
        utf8_next(s, i);
    }
    return std::string(s.substr(0, i));
}

// The length of a value as the width rule counts it.
std::size_t value_chars(const ExportValue& v) {
    // A number is measured by the text cell_text gives for it, so the width follows the value
    // written to the sheet rather than the original text with its separators.
    if (const double* d = std::get_if<double>(&v)) {
        return utf8_length(cell_text(Cell::number(*d)));
    }
    return utf8_length(std::get<std::string>(v));
}

// The owner reads every failure in Chinese.
std::string failure(lxw_error err) {
    switch (err) {
        case LXW_ERROR_MEMORY_MALLOC_FAILED:
            return "内存不足";
        case LXW_ERROR_CREATING_XLSX_FILE:
            return "无法创建文件（没有写入权限，或文件正被别的程序打开）";
        case LXW_ERROR_CREATING_TMPFILE:
            return "无法创建临时文件（临时文件夹满了或不可写）";
        case LXW_ERROR_READING_TMPFILE:
            return "读取临时文件失败";
        case LXW_ERROR_ZIP_FILE_OPERATION:
        case LXW_ERROR_ZIP_PARAMETER_ERROR:
        case LXW_ERROR_ZIP_BAD_ZIP_FILE:
        case LXW_ERROR_ZIP_INTERNAL_ERROR:
        case LXW_ERROR_ZIP_FILE_ADD:
        case LXW_ERROR_ZIP_CLOSE:
            return "写入文件失败（磁盘可能已满）";
        case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE:
        case LXW_ERROR_WORKSHEET_MAX_NUMBER_URLS_EXCEEDED:
            return "表格超出 Excel 的行列上限";
        case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
        case LXW_ERROR_255_STRING_LENGTH_EXCEEDED:
            return "单元格文字超出 Excel 的长度上限";
        case LXW_ERROR_SHEETNAME_LENGTH_EXCEEDED:
        case LXW_ERROR_INVALID_SHEETNAME_CHARACTER:
        case LXW_ERROR_SHEETNAME_START_END_APOSTROPHE:
        case LXW_ERROR_SHEETNAME_ALREADY_USED:
            return "工作表名称无效";
        default:
            // Any other libxlsxwriter code still reaches the user, together with its number.
            return "写入出错（代码 " + std::to_string(static_cast<int>(err)) + "）";
    }
}

// Excel holds at most 32,767 characters in a cell; a longer text is cut and says so.
std::string fit_cell(const std::string& text) {
    // A byte count at or under the limit proves the character count is too, which spares a full
    // UTF-8 count for most cells.
    if (text.size() <= EXCEL_CELL_CHARS) {  // bytes >= characters
        return text;
    }
    std::size_t chars = utf8_length(text);
    if (chars <= EXCEL_CELL_CHARS) {
        return text;
    }
    // keep leaves room for the mark's own characters.
    std::size_t keep = EXCEL_CELL_CHARS - utf8_length(CUT_MARK);
    std::size_t i = 0;
    for (std::size_t k = 0; k < keep && i < text.size(); ++k) {
        utf8_next(text, i);
    }
    return text.substr(0, i) + CUT_MARK;
}

// A private folder beside `path` for libxlsxwriter to write in: nobody else can put a link where
// the file is created, and the finished file is renamed over `path` in one step.
class PrivateScratch {
public:
    // For a target "out/r.xlsx" the prefix is "out/.r.xlsx.", and a bare file name uses the
    // current folder. The folder therefore sits in the target's own folder, so the final rename
    // stays within that folder.
    explicit PrivateScratch(const std::filesystem::path& target) {
        std::filesystem::path dir = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
        std::filesystem::path prefix = dir / ".";
        prefix += target.filename();
        prefix += ".";
        dir_ = fsys::make_unique_private_dir(prefix);
    }
    // Removes the folder with whatever is still in it, such as the workbook left after a failure;
    // errors go into `ec` so the destructor never throws.
    ~PrivateScratch() {
        if (!dir_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
        }
    }
    PrivateScratch(const PrivateScratch&) = delete;
    PrivateScratch& operator=(const PrivateScratch&) = delete;
    // write_export_workbook checks this before it relies on file().
    bool ok() const { return !dir_.empty(); }
    std::filesystem::path file() const { return dir_ / "导出.xlsx"; }

private:
    std::filesystem::path dir_;
};

}  // namespace

// Each array element gives exactly one table, and a non-object element gives an unnamed empty
// table, so table positions match the page's list. A row that is not an array becomes an empty row
// that still takes a line in the sheet.
std::vector<ExportTable> export_tables_from_json(const nlohmann::json& tables) {
    std::vector<ExportTable> out;
    if (!tables.is_array()) {
        return out;
    }
    for (const auto& t : tables) {
        ExportTable table;
        if (t.is_object()) {
            if (auto it = t.find("name"); it != t.end()) {
                table.name = text_of(*it).value_or("");
            }
            if (auto it = t.find("headers"); it != t.end() && it->is_array()) {
                for (const auto& h : *it) {
                    table.headers.push_back(text_of(h).value_or(""));
                }
            }
            if (auto it = t.find("rows"); it != t.end() && it->is_array()) {
                for (const auto& r : *it) {
                    std::vector<std::optional<std::string>> row;
                    if (r.is_array()) {
                        for (const auto& c : r) {
                            row.push_back(text_of(c));
                        }
                    }
                    table.rows.push_back(std::move(row));
                }
            }
        }
        out.push_back(std::move(table));
    }
    return out;
}

// Traced: "(1,234.5)" unwraps to a negative "1,234.5", loses the comma and gives -1234.5; "12.5%"
// gives 0.125; "¥ 300" gives 300 after trimming; "1e999" overflows and stays text.
ExportValue _cell_value(const std::optional<std::string>& v) {
    if (!v) {
        return std::string();
    }
    std::string_view text = recognition::trim_white(*v);
    if (text.empty() || text == "—" || text == "-" || text == "－") {
        return std::string();
    }
    std::string_view rest = text;
    // Both ASCII and full-width parentheses mark a negative; || stops after the first pair that
    // matches.
    bool negative = unwrap(rest, "(", ")") || unwrap(rest, "（", "）");
    // Read before the loop, so "50%%" drops both signs but still divides only once by 100.
    bool percent = !rest.empty() && rest.back() == '%';
    while (drop_suffix(rest, "%")) {
    }
    std::string cleaned;
    cleaned.reserve(rest.size());
    // The loop walks bytes, but it drops the multi-byte "，" and "¥" whole by moving `i` to where
    // the shortened tail begins.
    for (std::size_t i = 0; i < rest.size();) {
        std::string_view tail = rest.substr(i);
        if (drop_prefix(tail, ",") || drop_prefix(tail, "，") || drop_prefix(tail, "¥")) {
            i = rest.size() - tail.size();
            continue;
        }
        cleaned += rest[i++];
    }
    std::string_view number = recognition::trim_white(cleaned);
    if (!is_decimal_number(number)) {
        return std::string(text);
    }
    // std::from_chars rejects a leading '+', which is_decimal_number allows, so the sign is
    // removed here.
    if (number.front() == '+') {
        number.remove_prefix(1);
    }
    double value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    // A value beyond the range of a double cannot be summed anyway: it stays text.
    if (ec != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) {
        return std::string(text);
    }
    // Applied after parsing, so a sign inside the parentheses, as in "(-5)", gives 5.
    if (negative) {
        value = -value;
    }
    if (percent) {
        value /= 100;
    }
    return value;
}

// Worked: titles "Sales", "sales" and "" give "Sales", "sales2" and "表". Each title's candidate
// tries 2, 3, ... until its lower-cased form is unused.
std::vector<std::string> export_sheet_names(const std::vector<std::string>& wanted) {
    std::vector<std::string> out;
    std::set<std::string> used;  // lower-cased: a workbook tells sheet names apart ignoring case
    for (const auto& title : wanted) {
        std::string name;
        for (char c : title.empty() ? std::string(DEFAULT_SHEET) : title) {
            // Checked byte by byte; all these characters are ASCII, so no byte of a multi-byte
            // character can match.
            bool forbidden = c == ':' || c == '\\' || c == '/' || c == '?' || c == '*' || c == '[' || c == ']';
            name += forbidden ? '_' : c;
        }
        name = first_chars(name, SHEET_NAME_CHARS);
        if (name.empty()) {
            name = DEFAULT_SHEET;
        }
        // A workbook refuses a sheet name that begins or ends with an apostrophe; one such table
        // name must not fail the whole export.
        if (name.front() == '\'') {
            name.front() = '_';
        }
        if (name.back() == '\'') {
            name.back() = '_';
        }
        std::string candidate = name;
        // The number is appended to the cut name, not to the previous candidate, so repeats give
        // "x2", "x3" rather than "x23".
        for (int n = 2; used.count(ascii_lower(candidate)) > 0; ++n) {
            candidate = name + std::to_string(n);
        }
        used.insert(ascii_lower(candidate));
        out.push_back(std::move(candidate));
    }
    return out;
}

// Worked: 3 characters give 10, 20 give 22, 50 give 42.
double export_column_width(std::size_t chars) {
    return static_cast<double>(std::min<std::size_t>(std::max<std::size_t>(chars + 2, 10), 42));
}

std::string export_path(std::string_view chosen) {
    std::string path(chosen);
    // Only the last five bytes are compared, so "a.XLSX" stays as it is and "a.xls" becomes
    // "a.xls.xlsx".
    if (path.size() < 5 || ascii_lower(path.substr(path.size() - 5)) != ".xlsx") {
        path += ".xlsx";
    }
    return path;
}

// Names for all tables are settled first, so the numbering depends on every title. For each table
// the header goes bold in row 0, the body rows follow, and the column widths are set once the
// sheet is filled.
std::optional<std::string> write_export_workbook(const std::vector<ExportTable>& tables, const std::string& path) {
    PrivateScratch scratch{path_from_utf8(path)};
    if (!scratch.ok()) {
        return std::string("无法在所选文件夹里创建文件（没有写入权限或磁盘已满）");
    }
    // libxlsxwriter writes only this scratch file; `path` is touched only by the rename at the
    // end.
    const std::string scratch_file = path_to_utf8(scratch.file());
    lxw_workbook* wb = workbook_new(scratch_file.c_str());
    if (wb == nullptr) {
        return std::string("无法创建工作簿");
    }
    // Any failure before the save frees the workbook unsaved, so no half-written file is left.
    auto fail = [wb](lxw_error err) -> std::optional<std::string> {
        lxw_workbook_free(wb);
        return failure(err);
    };
    lxw_format* bold = workbook_add_format(wb);
    if (bold == nullptr) {
        return fail(LXW_ERROR_MEMORY_MALLOC_FAILED);
    }
    format_set_bold(bold);

    std::vector<std::string> wanted;
    wanted.reserve(tables.size());
    for (const auto& t : tables) {
        wanted.push_back(t.name);
    }
    std::vector<std::string> names = export_sheet_names(wanted);

    for (std::size_t k = 0; k < tables.size(); ++k) {
        const ExportTable& table = tables[k];
        // Validated first so a refused name yields its specific code, which failure() reports as
        // an invalid sheet name, instead of the null from adding, which would read as a memory
        // failure.
        if (lxw_error err = workbook_validate_sheet_name(wb, names[k].c_str()); err != LXW_NO_ERROR) {
            return fail(err);
        }
        lxw_worksheet* ws = workbook_add_worksheet(wb, names[k].c_str());
        if (ws == nullptr) {
            return fail(LXW_ERROR_MEMORY_MALLOC_FAILED);
        }
        // Starts at the header count and grows through measure() when a body row is wider than the
        // header.
        std::vector<std::size_t> widest(table.headers.size(), 0);
        auto measure = [&widest](std::size_t col, std::size_t chars) {
            if (col >= widest.size()) {
                widest.resize(col + 1, 0);
            }
            widest[col] = std::max(widest[col], chars);
        };
        lxw_row_t row = 0;
        if (!table.headers.empty()) {
            // Checked before the cast to lxw_col_t, whose narrow range would otherwise wrap a
            // large index onto an earlier column.
            if (table.headers.size() > LXW_COL_MAX) {
                return fail(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
            }
            for (std::size_t c = 0; c < table.headers.size(); ++c) {
                const std::string h = fit_cell(table.headers[c]);
                lxw_error err = worksheet_write_string(ws, row, static_cast<lxw_col_t>(c), h.c_str(), bold);
                if (err != LXW_NO_ERROR) {
                    return fail(err);
                }
                measure(c, utf8_length(h));
            }
            ++row;
        }
        for (const auto& cells : table.rows) {
            // Past the last column the narrow column index would wrap around.
            if (cells.size() > LXW_COL_MAX) {
                return fail(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
            }
            // Checked before each body row is written; the header row counts toward the limit.
            if (row >= LXW_ROW_MAX) {
                return fail(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
            }
            for (std::size_t c = 0; c < cells.size(); ++c) {
                ExportValue v = _cell_value(cells[c]);
                if (std::string* text = std::get_if<std::string>(&v)) {
                    *text = fit_cell(*text);
                }
                lxw_error err = LXW_NO_ERROR;
                auto col = static_cast<lxw_col_t>(c);
                if (const double* d = std::get_if<double>(&v)) {
                    err = worksheet_write_number(ws, row, col, *d, nullptr);
                } else if (!std::get<std::string>(v).empty()) {
                    err = worksheet_write_string(ws, row, col, std::get<std::string>(v).c_str(), nullptr);
                }
                if (err != LXW_NO_ERROR) {
                    return fail(err);
                }
                measure(c, value_chars(v));
            }
            ++row;
        }
        // widest covers every column that had any cell, so each one gets a width, 10 when all its
        // values were empty.
        for (std::size_t c = 0; c < widest.size(); ++c) {
            auto col = static_cast<lxw_col_t>(c);
            if (lxw_error err = worksheet_set_column(ws, col, col, export_column_width(widest[c]), nullptr);
                err != LXW_NO_ERROR) {
                return fail(err);
            }
        }
    }
    // workbook_close both saves and frees the workbook, so its error goes to failure() directly;
    // fail() would free it a second time.
    if (lxw_error err = workbook_close(wb); err != LXW_NO_ERROR) {
        return failure(err);
    }
    std::string error;
    // The file replaces `path` only after a complete save; on any failure the scratch destructor
    // removes the written file together with its folder.
    if (!fsys::rename_over(scratch.file(), path_from_utf8(path), error)) {
        return "无法保存到 " + path + "（" + error + "）";
    }
    return std::nullopt;
}

}  // namespace suiheng::analysis
