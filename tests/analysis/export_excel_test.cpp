/*
 * Tests for the Excel export: how a displayed text becomes a number or stays text, how sheet
 * names, column widths and the file ending are chosen, how tables are read from JSON, and what
 * write_export_workbook produces. The workbook tests write a file, read it back through intake's
 * xlsx reader, and open the raw package to look at its XML. Boldness is traced along the package's
 * own chain: the cell's s attribute picks an xf in cellXfs, its fontId picks a font in fonts, and
 * that font is bold when it holds <b/>.
 */
#include "analysis/export_excel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>

#include "intake/workbook.h"
#include "intake/zip_archive.h"
#include "report_kit/report_ui.h"
#include "base/fs_path.h"

namespace fs = std::filesystem;
using suiheng::Cell;
using suiheng::analysis::_cell_value;
using suiheng::analysis::ExportTable;
using suiheng::analysis::ExportValue;

namespace {

// Any folder left by an earlier run is removed first, so stale files cannot make a test pass. The
// name is fixed per test, so each test needs its own name.
fs::path fresh_dir(const std::string& name) {
    fs::path dir = fs::temp_directory_path() / ("suiheng_export_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Binary mode keeps the zip bytes unchanged. A file that cannot be opened reads as an empty
// string.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// One member of the written .xlsx package.
std::string member(const std::string& bytes, const std::string& name) {
    // Gives an empty string when the bytes are not a zip package or the member is absent. A read
    // is capped at 1 << 24 bytes, and a failed read also gives an empty string.
    auto zip = suiheng::intake::ZipArchive::open(bytes);
    if (!zip) {
        return {};
    }
    std::int64_t i = zip->find(name);
    return i < 0 ? std::string() : zip->read(i, 1 << 24).value_or("");
}

// The n-th (0-based) `<tag ...>` element inside the first `<list>` block, up to its end.
std::string nth_element(const std::string& xml, const std::string& list, const std::string& tag, int n) {
    std::size_t from = xml.find("<" + list);
    // When the list is absent, the search starts at 0, but the check below then returns empty
    // anyway.
    std::size_t to = xml.find("</" + list + ">", from == std::string::npos ? 0 : from);
    if (from == std::string::npos || to == std::string::npos) {
        return {};
    }
    std::string block = xml.substr(from, to - from);
    // The [ >/] after the tag name keeps "<font" from matching "<fonts". The lazy match ends at
    // the first "/>" or closing tag after the opening.
    std::regex element("<" + tag + "[ >/][\\s\\S]*?(/>|</" + tag + ">)");
    int k = 0;
    for (auto it = std::sregex_iterator(block.begin(), block.end(), element); it != std::sregex_iterator(); ++it) {
        // Counts matches in order. A block with fewer than n + 1 elements gives an empty string.
        if (k++ == n) {
            return it->str();
        }
    }
    return {};
}

std::string attr(const std::string& element, const std::string& name) {
    std::smatch m;
    // The leading space makes "s" match only an attribute named exactly s, not the tail of a
    // longer name such as fontId.
    if (std::regex_search(element, m, std::regex(" " + name + "=\"([^\"]*)\""))) {
        return m[1];
    }
    return {};
}

// True when cell `ref` of the sheet XML is styled with a bold font.
bool cell_is_bold(const std::string& sheet_xml, const std::string& styles_xml, const std::string& ref) {
    std::smatch m;
    // The closing quote after the ref keeps "A1" from matching "A10".
    if (!std::regex_search(sheet_xml, m, std::regex("<c r=\"" + ref + "\"[^>]*>"))) {
        return false;
    }
    std::string style = attr(m[0], "s");
    // A cell with no s attribute uses xf 0. Likewise, an xf with no fontId is read as font 0.
    int xf = style.empty() ? 0 : std::stoi(style);
    std::string font_id = attr(nth_element(styles_xml, "cellXfs", "xf", xf), "fontId");
    std::string font = nth_element(styles_xml, "fonts", "font", font_id.empty() ? 0 : std::stoi(font_id));
    return font.find("<b/>") != std::string::npos;
}

// Widths of the <col> elements by 1-based column, as Excel shows them (the file adds padding).
std::map<int, int> column_widths(const std::string& sheet_xml) {
    std::map<int, int> out;
    std::regex col("<col [^>]*>");
    for (auto it = std::sregex_iterator(sheet_xml.begin(), sheet_xml.end(), col); it != std::sregex_iterator(); ++it) {
        std::string e = it->str();
        // Every column in the min..max span gets the same width. The width is floored, so a width
        // attribute of 12.7 would read as 12.
        int lo = std::stoi(attr(e, "min")), hi = std::stoi(attr(e, "max"));
        for (int c = lo; c <= hi; ++c) {
            out[c] = static_cast<int>(std::floor(std::stod(attr(e, "width"))));
        }
    }
    return out;
}

// Used only in failure messages. It tells a number 1 apart from the text '1', which would
// otherwise print alike.
std::string show(const ExportValue& v) {
    if (const double* d = std::get_if<double>(&v)) {
        return "number " + std::to_string(*d);
    }
    return "text '" + std::get<std::string>(v) + "'";
}

}  // namespace

// Parentheses, full-width parentheses and a leading minus each negate, so "(-5)" gives 5. A
// percent sign divides by 100. Currency signs, commas and spaces are dropped. Blanks and lone
// dashes give empty text. Anything with characters left over, mismatched brackets, or a value that
// is not finite stays as trimmed text.
TEST(CellValue, DisplayedTextsBecomeNumbersWhereTheyCan) {
    struct Case {
        std::optional<std::string> shown;
        ExportValue written;
    };
    const Case cases[] = {
        {"1,234.5", 1234.5},
        {"(1,234)", -1234.0},
        {"（56）", -56.0},
        {"12.5%", 0.125},
        {"45%", 0.45},
        {"(3.2%)", -0.032},
        {"¥2,000", 2000.0},
        {"1，234", 1234.0},
        {"  -7.5 ", -7.5},
        {"+3", 3.0},
        {"1e3", 1000.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"12.5 %", 0.125},
        {"50%%", 0.5},
        {"(-5)", 5.0},
        {std::nullopt, std::string()},
        {"", std::string()},
        {" \u3000", std::string()},
        {"—", std::string()},
        {"-", std::string()},
        {"－", std::string()},
        {"12.5万", std::string("12.5万")},
        {"(abc)", std::string("(abc)")},
        {" 华东 ", std::string("华东")},
        {"1.2.3", std::string("1.2.3")},
        {"%", std::string("%")},
        {"()", std::string("()")},
        {"(5）", std::string("(5）")},
        {"2024-01-05", std::string("2024-01-05")},
        {"1e", std::string("1e")},
        {"inf", std::string("inf")},
        {"nan", std::string("nan")},
        {"1e999", std::string("1e999")},
        {"０１２", std::string("０１２")},
    };
    for (const auto& c : cases) {
        ExportValue got = _cell_value(c.shown);
        // Numbers are compared with a tolerance because 12.5% reaches 0.125 through a division.
        // Text is compared as a whole variant, so a number where text was wanted also fails.
        if (const double* want = std::get_if<double>(&c.written)) {
            ASSERT_TRUE(std::holds_alternative<double>(got)) << c.shown.value_or("null") << " gave " << show(got);
            EXPECT_DOUBLE_EQ(std::get<double>(got), *want) << c.shown.value_or("null");
        } else {
            EXPECT_EQ(got, c.written) << c.shown.value_or("null") << " gave " << show(got);
        }
    }
}

TEST(ExportSheetNames, ForbiddenCharactersCutAndRepeats) {
    const std::string forty = "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十";
    const std::string cut28 = "一二三四五六七八九十一二三四五六七八九十一二三四五六七八";
    struct Case {
        std::vector<std::string> wanted;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {{"利润表", "利润表", "利润表"}, {"利润表", "利润表2", "利润表3"}},
        {{"a/b:c", "x\\y?z*[1]"}, {"a_b_c", "x_y_z__1_"}},
        {{forty, forty}, {cut28, cut28 + "2"}},
        {{"", "", "表"}, {"表", "表2", "表3"}},
        // A workbook does not tell "Sales" from "sales" apart.
        {{"Sales", "sales", "SALES"}, {"Sales", "sales2", "SALES3"}},
        // A numbered name may meet a later wanted one: numbering goes on until free.
        {{"表2", "表", "表"}, {"表2", "表", "表3"}},
        // Apostrophes may not open or close a sheet name; inside they may stay.
        {{"'报表'", "'", "老板's"}, {"_报表_", "_", "老板's"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(suiheng::analysis::export_sheet_names(c.wanted), c.names) << c.wanted[0];
    }
}

TEST(ExportColumnWidth, LongestValuePlusTwoBetweenTenAndFortyTwo) {
    // Width is characters + 2, clamped to 10..42. For example 9 gives 11, 8 gives 10 at the floor,
    // and 41 gives 43, which is clamped to 42.
    const std::pair<std::size_t, double> cases[] = {{0, 10}, {3, 10}, {8, 10}, {9, 11}, {40, 42}, {41, 42}, {50, 42}};
    for (auto [chars, width] : cases) {
        EXPECT_EQ(suiheng::analysis::export_column_width(chars), width) << chars;
    }
}

TEST(ExportPath, AppendsTheEndingUnlessPresentInAnyCase) {
    // The ending is compared without case. ".xls" and a bare "xlsx" name do not count, so ".xlsx"
    // is appended to them.
    const std::pair<const char*, const char*> cases[] = {
        {"/tmp/报表", "/tmp/报表.xlsx"},   {"/tmp/a.xlsx", "/tmp/a.xlsx"},  {"/tmp/a.XLSX", "/tmp/a.XLSX"},
        {"/tmp/a.xls", "/tmp/a.xls.xlsx"}, {"/tmp/xlsx", "/tmp/xlsx.xlsx"},
    };
    for (auto [chosen, path] : cases) {
        EXPECT_EQ(suiheng::analysis::export_path(chosen), path);
    }
}

// Only an array gives tables. Each array entry still yields a table, so 7 gives one with an empty
// name. A null name reads as "". Headers that are not an array become empty. Numbers in rows
// become text, null stays absent, and a row that is not an array becomes an empty row.
TEST(ExportTablesFromJson, OddArgumentsGiveNoTablesOrEmptyParts) {
    using nlohmann::json;
    EXPECT_TRUE(suiheng::analysis::export_tables_from_json(json()).empty());
    EXPECT_TRUE(suiheng::analysis::export_tables_from_json(json::object()).empty());
    EXPECT_TRUE(suiheng::analysis::export_tables_from_json(json::array()).empty());
    auto tables = suiheng::analysis::export_tables_from_json(
        json::parse(R"([7, {"name": null, "headers": "x", "rows": [[1.5, null, "a"], "bad"]}])"));
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0].name, "");
    EXPECT_TRUE(tables[1].headers.empty());
    ASSERT_EQ(tables[1].rows.size(), 2u);
    EXPECT_EQ(tables[1].rows[0], (std::vector<std::optional<std::string>>{"1.5", std::nullopt, "a"}));
    EXPECT_TRUE(tables[1].rows[1].empty());
}

// The tables a report page hands over, written and read back: the money columns sum as numbers.
TEST(WriteExportWorkbook, ReportTablesComeBackAsNumbersThatSum) {
    fs::path dir = fresh_dir("roundtrip");
    std::string path = suiheng::path_to_utf8(dir / "out.xlsx");
    const std::string long_text(50, 'x');
    std::vector<ExportTable> tables = {
        {"销售-客户排行",
         {"客户", "收入(万元)", "毛利率", "备注"},
         {{"华东商贸", "1,234.5", "12.5%", "—"},
          {"西北 / 物流", "(234.5)", "(3.2%)", long_text},
          {"合计", "¥1,000", "9.3%", std::nullopt}}},
        {"销售-客户排行", {}, {{"12.5万", "1,234,567.891"}}},
        {"a/b:c", {"x"}, {}},
    };
    // nullopt means the write succeeded.
    ASSERT_EQ(suiheng::analysis::write_export_workbook(tables, path), std::nullopt);

    suiheng::SheetList sheets = suiheng::intake::_read_xlsx(path);
    ASSERT_EQ(sheets.size(), 3u);
    EXPECT_EQ(sheets[0].name, "销售-客户排行");
    EXPECT_EQ(sheets[1].name, "销售-客户排行2");
    EXPECT_EQ(sheets[2].name, "a_b_c");

    const auto& rows = sheets[0].rows;
    // The header row plus the three body rows.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(suiheng::cell_text(rows[0][1]), "收入(万元)");
    double total = 0;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        // A whole number is stored without a fraction and may read back as an integer.
        ASSERT_TRUE(rows[r][1].kind() == suiheng::CellKind::Float || rows[r][1].kind() == suiheng::CellKind::Int) << r;
        total += rows[r][1].as_double();
    }
    // "(234.5)" and "¥1,000" must both have been converted for this sum to hold.
    EXPECT_DOUBLE_EQ(total, 1234.5 - 234.5 + 1000);
    EXPECT_DOUBLE_EQ(rows[2][2].as_double(), -0.032);
    EXPECT_EQ(rows[1][0].kind(), suiheng::CellKind::Text);
    EXPECT_EQ(suiheng::cell_text(rows[2][0]), "西北 / 物流");
    EXPECT_EQ(suiheng::cell_text(rows[2][3]), long_text);
    // suiheng::path_from_utf8("—") and a null cell are left empty.
    EXPECT_TRUE(rows[1].size() < 4 || rows[1][3].kind() == suiheng::CellKind::Null);
    EXPECT_TRUE(rows[3].size() < 4 || rows[3][3].kind() == suiheng::CellKind::Null);
    // Without headers the first body row is row 1; a number-like text stays text.
    ASSERT_EQ(sheets[1].rows.size(), 1u);
    EXPECT_EQ(suiheng::cell_text(sheets[1].rows[0][0]), "12.5万");
    EXPECT_DOUBLE_EQ(sheets[1].rows[0][1].as_double(), 1234567.891);

    // The raw package is opened to check styling, which the sheet reader does not return.
    std::string bytes = slurp(path);
    std::string styles = member(bytes, "xl/styles.xml");
    std::string first = member(bytes, "xl/worksheets/sheet1.xml");
    std::string second = member(bytes, "xl/worksheets/sheet2.xml");
    ASSERT_FALSE(styles.empty());
    // Header cells are bold. Body cells and a sheet without headers use a non-bold font.
    for (const char* ref : {"A1", "B1", "D1"}) {
        EXPECT_TRUE(cell_is_bold(first, styles, ref)) << ref;
    }
    for (const char* ref : {"A2", "B2", "C4"}) {
        EXPECT_FALSE(cell_is_bold(first, styles, ref)) << ref;
    }
    EXPECT_FALSE(cell_is_bold(second, styles, "A1"));
    // No number format on the converted cells: they use the default style.
    EXPECT_EQ(first.find("numFmtId=\"1"), std::string::npos);

    // Widths: 4 characters -> 10; "收入(万元)" 6 -> 10; 50 -> 42; a number counts as its value's
    // text, not as displayed: 1234567.891 has 11 characters -> 13 (the display has 13 -> 15).
    // 9.3% is the double 0.09300000000000001 (19 characters) -> 21.
    EXPECT_EQ(column_widths(first), (std::map<int, int>{{1, 10}, {2, 10}, {3, 21}, {4, 42}}));
    // "12.5万" has 5 characters, giving the floor of 10. The number 1234567.891 has 11 characters,
    // giving 13.
    EXPECT_EQ(column_widths(second), (std::map<int, int>{{1, 10}, {2, 13}}));
    fs::remove_all(dir);
}

TEST(WriteExportWorkbook, WholeNumbersCountWithTheirPointZero) {
    fs::path dir = fresh_dir("widths");
    std::string path = suiheng::path_to_utf8(dir / "w.xlsx");
    // 12345678 is written 12345678.0: 10 characters -> 12; as text it would be 8 -> 10.
    ASSERT_EQ(suiheng::analysis::write_export_workbook({{"t", {}, {{"12,345,678", "abcdefghi"}}}}, path), std::nullopt);
    EXPECT_EQ(column_widths(member(slurp(path), "xl/worksheets/sheet1.xml")), (std::map<int, int>{{1, 12}, {2, 11}}));
    fs::remove_all(dir);
}

TEST(WriteExportWorkbook, ReplacesAnExistingFileAndReportsFailures) {
    fs::path dir = fresh_dir("failures");
    std::string path = suiheng::path_to_utf8(dir / "old.xlsx");
    // A file already at the target path that is not a workbook is replaced, not read.
    std::ofstream(path) << "not a workbook";
    ASSERT_EQ(suiheng::analysis::write_export_workbook({{"新", {"h"}, {{"1"}}}}, path), std::nullopt);
    ASSERT_EQ(suiheng::intake::_read_xlsx(path).size(), 1u);
    EXPECT_EQ(suiheng::intake::_read_xlsx(path)[0].name, "新");

    std::optional<std::string> error =
        suiheng::analysis::write_export_workbook({{"t", {}, {{"1"}}}}, suiheng::path_to_utf8(dir / "no" / "such" / "dir.xlsx"));
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->empty());
    EXPECT_FALSE(fs::exists(dir / "no"));

    // More columns than a sheet holds fails cleanly and leaves no file behind.
    std::vector<std::optional<std::string>> wide(20000, std::string("1"));
    std::string wide_path = suiheng::path_to_utf8(dir / "wide.xlsx");
    EXPECT_TRUE(suiheng::analysis::write_export_workbook({{"t", {}, {wide}}}, wide_path).has_value());
    EXPECT_FALSE(fs::exists(wide_path));
    fs::remove_all(dir);
}

// Whatever the report kit shows in a money column comes back as the number shown, so a column of
// the workbook sums to the sum of the figures on the page.
TEST(WriteExportWorkbook, FiguresFormattedByTheReportKitSumAsShown) {
    namespace kit = suiheng::report_kit;
    // The values mix large, negative, fractional and whole amounts. shown_total adds each value as
    // the 万 text shows it after rounding, not the raw yuan.
    const double yuan[] = {123456789.0, -98765.4, 400.0, 1e7, 55555.55, -0.4, 2.5e11};
    std::vector<std::vector<std::optional<std::string>>> rows;
    double shown_total = 0;
    for (double v : yuan) {
        rows.push_back({kit::wan(v), kit::fmt(v), kit::fmt0(v)});
        shown_total += kit::num(kit::wan(v));
    }
    fs::path dir = fresh_dir("kit");
    std::string path = suiheng::path_to_utf8(dir / "kit.xlsx");
    ASSERT_EQ(suiheng::analysis::write_export_workbook({{"金额", {"万元", "元", "整数"}, rows}}, path), std::nullopt);
    suiheng::SheetList sheets = suiheng::intake::_read_xlsx(path);
    ASSERT_EQ(sheets.size(), 1u);
    ASSERT_EQ(sheets[0].rows.size(), rows.size() + 1);
    double total = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto& got = sheets[0].rows[r + 1];
        ASSERT_EQ(got.size(), 3u);
        for (std::size_t c = 0; c < 3; ++c) {
            // Each of the three report-kit forms must come back as a number equal to kit::num of
            // its text. This keeps the writer's parsing in step with the kit's.
            ASSERT_TRUE(got[c].kind() == suiheng::CellKind::Float || got[c].kind() == suiheng::CellKind::Int)
                << *rows[r][c];
            EXPECT_DOUBLE_EQ(got[c].as_double(), kit::num(*rows[r][c])) << *rows[r][c];
        }
        total += got[0].as_double();
    }
    // A small tolerance absorbs floating-point differences between the two sums.
    EXPECT_NEAR(total, shown_total, 1e-6);
    fs::remove_all(dir);
}
