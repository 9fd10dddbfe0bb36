// The import history in SQLite: WAL mode so the desktop program and the CLI can read while the
// other writes, a busy time-out so they wait rather than fail, and one transaction per change.

#include "history/store.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/fs_path.h"
#include "base/sha256.h"

namespace fs = std::filesystem;

namespace suiheng::history {

namespace {

// One prepared statement, finalised on every path out.
class Stmt {
public:
    // Records whether the prepare succeeded; a length of -1 makes SQLite read the SQL up to its
    // terminating NUL.
    Stmt(sqlite3* db, const char* sql) { prepared_ = sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) == SQLITE_OK; }
    // Runs on every path out, including a failed prepare, because sqlite3_finalize on a null
    // statement does nothing.
    ~Stmt() { sqlite3_finalize(st_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    // Both are checked because SQL of only whitespace or comments prepares with SQLITE_OK yet
    // leaves a null statement.
    bool ok() const { return prepared_ && st_ != nullptr; }
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary such as files_json(...) in save
    // may be destroyed before step runs; indexes start at 1.
    void bind(int i, const std::string& s) { sqlite3_bind_text(st_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT); }
    void bind(int i, long long v) { sqlite3_bind_int64(st_, i, v); }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return sqlite3_step(st_); }
    std::string text(int col) const {
        const unsigned char* p = sqlite3_column_text(st_, col);
        // The text is fetched before the byte count so the count matches the converted text, and
        // the count keeps any embedded NUL; a NULL column gives "".
        return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(st_, col)))
                 : std::string();
    }
    long long integer(int col) const { return sqlite3_column_int64(st_, col); }

private:
    sqlite3_stmt* st_ = nullptr;
    bool prepared_ = false;
};

// Any error message is left on the handle, where callers read it through sqlite3_errmsg.
bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

int user_version(sqlite3* db) {
    Stmt st(db, "PRAGMA user_version");
    return st.ok() && st.step() == SQLITE_ROW ? static_cast<int>(st.integer(0)) : -1;
}

// Each step takes the schema from version i to i + 1; a new version appends one.
const char* const MIGRATIONS[] = {
    "CREATE TABLE imports ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " company TEXT NOT NULL,"
    " company_key TEXT NOT NULL,"
    " period TEXT NOT NULL,"
    " imported_at TEXT NOT NULL,"
    " files TEXT NOT NULL,"
    " figures TEXT NOT NULL,"
    " UNIQUE(company_key, period));"
    "CREATE INDEX imports_company ON imports(company_key, period);",
};
// Ties the step count to SCHEMA_VERSION: adding a version without its step, or a step without
// raising the version, fails to compile.
static_assert(std::size(MIGRATIONS) == SCHEMA_VERSION);

// Brings the schema to SCHEMA_VERSION inside one write transaction, so two processes opening a
// new file at once do not both create it. Returns "" or an error text.
std::string migrate(sqlite3* db) {
    // The fast path takes no write lock when the schema is already current.
    if (user_version(db) == SCHEMA_VERSION) {
        return "";
    }
    // IMMEDIATE takes the write lock at once; a second opener waits here under the busy time-out.
    if (!exec(db, "BEGIN IMMEDIATE")) {
        return sqlite3_errmsg(db);
    }
    // Read again under the lock, since another process may have migrated in between: if both saw
    // 0, the later one now reads 1 and runs no step.
    int v = user_version(db);
    // A newer schema is rolled back untouched rather than being downgraded.
    if (v > SCHEMA_VERSION) {
        exec(db, "ROLLBACK");
        return "历史记录由更新版本的穗衡写入，本版本不改动它";
    }
    // Runs the steps from v to SCHEMA_VERSION − 1; from 0 with SCHEMA_VERSION 1 that is
    // MIGRATIONS[0] alone.
    for (; v >= 0 && v < SCHEMA_VERSION; ++v) {
        if (!exec(db, MIGRATIONS[v])) {
            std::string err = sqlite3_errmsg(db);
            exec(db, "ROLLBACK");
            return err;
        }
    }
    // The version is set inside the same transaction, so the schema and its number commit together
    // or not at all.
    std::string set = "PRAGMA user_version=" + std::to_string(SCHEMA_VERSION);
    if (!exec(db, set.c_str()) || !exec(db, "COMMIT")) {
        std::string err = sqlite3_errmsg(db);
        exec(db, "ROLLBACK");
        return err;
    }
    return "";
}

// Opens and checks the file; a null handle with `damaged` set means the file is not a usable
// database, with `error` set that it could not be opened at all.
sqlite3* open_checked(const fs::path& path, bool& damaged, std::string& error) {
    damaged = false;
    sqlite3* db = nullptr;
    // SQLITE_OPEN_CREATE turns a missing file into a new empty database.
    int rc = sqlite3_open_v2(path_to_utf8(path).c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // The open can still hand back a handle on failure; its message is copied before the
        // close.
        error = db ? sqlite3_errmsg(db) : "无法打开历史记录";
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, BUSY_TIMEOUT_MS);
    // With extended codes off, step results compare directly with the primary SQLITE_NOTADB and
    // SQLITE_CORRUPT.
    sqlite3_extended_result_codes(db, 0);
    // Garbage shows itself at the first read: journal_mode reads the header.
    Stmt mode(db, "PRAGMA journal_mode=WAL");
    int step = mode.ok() ? mode.step() : sqlite3_errcode(db);
    // Only these two codes mean damage; any other outcome goes on to the integrity check.
    if (step == SQLITE_NOTADB || step == SQLITE_CORRUPT) {
        damaged = true;
        sqlite3_close(db);
        return nullptr;
    }
    Stmt check(db, "PRAGMA quick_check");
    int crc = check.ok() ? check.step() : sqlite3_errcode(db);
    // quick_check yields a first row of "ok" for a sound file; any other text in that row means
    // damage.
    if (crc == SQLITE_NOTADB || crc == SQLITE_CORRUPT || (crc == SQLITE_ROW && check.text(0) != "ok")) {
        damaged = true;
        sqlite3_close(db);
        return nullptr;
    }
    // Other failures, such as a busy or I/O error, count as errors rather than damage, so the file
    // is not moved aside.
    if (crc != SQLITE_ROW) {
        error = sqlite3_errmsg(db);
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

// Replaces each space with '-' and each colon with '.', so the time can be used in a file name.
std::string stamp() {
    std::string t = now_text();
    for (char& c : t) {
        if (c == ' ' || c == ':') {
            c = c == ' ' ? '-' : '.';
        }
    }
    return t;
}

std::string files_json(const std::vector<FileFact>& files) {
    nlohmann::json arr = nlohmann::json::array();
    for (const FileFact& f : files) {
        arr.push_back({{"name", f.name}, {"size", f.size}, {"sha256", f.sha256}});
    }
    return arr.dump();
}

// parse is called with exceptions off, so unreadable text gives a non-array and an empty result;
// elements that are not objects are skipped, and a missing key reads as "" or 0.
std::vector<FileFact> files_from(const std::string& text) {
    std::vector<FileFact> out;
    nlohmann::json arr = nlohmann::json::parse(text, nullptr, false);
    if (!arr.is_array()) {
        return out;
    }
    for (const auto& f : arr) {
        if (!f.is_object()) {
            continue;
        }
        FileFact fact;
        fact.name = f.value("name", "");
        fact.size = f.value("size", std::uintmax_t{0});
        fact.sha256 = f.value("sha256", "");
        out.push_back(std::move(fact));
    }
    return out;
}

// entry_of reads these columns by position 0–5, with figures at 6 only when a query appends it
// after them.
constexpr const char* COLS = "id, company, company_key, period, imported_at, files";

Entry entry_of(const Stmt& st, bool with_figures) {
    Entry e;
    e.id = st.integer(0);
    e.company = st.text(1);
    e.company_key = st.text(2);
    e.period = st.text(3);
    e.imported_at = st.text(4);
    e.files = files_from(st.text(5));
    if (with_figures) {
        e.figures = st.text(6);
    }
    return e;
}

}  // namespace

Store::~Store() { sqlite3_close(db_); }

Store::Opened Store::open(const fs::path& path) {
    Opened out;
    std::error_code ec;
    // The folder is created and restricted to its owner only when it is missing; errors land in ec
    // and do not stop the open.
    if (path.has_parent_path() && !fs::exists(path.parent_path(), ec)) {
        fs::create_directories(path.parent_path(), ec);
        // Figures of the company's books: the folder is the user's alone.
        fs::permissions(path.parent_path(), fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    bool damaged = false;
    sqlite3* db = open_checked(path, damaged, out.error);
    // A damaged file is renamed with a time suffix, then a fresh database is opened at the same
    // path.
    if (damaged) {
        fs::path aside = path;
        aside += ".damaged-" + stamp();
        fs::rename(path, aside, ec);
        // If the rename fails, the call returns an error and no store, since a new file cannot be
        // started at that path.
        if (ec) {
            out.error = "历史记录文件已损坏，且无法移开：" + ec.message();
            return out;
        }
        // The old WAL and shared-memory files belong to the damaged database and are removed so
        // the new file starts with neither.
        for (const char* suffix : {"-wal", "-shm"}) {
            fs::path side = path;
            side += suffix;
            fs::remove(side, ec);
        }
        out.notice = "历史记录文件已损坏，已另存为「" + path_to_utf8(aside.filename()) + "」，并新建了一份";
        // Cleared so that only the second open decides whether an error is reported.
        out.error.clear();
        db = open_checked(path, damaged, out.error);
    }
    if (db == nullptr) {
        // A null handle with no text, as when the second open also finds damage, still gets a
        // message.
        if (out.error.empty()) {
            out.error = "历史记录无法打开";
        }
        return out;
    }
    if (std::string err = migrate(db); !err.empty()) {
        sqlite3_close(db);
        out.error = err;
        return out;
    }
    // new is used because the constructor is private.
    out.store.reset(new Store(db, path));
    return out;
}

long long Store::save(const Entry& e) {
    error_.clear();
    // The delete and the insert share one immediate transaction, so readers never see the period
    // missing and a failure keeps the old row.
    if (!exec(db_, "BEGIN IMMEDIATE")) {
        error_ = sqlite3_errmsg(db_);
        return 0;
    }
    // Deleting and then inserting gives a replaced entry a new, highest id, which list uses to put
    // this company first.
    Stmt del(db_, "DELETE FROM imports WHERE company_key = ?1 AND period = ?2");
    Stmt ins(db_,
             "INSERT INTO imports (company, company_key, period, imported_at, files, figures) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    bool ok = del.ok() && ins.ok();
    if (ok) {
        del.bind(1, e.company_key);
        del.bind(2, e.period);
        ok = del.step() == SQLITE_DONE;
    }
    if (ok) {
        ins.bind(1, e.company);
        ins.bind(2, e.company_key);
        ins.bind(3, e.period);
        ins.bind(4, e.imported_at);
        ins.bind(5, files_json(e.files));
        ins.bind(6, e.figures);
        ok = ins.step() == SQLITE_DONE;
    }
    // Read before COMMIT on this connection; it is the id of the insert just made.
    long long id = ok ? sqlite3_last_insert_rowid(db_) : 0;
    // Any failure, including a failed COMMIT, rolls everything back and returns 0.
    if (!ok || !exec(db_, "COMMIT")) {
        error_ = sqlite3_errmsg(db_);
        exec(db_, "ROLLBACK");
        return 0;
    }
    return id;
}

std::vector<Entry> Store::list() {
    error_.clear();
    std::vector<Entry> out;
    // Companies are ordered by their highest id (the latest save), then by period as "YYYY-MM"
    // text, which sorts by time, then by id; if A holds ids 1 and 2 and B holds 3, B's rows come
    // first.
    Stmt st(db_, (std::string("SELECT ") + COLS + " FROM imports ORDER BY (SELECT MAX(id) FROM imports i2 WHERE i2.company_key = imports.company_key) DESC,"
                                     " period DESC, id DESC").c_str());
    while (st.ok() && st.step() == SQLITE_ROW) {
        out.push_back(entry_of(st, false));
    }
    return out;
}

std::optional<Entry> Store::get(long long id) {
    error_.clear();
    Stmt st(db_, (std::string("SELECT ") + COLS + ", figures FROM imports WHERE id = ?1").c_str());
    if (!st.ok()) {
        error_ = sqlite3_errmsg(db_);
        return std::nullopt;
    }
    st.bind(1, id);
    // No such id gives nullopt with last_error empty, which tells it apart from a failed prepare.
    if (st.step() != SQLITE_ROW) {
        return std::nullopt;
    }
    return entry_of(st, true);
}

std::vector<Entry> Store::company_entries(const std::string& company_key) {
    error_.clear();
    std::vector<Entry> out;
    // The unique key on company_key and period allows at most one row per period, so the id only
    // orders rows in equal periods.
    Stmt st(db_, (std::string("SELECT ") + COLS + ", figures FROM imports WHERE company_key = ?1 ORDER BY period, id")
                     .c_str());
    if (!st.ok()) {
        error_ = sqlite3_errmsg(db_);
        return out;
    }
    st.bind(1, company_key);
    while (st.step() == SQLITE_ROW) {
        out.push_back(entry_of(st, true));
    }
    return out;
}

bool Store::forget(long long id) {
    error_.clear();
    Stmt st(db_, "DELETE FROM imports WHERE id = ?1");
    if (!st.ok()) {
        error_ = sqlite3_errmsg(db_);
        return false;
    }
    st.bind(1, id);
    if (st.step() != SQLITE_DONE) {
        error_ = sqlite3_errmsg(db_);
        return false;
    }
    // sqlite3_changes counts the rows of this DELETE, so an absent id gives false with last_error
    // empty.
    return sqlite3_changes(db_) > 0;
}

int Store::forget_company(const std::string& company_key) {
    error_.clear();
    Stmt st(db_, "DELETE FROM imports WHERE company_key = ?1");
    if (!st.ok()) {
        error_ = sqlite3_errmsg(db_);
        return 0;
    }
    st.bind(1, company_key);
    if (st.step() != SQLITE_DONE) {
        error_ = sqlite3_errmsg(db_);
        return 0;
    }
    // 0 means either no entries or a failure; last_error tells the two apart.
    return sqlite3_changes(db_);
}

std::optional<fs::path> default_db_path() {
    // An empty variable counts as unset; "off" or "0" switches history off instead of naming a
    // file.
    if (const char* v = std::getenv("SUIH_HISTORY_DB"); v != nullptr && *v != '\0') {
        std::string s = v;
        if (s == "off" || s == "0") {
            return std::nullopt;
        }
        return path_from_utf8(s);
    }
    // The desktop program's own data folder rule (APPDATA first, so tests and Windows agree).
    fs::path base;
    // Tried in this order; when none is set there is no folder, and history is off.
    if (const char* a = std::getenv("APPDATA"); a != nullptr && *a != '\0') {
        base = path_from_utf8(a);
    } else if (const char* x = std::getenv("XDG_DATA_HOME"); x != nullptr && *x != '\0') {
        base = path_from_utf8(x);
    } else if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') {
        base = path_from_utf8(h) / ".local" / "share";
    } else {
        return std::nullopt;
    }
    return base / path_from_utf8("穗衡") / "history.db";
}

std::vector<FileFact> file_facts(const std::vector<std::string>& paths) {
    std::vector<FileFact> out;
    for (const std::string& p : paths) {
        // Unreadable paths are skipped, so the result can be shorter than the input and its
        // positions need not match the input's.
        std::ifstream in(path_from_utf8(p), std::ios::binary);
        if (!in) {
            continue;
        }
        Sha256 h;
        std::uintmax_t size = 0;
        // Read in 64 KiB chunks; the size is the count of bytes read, not a file-system query.
        std::string buf(1 << 16, '\0');
        while (in) {
            in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
            std::streamsize got = in.gcount();
            // A read at end of file gets 0 bytes and ends the loop.
            if (got <= 0) {
                break;
            }
            h.update(std::string_view(buf.data(), static_cast<std::size_t>(got)));
            size += static_cast<std::uintmax_t>(got);
        }
        // Two lowercase hex digits per byte, high nibble first, so the 32-byte SHA-256 digest
        // becomes 64 characters.
        static const char* HEX = "0123456789abcdef";
        std::string hex;
        for (std::uint8_t b : h.finish()) {
            hex += HEX[b >> 4];
            hex += HEX[b & 15];
        }
        out.push_back({utf8_filename(p), size, hex});
    }
    return out;
}

std::string now_text() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
#ifdef _WIN32
    // The reentrant local-time call differs by platform, and the argument order of the two is
    // reversed.
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    char buf[32];
    // The 19-character result plus its NUL fits in the 32-byte buffer.
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

}  // namespace suiheng::history
