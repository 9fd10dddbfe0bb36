// The pre-import check: verdicts, notes and the time estimate for the chosen files.

#include "intake/precheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "base/cell.h"
#include "base/file_io.h"
#include "base/fs_path.h"
#include "base/json_text.h"
#include "base/paths.h"
#include "base/utf8.h"
#include "intake/workbook.h"
#include "recognition/adapters.h"
#include "templates/templates.h"

namespace suiheng::intake {

namespace {

namespace fs = std::filesystem;

// Round half to even to a whole number.
std::int64_t round_even(double v) {
    // std::nearbyint follows the current rounding mode, which by default rounds ties to even: 2.5
    // gives 2 and 3.5 gives 4.
    return static_cast<std::int64_t>(std::nearbyint(v));
}

// Rounded to two decimals as a correctly rounded decimal print does.
double round2(double v) {
    // Rounding through printed text rounds the stored binary value, so 1.005 (held as slightly
    // less) gives 1.00, and 2.675 gives 2.67.
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%.2f", v);
    return std::strtod(buf, nullptr);
}

// The first `n` characters of `s`.
std::string first_chars(std::string_view s, std::size_t n) {
    // i moves forward by one utf8_next per character, so the cut lands on a boundary utf8_next
    // reports. Text with fewer than n characters is kept whole.
    std::size_t i = 0;
    for (std::size_t k = 0; k < n && i < s.size(); ++k) {
        utf8_next(s, i);
    }
    return std::string(s.substr(0, i));
}

std::string lower_ascii(std::string s) {
    // Only A to Z change. Bytes of multi-byte UTF-8 sequences are all 0x80 or above and pass
    // through unchanged.
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

// Lower-cased extension with its dot ("" when there is none), as the notes show it.
std::string lower_ext(const std::string& path) {
    return lower_ascii(utf8_extension(path));
}

std::string format_note(std::string_view kind, const std::string& ext) {
    // kind is the content type from _sniff. zip and ole2 get a note only when the extension
    // disagrees, e.g. zip content under ".xls". markup always gets its note, and any other kind
    // gets none.
    if (kind == "zip" && ext != ".xlsx" && ext != ".xlsm") {
        return "后缀是 " + ext + "，实际是 xlsx，已按实际格式读取";
    }
    if (kind == "ole2" && ext != ".xls") {
        return "后缀是 " + ext + "，实际是老版 xls，已按实际格式读取";
    }
    if (kind == "markup") {
        return "这是网页/XML 格式的表格（常见于 ERP 导出），已自动解析";
    }
    return {};
}

// Looks up the declared cell count under the path as given, then under its absolute, lexically
// normalised form. A path that cannot be made absolute gives nothing.
std::optional<std::int64_t> declared_for(const std::string& path) {
    if (auto d = declared_size(path)) {
        return d;
    }
    std::error_code ec;
    fs::path abs = fs::absolute(path_from_utf8(path), ec);
    if (ec) {
        return std::nullopt;
    }
    return declared_size(path_to_utf8(abs.lexically_normal()));
}

std::string declared_note(std::int64_t cells, std::int64_t rows) {
    // Worked cases: 150,000,000 cells give 1.5, which rounds to 2 亿. 50,000,000 give 0.5, which
    // rounds to even 0, so the note says 5000 万 instead.
    std::int64_t yi = round_even(static_cast<double>(cells) / 100000000.0);
    // Below half a 亿 the count would read "0 亿"; say it in 万 instead.
    std::string count =
        yi > 0 ? std::to_string(yi) + " 亿" : std::to_string(round_even(static_cast<double>(cells) / 10000.0)) + " 万";
    return "表格自称有 " + count + "个单元格（Excel 里整列设过格式会这样），实际只有 " + std::to_string(rows) +
           " 行，已按实际数据读取";
}

template <std::size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& words) {
    // True when any word occurs anywhere in `text`; an empty word list gives false.
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return text.find(w) != text.npos; });
}

// Detects every sheet that has rows (the owner's saved templates first) and collects the
// recognised types without repeats.
std::vector<std::string> recognised_types(const std::string& file, const SheetList& sheets) {
    std::vector<std::string> types;
    // The template library is fetched once and shared by every sheet of the file.
    const templates::Library lib = templates::active_library().lib;
    for (const Sheet& sheet : sheets) {
        if (sheet.rows.empty()) {
            continue;
        }
        // The analysis reads a sheet named after purchasing (sheet or file) as purchase contracts,
        // never by type detection; the verdict says the same.
        if (sheet.name.find("采购") != std::string::npos || file.find("采购") != std::string::npos) {
            if (std::find(types.begin(), types.end(), "采购合同") == types.end()) {
                types.push_back("采购合同");
            }
            continue;
        }
        try {
            // The file name joined with the sheet name is passed as the name hint.
            recognition::Detection d = templates::recognise(sheet.rows, file + sheet.name, lib).det;
            // Types keep the order in which sheets first produced them.
            if (d.type && std::find(types.begin(), types.end(), *d.type) == types.end()) {
                types.push_back(*d.type);
            }
        } catch (const std::exception&) {
            // one sheet that cannot be judged only loses its type
        }
    }
    return types;
}

// The note for an input that cannot be opened as a regular file; empty when it can.
std::string input_problem_note(InputState state) {
    switch (state) {
        case InputState::Readable:
            return {};
        case InputState::NotRegular:
            return "不是普通文件（管道、设备或文件夹），已拒绝读取";
        case InputState::NoPermission:
            return "没有读取权限，请把文件复制到自己的文件夹再导入";
        case InputState::Missing:
        case InputState::Unopenable:
            break;
    }
    // Missing and Unopenable share this note, and check_file uses the same words when the file
    // size cannot be read.
    return "文件打不开或已被移动";
}

PrecheckItem check_file(const std::string& path) {
    // Checks run in a fixed order: file state, size, password, then reading the sheets. Each of
    // those failures returns at once with verdict "bad", so such an item carries only the first
    // problem met.
    PrecheckItem item;
    item.path = path;
    item.file = utf8_filename(path);

    // Judged before any byte is read: a FIFO or a device would block the read forever.
    if (std::string why = input_problem_note(input_state(path_from_utf8(path))); !why.empty()) {
        item.verdict = "bad";
        item.note = why;
        return item;
    }
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path_from_utf8(path), ec);
    if (ec) {
        item.verdict = "bad";
        item.note = "文件打不开或已被移动";
        return item;
    }
    // Sizes are in decimal megabytes. 1,234,567,890 bytes give size_mb 1234.57, and, when over the
    // limit, 1235 in the note.
    const double mb = static_cast<double>(size) / 1000000.0;
    item.size_mb = round2(mb);
    if (size > static_cast<std::uintmax_t>(MAX_FILE_MB) * 1000000u) {
        item.verdict = "bad";
        item.note = std::to_string(round_even(mb)) + " MB，超出 " + std::to_string(MAX_FILE_MB) +
                    " MB 上限。这多半不是财务报表（视频/数据库备份？）";
        return item;
    }
    // A password-protected file is refused before its sheets are read.
    if (_is_encrypted(path)) {
        item.verdict = "bad";
        item.note = "文件有打开口令，请先在 Excel 里去掉口令再导入";
        return item;
    }
    const std::string kind = _sniff(path);
    const std::string ext = lower_ext(path);
    // fmt and the format note follow the sniffed content first; the extension only names unknown
    // kinds or shows in the note.
    item.fmt = _fmt_name(kind, ext);
    item.note = format_note(kind, ext);

    SharedSheets sheets;
    try {
        sheets = _read_cached(path);
    } catch (const std::exception& e) {
        item.verdict = "bad";
        item.note = "读取失败：" + first_chars(e.what(), 50);
        return item;
    }
    // A null result from _read_cached counts as a file with no sheets.
    if (!sheets) {
        sheets = std::make_shared<const SheetList>();
    }
    item.sheets = static_cast<std::int64_t>(sheets->size());
    for (const Sheet& s : *sheets) {
        item.rows += static_cast<std::int64_t>(s.rows.size());
    }
    // read_problem is asked either way. With no rows it decides "bad" versus "empty"; with rows,
    // with_problem adds it to every later note.
    std::optional<std::string> problem = read_problem(path);
    if (item.sheets == 0 || item.rows == 0) {
        if (problem) {
            // Unreadable is not empty: the owner learns why nothing came out.
            item.verdict = "bad";
            item.note = *problem == "已损坏" ? "文件已损坏，读不出表格" : *problem;
            return item;
        }
        item.verdict = "empty";
        item.note = "这份是空表，里面没有数据";
        return item;
    }
    // A declared cell count's note takes the place of any format note set above.
    if (auto declared = declared_for(path)) {
        item.note = declared_note(*declared, item.rows);
    }
    // What a limit cut goes with every verdict below.
    auto with_problem = [&problem](std::string note) {
        // Joins with "；" only when both parts are non-empty: an empty note with problem P gives P,
        // and note N gives "N；P".
        return problem ? note + (note.empty() ? "" : "；") + *problem : note;
    };
    item.note = with_problem(item.note);
    // More than 25 sheets are mentioned; exactly 25 is not.
    if (item.sheets > 25) {
        if (!item.note.empty()) {
            item.note += "；";
        }
        item.note += "共 " + std::to_string(item.sheets) + " 个工作表，会生成多标签看板";
    }
    item.types = recognised_types(item.file, *sheets);
    // Any recognised type makes the file analyzable and keeps the notes gathered so far.
    if (!item.types.empty()) {
        item.verdict = "ok";
        return item;
    }
    const std::string hint = _hint_text(item.file, *sheets);
    // A financial hint with no non-financial hint means finance of an unsupported kind; anything
    // else is "notfinance". Both verdicts replace earlier notes but keep the problem.
    if (contains_any(hint, FIN_HINTS) && !contains_any(hint, NON_FIN_HINTS)) {
        item.verdict = "unsupported";
        item.note = with_problem("看着是财务资料，但不属于目前支持的 10 类报表");
        // Only "unsupported" files are logged.
        _log_unsupported(hint, item);
    } else {
        item.verdict = "notfinance";
        item.note = with_problem("这看起来不是财务报表");
    }
    return item;
}

void append_json_item(std::string& out, const PrecheckItem& it) {
    // Each field writes a trailing ", ", which the "sheets" key that always follows absorbs.
    auto field = [&](const char* key, const std::string& value) {
        append_json_string(out, key);
        out += ": ";
        append_json_string(out, value);
        out += ", ";
    };
    out += "{";
    field("file", it.file);
    field("path", it.path);
    field("verdict", it.verdict);
    field("note", it.note);
    field("fmt", it.fmt);
    out += "\"sheets\": " + std::to_string(it.sheets) + ", \"rows\": " + std::to_string(it.rows) + ", \"types\": [";
    for (std::size_t i = 0; i < it.types.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        append_json_string(out, it.types[i]);
    }
    out += "]";
    // size_mb is written only when it holds a value.
    if (it.size_mb) {
        out += ", \"size_mb\": " + float_repr(*it.size_mb);
    }
    out += "}";
}

}  // namespace

// Known content kinds name the format. Otherwise the extension without its dot names it, e.g.
// ".csv" gives "csv", and no extension gives "未知".
std::string _fmt_name(std::string_view kind, std::string_view ext) {
    if (kind == "zip") {
        return "xlsx（新版 Excel）";
    }
    if (kind == "ole2") {
        return "xls（老版 Excel）";
    }
    if (kind == "markup") {
        return "网页/XML 表格";
    }
    if (!ext.empty() && ext.front() == '.') {
        ext.remove_prefix(1);
    }
    return ext.empty() ? "未知" : std::string(ext);
}

// The hint is the file name, every sheet name, then the non-null cells of the first 3 sheets (at
// most 8 rows and 30 columns each), joined without separators.
std::string _hint_text(std::string_view file, const SheetList& sheets) {
    std::string text(file);
    for (const Sheet& s : sheets) {
        text += s.name;
    }
    for (std::size_t si = 0; si < sheets.size() && si < 3; ++si) {
        const std::vector<Row>& rows = sheets[si].rows;
        for (std::size_t r = 0; r < rows.size() && r < 8; ++r) {
            const Row& row = rows[r];
            for (std::size_t c = 0; c < row.size() && c < 30; ++c) {
                if (!row[c].is_null()) {
                    append_cell_text(text, row[c]);
                }
            }
        }
    }
    return text;
}

void _log_unsupported(std::string_view hint, const PrecheckItem& item) {
    try {
        // Builds one tab-separated line: format, sheet count with "表", row count with "行", then up
        // to eight matched FIN_HINTS words joined by commas.
        std::vector<std::string_view> found;
        for (std::string_view w : FIN_HINTS) {
            if (hint.find(w) != std::string_view::npos) {
                found.push_back(w);
            }
        }
        // If no financial word matched, nothing is written.
        if (found.empty()) {
            return;
        }
        // Byte order of UTF-8 is code-point order.
        std::sort(found.begin(), found.end());
        std::string line = item.fmt + "\t" + std::to_string(item.sheets) + "表\t" + std::to_string(item.rows) + "行\t";
        // Sorting makes the line for a given file the same on every run; only the first eight
        // words are kept.
        for (std::size_t i = 0; i < found.size() && i < 8; ++i) {
            if (i > 0) {
                line += ",";
            }
            line += found[i];
        }
        line += "\n";
        // An empty directory means there is nowhere to write, so the line is dropped.
        fs::path dir = ensure_temp_report_dir();
        if (!dir.empty()) {
            append_to_file(dir / path_from_utf8(UNSUPPORTED_LOG), line);
        }
    } catch (...) {
        // the log is a courtesy; the check goes on without it
    }
}

// rows / ROWS_PER_SEC rounded half to even, but at least 1 whenever rows is positive; zero or
// negative rows give 0.
std::int64_t _eta(std::int64_t rows) {
    if (rows <= 0) {
        return 0;
    }
    return std::max<std::int64_t>(1, round_even(static_cast<double>(rows) / static_cast<double>(ROWS_PER_SEC)));
}

PrecheckResult precheck(const std::vector<std::string>& paths) {
    clear_sheet_cache();
    PrecheckResult result;
    std::int64_t ok_rows = 0;
    // Files are checked one at a time, and items keep the order of `paths`.
    for (const std::string& path : paths) {
        PrecheckItem item = check_file(path);
        // Only "ok" files count toward analyzable, and only their rows feed the estimate.
        if (item.verdict == "ok") {
            ++result.analyzable;
            ok_rows += item.rows;
        }
        result.items.push_back(std::move(item));
    }
    result.eta = _eta(ok_rows);
    // ok is true whenever precheck returns; a failing file only changes its own item.
    result.ok = true;
    return result;
}

std::string to_json(const PrecheckResult& result) {
    // Keys are emitted in a fixed order: ok, items, analyzable, eta.
    std::string out = result.ok ? "{\"ok\": true, \"items\": [" : "{\"ok\": false, \"items\": [";
    for (std::size_t i = 0; i < result.items.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        append_json_item(out, result.items[i]);
    }
    out += "], \"analyzable\": " + std::to_string(result.analyzable) + ", \"eta\": " + std::to_string(result.eta) + "}";
    return out;
}

}  // namespace suiheng::intake
