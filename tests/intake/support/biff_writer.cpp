/*
 * Builds BIFF5/BIFF8 byte sequences piece by piece. The little-endian helpers feed `rec`, which
 * prefixes a record id and a 16-bit length, and each cell helper wraps `cell_head` plus its
 * payload in one record. Text passes through `units_of` into UTF-16 units, from which `str16` and
 * `sst` choose one or two bytes per character. `workbook` measures the globals before writing them
 * so each BOUNDSHEET can carry its sheet's absolute offset, and `write_ole2` or `ole2_bytes` wraps
 * the stream in a compound file.
 */
#include "biff_writer.h"

#include <cstring>

#include "base/utf8.h"
#include "intake/support/cfb_writer.h"

namespace suiheng::testing::biff {

// Only the low 16 bits of `v` are kept, low byte first, so 0x12345 becomes the bytes 45 23.
std::string le16(std::uint32_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

std::string le32(std::uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

std::string le64f(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return le32(static_cast<std::uint32_t>(bits)) + le32(static_cast<std::uint32_t>(bits >> 32));
}

// The body size is cast to 16 bits, so a body over 65535 bytes gets a wrapped length; `rec_len`
// writes a chosen length that need not match the body.
std::string rec(std::uint16_t type, std::string_view body) {
    return rec_len(type, body, static_cast<std::uint16_t>(body.size()));
}

std::string rec_len(std::uint16_t type, std::string_view body, std::uint16_t declared_len) {
    return le16(type) + le16(declared_len) + std::string(body);
}

namespace {

// Code points at or above U+10000 become surrogate pairs: U+1F600 leaves 0xF600 after the
// subtraction, giving 0xD83D then 0xDE00. The result therefore counts UTF-16 units, not characters
// or bytes.
std::vector<char16_t> units_of(std::string_view utf8) {
    std::vector<char16_t> units;
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp = utf8_next(utf8, i);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(cp));
        }
    }
    return units;
}

// True when every unit fits in one byte, which selects the one-byte form; an empty string counts
// as narrow.
bool narrow(const std::vector<char16_t>& units) {
    for (char16_t u : units) {
        if (u > 0xFF) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string utf16le(std::string_view utf8) {
    std::string out;
    for (char16_t u : units_of(utf8)) {
        out += le16(u);
    }
    return out;
}

std::size_t utf16_units(std::string_view utf8) { return units_of(utf8).size(); }

// The count is in UTF-16 units, and the option byte is 0 for one byte per unit and 1 for two, so
// "中" gives 01 00 01 2D 4E.
std::string str16(std::string_view utf8, bool wide) {
    auto units = units_of(utf8);
    bool one_byte = !wide && narrow(units);
    std::string out = le16(static_cast<std::uint32_t>(units.size()));
    out.push_back(one_byte ? '\x00' : '\x01');
    for (char16_t u : units) {
        out += one_byte ? std::string(1, static_cast<char>(u)) : le16(u);
    }
    return out;
}

std::string cell_head(std::uint16_t row, std::uint16_t col) { return le16(row) + le16(col) + le16(0); }

std::string number(std::uint16_t row, std::uint16_t col, double v) {
    return rec(0x0203, cell_head(row, col) + le64f(v));
}

std::string rk(std::uint16_t row, std::uint16_t col, std::uint32_t rk_bits) {
    return rec(0x027E, cell_head(row, col) + le32(rk_bits));
}

// Each value takes six bytes (a zero format index, then the RK), and the body ends with the last
// column: three values from column 2 end with 4.
std::string mulrk(std::uint16_t row, std::uint16_t first_col, const std::vector<std::uint32_t>& rks) {
    std::string body = le16(row) + le16(first_col);
    for (std::uint32_t r : rks) {
        body += le16(0) + le32(r);
    }
    body += le16(static_cast<std::uint32_t>(first_col + rks.size() - 1));
    return rec(0x00BD, body);
}

std::string labelsst(std::uint16_t row, std::uint16_t col, std::uint32_t index) {
    return rec(0x00FD, cell_head(row, col) + le32(index));
}

std::string label8(std::uint16_t row, std::uint16_t col, std::string_view utf8, bool wide) {
    return rec(0x0204, cell_head(row, col) + str16(utf8, wide));
}

// The BIFF5 layout under the same record id: a 16-bit byte count and the bytes as given, with no
// option byte and no re-encoding.
std::string label5(std::uint16_t row, std::uint16_t col, std::string_view bytes) {
    return rec(0x0204, cell_head(row, col) + le16(static_cast<std::uint32_t>(bytes.size())) + std::string(bytes));
}

std::string boolerr(std::uint16_t row, std::uint16_t col, std::uint8_t value, bool is_error) {
    std::string body = cell_head(row, col);
    body.push_back(static_cast<char>(value));
    body.push_back(is_error ? '\x01' : '\x00');
    return rec(0x0205, body);
}

namespace {

// The declared formula length of 3 matches the three token bytes, and the 8-byte `result` follows
// the cell head directly.
std::string formula_with(std::uint16_t row, std::uint16_t col, const std::string& result) {
    // result, option flags, cache id, then a one-token formula (an integer constant).
    std::string body = cell_head(row, col) + result + le16(0) + le32(0) + le16(3) + std::string("\x1E\x01\x00", 3);
    return rec(0x0006, body);
}

}  // namespace

std::string formula_num(std::uint16_t row, std::uint16_t col, double v) { return formula_with(row, col, le64f(v)); }

// Byte 0 holds the result kind and byte 2 its value; bytes 6 and 7 set to 0xFF mark the eight
// bytes as a typed result instead of a double.
std::string formula_special(std::uint16_t row, std::uint16_t col, std::uint8_t kind, std::uint8_t value) {
    std::string result(8, '\0');
    result[0] = static_cast<char>(kind);
    result[2] = static_cast<char>(value);
    result[6] = '\xFF';
    result[7] = '\xFF';
    return formula_with(row, col, result);
}

// The integer sits above two flag bits: bit 1 marks an integer and bit 0 the times-100 form, so
// rk_int(5) is 0x16 and rk_int(5, true) is 0x17. The top two bits of `v` are shifted out, so only
// values that fit in 30 bits survive.
std::uint32_t rk_int(std::int32_t v, bool times100) {
    return (static_cast<std::uint32_t>(v) << 2) | 0x2u | (times100 ? 0x1u : 0x0u);
}

std::uint32_t rk_float(double v, bool times100) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (static_cast<std::uint32_t>(bits >> 32) & 0xFFFFFFFCu) | (times100 ? 0x1u : 0x0u);
}

// BIFF8 BOF bodies are 16 bytes and BIFF5 ones are 8, so the version also shifts every offset.
std::string workbook(bool biff8, std::string_view globals, const std::vector<SheetSpec>& sheets) {
    const std::uint32_t version = biff8 ? 0x0600 : 0x0500;
    auto bof = [&](std::uint16_t kind) {
        return rec(0x0809, le16(version) + le16(kind) + (biff8 ? le32(0) + le32(0) + le32(0) : le32(0)));
    };
    auto boundsheet = [&](const SheetSpec& s, std::uint32_t offset) {
        std::string body = le32(offset);
        body.push_back(static_cast<char>(s.state));
        body.push_back(static_cast<char>(s.type));
        if (biff8) {
            std::string name = str16(s.name);  // 16-bit count; the sheet name has an 8-bit one
            body.push_back(name[0]);
            body += name.substr(2);
        } else {
            body.push_back(static_cast<char>(s.name.size()));
            body += s.name;
        }
        return rec(0x0085, body);
    };
    // A BOUNDSHEET's size does not depend on its offset, so measuring with offset 0 gives the
    // globals size first. For BIFF8 with no globals and one sheet named "S", this is 20 + 13 + 4,
    // so that sheet's BOF lies at 37.
    std::size_t globals_size = bof(0x0005).size() + globals.size() + rec(0x000A, "").size();
    for (const auto& s : sheets) {
        globals_size += boundsheet(s, 0).size();
    }
    std::string out = bof(0x0005) + std::string(globals);
    std::string bodies;
    std::size_t offset = globals_size;
    for (const auto& s : sheets) {
        out += boundsheet(s, static_cast<std::uint32_t>(offset));
        std::string sub = bof(s.bof_kind) + s.records + rec(0x000A, "");
        offset += sub.size();
        bodies += sub;
    }
    out += rec(0x000A, "");
    return out + bodies;
}

// Both leading counts equal the number of strings, so duplicates count as unique. A string's count
// and option byte are never split, and characters that overflow start a CONTINUE that restates the
// option. With max_body 10 and "abcdefgh", this gives an 8-byte SST, a CONTINUE with the head and
// "abcdefg", then one with 00 and "h".
std::string sst(const std::vector<std::string>& utf8_strings, std::size_t max_body) {
    std::vector<std::string> bodies(1, le32(static_cast<std::uint32_t>(utf8_strings.size())) +
                                           le32(static_cast<std::uint32_t>(utf8_strings.size())));
    for (const auto& s : utf8_strings) {
        auto units = units_of(s);
        bool one_byte = narrow(units);
        std::string head = le16(static_cast<std::uint32_t>(units.size())) + std::string(1, one_byte ? '\0' : '\1');
        if (bodies.back().size() + head.size() > max_body) {
            bodies.emplace_back();
        }
        bodies.back() += head;
        std::size_t width = one_byte ? 1 : 2;
        for (char16_t u : units) {
            if (bodies.back().size() + width > max_body) {
                bodies.emplace_back(1, one_byte ? '\0' : '\1');
            }
            bodies.back() += one_byte ? std::string(1, static_cast<char>(u)) : le16(u);
        }
    }
    std::string out = rec(0x00FC, bodies[0]);
    for (std::size_t i = 1; i < bodies.size(); ++i) {
        out += rec(0x003C, bodies[i]);
    }
    return out;
}

bool write_ole2(const std::string& path, std::string_view stream_name, std::string_view data) {
    return write_cfb(path, {{std::string(stream_name), std::string(data)}});
}

std::string ole2_bytes(std::string_view stream_name, std::string_view data) {
    return cfb_bytes({{std::string(stream_name), std::string(data)}});
}

}  // namespace suiheng::testing::biff
