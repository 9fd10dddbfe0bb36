#pragma once
// OLE2 compound files (the container of legacy .xls workbooks and of password-protected .xlsx
// packages): open one, test whether a top-level stream exists, read a stream into memory. Knows
// nothing of what the streams hold.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace suiheng::intake {

// An open compound file. Move-only; closed when destroyed.
class Ole2File {
public:
    // Opens the compound file at `path`; nothing when it is missing or not a valid compound file.
    static std::optional<Ole2File> open(const std::string& path);
    // Opens a compound file held in memory (the bytes are copied).
    static std::optional<Ole2File> open_bytes(std::string_view bytes);

    Ole2File(Ole2File&&) noexcept;
    Ole2File& operator=(Ole2File&&) noexcept;
    ~Ole2File();

    // True when a top-level stream named `name` (compared without case) exists.
    bool has_stream(std::string_view name) const;
    // The whole content of the top-level stream `name` (compared without case); nothing when it is
    // missing, unreadable or larger than `max_bytes`.
    std::optional<std::string> read_stream(std::string_view name, std::size_t max_bytes = SIZE_MAX) const;

private:
    struct Impl;
    explicit Ole2File(std::unique_ptr<Impl> impl);
    static std::optional<Ole2File> open_bytes_owned(std::string bytes);
    std::unique_ptr<Impl> impl_;
};

// True when `path` is a compound file holding a top-level stream `name`; false on any failure.
bool ole2_has_stream(const std::string& path, std::string_view name);

}  // namespace suiheng::intake
