#pragma once
// "识别说明": why each sheet was taken for what it is. One record per sheet (type, how sure, header
// row, each standard field with its column and score, the runner-up types, rows left out), shown
// folded on every report page, on the verdict card, on the recognition page and by the CLI.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/sheet.h"
#include "recognition/cleaning.h"
#include "templates/templates.h"

namespace suiheng::analysis {

// Where a sheet of an analysis came from: its workbook and its name there. A database source has
// no file, and its sheets cannot be corrected.
struct SheetOrigin {
    std::string file;
    std::string sheet;
};

struct RunnerUp {
    std::string type;
    int key_hits = 0;  // key fields found
    int key_total = 0;
    int fields = 0;    // fields found at all
    bool context = false;
};

struct SheetExplanation {
    SheetOrigin origin;
    std::string shown;                 // the sheet's name in the analysis ("文件·表" when merged)
    std::optional<std::string> type;   // accepted type
    std::string best_type;             // best-ranked type, also when not accepted
    int confidence = 0;                // percent
    std::string confidence_why;        // "关键列认出 2/3" or "你指定的"
    int header_pick = -1;              // header row as detection names it (0-based), -1 none
    int header_first = -1;             // first and last sheet row (0-based) of the header
    int header_last = -1;
    std::vector<recognition::FieldMapping> fields;
    std::vector<RunnerUp> runners_up;  // at most three, best first
    // What the cleaning step did, counted by that step itself so the figures match the note on
    // the report page ("已跳过 N 行合计/小计"); absent when no column was mapped.
    std::optional<recognition::CleaningStats> cleaning;
    templates::Source source = templates::Source::Auto;
    std::string note;                  // template note or fallback note
};

// The explanation of one sheet recognised as `rec` (rows: the whole sheet).
SheetExplanation explain_sheet(const std::vector<Row>& rows, const templates::Recognised& rec, SheetOrigin origin,
                               std::string shown);

// Every sheet of the workbook `path` that has rows, recognised with `lib`.
std::vector<SheetExplanation> explain_file(const std::string& path, const templates::Library& lib);

// One sheet's explanation as HTML; with `fix_button`, a "纠正识别" button when it can be corrected.
std::string sheet_explanation_html(const SheetExplanation& e, bool fix_button);

// The folded block for a report page ("识别说明"), with a "纠正识别" button per sheet that can be
// corrected; "" for no sheets. Every text from the workbook is escaped.
std::string explanation_html(const std::vector<SheetExplanation>& sheets);

// The same as plain text lines, for the command line.
std::string explanation_text(const std::vector<SheetExplanation>& sheets);

// The same as a JSON record, for the verdict card.
nlohmann::json explanation_json(const std::vector<SheetExplanation>& sheets);

// `html` with `fragment` placed before the page footer (or the end of the body).
std::string with_fragment(std::string html, const std::string& fragment);

}  // namespace suiheng::analysis
