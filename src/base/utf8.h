#pragma once
// UTF-8 helpers: lengths in code points, decoding and encoding.

#include <cstddef>
#include <string>
#include <string_view>

namespace suiheng {

// Length in bytes of the valid UTF-8 sequence starting at s[i], or 0 when it is not valid.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) noexcept;

// Decodes the code point at s[i] and advances i; an invalid byte yields U+FFFD and advances by one.
char32_t utf8_next(std::string_view s, std::size_t& i) noexcept;

// Appends code point `cp` as UTF-8.
void utf8_append(std::string& out, char32_t cp);

// Number of code points (an invalid byte counts as one).
std::size_t utf8_length(std::string_view s) noexcept;

// True when the whole text is valid UTF-8.
bool utf8_valid(std::string_view s) noexcept;

// `s` safe to print on a terminal: control characters (C0 including line ends, DEL, C1) and bytes
// that are not UTF-8 are shown as \xNN or \u{NN}, so that a file name cannot move the cursor,
// retitle the window, fake a line or turn the text around (bidirectional controls as \u{NNNN}).
std::string escape_controls(std::string_view s);

}  // namespace suiheng
