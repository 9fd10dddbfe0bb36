// Placeholder until the readers land: every reader gives an empty result.
#include "intake/workbook.h"

namespace suiheng::intake {
SheetList read_all_sheets(const std::string&) { return {}; }
}  // namespace suiheng::intake
