#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "intake/workbook.h"
#include "markup_test_util.h"

namespace suiheng::intake {
namespace {

using testing::dump;
using testing::ScratchDir;

const std::string HEAD =
    "<?xml version=\"1.0\"?>\n<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
    "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">";
const std::string TAIL = "</Workbook>";

// A workbook holding one worksheet with `rows` (Row elements) inside its Table.
std::string one_sheet(const std::string& rows) {
    return HEAD + "<Worksheet ss:Name=\"S\"><Table>" + rows + "</Table></Worksheet>" + TAIL;
}

SheetList read_text(const std::string& xml) {
    ScratchDir dir;
    return _read_spreadsheetml(dir.write("book.xml", xml));
}

TEST(SpreadsheetmlReader, IndexMergeHiddenAndUnnamedSheets) {
    SheetList sheets = _read_spreadsheetml(SUIHENG_FIXTURES "/spreadsheetml_index_merge_hidden.xml");
    EXPECT_EQ(dump(sheets),
              "科目余额表: [\"科目代码\", \"科目名称\", \"1001\"] [] [] [] [null, null, \"合计\", null, null] "
              "[\"前\", null, null, \"-12.50\"]\n"
              "隐藏: [\"藏\"]\n"
              "表3: [\"无名\"]\n");
}

TEST(SpreadsheetmlReader, CellAndRowPlacement) {
    struct Case {
        const char* rows;
        const char* expected;
    } cases[] = {
        // an Index not beyond the cells already there adds nothing
        {"<Row><Cell><Data>a</Data></Cell><Cell ss:Index=\"1\"><Data>b</Data></Cell></Row>", "S: [\"a\", \"b\"]\n"},
        {"<Row ss:Index=\"1\"/><Row ss:Index=\"1\"/>", "S: [] []\n"},
        {"<Row ss:Index=\" 3 \"><Cell ss:Index=\"+2\" ss:MergeAcross=\"0\"><Data>x</Data></Cell></Row>",
         "S: [] [] [null, \"x\"]\n"},
        {"<Row><Cell ss:MergeAcross=\"-1\"><Data>x</Data></Cell><Cell ss:Index=\"-4\"/></Row>", "S: [\"x\", null]\n"},
        // only the first Data counts, and only the first Table of a worksheet
        {"<Row><Cell><Data>a</Data><Data>b</Data></Cell></Row>", "S: [\"a\"]\n"},
        {"<Row><Cell><Data><![CDATA[<b>]]>&amp;&#20013;</Data></Cell></Row>", "S: [\"<b>&中\"]\n"},
        // cells and rows outside the namespace are not part of the sheet
        {"<Row><ss:Cell><Data>a</Data></ss:Cell><Cell xmlns=\"urn:other\"><Data>b</Data></Cell></Row>", "S: [\"a\"]\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dump(read_text(one_sheet(c.rows))), c.expected) << c.rows;
    }
    EXPECT_EQ(dump(read_text(HEAD +
                             "<Worksheet><Table><Row><Cell><Data>1</Data></Cell></Row></Table>"
                             "<Table><Row><Cell><Data>2</Data></Cell></Row></Table></Worksheet>" +
                             TAIL)),
              "表1: [\"1\"]\n");
    // a name attribute outside the namespace is not the sheet's name
    EXPECT_EQ(dump(read_text(HEAD + "<Worksheet Name=\"x\"><Table/></Worksheet>" + TAIL)), "表1:\n");
}

TEST(SpreadsheetmlReader, NonIntegerIndexOrMergeFailsTheReader) {
    for (const char* attr : {"ss:Index=\"abc\"", "ss:Index=\"1.5\"", "ss:Index=\"\"", "ss:MergeAcross=\"2x\"",
                             "ss:MergeAcross=\"1e3\"", "ss:Index=\"- 2\""}) {
        std::string rows =
            "<Row><Cell><Data>ok</Data></Cell></Row><Row><Cell " + std::string(attr) + "><Data>x</Data></Cell></Row>";
        EXPECT_TRUE(read_text(one_sheet(rows)).empty()) << attr;
    }
    EXPECT_TRUE(read_text(one_sheet("<Row ss:Index=\"two\"/>")).empty());
}

TEST(SpreadsheetmlReader, NotSpreadsheetmlGivesNothing) {
    for (const std::string& text : {std::string("<html><table><tr><td>1</td></tr></table>"),
                                    std::string("<Workbook><Worksheet><Table/></Worksheet></Workbook>"),
                                    one_sheet("<Row><Cell>"), std::string(""), std::string("\xEF\xBB\xBF")}) {
        EXPECT_TRUE(read_text(text).empty()) << text;
    }
    EXPECT_TRUE(_read_spreadsheetml("/nonexistent/book.xml").empty());
}

// Index and MergeAcross make many cells from a few bytes; beyond the format's limits the reader
// fails at once instead of allocating them.
TEST(SpreadsheetmlReader, HostileIndexesAreBounded) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(read_text(one_sheet("<Row ss:Index=\"1000000000\"/>")).empty());
    EXPECT_TRUE(read_text(one_sheet("<Row><Cell ss:Index=\"1000000000\"/></Row>")).empty());
    EXPECT_TRUE(read_text(one_sheet("<Row><Cell ss:MergeAcross=\"1000000000\"/></Row>")).empty());
    EXPECT_TRUE(read_text(one_sheet("<Row><Cell ss:Index=\"99999999999999999999999\"/></Row>")).empty());
    // at the limits themselves the sheet is read
    SheetList last =
        read_text(one_sheet("<Row ss:Index=\"1048576\"><Cell ss:Index=\"16384\"><Data>z</Data>"
                            "</Cell></Row>"));
    ASSERT_EQ(last.size(), 1u);
    ASSERT_EQ(last[0].rows.size(), 1048576u);
    EXPECT_EQ(last[0].rows.back().size(), 16384u);
    // a row cannot grow past the last column through merges
    EXPECT_TRUE(read_text(one_sheet("<Row><Cell ss:Index=\"16384\"/><Cell/></Row>")).empty());
    // many wide rows together exhaust the workbook budget
    std::string wide;
    for (int i = 0; i < 1300; ++i) {
        wide += "<Row><Cell ss:MergeAcross=\"16000\"/></Row>";
    }
    EXPECT_TRUE(read_text(one_sheet(wide)).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(SpreadsheetmlReader, EntityDeclarationsAreRefused) {
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE Workbook [<!ENTITY a \"aaaaaaaaaa\">";
    for (char c = 'b'; c <= 'j'; ++c) {
        std::string prev(1, static_cast<char>(c - 1));
        laughs += std::string("<!ENTITY ") + c + " \"";
        for (int i = 0; i < 10; ++i) {
            laughs += "&" + prev + ";";
        }
        laughs += "\">";
    }
    laughs += "]>" + one_sheet("<Row><Cell><Data>&j;</Data></Cell></Row>").substr(22);
    EXPECT_TRUE(read_text(laughs).empty());

    ScratchDir dir;
    std::string secret = dir.write("secret.txt", "SECRET");
    std::string external = "<?xml version=\"1.0\"?><!DOCTYPE Workbook [<!ENTITY x SYSTEM \"file://" + secret + "\">]>" +
                           one_sheet("<Row><Cell><Data>&x;</Data></Cell></Row>").substr(22);
    EXPECT_EQ(dump(_read_spreadsheetml(dir.write("ext.xml", external))).find("SECRET"), std::string::npos);
    // a document type without declarations is harmless
    EXPECT_EQ(dump(read_text("<!DOCTYPE Workbook>" + one_sheet("<Row><Cell><Data>1</Data></Cell></Row>").substr(22))),
              "S: [\"1\"]\n");
}

}  // namespace
}  // namespace suiheng::intake
