/*
 * Builds a zip archive entirely in memory with libzip and returns its bytes, or writes them to a
 * file. An empty growable buffer source is opened as an archive, each member is added from its
 * content with its own compression method, and closing the archive writes into the buffer, which
 * is then read back whole.
 */
#include "zip_writer.h"

#include <zip.h>

#include <fstream>

namespace suiheng::testing {

std::string zip_bytes(const std::vector<ZipMember>& members) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* buf = zip_source_buffer_create(nullptr, 0, 0, &err);
    zip_t* za = buf ? zip_open_from_source(buf, ZIP_TRUNCATE, &err) : nullptr;
    zip_error_fini(&err);
    if (za == nullptr) {
        if (buf) {
            zip_source_free(buf);
        }
        return {};
    }
    // The extra reference keeps buf alive after zip_close or zip_discard release the archive, so
    // its bytes can still be read.
    zip_source_keep(buf);
    for (const ZipMember& m : members) {
        // With freep 0 libzip only borrows the content, which the members vector keeps alive until
        // zip_close reads it.
        zip_source_t* s = zip_source_buffer(za, m.content.data(), m.content.size(), 0);
        // A duplicate name replaces the earlier member.
        zip_int64_t idx = s ? zip_file_add(za, m.name.c_str(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
        if (idx < 0) {
            if (s) {
                zip_source_free(s);
            }
            zip_discard(za);
            zip_source_free(buf);
            return {};
        }
        zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), m.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    // On a failed close the archive is still open and must be discarded; the extra reference on
    // buf is dropped here too.
    if (zip_close(za) != 0) {
        zip_discard(za);
        zip_source_free(buf);
        return {};
    }
    std::string out;
    zip_stat_t st;
    if (zip_source_stat(buf, &st) == 0 && zip_source_open(buf) == 0) {
        out.resize(st.size);
        zip_int64_t got = zip_source_read(buf, out.data(), st.size);
        out.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        zip_source_close(buf);
    }
    zip_source_free(buf);
    return out;
}

bool write_zip(const std::string& path, const std::vector<ZipMember>& members) {
    std::string bytes = zip_bytes(members);
    // Empty bytes count as failure, because zip_bytes reports every libzip error that way.
    if (bytes.empty()) {
        return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace suiheng::testing
