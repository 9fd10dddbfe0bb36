/*
 * Decodes, encodes, counts, validates and escapes UTF-8. utf8_sequence_length is the validator for
 * everything else here: the decoder, the counter, the validity check and the escaper all call it
 * first and treat 0 as one bad byte. It refuses overlong forms, surrogates and values above
 * U+10FFFF, so utf8_next only ever decodes sequences that were already checked.
 */
#include "base/utf8.h"

namespace suiheng {

// The lead byte sets the length. 0xC0, 0xC1 and 0xF5 or above are refused at once, since they can
// only begin overlong or out-of-range sequences. i must be below s.size().
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) noexcept {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = at(i);
    std::size_t n;
    char32_t cp;
    if (c < 0x80) {
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid.
    if (i + n > s.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < n; ++k) {
        unsigned char cc = at(i + k);
        if ((cc & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses overlong three- and four-byte forms and surrogates: E0 80 80 decodes to 0 and is
    // refused, and ED A0 80 is U+D800. Two-byte overlongs were already excluded by the lead-byte
    // range.
    if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
        return 0;
    }
    return n;
}

char32_t utf8_next(std::string_view s, std::size_t& i) noexcept {
    std::size_t n = utf8_sequence_length(s, i);
    if (n == 0) {
        ++i;
        return 0xFFFD;
    }
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    char32_t cp;
    switch (n) {
        case 1: cp = at(i); break;
        case 2: cp = ((at(i) & 0x1F) << 6) | (at(i + 1) & 0x3F); break;
        case 3: cp = ((at(i) & 0x0F) << 12) | ((at(i + 1) & 0x3F) << 6) | (at(i + 2) & 0x3F); break;
        default:
            cp = ((at(i) & 0x07) << 18) | ((at(i + 1) & 0x3F) << 12) | ((at(i + 2) & 0x3F) << 6) | (at(i + 3) & 0x3F);
    }
    i += n;
    return cp;
}

void utf8_append(std::string& out, char32_t cp) {
    // A value that UTF-8 cannot carry is written as U+FFFD, not as invalid bytes.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = 0xFFFD;
    }
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // For example, U+7A57 gives E7 A9 97.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::size_t utf8_length(std::string_view s) noexcept {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size();) {
        utf8_next(s, i);
        ++n;
    }
    return n;
}

bool utf8_valid(std::string_view s) noexcept {
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = utf8_sequence_length(s, i);
        if (n == 0) {
            return false;
        }
        i += n;
    }
    return true;
}

std::string escape_controls(std::string_view s) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t len = utf8_sequence_length(s, i);
        if (len == 0) {
            auto b = static_cast<unsigned char>(s[i++]);
            out += "\\x";
            out.push_back(HEX[b >> 4]);
            out.push_back(HEX[b & 15]);
            continue;
        }
        std::size_t at = i;
        char32_t cp = utf8_next(s, i);
        bool bidi = cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) ||
                    cp == 0x2028 || cp == 0x2029;
        if (cp < 0x20 || cp == 0x7F) {
            out += "\\x";
            out.push_back(HEX[(cp >> 4) & 15]);
            out.push_back(HEX[cp & 15]);
        } else if ((cp >= 0x80 && cp <= 0x9F) || bidi) {
            out += "\\u{";
            for (int shift = cp > 0xFF ? 12 : 4; shift >= 0; shift -= 4) {
                out.push_back(HEX[(cp >> shift) & 15]);
            }
            out.push_back('}');
        } else {
            out.append(s.substr(at, i - at));
        }
    }
    return out;
}

}  // namespace suiheng
