// HTML-table reader: pages that ERP systems export as ".xls". Every <table> with at least one row
// becomes a sheet named 表1, 表2, … in document order. The text is decoded first (the files carry
// no reliable charset), then our tolerant tokenizer drives a small table state machine. The page is
// taken as written: a cell or row whose end tag is missing is not completed for it. Row and column
// spans are laid out the way a spreadsheet holds merged cells: the text in the first position, the
// positions it covers unwritten, so the columns of the rows below stay in place.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "intake/html_tokenizer.h"
#include "intake/text_decode.h"
#include "intake/workbook.h"

namespace suiheng::intake {
namespace {

bool contains_table_tag(std::string_view text) {
    static constexpr std::string_view TAG = "<table";
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    auto it =
        std::search(text.begin(), text.end(), TAG.begin(), TAG.end(), [&](char a, char b) { return lower(a) == b; });
    return it != text.end();
}

// The white space that cell texts are trimmed of: ASCII blanks, the no-break space (&nbsp;), the
// ideographic space and the other Unicode space characters.
bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string trim_space(std::string_view s) {
    std::size_t begin = 0;
    std::size_t end = 0;  // one past the last non-space code point
    std::size_t i = 0;
    bool seen = false;
    while (i < s.size()) {
        std::size_t at = i;
        char32_t c = utf8_next(s, i);
        if (!is_unicode_space(c)) {
            if (!seen) {
                begin = at;
                seen = true;
            }
            end = i;
        }
    }
    return seen ? std::string(s.substr(begin, end - begin)) : std::string();
}

// The table state: at most one table, row and cell are open at a time.
class TableState : public HtmlHandler {
public:
    std::vector<std::vector<Row>> tables;  // kept tables

    void tag_attributes(std::string_view raw) override { attributes_ = raw; }

    void start_tag(std::string_view name) override {
        std::string_view attributes = attributes_;
        attributes_ = {};
        if (name == "table") {
            // A table inside a cell replaces the one being read; the outer one is not resumed.
            table_.emplace();
            row_.reset();
            cell_.reset();
            below_.clear();
        } else if (name == "tr") {
            if (table_) {
                begin_row();
            }
        } else if (name == "td" || name == "th") {
            if (row_) {
                cell_.emplace();  // a cell still open is dropped
                rowspan_ = span_attribute(attributes, "rowspan", MAX_ROWSPAN);
                colspan_ = span_attribute(attributes, "colspan", MAX_COLSPAN);
            }
        }
    }

    // Set when a limit cut the page: rows, columns, cells or the text of a cell.
    bool cut = false;

    void end_tag(std::string_view name) override {
        if (name == "td" || name == "th") {
            if (cell_ && row_) {
                skip_covered();
                std::size_t first = row_->size();
                if (place(Cell::text(trim_space(*cell_)))) {
                    for (std::uint32_t k = 1; k < colspan_ && place(Cell()); ++k) {
                    }
                    if (rowspan_ > 1) {
                        if (below_.size() < row_->size()) {
                            below_.resize(row_->size(), 0);
                        }
                        for (std::size_t c = first; c < row_->size(); ++c) {
                            below_[c] = std::max(below_[c], rowspan_ - 1);
                        }
                    }
                }
                cell_.reset();
            }
        } else if (name == "tr") {
            if (row_ && table_) {
                cell_.reset();  // a cell still open when its row ends is dropped
                // Columns still covered from above at the row's end keep their places too.
                std::size_t last = covered_.size();
                while (last > row_->size() && !covered_[last - 1]) {
                    --last;
                }
                while (row_->size() < last && place(Cell())) {
                }
                if (table_->size() < MAX_ROWS) {
                    table_->push_back(std::move(*row_));
                } else {
                    cut = true;
                }
                row_.reset();
            }
        } else if (name == "table") {
            if (table_) {
                if (!table_->empty()) {
                    tables.push_back(std::move(*table_));
                }
                table_.reset();
                row_.reset();
                cell_.reset();
            }
        }
    }

    void text(std::string_view piece) override {
        if (cell_) {
            if (cell_->size() + piece.size() <= MAX_MARKUP_CELL_TEXT) {
                cell_->append(piece);
            } else {
                std::size_t keep = MAX_MARKUP_CELL_TEXT - cell_->size();
                while (keep > 0 && (static_cast<unsigned char>(piece[keep]) & 0xC0) == 0x80) {
                    --keep;  // never half a character
                }
                cell_->append(piece.substr(0, keep));
                cut = true;
            }
        }
    }

    bool wants_text() const override { return cell_.has_value(); }

private:
    // Browsers cap spans the same way; a larger number in a page is a mistake, not a layout.
    static constexpr std::uint32_t MAX_ROWSPAN = 65534;
    static constexpr std::uint32_t MAX_COLSPAN = 1000;

    // A span attribute's value: leading digits after optional blanks; 1 when absent, 0 or unreadable.
    static std::uint32_t span_attribute(std::string_view attrs, std::string_view name, std::uint32_t cap) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        for (std::size_t i = 0; i + name.size() <= attrs.size(); ++i) {
            bool match = (i == 0 || attrs[i - 1] == ' ' || attrs[i - 1] == '\t' || attrs[i - 1] == '\n' ||
                          attrs[i - 1] == '\r' || attrs[i - 1] == '"' || attrs[i - 1] == '\'' || attrs[i - 1] == '/');
            for (std::size_t k = 0; match && k < name.size(); ++k) {
                match = lower(attrs[i + k]) == name[k];
            }
            if (!match) {
                continue;
            }
            std::size_t p = i + name.size();
            auto blank = [&](std::size_t q) { return q < attrs.size() && (attrs[q] == ' ' || attrs[q] == '\t' ||
                                                                             attrs[q] == '\n' || attrs[q] == '\r'); };
            while (blank(p)) {
                ++p;
            }
            if (p >= attrs.size() || attrs[p] != '=') {
                continue;
            }
            ++p;
            while (blank(p)) {
                ++p;
            }
            if (p < attrs.size() && (attrs[p] == '"' || attrs[p] == '\'')) {
                ++p;
            }
            while (blank(p)) {
                ++p;
            }
            std::uint64_t v = 0;
            bool digits = false;
            while (p < attrs.size() && attrs[p] >= '0' && attrs[p] <= '9') {
                v = std::min<std::uint64_t>(v * 10 + static_cast<std::uint64_t>(attrs[p] - '0'), cap);
                digits = true;
                ++p;
            }
            return digits && v > 0 ? static_cast<std::uint32_t>(v) : 1;
        }
        return 1;
    }

    void begin_row() {
        row_.emplace();
        cell_.reset();
        // The columns that cells of rows above still cover in this row.
        covered_.assign(below_.size(), false);
        for (std::size_t c = 0; c < below_.size(); ++c) {
            if (below_[c] > 0) {
                covered_[c] = true;
                --below_[c];
            }
        }
    }

    // Unwritten cells for the positions covered from above, up to the next free column.
    void skip_covered() {
        while (row_->size() < covered_.size() && covered_[row_->size()] && place(Cell())) {
        }
    }

    // Appends a cell within the bounds shared with the other readers; whatever lies beyond is
    // tokenized but not kept.
    bool place(Cell cell) {
        if (row_->size() < MAX_COLUMNS_READ && cells_ < MAX_MARKUP_CELLS) {
            row_->push_back(std::move(cell));
            ++cells_;
            return true;
        }
        cut = true;
        return false;
    }

    std::optional<std::vector<Row>> table_;
    std::optional<Row> row_;
    std::optional<std::string> cell_;
    std::uint64_t cells_ = 0;  // cells kept over every table
    std::string_view attributes_;  // of the start tag reported next
    std::uint32_t rowspan_ = 1;    // spans of the open cell
    std::uint32_t colspan_ = 1;
    std::vector<std::uint32_t> below_;  // per column: rows below still covered by a cell above
    std::vector<bool> covered_;         // per column: covered in the open row
};

}  // namespace

SheetList _read_html_tables(const std::string& path) {
    try {
        std::optional<std::string> bytes = read_whole_file(path);
        if (!bytes) {
            return {};
        }
        std::string text = decode_html_text(*bytes);
        bytes.reset();
        if (text.empty() || !contains_table_tag(text)) {
            return {};
        }
        TableState st;
        if (tokenize_html(text, st) == HtmlParse::Failed) {
            return {};
        }
        if (st.cut) {
            note_read_problem("表格超过 " + std::to_string(MAX_ROWS / 10000) + " 万行、" +
                              std::to_string(MAX_COLUMNS_READ) + " 列或单元格上限，超出部分未读取");
        }
        SheetList out;
        out.reserve(st.tables.size());
        for (auto& t : st.tables) {
            out.push_back(Sheet{"表" + std::to_string(out.size() + 1), std::move(t)});
        }
        return out;
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace suiheng::intake
