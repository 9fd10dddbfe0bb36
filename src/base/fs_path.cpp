/*
 * Converts between UTF-8 text and std::filesystem paths by way of char8_t strings. The name
 * helpers parse the text into a path, take one part of it and turn that part back into UTF-8.
 */
#include "base/fs_path.h"

namespace suiheng {

std::filesystem::path path_from_utf8(std::string_view utf8) {
    // The char8_t form is read as UTF-8 on every platform.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string path_to_utf8(const std::filesystem::path& path) {
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

// "dir/表.xlsx" gives "表.xlsx"; the stem and extension helpers give "表" and ".xlsx".
std::string utf8_filename(std::string_view utf8) { return path_to_utf8(path_from_utf8(utf8).filename()); }

std::string utf8_stem(std::string_view utf8) { return path_to_utf8(path_from_utf8(utf8).stem()); }

std::string utf8_extension(std::string_view utf8) { return path_to_utf8(path_from_utf8(utf8).extension()); }

}  // namespace suiheng
