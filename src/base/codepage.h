#pragma once
// Converting text in a legacy encoding to UTF-8: Windows code pages by number (as workbooks
// record them, e.g. 936 for Simplified Chinese) or charset names ("gbk", "gb18030", "utf-16",
// "latin-1"). Conversion goes through iconv on Linux and MultiByteToWideChar on Windows (UTF-16 by
// hand there); invalid input is a failure, never a guess.

#include <optional>
#include <string>
#include <string_view>

namespace suiheng {

// The iconv charset name for a Windows code page number ("CP936" for 936, "UTF-16LE" for 1200,
// "MACINTOSH" for 10000); unknown numbers map to "CP<n>", which iconv may or may not know.
std::string codepage_charset(int codepage);

// A reusable converter from one charset to UTF-8; opening a converter costs far more than one
// conversion, so readers that decode many strings keep one. Not thread-safe; one per thread.
class TextDecoder {
public:
    TextDecoder() = default;
    // Opens a converter for `charset` (an iconv name, case-insensitive; "latin-1" is accepted).
    explicit TextDecoder(std::string_view charset);
    // Opens a converter for a Windows code page number.
    explicit TextDecoder(int codepage);
    TextDecoder(const TextDecoder&) = delete;
    TextDecoder& operator=(const TextDecoder&) = delete;
    TextDecoder(TextDecoder&& other) noexcept;
    TextDecoder& operator=(TextDecoder&& other) noexcept;
    ~TextDecoder();

    // False when the system does not know the charset; decode then always fails.
    bool ok() const noexcept { return cd_ != nullptr || codepage_ != 0; }
    // `bytes` converted to UTF-8, or nothing when any byte sequence is invalid or incomplete.
    std::optional<std::string> decode(std::string_view bytes);

private:
    void close() noexcept;

    void* cd_ = nullptr;           // iconv_t
    void* cd_le_ = nullptr;        // UTF-16LE converter for generic "UTF-16" text without a byte-order mark
    unsigned codepage_ = 0;        // Windows: the code page (UTF-16 forms are decoded by hand)
    bool ascii_superset_ = false;  // pure-ASCII input converts to itself
};

// One-shot conversions; nothing on an unknown charset or invalid input.
std::optional<std::string> decode_to_utf8(std::string_view bytes, std::string_view charset);
std::optional<std::string> decode_to_utf8(std::string_view bytes, int codepage);

// Latin-1 (ISO-8859-1) to UTF-8; every byte is a code point, so this never fails.
std::string latin1_to_utf8(std::string_view bytes);

}  // namespace suiheng
