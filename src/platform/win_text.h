#pragma once
// UTF-8 <-> UTF-16 for the Windows adapters (the wide API is the only one that takes every name).

#include <string>
#include <string_view>

namespace suiheng::platform {

std::wstring wide_from_utf8(std::string_view utf8);
std::string utf8_from_wide(std::wstring_view wide);

}  // namespace suiheng::platform
