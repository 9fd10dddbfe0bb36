// Choosing a reader by the file's first bytes, the process-wide workbook cache, the record of
// declared sheet sizes and the password test. Exports are rarely what their extension says, so
// the bytes decide and the extension only orders the guesses when the bytes say nothing.

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>

#include "base/file_io.h"
#include "base/fs_path.h"
#include "intake/ole2_container.h"
#include "intake/router_internal.h"
#include "intake/workbook.h"

namespace suiheng::intake {
namespace {

struct CacheKey {
    std::string path;  // absolute
    std::int64_t mtime_ns = 0;
    std::int64_t size = 0;
    friend bool operator<(const CacheKey& a, const CacheKey& b) {
        return std::tie(a.path, a.mtime_ns, a.size) < std::tie(b.path, b.mtime_ns, b.size);
    }
};

// One lock serialises every access to both process-wide maps; it is never held while a file is read.
std::mutex& state_mutex() {
    static std::mutex m;
    return m;
}

struct SheetCache {
    std::map<CacheKey, SharedSheets> entries;
    std::size_t rows = 0;  // rows of every sheet of every entry
};

SheetCache& SHEET_CACHE_() {
    static SheetCache cache;
    return cache;
}

std::map<std::string, std::int64_t>& DECLARED_() {
    static std::map<std::string, std::int64_t> declared;
    return declared;
}

std::map<std::string, std::string>& PROBLEMS_() {
    static std::map<std::string, std::string> problems;
    return problems;
}

// The note of the read in progress on this thread.
thread_local std::optional<std::string> t_note;

void file_problem(const std::string& path, std::string why) {
    std::lock_guard<std::mutex> lock(state_mutex());
    PROBLEMS_()[path] = std::move(why);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Up to the first 8 bytes of the file; nothing when it cannot be opened.
std::optional<std::string> head_bytes(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        return std::nullopt;
    }
    char buf[8];
    std::size_t got = std::fread(buf, 1, sizeof buf, f.get());
    return std::string(buf, got);
}

constexpr std::string_view OLE2_SIGNATURE = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

std::string lower_extension(const std::string& path) {
    std::string ext = utf8_extension(path);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

bool has_a_row(const SheetList& sheets) {
    return std::any_of(sheets.begin(), sheets.end(), [](const Sheet& s) { return !s.rows.empty(); });
}

std::size_t count_rows(const SheetList& sheets) {
    std::size_t n = 0;
    for (const auto& s : sheets) {
        n += s.rows.size();
    }
    return n;
}

bool zip_has_encryption_member(const std::string& path) {
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (za == nullptr) {
        return false;
    }
    std::unique_ptr<zip_t, int (*)(zip_t*)> closer(za, zip_close);
    zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* name = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (name == nullptr) {
            continue;
        }
        std::string_view v(name);
        if (v.find("EncryptedPackage") != std::string_view::npos || v.substr(0, 14) == "EncryptionInfo") {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string _sniff(const std::string& path) {
    std::optional<std::string> head = head_bytes(path);
    if (!head || head->empty()) {
        return "unknown";
    }
    if (head->compare(0, 2, "PK") == 0) {
        return "zip";
    }
    if (*head == OLE2_SIGNATURE) {
        return "ole2";
    }
    if ((*head)[0] == '<') {
        return "markup";
    }
    return "unknown";
}

std::vector<ReaderChoice> choose_readers(std::string_view kind, std::string_view ext) {
    const ReaderChoice xlsx{"xlsx", _read_xlsx};
    const ReaderChoice xls{"xls", _read_xls};
    const ReaderChoice ssml{"spreadsheetml", _read_spreadsheetml};
    const ReaderChoice html{"html", _read_html_tables};
    const ReaderChoice csv{"csv", _read_delimited_text};
    if (kind == "zip") {
        return {xlsx};
    }
    if (kind == "ole2") {
        return {xls};
    }
    if (kind == "markup") {
        return {ssml, html};
    }
    if (ext == ".xlsx" || ext == ".xlsm") {
        return {xlsx, xls, ssml, html, csv};
    }
    if (ext == ".csv" || ext == ".tsv" || ext == ".txt") {
        return {csv, xls, xlsx, ssml, html};
    }
    // Last: some online banks save tab-separated text as ".xls".
    return {xls, xlsx, ssml, html, csv};
}

SheetList read_all_sheets(const std::string& path) {
    // The file is read anew, so whatever it declared before (perhaps before a repair) no longer holds.
    forget_declared_size(path);
    {
        std::lock_guard<std::mutex> lock(state_mutex());
        PROBLEMS_().erase(path);
    }
    // Before any byte is read: a FIFO or a device would block the read forever.
    InputState state = input_state(path_from_utf8(path));
    if (state != InputState::Readable) {
        file_problem(path, input_state_text(state));
        return {};
    }
    std::vector<ReaderChoice> readers = choose_readers(_sniff(path), lower_extension(path));
    bool structure = false;  // some reader found a workbook, perhaps without rows
    std::optional<std::string> refused;
    for (const ReaderChoice& reader : readers) {
        t_note.reset();
        try {
            SheetList sheets = reader.read(path);
            if (has_a_row(sheets)) {
                if (t_note) {
                    file_problem(path, std::move(*t_note));
                }
                t_note.reset();
                return sheets;
            }
            structure = structure || !sheets.empty();
        } catch (const std::exception&) {
            // a reader that fails is passed over like one that found nothing
        }
        if (t_note && !refused) {
            refused = std::move(t_note);
        }
    }
    t_note.reset();
    std::error_code ec;
    if (refused) {
        file_problem(path, std::move(*refused));
    } else if (!structure && std::filesystem::file_size(path_from_utf8(path), ec) > 0 && !ec) {
        file_problem(path, "已损坏");
    }
    return {};
}

std::optional<std::string> read_problem(const std::string& path) {
    std::lock_guard<std::mutex> lock(state_mutex());
    auto& problems = PROBLEMS_();
    if (auto it = problems.find(path); it != problems.end()) {
        return it->second;
    }
    return std::nullopt;
}

void note_read_problem(std::string why) {
    if (!t_note) {
        t_note = std::move(why);
    }
}

std::pair<std::vector<Row>, std::string> read_all(const std::string& path) {
    SheetList sheets = read_all_sheets(path);
    if (sheets.empty()) {
        return {{}, ""};
    }
    return {std::move(sheets.front().rows), std::move(sheets.front().name)};
}

namespace {

std::optional<CacheKey> cache_key(const std::string& path) {
    const std::filesystem::path fs_path = path_from_utf8(path);
    std::error_code ec;
    const auto mtime = std::filesystem::last_write_time(fs_path, ec);
    const std::uintmax_t size = ec ? 0 : std::filesystem::file_size(fs_path, ec);
    if (ec) {
        return std::nullopt;
    }
    CacheKey key;
    std::filesystem::path abs = std::filesystem::absolute(fs_path, ec);
    key.path = ec ? path : path_to_utf8(abs.lexically_normal());
    key.mtime_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(mtime.time_since_epoch()).count();
    key.size = static_cast<std::int64_t>(size);
    return key;
}

}  // namespace

SheetList _take_sheets(const std::string& path) {
    SharedSheets held;
    if (std::optional<CacheKey> key = cache_key(path)) {
        std::lock_guard<std::mutex> lock(state_mutex());
        auto& cache = SHEET_CACHE_();
        if (auto it = cache.entries.find(*key); it != cache.entries.end()) {
            held = std::move(it->second);
            cache.rows -= std::min(cache.rows, count_rows(*held));
            cache.entries.erase(it);
        }
    }
    if (!held) {
        return read_all_sheets(path);
    }
    if (held.use_count() == 1) {
        // The cache made the list as a non-const object and nobody else holds it now.
        return std::move(*const_cast<SheetList*>(held.get()));
    }
    return *held;
}

SharedSheets _read_cached(const std::string& path) {
    std::optional<CacheKey> found = cache_key(path);
    if (!found) {
        return std::make_shared<const SheetList>(read_all_sheets(path));
    }
    const CacheKey& key = *found;
    {
        std::lock_guard<std::mutex> lock(state_mutex());
        auto& cache = SHEET_CACHE_();
        if (auto it = cache.entries.find(key); it != cache.entries.end()) {
            return it->second;
        }
    }
    // Made non-const, so that _take_sheets may move the rows out once it holds the only reference.
    SharedSheets sheets = std::make_shared<SheetList>(read_all_sheets(path));
    {
        std::lock_guard<std::mutex> lock(state_mutex());
        auto& cache = SHEET_CACHE_();
        if (cache.rows < CACHE_MAX_ROWS && cache.entries.emplace(key, sheets).second) {
            cache.rows += count_rows(*sheets);
        }
    }
    return sheets;
}

void clear_sheet_cache() {
    std::lock_guard<std::mutex> lock(state_mutex());
    SHEET_CACHE_().entries.clear();
    SHEET_CACHE_().rows = 0;
}

std::optional<std::int64_t> declared_size(const std::string& path) {
    std::lock_guard<std::mutex> lock(state_mutex());
    auto& declared = DECLARED_();
    if (auto it = declared.find(path); it != declared.end()) {
        return it->second;
    }
    return std::nullopt;
}

void record_declared_size(const std::string& path, std::int64_t cells) {
    std::lock_guard<std::mutex> lock(state_mutex());
    auto [it, inserted] = DECLARED_().emplace(path, cells);
    if (!inserted) {
        it->second = std::max(it->second, cells);
    }
}

void forget_declared_size(const std::string& path) {
    std::lock_guard<std::mutex> lock(state_mutex());
    DECLARED_().erase(path);
}

bool _is_encrypted(const std::string& path) {
    try {
        std::optional<std::string> head = head_bytes(path);
        if (!head) {
            return false;
        }
        if (head->compare(0, 2, "PK") == 0) {
            return zip_has_encryption_member(path);
        }
        if (head->compare(0, 4, OLE2_SIGNATURE.substr(0, 4)) == 0) {
            // A password-protected .xlsx is stored as a compound file with this stream.
            return ole2_has_stream(path, "EncryptedPackage");
        }
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace suiheng::intake
