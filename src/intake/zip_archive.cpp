/*
 * Opens a zip held in memory through libzip and hands out member readers behind ZipMemberStream.
 * Deflated members are read as raw compressed bytes and inflated with ISA-L in DeflateStream;
 * every other method goes through PlainStream, which reads libzip's own output. Both streams keep
 * a running total of what they returned, fail once it passes the caller's limit, and latch that
 * failure so every later read returns -1. Each stream owns its zip_file_t and closes it when
 * destroyed. ZipArchive::read drains a stream into a string, and encrypted members get no stream
 * at all.
 */
#include "intake/zip_archive.h"

#include <isa-l/igzip_lib.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace suiheng::intake {

namespace {

// Size of each zip_fread into the inflater's input buffer; a new chunk is read only after the
// inflater has used up the previous one.
constexpr std::size_t COMPRESSED_CHUNK = 64 * 1024;

// Deflated members are inflated here from their raw compressed bytes with ISA-L's inflater, about
// twice as fast as zlib's on sheet XML (the largest single cost of reading a big workbook).
// libzip's own path would add a CRC pass and an extra copy that the sheet reader does not need.
class DeflateStream final : public ZipMemberStream {
public:
    // The stream takes ownership of `f`. If the state allocation fails, st_ stays null and every
    // read returns -1 instead of throwing.
    DeflateStream(zip_file_t* f, std::uint64_t size, std::uint64_t limit)
        : f_(f), size_(size), limit_(limit), in_(COMPRESSED_CHUNK), st_(new (std::nothrow) inflate_state) {
        if (st_) {
            isal_inflate_init(st_.get());
            st_->crc_flag = ISAL_DEFLATE;  // raw deflate, as zip stores it
        }
    }
    ~DeflateStream() override { zip_fclose(f_); }

    std::ptrdiff_t read(char* out, std::size_t n) override {
        if (!st_ || failed_) {
            return -1;
        }
        if (finished_ || n == 0) {
            return 0;
        }
        // ISA-L's avail_out is 32-bit, so one call fills at most UINT32_MAX bytes; the caller sees
        // a short count and reads again.
        n = std::min<std::size_t>(n, UINT32_MAX);
        st_->next_out = reinterpret_cast<std::uint8_t*>(out);
        st_->avail_out = static_cast<std::uint32_t>(n);
        while (st_->avail_out > 0) {
            // Input is refilled only once all of it has been consumed. When zip_fread returns 0,
            // input_done_ stays set with avail_in 0, so later inflate calls must finish the stream
            // or make progress from buffered state, or the stall check below fails the read.
            if (st_->avail_in == 0 && !input_done_) {
                zip_int64_t got = zip_fread(f_, in_.data(), in_.size());
                if (got < 0) {
                    failed_ = true;
                    return -1;
                }
                input_done_ = got == 0;
                st_->next_in = in_.data();
                st_->avail_in = static_cast<std::uint32_t>(got);
            }
            std::uint32_t out_before = st_->avail_out;
            std::uint32_t in_before = st_->avail_in;
            if (isal_inflate(st_.get()) != ISAL_DECOMP_OK) {
                failed_ = true;
                return -1;
            }
            // Bytes produced in the call that finished the last block are still counted and
            // returned below; only later reads return 0, through finished_.
            if (st_->block_state == ISAL_BLOCK_FINISH) {
                finished_ = true;
                break;
            }
            // No progress with input at hand, or after the last of it: a damaged or truncated stream.
            if (st_->avail_out == out_before && st_->avail_in == in_before) {
                failed_ = true;
                return -1;
            }
        }
        // The limit applies to the running total after each call, so the call that crosses it
        // returns -1, not a short count. For example, with limit 100 and 90 bytes already
        // returned, a call producing 20 fails.
        std::size_t produced = n - st_->avail_out;
        total_ += produced;
        if (total_ > limit_) {
            failed_ = true;
            return -1;
        }
        return static_cast<std::ptrdiff_t>(produced);
    }

    std::uint64_t declared_size() const override { return size_; }

private:
    zip_file_t* f_;
    std::uint64_t size_;
    std::uint64_t limit_;
    std::uint64_t total_ = 0;
    std::vector<std::uint8_t> in_;
    std::unique_ptr<inflate_state> st_;  // large (about 90 KB): on the heap
    bool failed_ = false;
    bool finished_ = false;
    bool input_done_ = false;
};

// Stored members and the rarer methods go through libzip itself.
class PlainStream final : public ZipMemberStream {
public:
    PlainStream(zip_file_t* f, std::uint64_t size, std::uint64_t limit) : f_(f), size_(size), limit_(limit) {}
    ~PlainStream() override { zip_fclose(f_); }

    std::ptrdiff_t read(char* out, std::size_t n) override {
        if (failed_) {
            return -1;
        }
        // libzip returns 0 at the member's end, and that is passed straight through. No end flag
        // is kept here.
        zip_int64_t got = zip_fread(f_, out, n);
        if (got < 0) {
            failed_ = true;
            return -1;
        }
        total_ += static_cast<std::uint64_t>(got);
        if (total_ > limit_) {
            failed_ = true;
            return -1;
        }
        return static_cast<std::ptrdiff_t>(got);
    }

    std::uint64_t declared_size() const override { return size_; }

private:
    zip_file_t* f_;
    std::uint64_t size_;
    std::uint64_t limit_;
    std::uint64_t total_ = 0;
    bool failed_ = false;
};

}  // namespace

std::unique_ptr<ZipArchive> ZipArchive::open(std::string_view bytes) {
    zip_error_t err;
    zip_error_init(&err);
    // With freep 0 the buffer source neither takes nor frees `bytes`, which is why the bytes must
    // outlive the archive.
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
    if (src == nullptr) {
        zip_error_fini(&err);
        return nullptr;
    }
    // On success the archive takes over the source and zip_discard in the destructor releases it.
    // On failure the source is still ours and is freed below.
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &err);
    zip_error_fini(&err);
    if (za == nullptr) {
        zip_source_free(src);
        return nullptr;
    }
    return std::unique_ptr<ZipArchive>(new ZipArchive(za));
}

// zip_discard closes without writing anything back, which fits the read-only open.
ZipArchive::~ZipArchive() { zip_discard(za_); }

std::int64_t ZipArchive::find(std::string_view name) const {
    std::string n(name);
    // Names are compared as stored bytes. The case-insensitive lookup runs only when the exact one
    // fails, so an exactly named member wins over a case variant.
    zip_int64_t i = zip_name_locate(za_, n.c_str(), ZIP_FL_ENC_RAW);
    if (i < 0) {
        i = zip_name_locate(za_, n.c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_RAW);
    }
    return i;
}

std::int64_t ZipArchive::size() const { return zip_get_num_entries(za_, 0); }

std::string ZipArchive::name(std::int64_t index) const {
    const char* n = zip_get_name(za_, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW);
    return n == nullptr ? std::string() : std::string(n);
}

std::optional<std::string> ZipArchive::read(std::int64_t index, std::size_t limit) const {
    auto s = stream(index, limit);
    if (!s) {
        return std::nullopt;
    }
    std::string out;
    // The reservation is the smallest of the directory's size, the limit and 16 MiB, so a false
    // directory entry cannot force a huge allocation up front. For example, a declared 4 GB with a
    // 100 MB limit reserves 16 MiB.
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(s->declared_size(), std::min<std::size_t>(limit, 1 << 24))));
    char buf[65536];
    for (;;) {
        std::ptrdiff_t got = s->read(buf, sizeof(buf));
        // Any failure, including passing the limit, drops the partial result.
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        out.append(buf, static_cast<std::size_t>(got));
    }
    return out;
}

std::unique_ptr<ZipMemberStream> ZipArchive::stream(std::int64_t index, std::uint64_t limit) const {
    if (index < 0) {
        return nullptr;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za_, static_cast<zip_uint64_t>(index), 0, &st) != 0) {
        return nullptr;
    }
    // The size is 0 when the directory omits it; it only ever serves as the reservation hint.
    std::uint64_t size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    bool deflated = (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_DEFLATE;
    bool encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    // Neither path is given a password, so encrypted members are refused before a stream is
    // chosen.
    if (encrypted) {
        return nullptr;
    }
    if (deflated) {
        // ZIP_FL_COMPRESSED makes libzip return the stored deflate bytes undecoded, so
        // DeflateStream inflates them itself.
        zip_file_t* f = zip_fopen_index(za_, static_cast<zip_uint64_t>(index), ZIP_FL_COMPRESSED);
        if (f == nullptr) {
            return nullptr;
        }
        return std::make_unique<DeflateStream>(f, size, limit);
    }
    zip_file_t* f = zip_fopen_index(za_, static_cast<zip_uint64_t>(index), 0);
    if (f == nullptr) {
        return nullptr;
    }
    return std::make_unique<PlainStream>(f, size, limit);
}

}  // namespace suiheng::intake
