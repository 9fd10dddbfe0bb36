#include <gtest/gtest.h>

#include <string>

#include "intake/workbook.h"
#include "markup_test_util.h"

namespace suiheng::intake {
namespace {

using testing::dump;
using testing::ScratchDir;

std::string utf16le(const std::string& ascii_or_utf8_bmp) {
    // The test texts are ASCII plus CJK of the BMP: decode UTF-8 by hand into UTF-16LE with a mark.
    std::string out = "\xFF\xFE";
    const std::string& s = ascii_or_utf8_bmp;
    for (std::size_t i = 0; i < s.size();) {
        unsigned cp;
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            cp = b;
            i += 1;
        } else {
            cp = ((b & 0x0F) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3F) << 6) |
                 (static_cast<unsigned char>(s[i + 2]) & 0x3F);
            i += 3;
        }
        out += static_cast<char>(cp & 0xFF);
        out += static_cast<char>(cp >> 8);
    }
    return out;
}

// Statements as banks and payment platforms hand them out, read through the router as an import
// reads them: the sheet is named after the file.
TEST(DelimitedText, StatementsAsTheyAreDownloaded) {
    const std::string gbk_title = "\xD5\xCB\xBA\xC5\xA3\xBA";  // 账号： in GBK
    struct Case {
        const char* name;
        std::string bytes;
        const char* expected;
    } cases[] = {
        // GBK, title lines without separators above the table, CRLF; a quoted field holding the
        // separator, a line break and a doubled quote; ="0123" and a tab before long digits keep text
        {"流水.csv",
         gbk_title + "6222\r\n\xBD\xBB\xD2\xD7\xC8\xD5\xC6\xDA,\xBD\xF0\xB6\xEE,\xD5\xAA\xD2\xAA\r\n"
                     "2024-06-03,\"1,234.50\",\"a,b\r\nc \"\"d\"\"\"\r\n=\"0123\",\t2088000011112222\t,\r\n",
         "流水: [\"账号：6222\"] [\"交易日期\", \"金额\", \"摘要\"] [\"2024-06-03\", \"1,234.50\", \"a,b\\r\\nc \\\"d\\\"\"] "
         "[\"0123\", \"2088000011112222\", \"\"]\n"},
        // UTF-8 with its mark, LF, a blank line inside and blank lines at the end
        {"订单.csv", "\xEF\xBB\xBF订单号,实付金额\n\n1001,12.00\n\n\n", "订单: [\"订单号\", \"实付金额\"] [] [\"1001\", \"12.00\"]\n"},
        // "Unicode text": UTF-16LE with its mark, tabs
        {"工资.txt", utf16le("姓名\t实发\r\n张三\t5000\r\n"), "工资: [\"姓名\", \"实发\"] [\"张三\", \"5000\"]\n"},
        // tab-separated text saved as .xls by an online bank: the other readers pass it over
        {"明细.xls", "日期\t收入\t支出\n20240603\t100.00\t\n20240604\t\t20.00\n",
         "明细: [\"日期\", \"收入\", \"支出\"] [\"20240603\", \"100.00\", \"\"] [\"20240604\", \"\", \"20.00\"]\n"},
        // the separator most lines share wins over one that a title happens to hold
        {"分号.csv", "说明,见下\na;b;c\n1;2;3\n4;5;6\n", "分号: [\"说明,见下\"] [\"a\", \"b\", \"c\"] [\"1\", \"2\", \"3\"] [\"4\", \"5\", \"6\"]\n"},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        EXPECT_EQ(dump(read_all_sheets(dir.write(c.name, c.bytes))), c.expected) << c.name;
    }
}

// Text carries no signature, so anything that is not plainly a table is not read as one.
TEST(DelimitedText, RefusesWhatIsNotATable) {
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"binary.csv", std::string("a,b\n1,\0\x01\x02,3\n", 13)},
        {"control.csv", "a,b\n1,\x01\n"},
        {"no_separator.csv", "只是一段说明文字\n第二行也没有分隔符\n第三行\n"},
        {"one_line.csv", "a,b,c"},
        {"empty.csv", ""},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        EXPECT_TRUE(_read_delimited_text(dir.write(c.name, c.bytes)).empty()) << c.name;
    }
}

TEST(DelimitedText, LimitsCutAndSaySo) {
    ScratchDir dir;
    std::string wide;
    for (std::size_t i = 0; i < MAX_COLUMNS_READ + 5; ++i) {
        wide += "x,";
    }
    const std::string path = dir.write("wide.csv", wide + "\n" + wide + "\n");
    SheetList sheets = read_all_sheets(path);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].rows[0].size(), MAX_COLUMNS_READ);
    ASSERT_TRUE(read_problem(path).has_value());
    EXPECT_NE(read_problem(path)->find("超出部分未读取"), std::string::npos);
}

}  // namespace
}  // namespace suiheng::intake
