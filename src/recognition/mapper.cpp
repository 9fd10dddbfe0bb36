// Cell primitives: normalised text, cell kind and column kind.

#include "recognition/mapper.h"

#include <algorithm>
#include <array>

#include "base/utf8.h"
#include "recognition/adapters.h"

namespace suiheng::recognition {

namespace {

// An inclusive code point range. DIGITS lists its ranges in ascending order of `lo` without
// overlap, and the binary search in is_decimal_digit depends on that order.
struct Range {
    char32_t lo;
    char32_t hi;
};

// Decimal digits (Unicode category Nd), Unicode 15.
constexpr std::array<Range, 64> DIGITS = {{
    {0x30, 0x39},       {0x660, 0x669},     {0x6F0, 0x6F9},     {0x7C0, 0x7C9},     {0x966, 0x96F},
    {0x9E6, 0x9EF},     {0xA66, 0xA6F},     {0xAE6, 0xAEF},     {0xB66, 0xB6F},     {0xBE6, 0xBEF},
    {0xC66, 0xC6F},     {0xCE6, 0xCEF},     {0xD66, 0xD6F},     {0xDE6, 0xDEF},     {0xE50, 0xE59},
    {0xED0, 0xED9},     {0xF20, 0xF29},     {0x1040, 0x1049},   {0x1090, 0x1099},   {0x17E0, 0x17E9},
    {0x1810, 0x1819},   {0x1946, 0x194F},   {0x19D0, 0x19D9},   {0x1A80, 0x1A89},   {0x1A90, 0x1A99},
    {0x1B50, 0x1B59},   {0x1BB0, 0x1BB9},   {0x1C40, 0x1C49},   {0x1C50, 0x1C59},   {0xA620, 0xA629},
    {0xA8D0, 0xA8D9},   {0xA900, 0xA909},   {0xA9D0, 0xA9D9},   {0xA9F0, 0xA9F9},   {0xAA50, 0xAA59},
    {0xABF0, 0xABF9},   {0xFF10, 0xFF19},   {0x104A0, 0x104A9}, {0x10D30, 0x10D39}, {0x11066, 0x1106F},
    {0x110F0, 0x110F9}, {0x11136, 0x1113F}, {0x111D0, 0x111D9}, {0x112F0, 0x112F9}, {0x11450, 0x11459},
    {0x114D0, 0x114D9}, {0x11650, 0x11659}, {0x116C0, 0x116C9}, {0x11730, 0x11739}, {0x118E0, 0x118E9},
    {0x11950, 0x11959}, {0x11C50, 0x11C59}, {0x11D50, 0x11D59}, {0x11DA0, 0x11DA9}, {0x11F50, 0x11F59},
    {0x16A60, 0x16A69}, {0x16AC0, 0x16AC9}, {0x16B50, 0x16B59}, {0x1D7CE, 0x1D7FF}, {0x1E140, 0x1E149},
    {0x1E2F0, 0x1E2F9}, {0x1E4F0, 0x1E4F9}, {0x1E950, 0x1E959}, {0x1FBF0, 0x1FBF9},
}};

// Punctuation that exporters sprinkle into headers and that carries no meaning for matching.
bool is_dropped_punct(char32_t cp) noexcept {
    // ASCII and full-width forms are both listed, so "金额(不含税)" and "金额（不含税）" normalise to the same
    // text.
    switch (cp) {
        case U'(':
        case U')':
        case U'（':
        case U'）':
        case U'/':
        case U'、':
        case U',':
        case U'，':
        case U'.':
        case U'。':
        case U':':
        case U'：':
        case U'-':
        case U'_':
        case U'*':
            return true;
        default:
            return false;
    }
}

// Reads code points of a text one by one.
struct Cursor {
    // The cursor views `s` without owning it, so the text must outlive the cursor. `i` is a byte
    // offset, and utf8_next moves it past one whole code point.
    std::string_view s;
    std::size_t i = 0;

    bool done() const { return i >= s.size(); }
    // Decodes into a copy of the offset, so peeking never moves the cursor.
    char32_t peek() const {
        std::size_t j = i;
        return utf8_next(s, j);
    }
    void skip() { utf8_next(s, i); }
};

// Consumes between `min` and `max` decimal digits; false when fewer than `min` are there.
bool take_digits(Cursor& c, int min, int max) {
    // Greedy: it stops at `max` digits or at the first non-digit. Any Nd digit counts, so
    // full-width ２０２４ passes a 4..4 check. "202x" takes 3 digits and fails a minimum of 4.
    int n = 0;
    while (n < max && !c.done() && is_decimal_digit(c.peek())) {
        c.skip();
        ++n;
    }
    return n >= min;
}

// Consumes exactly one code point, and only when that code point is in `set`. The end of the text
// is false.
bool take_one_of(Cursor& c, std::u32string_view set) {
    if (c.done() || set.find(c.peek()) == std::u32string_view::npos) {
        return false;
    }
    c.skip();
    return true;
}

// Starts like 2024-01-15, 2024/1/5, 2024年1月5日 or 2024.1.5; anything may follow.
bool looks_like_date(std::string_view t) {
    // Only the first day digit is checked. For "2024-01-15" the month step takes "01", then one
    // digit "1" is taken and "5" is left unread. "1001" has no separator after four digits, so an
    // account code stays a number.
    Cursor c{t};
    return take_digits(c, 4, 4) && take_one_of(c, U"-/年.") && take_digits(c, 1, 2) && take_one_of(c, U"-/月.") &&
           take_digits(c, 1, 1);
}

// The whole text is -?[digits and commas]+(.digits+)?, e.g. 1,234.56, -5 or 1001.
bool looks_like_number(std::string_view t) {
    // Commas count alongside digits in any position, and at least one of them is needed. "-"
    // alone, ".5" and "1." are false. "1,234.56" reads 5 digits or commas, then '.', then "56",
    // and ends exactly, so it is true.
    Cursor c{t};
    if (!c.done() && c.peek() == U'-') {
        c.skip();
    }
    int n = 0;
    while (!c.done()) {
        char32_t cp = c.peek();
        if (cp != U',' && !is_decimal_digit(cp)) {
            break;
        }
        c.skip();
        ++n;
    }
    if (n == 0) {
        return false;
    }
    if (c.done()) {
        return true;
    }
    if (c.peek() != U'.') {
        return false;
    }
    c.skip();
    if (!take_digits(c, 1, 1)) {
        return false;
    }
    while (!c.done() && is_decimal_digit(c.peek())) {
        c.skip();
    }
    return c.done();
}

}  // namespace

// Three bands keep the usual characters cheap: a range test up to 0x20, nothing from 0x21 to 0x84,
// then the listed code points.
bool is_white(char32_t cp) noexcept {
    if (cp <= 0x20) {
        return (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x20);
    }
    if (cp < 0x85) {
        return false;
    }
    return cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 ||
           cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

// upper_bound finds the first range whose `lo` exceeds `cp`, and only the range before it can hold
// `cp`. For U+FF17 that is {0xFF10, 0xFF19}, so the result is true.
bool is_decimal_digit(char32_t cp) noexcept {
    if (cp <= 0x7F) {
        return cp >= U'0' && cp <= U'9';
    }
    auto it = std::upper_bound(DIGITS.begin(), DIGITS.end(), cp, [](char32_t v, const Range& r) { return v < r.lo; });
    return it != DIGITS.begin() && cp <= std::prev(it)->hi;
}

std::string_view trim_white(std::string_view s) noexcept {
    // Only the white space at either end is decoded: names and numbers make up nearly every cell.
    std::size_t begin = 0;
    // Each pass decodes one code point and moves `begin` past it while it is white space.
    while (begin < s.size()) {
        std::size_t i = begin;
        if (!is_white(utf8_next(s, i))) {
            break;
        }
        begin = i;
    }
    std::size_t end = s.size();
    while (end > begin) {
        // The last character starts at the last byte that is no continuation byte; a sequence
        // that does not end exactly at `end` is invalid and reads as U+FFFD, which is no space.
        std::size_t at = end - 1;
        // The backward scan never passes `begin`, so the start and end scans cannot cross.
        while (at > begin && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) {
            --at;
        }
        std::size_t i = at;
        if (!is_white(utf8_next(s, i)) || i != end) {
            break;
        }
        end = at;
    }
    return s.substr(begin, end - begin);
}

std::size_t char_length(std::string_view s) noexcept {
    return utf8_length(s);
}

// Every white space and dropped punctuation code point is removed, and everything else is kept
// byte for byte. "金额（不含税）" becomes "金额不含税" and "开票 日期" becomes "开票日期". Aliases pass through the
// same function, so headers and aliases compare in one form.
std::string _norm_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t at = i;
        char32_t cp = utf8_next(text, i);
        if (is_white(cp) || is_dropped_punct(cp)) {
            continue;
        }
        out.append(text, at, i - at);  // original bytes, so an invalid byte survives unchanged
    }
    return out;
}

// A text cell is normalised straight from its view. Any other non-null kind is first rendered by
// cell_text, and null gives an empty string.
std::string _norm(const Cell& c) {
    if (c.kind() == CellKind::Text) {
        return _norm_text(c.text_view());
    }
    if (c.is_null()) {
        return {};
    }
    return _norm_text(cell_text(c));
}

// Stored kinds decide without looking at text, and Bool counts as a number. Empty text is treated
// like null. Text holding only white space trims to empty and comes out as Text. The date test
// runs before the number test.
std::optional<Kind> _celltype(const Cell& c) {
    switch (c.kind()) {
        case CellKind::Null:
            return std::nullopt;
        case CellKind::Date:
        case CellKind::DateTime:
            return Kind::Date;
        case CellKind::Int:
        case CellKind::Float:
        case CellKind::Bool:
        case CellKind::Decimal:
            return Kind::Num;
        case CellKind::Text:
            break;
    }
    std::string_view raw = c.text_view();
    if (raw.empty()) {
        return std::nullopt;
    }
    std::string_view t = trim_white(raw);
    if (looks_like_date(t)) {
        return Kind::Date;
    }
    if (looks_like_number(t)) {
        return Kind::Num;
    }
    return Kind::Text;
}

// Typed cells are counted from row `first` down until `sample` of them are seen. Short rows and
// empty cells are skipped and do not use up the sample. `count` is indexed by the Kind value, so
// the three kinds must be 0, 1 and 2.
std::optional<Kind> _coltype(const std::vector<Row>& rows, std::size_t first, std::size_t col, int sample) {
    std::array<int, 3> count{};
    std::array<int, 3> first_seen{};  // order in which each kind was first counted, 1-based
    int counted = 0;
    int seen = 0;
    for (std::size_t r = first; r < rows.size() && counted < sample; ++r) {
        if (col >= rows[r].size()) {
            continue;
        }
        std::optional<Kind> k = _celltype(rows[r][col]);
        if (!k) {
            continue;
        }
        auto idx = static_cast<std::size_t>(*k);
        if (count[idx]++ == 0) {
            first_seen[idx] = ++seen;
        }
        ++counted;
    }
    // No typed cell, or a `sample` of zero or less, gives nullopt.
    if (counted == 0) {
        return std::nullopt;
    }
    // The value 3 means no kind has been picked yet. The most frequent kind wins, and a tie goes
    // to the kind seen first. With Text, Num, Num, Text both counts are 2, Text was seen first, so
    // the result is Text.
    std::size_t best = 3;
    for (std::size_t k = 0; k < 3; ++k) {
        if (count[k] == 0) {
            continue;
        }
        if (best == 3 || count[k] > count[best] || (count[k] == count[best] && first_seen[k] < first_seen[best])) {
            best = k;
        }
    }
    return static_cast<Kind>(best);
}

}  // namespace suiheng::recognition
