#pragma once
// The analysis driver: files (or a sheet list) in, one HTML report page out.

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

// Several files: sheets merged as "{base}·{sheet}", then routed.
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
