// The .xls reader: BIFF5/7 and BIFF8 workbook streams. The compound-file container comes from
// ole2_container, the record walk from biff_records; this file turns records into sheets.
//
// Cells arrive as the format stores them: texts (BIFF8 in UTF-16, BIFF5/7 in the workbook's code
// page), numbers and dates as doubles, Booleans, error codes as their text. A sheet is as tall as
// its last stored row and every row as wide as the sheet's last stored column; unstored cells
// are empty text.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/codepage.h"
#include "base/utf8.h"
#include "intake/biff_records.h"
#include "intake/ole2_container.h"
#include "intake/workbook.h"
#include "intake/xls_reader.h"

namespace suiheng::intake {

namespace {

constexpr std::size_t MAX_COLS = 256;  // BIFF5 and BIFF8 sheets have columns A..IV
// Padded cells every workbook may produce however small its stream: one full BIFF8 sheet.
constexpr std::size_t CELL_FLOOR = std::size_t{65536} * MAX_COLS;
// Beyond the floor, padded cells per byte of stream; real sheets stay far below this.
constexpr std::size_t CELLS_PER_STREAM_BYTE = 4;
// Bytes of records all sheet walks together may visit, per byte of stream. Sheets are disjoint
// in a sound workbook, so one pass suffices; overlapping sheet offsets must not multiply work.
constexpr std::size_t WALKS_PER_STREAM_BYTE = 2;

// One-byte characters are the low half of UTF-16: Latin-1. Plain ASCII runs are copied whole.
void append_latin1(std::string_view bytes, std::string& out) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t j = i;
        while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) < 0x80) {
            ++j;
        }
        out.append(bytes.data() + i, j - i);
        if (j < bytes.size()) {
            auto c = static_cast<unsigned char>(bytes[j]);
            char two[2] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
            out.append(two, 2);
            ++j;
        }
        i = j;
    }
}

// A code point below U+10000 that is not a surrogate, as UTF-8.
inline void append_bmp(char16_t u, std::string& out) {
    if (u < 0x80) {
        out.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
        char b[2] = {static_cast<char>(0xC0 | (u >> 6)), static_cast<char>(0x80 | (u & 0x3F))};
        out.append(b, 2);
    } else {
        char b[3] = {static_cast<char>(0xE0 | (u >> 12)), static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
                     static_cast<char>(0x80 | (u & 0x3F))};
        out.append(b, 3);
    }
}

// Fields of one string that may continue across CONTINUE records. Inside the characters, each
// continuation starts with an option byte that restates whether they are one or two bytes wide;
// everywhere else the bytes simply run on.
class Fragments {
public:
    Fragments(const std::string_view* parts, std::size_t count) noexcept : parts_(parts), count_(count) {}

    bool u8(std::uint8_t& v) noexcept {
        if (!ensure()) {
            return false;
        }
        v = static_cast<std::uint8_t>(parts_[idx_][pos_++]);
        return true;
    }

    bool u16(std::uint16_t& v) noexcept {
        std::uint8_t lo = 0;
        std::uint8_t hi = 0;
        if (!u8(lo) || !u8(hi)) {
            return false;
        }
        v = static_cast<std::uint16_t>(lo | (hi << 8));
        return true;
    }

    bool u32(std::uint32_t& v) noexcept {
        std::uint16_t lo = 0;
        std::uint16_t hi = 0;
        if (!u16(lo) || !u16(hi)) {
            return false;
        }
        v = static_cast<std::uint32_t>(lo) | (static_cast<std::uint32_t>(hi) << 16);
        return true;
    }

    bool skip(std::uint64_t n) noexcept {
        while (n > 0) {
            if (!ensure()) {
                return false;
            }
            std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, parts_[idx_].size() - pos_));
            pos_ += take;
            n -= take;
        }
        return true;
    }

    // Appends `cch` UTF-16 code units as UTF-8; false when the data ends first.
    bool chars(std::size_t cch, bool wide, std::string& out) {
        char16_t high_surrogate = 0;
        out.reserve(out.size() + std::min<std::size_t>(cch, 4096) * (wide ? 3 : 1));
        while (cch > 0) {
            if (pos_ >= parts_[idx_].size()) {
                if (idx_ + 1 >= count_) {
                    return false;
                }
                ++idx_;
                pos_ = 0;
                if (parts_[idx_].empty()) {
                    continue;
                }
                wide = (parts_[idx_][0] & 0x01) != 0;
                pos_ = 1;
                continue;
            }
            std::string_view p = parts_[idx_];
            std::size_t avail = p.size() - pos_;
            if (!wide) {
                std::size_t take = std::min(avail, cch);
                if (high_surrogate != 0) {
                    utf8_append(out, 0xFFFD);
                    high_surrogate = 0;
                }
                append_latin1(p.substr(pos_, take), out);
                pos_ += take;
                cch -= take;
                continue;
            }
            std::size_t units = avail / 2;
            if (units == 0) {
                pos_ = p.size();  // a stray odd byte before a boundary carries no character
                continue;
            }
            std::size_t take = std::min(units, cch);
            for (std::size_t i = 0; i < take; ++i) {
                auto u = static_cast<char16_t>(biff::u16(p, pos_ + 2 * i));
                if (high_surrogate != 0) {
                    if (u >= 0xDC00 && u <= 0xDFFF) {
                        utf8_append(out, 0x10000 + ((static_cast<char32_t>(high_surrogate) - 0xD800) << 10) +
                                             (u - 0xDC00));
                        high_surrogate = 0;
                        continue;
                    }
                    utf8_append(out, 0xFFFD);
                    high_surrogate = 0;
                }
                if (u >= 0xD800 && u <= 0xDBFF) {
                    high_surrogate = u;
                } else if (u >= 0xDC00 && u <= 0xDFFF) {
                    utf8_append(out, 0xFFFD);
                } else {
                    append_bmp(u, out);
                }
            }
            pos_ += 2 * take;
            cch -= take;
        }
        if (high_surrogate != 0) {
            utf8_append(out, 0xFFFD);
        }
        return true;
    }

private:
    // Moves past exhausted fragments; false when no byte is left.
    bool ensure() noexcept {
        while (pos_ >= parts_[idx_].size()) {
            if (idx_ + 1 >= count_) {
                return false;
            }
            ++idx_;
            pos_ = 0;
        }
        return true;
    }

    const std::string_view* parts_;
    std::size_t count_;
    std::size_t idx_ = 0;
    std::size_t pos_ = 0;
};

enum class StringRead {
    Ok,         // the string and everything after it were read
    TextOnly,   // the characters were read but the trailing formatting data runs past the end
    Failed,     // the characters could not be read
};

// A BIFF8 string: 16-bit length, option byte, optional rich-text run count and phonetic data
// size, the characters, then the runs and phonetic data, which are skipped.
StringRead read_biff8_string(Fragments& f, std::string& out) {
    std::uint16_t cch = 0;
    std::uint8_t flags = 0;
    if (!f.u16(cch) || !f.u8(flags)) {
        return StringRead::Failed;
    }
    std::uint16_t runs = 0;
    std::uint32_t ext = 0;
    if ((flags & 0x08) != 0 && !f.u16(runs)) {
        return StringRead::Failed;
    }
    if ((flags & 0x04) != 0 && !f.u32(ext)) {
        return StringRead::Failed;
    }
    if (!f.chars(cch, (flags & 0x01) != 0, out)) {
        return StringRead::Failed;
    }
    if (!f.skip(std::uint64_t{4} * runs) || !f.skip(ext)) {
        return StringRead::TextOnly;
    }
    return StringRead::Ok;
}

// BIFF5/7 texts in the workbook's code page. Chinese exports record 936; bytes the recorded code
// page rejects are tried as GB18030 (a superset of GBK) and finally as Latin-1, which never fails.
class LegacyText {
public:
    explicit LegacyText(int codepage) : codepage_(codepage) {}

    std::string decode(std::string_view bytes) {
        bool ascii = true;
        for (char c : bytes) {
            if (static_cast<unsigned char>(c) >= 0x80) {
                ascii = false;
                break;
            }
        }
        if (ascii && codepage_ != 1200) {
            return std::string(bytes);
        }
        if (!primary_) {
            primary_.emplace(codepage_);
        }
        if (auto s = primary_->decode(bytes)) {
            return std::move(*s);
        }
        if (!fallback_) {
            fallback_.emplace(std::string_view("GB18030"));
        }
        if (auto s = fallback_->decode(bytes)) {
            return std::move(*s);
        }
        return latin1_to_utf8(bytes);
    }

private:
    int codepage_;
    std::optional<TextDecoder> primary_;
    std::optional<TextDecoder> fallback_;
};

// Long texts that repeat (customer and product names) share one buffer.
class TextInterner {
public:
    Cell cell(std::string&& s) {
        if (s.size() <= Cell::INLINE_MAX) {
            return Cell::text(s);
        }
        auto it = map_.find(s);
        if (it == map_.end()) {
            SharedText shared(s);
            it = map_.emplace(std::move(s), std::move(shared)).first;
        }
        return Cell::shared_text(it->second);
    }

private:
    std::unordered_map<std::string, SharedText> map_;
};

// The text of an error cell.
Cell error_cell(std::uint8_t code) {
    switch (code) {
        case 0x00:
            return Cell::text("#NULL!");
        case 0x07:
            return Cell::text("#DIV/0!");
        case 0x0F:
            return Cell::text("#VALUE!");
        case 0x17:
            return Cell::text("#REF!");
        case 0x1D:
            return Cell::text("#NAME?");
        case 0x24:
            return Cell::text("#NUM!");
        case 0x2A:
            return Cell::text("#N/A");
        default:
            return Cell::text("");
    }
}

struct SheetEntry {
    std::size_t offset = 0;
    std::string name;       // UTF-8 (BIFF8) or raw code-page bytes until decoded (BIFF5/7)
};

// Everything the sheets share: the stream, its version, the shared strings and the decoders.
struct Workbook {
    std::string_view stream;
    bool biff8 = true;
    int codepage = 1252;  // what BIFF5/7 assumes without a CODEPAGE record
    bool date1904 = false;
    std::vector<SheetEntry> sheets;
    std::vector<Cell> sst;
    std::optional<LegacyText> legacy;
    TextInterner interner;
    std::size_t cell_budget = 0;
    std::size_t walk_budget = 0;
};

// The shared-string table: the SST record and the CONTINUE records that follow it.
void read_sst(Workbook& wb, const std::vector<std::string_view>& parts) {
    if (parts.empty() || parts[0].size() < 8) {
        return;
    }
    std::uint32_t unique = biff::u32(parts[0], 4);
    std::size_t total = 0;
    for (auto p : parts) {
        total += p.size();
    }
    // Every string takes at least three bytes, whatever count the record claims.
    wb.sst.reserve(std::min<std::size_t>(unique, total / 3 + 1));
    std::vector<std::string_view> rest = parts;
    rest[0] = rest[0].substr(8);
    Fragments f(rest.data(), rest.size());
    std::string s;
    for (std::uint32_t i = 0; i < unique; ++i) {
        s.clear();
        StringRead r = read_biff8_string(f, s);
        if (r == StringRead::Failed) {
            break;
        }
        // The table holds each text once already; long ones get a buffer every cell shares.
        wb.sst.push_back(s.size() <= Cell::INLINE_MAX ? Cell::text(s) : Cell::shared_text(SharedText(s)));
        if (r == StringRead::TextOnly) {
            break;
        }
    }
}

// Reads the workbook globals up to their EOF; false when the stream is not a readable BIFF5/7/8
// workbook or is password-protected.
bool read_globals(Workbook& wb) {
    biff::RecordReader r(wb.stream);
    biff::Record rec;
    if (!r.next(rec) || rec.type != biff::BOF || rec.data.size() < 4 ||
        biff::u16(rec.data, 2) != biff::KIND_GLOBALS) {
        return false;
    }
    wb.biff8 = biff::u16(rec.data, 0) >= biff::VERSION_BIFF8;
    std::vector<std::size_t> seen_offsets;
    while (r.next(rec)) {
        std::string_view d = rec.data;
        switch (rec.type) {
            case biff::FILEPASS:
                return false;
            case biff::CODEPAGE:
                if (d.size() >= 2) {
                    wb.codepage = biff::u16(d, 0);
                }
                break;
            case biff::DATEMODE:
                if (d.size() >= 2) {
                    wb.date1904 = biff::u16(d, 0) == 1;
                }
                break;
            case biff::BOUNDSHEET: {
                if (d.size() < 7) {
                    break;
                }
                std::size_t offset = biff::u32(d, 0);
                bool visible = (static_cast<unsigned char>(d[4]) & 0x03) == 0;
                bool worksheet = static_cast<unsigned char>(d[5]) == 0;
                if (!visible || !worksheet) {
                    break;
                }
                // Two entries for one substream would only read it twice.
                if (std::find(seen_offsets.begin(), seen_offsets.end(), offset) != seen_offsets.end()) {
                    break;
                }
                SheetEntry entry;
                entry.offset = offset;
                std::size_t cch = static_cast<unsigned char>(d[6]);
                if (wb.biff8) {
                    std::string_view name_part = d.substr(7);
                    Fragments f(&name_part, 1);
                    std::uint8_t flags = 0;
                    if (!f.u8(flags) || !f.chars(cch, (flags & 0x01) != 0, entry.name)) {
                        break;
                    }
                } else {
                    if (d.size() < 7 + cch) {
                        break;
                    }
                    entry.name.assign(d.substr(7, cch));
                }
                seen_offsets.push_back(offset);
                wb.sheets.push_back(std::move(entry));
                break;
            }
            case biff::SST: {
                std::vector<std::string_view> parts{d};
                biff::Record more;
                while (r.peek_type() == biff::CONTINUE && r.next(more)) {
                    parts.push_back(more.data);
                }
                if (wb.biff8) {
                    read_sst(wb, parts);
                }
                break;
            }
            case biff::EOF_:
                return true;
            default:
                break;
        }
    }
    return false;  // the globals end without EOF: the stream is cut short
}

// The cells of one sheet as they are stored, then padded to a rectangle.
class Grid {
public:
    // `budget`: the padded cells this sheet may hold; past it the sheet stops storing cells, so a
    // hostile sheet costs neither the memory nor the time of its padding.
    Grid(std::size_t max_rows, std::size_t budget) : max_rows_(max_rows), budget_(budget), empty_(Cell::text("")) {}

    void put(std::uint32_t row, std::uint32_t col, Cell&& c) {
        if (over_) {
            return;
        }
        // Cells mostly arrive left to right within a row that already exists.
        if (row < rows_.size() && col == rows_[row].size() && col < MAX_COLS) {
            ncols_ = std::max<std::size_t>(ncols_, col + std::size_t{1});
            if (!within_budget()) {
                return;
            }
            rows_[row].push_back(std::move(c));
            return;
        }
        if (col >= MAX_COLS) {
            return;
        }
        nrows_ = std::max<std::size_t>(nrows_, row + std::size_t{1});
        ncols_ = std::max<std::size_t>(ncols_, col + std::size_t{1});
        if (!within_budget()) {
            return;
        }
        if (row >= max_rows_) {
            return;  // still counted: the column count covers the whole sheet
        }
        if (row >= rows_.size()) {
            rows_.resize(row + std::size_t{1});
        }
        Row& r = rows_[row];
        if (col == r.size()) {
            if (r.capacity() == 0 && width_hint_ > col) {
                r.reserve(width_hint_);
            }
            r.push_back(std::move(c));
        } else if (col > r.size()) {
            r.reserve(std::max<std::size_t>(col + 1, width_hint_));
            r.resize(col, empty_);
            r.push_back(std::move(c));
        } else {
            r[col] = std::move(c);
        }
    }

    void set_width_hint(std::size_t cols) { width_hint_ = std::min(cols, MAX_COLS); }

    // Cells the padded sheet will hold.
    std::size_t padded_cells() const { return std::min(nrows_, max_rows_) * ncols_; }

    // True when the padding would pass the budget (the cells stored so far are then given back).
    bool over_budget() const { return over_; }

    std::vector<Row> finish() {
        rows_.resize(std::min(nrows_, max_rows_));
        for (Row& r : rows_) {
            r.resize(ncols_, empty_);
        }
        return std::move(rows_);
    }

private:
    bool within_budget() {
        if (padded_cells() <= budget_) {
            return true;
        }
        over_ = true;
        std::vector<Row>().swap(rows_);
        return false;
    }

    std::size_t max_rows_;
    std::size_t budget_;
    bool over_ = false;
    Cell empty_;
    std::vector<Row> rows_;
    std::size_t nrows_ = 0;
    std::size_t ncols_ = 0;
    std::size_t width_hint_ = 0;
};

// A cell record's text: BIFF8 Unicode string or BIFF5/7 code-page bytes, starting at `at`.
std::optional<std::string> record_text(Workbook& wb, const std::string_view* parts, std::size_t count,
                                       std::size_t at) {
    std::string_view first = parts[0].size() >= at ? parts[0].substr(at) : std::string_view();
    if (wb.biff8) {
        std::string s;
        StringRead got;
        if (count == 1) {
            Fragments f(&first, 1);
            got = read_biff8_string(f, s);
        } else {
            std::vector<std::string_view> local(parts, parts + count);
            local[0] = first;
            Fragments f(local.data(), local.size());
            got = read_biff8_string(f, s);
        }
        if (got == StringRead::Failed) {
            return std::nullopt;
        }
        return s;
    }
    if (first.size() < 2) {
        return std::nullopt;
    }
    std::size_t cch = biff::u16(first, 0);
    if (first.size() < 2 + cch) {
        return std::nullopt;
    }
    return wb.legacy->decode(first.substr(2, cch));
}

// Reads the worksheet whose BOF is at `offset`; nothing when it is not a worksheet or its
// substream is damaged (no matching EOF, or the walk budget is spent).
std::optional<std::vector<Row>> read_sheet(Workbook& wb, std::size_t offset, const XlsLimits& limits) {
    if (offset >= wb.stream.size()) {
        return std::nullopt;
    }
    biff::RecordReader r(wb.stream, offset);
    biff::Record rec;
    if (!r.next(rec) || rec.type != biff::BOF ||
        (rec.data.size() >= 4 && biff::u16(rec.data, 2) != biff::KIND_WORKSHEET)) {
        return std::nullopt;
    }
    Grid grid(limits.max_rows, wb.cell_budget);
    int depth = 1;  // embedded charts are BOF..EOF substreams inside the sheet
    bool pending_string = false;
    std::uint16_t pending_row = 0;
    std::uint16_t pending_col = 0;
    std::vector<std::string_view> parts;
    while (r.next(rec)) {
        std::size_t cost = 4 + rec.data.size();
        if (cost > wb.walk_budget) {
            return std::nullopt;
        }
        wb.walk_budget -= cost;
        std::string_view d = rec.data;
        if (rec.type == biff::BOF) {
            ++depth;
            continue;
        }
        if (rec.type == biff::EOF_) {
            if (--depth == 0) {
                if (grid.over_budget() || grid.padded_cells() > wb.cell_budget) {
                    // The cells it stored before it was stopped are spent too, so a workbook of
                    // many such sheets cannot make each one fill the budget again.
                    wb.cell_budget = 0;
                    note_read_problem("工作表补齐后超过 " + std::to_string(MAX_PADDED_XLS_CELLS / 10000) +
                                      " 万个单元格的上限，已跳过");
                    return std::nullopt;
                }
                wb.cell_budget -= grid.padded_cells();
                return grid.finish();
            }
            continue;
        }
        if (depth != 1) {
            continue;
        }
        // Some writers still give FORMULA its BIFF4 id inside BIFF8 streams.
        const std::uint16_t type = wb.biff8 && rec.type == biff::FORMULA_BIFF4 ? biff::FORMULA : rec.type;
        switch (type) {
            case biff::NUMBER:
                if (d.size() >= 14) {
                    pending_string = false;
                    grid.put(biff::u16(d, 0), biff::u16(d, 2), Cell::number(biff::f64(d, 6)));
                }
                break;
            case biff::RK:
                if (d.size() >= 10) {
                    pending_string = false;
                    grid.put(biff::u16(d, 0), biff::u16(d, 2), Cell::number(biff::rk_value(biff::u32(d, 6))));
                }
                break;
            case biff::MULRK:
                if (d.size() >= 6) {
                    pending_string = false;
                    std::uint16_t row = biff::u16(d, 0);
                    std::uint32_t col = biff::u16(d, 2);
                    std::size_t n = (d.size() - 6) / 6;
                    for (std::size_t i = 0; i < n; ++i) {
                        grid.put(row, col + static_cast<std::uint32_t>(i),
                                 Cell::number(biff::rk_value(biff::u32(d, 4 + 6 * i + 2))));
                    }
                }
                break;
            case biff::LABELSST:
                if (d.size() >= 10) {
                    pending_string = false;
                    std::uint32_t idx = biff::u32(d, 6);
                    grid.put(biff::u16(d, 0), biff::u16(d, 2), idx < wb.sst.size() ? Cell(wb.sst[idx]) : Cell::text(""));
                }
                break;
            case biff::LABEL:
            case biff::RSTRING:
                if (d.size() >= 6) {
                    if (auto s = record_text(wb, &d, 1, 6)) {
                        pending_string = false;
                        grid.put(biff::u16(d, 0), biff::u16(d, 2), wb.interner.cell(std::move(*s)));
                    }
                }
                break;
            case biff::BOOLERR:
                if (d.size() >= 8) {
                    pending_string = false;
                    auto value = static_cast<std::uint8_t>(d[6]);
                    grid.put(biff::u16(d, 0), biff::u16(d, 2),
                             d[7] != 0 ? error_cell(value) : Cell::boolean(value != 0));
                }
                break;
            case biff::FORMULA:
                if (d.size() >= 14) {
                    pending_string = false;
                    std::uint16_t row = biff::u16(d, 0);
                    std::uint16_t col = biff::u16(d, 2);
                    if (biff::u16(d, 12) != 0xFFFF) {
                        grid.put(row, col, Cell::number(biff::f64(d, 6)));
                        break;
                    }
                    auto kind = static_cast<std::uint8_t>(d[6]);
                    auto value = static_cast<std::uint8_t>(d[8]);
                    switch (kind) {
                        case 0:  // text in the STRING record that follows
                            grid.put(row, col, Cell::text(""));
                            pending_string = true;
                            pending_row = row;
                            pending_col = col;
                            break;
                        case 1:
                            grid.put(row, col, Cell::boolean(value != 0));
                            break;
                        case 2:
                            grid.put(row, col, error_cell(value));
                            break;
                        default:  // 3: empty text
                            grid.put(row, col, Cell::text(""));
                            break;
                    }
                }
                break;
            case biff::STRING: {
                parts.assign(1, d);
                biff::Record more;
                while (r.peek_type() == biff::CONTINUE && r.next(more)) {
                    parts.push_back(more.data);
                }
                if (pending_string) {
                    pending_string = false;
                    if (auto s = record_text(wb, parts.data(), parts.size(), 0)) {
                        grid.put(pending_row, pending_col, wb.interner.cell(std::move(*s)));
                    }
                }
                break;
            }
            case 0x0200:  // DIMENSIONS: only a hint for row capacity; the size comes from the cells
                if (wb.biff8 && d.size() >= 12) {
                    grid.set_width_hint(biff::u16(d, 10));
                } else if (!wb.biff8 && d.size() >= 8) {
                    grid.set_width_hint(biff::u16(d, 6));
                }
                break;
            default:
                break;
        }
    }
    return std::nullopt;  // the substream ends without its EOF
}

}  // namespace

SheetList read_xls_stream(std::string_view stream, const XlsLimits& limits) {
    try {
        Workbook wb;
        wb.stream = stream;
        if (!read_globals(wb)) {
            return {};
        }
        wb.legacy.emplace(wb.codepage);
        // However large the stream, the padded sheets stay under a fixed memory ceiling.
        wb.cell_budget = std::min<std::size_t>(std::max(CELL_FLOOR, CELLS_PER_STREAM_BYTE * stream.size()),
                                               MAX_PADDED_XLS_CELLS);
        wb.walk_budget = WALKS_PER_STREAM_BYTE * stream.size();
        SheetList out;
        for (SheetEntry& entry : wb.sheets) {
            try {
                auto rows = read_sheet(wb, entry.offset, limits);
                if (!rows) {
                    continue;
                }
                std::string name = wb.biff8 ? std::move(entry.name) : wb.legacy->decode(entry.name);
                out.push_back(Sheet{std::move(name), std::move(*rows), wb.date1904});
            } catch (const std::exception&) {
                // a sheet that cannot be read (out of memory on a hostile size) is dropped alone
            }
        }
        return out;
    } catch (const std::exception&) {
        return {};
    }
}

SheetList read_xls_bytes(std::string_view file_bytes, const XlsLimits& limits) {
    try {
        auto file = Ole2File::open_bytes(file_bytes);
        if (!file) {
            return {};
        }
        auto stream = file->read_stream("Workbook");
        if (!stream) {
            stream = file->read_stream("Book");
        }
        return stream ? read_xls_stream(*stream, limits) : SheetList{};
    } catch (const std::exception&) {
        return {};
    }
}

SheetList _read_xls(const std::string& path) {
    try {
        auto file = Ole2File::open(path);
        if (!file) {
            return {};
        }
        auto stream = file->read_stream("Workbook");
        if (!stream) {
            stream = file->read_stream("Book");
        }
        file.reset();  // closed before the records are read
        return stream ? read_xls_stream(*stream) : SheetList{};
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace suiheng::intake
