#pragma once
// A sheet: a name and its rows. Every source (workbook readers, database queries) produces an
// ordered list of sheets and the analysis driver consumes it.

#include <memory>
#include <string>
#include <vector>

#include "base/cell.h"

namespace suiheng {

struct Sheet {
    std::string name;
    std::vector<Row> rows;
    // The workbook counts day numbers from 1904-01-01 (the 1904 date system), not 1899-12-30:
    // a day number in a date column is read with it.
    bool date1904 = false;
};

using SheetList = std::vector<Sheet>;
// Sheet lists handed out by the workbook cache are shared read-only between threads.
using SharedSheets = std::shared_ptr<const SheetList>;

}  // namespace suiheng
