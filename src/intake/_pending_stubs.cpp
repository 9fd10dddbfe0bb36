// Temporary: empty readers until the .xlsx and .xls readers land. Delete this file then.
#include "intake/workbook.h"

namespace suiheng::intake {
SheetList _read_xlsx(const std::string&) { return {}; }
SheetList _read_xls(const std::string&) { return {}; }
}  // namespace suiheng::intake
