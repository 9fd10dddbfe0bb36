/*
 * Turns exported bytes of unknown charset into UTF-8 by trying UTF-8, then a fixed list of
 * charsets, then Latin-1, and reads a whole file into memory in binary mode.
 */
#include "intake/text_decode.h"

#include <cstdio>
#include <memory>

#include "base/codepage.h"
#include "base/utf8.h"

namespace suiheng::intake {

std::string decode_html_text(std::string_view bytes) {
    if (utf8_valid(bytes)) {
        if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
            bytes.remove_prefix(3);
        }
        return std::string(bytes);
    }
    // The first charset that decode_to_utf8 accepts wins, so the order decides ambiguous bytes.
    for (const char* charset : {"gbk", "gb18030", "utf-16"}) {
        if (auto text = decode_to_utf8(bytes, charset)) {
            return std::move(*text);
        }
    }
    // Latin-1 maps every byte, so some text is always returned.
    return latin1_to_utf8(bytes);
}

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::optional<std::string> read_whole_file(const std::string& path) {
    // FileCloser closes the file on every return path.
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        return std::nullopt;
    }
    std::string data;
    char buf[1 << 16];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f.get())) > 0) {
        data.append(buf, got);
    }
    // A zero from fread means either end or error; ferror separates them, so a failed read gives
    // nothing instead of partial data.
    if (std::ferror(f.get())) {
        return std::nullopt;
    }
    return data;
}

}  // namespace suiheng::intake
