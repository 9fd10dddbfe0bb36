// libFuzzer target: decoding and the HTML-table reader on arbitrary bytes must return, not crash;
// the tokenizer is also run on the raw bytes, which need not be valid UTF-8.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "intake/html_tokenizer.h"
#include "intake/text_decode.h"
#include "intake/workbook.h"

namespace {

// Keeps every event so that the tokenizer decodes all text.
class Sink : public suiheng::intake::HtmlHandler {
public:
    void start_tag(std::string_view name) override { bytes_ += name.size(); }
    void end_tag(std::string_view name) override { bytes_ += name.size(); }
    void text(std::string_view piece) override { bytes_ += piece.size(); }

private:
    std::size_t bytes_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Sink sink;
    (void)suiheng::intake::tokenize_html(std::string_view(reinterpret_cast<const char*>(data), size), sink);
    static const std::string path = "/tmp/suiheng-fuzz-html-" + std::to_string(getpid()) + ".xls";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    (void)suiheng::intake::_read_html_tables(path);
    return 0;
}
