#pragma once
// Character classes and trimming shared by the recognition phases. Headers and cells come from
// many exporters, so white space and digits follow Unicode rather than ASCII: a full-width space
// (U+3000) is white space and a full-width ７ is a digit.

#include <cstddef>
#include <string_view>

namespace suiheng::recognition {

// True for every code point Python's str.isspace accepts (ASCII controls 9-13 and 28-31, space,
// U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool is_white(char32_t cp) noexcept;

// True for a Unicode decimal digit (general category Nd), ASCII and full-width included.
bool is_decimal_digit(char32_t cp) noexcept;

// `s` without leading and trailing white space.
std::string_view trim_white(std::string_view s) noexcept;

// Number of code points in `s` (an invalid byte counts as one).
std::size_t char_length(std::string_view s) noexcept;

}  // namespace suiheng::recognition
