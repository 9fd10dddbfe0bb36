// The .xlsx reader against small packages built at test time from raw XML parts.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/cell.h"
#include "intake/workbook.h"
#include "intake/xlsx_reader.h"
#include "intake/zip_archive.h"
#include "markup_test_util.h"
#include "support/xlsx_writer.h"

namespace suiheng::intake {
namespace {

using suiheng::testing::shared_strings_xml;
using suiheng::testing::styles_xml;
using suiheng::testing::worksheet_xml;
using suiheng::testing::xlsx_members;
using suiheng::testing::XlsxBook;
using suiheng::testing::XlsxSheetPart;
using suiheng::testing::zip_bytes;
using suiheng::testing::ZipMember;

using Grid = std::vector<std::vector<std::optional<std::string>>>;
// An empty optional: in a Grid it demands a null cell, which same_grid keeps apart from a cell
// holding empty text.
const std::optional<std::string> N;  // a null cell

// Gives a short label for each CellKind, used only in same_grid's failure message. The "?" after
// the switch covers a value outside the listed enumerators.
const char* kind_name(CellKind k) {
    switch (k) {
        case CellKind::Null: return "null";
        case CellKind::Text: return "text";
        case CellKind::Int: return "int";
        case CellKind::Float: return "float";
        case CellKind::Bool: return "bool";
        case CellKind::Decimal: return "decimal";
        case CellKind::Date: return "date";
        case CellKind::DateTime: return "datetime";
    }
    return "?";
}

// Compares a whole grid by cell text, null kept apart from empty text; reports the first
// mismatching cell.
::testing::AssertionResult same_grid(const std::vector<Row>& got, const Grid& want) {
    // Loops to the larger row count so that a missing or extra row fails instead of being skipped.
    // For example, with 3 rows got and 4 wanted, r reaches 3 and the report reads "row count: got
    // 3, want 4".
    std::size_t rows = std::max(got.size(), want.size());
    for (std::size_t r = 0; r < rows; ++r) {
        if (r >= got.size() || r >= want.size()) {
            return ::testing::AssertionFailure() << "row count: got " << got.size() << ", want " << want.size();
        }
        // Uses the same larger-count rule as for rows, so a row that is too short or too long is
        // reported with both lengths.
        std::size_t cols = std::max(got[r].size(), want[r].size());
        for (std::size_t c = 0; c < cols; ++c) {
            if (c >= got[r].size() || c >= want[r].size()) {
                return ::testing::AssertionFailure() << "row " << r << ": length " << got[r].size() << ", want "
                                                     << want[r].size();
            }
            const Cell& g = got[r][c];
            const auto& w = want[r][c];
            // A wanted string needs a non-null cell whose cell_text matches it exactly. A wanted N
            // needs a null cell, so an empty text cell never matches N and a null cell never
            // matches "".
            bool ok = w ? (!g.is_null() && cell_text(g) == *w) : g.is_null();
            if (!ok) {
                return ::testing::AssertionFailure()
                       << "row " << r << ", column " << c << ": got " << kind_name(g.kind()) << " \"" << cell_text(g)
                       << "\", want " << (w ? "\"" + *w + "\"" : std::string("null"));
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Writes a value cell. attrs is pasted in as written, so it must start with a space, as in "
// t=\"s\"". v is not escaped, so callers pass text that is already XML.
std::string v_cell(const std::string& ref, const std::string& v, const std::string& attrs = "") {
    return "<c r=\"" + ref + "\"" + attrs + "><v>" + v + "</v></c>";
}
// Writes an inline-string cell. text goes in raw, so entities such as &lt; and CDATA reach the
// reader as written.
std::string is_cell(const std::string& ref, const std::string& text) {
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}
std::string row_xml(long r, const std::string& cells) {
    return "<row r=\"" + std::to_string(r) + "\">" + cells + "</row>";
}

// Each read zips the book into the scratch directory and parses it from disk. A later read under
// the same name replaces the earlier file.
class XlsxReader : public ::testing::Test {
protected:
    // Uses EXPECT_TRUE rather than ASSERT_TRUE, because gtest's fatal assertions only work in
    // functions that return void. last_path_ is kept so declared_size can inspect the same file
    // afterwards.
    SheetList read(const XlsxBook& book, const std::string& name = "book.xlsx") {
        last_path_ = dir_.path(name);
        EXPECT_TRUE(suiheng::testing::write_zip(last_path_, xlsx_members(book)));
        return _read_xlsx(last_path_);
    }
    // Builds a one-sheet book named "S". The styles and shared-strings parts are passed through
    // exactly as given.
    SheetList read_one(const std::string& sheet_data, const std::string& styles = "", const std::string& sst = "") {
        XlsxBook b;
        b.sheets.push_back({"S", worksheet_xml(sheet_data)});
        b.styles = styles;
        b.shared_strings = sst;
        return read(b);
    }
    testing::ScratchDir dir_;
    // The path of the most recent file written by read, read back by
    // DeclaredDimensionIsRecordedThenIgnored.
    std::string last_path_;
};

// Covers one sheet of every cell type. Row 1: numbers, row 2: shared and inline strings, row 3:
// booleans, errors, formulas and an ISO date, row 4: cells that must come out null.
TEST_F(XlsxReader, StoredValuesOfEveryCellType) {
    // Entry 1 has two rich runs plus a phonetic rPh run, and only the runs count, giving "粗 体".
    // Entry 2 mixes a named entity with hex and decimal character references.
    std::string sst = "<sst xmlns=\"x\" count=\"3\" uniqueCount=\"3\"><si><t>甲公司</t></si>"
                      "<si><r><rPr><b/></rPr><t>粗</t></r><r><t xml:space=\"preserve\"> 体</t></r>"
                      "<rPh sb=\"0\" eb=\"1\"><t>ふり</t></rPh></si><si><t>a&amp;b &#x4E2D;&#20013;</t></si></sst>";
    // G1 is above the int64 range, so it is read as a float. D2 names shared entry 3 of 3, E4
    // names index -1 and F4 a non-number; all three come out null.
    std::string data =
        row_xml(1, v_cell("A1", "100") + v_cell("B1", "100.0") + v_cell("C1", "1E-05") + v_cell("D1", "-42") +
                       v_cell("E1", "1001") + v_cell("F1", "0.1") + v_cell("G1", "12345678901234567890")) +
        row_xml(2, v_cell("A2", "0", " t=\"s\"") + v_cell("B2", "1", " t=\"s\"") + v_cell("C2", "2", " t=\"s\"") +
                       v_cell("D2", "3", " t=\"s\"") + is_cell("E2", "内联 &lt;文本&gt;") +
                       "<c r=\"F2\" t=\"inlineStr\"><is><r><t>富</t></r><r><t>文本</t></r></is></c>") +
        row_xml(3, v_cell("A3", "1", " t=\"b\"") + v_cell("B3", "0", " t=\"b\"") + v_cell("C3", "#DIV/0!", " t=\"e\"") +
                       "<c r=\"D3\" t=\"str\"><f>A1&amp;B1</f><v>合计</v></c>" +
                       "<c r=\"E3\"><f>SUM(A1:B1)</f><v>200</v></c>" + "<c r=\"F3\"><f>A1/3</f></c>" +
                       "<c r=\"G3\" t=\"d\"><v>2024-01-31T08:00:00</v></c>") +
        row_xml(4, "<c r=\"B4\" s=\"0\"/>" + v_cell("C4", "") + v_cell("D4", "abc") + v_cell("E4", "-1", " t=\"s\"") +
                       v_cell("F4", "x", " t=\"s\""));
    SheetList got = read_one(data, "", sst);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].name, "S");
    // F3 has a formula but no cached value, so it is null. C4 has an empty <v> and is null too,
    // while D4's "abc" in an untyped cell stays text.
    EXPECT_TRUE(same_grid(got[0].rows, {
                                           {"100", "100.0", "1e-05", "-42", "1001", "0.1", "1.2345678901234567e+19"},
                                           {"甲公司", "粗 体", "a&b 中中", N, "内联 <文本>", "富文本"},
                                           {"True", "False", "#DIV/0!", "合计", "200", N, "2024-01-31 08:00:00"},
                                           {N, N, N, "abc", N, N},
                                       }));
    // "100" and "100.0" hold the same number but keep different kinds, Int and Float, depending on
    // how they were written.
    EXPECT_EQ(got[0].rows[0][0].kind(), CellKind::Int);
    EXPECT_EQ(got[0].rows[0][1].kind(), CellKind::Float);
}

// Checks that equal inline strings share one stored copy: both cells' text_view point at the same
// bytes, not just equal ones.
TEST_F(XlsxReader, RepeatedLongInlineTextIsStoredOnce) {
    std::string name = "一个很长的客户名称有限公司";
    SheetList got = read_one(row_xml(1, is_cell("A1", name)) + row_xml(2, is_cell("A2", name)));
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].rows.size(), 2u);
    EXPECT_EQ(got[0].rows[0][0].text_view(), name);
    // Compares the data() pointers, not the contents, so two equal but separate copies would fail.
    EXPECT_EQ(got[0].rows[0][0].text_view().data(), got[0].rows[1][0].text_view().data());
}

// Built-in ids 14, 20, 22, 27, 36, 45, 50 and 58 turn a number into a date-time, while 0, 13, 37
// and 49 leave it a number. Custom formats from 164 up are judged by their code: quoted literals,
// bracketed locale or colour sections and backslash escapes do not count as date tokens.
TEST_F(XlsxReader, NumbersInDateFormatsBecomeDateTimes) {
    struct Case {
        int fmt;
        // Left empty for built-in ids. An empty custom means no numFmt entry is written.
        std::string custom;  // format code when fmt >= 164
        std::string serial;
        std::optional<std::string> want;
    };
    // Serial 59 is 1900-02-28 and 61 is 1900-03-01. Serial 60, the day between them that does not
    // exist, also comes out 1900-02-28.
    const std::vector<Case> cases = {
        {14, "", "45292", "2024-01-01 00:00:00"},
        {22, "", "45292.333333333336", "2024-01-01 08:00:00"},  // 08:00 must not come out 07:59:59.999
        {20, "", "0.5", "1899-12-31 12:00:00"},
        {27, "", "45292", "2024-01-01 00:00:00"},
        {36, "", "45292", "2024-01-01 00:00:00"},
        {45, "", "45292.5", "2024-01-01 12:00:00"},
        {50, "", "45292", "2024-01-01 00:00:00"},
        {58, "", "45292", "2024-01-01 00:00:00"},
        {13, "", "45292", "45292"},
        {37, "", "45292", "45292"},
        {49, "", "45292", "45292"},
        {0, "", "45292.25", "45292.25"},
        {164, "yyyy\"年\"m\"月\"d\"日\"", "45292", "2024-01-01 00:00:00"},
        {164, "[$-804]yyyy/m/d h:mm", "45292.75", "2024-01-01 18:00:00"},
        {164, "\"day \"0.00", "45292", "45292"},
        {164, "[Red]0.00;[Blue]\"-\"0.00", "45292", "45292"},
        {164, "#,##0.00_);[Red]\\(#,##0.00\\)", "45292", "45292"},
        {164, "\\d0", "7", "7"},
        {164, "@", "45292", "45292"},
        {164, "General", "45292", "45292"},
        {14, "", "1", "1900-01-01 00:00:00"},
        {14, "", "59", "1900-02-28 00:00:00"},
        {14, "", "60", "1900-02-28 00:00:00"},
        {14, "", "61", "1900-03-01 00:00:00"},
        {14, "", "1e300", "1e+300"},  // beyond year 9999: stays a number
    };
    for (const Case& c : cases) {
        std::vector<std::pair<int, std::string>> custom;
        if (!c.custom.empty()) {
            custom.push_back({c.fmt, c.custom});
        }
        // s="1" selects the second entry of the list given to styles_xml, whose format is c.fmt.
        // The first entry uses format 0.
        SheetList got = read_one(row_xml(1, v_cell("A1", c.serial, " s=\"1\"")), styles_xml({0, c.fmt}, custom));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_TRUE(same_grid(got[0].rows, {{c.want}})) << "format " << c.fmt << " " << c.custom << " " << c.serial;
    }
}

// In the 1904 system, serial 0 is 1904-01-01 and 43830.5 is 2024-01-01 12:00. That is 1462 days
// fewer than the 45292 that gives the same day in the 1900 system.
TEST_F(XlsxReader, Date1904SystemAndUnstyledDates) {
    XlsxBook b;
    b.date1904 = true;
    b.styles = styles_xml({0, 14});
    b.sheets.push_back({"S", worksheet_xml(row_xml(1, v_cell("A1", "0", " s=\"1\"") + v_cell("B1", "43830.5", " s=\"1\"") +
                                                         v_cell("C1", "43830", " s=\"9\"")))});
    SheetList got = read(b);
    ASSERT_EQ(got.size(), 1u);
    // Style 9 does not exist: the number stays a number, and the sheet says which system it counts in.
    EXPECT_TRUE(same_grid(got[0].rows, {{"1904-01-01 00:00:00", "2024-01-01 12:00:00", "43830"}}));
    EXPECT_TRUE(got[0].date1904);
    b.date1904 = false;
    // Reads the same book again with the flag cleared, checking that the sheet's date1904 follows
    // the workbook each time.
    EXPECT_FALSE(read(b)[0].date1904);
}

TEST_F(XlsxReader, Date1904ComesFromTheMainWorkbookPrOnly) {
    // Current Excel writes an extension element of the same local name without the flag; it must
    // neither reset the 1904 system nor set it.
    const std::string ext =
        "<extLst><ext uri=\"{140A7794-F4A5-4a66-8C5F-F2E0B4ADE2AE}\" "
        "xmlns:x15=\"http://schemas.microsoft.com/office/spreadsheetml/2010/11/main\">"
        "<x15:workbookPr chartTrackingRefBase=\"1\" date1904=\"%\"/></ext></extLst>";
    // Serial 1 is 1904-01-02 under the 1904 system and 1900-01-01 under 1900. So want shows which
    // system the reader took from the main workbookPr.
    struct Case {
        bool main_1904;
        const char* ext_flag;
        const char* want;
    } cases[] = {
        {true, "0", "1904-01-02 00:00:00"},
        {false, "1", "1900-01-01 00:00:00"},
        {true, "", "1904-01-02 00:00:00"},
    };
    for (const Case& c : cases) {
        XlsxBook b;
        b.date1904 = c.main_1904;
        std::string tail = ext;
        // Puts the case's flag into the extension element's date1904 attribute in place of the '%'
        // placeholder.
        tail.replace(tail.find('%'), 1, c.ext_flag);
        if (*c.ext_flag == '\0') {
            // With an empty flag the attribute is removed entirely. ` date1904=""` is 12
            // characters, including the leading space.
            tail.replace(tail.find(" date1904=\"\""), 12, "");
        }
        b.workbook_tail = tail;
        b.styles = styles_xml({0, 14});
        b.sheets.push_back({"S", worksheet_xml(row_xml(1, v_cell("A1", "1", " s=\"1\"")))});
        SheetList got = read(b);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_TRUE(same_grid(got[0].rows, {{c.want}})) << c.main_1904 << " ext " << c.ext_flag;
    }
}

// A literal CR LF pair or lone CR becomes LF, while a CR written as &#13; stays. So "庚&#13;\n辛"
// keeps its CR before the LF.
TEST_F(XlsxReader, LiteralLineEndsReadAsLineFeedsAndReferencedCrStays) {
    // Shared strings, inline strings (fast path and token path) and CDATA alike.
    std::string sst =
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<si><t>甲\r\n乙</t></si><si><t>丙\r丁</t></si><si><t>戊&#13;己</t></si><si><t>庚&#13;\n辛</t></si></sst>";
    std::string cells = "<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                        "<c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\" t=\"s\"><v>3</v></c>" +
                        is_cell("E1", "x\r\ny\rz") + is_cell("F1", "a&amp;b\r\nc") +
                        "<c r=\"G1\" t=\"inlineStr\"><is><r><t>p\r</t></r><r><t>\nq</t></r></is></c>"
                        "<c r=\"H1\" t=\"inlineStr\"><is><t><![CDATA[m\r\nn]]></t></is></c>";
    SheetList got = read_one(row_xml(1, cells), "", sst);
    ASSERT_EQ(got.size(), 1u);
    // G1 gives "p\n\nq": the CR ending one run and the LF starting the next are turned into LFs
    // separately, not merged into one line end.
    EXPECT_TRUE(same_grid(got[0].rows, {{"甲\n乙", "丙\n丁", "戊\r己", "庚\r\n辛", "x\ny\nz", "a&b\nc",
                                         "p\n\nq", "m\nn"}}));
}

// An empty result from excel_serial_micros prints as "none". The lambda shows each converted
// serial in the reader's date-time text form.
TEST(ExcelSerial, ConvertsAndRoundsToTheMillisecond) {
    auto text = [](double v, bool d1904) {
        auto m = excel_serial_micros(v, d1904);
        return m ? cell_text(Cell::date_time(*m)) : std::string("none");
    };
    // A third of a day lands on 08:00:00 exactly, not 07:59:59.999. Half a second is kept as
    // .500000, while 0.4 ms rounds away to the whole second.
    EXPECT_EQ(text(45292.0 + 1.0 / 3.0, false), "2024-01-01 08:00:00");
    EXPECT_EQ(text(45292.0 + 0.5 / 86400.0, false), "2024-01-01 00:00:00.500000");
    EXPECT_EQ(text(45292.0 + 0.0004 / 86400.0, false), "2024-01-01 00:00:00");
    EXPECT_EQ(text(-1.0, false), "1899-12-29 00:00:00");
    EXPECT_EQ(text(0.0, true), "1904-01-01 00:00:00");
    // 3e6 days is past the range excel_serial_micros converts, so it gives no value.
    EXPECT_EQ(text(3e6, false), "none");
}

// Sheets marked hidden or veryHidden are dropped. An explicit "visible" is kept like an unmarked
// sheet, and the remaining sheets keep workbook order.
TEST_F(XlsxReader, HiddenSheetsAreSkipped) {
    XlsxBook b;
    b.sheets.push_back({"可见1", worksheet_xml(row_xml(1, v_cell("A1", "1")))});
    b.sheets.push_back({"隐藏", worksheet_xml(row_xml(1, v_cell("A1", "2"))), "hidden"});
    b.sheets.push_back({"深度隐藏", worksheet_xml(row_xml(1, v_cell("A1", "3"))), "veryHidden"});
    b.sheets.push_back({"可见2", worksheet_xml(row_xml(1, v_cell("A1", "4"))), "visible"});
    SheetList got = read(b);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].name, "可见1");
    EXPECT_EQ(got[1].name, "可见2");
    EXPECT_TRUE(same_grid(got[1].rows, {{"4"}}));
}

// The expected rows run as follows. r="2" after row 4 becomes row 5, the row with no r becomes row
// 6, r="-3" becomes row 7 and r="abc" becomes row 8. The empty row 9 stays, and row 10 puts its
// value in column C.
TEST_F(XlsxReader, SkippedRowsAndOddRowNumbers) {
    // Rows 2 and 3 are skipped; a row number going backwards, missing or garbage means "next".
    std::string data = row_xml(1, v_cell("A1", "1")) + row_xml(4, v_cell("B4", "4")) +
                       row_xml(2, v_cell("A2", "5")) + "<row><c><v>6</v></c><c><v>7</v></c></row>" +
                       "<row r=\"-3\">" + v_cell("A1", "8") + "</row><row r=\"abc\">" + v_cell("A1", "9") +
                       "</row><row r=\"9\"/>" + row_xml(10, v_cell("C10", "10"));
    SheetList got = read_one(data);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(same_grid(got[0].rows, {{"1"}, {}, {}, {N, "4"}, {"5"}, {"6", "7"}, {"8"}, {"9"}, {}, {N, N, "10"}}));
}

// A run of 499 blank rows is kept, but 500 blank rows end the sheet at the last non-blank row.
// This holds whether the blanks are gaps in row numbers or rows that hold only a styled cell and
// an empty inline string.
TEST_F(XlsxReader, BlankRunEndsTheSheet) {
    for (long gap : {499L, 500L}) {
        // Once as skipped row numbers, once as stored rows without values.
        std::string skipped = row_xml(1, v_cell("A1", "1")) + row_xml(2 + gap, v_cell("A1", "2"));
        std::string stored = row_xml(1, v_cell("A1", "1"));
        for (long r = 2; r < 2 + gap; ++r) {
            stored += row_xml(r, "<c r=\"A" + std::to_string(r) + "\" s=\"1\"/>" + is_cell("B" + std::to_string(r), ""));
        }
        stored += row_xml(2 + gap, v_cell("A1", "2"));
        for (const std::string& data : {skipped, stored}) {
            SheetList got = read_one(data);
            ASSERT_EQ(got.size(), 1u);
            if (gap == 499) {
                // 501 rows: row 1, the 499 blanks, then the final data row.
                ASSERT_EQ(got[0].rows.size(), 501u);
                EXPECT_TRUE(same_grid({got[0].rows.back()}, {{"2"}}));
            } else {
                EXPECT_TRUE(same_grid(got[0].rows, {{"1"}}));
            }
        }
    }
}

TEST_F(XlsxReader, RowLimitKeepsTheFirst200000Rows) {
    std::string data;
    // About 40 bytes per row, so the 250000-row sheet text is built without repeated regrowth.
    data.reserve(250000 * 40);
    for (long r = 1; r <= 250000; ++r) {
        std::string n = std::to_string(r);
        data += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c></row>";
    }
    SheetList got = read_one(data);
    ASSERT_EQ(got.size(), 1u);
    // Rows past MAX_ROWS are dropped. Row values are their own 1-based numbers, so index 123456
    // holds "123457" and the last kept row holds "200000".
    ASSERT_EQ(got[0].rows.size(), MAX_ROWS);
    EXPECT_EQ(cell_text(got[0].rows.back()[0]), "200000");
    EXPECT_EQ(cell_text(got[0].rows[123456][0]), "123457");
}

// Trailing rows with no value are removed. A row longer than the sheet's last used column is cut
// to it, but shorter rows are not padded.
TEST_F(XlsxReader, TrailingBlankRowsAndEmptyColumnsAreCut) {
    std::string data = row_xml(1, v_cell("A1", "1") + v_cell("C1", "3") + "<c r=\"F1\" s=\"1\"/>") +
                       row_xml(2, v_cell("A2", "1") + is_cell("E2", "")) + row_xml(3, is_cell("B3", " ")) +
                       row_xml(4, "<c r=\"H4\"/>") + row_xml(5, is_cell("D5", ""));
    SheetList got = read_one(data);
    ASSERT_EQ(got.size(), 1u);
    // Column B is empty except for a space, which counts; D..H hold nothing.
    EXPECT_TRUE(same_grid(got[0].rows, {{"1", N, "3"}, {"1", N, N}, {N, " "}}));
}

// The declared <dimension> is reported by declared_size but does not size the grid: sheet S still
// has 10 rows.
TEST_F(XlsxReader, DeclaredDimensionIsRecordedThenIgnored) {
    XlsxBook b;
    std::string data;
    for (long r = 1; r <= 10; ++r) {
        data += row_xml(r, v_cell("A" + std::to_string(r), std::to_string(r)));
    }
    b.sheets.push_back({"S", worksheet_xml(data, "A1:XFD1048576")});
    b.sheets.push_back({"T", worksheet_xml(row_xml(1, v_cell("A1", "1")), "A1:$B$2")});
    SheetList got = read(b, "declared.xlsx");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].rows.size(), 10u);
    // XFD1048576 spans 16384 × 1048576 = 17179869184 cells. The figure is S's area alone, not
    // summed with T's. T's "A1:$B$2" checks that $ signs in the reference are accepted.
    EXPECT_EQ(declared_size(last_path_), std::optional<std::int64_t>(17179869184LL));

    XlsxBook small;
    small.sheets.push_back({"S", worksheet_xml(row_xml(1, v_cell("A1", "1")), "A1:N200000")});  // 2.8M cells
    read(small, "small.xlsx");
    // A declaration of 14 × 200000 cells is not reported.
    EXPECT_EQ(declared_size(last_path_), std::nullopt);
}

// The stylesheet's <xf> is never closed, so it cannot be parsed. B1 then stays the number 45292
// instead of a date, and every value is still read.
TEST_F(XlsxReader, UnreadableStylesheetKeepsTheValues) {
    std::string data = row_xml(1, is_cell("A1", "客户") + v_cell("B1", "45292", " s=\"1\"") + v_cell("C1", "12.5"));
    SheetList got = read_one(data, "<styleSheet><cellXfs><xf numFmtId=\"14\"></cellXfs>");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(same_grid(got[0].rows, {{"客户", "45292", "12.5"}}));
}

// A chart sheet, a worksheet cut to 150 characters, and a worksheet whose compressed data is
// overwritten are each dropped. The two intact worksheets remain, in order.
TEST_F(XlsxReader, ChartAndDamagedSheetsDropOnlyThemselves) {
    XlsxBook b;
    b.sheets.push_back({"图表", "<chartsheet><drawing r:id=\"rId1\"/></chartsheet>", "", true});
    b.sheets.push_back({"好", worksheet_xml(row_xml(1, v_cell("A1", "1")))});
    b.sheets.push_back({"坏", worksheet_xml(row_xml(1, v_cell("A1", "2"))).substr(0, 150)});  // cut mid-tag
    b.sheets.push_back({"也好", worksheet_xml(row_xml(1, v_cell("A1", "3")))});
    auto members = xlsx_members(b);
    // A fourth sheet whose deflate data is garbage.
    b.sheets.push_back({"乱码", worksheet_xml(row_xml(1, v_cell("A1", "4")))});
    auto with_bad = xlsx_members(b);
    std::string bytes = zip_bytes(with_bad);
    // The chart sheet counts as sheet 1, so the fifth sheet added is stored as sheet5.xml.
    std::string marker = "xl/worksheets/sheet5.xml";
    std::size_t at = bytes.find(marker);  // the local header's name; data follows
    ASSERT_NE(at, std::string::npos);
    // Overwrites the 32 bytes that start 8 bytes past the end of the member name with 0xFF.
    for (std::size_t i = at + marker.size() + 8; i < at + marker.size() + 40; ++i) {
        bytes[i] = static_cast<char>(0xFF);
    }
    std::string path = dir_.write("damaged.xlsx", bytes);
    SheetList got = _read_xlsx(path);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].name, "好");
    EXPECT_EQ(got[1].name, "也好");
    EXPECT_TRUE(same_grid(got[1].rows, {{"3"}}));
}

// Runs all four combinations of relative or absolute relationship targets and normal or reversed
// member order. Shared strings and styles must be found in each one.
TEST_F(XlsxReader, PartsFoundWhateverTheTargetsAndMemberOrder) {
    for (bool absolute : {false, true}) {
        for (bool reverse : {false, true}) {
            XlsxBook b;
            b.absolute_targets = absolute;
            b.reverse_members = reverse;
            b.shared_strings = shared_strings_xml({"文本"});
            b.styles = styles_xml({0, 14});
            b.sheets.push_back({"S", worksheet_xml(row_xml(1, v_cell("A1", "0", " t=\"s\"") +
                                                                v_cell("B1", "45292", " s=\"1\"")))});
            SheetList got = read(b);
            ASSERT_EQ(got.size(), 1u);
            EXPECT_TRUE(same_grid(got[0].rows, {{"文本", "2024-01-01 00:00:00"}})) << absolute << reverse;
        }
    }
}

// The root .rels points at /book/main.xml. The sheet target "../data/one.xml" is resolved against
// book/, giving data/one.xml. Elements are matched with their x: prefix present.
TEST_F(XlsxReader, WorkbookElsewhereAndPrefixedElements) {
    // A writer that puts the workbook under another folder, relative "../" targets and
    // prefixed element names.
    std::string ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    std::vector<ZipMember> m = {
        {"_rels/.rels", "<Relationships><Relationship Id=\"a\" Type=\"" + ns +
                            "/officeDocument\" Target=\"/book/main.xml\"/></Relationships>"},
        {"book/main.xml", "<x:workbook xmlns:x=\"m\" xmlns:r=\"r\"><x:sheets><x:sheet name=\"甲\" sheetId=\"1\" "
                          "r:id=\"s1\"/></x:sheets></x:workbook>"},
        {"book/_rels/main.xml.rels", "<Relationships><Relationship Id=\"s1\" Type=\"" + ns +
                                         "/worksheet\" Target=\"../data/one.xml\"/></Relationships>"},
        {"data/one.xml", "<x:worksheet xmlns:x=\"m\"><x:sheetData><x:row r=\"1\"><x:c r=\"B1\" t=\"inlineStr\"><x:is>"
                         "<x:t>乙</x:t></x:is></x:c></x:row></x:sheetData></x:worksheet>"},
    };
    std::string path = dir_.path("elsewhere.xlsx");
    ASSERT_TRUE(suiheng::testing::write_zip(path, m));
    SheetList got = _read_xlsx(path);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].name, "甲");
    EXPECT_TRUE(same_grid(got[0].rows, {{N, "乙"}}));
}

// Each pair holds one cell written two ways. Both sheets must give the same kind and text in every
// cell.
TEST_F(XlsxReader, UsualAndUnusualSpellingsOfACellReadAlike) {
    // Each cell as writers usually spell it, and spelled in ways the format also allows (white
    // space and comments between children, prefixes, CDATA, spaced end tags, rich text). The
    // sheets run past several inflate blocks so that blocks end inside cells of every form.
    const std::vector<std::pair<std::string, std::string>> forms = {
        {"<c r=\"@\"><v>44927</v></c>", "<c r=\"@\">\n  <v>44927</v>\n</c>"},
        {"<c r=\"@\" s=\"1\"><v>45291.5</v></c>", "<c r=\"@\" s=\"1\"><!-- x --><v>45291.5</v></c>"},
        {"<c r=\"@\" t=\"inlineStr\"><is><t>广州汇通电子有限公司</t></is></c>",
         "<x:c r=\"@\" t=\"inlineStr\"><x:is><x:t>广州汇通电子有限公司</x:t></x:is></x:c>"},
        {"<c r=\"@\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> a&amp;b </t></is></c>",
         "<c r=\"@\" t=\"inlineStr\"><is><t xml:space=\"preserve\"><![CDATA[ a&b ]]></t></is></c>"},
        {"<c r=\"@\" t=\"inlineStr\"><is><t>XS-20230101-0001</t></is></c>",
         "<c r=\"@\" t=\"inlineStr\"><is><r><t>XS-2023</t></r><r><rPr><b/></rPr><t>0101-0001</t></r></is></c>"},
        {"<c r=\"@\" t=\"s\"><v>1</v></c>", "<c r=\"@\" t=\"s\"><v >1</v ></c >"},
        {"<c r=\"@\" t=\"str\"><f>A1&amp;B1</f><v>合计</v></c>", "<c r=\"@\" t=\"str\"><f>A1&amp;B1</f>\n<v>合计</v></c>"},
        {"<c r=\"@\"><f t=\"shared\" si=\"0\"/><v>3930.66</v></c>",
         "<c r=\"@\"><f t=\"shared\" si=\"0\"/><v><![CDATA[3930.66]]></v></c>"},
        {"<c r=\"@\" s=\"0\"/>", "<c r=\"@\" s=\"0\"></c>"},
        {"<c r=\"@\"><f>A1/3</f></c>", "<c r=\"@\"><f>A1/3</f><?pi?></c>"},
        {"<c r=\"@\" t=\"b\"><v>1</v></c>", "<c r=\"@\" t=\"b\"><v>1</v><extLst/></c>"},
        {"<c r=\"@\" t=\"e\"><v>#N/A</v></c>", "<c r=\"@\" t=\"e\"><v>#N/A</v></c><!-- after -->"},
        {"<c r=\"@\"><v>&#49;e-7</v></c>", "<c r=\"@\"><v>1e-7</v></c>"},
    };
    auto sheet = [&](bool usual) {
        std::string data;
        for (long r = 1; r <= 1500; ++r) {
            std::string cells;
            for (std::size_t j = 0; j < forms.size(); ++j) {
                // Rotates the forms by row number, so over 13 rows every form appears in every
                // column. With 13 forms, row 1 starts at form index 1.
                const auto& f = forms[(j + static_cast<std::size_t>(r)) % forms.size()];
                std::string c = usual ? f.first : f.second;
                // Sets each cell's ref from its position, column letter 'A' + j and row r. With 13
                // forms the columns run A to M.
                c.replace(c.find('@'), 1, std::string(1, static_cast<char>('A' + j)) + std::to_string(r));
                cells += c;
            }
            // The unusual sheet also adds line breaks inside and after each row element.
            data += usual ? row_xml(r, cells) : "<row r=\"" + std::to_string(r) + "\">\n" + cells + "\n</row>\n";
        }
        return worksheet_xml(data);
    };
    XlsxBook b;
    b.styles = styles_xml({0, 14});
    b.shared_strings = shared_strings_xml({"甲", "乙公司的全称比较长"});
    b.sheets.push_back({"usual", sheet(true)});
    b.sheets.push_back({"unusual", sheet(false)});
    // Checks that the usual sheet is larger than 3 × 256 KiB, so that, as the test requires, it
    // spans several inflate blocks.
    ASSERT_GT(b.sheets[0].xml.size(), 3u * 256 * 1024);
    SheetList got = read(b);
    ASSERT_EQ(got.size(), 2u);
    const auto& a = got[0].rows;
    const auto& u = got[1].rows;
    ASSERT_EQ(a.size(), 1500u);
    ASSERT_EQ(u.size(), a.size());
    for (std::size_t r = 0; r < a.size(); ++r) {
        ASSERT_EQ(a[r].size(), u[r].size()) << "row " << r;
        for (std::size_t c = 0; c < a[r].size(); ++c) {
            ASSERT_EQ(a[r][c].kind(), u[r][c].kind()) << "row " << r << ", column " << c;
            ASSERT_EQ(cell_text(a[r][c]), cell_text(u[r][c])) << "row " << r << ", column " << c;
        }
    }
    // Row 1 starts with the second form.
    EXPECT_TRUE(same_grid({a[0]}, {{"2023-12-31 12:00:00", "广州汇通电子有限公司", " a&b ", "XS-20230101-0001", "乙公司的全称比较长",
                                     "合计", "3930.66", N, N, "True", "#N/A", "1e-07", "44927"}}));
}

// XFD is column 16384, the widest the row may reach. XFE and the twelve-letter column are dropped,
// and shared index 99999999999 against a one-entry table gives null.
TEST_F(XlsxReader, HostileIndexesAndSizes) {
    std::string long_text(100000, 'x');  // longer than the tokenizer's headroom
    std::string data = row_xml(1, v_cell("XFD1", "1") + v_cell("XFE1", "2") + v_cell("ZZZZZZZZZZZZ1", "3") +
                                      v_cell("A1", "99999999999", " t=\"s\"") + is_cell("B1", long_text));
    SheetList got = read_one(data, "", shared_strings_xml({"only"}));
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].rows.size(), 1u);
    // The row is exactly 16384 wide because the XFD cell lands at index 16383.
    ASSERT_EQ(got[0].rows[0].size(), 16384u);
    EXPECT_TRUE(got[0].rows[0][0].is_null());
    EXPECT_EQ(got[0].rows[0][1].text_view(), long_text);
    EXPECT_EQ(cell_text(got[0].rows[0][16383]), "1");
}

// Two million blank rows are followed by one data row numbered 20,000,000.
TEST_F(XlsxReader, BombsStopEarly) {
    // 40 MB of blank rows inflating from a few dozen KB: the blank run stops the read long
    // before the end, and the data row at the end is never reached.
    std::string blank = "<row><c s=\"1\"/></row>";
    std::string data;
    data.reserve(blank.size() * 2'000'000 + 64);
    for (int i = 0; i < 2'000'000; ++i) {
        data += blank;
    }
    data += row_xml(20'000'000, v_cell("A1", "1"));
    XlsxBook b;
    b.sheets.push_back({"S", worksheet_xml(data)});
    std::string bytes = zip_bytes(xlsx_members(b));
    // Requires a compression ratio above 100, so the test really is a bomb.
    EXPECT_LT(bytes.size(), data.size() / 100);
    auto start = std::chrono::steady_clock::now();
    // _read_xlsx_bytes reads the package from memory instead of a file path.
    SheetList got = _read_xlsx_bytes(bytes, "bomb.xlsx");
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(got.size(), 1u);
    // The data row lies past the blank run, so no rows are kept at all.
    EXPECT_TRUE(got[0].rows.empty());
    EXPECT_LT(secs, 0.5);  // 500 rows read, not 2 million

    // A member that inflates past the reader's limit fails instead of growing.
    std::string big = zip_bytes({{"big.xml", std::string(4u << 20, 'a')}});
    auto zip = ZipArchive::open(big);
    ASSERT_TRUE(zip);
    EXPECT_FALSE(zip->read(zip->find("big.xml"), 1u << 20).has_value());
    // The member is stored as "big.xml", so this read also shows that find matches names without
    // regard to case.
    EXPECT_TRUE(zip->read(zip->find("BIG.XML"), 8u << 20).has_value());
}

// Plain text, a missing file, a zip with no workbook, and a zip cut in half each give an empty
// list rather than a failure.
TEST_F(XlsxReader, NotAWorkbookGivesNothing) {
    EXPECT_TRUE(_read_xlsx(dir_.write("text.xlsx", "just text")).empty());
    EXPECT_TRUE(_read_xlsx(dir_.path("missing.xlsx")).empty());
    EXPECT_TRUE(_read_xlsx(dir_.write("nowb.xlsx", zip_bytes({{"a.txt", "x"}}))).empty());
    XlsxBook b;
    b.sheets.push_back({"S", worksheet_xml(row_xml(1, v_cell("A1", "1")))});
    std::string bytes = zip_bytes(xlsx_members(b));
    EXPECT_TRUE(_read_xlsx(dir_.write("cut.xlsx", bytes.substr(0, bytes.size() / 2))).empty());
}

// _rows_limited drops trailing rows with no value, and cuts each row to the last column holding a
// value anywhere. Empty text counts as no value, but a space counts. Here the width is 2 from row
// 3's " ", so row 1 loses its "" and keeps {"a", N}.
TEST(RowsLimited, AppliesTheLimitsToRowsAsStored) {
    auto t = [](const char* s) { return Cell::text(s); };
    std::vector<Row> rows;
    rows.push_back({t("a"), Cell(), t("")});
    rows.push_back({});
    rows.push_back({Cell(), t(" ")});
    rows.push_back({Cell(), Cell(), Cell(), t("")});
    rows.push_back({});
    std::vector<Row> got = _rows_limited(rows);
    EXPECT_TRUE(same_grid(got, {{"a", N}, {}, {N, " "}}));
    // Rows that are empty, hold only null, or hold only empty text give an empty result.
    EXPECT_TRUE(_rows_limited({{}, {Cell()}, {t("")}}).empty());
}

}  // namespace
}  // namespace suiheng::intake
