#pragma once
// One cell value as a reader delivered it, and its text form.
//
// A Cell is 16 bytes: short texts (up to 14 bytes, i.e. four Chinese characters) live inside the
// cell, longer ones in a reference-counted immutable buffer that many cells can share, so a sheet
// whose customer names repeat stores each name once.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace suiheng {

enum class CellKind : std::uint8_t {
    Null,
    Text,
    Int,       // whole number
    Float,     // floating-point number
    Bool,
    Decimal,   // exact decimal from a database, kept as its plain decimal text
    Date,      // days since 1970-01-01
    DateTime,  // microseconds since 1970-01-01 00:00:00
};

namespace detail {
struct TextRep;
}

// A long text shared by many cells: readers keep one per distinct string (shared-string table,
// interned inline strings) and hand it to Cell::shared_text.
class SharedText {
public:
    SharedText() = default;
    explicit SharedText(std::string_view text);
    SharedText(const SharedText& other) noexcept;
    SharedText(SharedText&& other) noexcept;
    SharedText& operator=(SharedText other) noexcept;
    ~SharedText();

    std::string_view view() const noexcept;

private:
    friend class Cell;
    detail::TextRep* rep_ = nullptr;
    std::uint32_t len_ = 0;
};

class Cell {
public:
    static constexpr std::size_t INLINE_MAX = 14;

    Cell() noexcept;  // null
    Cell(const Cell& other) noexcept;
    Cell(Cell&& other) noexcept;
    Cell& operator=(const Cell& other) noexcept;
    Cell& operator=(Cell&& other) noexcept;
    ~Cell();

    // Text copied into the cell (inline when short, else into a buffer of its own).
    static Cell text(std::string_view s);
    // Text that shares `s`'s buffer; short texts are still stored inline.
    static Cell shared_text(const SharedText& s) noexcept;
    static Cell integer(std::int64_t v) noexcept;
    static Cell number(double v) noexcept;
    static Cell boolean(bool v) noexcept;
    // An exact decimal in plain form ("12.50", "-3").
    static Cell decimal(std::string_view digits);
    static Cell date(std::int32_t days_since_epoch) noexcept;
    static Cell date_time(std::int64_t micros_since_epoch) noexcept;

    CellKind kind() const noexcept { return kind_; }
    bool is_null() const noexcept { return kind_ == CellKind::Null; }
    // Null or empty text: what the row limiter and the column cut treat as nothing.
    bool is_empty() const noexcept;

    // The stored text of a Text or Decimal cell; empty for other kinds.
    std::string_view text_view() const noexcept;
    std::int64_t as_int() const noexcept;     // Int, Bool (0/1), Date (days), DateTime (micros)
    double as_double() const noexcept;        // Float; Int converted; 0 otherwise
    bool as_bool() const noexcept;
    std::int32_t date_days() const noexcept;
    std::int64_t datetime_micros() const noexcept;

    friend bool operator==(const Cell& a, const Cell& b) noexcept;

private:
    void release() noexcept;
    void copy_from(const Cell& other) noexcept;

    alignas(8) unsigned char b_[14];
    std::uint8_t aux_;  // inline text length
    CellKind kind_;
};

static_assert(sizeof(Cell) == 16, "Cell must stay compact");

using Row = std::vector<Cell>;

// The text form of a cell wherever cells are compared, joined or measured as text: text as is,
// whole numbers plain, floats in shortest round-trip form with Python-repr exponent rules
// (1234.0, 1e-05, 1e+16), Booleans True/False, dates YYYY-MM-DD, date-times
// YYYY-MM-DD HH:MM:SS[.ffffff]. Null gives "".
std::string cell_text(const Cell& c);
// Appends cell_text(c) to `out` without a temporary.
void append_cell_text(std::string& out, const Cell& c);
// Shortest round-trip text of a double with Python repr rules.
std::string float_repr(double v);

// Calendar helpers shared by readers (proleptic Gregorian).
std::int32_t days_from_civil(int y, unsigned m, unsigned d) noexcept;
void civil_from_days(std::int32_t z, int& y, unsigned& m, unsigned& d) noexcept;

}  // namespace suiheng
