/*
 * Percent-encodes text byte by byte, keeping only unreserved ASCII and '/'.
 */
#include "base/url_text.h"

namespace suiheng {

std::string percent_encode(std::string_view s) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    // Three output bytes per input byte is the most the encoding can need.
    out.reserve(s.size() * 3);
    for (unsigned char c : s) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_' || c == '~' || c == '/';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // A space (0x20) becomes %20, and each byte of a multibyte character is encoded on its
            // own.
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
    return out;
}

}  // namespace suiheng
