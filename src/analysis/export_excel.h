#pragma once
// The table export: the tables a report page collected, written as an .xlsx workbook whose
// displayed numbers are real numbers again, so that the owner can sum and pivot them.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace suiheng::analysis {

// One table of a report page as its script hands it over: wanted sheet title, header cells
// (may be empty) and body rows of displayed texts (a null cell is absent text).
struct ExportTable {
    std::string name;
    std::vector<std::string> headers;
    std::vector<std::vector<std::optional<std::string>>> rows;
};

// What one exported cell holds: text, or a number written without a number format.
using ExportValue = std::variant<std::string, double>;

// The tables of the page's `tables` argument; anything that is not a list gives none. A table's
// missing parts read as empty; a cell that is not text is taken by its JSON text (null stays null).
std::vector<ExportTable> export_tables_from_json(const nlohmann::json& tables);

// A displayed cell text turned back into a number where it can: thousands separators, "¥",
// a trailing "%" (divides by 100) and accounting parentheses (negates) are understood; dashes and
// blanks give empty text; anything else stays the trimmed text.
ExportValue _cell_value(const std::optional<std::string>& v);

// The sheet names for `wanted` titles in order: forbidden characters replaced by "_", cut to 28
// characters, "表" when empty, repeats numbered 2, 3, ... (compared ignoring ASCII case).
std::vector<std::string> export_sheet_names(const std::vector<std::string>& wanted);

// The width of a column whose longest value is `chars` characters long: min(max(chars + 2, 10), 42).
double export_column_width(std::size_t chars);

// `chosen` with ".xlsx" appended unless it already ends so (ignoring case).
std::string export_path(std::string_view chosen);

// Writes `tables` as a workbook at `path` (replacing a file there): one sheet per table, the
// header row bold, column widths by the longest value; a text over Excel's 32,767 characters is
// cut and ends in "…（已截断）". The file is made in a private folder beside `path` and renamed
// over it, so a failure leaves `path` as it was. nullopt on success, else the failure in Chinese.
std::optional<std::string> write_export_workbook(const std::vector<ExportTable>& tables, const std::string& path);

}  // namespace suiheng::analysis
