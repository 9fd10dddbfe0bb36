/*
 * Implements the 16-byte Cell, the reference-counted SharedText buffers they share, and the text
 * form of every cell kind. A TextRep is one malloc block: a header, then the bytes. SharedText and
 * heap-text Cells each hold a pointer to it and retain or drop its count, and the last drop frees
 * it. Cells keep text of up to 14 bytes inline; numbers, booleans and dates sit as 8 raw bytes
 * that are read back with memcpy. cell_text builds on the calendar helpers and a Python-repr float
 * layout.
 */
#include "base/cell.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace suiheng {

namespace detail {
// Header of a heap text buffer. data is over-allocated past its declared byte so len bytes fit, no
// terminating zero is written, and refs starts at 1 for the creator.
struct TextRep {
    std::atomic<std::uint32_t> refs;
    std::uint32_t len;
    char data[1];
};

// The block is the header plus s.size() bytes, so the one byte of data[1] is spare. A failed
// malloc throws bad_alloc instead of returning null.
static TextRep* make_rep(std::string_view s) {
    void* mem = std::malloc(sizeof(TextRep) + s.size());
    if (mem == nullptr) {
        throw std::bad_alloc();
    }
    auto* rep = new (mem) TextRep{{1}, static_cast<std::uint32_t>(s.size()), {0}};
    std::memcpy(rep->data, s.data(), s.size());
    return rep;
}

// Relaxed order is enough here: the caller already holds a reference, so the buffer cannot vanish
// during the increment. A null rep lets default SharedTexts be copied.
static void retain(TextRep* rep) noexcept {
    if (rep != nullptr) {
        rep->refs.fetch_add(1, std::memory_order_relaxed);
    }
}

// Only the holder that takes the count from 1 to 0 frees the block. acq_rel makes every other
// holder's earlier use happen before the free.
static void drop(TextRep* rep) noexcept {
    if (rep != nullptr && rep->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        rep->~TextRep();
        std::free(rep);
    }
}
}  // namespace detail

// ---- SharedText ----------------------------------------------------------------------------

SharedText::SharedText(std::string_view text)
    : rep_(detail::make_rep(text)), len_(static_cast<std::uint32_t>(text.size())) {}

// A copy shares the same buffer and adds one reference; no bytes are copied.
SharedText::SharedText(const SharedText& other) noexcept : rep_(other.rep_), len_(other.len_) {
    detail::retain(rep_);
}

// The source is left null with length 0, so its destructor drops nothing and the count stays the
// same.
SharedText::SharedText(SharedText&& other) noexcept : rep_(other.rep_), len_(other.len_) {
    other.rep_ = nullptr;
    other.len_ = 0;
}

// Copy-and-swap: `other` is taken by value, so the old buffer is dropped when `other` dies.
// Self-assignment is harmless.
SharedText& SharedText::operator=(SharedText other) noexcept {
    std::swap(rep_, other.rep_);
    std::swap(len_, other.len_);
    return *this;
}

SharedText::~SharedText() { detail::drop(rep_); }

// A default or moved-from SharedText gives an empty view.
std::string_view SharedText::view() const noexcept {
    return rep_ == nullptr ? std::string_view() : std::string_view(rep_->data, len_);
}

// ---- Cell ----------------------------------------------------------------------------------
// Layout: Text/Decimal inline: bytes in b_, length in aux_ (<= 14).
//         Text/Decimal heap: aux_ == 0xFF, TextRep* at b_[0..7], length at b_[8..11].
//         numbers: 8 bytes at b_[0..7].

namespace {
// Marks heap text in aux_. Inline lengths never exceed INLINE_MAX (14), so this value cannot be
// mistaken for one.
constexpr std::uint8_t HEAP = 0xFF;

// memcpy reads a typed value out of the byte array without alignment or aliasing trouble; store is
// its mirror.
template <typename T>
T load(const unsigned char* p) noexcept {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

template <typename T>
void store(unsigned char* p, T v) noexcept {
    std::memcpy(p, &v, sizeof(T));
}

// Only these two kinds can own a TextRep. release and copy_from test the kind first, because aux_
// carries no meaning for the others.
bool holds_text(CellKind k) noexcept { return k == CellKind::Text || k == CellKind::Decimal; }
}  // namespace

// b_ starts zeroed, so number cells built from this have no stray bytes.
Cell::Cell() noexcept : b_{}, aux_(0), kind_(CellKind::Null) {}

Cell::Cell(const Cell& other) noexcept { copy_from(other); }

// The bytes, including any TextRep pointer, move over as they are. Marking the source Null makes
// its release a no-op, so the reference count stays the same.
Cell::Cell(Cell&& other) noexcept {
    std::memcpy(b_, other.b_, sizeof(b_));
    aux_ = other.aux_;
    kind_ = other.kind_;
    other.kind_ = CellKind::Null;
    other.aux_ = 0;
}

// The self check matters: without it, release could free the very buffer that copy_from is about
// to retain.
Cell& Cell::operator=(const Cell& other) noexcept {
    if (this != &other) {
        release();
        copy_from(other);
    }
    return *this;
}

Cell& Cell::operator=(Cell&& other) noexcept {
    if (this != &other) {
        release();
        std::memcpy(b_, other.b_, sizeof(b_));
        aux_ = other.aux_;
        kind_ = other.kind_;
        other.kind_ = CellKind::Null;
        other.aux_ = 0;
    }
    return *this;
}

Cell::~Cell() { release(); }

// Inline text and non-text kinds own nothing.
void Cell::release() noexcept {
    if (holds_text(kind_) && aux_ == HEAP) {
        detail::drop(load<detail::TextRep*>(b_));
    }
}

// A bitwise copy, then one extra reference when the text lives on the heap.
void Cell::copy_from(const Cell& other) noexcept {
    std::memcpy(b_, other.b_, sizeof(b_));
    aux_ = other.aux_;
    kind_ = other.kind_;
    if (holds_text(kind_) && aux_ == HEAP) {
        detail::retain(load<detail::TextRep*>(b_));
    }
}


// "abc" goes inline with aux_ 3. A 20-byte text gets its own TextRep (refs 1), with the pointer at
// b_[0..7], the length at b_[8..11] and aux_ 0xFF.
Cell Cell::text(std::string_view s) {
    Cell c;
    if (s.size() <= INLINE_MAX) {
        std::memcpy(c.b_, s.data(), s.size());
        c.aux_ = static_cast<std::uint8_t>(s.size());
    } else {
        store(c.b_, detail::make_rep(s));
        store(c.b_ + 8, static_cast<std::uint32_t>(s.size()));
        c.aux_ = HEAP;
    }
    c.kind_ = CellKind::Text;
    return c;
}

// Short texts are copied inline, so the cell holds no reference. Only long ones retain the shared
// buffer.
Cell Cell::shared_text(const SharedText& s) noexcept {
    Cell c;
    std::string_view v = s.view();
    if (v.size() <= INLINE_MAX) {
        std::memcpy(c.b_, v.data(), v.size());
        c.aux_ = static_cast<std::uint8_t>(v.size());
    } else {
        detail::retain(s.rep_);
        store(c.b_, s.rep_);
        store(c.b_ + 8, s.len_);
        c.aux_ = HEAP;
    }
    c.kind_ = CellKind::Text;
    return c;
}

Cell Cell::integer(std::int64_t v) noexcept {
    Cell c;
    store(c.b_, v);
    c.kind_ = CellKind::Int;
    return c;
}

Cell Cell::number(double v) noexcept {
    Cell c;
    store(c.b_, v);
    c.kind_ = CellKind::Float;
    return c;
}

Cell Cell::boolean(bool v) noexcept {
    Cell c;
    // Stored as a 64-bit 0 or 1, so as_int and operator== read it like an Int.
    store<std::int64_t>(c.b_, v ? 1 : 0);
    c.kind_ = CellKind::Bool;
    return c;
}

Cell Cell::decimal(std::string_view digits) {
    Cell c = text(digits);
    c.kind_ = CellKind::Decimal;
    return c;
}

Cell Cell::date(std::int32_t days_since_epoch) noexcept {
    Cell c;
    // Widened to 64 bits, so as_int and operator== read the same 8 bytes as the other whole-number
    // kinds.
    store<std::int64_t>(c.b_, days_since_epoch);
    c.kind_ = CellKind::Date;
    return c;
}

Cell Cell::date_time(std::int64_t micros_since_epoch) noexcept {
    Cell c;
    store(c.b_, micros_since_epoch);
    c.kind_ = CellKind::DateTime;
    return c;
}

// An empty Decimal does not count as empty; only Null and empty Text do.
bool Cell::is_empty() const noexcept {
    return kind_ == CellKind::Null || (kind_ == CellKind::Text && text_view().empty());
}

std::string_view Cell::text_view() const noexcept {
    if (!holds_text(kind_)) {
        return {};
    }
    if (aux_ == HEAP) {
        auto* rep = load<detail::TextRep*>(b_);
        // A heap length sits at b_[8..11], not in aux_, which holds the marker.
        return {rep->data, load<std::uint32_t>(b_ + 8)};
    }
    return {reinterpret_cast<const char*>(b_), aux_};
}

std::int64_t Cell::as_int() const noexcept {
    switch (kind_) {
        case CellKind::Int:
        case CellKind::Bool:
        case CellKind::Date:
        case CellKind::DateTime:
            return load<std::int64_t>(b_);
        case CellKind::Float:
            // A Float is truncated toward zero, so 2.9 gives 2. Text, Decimal and Null give 0.
            return static_cast<std::int64_t>(load<double>(b_));
        default:
            return 0;
    }
}

// Date and DateTime give 0.0 here, not their day or microsecond counts.
double Cell::as_double() const noexcept {
    switch (kind_) {
        case CellKind::Float:
            return load<double>(b_);
        case CellKind::Int:
        case CellKind::Bool:
            return static_cast<double>(load<std::int64_t>(b_));
        default:
            return 0.0;
    }
}

bool Cell::as_bool() const noexcept { return kind_ == CellKind::Bool && load<std::int64_t>(b_) != 0; }

// Non-Date kinds also give 0, which equals a real date, 1970-01-01.
std::int32_t Cell::date_days() const noexcept {
    return kind_ == CellKind::Date ? static_cast<std::int32_t>(load<std::int64_t>(b_)) : 0;
}

std::int64_t Cell::datetime_micros() const noexcept {
    return kind_ == CellKind::DateTime ? load<std::int64_t>(b_) : 0;
}

// Equality depends on the kind: Int 1 differs from Float 1.0, and Text "5" from Decimal "5". Float
// uses ==, so NaN never equals itself and 0.0 equals -0.0.
bool operator==(const Cell& a, const Cell& b) noexcept {
    if (a.kind_ != b.kind_) {
        return false;
    }
    switch (a.kind_) {
        case CellKind::Null:
            return true;
        case CellKind::Text:
        case CellKind::Decimal:
            return a.text_view() == b.text_view();
        case CellKind::Float:
            return load<double>(a.b_) == load<double>(b.b_);
        default:
            return load<std::int64_t>(a.b_) == load<std::int64_t>(b.b_);
    }
}

// ---- text form -----------------------------------------------------------------------------

// Howard Hinnant's civil-calendar algorithms.
std::int32_t days_from_civil(int y, unsigned m, unsigned d) noexcept {
    // Years are counted from March, so the leap day falls last. 1970-01-01 gives y 1969, era 4,
    // yoe 369, doy 306, doe 135080, and 4*146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int>(doe) - 719468;
}

// The inverse of days_from_civil; z is widened to 64 bits before the shift so the addition cannot
// overflow.
void civil_from_days(std::int32_t zz, int& y, unsigned& m, unsigned& d) noexcept {
    std::int64_t z = static_cast<std::int64_t>(zz) + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int>(yoe + era * 400) + (m <= 2);
}

namespace {

// The sign does not count toward the width: -5 at width 2 writes "-05", and 123 at width 2 writes
// "123".
void append_padded(std::string& out, std::int64_t v, int width) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof(buf), v < 0 ? -v : v);
    (void)ec;
    if (v < 0) {
        out.push_back('-');
    }
    for (int n = static_cast<int>(end - buf); n < width; ++n) {
        out.push_back('0');
    }
    out.append(buf, end);
}

// Years below 1000 are padded to four digits, for example 0999-01-01.
void append_date(std::string& out, std::int32_t days) {
    int y;
    unsigned m, d;
    civil_from_days(days, y, m, d);
    append_padded(out, y, 4);
    out.push_back('-');
    append_padded(out, m, 2);
    out.push_back('-');
    append_padded(out, d, 2);
}

// Division is floored so times before 1970 land on the right day: micros -1 gives days -1 and
// 1969-12-31 23:59:59.999999.
void append_date_time(std::string& out, std::int64_t micros) {
    constexpr std::int64_t PER_DAY = 86400LL * 1000000LL;
    std::int64_t days = micros / PER_DAY;
    std::int64_t rest = micros % PER_DAY;
    if (rest < 0) {
        rest += PER_DAY;
        --days;
    }
    append_date(out, static_cast<std::int32_t>(days));
    std::int64_t secs = rest / 1000000;
    std::int64_t us = rest % 1000000;
    out.push_back(' ');
    append_padded(out, secs / 3600, 2);
    out.push_back(':');
    append_padded(out, secs / 60 % 60, 2);
    out.push_back(':');
    append_padded(out, secs % 60, 2);
    // Whole seconds print without a fraction; otherwise all six digits are kept.
    if (us != 0) {
        out.push_back('.');
        append_padded(out, us, 6);
    }
}

void append_float(std::string& out, double v) {
    if (std::isnan(v)) {
        out += "nan";
        return;
    }
    if (std::isinf(v)) {
        out += v < 0 ? "-inf" : "inf";
        return;
    }
    // Shortest round-trip digits in scientific form, then laid out as Python's repr does:
    // fixed notation while -4 <= exponent < 16, scientific otherwise.
    char buf[40];
    // The shortest round-trip digits come out as, for example, "1.234e+03" for 1234.0. The
    // mantissa's point is dropped, leaving digits "1234" and exp 3.
    auto [end, ec] = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::scientific);
    (void)ec;
    std::string_view s(buf, static_cast<std::size_t>(end - buf));
    bool neg = false;
    if (!s.empty() && s[0] == '-') {
        neg = true;
        s.remove_prefix(1);
    }
    std::size_t epos = s.find('e');
    std::string_view mant = s.substr(0, epos);
    int exp = std::atoi(std::string(s.substr(epos + 1)).c_str());
    std::string digits;
    for (char ch : mant) {
        if (ch != '.') {
            digits.push_back(ch);
        }
    }
    if (neg) {
        out.push_back('-');
    }
    const int nd = static_cast<int>(digits.size());
    // 1e-05 has exp -5 and prints as "1e-05"; 1e16 prints as "1e+16". The exponent is padded to
    // two digits.
    if (exp < -4 || exp >= 16) {
        out.push_back(digits[0]);
        if (nd > 1) {
            out.push_back('.');
            out.append(digits, 1, std::string::npos);
        }
        out.push_back('e');
        out.push_back(exp < 0 ? '-' : '+');
        append_padded(out, exp < 0 ? -exp : exp, 2);
        return;
    }
    const int point = exp + 1;  // digits before the decimal point
    // 0.001 comes as "1e-03": point -2 gives "0." + "00" + "1".
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (point >= nd) {
        out += digits;
        out.append(static_cast<std::size_t>(point - nd), '0');
        out += ".0";
    } else {
        out.append(digits, 0, static_cast<std::size_t>(point));
        out.push_back('.');
        out.append(digits, static_cast<std::size_t>(point), std::string::npos);
    }
}

}  // namespace

std::string float_repr(double v) {
    std::string out;
    append_float(out, v);
    return out;
}

// Null appends nothing. Booleans print Python-style as True or False.
void append_cell_text(std::string& out, const Cell& c) {
    switch (c.kind()) {
        case CellKind::Null:
            return;
        case CellKind::Text:
        case CellKind::Decimal:
            out += c.text_view();
            return;
        case CellKind::Int: {
            char buf[24];
            auto [end, ec] = std::to_chars(buf, buf + sizeof(buf), c.as_int());
            (void)ec;
            out.append(buf, end);
            return;
        }
        case CellKind::Float:
            append_float(out, c.as_double());
            return;
        case CellKind::Bool:
            out += c.as_bool() ? "True" : "False";
            return;
        case CellKind::Date:
            append_date(out, c.date_days());
            return;
        case CellKind::DateTime:
            append_date_time(out, c.datetime_micros());
            return;
    }
}

std::string cell_text(const Cell& c) {
    std::string out;
    append_cell_text(out, c);
    return out;
}

}  // namespace suiheng
