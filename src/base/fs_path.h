#pragma once
// File-system paths from and to UTF-8 text. Every path built from a std::string goes through here:
// on Windows, std::filesystem::path(std::string) reads the bytes in the ANSI code page, so a Chinese
// name would turn into another file's name.

#include <filesystem>
#include <string>
#include <string_view>

namespace suiheng {

// The path named by UTF-8 text.
std::filesystem::path path_from_utf8(std::string_view utf8);

// The path's name as UTF-8 text.
std::string path_to_utf8(const std::filesystem::path& path);

// Shorthands for the parts of a name given as UTF-8 text; results are UTF-8 too.
std::string utf8_filename(std::string_view utf8);
std::string utf8_stem(std::string_view utf8);
std::string utf8_extension(std::string_view utf8);

}  // namespace suiheng
