// Cell parsing, number formatting and the HTML fragments of report bodies.

#include "report_kit/report_ui.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "base/utf8.h"

namespace suiheng::report_kit {

namespace {

// White space as a Python-style strip() sees it, so that full-width and no-break spaces pasted
// into spreadsheet cells are trimmed too.
bool is_space(char32_t c) {
    // The same set as is_white in recognition, the code points Python's str.isspace accepts.
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim(std::string_view s) {
    std::size_t b = 0;
    while (b < s.size()) {
        std::size_t i = b;
        if (!is_space(utf8_next(s, i))) {
            break;
        }
        b = i;
    }
    std::size_t e = s.size();
    while (e > b) {
        // Step back to the start of the last code point.
        std::size_t start = e - 1;
        // The backward scan stops at `b`. A final sequence that does not end exactly at `e` is not
        // treated as white space.
        while (start > b && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
            --start;
        }
        std::size_t i = start;
        char32_t c = utf8_next(s, i);
        if (i != e || !is_space(c)) {
            break;
        }
        e = start;
    }
    return s.substr(b, e - b);
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Parses exactly "[+-] (digits [. digits*] | . digits) [(e|E) [+-] digits]"; nullopt otherwise.
std::optional<double> parse_decimal(std::string_view s) {
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    std::size_t start = i;
    std::size_t int_digits = 0;
    while (i < s.size() && is_digit(s[i])) {
        ++i;
        ++int_digits;
    }
    std::size_t frac_digits = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) {
            ++i;
            ++frac_digits;
        }
    }
    // A digit is needed on at least one side of the point: "5." and ".5" pass, while "." and "-"
    // fail.
    if (int_digits + frac_digits == 0) {
        return std::nullopt;
    }
    bool exp_negative = false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            exp_negative = s[i] == '-';
            ++i;
        }
        std::size_t exp_digits = 0;
        while (i < s.size() && is_digit(s[i])) {
            ++i;
            ++exp_digits;
        }
        // An 'e' with no digits after it, as in "1e", rejects the whole text.
        if (exp_digits == 0) {
            return std::nullopt;
        }
    }
    if (i != s.size()) {
        return std::nullopt;
    }
    double v = 0;
    auto [ptr, ec] = std::from_chars(s.data() + start, s.data() + s.size(), v, std::chars_format::general);
    // from_chars reports both overflow and underflow as out of range. The exponent sign tells them
    // apart, so "1e400" gives HUGE_VAL and "1e-400" gives 0.
    if (ec == std::errc::result_out_of_range) {
        v = exp_negative ? 0.0 : HUGE_VAL;
    } else if (ec != std::errc() || ptr != s.data() + s.size()) {
        return std::nullopt;
    }
    return negative ? -v : v;
}

bool starts_with(std::string_view s, std::string_view p) {
    return s.substr(0, p.size()) == p;
}
bool ends_with(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

std::string year_month(int y, unsigned m) {
    // The fast path builds "YYYY-MM" digit by digit: 2024 and 3 give "2024-03". Other values, such
    // as negative years, go through snprintf.
    if (y >= 0 && y <= 9999 && m <= 99) {
        // Without printf: a large sheet asks for one month per line.
        const char out[7] = {static_cast<char>('0' + y / 1000), static_cast<char>('0' + y / 100 % 10),
                             static_cast<char>('0' + y / 10 % 10), static_cast<char>('0' + y % 10), '-',
                             static_cast<char>('0' + m / 10), static_cast<char>('0' + m % 10)};
        return std::string(out, sizeof out);
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u", y, m);
    return buf;
}

// Inserts thousands separators into the integer digits of a fixed-point text.
std::string group_thousands(const std::string& s) {
    // Only the digits after an optional leading '-' are grouped. For "-1234567.8", n = 7, commas
    // go before the digits where 6 and 3 digits remain, and the result is "-1,234,567.8".
    std::size_t b = (!s.empty() && s[0] == '-') ? 1 : 0;
    std::size_t e = b;
    while (e < s.size() && is_digit(s[e])) {
        ++e;
    }
    std::size_t n = e - b;
    if (n <= 3) {
        return s;
    }
    std::string out = s.substr(0, b);
    for (std::size_t k = 0; k < n; ++k) {
        if (k > 0 && (n - k) % 3 == 0) {
            out += ',';
        }
        out += s[b + k];
    }
    out.append(s, e, std::string::npos);
    return out;
}

// Round half to even, independent of the floating-point rounding mode.
double round_half_even(double x) {
    // 2.5 gives 2 and 3.5 gives 4. For -2.5 the floor is -3, the difference is 0.5 and -3 is odd,
    // so the result is -2.
    double r = std::floor(x);
    double diff = x - r;
    if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0.0)) {
        r += 1.0;
    }
    return r;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Parsing and escaping

double num(std::string_view text) {
    // Empty or unparsable text gives 0, so a caller cannot tell "0" from text that is not a
    // number.
    std::string_view t = trim(text);
    if (t.empty()) {
        return 0.0;
    }
    bool negative = false;
    // Accounting negatives in brackets: "(1,234.5)" gives -1234.5. The full-width brackets take 3
    // UTF-8 bytes each, hence a size of at least 6 and offsets of 3.
    if ((t.size() >= 2 && t.front() == '(' && t.back() == ')') ||
        (t.size() >= 6 && starts_with(t, "（") && ends_with(t, "）"))) {
        negative = true;
        std::size_t first = t.front() == '(' ? 1 : 3;
        std::size_t last = t.back() == ')' ? 1 : 3;
        t = t.substr(first, t.size() - first - last);
    }
    // Separators, currency signs, '%' and 元 are removed wherever they stand, so "12.5%" reads as
    // 12.5, not 0.125.
    static constexpr std::string_view DROP[] = {",", "，", " ", "¥", "￥", "$", "%", "元"};
    std::string s;
    s.reserve(t.size());
    for (std::size_t i = 0; i < t.size();) {
        bool handled = false;
        // At each position the FW_ pairs are tried before DROP. A matched `wide` text is replaced
        // by its `ascii` partner.
        for (const auto& [wide, ascii] : FW_) {
            if (t.compare(i, wide.size(), wide) == 0) {
                s += ascii;
                i += wide.size();
                handled = true;
                break;
            }
        }
        if (handled) {
            continue;
        }
        for (std::string_view d : DROP) {
            if (t.compare(i, d.size(), d) == 0) {
                i += d.size();
                handled = true;
                break;
            }
        }
        // Any other byte is copied unchanged. A leftover non-ASCII byte then fails parse_decimal,
        // and the result is 0.
        if (!handled) {
            s += t[i];
            ++i;
        }
    }
    // Trimmed again because white space inside the brackets, or left after removals, would
    // otherwise fail the strict grammar.
    std::optional<double> v = parse_decimal(trim(s));
    if (!v) {
        return 0.0;
    }
    return negative ? -*v : *v;
}

// Int and Float are read directly. Text and Decimal are parsed from their text, and every other
// kind is parsed from its cell_text rendering.
double num(const Cell& v) {
    switch (v.kind()) {
        case CellKind::Null:
            return 0.0;
        case CellKind::Int:
            return static_cast<double>(v.as_int());
        case CellKind::Float:
            return v.as_double();
        case CellKind::Text:
        case CellKind::Decimal:
            return num(v.text_view());
        default:
            return num(std::string_view(cell_text(v)));
    }
}

// `serial` is a spreadsheet day number with the time of day as its fraction. The fraction is
// rounded to whole milliseconds, and if it rounds up to a full day the date moves to the next day.
// Example: 45366.5 falls on 2024-03-15 and gives "2024-03".
std::optional<std::string> month(double serial) {
    if (!std::isfinite(serial)) {
        return std::nullopt;
    }
    double day = std::floor(serial);
    double ms = round_half_even((serial - day) * 86400000.0);
    if (ms >= 86400000.0) {
        day += 1.0;
    }
    // Serials below 60 count from 31 Dec 1899: the 1900 system counts a 29 Feb 1900 that never was.
    std::int32_t base = serial < 60 ? days_from_civil(1899, 12, 31) : days_from_civil(1899, 12, 30);
    static const std::int32_t LO = days_from_civil(1, 1, 1);
    static const std::int32_t HI = days_from_civil(9999, 12, 31);
    double d = static_cast<double>(base) + day;
    // Days outside years 1 to 9999 give nullopt, which also keeps the int32 cast in range.
    if (d < LO || d > HI) {
        return std::nullopt;
    }
    int y = 0;
    unsigned m = 0;
    unsigned dd = 0;
    civil_from_days(static_cast<std::int32_t>(d), y, m, dd);
    return year_month(y, m);
}

std::optional<std::string> month(std::string_view text) {
    std::string_view t = trim(text);
    if (t.empty()) {
        return std::nullopt;
    }
    // Reads four digits, a separator ('-', '/', '.' or the 3-byte 年), then one or two digits.
    // "2024/3/5" gives "2024-03" and "2024年12月" gives "2024-12". With a size of at least 5, t[4]
    // is in range.
    if (t.size() >= 5 && is_digit(t[0]) && is_digit(t[1]) && is_digit(t[2]) && is_digit(t[3])) {
        std::size_t i = 4;
        std::size_t sep = 0;
        if (t[i] == '-' || t[i] == '/' || t[i] == '.') {
            sep = 1;
        } else if (t.compare(i, 3, "年") == 0) {
            sep = 3;
        }
        if (sep > 0) {
            i += sep;
            std::size_t n = 0;
            // At most two month digits are taken, so "2024-123" gives "2024-12".
            while (n < 2 && i + n < t.size() && is_digit(t[i + n])) {
                ++n;
            }
            if (n > 0) {
                std::string out(t.substr(0, 4));
                out += '-';
                if (n == 1) {
                    out += '0';
                }
                out += t.substr(i, n);
                return out;
            }
        }
    }
    // Eight digits in a row, such as "20240315", are read as YYYYMMDD and give "2024-03".
    if (t.size() == 8) {
        bool all = true;
        for (char c : t) {
            all = all && is_digit(c);
        }
        if (all) {
            return std::string(t.substr(0, 4)) + "-" + std::string(t.substr(4, 2));
        }
    }
    return std::nullopt;
}

std::optional<std::string> month(const Cell& v) {
    // Int, Float and Decimal cells are taken as spreadsheet serials. A Decimal goes through the
    // strict parser, with no separators allowed.
    switch (v.kind()) {
        case CellKind::Null:
            return std::nullopt;
        case CellKind::Date: {
            int y = 0;
            unsigned m = 0;
            unsigned d = 0;
            civil_from_days(v.date_days(), y, m, d);
            return year_month(y, m);
        }
        case CellKind::DateTime: {
            constexpr std::int64_t DAY = 86400LL * 1000000LL;
            std::int64_t us = v.datetime_micros();
            // Floor division, so a moment before the epoch falls on the earlier day: -1 µs gives
            // day -1, not day 0.
            std::int64_t days = us / DAY - ((us % DAY) < 0 ? 1 : 0);
            int y = 0;
            unsigned m = 0;
            unsigned d = 0;
            civil_from_days(static_cast<std::int32_t>(days), y, m, d);
            return year_month(y, m);
        }
        case CellKind::Int:
            return month(static_cast<double>(v.as_int()));
        case CellKind::Float:
            return month(v.as_double());
        case CellKind::Decimal: {
            std::optional<double> d = parse_decimal(v.text_view());
            return d ? month(*d) : std::nullopt;
        }
        case CellKind::Text:
            return month(v.text_view());
        default:
            return month(std::string_view(cell_text(v)));
    }
}

// Escaping byte by byte works on UTF-8 because the five characters are ASCII and never occur
// inside a multi-byte sequence. Both quote characters are escaped, so the result may stand in
// single- or double-quoted attributes.
std::string esc(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#x27;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string esc(const Cell& v) {
    return esc(std::string_view(cell_text(v)));
}

// ---------------------------------------------------------------------------------------------
// Number formatting

std::string fixed(double v, int decimals) {
    if (std::isnan(v)) {
        return "nan";
    }
    if (std::isinf(v)) {
        return v < 0 ? "-inf" : "inf";
    }
    // Decimals are clamped to 0 through 20, which keeps the 400-byte buffer large enough.
    if (decimals < 0) {
        decimals = 0;
    }
    if (decimals > 20) {
        decimals = 20;
    }
    char buf[400];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (ec != std::errc()) {
        return "nan";  // unreachable: the buffer holds any double with 20 decimals
    }
    return std::string(buf, ptr);
}

// 1234567.891 gives "1,234,567.9". Unlike one_decimal, -0.04 keeps "-0.0".
std::string fmt(double n) {
    return group_thousands(fixed(n, 1));
}

std::string fmt(std::string_view text) {
    return std::string(text);
}

// Only Int and Float get number formatting. Decimal and every other kind show their cell_text as
// it is.
std::string fmt(const Cell& v) {
    if (v.kind() == CellKind::Int) {
        return fmt(static_cast<double>(v.as_int()));
    }
    if (v.kind() == CellKind::Float) {
        return fmt(v.as_double());
    }
    return cell_text(v);
}

namespace {
// One decimal with separators; a value that rounds to zero loses its sign.
std::string one_decimal(double v) {
    // -0.04 formats as "-0.0" and is turned into "0.0".
    std::string t = group_thousands(fixed(v, 1));
    if (t == "-0.0") {
        t = "0.0";
    }
    return t;
}
}  // namespace

std::string wan(double yuan) {
    // 12,345,678 yuan gives 1234.5678 wan, shown as "1,234.6".
    return one_decimal(yuan / 10000.0);
}

std::string wan_text(double yuan) {
    return wan(yuan) + "万";
}

std::string in_wan(double wan) {
    return one_decimal(wan);
}

std::string pct(double points) {
    return one_decimal(points) + "%";
}

std::string share(double part, double whole) {
    // A zero or non-finite input gives an em dash. share(1, 3) gives "33.3%".
    if (whole == 0 || !std::isfinite(part) || !std::isfinite(whole)) {
        return "—";
    }
    return pct(part / whole * 100.0);
}

std::string fmt0(double n) {
    if (!std::isfinite(n)) {
        return fixed(n, 0);
    }
    // Round half to even: 2.5 gives "2" and 1234567.5 gives "1,234,568". -0.4 rounds to -0 and is
    // shown as "0".
    double r = round_half_even(n);
    if (r == 0.0) {
        r = 0.0;  // a whole number has no negative zero
    }
    return group_thousands(fixed(r, 0));
}

// ---------------------------------------------------------------------------------------------
// Fragments

TableCell::TableCell(double v) : html(float_repr(v)) {}

// `text` and `sub` are written as markup, and `sub` is left out when empty.
std::string title(std::string_view text, std::string_view sub) {
    std::string out = "<div class=\"ct\"><span class=\"bar\"></span>";
    out += text;
    if (!sub.empty()) {
        out += " <small>";
        out += sub;
        out += "</small>";
    }
    out += "</div>";
    return out;
}

std::string kpi_row(const std::vector<KpiCard>& cards, std::string_view cls) {
    std::string k(cls);
    if (k.empty()) {
        // With no class given, 3 or 6 cards use k3, 4 cards use k4, and any other count, 0
        // included, uses k5.
        switch (cards.size()) {
            case 3:
            case 6:
                k = "k3";
                break;
            case 4:
                k = "k4";
                break;
            default:
                k = "k5";
        }
    }
    std::string out = "<div class=\"grid " + k + "\">";
    for (const KpiCard& c : cards) {
        out += "<div class=\"card kpi\"><div class=\"lab\">";
        out += c.label;
        out += "</div><div class=\"val t-";
        out += c.tone;
        out += "\">";
        out += c.value.html;
        out += "</div><div class=\"u\">";
        out += c.unit;
        out += "</div></div>";
    }
    out += "</div>";
    return out;
}

std::string alerts(const std::vector<Finding>& items) {
    std::string out;
    for (const Finding& f : items) {
        // There is no wrapper element, so an empty list gives an empty string.
        out += "<div class=\"alert " + f.tone + "\"><b>" + f.tag + "</b>" + f.text + "</div>";
    }
    return out;
}

std::string rank(const std::vector<RankItem>& items, std::string_view unit, InCard card) {
    // Bars are scaled to the largest absolute value: 200 and -50 give widths of 100% and 25%. The
    // sign appears only in the printed value. With no non-zero value the scale becomes 1.
    double scale = 0;
    for (const RankItem& it : items) {
        if (std::abs(it.value) > scale) {
            scale = std::abs(it.value);
        }
    }
    if (!(scale > 0)) {
        scale = 1.0;
    }
    std::string out = card == InCard::Yes ? "<div class=\"card\"><div class=\"rank\">" : "<div class=\"rank\">";
    for (const RankItem& it : items) {
        double w = std::abs(it.value) / scale * 100.0;
        // A width of 1% or less, NaN included, is raised to 1% so every row keeps a visible bar.
        std::string width = !(w > 1.0) ? "1" : (w >= 100.0 ? "100" : float_repr(w));
        std::string label = esc(it.label);
        out += "<div class=\"rrow\"><div class=\"rl\" title=\"" + label + "\">" + label + "</div>";
        out += "<div><div class=\"rbar\" style=\"width:" + width + "%;background:" + it.colour + "\"></div></div>";
        out += "<div class=\"rv\">" + fmt(it.value);
        out += unit;
        out += "</div></div>";
    }
    out += card == InCard::Yes ? "</div></div>" : "</div>";
    return out;
}

std::string table(const std::vector<Column>& cols, const std::vector<TableRow>& rows) {
    std::string out = "<div class=\"tbl-wrap\"><table><thead><tr>";
    for (std::size_t i = 0; i < cols.size(); ++i) {
        // `data-i` carries the column index, and the "na" class marks a column that cannot be
        // sorted.
        out += "<th data-i=\"" + std::to_string(i) + "\" class=\"";
        out += cols[i].sortable == Sortable::No ? "na" : "";
        out += "\">" + cols[i].header + "</th>";
    }
    out += "</tr></thead><tbody>";
    for (const TableRow& row : rows) {
        out += "<tr>";
        for (const TableCell& c : row) {
            out += "<td>" + c.html + "</td>";
        }
        out += "</tr>";
    }
    out += "</tbody></table></div>";
    return out;
}

std::string table_of_texts(const std::vector<Column>& cols, const std::vector<std::vector<std::string>>& rows) {
    std::vector<TableRow> cells;
    cells.reserve(rows.size());
    for (const auto& r : rows) {
        // Each row's strings become TableCells through the constructor for that string type.
        cells.emplace_back(r.begin(), r.end());
    }
    return table(cols, cells);
}

std::string note(std::string_view txt) {
    std::string out = "<div class=\"note\">";
    out += txt;
    out += "</div>";
    return out;
}

std::string page(std::string_view subtitle, std::string_view body) {
    // No tabs: the host buttons get a bar of their own, shown only inside the application.
    std::string inner = "<nav class=\"hostnav\"><div class=\"wrap\" style=\"display:flex;align-items:center\">" +
                        _host_actions() + "</div></nav><section class=\"on\"><div class=\"wrap\">";
    inner += body;
    inner += "</div></section>";
    return _shell(subtitle, inner);
}

std::string page_tabs(std::string_view subtitle, const std::vector<Section>& tabs) {
    // Tabs wrap onto a second line rather than scroll, so that every book's tab and the host buttons
    // stay in sight on a small screen.
    std::string inner =
        "<nav><div class=\"wrap\" style=\"display:flex;align-items:center\"><div class=\"navrow\" "
        "style=\"display:flex;flex-wrap:wrap;gap:0 4px;flex:1;min-width:0\">";
    // The tab at index i calls showTab(i), and the sections below are written in the same order.
    // Only the first tab and the first section start with class "on".
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        inner += i == 0 ? "<div class=\"tab on\"" : "<div class=\"tab\"";
        inner += " onclick=\"showTab(" + std::to_string(i) + ")\">" + esc(tabs[i].title) + "</div>";
    }
    inner += "</div>" + _host_actions() + "</div></nav>";
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        inner += i == 0 ? "<section class=\"on\">" : "<section>";
        inner += "<div class=\"wrap\">" + tabs[i].body + "</div></section>";
    }
    return _shell(subtitle, inner);
}

}  // namespace suiheng::report_kit
