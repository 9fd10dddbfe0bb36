#pragma once
// Text made safe for a URL.

#include <string>
#include <string_view>

namespace suiheng {

// `s` with every byte other than ASCII letters, digits, "-", ".", "_", "~" and "/" written as
// %XX (upper-case hex), so that paths and mail texts of any script pass through a URL unchanged.
std::string percent_encode(std::string_view s);

}  // namespace suiheng
