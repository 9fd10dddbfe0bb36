// Temporary: empty readers until the .xlsx reader lands. Delete this file then.
#include "intake/workbook.h"

namespace suiheng::intake {
SheetList _read_xlsx(const std::string&) { return {}; }
}  // namespace suiheng::intake
