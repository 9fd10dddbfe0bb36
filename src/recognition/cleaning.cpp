// Record cleaning: total and subtotal rows out, grouping cells filled down, values read as their
// fields mean them. One pass over the rows; a row is copied only when one of its values changes.

#include "recognition/cleaning.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "base/utf8.h"
#include "recognition/mapper.h"

namespace suiheng::recognition {

namespace {

// Fields that say whose or which line a row is: a row that has one of them is a record of its own.
constexpr std::array<std::string_view, 17> IDENTITY = {
    "date",        "bank_date",  "voucher_date", "customer", "buyer",     "seller",    "counterparty", "product",
    "inv_product", "invoice_no", "voucher_no",   "emp_name", "subj_code", "subj_name", "item",         "subject",
    "order_no"};

// Grouping fields an export writes once over merged lines.
constexpr std::array<std::string_view, 3> FILL_DOWN = {"customer", "voucher_date", "voucher_no"};

constexpr std::array<std::string_view, 3> DATE_FIELDS = {"date", "bank_date", "voucher_date"};

// Fields that hold codes and numbers of things: a float in them is a code read as a number.
// Product fields too: a grade (牌号) such as 7042 is a name made of digits.
constexpr std::array<std::string_view, 6> CODE_FIELDS = {"invoice_no", "voucher_no",  "subj_code",
                                                         "product",    "inv_product", "order_no"};

// Number fields that a subtotal does not add up: prices, rates, counts and line numbers.
constexpr std::array<std::string_view, 7> NOT_SUMMED = {"sale_price", "cost_price", "price", "inv_cost",
                                                        "taxrate",    "line_no",    "times"};

template <std::size_t N>
bool in(const std::array<std::string_view, N>& set, std::string_view v) {
    return std::find(set.begin(), set.end(), v) != set.end();
}

// The kind of a standard field by its name, from the schemas (a name keeps one kind across them).
std::optional<Kind> field_kind(std::string_view name) {
    static const std::unordered_map<std::string, Kind> kinds = [] {
        std::unordered_map<std::string, Kind> m;
        for (const Schema& s : SCHEMAS()) {
            for (const FieldSpec& f : s.fields) {
                m.emplace(f.name, f.kind);
            }
        }
        return m;
    }();
    auto it = kinds.find(std::string(name));
    if (it == kinds.end()) {
        return std::nullopt;
    }
    return it->second;
}

// Whether the byte can start white space: ASCII blanks and controls, or the lead byte of U+0085,
// U+00A0, U+1680, U+2000-U+205F or U+3000. Every other first byte rules white space out at once,
// which spares a full trim for the names and numbers that make up nearly every cell.
bool may_be_white(unsigned char b) {
    return b <= 0x20 || b == 0xC2 || b == 0xE1 || b == 0xE2 || b == 0xE3;
}

// A text as a number: digits with an optional sign, thousands commas and decimal point.
std::optional<double> text_number(std::string_view raw) {
    if (raw.empty()) {
        return std::nullopt;
    }
    const auto b0 = static_cast<unsigned char>(raw.front());
    if (!may_be_white(b0) && !(b0 >= '0' && b0 <= '9') && b0 != '-' && b0 != '+' && b0 != '.') {
        return std::nullopt;
    }
    std::string_view t = trim_white(raw);
    if (t.empty() || t.size() > 40) {
        return std::nullopt;
    }
    char buf[48];
    std::size_t n = 0;
    for (char c : t) {
        if (c == ',') {
            continue;
        }
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+')) {
            return std::nullopt;
        }
        buf[n++] = c;
    }
    buf[n] = '\0';
    if (n == 0) {
        return std::nullopt;
    }
    char* end = nullptr;
    double v = std::strtod(buf, &end);
    if (end != buf + n || !std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

// The number a cell holds, if any.
std::optional<double> number_of(const Cell& c) {
    switch (c.kind()) {
        case CellKind::Int:
        case CellKind::Bool:
            return static_cast<double>(c.as_int());
        case CellKind::Float:
            return std::isfinite(c.as_double()) ? std::optional<double>(c.as_double()) : std::nullopt;
        case CellKind::Decimal:
        case CellKind::Text:
            return text_number(c.text_view());
        default:
            return std::nullopt;
    }
}

// Nothing written: null or white space only.
bool is_blank(const Cell& c) {
    if (c.is_null()) {
        return true;
    }
    if (c.kind() != CellKind::Text) {
        return false;
    }
    std::string_view t = c.text_view();
    if (t.empty()) {
        return true;
    }
    return may_be_white(static_cast<unsigned char>(t.front())) && trim_white(t).empty();
}

// Blank or a lone zero (0, 0.0, "0", "0.00").
bool is_blank_or_zero(const Cell& c) {
    if (is_blank(c)) {
        return true;
    }
    if (c.kind() == CellKind::Date || c.kind() == CellKind::DateTime) {
        return false;
    }
    std::optional<double> v = number_of(c);
    return v && *v == 0.0;
}

// First code points of the total words; most cells fail this test on their first character.
bool may_start_total(std::string_view s) {
    // The first bytes settle nearly every cell without decoding: a total word starts with one of
    // seven characters, and only a leading space needs the slow walk below.
    const auto b0 = static_cast<unsigned char>(s.front());
    if (!may_be_white(b0)) {
        if (b0 < 0xE4 || b0 > 0xE7 || s.size() < 3) {
            return false;
        }
        // One comparison of the three bytes as a number: a name column holds a CJK text in almost
        // every row, and a string search per cell showed in the profile of large sheets.
        constexpr auto u3 = [](std::string_view c) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(c[0])) << 16 |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(c[1])) << 8 |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(c[2]));
        };
        switch (u3(s)) {
            case u3("合"):
            case u3("小"):
            case u3("总"):
            case u3("本"):
            case u3("累"):
            case u3("以"):
            case u3("共"):
                return true;
            default:
                return false;
        }
    }
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t at = i;
        char32_t cp = utf8_next(s, i);
        if (is_white(cp)) {
            continue;
        }
        (void)at;
        switch (cp) {
            case U'合':
            case U'小':
            case U'总':
            case U'本':
            case U'累':
            case U'以':
            case U'共':
                return true;
            default:
                return false;
        }
    }
    return false;
}

// Whether the squeezed text `t` continues at `i` with "N条" (N digits, ASCII or full width).
bool count_line(std::string_view t, std::size_t i) {
    std::size_t digits = 0;
    while (i < t.size()) {
        std::size_t at = i;
        char32_t cp = utf8_next(t, i);
        if (is_decimal_digit(cp)) {
            ++digits;
            continue;
        }
        i = at;
        break;
    }
    if (digits == 0) {
        return false;
    }
    std::string_view rest = t.substr(i);
    for (std::string_view unit : {"条", "笔", "行", "项", "张", "页"}) {
        if (rest.starts_with(unit)) {
            return true;
        }
    }
    return false;
}

// Whether the text's last character other than white space is 计 (合计, 小计, 总计).
bool may_end_total(std::string_view s) {
    // 计 is E8 AE A1: its last byte rules out nearly every other text at once.
    if (static_cast<unsigned char>(s.back()) == 0xA1 && s.ends_with("计")) {
        return true;
    }
    // Trailing white space: ASCII, a no-break space or an ideographic space.
    const auto last = static_cast<unsigned char>(s.back());
    if (last <= 0x20 || s.ends_with("\u00A0") || s.ends_with("\u3000")) {
        return trim_white(s).ends_with("计");
    }
    return false;
}

// The total word of a row: the first text cell that reads as one, or "".
std::string row_total_word(const Row& row) {
    for (const Cell& c : row) {
        if (c.kind() != CellKind::Text) {
            continue;
        }
        std::string_view t = c.text_view();
        if (t.empty() || !(may_start_total(t) || may_end_total(t))) {
            continue;
        }
        std::string w = total_word(t);
        if (!w.empty()) {
            return w;
        }
    }
    return {};
}

// Days from 1899-12-30 (the 1900 date system's day 0) to 1970-01-01, and from 1904-01-01 (the
// 1904 system's day 0, which some Mac workbooks still use) to 1970-01-01.
constexpr double EPOCH_1900 = 25569.0;
constexpr double EPOCH_1904 = 24107.0;

// A whole float as plain digits ("7042"), or nothing when it is not whole or too large to be a code.
std::optional<std::string> whole_code(double v) {
    // A lone 0 stays a number: it is an empty cell to everyone who reads it.
    if (!std::isfinite(v) || v == 0.0 || v != std::floor(v) || std::fabs(v) >= 1e15) {
        return std::nullopt;
    }
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%.0f", v);
    return std::string(buf);
}

// The cell as a date or code field means it, when that differs from what the reader delivered.
std::optional<Cell> read_as(bool date, bool code, const Cell& c, bool date1904) {
    if (date) {
        // A date-time at midnight is a date written by a program that stores dates with a time.
        constexpr std::int64_t MICROS_PER_DAY = 86'400'000'000;
        if (c.kind() == CellKind::DateTime && c.as_int() % MICROS_PER_DAY == 0) {
            return Cell::date(static_cast<std::int32_t>(c.as_int() / MICROS_PER_DAY));
        }
        if (c.kind() == CellKind::Int || c.kind() == CellKind::Float || c.kind() == CellKind::Text) {
            std::optional<double> v = number_of(c);
            if (v && is_day_number(*v, date1904)) {
                return Cell::date(
                    static_cast<std::int32_t>(std::floor(*v) - (date1904 ? EPOCH_1904 : EPOCH_1900)));
            }
            if (v) {
                if (std::optional<std::int32_t> days = compact_date(*v)) {
                    return Cell::date(*days);
                }
            }
        }
    } else if (code && c.kind() == CellKind::Float) {
        if (std::optional<std::string> digits = whole_code(c.as_double())) {
            return Cell::text(*digits);
        }
    }
    return std::nullopt;
}

// Whether a row is a signature line below the table: its first text cell is a label such as
// 制表人：, 审核：, 打印时间：.
bool footer_row(const Row& row) {
    static constexpr std::array<std::string_view, 12> LABELS = {"制表", "制单", "审核", "复核",   "记账",   "打印",
                                                                "经办", "编制人", "出纳", "负责人", "会计主管", "财务主管"};
    for (const Cell& c : row) {
        if (c.kind() != CellKind::Text || is_blank(c)) {
            continue;
        }
        std::string_view t = trim_white(c.text_view());
        const bool label = t.find("：") != std::string_view::npos || t.find(':') != std::string_view::npos;
        return label && std::any_of(LABELS.begin(), LABELS.end(), [&](std::string_view w) { return t.starts_with(w); });
    }
    return false;
}

// `text` without any white space (U+3000 included), read until `cap` bytes are kept; `i` ends where
// the reading stopped (text.size() when the whole text was read).
std::string squeezed(std::string_view text, std::size_t cap, std::size_t& i) {
    std::string t;
    while (i < text.size() && t.size() < cap) {
        std::size_t at = i;
        char32_t cp = utf8_next(text, i);
        if (!is_white(cp)) {
            t.append(text.substr(at, i - at));
        }
    }
    return t;
}

struct FieldRole {
    std::size_t col = 0;
    bool identity = false;
    bool fill = false;
    bool date = false;
    bool code = false;    // a text field: a whole float in it is a code or a name, not a measure
    bool summed = false;  // an amount or quantity a subtotal adds up
    bool number = false;
};

}  // namespace

std::optional<std::int32_t> compact_date(double v) {
    if (!std::isfinite(v) || v != std::floor(v) || v < 19500101.0 || v > 21001231.0) {
        return std::nullopt;
    }
    const auto n = static_cast<long>(v);
    const int y = static_cast<int>(n / 10000);
    const auto m = static_cast<unsigned>(n / 100 % 100);
    const auto d = static_cast<unsigned>(n % 100);
    if (m < 1 || m > 12 || d < 1 || d > 31) {
        return std::nullopt;
    }
    const std::int32_t days = days_from_civil(y, m, d);
    int y2 = 0;
    unsigned m2 = 0;
    unsigned d2 = 0;
    civil_from_days(days, y2, m2, d2);
    if (y2 != y || m2 != m || d2 != d) {
        return std::nullopt;  // 20240231 is no day
    }
    return days;
}

bool is_day_number(double v, bool date1904) {
    // 1950-01-01 .. 2100-12-31 in the 1900 system: wide enough for any book, narrow enough that a
    // day of the month or a small count is never taken for a date. The 1904 system counts the
    // same days 1462 lower.
    const double shift = date1904 ? EPOCH_1900 - EPOCH_1904 : 0.0;
    return std::isfinite(v) && v + shift >= 18264.0 && v + shift < 73416.0;
}

std::string total_word(std::string_view text) {
    // Long enough for a customer's full legal name before its 小计 ("无锡市惠山区新程机电设备有限公司 小计").
    std::size_t i = 0;
    const std::string t = squeezed(text, 480, i);
    static constexpr std::array<std::string_view, 8> STARTS = {"本页合计", "本月合计", "本期合计", "本年累计",
                                                               "以下空白", "合计",     "小计",     "总计"};
    for (std::string_view w : STARTS) {
        if (t.starts_with(w)) {
            return std::string(w);
        }
    }
    // "华东小计", "张三 合计": a group's total named after the group.
    static constexpr std::array<std::string_view, 3> ENDS = {"合计", "小计", "总计"};
    for (std::string_view w : ENDS) {
        if (i == text.size() && t.ends_with(w)) {
            return std::string(w);
        }
    }
    // 累计 alone, or before a colon: 累计折旧 and 累计摊销 are accounts, not totals.
    if (t == "累计" || t.starts_with("累计:") || t.starts_with("累计：")) {
        return "累计";
    }
    if (t.starts_with("共") && count_line(t, std::string_view("共").size())) {
        return "共N条";
    }
    // A bank statement's count line: "总笔数：14", "本页笔数 20".
    for (std::string_view w : {"总笔数", "本页笔数"}) {
        if (t.starts_with(w)) {
            return std::string(w);
        }
    }
    return {};
}

Cell as_field(std::string_view field, const Cell& c, bool date1904) {
    const bool date = in(DATE_FIELDS, field);
    const bool code = in(CODE_FIELDS, field);
    std::optional<Cell> v = read_as(date, code, c, date1904);
    return v ? std::move(*v) : c;
}

bool no_sale_status(std::string_view text) {
    std::size_t i = 0;
    const std::string t = squeezed(text, 96, i);
    if (t.empty() || t.find("部分") != std::string::npos) {
        return false;
    }
    // Failed and reversed payments of a statement or a bill moved no money either ("退款失败" is a
    // sale that stands).
    static constexpr std::array<std::string_view, 21> WORDS = {
        "交易关闭", "订单关闭", "已关闭",   "已取消",   "订单取消", "交易取消",     "已退款",
        "退款成功", "全额退款", "待付款",   "未付款",   "待支付",   "未支付",       "等待买家付款",
        "作废",     "交易失败", "支付失败", "付款失败", "转账失败", "已撤销",       "交易撤销"};
    return std::any_of(WORDS.begin(), WORDS.end(), [&](std::string_view w) { return t.find(w) != std::string::npos; });
}

std::string CleaningStats::note() const {
    std::string parts;
    if (const std::size_t n = totals_left_out(); n > 0) {
        parts = std::to_string(n) + " 行合计/小计";
    }
    if (no_sale_rows > 0) {
        parts += (parts.empty() ? "" : "、") + std::to_string(no_sale_rows) +
                 " 行作废或未成交（交易关闭、已退款、待付款、作废）";
    }
    return parts.empty() ? parts : "已跳过 " + parts;
}

CleanRecords clean_records(const std::vector<Row>& rows, const MappingResult& res, bool with_rows) {
    CleanRecords out;
    if (res.header_row < 0) {
        return out;
    }
    auto layout = std::make_shared<RecordLayout>();
    std::vector<FieldRole> roles;
    const bool bank = res.find("bank_date") != nullptr || res.find("counterparty") != nullptr;
    bool any_identity = false;
    for (const FieldMapping& m : res.mapping) {
        layout->fields.push_back(m.field);
        layout->cols.push_back(static_cast<std::size_t>(m.col));
        FieldRole r;
        r.col = static_cast<std::size_t>(m.col);
        r.identity = in(IDENTITY, m.field);
        r.fill = in(FILL_DOWN, m.field);
        r.date = in(DATE_FIELDS, m.field);
        std::optional<Kind> k = field_kind(m.field);
        r.code = in(CODE_FIELDS, m.field);
        r.number = k == Kind::Num;
        // A bank statement's balance runs on; everywhere else a balance column adds up.
        r.summed = r.number && !in(NOT_SUMMED, m.field) && !(bank && m.field == "balance");
        any_identity = any_identity || r.identity;
        roles.push_back(r);
    }
    const std::size_t nf = roles.size();
    // An order's status, and its order number and paid amount when the amount is the order's
    // (订单实付金额, 买家实付), which shop exports repeat on every goods line of the order.
    const FieldMapping* status = res.find("status");
    const FieldMapping* refund = res.find("refund_status");
    const FieldMapping* order_no = res.find("order_no");
    const FieldMapping* paid = res.find("sale_amount");
    const bool order_amount = order_no != nullptr && paid != nullptr &&
                              (paid->header.find("订单") != std::string::npos ||
                               paid->header.find("实付") != std::string::npos);
    std::unordered_map<std::string, double> order_paid;  // order number -> its first line's amount
    std::vector<double> group(nf, 0.0);
    std::vector<double> grand(nf, 0.0);
    std::size_t group_n = 0;
    std::size_t grand_n = 0;
    std::vector<const Cell*> last(nf, nullptr);  // last value of each fill-down field in this group
    std::vector<double> values(nf, 0.0);
    std::vector<bool> has_value(nf, false);
    std::vector<char> blank0(nf, 0);  // this row's mapped cell is blank or a lone zero

    auto end_group = [&] {
        std::fill(group.begin(), group.end(), 0.0);
        group_n = 0;
        std::fill(last.begin(), last.end(), nullptr);
    };
    auto skip = [&](std::size_t r, SkipReason why, std::string label) {
        out.stats.skipped.push_back({r, why, std::move(label)});
    };
    auto close = [](double a, double b) { return std::fabs(a - b) <= 0.01 + 1e-9 * std::fabs(b); };

    const std::size_t first = static_cast<std::size_t>(res.header_row) + 1;
    out.records.reserve(rows.size() > first ? rows.size() - first : 0);
    if (with_rows) {
        out.rows.reserve(out.records.capacity());
    }
    static const Cell NONE;
    for (std::size_t r = first; r < rows.size(); ++r) {
        const Row& row = rows[r];
        auto cell = [&row](std::size_t col) -> const Cell& { return col < row.size() ? row[col] : NONE; };

        bool mapped_content = false;  // a mapped cell with something other than blanks and zeros
        bool mapped_written = false;  // a mapped cell that is not null or empty text
        for (std::size_t i = 0; i < nf; ++i) {
            const Cell& c = cell(roles[i].col);
            if (roles[i].number) {
                // Read the number once: the subtotal test below needs it too.
                const std::optional<double> v = number_of(c);
                const bool blank = is_blank(c);
                values[i] = v ? *v : 0.0;
                has_value[i] = v && !blank;
                blank0[i] = blank || (v && *v == 0.0) ? 1 : 0;
            } else {
                blank0[i] = is_blank_or_zero(c) ? 1 : 0;
            }
            mapped_written = mapped_written || !c.is_empty();
            mapped_content = mapped_content || blank0[i] == 0;
        }
        if (roles.empty()) {
            // Nothing mapped: reports that find their columns by keyword walk these rows, so judge
            // the whole row.
            for (const Cell& c : row) {
                mapped_written = mapped_written || !c.is_empty();
                mapped_content = mapped_content || !is_blank_or_zero(c);
            }
        }
        if (!mapped_written) {
            continue;  // nothing in any mapped column: not a row of this table at all
        }
        ++out.stats.data_rows;
        if (!mapped_content) {
            ++out.stats.empty_rows;
            skip(r, SkipReason::Empty, {});
            continue;
        }
        if (std::string word = row_total_word(row); !word.empty()) {
            ++out.stats.total_rows;
            skip(r, SkipReason::Total, std::move(word));
            end_group();
            continue;
        }

        if ((status != nullptr && no_sale_status(cell_text(cell(static_cast<std::size_t>(status->col))))) ||
            (refund != nullptr && no_sale_status(cell_text(cell(static_cast<std::size_t>(refund->col)))))) {
            ++out.stats.no_sale_rows;
            skip(r, SkipReason::NoSale, {});
            continue;
        }

        bool identity_blank = true;
        bool carries_amount = false;
        for (std::size_t i = 0; i < nf; ++i) {
            if (roles[i].identity && blank0[i] == 0) {
                identity_blank = false;
            }
            carries_amount = carries_amount || (roles[i].summed && values[i] != 0.0);
        }
        if (!carries_amount && footer_row(row)) {
            ++out.stats.footer_rows;
            skip(r, SkipReason::Footer, {});
            continue;
        }
        if (any_identity && identity_blank && carries_amount) {
            auto sums_to = [&](const std::vector<double>& sums) {
                for (std::size_t i = 0; i < nf; ++i) {
                    if (roles[i].summed && has_value[i] && !close(values[i], sums[i])) {
                        return false;
                    }
                }
                return true;
            };
            if ((group_n > 0 && sums_to(group)) || (grand_n > group_n && sums_to(grand))) {
                ++out.stats.subtotal_rows;
                skip(r, SkipReason::Subtotal, {});
                end_group();
                continue;
            }
        }

        // A record. Work out which of its values change before copying anything.
        const Row* view = &row;
        Row* copy = nullptr;
        auto writable = [&]() -> Row& {
            if (copy == nullptr) {
                layout->cleaned.push_back(row);
                copy = &layout->cleaned.back();
                view = copy;
            }
            return *copy;
        };
        for (std::size_t i = 0; i < nf; ++i) {
            const FieldRole& f = roles[i];
            const Cell& c = cell(f.col);
            // Only a cell left unwritten: the lines under a merged cell come without one, while a
            // written space is the exporter's own blank.
            if (f.fill) {
                if (c.is_empty()) {
                    if (last[i] != nullptr && carries_amount) {
                        Row& w = writable();
                        if (w.size() <= f.col) {
                            w.resize(f.col + 1);
                        }
                        w[f.col] = *last[i];
                        ++out.stats.filled_cells;
                    }
                }
            }
            if ((f.date || f.code) && (c.kind() == CellKind::Int || c.kind() == CellKind::Float ||
                                       (f.date && c.kind() == CellKind::Text))) {
                if (std::optional<Cell> v = read_as(f.date, f.code, c, res.date1904)) {
                    writable()[f.col] = std::move(*v);
                    ++(f.date ? out.stats.dates_read : out.stats.codes_read);
                }
            }
        }
        if (order_amount) {
            const auto oc = static_cast<std::size_t>(order_no->col);
            const auto pc = static_cast<std::size_t>(paid->col);
            std::string key(trim_white(cell_text(cell(oc))));
            std::optional<double> v = is_blank(cell(pc)) ? std::nullopt : number_of(cell(pc));
            if (!key.empty() && v) {
                auto [it, first_line] = order_paid.emplace(std::move(key), *v);
                if (!first_line && it->second == *v) {
                    Row& w = writable();
                    if (w.size() > pc) {
                        w[pc] = Cell();
                    }
                    ++out.stats.repeated_amounts;
                }
            }
        }
        // Remember the group's values as the record shows them (after any fill).
        for (std::size_t i = 0; i < nf; ++i) {
            if (roles[i].fill) {
                const Row& v = *view;
                const Cell& c = roles[i].col < v.size() ? v[roles[i].col] : NONE;
                if (!is_blank(c)) {
                    last[i] = &c;
                }
            }
            if (roles[i].summed && has_value[i]) {
                group[i] += values[i];
                grand[i] += values[i];
            }
        }
        ++group_n;
        ++grand_n;
        out.records.push_back(Record{layout, view});
        if (with_rows) {
            out.rows.push_back(r);
        }
    }
    out.stats.kept = out.records.size();
    return out;
}

// The cleaning of one sheet under one mapping, worked out on first use.
struct RecordMemo {
    const std::vector<Row>* rows = nullptr;
    std::size_t size = 0;
    int header_row = -1;
    bool date1904 = false;
    std::vector<std::pair<std::string, int>> fields;  // the mapping it was made for

    std::mutex m;  // guards done
    std::shared_ptr<const CleanRecords> done;
    // Held while a derived figure is worked out; recursive so that one may read another.
    std::recursive_mutex dm;
    std::map<std::string, std::shared_ptr<const void>, std::less<>> figures;

    bool fits(const std::vector<Row>& r, const MappingResult& res) const {
        if (&r != rows || r.size() != size || res.header_row != header_row || res.date1904 != date1904 ||
            res.mapping.size() != fields.size()) {
            return false;
        }
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (res.mapping[i].col != fields[i].second || res.mapping[i].field != fields[i].first) {
                return false;
            }
        }
        return true;
    }
};

namespace {

std::pair<std::string, int> field_col(const FieldMapping& m) { return {m.field, m.col}; }

RecordMemo* memo_for(const std::vector<Row>& rows, const MappingResult& res) {
    return res.memo && res.memo->fits(rows, res) ? res.memo.get() : nullptr;
}

}  // namespace

void remember_records(MappingResult& res, const std::vector<Row>& rows) {
    auto memo = std::make_shared<RecordMemo>();
    memo->rows = &rows;
    memo->size = rows.size();
    memo->header_row = res.header_row;
    memo->date1904 = res.date1904;
    std::transform(res.mapping.begin(), res.mapping.end(), std::back_inserter(memo->fields), field_col);
    res.memo = std::move(memo);
}

std::shared_ptr<const CleanRecords> cleaned(const std::vector<Row>& rows, const MappingResult& res) {
    RecordMemo* memo = memo_for(rows, res);
    if (memo == nullptr) {
        return std::make_shared<const CleanRecords>(clean_records(rows, res, true));
    }
    std::lock_guard<std::mutex> lock(memo->m);
    if (!memo->done) {
        memo->done = std::make_shared<const CleanRecords>(clean_records(rows, res, true));
    }
    return memo->done;
}

std::shared_ptr<const void> derived_(const std::vector<Row>& rows, const MappingResult& res, std::string_view key,
                                     const std::function<std::shared_ptr<const void>()>& make) {
    RecordMemo* memo = memo_for(rows, res);
    if (memo == nullptr) {
        return make();
    }
    std::lock_guard<std::recursive_mutex> lock(memo->dm);
    auto it = memo->figures.find(key);
    if (it == memo->figures.end()) {
        it = memo->figures.emplace(std::string(key), make()).first;
    }
    return it->second;
}

CleaningStats cleaning_stats(const std::vector<Row>& rows, const MappingResult& res) {
    if (memo_for(rows, res) != nullptr) {
        return cleaned(rows, res)->stats;
    }
    return clean_records(rows, res).stats;
}

}  // namespace suiheng::recognition
