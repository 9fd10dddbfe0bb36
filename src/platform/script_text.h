#pragma once
// Values written into page script by the host. JSON is a valid script literal except for two
// details that must not reach a page: the line separators U+2028/U+2029 (line breaks inside string
// literals in older engines) and "</script" (ends an inline script element).

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace suiheng::platform {

// `value` as a script literal: JSON with non-ASCII written as is, U+2028/U+2029 as \u escapes and
// every "</" as "<\/". Invalid UTF-8 in strings becomes U+FFFD.
std::string script_literal(const nlohmann::json& value);

// The script text of calling the page function `function` with one argument, e.g.
// importProgress("第 1 步"). `function` must be a plain identifier path chosen by the host.
std::string script_call(std::string_view function, const nlohmann::json& argument);

}  // namespace suiheng::platform
