// Text decoding through iconv (glibc's converters).
#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <utility>

#include "base/codepage.h"

namespace suiheng {

namespace {

iconv_t to_cd(void* p) { return static_cast<iconv_t>(p); }

// Upper-cases the name byte by byte, so lookups and the "UTF-16" check match in any case;
// iconv_open receives this form.
std::string normalise_charset(std::string_view charset) {
    std::string name(charset);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // Python spells Latin-1 with a hyphen; iconv knows it as LATIN1.
    if (name == "LATIN-1" || name == "LATIN_1") {
        return "LATIN1";
    }
    return name;
}

// Converts all of `in` with `cd`; false on an invalid or incomplete sequence.
bool convert(iconv_t cd, std::string_view in, std::string& out) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // reset shift state
    out.clear();
    if (in.empty()) {
        return true;
    }
    // This is only a first guess. On E2BIG the buffer doubles and the loop resumes where iconv
    // stopped, because src and src_left carry its progress.
    out.resize(in.size() * 2 + 16);
    char* src = const_cast<char*>(in.data());
    std::size_t src_left = in.size();
    std::size_t written = 0;
    for (;;) {
        char* dst = out.data() + written;
        std::size_t dst_left = out.size() - written;
        std::size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
        // The count is recomputed from what is left rather than kept in dst, because resizing may
        // move the buffer.
        written = out.size() - dst_left;
        if (rc != static_cast<std::size_t>(-1)) {
            // Flush any pending shift sequence.
            dst = out.data() + written;
            dst_left = out.size() - written;
            // If the flush runs out of room, the buffer grows by 16 and the loop repeats; the main
            // call then sees src_left of 0 and returns at once.
            if (iconv(cd, nullptr, nullptr, &dst, &dst_left) == static_cast<std::size_t>(-1)) {
                if (errno != E2BIG) {
                    return false;
                }
                out.resize(out.size() + 16);
                continue;
            }
            written = out.size() - dst_left;
            break;
        }
        if (errno != E2BIG) {
            return false;  // EILSEQ or EINVAL: bad or truncated input
        }
        out.resize(out.size() * 2);
    }
    // Trims the unused tail of the buffer.
    out.resize(written);
    return true;
}

}  // namespace

TextDecoder::TextDecoder(std::string_view charset) {
    // On failure cd_ stays null, so ok() is false and decode returns nothing.
    iconv_t cd = iconv_open("UTF-8", normalise_charset(charset).c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return;
    }
    cd_ = cd;
    // Only the exact name "UTF-16", in any case, gets this second converter.
    if (normalise_charset(charset) == "UTF-16") {
        // iconv reads UTF-16 without a byte-order mark as big-endian; Windows files are little-endian.
        iconv_t le = iconv_open("UTF-8", "UTF-16LE");
        if (le != reinterpret_cast<iconv_t>(-1)) {
            cd_le_ = le;
        }
    }
    // Most legacy charsets leave ASCII as it is, which lets decode skip iconv for plain text.
    std::string probe;
    // A charset such as UTF-16 fails this probe, since 127 bytes is an odd length, so its
    // ascii_superset_ stays false.
    for (int c = 1; c < 0x80; ++c) {
        probe.push_back(static_cast<char>(c));
    }
    std::string out;
    ascii_superset_ = convert(to_cd(cd_), probe, out) && out == probe;
}

TextDecoder::TextDecoder(int codepage) : TextDecoder(codepage_charset(codepage)) {}

// The moved-from decoder is left with null handles, so its destructor closes nothing.
TextDecoder::TextDecoder(TextDecoder&& other) noexcept
    : cd_(std::exchange(other.cd_, nullptr)),
      cd_le_(std::exchange(other.cd_le_, nullptr)),
      ascii_superset_(other.ascii_superset_) {}

TextDecoder& TextDecoder::operator=(TextDecoder&& other) noexcept {
    if (this != &other) {
        // Closes this decoder's own handles first, so they are not lost when replaced.
        close();
        cd_ = std::exchange(other.cd_, nullptr);
        cd_le_ = std::exchange(other.cd_le_, nullptr);
        ascii_superset_ = other.ascii_superset_;
    }
    return *this;
}

TextDecoder::~TextDecoder() { close(); }

void TextDecoder::close() noexcept {
    if (cd_ != nullptr) {
        iconv_close(to_cd(cd_));
        cd_ = nullptr;
    }
    if (cd_le_ != nullptr) {
        iconv_close(to_cd(cd_le_));
        cd_le_ = nullptr;
    }
}

std::optional<std::string> TextDecoder::decode(std::string_view bytes) {
    if (cd_ == nullptr) {
        return std::nullopt;
    }
    // An input of all-ASCII bytes, empty input included, is copied unchanged without calling
    // iconv.
    if (ascii_superset_ &&
        std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return std::string(bytes);
    }
    iconv_t cd = to_cd(cd_);
    if (cd_le_ != nullptr) {
        // With a byte-order mark the generic converter reads the text. Without one the
        // little-endian converter is used, so "A\0" gives "A" rather than U+4100.
        bool bom = bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') ||
                                         (bytes[0] == '\xFE' && bytes[1] == '\xFF'));
        if (!bom) {
            cd = to_cd(cd_le_);
        }
    }
    std::string out;
    if (!convert(cd, bytes, out)) {
        return std::nullopt;
    }
    return out;
}

}  // namespace suiheng
