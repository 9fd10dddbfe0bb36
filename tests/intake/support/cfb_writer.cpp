/*
 * Lays out a version-3 compound file with 512-byte sectors in memory. Streams are sorted into
 * directory order. Those under 4096 bytes are packed into the mini stream in 64-byte units with
 * their own mini FAT, and the rest get regular sectors. Once the FAT size is solved, sectors are
 * handed out contiguously in a fixed order (FAT, directory, mini FAT, mini stream, large streams),
 * and everything is written into one buffer that `write_cfb` saves.
 */
#include "intake/support/cfb_writer.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <stdexcept>

#include "base/fs_path.h"

namespace suiheng::testing {

namespace {

constexpr std::size_t SECTOR = 512;
constexpr std::size_t MINI = 64;
// Streams of this size or more take regular sectors; smaller ones go to the mini stream.
constexpr std::size_t CUTOFF = 4096;
constexpr std::uint32_t FREE = 0xFFFFFFFF, END = 0xFFFFFFFE, FATSECT = 0xFFFFFFFD, NONE = 0xFFFFFFFF;

void put16(std::string& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8 & 0xFF);
}

void put32(std::string& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// A minimal decoder with no validation: the lead byte alone fixes the length, and each code point
// becomes one char16_t. For "é" (C3 A9), 0x03 << 6 | 0x29 gives 0xE9.
std::u16string utf16(const std::string& s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        std::uint32_t cp = c;
        std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (n > 1) {
            cp = c & (0xFF >> (n + 1));
            for (std::size_t k = 1; k < n && i + k < s.size(); ++k) {
                cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
            }
        }
        out.push_back(static_cast<char16_t>(cp));
        i += n;
    }
    return out;
}

// Ceiling division: zero bytes need zero units, and 4097 bytes need 9 sectors of 512.
std::size_t sectors_for(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit; }

// Upper-case ASCII comparison key as the directory orders names: shorter first.
std::pair<std::size_t, std::u16string> order_key(const std::u16string& name) {
    std::u16string up = name;
    for (char16_t& c : up) {
        if (c >= u'a' && c <= u'z') {
            c = static_cast<char16_t>(c - 32);
        }
    }
    return {name.size(), up};
}

}  // namespace

std::string cfb_bytes(const std::vector<std::pair<std::string, std::string>>& streams_in) {
    // `data` points into the caller's vector, and `start` stays END for an empty stream, which
    // gets no sectors.
    struct Stream {
        std::u16string name;
        const std::string* data;
        std::uint32_t start = END;
    };
    std::vector<Stream> streams;
    for (const auto& [name, data] : streams_in) {
        streams.push_back({utf16(name), &data});
    }
    std::sort(streams.begin(), streams.end(),
              [](const Stream& a, const Stream& b) { return order_key(a.name) < order_key(b.name); });

    std::string mini_stream;
    std::vector<std::uint32_t> mini_fat;
    std::size_t big_sectors = 0;
    for (Stream& s : streams) {
        if (s.data->size() >= CUTOFF) {
            big_sectors += sectors_for(s.data->size(), SECTOR);
        } else if (!s.data->empty()) {
            // A 100-byte stream takes two mini sectors chained start+1 then END, and is padded to
            // 128 bytes so the next stream begins on a mini sector boundary.
            s.start = static_cast<std::uint32_t>(mini_stream.size() / MINI);
            std::size_t n = sectors_for(s.data->size(), MINI);
            for (std::size_t k = 0; k < n; ++k) {
                mini_fat.push_back(k + 1 < n ? s.start + static_cast<std::uint32_t>(k) + 1 : END);
            }
            mini_stream += *s.data;
            mini_stream.resize(mini_stream.size() + (n * MINI - s.data->size()), '\0');
        }
    }
    // Each entry is 128 bytes and the root adds one, so a single stream needs 256 bytes, which is
    // one sector.
    const std::size_t dir_sectors = sectors_for((streams.size() + 1) * 128, SECTOR);
    const std::size_t minifat_sectors = sectors_for(mini_fat.size() * 4, SECTOR);
    const std::size_t ministream_sectors = sectors_for(mini_stream.size(), SECTOR);
    const std::size_t others = dir_sectors + minifat_sectors + ministream_sectors + big_sectors;
    // The FAT must also map its own sectors, so this finds the least count whose 128 entries per
    // sector cover everything. With 200 other sectors, one FAT sector gives 128 < 201, while two
    // give 256 ≥ 202.
    std::size_t fat_sectors = 1;
    while (fat_sectors * (SECTOR / 4) < fat_sectors + others) {
        ++fat_sectors;
    }
    // Only the 109 FAT slots in the header are used and no DIFAT sectors are written, so a larger
    // file is refused.
    if (fat_sectors > 109) {
        throw std::length_error("compound file too large for the test writer");
    }
    const std::size_t total = fat_sectors + others;
    std::vector<std::uint32_t> fat(fat_sectors * (SECTOR / 4), FREE);
    std::uint32_t next = 0;
    // The FAT occupies sectors 0 to fat_sectors-1, matching the numbers the header lists.
    for (std::size_t i = 0; i < fat_sectors; ++i) {
        fat[next++] = FATSECT;
    }
    // Allocates `n` consecutive sectors as one chain; returns its first sector.
    auto chain = [&](std::size_t n) -> std::uint32_t {
        // A zero count yields END, so an absent mini FAT or mini stream takes no sector.
        if (n == 0) {
            return END;
        }
        std::uint32_t first = next;
        for (std::size_t k = 0; k < n; ++k, ++next) {
            fat[next] = k + 1 < n ? next + 1 : END;
        }
        return first;
    };
    const std::uint32_t dir_start = chain(dir_sectors);
    const std::uint32_t minifat_start = chain(minifat_sectors);
    const std::uint32_t ministream_start = chain(ministream_sectors);
    for (Stream& s : streams) {
        if (s.data->size() >= CUTOFF) {
            s.start = chain(sectors_for(s.data->size(), SECTOR));
        }
    }

    // The extra sector holds the 512-byte header, so sector n starts at (n + 1) * 512, as `at`
    // computes.
    std::string out((total + 1) * SECTOR, '\0');
    const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::copy(sig, sig + 8, out.begin());
    // Minor version 0x3E, major 3, byte-order mark, then sector shift 9 (512 bytes) and mini
    // sector shift 6 (64 bytes).
    put16(out, 24, 0x003E);
    put16(out, 26, 3);
    put16(out, 28, 0xFFFE);
    put16(out, 30, 9);
    put16(out, 32, 6);
    put32(out, 44, static_cast<std::uint32_t>(fat_sectors));
    put32(out, 48, dir_start);
    put32(out, 56, CUTOFF);
    put32(out, 60, minifat_sectors ? minifat_start : END);
    put32(out, 64, static_cast<std::uint32_t>(minifat_sectors));
    put32(out, 68, END);
    for (std::size_t i = 0; i < 109; ++i) {
        put32(out, 76 + i * 4, i < fat_sectors ? static_cast<std::uint32_t>(i) : FREE);
    }
    auto at = [](std::uint32_t sector) { return (static_cast<std::size_t>(sector) + 1) * SECTOR; };
    for (std::size_t i = 0; i < fat.size(); ++i) {
        put32(out, SECTOR + i * 4, fat[i]);
    }
    // Unused slots in the last mini FAT sector stay FREE; with no mini FAT this loop does not run.
    for (std::size_t i = 0; i < minifat_sectors * (SECTOR / 4); ++i) {
        put32(out, at(minifat_start) + i * 4, i < mini_fat.size() ? mini_fat[i] : FREE);
    }
    if (!mini_stream.empty()) {
        std::copy(mini_stream.begin(), mini_stream.end(), out.begin() + static_cast<std::ptrdiff_t>(at(ministream_start)));
    }
    for (const Stream& s : streams) {
        if (s.data->size() >= CUTOFF) {
            std::copy(s.data->begin(), s.data->end(), out.begin() + static_cast<std::ptrdiff_t>(at(s.start)));
        }
    }

    // Directory: the root, then the streams as a chain of right siblings (already in order).
    auto entry = [&](std::size_t index, const std::u16string& name, std::uint8_t type, std::uint32_t right,
                     std::uint32_t child, std::uint32_t start, std::size_t size) {
        // Names are cut at 31 units, and the length field counts bytes including the terminator,
        // so "Workbook" gives 18.
        std::size_t e = at(dir_start) + index * 128;
        for (std::size_t i = 0; i < name.size() && i < 31; ++i) {
            put16(out, e + i * 2, name[i]);
        }
        put16(out, e + 64, static_cast<std::uint32_t>((std::min<std::size_t>(name.size(), 31) + 1) * 2));
        out[e + 66] = static_cast<char>(type);
        out[e + 67] = 1;  // black
        put32(out, e + 68, NONE);
        put32(out, e + 72, right);
        put32(out, e + 76, child);
        put32(out, e + 116, start);
        put32(out, e + 120, static_cast<std::uint32_t>(size));
    };
    // The root (type 5) owns the mini stream and points to the first stream as its child. Each
    // stream (type 2) names the next one as its right sibling, which keeps the tree ordered
    // because of the sort.
    entry(0, u"Root Entry", 5, NONE, streams.empty() ? NONE : 1, mini_stream.empty() ? END : ministream_start,
          mini_stream.size());
    for (std::size_t i = 0; i < streams.size(); ++i) {
        entry(i + 1, streams[i].name, 2, i + 1 < streams.size() ? static_cast<std::uint32_t>(i + 2) : NONE, NONE,
              streams[i].start, streams[i].data->size());
    }
    // Unused entries get NONE links so their zero bytes are not read as links to entry 0.
    for (std::size_t i = streams.size() + 1; i < dir_sectors * 4; ++i) {
        std::size_t e = at(dir_start) + i * 128;
        put32(out, e + 68, NONE);
        put32(out, e + 72, NONE);
        put32(out, e + 76, NONE);
    }
    return out;
}

// Truncates any existing file, and success comes from the stream state after closing; a size error
// from `cfb_bytes` propagates to the caller.
bool write_cfb(const std::string& path, const std::vector<std::pair<std::string, std::string>>& streams) {
    const std::string bytes = cfb_bytes(streams);
    std::ofstream f(path_from_utf8(path), std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    f.close();
    return static_cast<bool>(f);
}

}  // namespace suiheng::testing
