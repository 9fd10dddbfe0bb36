#pragma once
// Builds .xlsx packages from raw XML parts for reader tests: the package relationships,
// workbook, its relationships and content types are generated; sheets, styles and the
// shared-string table are given as XML.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zip_writer.h"

namespace suiheng::testing {

struct XlsxSheetPart {
    XlsxSheetPart(std::string name_, std::string xml_, std::string state_ = "", bool chart_ = false)
        : name(std::move(name_)), xml(std::move(xml_)), state(std::move(state_)), chart(chart_) {}
    std::string name;
    std::string xml;             // the whole worksheet part (see worksheet_xml)
    std::string state;           // "", "hidden" or "veryHidden"
    bool chart = false;          // a chart sheet relationship instead of a worksheet
};

struct XlsxBook {
    std::vector<XlsxSheetPart> sheets;
    std::string styles;          // styles.xml, none when empty
    std::string shared_strings;  // sharedStrings.xml, none when empty
    bool date1904 = false;
    std::string workbook_tail;   // XML written after </sheets> (extension lists)
    bool absolute_targets = false;  // "/xl/worksheets/..." instead of "worksheets/..."
    bool reverse_members = false;   // write the members in reverse order
};

// A worksheet part around `sheet_data` (the rows); `dimension` adds <dimension ref=.../>.
std::string worksheet_xml(std::string_view sheet_data, std::string_view dimension = "");

// A stylesheet whose cellXfs use the given number format ids, plus custom formats
// (id, code) in numFmts.
std::string styles_xml(const std::vector<int>& xf_formats,
                       const std::vector<std::pair<int, std::string>>& custom = {});

// A shared-string table of plain texts.
std::string shared_strings_xml(const std::vector<std::string>& texts);

// The members of the package (workbook at xl/workbook.xml, sheets at xl/worksheets/sheetN.xml).
std::vector<ZipMember> xlsx_members(const XlsxBook& book);

}  // namespace suiheng::testing
