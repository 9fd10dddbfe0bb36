#include <gtest/gtest.h>

#include <string>

#include "intake/text_decode.h"
#include "intake/workbook.h"
#include "markup_test_util.h"
#include "support/portable.h"

namespace suiheng::intake {
namespace {

using testing::dump;
using testing::ScratchDir;

SheetList read_bytes(const std::string& bytes) {
    ScratchDir dir;
    return _read_html_tables(dir.write("page.xls", bytes));
}

TEST(HtmlTableReader, GbkPageWithCharsetAndNoBreakSpaces) {
    SheetList sheets = _read_html_tables(SUIHENG_FIXTURES "/html_gbk_nbsp.xls");
    EXPECT_EQ(dump(sheets),
              "表1: [\"客户名称\", \"金额\", \"备注\"] [\"华东贸易有限公司\", \"1,234.50\", \"\"] "
              "[\"北方&南方\", \"-20\", \"中<b>\"]\n"
              "表2: [\"合计\", \"1,214.50\", null]\n");  // the amount spans two columns
    ASSERT_FALSE(sheets.empty());
    EXPECT_EQ(sheets[0].rows[1][2].kind(), CellKind::Text);  // an empty cell is empty text, not null
}

TEST(HtmlTableReader, TableStateMachine) {
    struct Case {
        const char* html;
        const char* expected;
    } cases[] = {
        // a nested table replaces the outer one, whose rest is not read
        {"<table><tr><td>a</td><td><table><tr><td>in</td></tr></table>tail</td><td>b</td></tr>"
         "<tr><td>c</td></tr></table><table><tr><td>next</td></tr></table>",
         "表1: [\"in\"]\n表2: [\"next\"]\n"},
        // rows and cells outside their container are ignored, as is text outside cells
        {"<tr><td>loose</td></tr><table>cap<td>x</td><tr>t<td>1</td><th>2</th></tr></table>", "表1: [\"1\", \"2\"]\n"},
        // a table without rows is not a sheet; rows may differ in length
        {"<table><caption>c</caption></table><TABLE><TR><TD>1</TD><TD>2</TD></TR>"
         "<TR><TD>3</TD></TR><tr></tr></TABLE>",
         "表1: [\"1\", \"2\"] [\"3\"] []\n"},
        // text pieces of one cell join; inner white space stays; Unicode spaces are trimmed
        {"<table><tr><td> a <b>b</b>\n c\xE2\x80\x83\xE3\x80\x80</td><td>&nbsp;&#160;</td></tr></table>",
         "表1: [\"a b\\n c\", \"\"]\n"},
        // the page is taken as written: a cell still open when its row or table ends is dropped, a
        // row still open when its table ends is dropped, a table never closed is not kept
        {"<table><tr><td>a</td><td>b</tr><tr><td>c</td><td>d</td></table><table><tr><td>e</td></tr></table>",
         "表1: [\"a\"]\n表2: [\"e\"]\n"},
        {"<table><tr><td>a<td>b</td><td>c<tr><td>d</td></tr></table>", "表1: [\"d\"]\n"},
        {"<table><tr><td>a<td>b<tr><td>c</table>", ""},
        {"<table><tr><td>a</td></tr>", ""},
        // upper- and mixed-case tags; <br> adds nothing, so the pieces around it join
        {"<TABLE><TR><TD>x<BR>y</TD><Td>1<br/>2</tD></TR></TABLE>", "表1: [\"xy\", \"12\"]\n"},
        // self-closing cells and rows count as opened and closed
        {"<table><tr><td/><td>1</td></tr><tr/></table>", "表1: [\"\", \"1\"] []\n"},
        // markup inside comments is not read; script text inside a cell is that cell's text
        {"<table><tr><td><!-- <td>c</td> -->x<script>if (a<b) \"</td>\"</script></td></tr></table>",
         "表1: [\"xif (a<b) \\\"</td>\\\"\"]\n"},
        // office conditional sections are skipped, a ">" inside a quoted attribute does not end the tag
        {"<table><tr><td>a<![if !x]>b<![endif]>c</td><td><a href=\"x>y\">t</a></td></tr></table>",
         "表1: [\"abc\", \"t\"]\n"},
        // a marked section the parser cannot name fails the whole page
        {"<table><tr><td>a</td></tr></table><![foo]><table><tr><td>b</td></tr></table>", ""},
        {"<div><table><tr><td>1</td></tr></table></div><script>var s = '<table>';</script>", "表1: [\"1\"]\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dump(read_bytes(c.html)), c.expected) << c.html;
    }
}

// Spans are laid out like merged cells: the text first, the covered positions unwritten (null), so
// a customer merged over its lines leaves the amounts of the lines below in their own columns.
TEST(HtmlTableReader, SpansKeepColumnsInPlace) {
    struct Case {
        const char* html;
        const char* expected;
    } cases[] = {
        // a customer merged over two lines, a total spread over three columns
        {"<table><tr><td rowspan=\"2\">甲</td><td>螺丝</td><td>10</td></tr><tr><td>螺母</td><td>5</td></tr>"
         "<tr><td colspan=2>合计</td><td>15</td></tr></table>",
         "表1: [\"甲\", \"螺丝\", \"10\"] [null, \"螺母\", \"5\"] [\"合计\", null, \"15\"]\n"},
        // a two-row header: the upper cells span columns, the ones beside them span both rows
        {"<table><tr><th ROWSPAN=2>科目</th><th colSpan='2'>期初余额</th><th rowspan=2>备注</th></tr>"
         "<tr><th>借方</th><th>贷方</th></tr></table>",
         "表1: [\"科目\", \"期初余额\", null, \"备注\"] [null, \"借方\", \"贷方\", null]\n"},
        // a block spanning rows and columns; a row shorter than the covered columns is padded
        {"<table><tr><td rowspan=3 colspan=2>x</td><td>a</td></tr><tr><td>b</td></tr><tr></tr><tr><td>c</td></tr>"
         "</table>",
         "表1: [\"x\", null, \"a\"] [null, null, \"b\"] [null, null] [\"c\"]\n"},
        // zero, unreadable or absent values count as 1; huge values are capped, not honoured
        {"<table><tr><td rowspan=0 colspan=x>a</td><td data-colspan=4>b</td></tr><tr><td>c</td></tr></table>",
         "表1: [\"a\", \"b\"] [\"c\"]\n"},
        // a nested table starts its own layout
        {"<table><tr><td rowspan=5>o</td><td><table><tr><td>i</td></tr><tr><td>j</td></tr></table></td></tr></table>",
         "表1: [\"i\"] [\"j\"]\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dump(read_bytes(c.html)), c.expected) << c.html;
    }
    // A span beyond the column bound is cut like any other cell, without running away.
    SheetList wide = read_bytes("<table><tr><td colspan=1000>a</td><td colspan=1000>b</td></tr></table>");
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_EQ(wide[0].rows[0].size(), 2000u);
}

TEST(HtmlTableReader, CharacterReferencesInCells) {
    struct Case {
        const char* html;
        const char* expected;
    } cases[] = {
        // no-break spaces from "&nbsp;" and the bare legacy "&nbsp" are trimmed like blanks
        {"<table><tr><td>&nbsp;a&nbsp</td><td>&nbsp;&#160;&#xA0;</td></tr></table>", "表1: [\"a\", \"\"]\n"},
        // HTML5 names (one giving two code points), Windows-1252 remap, NUL and out-of-range numbers
        {"<table><tr><td>&NotEqualTilde;</td><td>&#x80;&#150;|&#0;|&#x110000;|&#xD800;</td></tr></table>",
         "表1: [\"\u2242\u0338\", \"\u20AC\u2013|\uFFFD|\uFFFD|\uFFFD\"]\n"},
        // "&" in plain text, a legacy name prefixing other letters, references without ";"
        {"<table><tr><td>北方&amp;南方 & &ampx &notit; &#65&#x42;</td><td>&unknown; &#x; &#</td></tr></table>",
         "表1: [\"北方&南方 & &x ¬it; AB\", \"&unknown; &#x; &#\"]\n"},
        // references are decoded in text only, never in tag names or script
        {"<table><tr><td><script>&amp;</script>&lt;td&gt;</td></tr></table>", "表1: [\"&amp;<td>\"]\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dump(read_bytes(c.html)), c.expected) << c.html;
    }
}

TEST(HtmlTableReader, EncodingsInOrder) {
    const std::string gbk_cell = "\xBD\xF0\xB6\xEE";  // 金额 in GBK
    EXPECT_EQ(dump(read_bytes("<table><tr><td>" + gbk_cell + "</td></tr></table>")), "表1: [\"金额\"]\n");
    // a character only GB18030 knows (U+00A5 YEN SIGN as 81 30 84 36) makes GBK fail first
    if (suiheng::testing::gb18030_available()) {
        EXPECT_EQ(dump(read_bytes("<table><tr><td>\x81\x30\x84\x36" + gbk_cell + "</td></tr></table>")),
                  "表1: [\"¥金额\"]\n");
    }
    // UTF-8 with a byte-order mark; the mark is not text
    EXPECT_EQ(decode_html_text("\xEF\xBB\xBF<table>"), "<table>");
    EXPECT_EQ(dump(read_bytes("\xEF\xBB\xBF<table><tr><td>\xE9\x87\x91</td></tr></table>")), "表1: [\"金\"]\n");
    // UTF-16 little-endian with its mark
    std::string ascii = "<table><tr><td>ok</td></tr></table>";
    std::string utf16 = "\xFF\xFE";
    for (char ch : ascii) {
        utf16 += ch;
        utf16 += '\0';
    }
    EXPECT_EQ(dump(read_bytes(utf16)), "表1: [\"ok\"]\n");
    // nothing else fits: latin-1 (odd length so that UTF-16 fails too)
    std::string latin = "<table><tr><td>caf\xE9\xFF</td></tr></table>";
    if (latin.size() % 2 == 0) {
        latin += " ";
    }
    EXPECT_EQ(dump(read_bytes(latin)), "表1: [\"café\xC3\xBF\"]\n");
}

TEST(HtmlTableReader, NoTableGivesNothing) {
    EXPECT_TRUE(read_bytes("").empty());
    EXPECT_TRUE(read_bytes("<html><body><p>报表</p></body></html>").empty());
    EXPECT_TRUE(read_bytes("<table></table>").empty());
    EXPECT_TRUE(_read_html_tables("/nonexistent/page.html").empty());
}

// Deep nesting must neither crash nor exhaust the stack, and a table after it is still found.
TEST(HtmlTableReader, DeepNestingIsSurvived) {
    const int depth = 100000;
    std::string divs;
    for (int i = 0; i < depth; ++i) {
        divs += "<div>";
    }
    divs += "<table><tr><td>deep</td></tr></table>";
    EXPECT_EQ(dump(read_bytes(divs)), "表1: [\"deep\"]\n");

    std::string tables;
    for (int i = 0; i < depth; ++i) {
        tables += "<table><tr><td>";
    }
    tables += "x";
    for (int i = 0; i < depth; ++i) {
        tables += "</td></tr></table>";
    }
    EXPECT_EQ(dump(read_bytes(tables)), "表1: [\"x\"]\n");
}

}  // namespace
}  // namespace suiheng::intake
