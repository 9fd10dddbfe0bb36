#pragma once
// The record layer of BIFF5/7/8 workbook streams: record ids, little-endian field access and a
// bounds-checked walk over the records of a stream. Knows nothing of cells or sheets.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace suiheng::intake::biff {

// Record ids used by the reader.
inline constexpr std::uint16_t BOF = 0x0809;
inline constexpr std::uint16_t EOF_ = 0x000A;
inline constexpr std::uint16_t FILEPASS = 0x002F;
inline constexpr std::uint16_t CODEPAGE = 0x0042;
inline constexpr std::uint16_t DATEMODE = 0x0022;  // 1: the 1904 date system
inline constexpr std::uint16_t BOUNDSHEET = 0x0085;
inline constexpr std::uint16_t SST = 0x00FC;
inline constexpr std::uint16_t CONTINUE = 0x003C;
inline constexpr std::uint16_t LABEL = 0x0204;
inline constexpr std::uint16_t LABELSST = 0x00FD;
inline constexpr std::uint16_t RSTRING = 0x00D6;
inline constexpr std::uint16_t NUMBER = 0x0203;
inline constexpr std::uint16_t RK = 0x027E;
inline constexpr std::uint16_t MULRK = 0x00BD;
inline constexpr std::uint16_t FORMULA = 0x0006;
inline constexpr std::uint16_t FORMULA_BIFF4 = 0x0406;
inline constexpr std::uint16_t STRING = 0x0207;
inline constexpr std::uint16_t BOOLERR = 0x0205;

// BOF versions and substream kinds.
inline constexpr std::uint16_t VERSION_BIFF8 = 0x0600;
inline constexpr std::uint16_t KIND_GLOBALS = 0x0005;
inline constexpr std::uint16_t KIND_WORKSHEET = 0x0010;

// Little-endian reads; the caller has checked that the bytes exist.
inline std::uint16_t u16(std::string_view d, std::size_t at) noexcept {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(d[at]) |
                                      (static_cast<unsigned char>(d[at + 1]) << 8));
}
inline std::uint32_t u32(std::string_view d, std::size_t at) noexcept {
    return static_cast<std::uint32_t>(u16(d, at)) | (static_cast<std::uint32_t>(u16(d, at + 2)) << 16);
}
inline double f64(std::string_view d, std::size_t at) noexcept {
    std::uint64_t bits = static_cast<std::uint64_t>(u32(d, at)) | (static_cast<std::uint64_t>(u32(d, at + 4)) << 32);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// An RK value: a 30-bit integer or the top 30 bits of a double, optionally scaled by 1/100.
inline double rk_value(std::uint32_t rk) noexcept {
    double v;
    if (rk & 0x2u) {
        v = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return (rk & 0x1u) ? v / 100.0 : v;
}

// One record: its id, its body and the stream offset of its header.
struct Record {
    std::uint16_t type = 0;
    std::string_view data;
    std::size_t offset = 0;
};

// Walks the records of a stream from a start offset. A record whose length runs past the end of
// the stream ends the walk and marks it truncated.
class RecordReader {
public:
    explicit RecordReader(std::string_view stream, std::size_t start = 0) noexcept
        : stream_(stream), pos_(start) {}

    // The next record; false at the end of the stream or at a truncated record.
    bool next(Record& rec) noexcept {
        if (pos_ >= stream_.size()) {
            return false;
        }
        if (stream_.size() - pos_ < 4) {
            truncated_ = true;
            return false;
        }
        std::uint16_t type = u16(stream_, pos_);
        std::size_t len = u16(stream_, pos_ + 2);
        if (stream_.size() - pos_ - 4 < len) {
            truncated_ = true;
            return false;
        }
        rec.type = type;
        rec.data = stream_.substr(pos_ + 4, len);
        rec.offset = pos_;
        pos_ += 4 + len;
        return true;
    }

    // The id of the next record without consuming it; 0 when there is none.
    std::uint16_t peek_type() const noexcept {
        return pos_ < stream_.size() && stream_.size() - pos_ >= 4 ? u16(stream_, pos_) : 0;
    }

    bool truncated() const noexcept { return truncated_; }

private:
    std::string_view stream_;
    std::size_t pos_;
    bool truncated_ = false;
};

}  // namespace suiheng::intake::biff
