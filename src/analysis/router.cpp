// Placeholder until the driver lands: nothing is analysed yet.
#include "analysis/router.h"

namespace suiheng::analysis {
AnalysisResult analyze_many(const std::vector<std::string>&, const ProgressLog&) { return {}; }
AnalysisResult analyze(const std::string&, const ProgressLog&) { return {}; }
AnalysisResult analyze_sheets(const SheetList&, const std::string&, const std::string&, const std::string&,
                              const ProgressLog&) {
    return {};
}
int purge_temp_reports(int) { return 0; }
}  // namespace suiheng::analysis
