#pragma once
// The company a book belongs to, as its exports name it: in the title rows above the table
// ("XX有限公司-科目余额表", "编制单位：XX有限公司", "单位名称：XX") or, failing that, in the file
// name ("科目余额表_202406_XX有限公司.xls", "XX有限公司_销售明细_202406.xlsx").

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/sheet.h"

namespace suiheng::recognition {

// The company named in one title text, or none.
std::optional<std::string> company_in_title(std::string_view text);

// The company named in the title rows of `rows` (the rows above the header, at most the first
// eight), or none.
std::optional<std::string> company_in_titles(const std::vector<Row>& rows);

// The first company named in the title rows of the sheets, in sheet order, or none.
std::optional<std::string> company_in_sheets(const SheetList& sheets);

// The company in a file name without its folder and extension, or none: the name is split at
// "_", "-" and spaces; periods (202406, 2024年6月) and report names (科目余额表, 销售明细) are
// passed over; a part with a legal form (有限公司, 商行, 厂 …) wins over the first other part.
std::optional<std::string> company_in_file_stem(std::string_view stem);

// The month a sheet is for, as year × 100 + month (202406; 6 when only the month is written), from
// its name ("6月", "2024年6月", "202406") or the title rows above `header_row` ("2024年6月工资表",
// "所属期间：2024年06月"); 0 when neither names one. Two sheets of one kind in a workbook (May
// and June payroll) are told apart by it.
int sheet_month(std::string_view sheet_name, const std::vector<Row>& rows, int header_row);

// The month named in one text as above, or 0.
int month_in_text(std::string_view text);

}  // namespace suiheng::recognition
