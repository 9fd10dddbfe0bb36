#pragma once
// JSON text in the layout of Python's json.dumps(ensure_ascii=False): ", " and ": " separators,
// non-ASCII written as is. The CLI's outputs are compared with other tools' in this layout.

#include <string>
#include <string_view>

namespace suiheng {

// Appends `s` as a JSON string literal (quotes included). Invalid UTF-8 bytes become U+FFFD.
void append_json_string(std::string& out, std::string_view s);

// `s` as a JSON string literal.
std::string json_string(std::string_view s);

}  // namespace suiheng
