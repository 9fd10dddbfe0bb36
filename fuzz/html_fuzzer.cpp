// libFuzzer target: decoding and the HTML-table reader on arbitrary bytes must return, not crash.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "intake/text_decode.h"
#include "intake/workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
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
