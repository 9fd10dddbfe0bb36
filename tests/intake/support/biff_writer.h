#pragma once
// A tiny BIFF5/BIFF8 writer for tests: record bodies built byte by byte, a workbook stream with
// its sheet offsets filled in, and the compound file around it (written by cfb_writer).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace suiheng::testing::biff {

std::string le16(std::uint32_t v);
std::string le32(std::uint32_t v);
std::string le64f(double v);

// One record: id, 16-bit length, body. `len_override` writes a different (lying) length.
std::string rec(std::uint16_t type, std::string_view body);
std::string rec_len(std::uint16_t type, std::string_view body, std::uint16_t declared_len);

// A BIFF8 string body: 16-bit count, option byte, characters; one byte per character when every
// UTF-16 unit fits, unless `wide` is set.
std::string str16(std::string_view utf8, bool wide = false);
// UTF-8 to UTF-16LE bytes and UTF-16 unit count.
std::string utf16le(std::string_view utf8);
std::size_t utf16_units(std::string_view utf8);

// Cell record bodies (row, column, format index 0).
std::string cell_head(std::uint16_t row, std::uint16_t col);
std::string number(std::uint16_t row, std::uint16_t col, double v);
std::string rk(std::uint16_t row, std::uint16_t col, std::uint32_t rk_bits);
std::string mulrk(std::uint16_t row, std::uint16_t first_col, const std::vector<std::uint32_t>& rks);
std::string labelsst(std::uint16_t row, std::uint16_t col, std::uint32_t index);
std::string label8(std::uint16_t row, std::uint16_t col, std::string_view utf8, bool wide = false);
std::string label5(std::uint16_t row, std::uint16_t col, std::string_view bytes);
std::string boolerr(std::uint16_t row, std::uint16_t col, std::uint8_t value, bool is_error);
// A FORMULA record with an 8-byte cached result (a plain double or a typed special result).
std::string formula_num(std::uint16_t row, std::uint16_t col, double v);
std::string formula_special(std::uint16_t row, std::uint16_t col, std::uint8_t kind, std::uint8_t value);

// RK encodings.
std::uint32_t rk_int(std::int32_t v, bool times100 = false);
std::uint32_t rk_float(double v, bool times100 = false);  // v must survive the 34-bit cut

struct SheetSpec {
    std::string name;     // UTF-8 for BIFF8, code-page bytes for BIFF5
    std::uint8_t state = 0;  // 0 visible, 1 hidden, 2 very hidden
    std::uint8_t type = 0;   // 0 worksheet, 2 chart, 1 macro sheet
    std::string records;  // the records between the sheet's BOF and EOF
    std::uint16_t bof_kind = 0x0010;
};

// A whole workbook stream: globals (BOF, `globals`, BOUNDSHEETs, EOF) then each sheet's
// substream, with the BOUNDSHEET offsets pointing at them.
std::string workbook(bool biff8, std::string_view globals, const std::vector<SheetSpec>& sheets);

// The SST record with CONTINUE records, split the way Excel splits: records of at most
// `max_body` bytes, a string's characters continued with a restated option byte.
std::string sst(const std::vector<std::string>& utf8_strings, std::size_t max_body = 8224);

// A compound file holding one stream; written to `path` or returned as bytes.
bool write_ole2(const std::string& path, std::string_view stream_name, std::string_view data);
std::string ole2_bytes(std::string_view stream_name, std::string_view data);

}  // namespace suiheng::testing::biff
