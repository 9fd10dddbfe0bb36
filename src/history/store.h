#pragma once
// The import history: one row per company and period in an embedded SQLite database, holding what
// was imported (file names, sizes and SHA-256, never contents) and the dashboard's figures as
// versioned JSON text. The store knows nothing of reports: callers hand it plain texts.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace suiheng::history {

// The schema this build writes. Older databases are migrated on open; a newer one is left alone.
inline constexpr int SCHEMA_VERSION = 1;
// How long a writer waits for another process (the desktop program and the CLI may overlap).
inline constexpr int BUSY_TIMEOUT_MS = 10000;

// One imported file as remembered.
struct FileFact {
    std::string name;  // file name without its folder
    std::uintmax_t size = 0;
    std::string sha256;  // 64 hex digits
};

// One remembered import.
struct Entry {
    long long id = 0;
    std::string company;      // as shown
    std::string company_key;  // the grouping key (company-name entity)
    std::string period;       // "YYYY-MM": the latest month the books cover
    std::string imported_at;  // local time "YYYY-MM-DD HH:MM:SS"
    std::vector<FileFact> files;
    std::string figures;  // JSON text; empty in list()
};

// An open history database. Every write is one transaction; readers see whole imports only.
class Store {
public:
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // The result of opening: a store, or an error text; `notice` tells the owner about a damaged
    // database that was moved aside (the new empty store is open all the same).
    struct Opened {
        std::unique_ptr<Store> store;
        std::string notice;
        std::string error;
    };
    // Opens (creating folder and file when missing) the database at `path`. A file that is not a
    // database or fails its integrity check is renamed to "<name>.damaged-<time>" and a fresh one
    // started. Never throws.
    static Opened open(const std::filesystem::path& path);

    // Saves `e`, replacing the entry of the same company key and period; returns the new id, or
    // 0 on failure (the old entry then stays). `e.id` is ignored.
    long long save(const Entry& e);
    // Every entry without figures: the company imported last first, each company's newest period first.
    std::vector<Entry> list();
    // One entry with its figures.
    std::optional<Entry> get(long long id);
    // The entries of one company with figures, oldest period first.
    std::vector<Entry> company_entries(const std::string& company_key);
    // Removes one entry; false when there was none.
    bool forget(long long id);
    // Removes every entry of a company; returns how many.
    int forget_company(const std::string& company_key);

    // The last SQLite error text (for logs), empty when the last call succeeded.
    const std::string& last_error() const { return error_; }
    const std::filesystem::path& path() const { return path_; }

private:
    Store(sqlite3* db, std::filesystem::path path) : db_(db), path_(std::move(path)) {}

    sqlite3* db_;
    std::filesystem::path path_;
    std::string error_;
};

// Where the history lives unless told otherwise: SUIH_HISTORY_DB when set (a path, or "off" to
// keep no history), else the per-user data folder (APPDATA, XDG_DATA_HOME, ~/.local/share) +
// "穗衡/history.db". nullopt means history is switched off.
std::optional<std::filesystem::path> default_db_path();

// Files as remembered: name, size and SHA-256 of each readable path (unreadable ones are left out).
std::vector<FileFact> file_facts(const std::vector<std::string>& paths);

// The local time now as "YYYY-MM-DD HH:MM:SS".
std::string now_text();

}  // namespace suiheng::history
