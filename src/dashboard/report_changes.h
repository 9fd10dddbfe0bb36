#pragma once
// What changed since the owner's last import: the figures of one import (a snapshot, stored in the
// import history as versioned JSON) compared with the company's earlier ones. Gives the "变化" tab
// of the combined dashboard and the dashboard regenerated from stored figures.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dashboard/insight_engine.h"
#include "recognition/best_sheets.h"
#include "report_kit/report_ui.h"
#include "reports/report_purchase.h"

namespace suiheng::dashboard::changes {

inline constexpr const char* TAB = "变化";
// The version written into every snapshot; a reader ignores snapshots of a later version.
inline constexpr int SNAPSHOT_VERSION = 1;

// One headline figure of the overview. Money in yuan, rates in percent.
struct Kpi {
    std::string key;    // stable key, e.g. "overdue"
    double value = 0;
};

// One debtor: balance, overdue and overdue more than 21 days, in yuan.
struct ArLine {
    std::string name;
    double bal = 0;
    double over = 0;
    double o21 = 0;
};

// One stock item: amount and the part older than 60 days, in yuan.
struct StockItem {
    std::string name;
    double amt = 0;
    double d60 = 0;
};

// The figures of one import, as remembered.
struct Snapshot {
    std::string period;       // "YYYY-MM"
    std::vector<Kpi> kpis;    // only the areas that were imported
    std::vector<ArLine> ar;   // in sheet order
    std::vector<StockItem> stock;
    std::vector<report_kit::MonthPoint> monthly;
    insight::D d;

    // The KPI of `key`, or nullopt when its area was not imported.
    std::optional<double> kpi(std::string_view key) const;
};

// The latest month ("YYYY-MM") any date column of the recognised sheets reaches, or nullopt; the
// sheet of type `skip` is not read (its months are known already).
std::optional<std::string> latest_month(const recognition::BestSheets& best, std::string_view skip = {});

// The snapshot of an import: every area the overview summarises, through the same definitions.
// Its period is the latest month the books reach, or `fallback` for books without dates.
Snapshot snapshot_of(const recognition::BestSheets& best, const std::vector<reports::purchase::SheetRows>& purchases,
                     const std::string& fallback);

// Snapshot as JSON text, and back; nullopt for text that is not a snapshot this build can read.
std::string to_json(const Snapshot& s);
std::optional<Snapshot> from_json(std::string_view text);

// The last snapshot of `earlier` (oldest first) whose period is before `now`'s, or nullptr.
const Snapshot* previous_of(const Snapshot& now, const std::vector<Snapshot>& earlier);

// Plain findings on what changed between `prev` and `now`, most pressing first.
std::vector<report_kit::Finding> change_findings(const Snapshot& now, const Snapshot& prev);

// The "变化" tab: KPI cards with the previous value and the change, the findings and trend charts
// over `all` (every stored snapshot of the company including `now`, oldest first). nullopt when
// no earlier period is stored.
std::optional<report_kit::Section> section(const Snapshot& now, const std::vector<Snapshot>& all);

// A dashboard page regenerated from stored figures: the overview figures and findings of `now`
// and, when an earlier period is stored, the "变化" tab.
std::string stored_page(const Snapshot& now, const std::vector<Snapshot>& all, const std::string& company,
                        const std::string& imported_at);

}  // namespace suiheng::dashboard::changes
