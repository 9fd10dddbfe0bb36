// Fuzzes the .xlsx reader. An input starting with "PK" is read as a whole workbook; any other
// input is cut at NUL bytes into a sheet, a shared-string table and a stylesheet, packed into a
// workbook uncompressed, so that mutations reach the tokenizer instead of dying in inflate.

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "intake/xlsx_reader.h"

namespace {

// Names a single sheet "S" bound to relationship rId1 with date1904 off, so every packed input is
// read as a one-sheet workbook whose sheet part is the first NUL-separated piece.
const char* WORKBOOK =
    "<workbook xmlns:r=\"r\"><workbookPr date1904=\"0\"/><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>"
    "</sheets></workbook>";
// The shared-strings target is absolute while the sheet and styles targets are relative, so each
// packed run makes the reader resolve both forms of target path.
const char* RELS =
    "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"x/sharedStrings\" Target=\"/xl/sharedStrings.xml\"/>"
    "<Relationship Id=\"rId3\" Type=\"x/styles\" Target=\"styles.xml\"/></Relationships>";

// Builds a zip in memory from the name/content pairs, each member stored uncompressed, and returns
// its bytes; returns an empty string when the archive cannot be opened, closed or read back, and
// skips any member whose source or add fails.
std::string pack(const std::vector<std::pair<std::string, std::string>>& members) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* buf = zip_source_buffer_create(nullptr, 0, 0, &err);
    zip_t* za = buf ? zip_open_from_source(buf, ZIP_TRUNCATE, &err) : nullptr;
    zip_error_fini(&err);
    std::string out;
    if (za == nullptr) {
        if (buf) {
            zip_source_free(buf);
        }
        return out;
    }
    // zip_close and zip_discard free the source the archive was opened on; the extra reference
    // keeps the written buffer alive for reading back, and the final zip_source_free drops it.
    zip_source_keep(buf);
    for (const auto& [name, content] : members) {
        zip_source_t* s = zip_source_buffer(za, content.data(), content.size(), 0);
        zip_int64_t i = s ? zip_file_add(za, name.c_str(), s, ZIP_FL_OVERWRITE) : -1;
        if (i < 0) {
            if (s) {
                // A source that was not added is still owned here and must be freed.
                zip_source_free(s);
            }
            continue;
        }
        // ZIP_CM_STORE keeps the member bytes verbatim, so mutated XML reaches the reader
        // unchanged.
        zip_set_file_compression(za, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
    }
    if (zip_close(za) != 0) {
        zip_discard(za);
        zip_source_free(buf);
        return out;
    }
    zip_stat_t st;
    if (zip_source_stat(buf, &st) == 0 && zip_source_open(buf) == 0) {
        out.resize(st.size);
        zip_int64_t got = zip_source_read(buf, out.data(), st.size);
        // A short read shrinks the result to what was read; a failed read (-1) leaves it empty.
        out.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        zip_source_close(buf);
    }
    zip_source_free(buf);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    if (in.size() >= 2 && in[0] == 'P' && in[1] == 'K') {
        suiheng::intake::_read_xlsx_bytes(in, "fuzz.xlsx");
        return 0;
    }
    // Cuts the input at the first two NULs; for example "A\0B" gives sheet "A", shared strings "B"
    // and empty styles, and anything after a third NUL is dropped.
    std::string parts[3];
    for (int k = 0; k < 3; ++k) {
        std::size_t nul = in.find('\0');
        parts[k] = std::string(in.substr(0, nul));
        in = nul == std::string_view::npos ? std::string_view() : in.substr(nul + 1);
    }
    std::string book = pack({{"xl/workbook.xml", WORKBOOK},
                             {"xl/_rels/workbook.xml.rels", RELS},
                             {"xl/worksheets/sheet1.xml", parts[0]},
                             {"xl/sharedStrings.xml", parts[1]},
                             {"xl/styles.xml", parts[2]}});
    // If packing failed, the empty string is still passed to the reader.
    suiheng::intake::_read_xlsx_bytes(book, "fuzz.xlsx");
    return 0;
}
