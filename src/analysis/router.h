#pragma once
// The analysis driver: files (or a sheet list) in, one HTML report page out.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/explain.h"
#include "base/progress.h"
#include "base/sheet.h"
#include "intake/source.h"

namespace suiheng::analysis {

inline constexpr int TEMP_KEEP_DAYS = 7;

// Where a report was written and what it is: a report type key, "综合看板", or none.
struct AnalysisResult {
    std::optional<std::string> path;
    std::optional<std::string> type;
};

// Cells one multi-file import keeps in all (each reader also bounds its own file): 40 million cells
// are about 640 MB of cells, so several huge workbooks together stay under about 1 GiB.
inline constexpr std::uint64_t MAX_IMPORT_CELLS = 40'000'000;

// The budget in force: SUIHENG_IMPORT_CELL_BUDGET (a positive whole number, for tests) or
// MAX_IMPORT_CELLS.
std::uint64_t import_cell_budget();

// Several files: sheets merged as "{base}·{sheet}", then routed. Files are read in order until their
// cells together would pass import_cell_budget(); the file that would pass it and every file after
// it are left out, named in one progress line, and the files read are analysed as usual.
AnalysisResult analyze_many(const std::vector<std::string>& paths, const ProgressLog& log);
// One file.
AnalysisResult analyze(const std::string& path, const ProgressLog& log);
// A sheet list with its company name, output folder and label. `origins`, one per sheet when
// given, names the workbook and sheet each came from, so that the owner can correct them.
AnalysisResult analyze_sheets(const SheetList& sheets, const std::string& company, const std::string& out_dir,
                              const std::string& label, const ProgressLog& log,
                              const std::vector<SheetOrigin>& origins = {});
// Any source of sheets (file or database).
AnalysisResult analyze_source(intake::Source& source, const ProgressLog& log);
// Deletes regular files older than `days` directly in the temporary report folder; returns the count.
int purge_temp_reports(int days = TEMP_KEEP_DAYS);

}  // namespace suiheng::analysis
