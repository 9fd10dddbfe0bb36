#pragma once
// Read-only access to a zip archive held in memory: member lookup through the central directory,
// whole small members, and a bounded streaming reader for large ones. Knows nothing of workbooks.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct zip;

namespace suiheng::intake {

// Streams the uncompressed bytes of one member. Stops with an error once more than `limit`
// bytes would come out, so a bomb cannot inflate without bound.
class ZipMemberStream {
public:
    virtual ~ZipMemberStream() = default;
    // Fills up to `n` bytes of `out`; returns the count, 0 at the end, -1 on a damaged member or
    // when the limit is passed.
    virtual std::ptrdiff_t read(char* out, std::size_t n) = 0;
    // Uncompressed size the directory claims (not trusted for anything but reservations).
    virtual std::uint64_t declared_size() const = 0;
};

class ZipArchive {
public:
    // Opens the archive in `bytes`, which must outlive the archive; nullptr when it is no zip.
    static std::unique_ptr<ZipArchive> open(std::string_view bytes);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Index of the member named `name` (exact match first, then ignoring case), or -1.
    std::int64_t find(std::string_view name) const;
    // Number of members in the central directory.
    std::int64_t size() const;
    // Name of member `index`, empty when unknown.
    std::string name(std::int64_t index) const;
    // The whole member when it inflates cleanly to at most `limit` bytes.
    std::optional<std::string> read(std::int64_t index, std::size_t limit) const;
    // A streaming reader of member `index`, or nullptr when it cannot be opened. Only one stream
    // may be in use at a time; it may be read from another thread while the archive is idle.
    std::unique_ptr<ZipMemberStream> stream(std::int64_t index, std::uint64_t limit) const;

private:
    explicit ZipArchive(zip* za) : za_(za) {}
    zip* za_;
};

}  // namespace suiheng::intake
