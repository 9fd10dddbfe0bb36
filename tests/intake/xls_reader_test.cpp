/*
 * Tests the .xls reader by building BIFF workbook streams in memory with the biff_writer helpers,
 * reading them with read_xls_stream, read_xls_bytes or _read_xls, and comparing each sheet cell by
 * cell as text through same_grid. Expected grids are rectangular: every row is padded with empty
 * text to the widest row, and null never appears. The cases cover each cell record kind, RK
 * numbers, strings split across CONTINUE records, sheet visibility, row and column limits, damaged
 * and truncated streams, BIFF5 code pages, the compound-file container, and files saved by real
 * writers.
 */
#include "intake/xls_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "intake/ole2_container.h"
#include "intake/workbook.h"
#include "support/biff_writer.h"
#include "base/fs_path.h"
#include "support/portable.h"

namespace suiheng::intake {
namespace {

namespace bw = suiheng::testing::biff;
namespace fs = std::filesystem;

// Expected cells: their text, or NUL for a null cell (which the .xls reader never gives).
const std::string NUL = "\x01<null>";
using Grid = std::vector<std::vector<std::string>>;

// Compares a whole sheet and names the first difference.
::testing::AssertionResult same_grid(const Sheet& sheet, const Grid& want) {
    // The loop runs to the longer of the two, so an extra or missing row fails at the first index
    // past the shorter one instead of being ignored.
    for (std::size_t r = 0; r < std::max(sheet.rows.size(), want.size()); ++r) {
        if (r >= sheet.rows.size() || r >= want.size()) {
            return ::testing::AssertionFailure()
                   << sheet.name << ": " << sheet.rows.size() << " rows, want " << want.size();
        }
        const Row& got = sheet.rows[r];
        // Widths must match exactly, so expected grids must list the padding cells of short rows
        // too.
        for (std::size_t c = 0; c < std::max(got.size(), want[r].size()); ++c) {
            if (c >= got.size() || c >= want[r].size()) {
                return ::testing::AssertionFailure()
                       << sheet.name << " row " << r << ": " << got.size() << " cells, want " << want[r].size();
            }
            // Mapping null to NUL keeps an expected "" from matching a null cell; only empty text
            // matches "".
            std::string text = got[c].is_null() ? NUL : cell_text(got[c]);
            if (text != want[r][c]) {
                return ::testing::AssertionFailure() << sheet.name << " (" << r << "," << c << "): got \"" << text
                                                     << "\", want \"" << want[r][c] << "\"";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Keeps the reader's order, so tests can check both which sheets survived and their order.
std::vector<std::string> names_of(const SheetList& sheets) {
    std::vector<std::string> names;
    for (const auto& s : sheets) {
        names.push_back(s.name);
    }
    return names;
}

// Leaves state, type and bof_kind at their defaults; tests that need other values set them on the
// returned spec.
bw::SheetSpec sheet(std::string name, std::string records) {
    bw::SheetSpec s;
    s.name = std::move(name);
    s.records = std::move(records);
    return s;
}

// A scratch file removed at the end of the test.
struct TempFile {
    fs::path path;
    // The process id keeps parallel test runs from sharing a file, and the name keeps files within
    // one test apart.
    explicit TempFile(const std::string& name)
        : path(fs::temp_directory_path() / ("xls_test_" + std::to_string(::getpid()) + "_" + name)) {}
    // The error_code overload keeps the destructor from throwing when the file was never created.
    ~TempFile() {
        std::error_code ec;
        fs::remove(path, ec);
    }
};

// Wraps an already encoded string body (for example str16) as the record that carries a text
// formula result.
std::string string_record(std::string_view body) { return bw::rec(0x0207, body); }

// Row 0 has four records but comes out five wide because row 1 is the widest; cells the sheet
// never stores come back as empty text.
TEST(ReadXls, EveryCellRecordKind) {
    std::string globals = bw::sst({"客户名称", "Alpha"});
    std::string cells;
    cells += bw::label8(0, 0, "日期");                   // LABEL, two-byte characters
    cells += bw::labelsst(0, 1, 0);                     // LABELSST
    cells += bw::rec(0x00D6, bw::cell_head(0, 2) + bw::str16("Rich") + bw::le16(1) + bw::le32(0));  // RSTRING
    cells += bw::label8(0, 3, "plain");                 // LABEL, one-byte characters
    cells += bw::number(1, 0, 45292.0);                 // a date as its day number
    cells += bw::rk(1, 1, bw::rk_int(100));
    // Three values in one record fill columns 2, 3 and 4; the flagged integer 1234 reads as 12.34.
    cells += bw::mulrk(1, 2, {bw::rk_int(-7), bw::rk_float(0.5), bw::rk_int(1234, true)});
    cells += bw::formula_num(2, 0, 2.5);
    // The result type 0 with a following string record gives the formula the text of that record.
    cells += bw::formula_special(2, 1, 0, 0) + string_record(bw::str16("算得"));  // string result
    cells += bw::formula_special(2, 2, 1, 1);          // true
    cells += bw::formula_special(2, 3, 2, 0x07);       // #DIV/0!
    cells += bw::formula_special(2, 4, 3, 0);          // empty text
    cells += bw::boolerr(3, 0, 0, false);
    cells += bw::boolerr(3, 1, 0x2A, true);
    cells += bw::labelsst(3, 2, 1);
    // With only two shared strings, index 99 gives empty text instead of dropping the sheet.
    cells += bw::labelsst(3, 3, 99);                    // index beyond the table
    std::string stream = bw::workbook(true, globals, {sheet("明细", cells)});

    SheetList sheets = read_xls_stream(stream);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].name, "明细");
    EXPECT_TRUE(same_grid(sheets[0], {
                                          {"日期", "客户名称", "Rich", "plain", ""},
                                          {"45292.0", "100.0", "-7.0", "0.5", "12.34"},
                                          {"2.5", "算得", "True", "#DIV/0!", ""},
                                          {"False", "#N/A", "Alpha", "", ""},
                                      }));
    // An RK integer still reads as Float, which is why it prints as "100.0".
    EXPECT_EQ(sheets[0].rows[1][1].kind(), CellKind::Float);
    EXPECT_EQ(sheets[0].rows[2][2].kind(), CellKind::Bool);
    EXPECT_EQ(sheets[0].rows[3][0].kind(), CellKind::Bool);
    EXPECT_EQ(sheets[0].rows[0][4].kind(), CellKind::Text);  // padding is empty text, not null
}

TEST(ReadXls, DateModeRecordCarriesThe1904SystemToEverySheet) {
    // Day numbers stay numbers; the flag tells the cleaning which system they count in.
    const std::string cells = bw::number(0, 0, 43830);
    // Three cases: the record with 1, the record with 0, and no record at all, which must mean
    // false; both sheets must carry the same flag.
    for (auto [globals, want] : {std::pair{bw::rec(0x0022, bw::le16(1)), true},
                                 std::pair{bw::rec(0x0022, bw::le16(0)), false}, std::pair{std::string(), false}}) {
        SheetList sheets = read_xls_stream(bw::workbook(true, globals, {sheet("A", cells), sheet("B", cells)}));
        ASSERT_EQ(sheets.size(), 2u);
        EXPECT_EQ(sheets[0].date1904, want);
        EXPECT_EQ(sheets[1].date1904, want);
        // The cell's value is the same in every case; only the flag changes.
        EXPECT_TRUE(same_grid(sheets[0], {{"43830.0"}}));
    }
}

TEST(ReadXls, FormulaWithTheBiff4IdReadsLikeFormula) {
    // Some writers keep FORMULA's BIFF4 id 0x0406 inside BIFF8 streams.
    auto old_id = [](std::string record) {
        // Overwrites the little-endian record id at the start of the record so the same body is
        // read under id 0x0406.
        record[0] = '\x06';
        record[1] = '\x04';
        return record;
    };
    std::string cells = bw::number(0, 0, 1.0) + old_id(bw::formula_num(0, 1, 2.5)) +
                        old_id(bw::formula_special(0, 2, 0, 0)) + string_record(bw::str16("算得")) +
                        old_id(bw::formula_special(0, 3, 1, 1));
    SheetList sheets = read_xls_stream(bw::workbook(true, "", {sheet("S", cells)}));
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_TRUE(same_grid(sheets[0], {{"1.0", "2.5", "算得", "True"}}));
}

TEST(ReadXls, RkEncodings) {
    struct Case {
        std::uint32_t rk;
        std::string want;
    };
    const Case cases[] = {
        {bw::rk_int(0), "0.0"},
        {bw::rk_int(536870911), "536870911.0"},  // largest 30-bit integer
        {bw::rk_int(-536870912), "-536870912.0"},
        {bw::rk_int(12345, true), "123.45"},
        {bw::rk_int(-5, true), "-0.05"},
        {bw::rk_float(1.5), "1.5"},
        {bw::rk_float(-2.25), "-2.25"},
        {bw::rk_float(0.1), "0.09999990463256836"},  // the 34 low bits are cut
        {bw::rk_float(1250.0, true), "12.5"},
    };
    std::string cells;
    std::vector<std::uint32_t> all;
    // Each case is written once as its own RK record in column 0 of row i and once in a single
    // MULRK across row 0 from column 1, so both decoders are checked against the same list.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        cells += bw::rk(static_cast<std::uint16_t>(i), 0, cases[i].rk);
        all.push_back(cases[i].rk);
    }
    cells += bw::mulrk(0, 1, all);  // the same values across one row
    SheetList sheets = read_xls_stream(bw::workbook(true, "", {sheet("S", cells)}));
    ASSERT_EQ(sheets.size(), 1u);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cell_text(sheets[0].rows[i][0]), cases[i].want) << "case " << i;
        EXPECT_EQ(cell_text(sheets[0].rows[0][1 + i]), cases[i].want) << "MULRK case " << i;
    }
}

TEST(ReadXls, ErrorCodesAsText) {
    const std::pair<std::uint8_t, const char*> codes[] = {
        {0x00, "#NULL!"}, {0x07, "#DIV/0!"}, {0x0F, "#VALUE!"}, {0x17, "#REF!"},
        {0x1D, "#NAME?"}, {0x24, "#NUM!"},   {0x2A, "#N/A"},
    };
    std::string cells;
    Grid want;
    for (std::size_t i = 0; i < std::size(codes); ++i) {
        auto row = static_cast<std::uint16_t>(i);
        // Column 0 takes the code from a BOOLERR with its error flag set and column 1 from a
        // cached formula error; both must give the same text.
        cells += bw::boolerr(row, 0, codes[i].first, true) + bw::formula_special(row, 1, 2, codes[i].first);
        want.push_back({codes[i].second, codes[i].second});
    }
    SheetList sheets = read_xls_stream(bw::workbook(true, "", {sheet("E", cells)}));
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_TRUE(same_grid(sheets[0], want));
}

TEST(ReadXls, FormulaStringAcrossContinue) {
    // A long formula result continues in a CONTINUE record that restates the character width.
    std::string head = bw::le16(6) + std::string("\x00", 1) + "abc";
    std::string cells = bw::formula_special(0, 0, 0, 0) + bw::rec(0x0207, head) +
                        bw::rec(0x003C, std::string("\x01", 1) + bw::utf16le("客户名"));
    // A STRING with no FORMULA before it belongs to nothing.
    cells += bw::number(1, 0, 1.0) + string_record(bw::str16("stray"));
    SheetList sheets = read_xls_stream(bw::workbook(true, "", {sheet("F", cells)}));
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_TRUE(same_grid(sheets[0], {{"abc客户名"}, {"1.0"}}));
}

// SST strings split by hand across CONTINUE records.
TEST(ReadXls, SharedStringsAcrossContinue) {
    // s0 claims 6 characters: 3 one-byte ones in the SST record and 3 two-byte ones at the start
    // of the first CONTINUE, after which s1 begins in that same record.
    std::string s0 = bw::le16(6) + std::string("\x00", 1) + "ABC";                        // one-byte start ...
    std::string c1 = std::string("\x01", 1) + bw::utf16le("客户名");                         // ... two-byte end
    std::string s1 = bw::le16(4) + std::string("\x01", 1) + bw::utf16le("供应");            // two-byte start ...
    std::string c2 = std::string("\x00", 1) + "XY";                                          // ... one-byte end
    // Rich text with phonetic data: 2 runs and 6 bytes of phonetic data, the runs split at the
    // boundary with no option byte (only characters restate it).
    std::string s2 = bw::le16(3) + std::string("\x0C", 1) + bw::le16(2) + bw::le32(6) + "abc" + bw::le32(0) +
                     std::string("\x01\x00", 2);
    std::string c3 = std::string("\x00\x00", 2) + "PHONET";
    std::string s3 = bw::str16("末尾");
    // Total and unique counts are both 4, one per string s0 to s3.
    std::string sst_body = bw::le32(4) + bw::le32(4) + s0;
    std::string globals = bw::rec(0x00FC, sst_body) + bw::rec(0x003C, c1 + s1) + bw::rec(0x003C, c2 + s2) +
                          bw::rec(0x003C, c3 + s3);
    std::string cells = bw::labelsst(0, 0, 0) + bw::labelsst(0, 1, 1) + bw::labelsst(0, 2, 2) + bw::labelsst(0, 3, 3);
    SheetList sheets = read_xls_stream(bw::workbook(true, globals, {sheet("S", cells)}));
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_TRUE(same_grid(sheets[0], {{"ABC客户名", "供应XY", "abc", "末尾"}}));
}

TEST(ReadXls, LargeSharedStringTable) {
    std::vector<std::string> strings;
    std::string cells;
    // Every row i refers to string i, so a string misplaced after a record boundary shows up at
    // its own row.
    for (int i = 0; i < 3000; ++i) {
        strings.push_back((i % 2 ? "客户" : "customer ") + std::to_string(i));
    }
    strings.push_back(std::string(20000, 'x'));            // spans three records
    strings.push_back(std::string(5000, 'y') + "尾");        // two-byte, split mid-string
    for (std::size_t i = 0; i < strings.size(); ++i) {
        cells += bw::labelsst(static_cast<std::uint16_t>(i), 0, static_cast<std::uint32_t>(i));
    }
    std::string globals = bw::sst(strings, 8224);
    SheetList sheets = read_xls_stream(bw::workbook(true, globals, {sheet("S", cells)}));
    ASSERT_EQ(sheets.size(), 1u);
    ASSERT_EQ(sheets[0].rows.size(), strings.size());
    for (std::size_t i = 0; i < strings.size(); ++i) {
        // ASSERT stops at the first wrong string instead of reporting every later one.
        ASSERT_EQ(sheets[0].rows[i][0].text_view(), strings[i]) << "string " << i;
    }
}

TEST(ReadXls, SharedStringCountFarBeyondData) {
    // The counts claim far more strings than the one present; index 0 reads "only" and index 1
    // reads as empty text.
    std::string globals = bw::rec(0x00FC, bw::le32(0xFFFFFFFF) + bw::le32(0xFFFFFFFF) + bw::str16("only"));
    SheetList sheets = read_xls_stream(
        bw::workbook(true, globals, {sheet("S", bw::labelsst(0, 0, 0) + bw::labelsst(0, 1, 1))}));
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_TRUE(same_grid(sheets[0], {{"only", ""}}));
}

TEST(ReadXls, OnlyVisibleWorksheets) {
    std::vector<bw::SheetSpec> specs = {
        sheet("可见一", bw::number(0, 0, 1)), sheet("隐藏", bw::number(0, 0, 2)), sheet("深藏", bw::number(0, 0, 3)),
        sheet("图表", ""),                     sheet("宏表", bw::number(0, 0, 5)), sheet("可见二", bw::number(0, 0, 6)),
        sheet("空表", ""),
    };
    // Sheets 1 and 2 get a nonzero state, and sheets 3 and 4 a different sheet type and BOF kind;
    // all four must be left out.
    specs[1].state = 1;
    specs[2].state = 2;
    specs[3].type = 2;
    specs[3].bof_kind = 0x0020;
    specs[4].type = 1;
    specs[4].bof_kind = 0x0040;
    SheetList sheets = read_xls_stream(bw::workbook(true, "", specs));
    EXPECT_EQ(names_of(sheets), (std::vector<std::string>{"可见一", "可见二", "空表"}));
    ASSERT_EQ(sheets.size(), 3u);
    EXPECT_TRUE(same_grid(sheets[1], {{"6.0"}}));
    // A visible sheet with no cells is still returned, with no rows.
    EXPECT_TRUE(sheets[2].rows.empty());
}

// The grid is five wide because of row 3; row 1 comes back as a full row of empty text; cells land
// by their column whatever their record order.
TEST(ReadXls, RowsAndColumnsAsStored) {
    // Row 1 is never stored; row 3 is the widest; cells arrive out of order.
    std::string cells = bw::label8(0, 0, "a") + bw::number(2, 1, 2) + bw::label8(3, 4, "wide") +
                        bw::label8(0, 1, "b") + bw::label8(2, 0, "c");
    SheetList sheets = read_xls_stream(bw::workbook(true, "", {sheet("R", cells)}));
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_TRUE(same_grid(sheets[0], {
                                          {"a", "b", "", "", ""},
                                          {"", "", "", "", ""},
                                          {"c", "2.0", "", "", ""},
                                          {"", "", "", "", "wide"},
                                      }));
}

TEST(ReadXls, RowLimitKeepsWholeSheetWidth) {
    std::string cells;
    for (std::uint16_t r = 0; r < 10; ++r) {
        cells += bw::number(r, 0, r);
    }
    cells += bw::label8(8, 2, "beyond");  // past the limit, but it still widens the sheet
    XlsLimits limits;
    // With max_rows 4 only rows 0 to 3 are kept, yet the cell at row 8, column 2 still makes every
    // row three wide.
    limits.max_rows = 4;
    SheetList sheets = read_xls_stream(bw::workbook(true, "", {sheet("L", cells)}), limits);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_TRUE(same_grid(sheets[0], {{"0.0", "", ""}, {"1.0", "", ""}, {"2.0", "", ""}, {"3.0", "", ""}}));
}

TEST(ReadXls, ColumnsBeyondTheFormatIgnored) {
    // Columns 256 and 65535 are dropped, and of the MULRK starting at column 254 only 5 and 6 fit;
    // every row is capped at 256 cells.
    std::string cells = bw::number(0, 0, 1) + bw::number(0, 255, 2) + bw::number(0, 256, 3) +
                        bw::number(1, 65535, 4) + bw::mulrk(2, 254, {bw::rk_int(5), bw::rk_int(6), bw::rk_int(7)});
    SheetList sheets = read_xls_stream(bw::workbook(true, "", {sheet("C", cells)}));
    ASSERT_EQ(sheets.size(), 1u);
    ASSERT_EQ(sheets[0].rows.size(), 3u);  // row 1 holds only an ignored cell, but row 2 follows
    for (const Row& r : sheets[0].rows) {
        EXPECT_EQ(r.size(), 256u);
    }
    EXPECT_EQ(cell_text(sheets[0].rows[0][255]), "2.0");
    EXPECT_EQ(cell_text(sheets[0].rows[2][254]), "5.0");
    EXPECT_EQ(cell_text(sheets[0].rows[2][255]), "6.0");
}

TEST(ReadXls, EmbeddedChartSubstreamSkipped) {
    // A BOF with kind 0x0020 opens a nested substream; its number at (7,7) must not reach the
    // sheet, which keeps only rows 0 and 1.
    std::string chart = bw::rec(0x0809, bw::le16(0x0600) + bw::le16(0x0020) + bw::le32(0) + bw::le32(0) + bw::le32(0)) +
                        bw::number(7, 7, 99) + bw::rec(0x000A, "");
    std::string cells = bw::number(0, 0, 1) + chart + bw::number(1, 0, 2);
    SheetList sheets = read_xls_stream(bw::workbook(true, "", {sheet("Chart inside", cells)}));
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_TRUE(same_grid(sheets[0], {{"1.0"}, {"2.0"}}));
}

TEST(ReadXls, Biff5CodePageText) {
    // BIFF5/7 texts are bytes in the workbook's code page; 936 for Chinese exports.
    const std::string gbk_sheet = "\xCF\xFA\xCA\xDB";         // 销售
    const std::string gbk_text = "\xBF\xCD\xBB\xA7\xC3\xFB";  // 客户名
    std::string globals = bw::rec(0x0042, bw::le16(936));
    std::string cells = bw::label5(0, 0, gbk_text) + bw::label5(0, 1, "ascii") + bw::rk(1, 0, bw::rk_int(3)) +
                        bw::formula_special(1, 1, 0, 0) + bw::rec(0x0207, bw::le16(4) + "\xC3\xFB\xB3\xC6") +
                        bw::label5(2, 0, "\x81\x30\x81\x30");  // not GBK: read as GB18030
    SheetList sheets = read_xls_stream(bw::workbook(false, globals, {sheet(gbk_sheet, cells)}));
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].name, "销售");
    // The sheet name is checked before the skip, so it is tested even where the GB18030 check
    // fails.
    if (!suiheng::testing::gb18030_available()) {
        GTEST_SKIP() << "no GB18030 code page here";
    }
    EXPECT_TRUE(same_grid(sheets[0], {{"客户名", "ascii"}, {"3.0", "名称"}, {"\xC2\x80", ""}}));
}

TEST(ReadXls, Biff5WithoutCodePageIsWindowsLatin) {
    // Without a code page record, the byte in "Caf\xE9" must read as "Café" and the label bytes as
    // "€ 5".
    SheetList sheets = read_xls_stream(bw::workbook(false, "", {sheet("Caf\xE9", bw::label5(0, 0, "\x80 5"))}));
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].name, "Café");
    EXPECT_TRUE(same_grid(sheets[0], {{"€ 5"}}));
}

TEST(ReadXls, PasswordProtectedGivesNothing) {
    // The record with id 0x002F alone makes the reader return no sheets, even though the sheet
    // data is readable.
    std::string globals = bw::rec(0x002F, bw::le16(1) + std::string(52, '\0'));
    EXPECT_TRUE(read_xls_stream(bw::workbook(true, globals, {sheet("S", bw::number(0, 0, 1))})).empty());
}

TEST(ReadXls, DamagedRecordsDropOnlyTheirSheet) {
    std::string good = bw::number(0, 0, 1);
    // A cell record too short for its fields is passed over.
    std::string short_cells = bw::rec(0x0203, bw::cell_head(0, 0)) + bw::rec(0x027E, "\x01") + bw::number(0, 1, 2) +
                              bw::rec(0x0204, bw::cell_head(0, 2) + bw::le16(50) + "\x00" "abc");
    std::string stream = bw::workbook(true, "", {sheet("A", good), sheet("Short", short_cells), sheet("B", good)});
    SheetList sheets = read_xls_stream(stream);
    EXPECT_EQ(names_of(sheets), (std::vector<std::string>{"A", "Short", "B"}));
    ASSERT_EQ(sheets.size(), 3u);
    EXPECT_TRUE(same_grid(sheets[1], {{"", "2.0"}}));

    // The last sheet's record claims more bytes than the stream holds: that sheet is dropped.
    std::string lying = bw::workbook(
        true, "", {sheet("A", good), sheet("Liar", good + bw::rec_len(0x0203, bw::cell_head(1, 0), 60000))});
    EXPECT_EQ(names_of(read_xls_stream(lying)), (std::vector<std::string>{"A"}));

    // A length that lies inside the stream misaligns the walk; whatever follows, no crash.
    std::string misaligned = bw::workbook(
        true, "", {sheet("M", bw::rec_len(0x0203, bw::cell_head(0, 0) + bw::le64f(1), 3) + good), sheet("B", good)});
    SheetList after = read_xls_stream(misaligned);
    EXPECT_FALSE(after.empty());
    EXPECT_EQ(after.back().name, "B");
}

TEST(ReadXls, EveryTruncationIsSafe) {
    // The smaller split size spreads the 300-character string over several records, so cuts also
    // land inside CONTINUE data.
    std::string stream = bw::workbook(true, bw::sst({"客户", std::string(300, 'z')}, 100),
                                      {sheet("A", bw::labelsst(0, 0, 0) + bw::labelsst(0, 1, 1) + bw::number(1, 0, 5)),
                                       sheet("B", bw::formula_special(0, 0, 0, 0) + string_record(bw::str16("s")))});
    ASSERT_EQ(read_xls_stream(stream).size(), 2u);
    // Every prefix from 0 bytes up to one byte short is read; each must return fewer than the two
    // sheets the whole stream gives.
    for (std::size_t n = 0; n < stream.size(); ++n) {
        SheetList sheets = read_xls_stream(std::string_view(stream).substr(0, n));
        EXPECT_LT(sheets.size(), 2u) << "cut at " << n;  // the last sheet always loses its EOF
    }
}

TEST(ReadXls, NotAWorkbookStream) {
    EXPECT_TRUE(read_xls_stream("").empty());
    // Zip-like bytes are not BIFF and must give nothing.
    EXPECT_TRUE(read_xls_stream("PK\x03\x04 not biff at all").empty());
    // A worksheet BOF where the globals should be.
    EXPECT_TRUE(read_xls_stream(bw::rec(0x0809, bw::le16(0x0600) + bw::le16(0x0010)) + bw::rec(0x000A, "")).empty());
}

TEST(ReadXlsFile, Biff8AndBiff5Streams) {
    TempFile f8("book8.xls");
    TempFile f5("book5.xls");
    // A BIFF8 stream named "Workbook" and a BIFF5 stream named "Book" with code page 936 must both
    // give the same single cell.
    ASSERT_TRUE(bw::write_ole2(suiheng::path_to_utf8(f8.path), "Workbook",
                               bw::workbook(true, bw::sst({"收入"}), {sheet("Sheet1", bw::labelsst(0, 0, 0))})));
    ASSERT_TRUE(bw::write_ole2(suiheng::path_to_utf8(f5.path), "Book",
                               bw::workbook(false, bw::rec(0x0042, bw::le16(936)),
                                            {sheet("Sheet1", bw::label5(0, 0, "\xCA\xD5\xC8\xEB"))})));
    for (const TempFile* f : {&f8, &f5}) {
        SheetList sheets = _read_xls(suiheng::path_to_utf8(f->path));
        ASSERT_EQ(sheets.size(), 1u) << f->path;
        EXPECT_TRUE(same_grid(sheets[0], {{"收入"}})) << f->path;
    }
}

TEST(ReadXlsFile, UnreadableFilesGiveNothing) {
    TempFile text("plain.xls");
    // A text file, a missing path, half a valid compound file and a compound file without a
    // workbook stream must all give no sheets.
    std::ofstream(text.path) << "just some text, not a compound file";
    EXPECT_TRUE(_read_xls(suiheng::path_to_utf8(text.path)).empty());
    EXPECT_TRUE(_read_xls(suiheng::path_to_utf8(fs::temp_directory_path() / "xls_test_missing_file.xls")).empty());

    std::string whole = bw::ole2_bytes("Workbook", bw::workbook(true, "", {sheet("S", bw::number(0, 0, 1))}));
    ASSERT_EQ(read_xls_bytes(whole).size(), 1u);
    EXPECT_TRUE(read_xls_bytes(whole.substr(0, whole.size() / 2)).empty());
    EXPECT_TRUE(read_xls_bytes(bw::ole2_bytes("Other", "data")).empty());  // no workbook stream
    // Cuts every 61 bytes only need to return; the result is not checked.
    for (std::size_t n = 0; n < whole.size(); n += 61) {
        read_xls_bytes(whole.substr(0, n));  // any cut: no crash, no hang
    }
}

TEST(Ole2Container, StreamsByName) {
    std::string bytes = bw::ole2_bytes("EncryptedPackage", std::string(5000, 'e'));
    auto file = Ole2File::open_bytes(bytes);
    ASSERT_TRUE(file.has_value());
    EXPECT_TRUE(file->has_stream("EncryptedPackage"));
    // Stream names match regardless of case.
    EXPECT_TRUE(file->has_stream("encryptedpackage"));
    EXPECT_FALSE(file->has_stream("Workbook"));
    EXPECT_EQ(file->read_stream("EncryptedPackage"), std::string(5000, 'e'));
    // A size limit of 4999, one byte below the stream's 5000, gives no stream at all instead of a
    // truncated one.
    EXPECT_FALSE(file->read_stream("EncryptedPackage", 4999).has_value());

    TempFile f("enc.bin");
    std::ofstream(f.path, std::ios::binary) << bytes;
    EXPECT_TRUE(ole2_has_stream(suiheng::path_to_utf8(f.path), "EncryptedPackage"));
    EXPECT_FALSE(ole2_has_stream(suiheng::path_to_utf8(f.path), "Workbook"));
    EXPECT_FALSE(Ole2File::open_bytes("not a compound file").has_value());
}

}  // namespace
}  // namespace suiheng::intake

namespace suiheng::intake {
namespace {

// Files from real writers: xlwt (hidden and very hidden sheets, dates, Booleans, a formula
// without a stored result) and LibreOffice (shared strings, formulas with stored results).
TEST(ReadXlsFile, RealWriterFixtures) {
    // SUIHENG_FIXTURES is a path macro; the expected names show that hidden sheets are left out.
    SheetList xlwt = _read_xls(std::string(SUIHENG_FIXTURES) + "/xls_xlwt_biff8_hidden_sheets.xls");
    EXPECT_EQ(names_of(xlwt), (std::vector<std::string>{"销售", "汇总"}));
    ASSERT_EQ(xlwt.size(), 2u);
    // Row 3 of the xlwt sheet stores nothing and comes back as five empty cells.
    EXPECT_TRUE(same_grid(xlwt[0], {
                                       {"日期", "客户名称", "数量", "金额", "已开票"},
                                       {"45296.0", "华信商贸有限公司", "12.0", "3456.78", "True"},
                                       {"45297.0", "恒达科技", "-3.0", "0.1", "False"},
                                       {"", "", "", "", ""},
                                       {"", "隔一行", "", "", ""},
                                   }));
    EXPECT_TRUE(same_grid(xlwt[1], {{"合计", ""}}));

    SheetList lo = _read_xls(std::string(SUIHENG_FIXTURES) + "/xls_libreoffice_biff8_hidden_formulas.xls");
    EXPECT_EQ(names_of(lo), (std::vector<std::string>{"科目余额", "Notes"}));
    ASSERT_EQ(lo.size(), 2u);
    // Row 3's five cells widen the three-column rows above with padding.
    EXPECT_TRUE(same_grid(lo[0], {
                                     {"科目编码", "科目名称", "期末余额", "", ""},
                                     {"1001.0", "库存现金", "12345.67", "", ""},
                                     {"1002.0", "银行存款", "-0.5", "", ""},
                                     {"合计", "True", "12345.17", "#DIV/0!", "45382.0"},
                                 }));
    // The first cell of the Notes row is padding before "x" in column 1.
    EXPECT_TRUE(same_grid(lo[1], {{"", "x"}}));
}

}  // namespace
}  // namespace suiheng::intake
