// The import history as seen from the driver.

#include "analysis/history_hook.h"

#include <algorithm>
#include <future>
#include <mutex>

#include "history/store.h"
#include "recognition/entity.h"

namespace suiheng::analysis {

namespace {

// Guards db_path, which set_history_db and history_db may touch from different threads.
std::mutex db_mutex;
std::optional<std::filesystem::path> db_path;

// The files of the import on this thread, and their facts once worked out.
struct ImportFiles {
    std::shared_future<std::vector<history::FileFact>> facts;
};
// Per thread, so imports on different threads each see their own files; nested scopes chain
// through saved_.
thread_local const ImportFiles* import_files = nullptr;

void say(const ProgressLog& log, const std::string& line) {
    if (log) {
        log(line);
    }
}

// The month of the import itself, for books without any date (an aging table alone).
std::string this_month() {
    // Keeps the first seven characters of now_text as the period.
    std::string t = history::now_text();
    return t.substr(0, 7);
}

}  // namespace

void set_history_db(std::optional<std::filesystem::path> db) {
    std::lock_guard<std::mutex> lock(db_mutex);
    db_path = std::move(db);
}

std::optional<std::filesystem::path> history_db() {
    std::lock_guard<std::mutex> lock(db_mutex);
    return db_path;
}

// Remembers the outer scope's pointer so the destructor can restore it, which means scopes must
// end in reverse order. With history off, facts stays an invalid future, which remember tests with
// valid().
ImportFilesScope::ImportFilesScope(const std::vector<std::string>& paths) : saved_(import_files) {
    auto* files = new ImportFiles;
    if (history_db()) {
        // Hashing a large workbook costs about a tenth of its import: it overlaps the analysis.
        files->facts = std::async(std::launch::async, history::file_facts, paths).share();
    }
    import_files = files;
}

ImportFilesScope::~ImportFilesScope() {
    const ImportFiles* files = import_files;
    // Restored before the delete, so this thread never points at a freed object.
    import_files = static_cast<const ImportFiles*>(saved_);
    delete files;  // waits for the digests when they are still being worked out
}

std::string history_company_key(const std::string& company) {
    std::string key = recognition::entity_key(company);
    // Falls back to the raw name when entity_key gives nothing, so every company still has a key.
    return key.empty() ? company : key;
}

HistoryRun::HistoryRun(const BestSheets& best, const std::vector<PurchaseSheet>& purchases, const std::string& company,
                       const ProgressLog& log)
    : best_(best), purchases_(purchases), company_(company), log_(log) {}

HistoryRun::~HistoryRun() = default;

// Runs its body at most once; later calls repeat the first outcome. It fails without a database
// path or with no recognised sheets, and it logs the store's notice even when opening succeeds.
bool HistoryRun::prepare() {
    if (tried_) {
        return store_ != nullptr && now_.has_value();
    }
    tried_ = true;
    std::optional<std::filesystem::path> path = history_db();
    if (!path || best_.entries.empty()) {
        return false;
    }
    history::Store::Opened opened = history::Store::open(*path);
    if (!opened.notice.empty()) {
        say(log_, "⚠ " + opened.notice);
    }
    if (!opened.store) {
        say(log_, "（历史记录不可用：" + opened.error + "）");
        return false;
    }
    store_ = std::move(opened.store);
    std::vector<reports::purchase::SheetRows> sheets;
    for (const PurchaseSheet& p : purchases_) {
        sheets.push_back({p.name, p.rows});
    }
    // The snapshot is computed only here and shared by changes_tab and remember.
    now_ = dashboard::changes::snapshot_of(best_, sheets, this_month());
    return true;
}

std::optional<Section> HistoryRun::changes_tab() {
    if (!prepare()) {
        return std::nullopt;
    }
    std::vector<dashboard::changes::Snapshot> all;
    for (const history::Entry& e : store_->company_entries(history_company_key(company_))) {
        // An entry for the same period is skipped.
        if (e.period == now_->period) {
            continue;  // this import replaces it
        }
        if (std::optional<dashboard::changes::Snapshot> s = dashboard::changes::from_json(e.figures)) {
            all.push_back(std::move(*s));
        }
    }
    all.push_back(*now_);
    // Sorts by comparing period strings; stable_sort keeps the store's order among equal periods.
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.period < b.period; });
    return dashboard::changes::section(*now_, all);
}

void HistoryRun::remember() {
    if (!prepare()) {
        return;
    }
    history::Entry e;
    e.company = company_;
    e.company_key = history_company_key(company_);
    e.period = now_->period;
    e.imported_at = history::now_text();
    // get blocks until hashing finishes; a shared_future may be read more than once.
    if (import_files != nullptr && import_files->facts.valid()) {
        e.files = import_files->facts.get();
    }
    e.figures = dashboard::changes::to_json(*now_);
    // A return of 0 counts as failure and costs only a log line.
    if (store_->save(e) == 0) {
        say(log_, "（历史记录未能保存：" + store_->last_error() + "）");
        return;
    }
    say(log_, "已记入本机历史记录（" + e.period + "）");
}

}  // namespace suiheng::analysis
