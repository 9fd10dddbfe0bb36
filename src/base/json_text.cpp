/*
 * Writes text as a quoted JSON string. Valid UTF-8 sequences are copied unchanged, and each
 * invalid byte becomes U+FFFD. Quotes, backslashes and control characters are escaped; json_string
 * runs the same appending code into a new string.
 */
#include "base/json_text.h"

#include "base/utf8.h"

namespace suiheng {

void append_json_string(std::string& out, std::string_view s) {
    static const char HEX[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char ch = static_cast<unsigned char>(s[i]);
        if (ch >= 0x80) {
            std::size_t n = utf8_sequence_length(s, i);
            if (n == 0) {
                // These are the UTF-8 bytes of U+FFFD. Only the one bad byte is consumed, so two
                // stray bytes give two replacement characters.
                out += "\xEF\xBF\xBD";
                ++i;
            } else {
                out.append(s, i, n);
                i += n;
            }
            continue;
        }
        switch (ch) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (ch < 0x20) {
                    out += "\\u00";
                    out.push_back(HEX[ch >> 4]);
                    out.push_back(HEX[ch & 15]);
                } else {
                    out.push_back(static_cast<char>(ch));
                }
        }
        ++i;
    }
    out.push_back('"');
}

std::string json_string(std::string_view s) {
    std::string out;
    append_json_string(out, s);
    return out;
}

}  // namespace suiheng
