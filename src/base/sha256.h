#pragma once
// SHA-256 (FIPS 180-4), small and self-contained: used to derive identifiers that must not reveal
// what they were derived from.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace suiheng {

// Incremental SHA-256: feed bytes with update(), then take the digest once with finish().
class Sha256 {
public:
    Sha256() noexcept;
    // Adds `data` to the message.
    void update(std::string_view data) noexcept;
    // Pads the message and returns its 32-byte digest; the object must not be used afterwards.
    std::array<std::uint8_t, 32> finish() noexcept;

private:
    void block(const std::uint8_t* p) noexcept;

    std::array<std::uint32_t, 8> h_;
    std::array<std::uint8_t, 64> buf_{};
    std::size_t used_ = 0;
    std::uint64_t total_ = 0;
};

// The digest of `data`.
std::array<std::uint8_t, 32> sha256(std::string_view data) noexcept;

// The digest of `data` as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view data);

}  // namespace suiheng
