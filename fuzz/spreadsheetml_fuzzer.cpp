// libFuzzer target: the SpreadsheetML reader on arbitrary bytes must return, not crash or leak.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "intake/workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/suiheng-fuzz-ssml-" + std::to_string(getpid()) + ".xml";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    (void)suiheng::intake::_read_spreadsheetml(path);
    return 0;
}
