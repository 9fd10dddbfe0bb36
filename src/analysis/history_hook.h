#pragma once
// The driver's side of the import history: the "变化" tab of an import and remembering it once its
// report was written. History never fails an import: a database that cannot be used costs only a
// progress line.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/generators.h"
#include "base/progress.h"
#include "dashboard/report_changes.h"

namespace suiheng::history {
class Store;
}

namespace suiheng::analysis {

// The history database of this process, or none (history off, the default of the core library:
// the desktop program and the CLI switch it on).
void set_history_db(std::optional<std::filesystem::path> db);
std::optional<std::filesystem::path> history_db();

// While alive, marks `paths` as the files of the import analysed on this thread, so that their
// names, sizes and digests are remembered with it. With history on, the digests are worked out on
// a thread of their own while the import runs.
class ImportFilesScope {
public:
    explicit ImportFilesScope(const std::vector<std::string>& paths);
    ~ImportFilesScope();
    ImportFilesScope(const ImportFilesScope&) = delete;
    ImportFilesScope& operator=(const ImportFilesScope&) = delete;

private:
    const void* saved_;
};

// One import's history work: its snapshot (computed once), the company's stored snapshots, the
// tab and the saving.
class HistoryRun {
public:
    HistoryRun(const BestSheets& best, const std::vector<PurchaseSheet>& purchases, const std::string& company,
               const ProgressLog& log);
    ~HistoryRun();

    // The "变化" tab when an earlier period of the company is stored; nullopt otherwise or when
    // history is off.
    std::optional<Section> changes_tab();
    // Stores the import (replacing the same company's entry of the same period).
    void remember();

private:
    bool prepare();

    const BestSheets& best_;
    const std::vector<PurchaseSheet>& purchases_;
    std::string company_;
    const ProgressLog& log_;
    std::unique_ptr<history::Store> store_;
    std::optional<dashboard::changes::Snapshot> now_;
    bool tried_ = false;
};

// The company key imports are grouped by: the company-name entity, or the name itself.
std::string history_company_key(const std::string& company);

}  // namespace suiheng::analysis
