#include "platform/script_text.h"

namespace suiheng::platform {

std::string script_literal(const nlohmann::json& value) {
    std::string json = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string out;
    out.reserve(json.size() + 8);
    for (std::size_t i = 0; i < json.size(); ++i) {
        char c = json[i];
        // U+2028 and U+2029 are E2 80 A8 / E2 80 A9 in UTF-8; inside JSON they can only sit in strings.
        if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' &&
            (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
            out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else if (c == '/' && i > 0 && json[i - 1] == '<') {
            out += "\\/";
        } else {
            out += c;
        }
    }
    return out;
}

std::string script_call(std::string_view function, const nlohmann::json& argument) {
    std::string s(function);
    s += '(';
    s += script_literal(argument);
    s += ')';
    return s;
}

}  // namespace suiheng::platform
