#pragma once
// A source of sheets for the analysis driver: a workbook file or an ERP database. Downstream code
// never learns which.

#include <string>

#include "base/fs_path.h"
#include "base/paths.h"
#include "base/sheet.h"

namespace suiheng::intake {

class Source {
public:
    virtual ~Source() = default;
    // Shown on pages and used as detection context.
    virtual std::string label() const { return "未知来源"; }
    // Used in titles and file names.
    virtual std::string company() const { return "某公司"; }
    // The sheet list; an empty list when nothing could be read.
    virtual SheetList sheets() = 0;
    // Output folder; a database has no source folder, so the temporary report folder by default.
    virtual std::string out_dir() const { return path_to_utf8(ensure_temp_report_dir()); }
    // The workbook the sheets were read from, so that the owner can correct their recognition;
    // empty for a source that is no file.
    virtual std::string file_path() const { return {}; }
};

}  // namespace suiheng::intake
