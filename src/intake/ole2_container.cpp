// Compound files read by our own code: the same reader on every platform, no GLib, and every
// sector number checked before use, since the files come from anywhere.
#include "intake/ole2_container.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "base/fs_path.h"

namespace suiheng::intake {

namespace {

// Sector numbers above MAX_REG_SECT are markers, not places in the file; sector() refuses them and
// the loops below stop on them.
constexpr std::uint32_t MAX_REG_SECT = 0xFFFFFFFA;
constexpr std::uint32_t END_OF_CHAIN = 0xFFFFFFFE;
constexpr std::uint32_t NO_STREAM = 0xFFFFFFFF;
// The eight bytes every compound file begins with. open() compares them before reading the rest of
// the file, and load() compares them again for bytes handed in directly.
constexpr unsigned char SIGNATURE[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Little-endian reads that do no bounds check, so callers keep at+1 (at+3 for le32) inside `b`.
// The header reads end at byte 511, and directory and FAT buffers are read only in whole entries.
std::uint16_t le16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

std::uint32_t le32(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(le16(b, at)) | static_cast<std::uint32_t>(le16(b, at + 2)) << 16;
}

// Names are equal only at the same byte length, then compared byte by byte through std::tolower,
// so "Workbook" matches "WORKBOOK".
bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A directory entry's UTF-16 name as UTF-8 (names are short; surrogates are kept as they come).
std::string entry_name(const std::string& b, std::size_t at) {
    // The length field at offset 64 counts the name's UTF-16 bytes including its terminator.
    // Clamping it to 64 keeps reads inside the 64-byte name area. Example: "Book" with its NUL
    // gives 10, so at most five units are read, and the loop stops at the NUL.
    std::size_t bytes = le16(b, at + 64);
    bytes = std::min<std::size_t>(bytes, 64);
    std::string out;
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
        std::uint32_t c = le16(b, at + i);
        if (c == 0) {
            break;
        }
        // Each UTF-16 unit becomes one to three UTF-8 bytes on its own: U+00E9 gives C3 A9, and
        // U+4E2D gives E4 B8 AD.
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// One 128-byte directory record as load() decodes it. left, right and child are indexes into
// Impl::entries or NO_STREAM; start is the first sector of the entry's chain, and size is its
// length in bytes.
struct Entry {
    std::string name;
    std::uint8_t type = 0;  // 1 storage, 2 stream, 5 root
    std::uint32_t left = NO_STREAM, right = NO_STREAM, child = NO_STREAM;
    std::uint32_t start = 0;
    std::uint64_t size = 0;
};

}  // namespace

// Owns the whole file in `bytes` and everything load() decodes from it. The FAT, mini FAT,
// directory and mini stream are read once, so a later stream read only follows chains in memory.
struct Ole2File::Impl {
    std::string bytes;
    std::size_t sector_size = 512;
    std::uint32_t mini_cutoff = 4096;
    // fat[s] is the sector that follows s in its chain, or END_OF_CHAIN on the last one.
    std::vector<std::uint32_t> fat;
    std::vector<std::uint32_t> mini_fat;
    std::vector<Entry> entries;
    // The root entry's stream. Mini sectors are 64-byte slices of it, numbered from 0.
    std::string mini_stream;
    std::vector<std::size_t> top;  // indexes of the root's children

    // Counts the sectors after the header slot and rounds a partial last one up: a 1,300-byte file
    // with 512-byte sectors gives (788 + 511) / 512 = 2. Needs bytes.size() >= sector_size, which
    // load() checks before the first call.
    std::size_t sector_count() const { return (bytes.size() - sector_size + sector_size - 1) / sector_size; }

    // The bytes of sector `s`, or empty when it lies outside the file (a short last sector is padded).
    std::string_view sector(std::uint32_t s) const {
        // The header fills the first sector-sized slot, so sector 0 begins at sector_size; with
        // 512-byte sectors, sector 3 starts at byte 2048.
        std::size_t at = (static_cast<std::size_t>(s) + 1) * sector_size;
        if (s > MAX_REG_SECT || at >= bytes.size()) {
            return {};
        }
        return std::string_view(bytes).substr(at, sector_size);
    }

    // Follows a chain in `table` from `start`; false on a loop, a bad link or a missing sector.
    static bool chain(const std::vector<std::uint32_t>& table, std::uint32_t start, std::vector<std::uint32_t>& out) {
        // A chain cannot hold more distinct sectors than the table has entries, so reaching that
        // length means it loops. A link holding any marker other than END_OF_CHAIN fails the range
        // test.
        out.clear();
        for (std::uint32_t s = start; s != END_OF_CHAIN;) {
            if (s >= table.size() || out.size() >= table.size()) {
                return false;
            }
            out.push_back(s);
            s = table[s];
        }
        return true;
    }

    // The whole of a regular-sector chain, cut to `size` bytes when given.
    bool read_chain(std::uint32_t start, std::uint64_t size, bool sized, std::string& out) const {
        std::vector<std::uint32_t> sectors;
        if (!chain(fat, start, sectors)) {
            return false;
        }
        // A declared size larger than the chain can hold is refused before any byte is copied.
        if (sized && static_cast<std::uint64_t>(sectors.size()) * sector_size < size) {
            return false;
        }
        out.clear();
        out.reserve(sized ? static_cast<std::size_t>(size) : sectors.size() * sector_size);
        for (std::uint32_t s : sectors) {
            std::string_view data = sector(s);
            if (data.empty()) {
                return false;
            }
            out.append(data);
            // A last sector cut short by the end of the file is padded with zeros to full size, so
            // offsets in the result stay sector-aligned.
            out.resize(out.size() + (sector_size - data.size()), '\0');
            // Once `size` bytes are in hand the rest of the chain is not copied; the resize below
            // trims the overshoot of the last sector.
            if (sized && out.size() >= size) {
                break;
            }
        }
        if (sized) {
            out.resize(static_cast<std::size_t>(size));
        }
        return true;
    }

    // Works like a sized read_chain, but in 64-byte mini sectors taken from mini_stream. With an
    // empty mini_stream, any non-empty read fails at its first sector.
    bool read_mini(std::uint32_t start, std::uint64_t size, std::string& out) const {
        std::vector<std::uint32_t> sectors;
        if (!chain(mini_fat, start, sectors) || static_cast<std::uint64_t>(sectors.size()) * 64 < size) {
            return false;
        }
        out.clear();
        for (std::uint32_t s : sectors) {
            std::size_t at = static_cast<std::size_t>(s) * 64;
            if (at + 64 > mini_stream.size()) {
                return false;
            }
            out.append(mini_stream, at, 64);
            if (out.size() >= size) {
                break;
            }
        }
        out.resize(static_cast<std::size_t>(size));
        return true;
    }

    bool load() {
        // Anything shorter than a 512-byte header, or without the signature, is not accepted.
        if (bytes.size() < 512 || std::memcmp(bytes.data(), SIGNATURE, 8) != 0) {
            return false;
        }
        // The sector shift read here must give 512- or 4096-byte sectors; any other value is
        // refused.
        const std::uint16_t shift = le16(bytes, 30);
        if (shift != 9 && shift != 12) {
            return false;
        }
        sector_size = std::size_t{1} << shift;
        if (bytes.size() < sector_size) {
            return false;
        }
        // Header fields at fixed offsets. Each is checked where it is used, not here.
        mini_cutoff = le32(bytes, 56);
        const std::uint32_t fat_sectors = le32(bytes, 44);
        const std::uint32_t dir_start = le32(bytes, 48);
        const std::uint32_t mini_fat_start = le32(bytes, 60);
        std::uint32_t difat_next = le32(bytes, 68);
        const std::uint32_t difat_count = le32(bytes, 72);
        const std::size_t per_sector = sector_size / 4;
        // A FAT cannot need more sectors than the file has. Refusing larger counts also bounds the
        // DIFAT loop below.
        if (fat_sectors > sector_count() + 1) {
            return false;
        }

        // The sectors holding the FAT: 109 in the header, the rest in the DIFAT chain.
        std::vector<std::uint32_t> fat_list;
        // Only the first fat_sectors header slots are taken, whatever the later slots hold.
        for (std::size_t i = 0; i < 109 && fat_list.size() < fat_sectors; ++i) {
            fat_list.push_back(le32(bytes, 76 + i * 4));
        }
        // Each DIFAT sector lists per_sector - 1 FAT sector numbers and links to the next DIFAT
        // sector in its last slot; with 512-byte sectors that is 127 numbers and a link. The
        // limits on n stop a looping DIFAT chain.
        for (std::uint32_t n = 0; fat_list.size() < fat_sectors && difat_next <= MAX_REG_SECT; ++n) {
            std::string_view d = sector(difat_next);
            if (d.size() < sector_size || n > difat_count + 1 || n > sector_count()) {
                return false;
            }
            std::string ds(d);
            for (std::size_t i = 0; i + 1 < per_sector && fat_list.size() < fat_sectors; ++i) {
                fat_list.push_back(le32(ds, i * 4));
            }
            difat_next = le32(ds, (per_sector - 1) * 4);
        }
        for (std::uint32_t s : fat_list) {
            std::string_view d = sector(s);
            if (d.empty()) {
                return false;
            }
            std::string ds(d);
            // A short FAT sector at the end of the file is padded with 0xFF. Its missing entries
            // then read as 0xFFFFFFFF, a link chain() refuses.
            ds.resize(sector_size, '\xFF');
            for (std::size_t i = 0; i < per_sector; ++i) {
                fat.push_back(le32(ds, i * 4));
            }
        }

        std::string dir;
        // The directory chain is read unsized to its end. At least one 128-byte record is needed
        // because the first must be the root.
        if (!read_chain(dir_start, 0, false, dir) || dir.size() < 128) {
            return false;
        }
        for (std::size_t at = 0; at + 128 <= dir.size(); at += 128) {
            Entry e;
            e.name = entry_name(dir, at);
            // Offsets in a record: type at 66, left/right/child at 68/72/76, first sector at 116,
            // size at 120. The high size word at 124 is used only with 4096-byte sectors.
            e.type = static_cast<std::uint8_t>(dir[at + 66]);
            e.left = le32(dir, at + 68);
            e.right = le32(dir, at + 72);
            e.child = le32(dir, at + 76);
            e.start = le32(dir, at + 116);
            e.size = le32(dir, at + 120);
            if (sector_size == 4096) {
                e.size |= static_cast<std::uint64_t>(le32(dir, at + 124)) << 32;
            }
            entries.push_back(std::move(e));
        }
        // entries is not empty here, because dir held at least 128 bytes.
        if (entries.front().type != 5) {
            return false;
        }

        // Without a mini FAT, mini_fat stays empty, so non-empty streams below mini_cutoff cannot
        // be read.
        if (mini_fat_start <= MAX_REG_SECT) {
            std::string mf;
            if (!read_chain(mini_fat_start, 0, false, mf)) {
                return false;
            }
            for (std::size_t i = 0; i + 4 <= mf.size(); i += 4) {
                mini_fat.push_back(le32(mf, i));
            }
        }
        const Entry& root = entries.front();
        // The root size is capped at the file length before reading, which keeps a huge declared
        // size from sizing the reservation. The chain must still cover what remains.
        if (root.start <= MAX_REG_SECT && root.size > 0 &&
            !read_chain(root.start, std::min<std::uint64_t>(root.size, bytes.size()), true, mini_stream)) {
            return false;
        }

        // The root's children sit in a tree linked by left/right; walk it without recursion.
        std::vector<std::uint32_t> todo{root.child};
        // seen keeps left/right links that point back into the tree from revisiting entries, and
        // the index test drops NO_STREAM and other out-of-range links. child links below the top
        // level are not followed, so only top-level names are found.
        std::vector<bool> seen(entries.size(), false);
        while (!todo.empty()) {
            std::uint32_t i = todo.back();
            todo.pop_back();
            if (i >= entries.size() || seen[i]) {
                continue;
            }
            seen[i] = true;
            top.push_back(i);
            todo.push_back(entries[i].left);
            todo.push_back(entries[i].right);
        }
        // Sorted by index, so stream() returns the lowest-indexed of several entries whose names
        // match without case.
        std::sort(top.begin(), top.end());
        return true;
    }

    // Only stream entries (type 2) match; a storage with the wanted name is passed over.
    const Entry* stream(std::string_view name) const {
        for (std::size_t i : top) {
            if (entries[i].type == 2 && same_name(entries[i].name, name)) {
                return &entries[i];
            }
        }
        return nullptr;
    }
};

Ole2File::Ole2File(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, because unique_ptr<Impl> needs a complete type to move and
// destroy.
Ole2File::Ole2File(Ole2File&&) noexcept = default;
Ole2File& Ole2File::operator=(Ole2File&&) noexcept = default;
Ole2File::~Ole2File() = default;

std::optional<Ole2File> Ole2File::open(const std::string& path) {
    std::ifstream in(path_from_utf8(path), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes;
    char head[8] = {};
    // Checking the first eight bytes lets a file without the signature be refused before it is
    // read whole.
    if (!in.read(head, 8) || std::memcmp(head, SIGNATURE, 8) != 0) {
        return std::nullopt;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // A failed tellg gives -1 and an empty file gives 0; both end here.
    if (size <= 0) {
        return std::nullopt;
    }
    bytes.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    // The whole file is read into memory and kept by Impl for the Ole2File's lifetime.
    if (!in.read(bytes.data(), size)) {
        return std::nullopt;
    }
    return open_bytes_owned(std::move(bytes));
}

std::optional<Ole2File> Ole2File::open_bytes(std::string_view bytes) { return open_bytes_owned(std::string(bytes)); }

std::optional<Ole2File> Ole2File::open_bytes_owned(std::string bytes) {
    auto impl = std::make_unique<Impl>();
    impl->bytes = std::move(bytes);
    // bad_alloc from reservations sized by header or directory values becomes "not a compound
    // file". Other exceptions are not caught.
    try {
        if (!impl->load()) {
            return std::nullopt;
        }
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    return Ole2File(std::move(impl));
}

bool Ole2File::has_stream(std::string_view name) const { return impl_->stream(name) != nullptr; }

std::optional<std::string> Ole2File::read_stream(std::string_view name, std::size_t max_bytes) const {
    const Entry* e = impl_->stream(name);
    // A stream longer than the file itself cannot be backed by its sectors, so it is refused
    // before any allocation.
    if (e == nullptr || e->size > max_bytes || e->size > impl_->bytes.size()) {
        return std::nullopt;
    }
    std::string out;
    // Streams shorter than mini_cutoff are read from the mini stream. With a cutoff of 4096, a
    // 100-byte stream takes two mini sectors (128 bytes), cut to 100.
    bool ok = e->size < impl_->mini_cutoff ? impl_->read_mini(e->start, e->size, out)
                                           : impl_->read_chain(e->start, e->size, true, out);
    if (!ok) {
        return std::nullopt;
    }
    return out;
}

// Opens and fully loads the file on every call.
bool ole2_has_stream(const std::string& path, std::string_view name) {
    auto file = Ole2File::open(path);
    return file && file->has_stream(name);
}

}  // namespace suiheng::intake
