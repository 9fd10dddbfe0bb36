#pragma once
// Reading and decoding the bytes of exported text (HTML pages, comma- or tab-separated text) whose
// charset nobody can be trusted to declare.

#include <optional>
#include <string>
#include <string_view>

namespace suiheng::intake {

// Tries "utf-8", "gbk", "gb18030", "utf-16" and "latin-1" in that order and returns the text of the
// first that decodes the whole input without error, as UTF-8 (latin-1 always succeeds). A leading
// UTF-8 byte-order mark is dropped: it is not text.
std::string decode_html_text(std::string_view bytes);

// The whole content of the file at `path` (UTF-8 path); nothing when it cannot be opened or read.
std::optional<std::string> read_whole_file(const std::string& path);

}  // namespace suiheng::intake
