/*
 * Checks decoding of byte strings to UTF-8, by charset name or by Windows code page number. A
 * decode gives nullopt on an unknown charset, on bytes invalid in that charset, or on input cut
 * mid-character. UTF-16 drops its byte-order mark and reads little-endian when there is none. A
 * TextDecoder is built once and reused.
 */
#include "base/codepage.h"

#include <gtest/gtest.h>

namespace suiheng {
namespace {

struct DecodeCase {
    const char* charset;
    std::string bytes;
    std::optional<std::string> want;
};

TEST(DecodeToUtf8, CharsetsAndFailures) {
    const DecodeCase cases[] = {
        {"gbk", "\xBF\xCD\xBB\xA7", "客户"},
        {"GBK", "abc", "abc"},
        {"gb18030", "\x81\x30\x81\x30", "\xC2\x80"},            // four-byte form GBK lacks
        {"gbk", "\x81\x30\x81\x30", std::nullopt},
        {"gbk", "\xBF", std::nullopt},                          // cut in the middle of a character
        {"utf-8", "\xE5\xAE\xA2", "客"},
        {"utf-8", "\xE5\xAE", std::nullopt},
        {"utf-16", std::string("\xFF\xFE\xA2\x5B", 4), "客"},   // little-endian mark, dropped
        {"utf-16", std::string("\xFE\xFF\x5B\xA2", 4), "客"},   // big-endian mark
        {"utf-16", std::string("\xA2\x5B\x37\x62", 4), "客户"},  // no mark: little-endian
        {"utf-16", std::string("\xA2\x5B\x37", 3), std::nullopt},
        {"latin-1", "caf\xE9", "café"},
        {"no-such-charset", "abc", std::nullopt},
    };
    // Wine has no GB18030 code page (Windows has): that case is checked on Windows only.
    const bool has_gb18030 = TextDecoder(std::string_view("gb18030")).ok();
    // The gb18030 case runs only where the platform decoder accepts that name. All other cases run
    // everywhere.
    for (const auto& c : cases) {
        if (std::string_view(c.charset) == "gb18030" && !has_gb18030) {
            continue;
        }
        EXPECT_EQ(decode_to_utf8(c.bytes, std::string_view(c.charset)), c.want) << c.charset << " " << c.bytes;
    }
}

TEST(DecodeToUtf8, WindowsCodePages) {
    EXPECT_EQ(decode_to_utf8("\xBF\xCD\xBB\xA7", 936), "客户");
    EXPECT_EQ(decode_to_utf8("\x80", 1252), "€");
    EXPECT_EQ(decode_to_utf8(std::string("\xA2\x5B", 2), 1200), "客");
    EXPECT_EQ(decode_to_utf8("caf\xE9", 32769), "café");
    EXPECT_EQ(codepage_charset(936), "CP936");
    EXPECT_EQ(codepage_charset(28592), "ISO-8859-2");
    EXPECT_FALSE(decode_to_utf8("abc", 12345).has_value());
}

TEST(TextDecoder, ReusableAcrossCalls) {
    TextDecoder d(936);
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(d.decode("\xBF\xCD"), "客");
    // A failed decode must not keep the half character. Otherwise the next call would join the
    // stray byte to the bytes that follow it.
    EXPECT_EQ(d.decode("\xBF"), std::nullopt);  // a failure leaves no state behind
    EXPECT_EQ(d.decode("\xBB\xA7"), "户");
    EXPECT_EQ(d.decode(""), "");
}

TEST(Latin1ToUtf8, EveryByteMaps) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    // All 256 byte values go through both paths, so the hand-written mapping must match the
    // ISO-8859-1 decoder byte for byte.
    EXPECT_EQ(latin1_to_utf8(all), decode_to_utf8(all, "ISO-8859-1"));
}

}  // namespace
}  // namespace suiheng
