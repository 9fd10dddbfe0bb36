// Delimited-text reader: statements that online banks and payment platforms hand out as .csv
// (comma separated, GBK or UTF-8 with or without a byte-order mark), "Unicode text" (UTF-16 with
// tabs) and tab-separated text saved under ".xls". The file becomes one sheet named after it.
// Quoting follows the usual CSV rules (a quoted field may hold separators, line breaks and doubled
// quotes); the ="0123" form that keeps long numbers as text reads as its digits.
//
// Text carries no signature, so the reader is strict about what it takes: no NUL or other control
// bytes (a binary file is not text), and a separator that most of the first lines share.

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/fs_path.h"
#include "base/utf8.h"
#include "intake/text_decode.h"
#include "intake/workbook.h"

namespace suiheng::intake {
namespace {

bool utf16_marked(std::string_view b) {
    return b.size() >= 2 && ((b[0] == '\xFF' && b[1] == '\xFE') || (b[0] == '\xFE' && b[1] == '\xFF'));
}

// Whether decoded text may be a table: no control characters besides tab, line ends and form feed.
bool plain_text(std::string_view t) {
    return std::none_of(t.begin(), t.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || c == 0x7F;
    });
}

// The separator most of the first lines share (comma, tab, semicolon or bar), or 0 when none does.
// Title lines above a bank statement's table hold no separator, so a majority is enough.
char pick_separator(std::string_view t) {
    static constexpr std::array<char, 4> CANDIDATES = {',', '\t', ';', '|'};
    std::array<std::size_t, CANDIDATES.size()> lines_with{};
    std::size_t lines = 0;
    std::size_t at = 0;
    while (at < t.size() && lines < 60) {
        std::size_t end = t.find_first_of("\r\n", at);
        if (end == std::string_view::npos) {
            end = t.size();
        }
        std::string_view line = t.substr(at, end - at);
        at = end + 1;
        if (line.find_first_not_of(" \t") == std::string_view::npos) {
            continue;
        }
        ++lines;
        for (std::size_t k = 0; k < CANDIDATES.size(); ++k) {
            lines_with[k] += line.find(CANDIDATES[k]) != std::string_view::npos ? 1 : 0;
        }
    }
    std::size_t best = 0;
    for (std::size_t k = 1; k < CANDIDATES.size(); ++k) {
        if (lines_with[k] > lines_with[best]) {
            best = k;
        }
    }
    return lines >= 2 && lines_with[best] * 2 >= lines ? CANDIDATES[best] : '\0';
}

// The white space a field is trimmed of: ASCII blanks and tabs (platforms put a tab before long
// numbers to keep them text), the no-break and the ideographic space.
std::string_view trim_field(std::string_view s) {
    auto space_at_front = [&](std::string_view v) -> std::size_t {
        if (v.empty()) {
            return 0;
        }
        if (v[0] == ' ' || v[0] == '\t') {
            return 1;
        }
        if (v.starts_with("\u00A0")) {
            return 2;
        }
        return v.starts_with("\u3000") ? 3 : 0;
    };
    auto space_at_back = [&](std::string_view v) -> std::size_t {
        if (v.empty()) {
            return 0;
        }
        if (v.back() == ' ' || v.back() == '\t') {
            return 1;
        }
        if (v.ends_with("\u00A0")) {
            return 2;
        }
        return v.ends_with("\u3000") ? 3 : 0;
    };
    for (std::size_t n; (n = space_at_front(s)) > 0;) {
        s.remove_prefix(n);
    }
    for (std::size_t n; (n = space_at_back(s)) > 0;) {
        s.remove_suffix(n);
    }
    return s;
}

class Parser {
public:
    Parser(std::string_view text, char sep) : t_(text), sep_(sep) {}

    bool cut = false;  // a limit left part of the file unread

    std::vector<Row> rows() {
        std::vector<Row> out;
        Row row;
        std::string field;
        bool quoted = false;  // the field's quoted part has been read
        bool any = false;     // the line holds something (a separator or a character)
        std::size_t i = 0;
        auto end_field = [&] {
            if (row.size() < MAX_COLUMNS_READ && cells_ < MAX_MARKUP_CELLS) {
                row.push_back(Cell::text(trim_field(field)));
                ++cells_;
            } else {
                cut = true;
            }
            field.clear();
            quoted = false;
        };
        auto end_line = [&] {
            if (any) {
                end_field();
            }
            if (out.size() < MAX_ROWS) {
                out.push_back(std::move(row));
            } else {
                cut = true;
            }
            row = Row();
            any = false;
        };
        while (i < t_.size() && !(cut && out.size() >= MAX_ROWS)) {
            const char c = t_[i];
            if (c == '"' && trim_field(field).empty() && !quoted) {
                field.clear();
                quoted = true;
                any = true;
                ++i;
                while (i < t_.size()) {
                    if (t_[i] == '"') {
                        if (i + 1 < t_.size() && t_[i + 1] == '"') {
                            add(field, '"');
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    add(field, t_[i]);
                    ++i;
                }
                // Whatever follows the closing quote up to the separator belongs to the field.
                while (i < t_.size() && t_[i] != sep_ && t_[i] != '\n' && t_[i] != '\r') {
                    add(field, t_[i]);
                    ++i;
                }
                continue;
            }
            if (c == '=' && !quoted && trim_field(field).empty() && i + 1 < t_.size() && t_[i + 1] == '"') {
                ++i;  // ="0123": the spreadsheet form of a text value reads as the text
                continue;
            }
            if (c == sep_) {
                any = true;
                end_field();
                ++i;
                continue;
            }
            if (c == '\r' || c == '\n') {
                end_line();
                i += (c == '\r' && i + 1 < t_.size() && t_[i + 1] == '\n') ? 2 : 1;
                continue;
            }
            add(field, c);
            any = true;
            ++i;
        }
        if (any || !row.empty()) {
            end_line();
        }
        while (!out.empty() && out.back().empty()) {
            out.pop_back();  // blank lines at the end are no rows
        }
        return out;
    }

private:
    void add(std::string& field, char c) {
        if (field.size() < MAX_MARKUP_CELL_TEXT) {
            field += c;
        } else {
            cut = true;
        }
    }

    std::string_view t_;
    char sep_;
    std::uint64_t cells_ = 0;
};

}  // namespace

SheetList _read_delimited_text(const std::string& path) {
    try {
        std::optional<std::string> bytes = read_whole_file(path);
        if (!bytes || bytes->empty()) {
            return {};
        }
        // NUL bytes belong to binary files, or to UTF-16 text, which says so with its mark.
        if (!utf16_marked(*bytes) && bytes->find('\0') != std::string::npos) {
            return {};
        }
        std::string text = decode_html_text(*bytes);
        bytes.reset();
        if (text.starts_with("\xEF\xBB\xBF")) {
            text.erase(0, 3);  // UTF-16 text decodes with its mark
        }
        if (!plain_text(text)) {
            return {};
        }
        const char sep = pick_separator(text);
        if (sep == '\0') {
            return {};
        }
        Parser parser(text, sep);
        std::vector<Row> rows = parser.rows();
        if (parser.cut) {
            note_read_problem("表格超过 " + std::to_string(MAX_ROWS / 10000) + " 万行、" +
                              std::to_string(MAX_COLUMNS_READ) + " 列或单元格上限，超出部分未读取");
        }
        if (rows.empty()) {
            return {};
        }
        std::string name = path_to_utf8(path_from_utf8(path).stem());
        if (name.empty() || !utf8_valid(name)) {
            name = "表1";
        }
        SheetList out;
        out.push_back(Sheet{std::move(name), std::move(rows)});
        return out;
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace suiheng::intake
