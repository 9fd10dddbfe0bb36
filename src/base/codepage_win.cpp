// Text decoding through Windows' code pages. UTF-16 is no code page MultiByteToWideChar takes, so
// it is decoded here by hand.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <utility>

#include "base/codepage.h"

namespace suiheng {

namespace {

constexpr unsigned UTF16_LE = 1200;
constexpr unsigned UTF16_BE = 1201;
// Lies above any 16-bit number, so it cannot equal a real code page; decode handles it in a case
// of its own.
constexpr unsigned UTF16_ANY = 0x10000 + 1200;  // byte-order mark decides, little-endian without one

std::string upper(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

bool all_digits(std::string_view s) {
    // Allows at most five digits, so stoul below cannot overflow and never receives an empty
    // suffix.
    return !s.empty() && s.size() <= 5 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The Windows code page for a charset name as iconv spells it; 0 when there is none.
unsigned codepage_for(std::string_view charset) {
    // Case-folded, so "gbk" matches "GBK" in the table.
    const std::string n = upper(charset);
    struct Name {
        const char* name;
        unsigned cp;
    };
    static const Name NAMES[] = {
        {"UTF-8", 65001},     {"UTF8", 65001},       {"UTF-16LE", UTF16_LE}, {"UTF-16BE", UTF16_BE},
        {"UTF-16", UTF16_ANY}, {"ASCII", 20127},     {"US-ASCII", 20127},    {"LATIN1", 28591},
        {"LATIN-1", 28591},   {"LATIN_1", 28591},    {"GBK", 936},           {"GB2312", 20936},
        {"EUC-CN", 20936},    {"GB18030", 54936},    {"BIG5", 950},          {"BIG-5", 950},
        {"SHIFT_JIS", 932},   {"SJIS", 932},         {"EUC-JP", 20932},      {"EUC-KR", 51949},
        {"MACINTOSH", 10000}, {"MAC", 10000},        {"UTF-7", 65000},       {"KOI8-R", 20866},
    };
    for (const Name& e : NAMES) {
        if (n == e.name) {
            return e.cp;
        }
    }
    // Numeric names: "CP936", "WINDOWS-1252" and "MS932" give 936, 1252 and 932.
    for (std::string_view prefix : {"CP", "WINDOWS-", "MS"}) {
        if (n.rfind(prefix, 0) == 0 && all_digits(std::string_view(n).substr(prefix.size()))) {
            return static_cast<unsigned>(std::stoul(n.substr(prefix.size())));
        }
    }
    if (n.rfind("ISO-8859-", 0) == 0 && all_digits(std::string_view(n).substr(9))) {
        // "ISO-8859-5" gives 28595, the inverse of codepage_charset. Any digits pass here;
        // IsValidCodePage in the constructor rejects unknown ones.
        return 28590 + static_cast<unsigned>(std::stoul(n.substr(9)));
    }
    return 0;
}

// Encodes one code point as 1 to 4 UTF-8 bytes; for example, U+20AC gives E2 82 AC.
void put_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-16 in the given byte order to UTF-8; nothing on an odd length or an unpaired surrogate.
std::optional<std::string> utf16_to_utf8(std::string_view b, bool big_endian) {
    if (b.size() % 2 != 0) {
        return std::nullopt;
    }
    // Reads the 16-bit unit at byte offset i; in little-endian order the high byte is at i+1.
    auto unit = [&](std::size_t i) -> std::uint32_t {
        auto hi = static_cast<unsigned char>(b[i + (big_endian ? 0 : 1)]);
        auto lo = static_cast<unsigned char>(b[i + (big_endian ? 1 : 0)]);
        return static_cast<std::uint32_t>(hi) << 8 | lo;
    };
    std::string out;
    out.reserve(b.size());
    for (std::size_t i = 0; i < b.size(); i += 2) {
        std::uint32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF) {
            // A high surrogate must be followed by a low one; a high surrogate at the end of the
            // input is unpaired.
            if (i + 2 >= b.size()) {
                return std::nullopt;
            }
            std::uint32_t v = unit(i + 2);
            if (v < 0xDC00 || v > 0xDFFF) {
                return std::nullopt;
            }
            // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            put_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
            // Skips the low surrogate; the loop's own step passes the high one.
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return std::nullopt;
        } else {
            put_utf8(out, u);
        }
    }
    return out;
}

std::optional<std::string> wide_to_utf8(const std::wstring& w) {
    if (w.empty()) {
        return std::string();
    }
    // The first call only sizes the UTF-8 output; the second call fills it.
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) {
        return std::nullopt;
    }
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::optional<std::string> decode_codepage(unsigned cp, std::string_view bytes) {
    if (bytes.empty()) {
        return std::string();
    }
    // MultiByteToWideChar takes an int length, so longer input fails rather than being cut short.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        return std::nullopt;
    }
    // These code pages refuse MB_ERR_INVALID_CHARS.
    const bool no_flags = cp == 65000 || cp == 42 || (cp >= 50220 && cp <= 50229) || (cp >= 57002 && cp <= 57011);
    const DWORD flags = no_flags ? 0 : MB_ERR_INVALID_CHARS;
    const int len = static_cast<int>(bytes.size());
    // This is a sizing call with the same flags. With MB_ERR_INVALID_CHARS an invalid sequence
    // makes it return 0, so decoding fails instead of substituting characters.
    int n = MultiByteToWideChar(cp, flags, bytes.data(), len, nullptr, 0);
    if (n <= 0) {
        return std::nullopt;
    }
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    if (MultiByteToWideChar(cp, flags, bytes.data(), len, w.data(), n) != n) {
        return std::nullopt;
    }
    return wide_to_utf8(w);
}

}  // namespace

TextDecoder::TextDecoder(std::string_view charset) {
    unsigned cp = codepage_for(charset);
    if (cp == 20936 && !IsValidCodePage(20936)) {
        cp = 936;  // GBK holds all of GB2312
    }
    // Windows does not check the UTF-16 forms because they are decoded here. On rejection
    // codepage_ stays 0, so ok() is false.
    if (cp == 0 || (cp != UTF16_LE && cp != UTF16_BE && cp != UTF16_ANY && !IsValidCodePage(cp))) {
        return;
    }
    codepage_ = cp;
    std::string probe;
    for (int c = 1; c < 0x80; ++c) {
        probe.push_back(static_cast<char>(c));
    }
    // Cleared before the probe, so decode performs the full conversion instead of the ASCII
    // shortcut.
    ascii_superset_ = false;
    // UTF-16 forms fail this probe because 127 bytes is an odd length.
    std::optional<std::string> out = decode(probe);
    ascii_superset_ = out && *out == probe;
}

TextDecoder::TextDecoder(int codepage) : TextDecoder(codepage_charset(codepage)) {}

// The moved-from decoder is left with code page 0, which decode treats as having no converter.
TextDecoder::TextDecoder(TextDecoder&& other) noexcept
    : codepage_(std::exchange(other.codepage_, 0u)), ascii_superset_(other.ascii_superset_) {}

TextDecoder& TextDecoder::operator=(TextDecoder&& other) noexcept {
    if (this != &other) {
        codepage_ = std::exchange(other.codepage_, 0u);
        ascii_superset_ = other.ascii_superset_;
    }
    return *this;
}

TextDecoder::~TextDecoder() { close(); }

// There is no handle to release; zeroing the code page only makes decode refuse.
void TextDecoder::close() noexcept { codepage_ = 0; }

std::optional<std::string> TextDecoder::decode(std::string_view bytes) {
    if (codepage_ == 0) {
        return std::nullopt;
    }
    if (ascii_superset_ &&
        std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return std::string(bytes);
    }
    switch (codepage_) {
        case UTF16_LE:
            return utf16_to_utf8(bytes, false);
        case UTF16_BE:
            return utf16_to_utf8(bytes, true);
        case UTF16_ANY:
            // A byte-order mark is stripped before decoding; text without one is read as
            // little-endian.
            if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') {
                return utf16_to_utf8(bytes.substr(2), true);
            }
            if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
                return utf16_to_utf8(bytes.substr(2), false);
            }
            return utf16_to_utf8(bytes, false);
        default:
            return decode_codepage(codepage_, bytes);
    }
}

}  // namespace suiheng
