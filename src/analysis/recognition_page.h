#pragma once
// The recognition page: shown when no report could be made, and when the owner asks to correct a
// recognition from "识别说明". Per sheet it explains what was recognised and offers the
// correction form (type, header row, the column of each standard field, "保存并重新分析").

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/explain.h"

namespace suiheng::analysis {

struct RecognitionSheet {
    SheetExplanation explained;
    const std::vector<Row>* rows = nullptr;  // the whole sheet
};

struct RecognitionView {
    std::string label;                    // what was imported (file name or "3个文件")
    std::vector<RecognitionSheet> sheets;
    std::vector<std::string> paths;       // the files analysed again after a save
    std::string focus;                    // shown name of the sheet opened first; empty: the first
    bool asked = false;                   // opened from "识别说明" rather than after a failed import
};

// The whole page. Every text from the workbook is escaped; the form's data travel as JSON in a
// non-executable script element.
std::string _recognition_page(const RecognitionView& view);

// The form's data for one sheet: header-row choices with their composed header texts and a few
// sample values per column, the current type and the suggested column of every field per type.
nlohmann::json correction_data(const RecognitionSheet& sheet);

// The report types the form offers, with their fields: shown name, required, what is lacking
// without it.
nlohmann::json type_choices();

// Display name of a standard field ("customer" -> "客户"), never the internal key.
std::string field_display_name(const std::string& field);

}  // namespace suiheng::analysis
