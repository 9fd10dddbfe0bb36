// Feeds arbitrary bytes to the .xls reader: a compound file when the bytes start with its
// signature (container and records), otherwise a bare workbook stream (records only, which
// lets mutations reach the record parser directly).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "intake/xls_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static constexpr unsigned char OLE2_MAGIC[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    suiheng::intake::XlsLimits limits;
    limits.max_rows = 5000;  // keeps each run quick; the limit logic is exercised all the same
    if (size >= sizeof OLE2_MAGIC && std::memcmp(data, OLE2_MAGIC, sizeof OLE2_MAGIC) == 0) {
        suiheng::intake::read_xls_bytes(bytes, limits);
    } else {
        suiheng::intake::read_xls_stream(bytes, limits);
    }
    return 0;
}
