/*
 * Maps Windows code page numbers to iconv charset names, offers one-shot wrappers that build a
 * TextDecoder for each call, and converts Latin-1 to UTF-8 directly without any converter.
 */
#include "base/codepage.h"

namespace suiheng {

std::string codepage_charset(int codepage) {
    switch (codepage) {
        case 367:
        case 20127:
            return "ASCII";
        case 1200:
            return "UTF-16LE";
        case 1201:
            return "UTF-16BE";
        case 65000:
            return "UTF-7";
        case 65001:
            return "UTF-8";
        case 10000:
        case 32768:  // Apple Roman as older workbooks record it
            return "MACINTOSH";
        case 32769:  // Windows Latin 1 as older workbooks record it
            return "CP1252";
        case 20936:
            return "GB2312";
        case 54936:
            return "GB18030";
        default:
            break;
    }
    // Code pages 28591 to 28605 form the ISO-8859 series: 28595 gives "ISO-8859-5".
    if (codepage >= 28591 && codepage <= 28605) {
        return "ISO-8859-" + std::to_string(codepage - 28590);
    }
    // Any other number becomes "CP<n>", so 936 gives "CP936".
    return "CP" + std::to_string(codepage);
}

std::optional<std::string> decode_to_utf8(std::string_view bytes, std::string_view charset) {
    TextDecoder decoder(charset);
    return decoder.decode(bytes);
}

std::optional<std::string> decode_to_utf8(std::string_view bytes, int codepage) {
    TextDecoder decoder(codepage);
    return decoder.decode(bytes);
}

std::string latin1_to_utf8(std::string_view bytes) {
    std::string out;
    // Reserves a quarter extra for two-byte expansions; push_back grows the string past that if
    // needed.
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            // A byte from 0x80 to 0xFF becomes two UTF-8 bytes: 0xE9 gives 0xC3 0xA9, with its top
            // two bits in the lead byte and its low six in the continuation byte.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

}  // namespace suiheng
