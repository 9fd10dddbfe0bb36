/*
 * Tests the precheck pass that examines files before import. A fixture points TMPDIR into a
 * scratch directory so the unsupported-report log under it belongs to a single test. Workbooks are
 * built from string grids through sheet_of and col_ref, and sparse files test the size limit
 * without filling the disk. Each test calls precheck and compares verdict, note, format name,
 * sheet and row counts, found types and the JSON layout; _fmt_name, _hint_text and _eta are
 * checked on their own.
 */
#include "intake/precheck.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "intake/markup_test_util.h"
#include "intake/support/xlsx_writer.h"
#include "intake/workbook.h"
#include "support/portable.h"
#include "base/fs_path.h"

namespace suiheng::intake {
namespace {

namespace fs = std::filesystem;
using Grid = std::vector<std::vector<std::string>>;

// Turns a zero-based column index into letters, bijective base 26. The index is made one-based,
// then each step prepends (c-1)%26 as a letter and continues with (c-1)/26. Example: index 27
// becomes 28; 27%26=1 gives 'B', c becomes 1, then 0%26 gives 'A', so the result is "AB".
std::string col_ref(std::size_t c) {
    std::string s;
    for (++c; c > 0; c = (c - 1) / 26) {
        s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
    }
    return s;
}

// A worksheet of the grid: digit-only texts become numbers, "" leaves the cell out.
std::string sheet_of(const Grid& grid, std::string_view dimension = "") {
    std::string data;
    for (std::size_t r = 0; r < grid.size(); ++r) {
        std::string n = std::to_string(r + 1);
        data += "<row r=\"" + n + "\">";
        for (std::size_t c = 0; c < grid[r].size(); ++c) {
            const std::string& v = grid[r][c];
            // Empty cells are left out, but later cells keep their true column because the
            // reference is built from c, not from a running count.
            if (v.empty()) {
                continue;
            }
            std::string ref = col_ref(c) + n;
            // Only all-digit text becomes a numeric cell, so "5000" is a number while dates such
            // as "2024-01-02" stay inline strings because of their '-'.
            if (v.find_first_not_of("0123456789") == std::string::npos) {
                data += "<c r=\"" + ref + "\"><v>" + v + "</v></c>";
            } else {
                data += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + v + "</t></is></c>";
            }
        }
        data += "</row>";
    }
    // The dimension is passed through so a test can give a sheet a declared range far larger than
    // its rows.
    return suiheng::testing::worksheet_xml(data, dimension);
}

// Header plus two lines, so a workbook of one such sheet has 3 rows and is expected to be classed
// as 银行对账单.
const Grid BANK = {
    {"交易日期", "摘要", "对方户名", "支出", "收入", "余额"},
    {"2024-01-02", "货款", "甲公司", "", "5000", "15000"},
    {"2024-01-03", "房租", "乙公司", "3000", "", "12000"},
};

// Checks run with the temporary folder pointed into a scratch directory, so the unsupported-report
// log of a test is its own.
class Precheck : public ::testing::Test {
protected:
    // Whether TMPDIR existed is kept apart from its value, so TearDown can unset it again instead
    // of leaving it set to an empty string.
    void SetUp() override {
        const char* old = std::getenv("TMPDIR");
        had_tmpdir_ = old != nullptr;
        old_tmpdir_ = old ? old : "";
        suiheng::testing::set_env("TMPDIR", dir_.path("tmp"));
        fs::create_directories(dir_.path("tmp"));
    }
    void TearDown() override {
        if (had_tmpdir_) {
            suiheng::testing::set_env("TMPDIR", old_tmpdir_);
        } else {
            suiheng::testing::unset_env("TMPDIR");
        }
    }

    // Every sheet gets the same dimension. A failed zip write is a non-fatal expectation, so the
    // path is still returned and the test goes on.
    std::string xlsx(const std::string& name, const std::vector<std::pair<std::string, Grid>>& sheets,
                     std::string_view dimension = "") {
        suiheng::testing::XlsxBook book;
        for (const auto& [sheet_name, grid] : sheets) {
            book.sheets.push_back({sheet_name, sheet_of(grid, dimension)});
        }
        std::string path = dir_.path(name);
        EXPECT_TRUE(suiheng::testing::write_zip(path, suiheng::testing::xlsx_members(book)));
        return path;
    }

    // A file of `size` bytes that starts with `head` and takes no disk space beyond it.
    std::string sparse(const std::string& name, std::uintmax_t size, const std::string& head = "") {
        // The head is written first so format sniffing sees it; resize_file then extends the file
        // with zero bytes up to size.
        std::string path = dir_.write(name, head);
        fs::resize_file(suiheng::path_from_utf8(path), size);
        return path;
    }

    std::string log_text() {
        // When no file has been logged, the stream opens nothing and the result is empty, which is
        // what the not-financial test compares against.
        std::ifstream in(dir_.path("tmp") + "/穗衡/" + std::string(UNSUPPORTED_LOG), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // A default item is returned on an empty result so the calling test can keep checking after
    // the failed expectation.
    PrecheckItem one(const std::string& path) {
        PrecheckResult r = precheck({path});
        EXPECT_EQ(r.items.size(), 1u);
        return r.items.empty() ? PrecheckItem{} : r.items.front();
    }

    intake::testing::ScratchDir dir_;
    bool had_tmpdir_ = false;
    std::string old_tmpdir_;
};

TEST_F(Precheck, MissingFileIsBadWithoutFormatOrSize) {
    PrecheckItem it = one(dir_.path("不在了.xlsx"));
    EXPECT_EQ(it.verdict, "bad");
    EXPECT_EQ(it.note, "文件打不开或已被移动");
    EXPECT_EQ(it.file, "不在了.xlsx");
    EXPECT_EQ(it.path, dir_.path("不在了.xlsx"));
    EXPECT_EQ(it.fmt, "");
    EXPECT_FALSE(it.size_mb);
    EXPECT_EQ(it.sheets, 0);
}

TEST_F(Precheck, OversizedFileIsRefusedUnread) {
    // Sizes are counted in units of a million bytes: 150000000 bytes is 150.0, above the 100
    // limit, so the file is refused before it is read or sniffed.
    PrecheckItem it = one(sparse("录像.xlsx", 150000000));
    EXPECT_EQ(it.verdict, "bad");
    EXPECT_EQ(it.note, "150 MB，超出 100 MB 上限。这多半不是财务报表（视频/数据库备份？）");
    EXPECT_EQ(it.fmt, "");  // stopped before the format was sniffed
    ASSERT_TRUE(it.size_mb);
    EXPECT_DOUBLE_EQ(*it.size_mb, 150.0);
}

TEST_F(Precheck, FileOfExactlyTheLimitIsRead) {
    // A damaged zip, so that reading it fails quickly.
    PrecheckItem it = one(sparse("备份.xlsx", 100000000, "PK\x03\x04"));
    EXPECT_EQ(it.fmt, "xlsx（新版 Excel）");
    EXPECT_EQ(it.verdict, "bad");
    EXPECT_EQ(it.note, "文件已损坏，读不出表格");
    EXPECT_DOUBLE_EQ(*it.size_mb, 100.0);
}

TEST_F(Precheck, PasswordProtectedWorkbookIsBad) {
    std::string path = dir_.path("加密.xlsx");
    // A zip holding the encryption streams. The size is already known but no format is named, so
    // the password check comes after the size check and before naming the format.
    ASSERT_TRUE(suiheng::testing::write_zip(path, {{"EncryptionInfo", "x"}, {"EncryptedPackage", "y"}}));
    PrecheckItem it = one(path);
    EXPECT_EQ(it.verdict, "bad");
    EXPECT_EQ(it.note, "文件有打开口令，请先在 Excel 里去掉口令再导入");
    EXPECT_EQ(it.fmt, "");
    EXPECT_TRUE(it.size_mb);
}

TEST_F(Precheck, RealFormatBehindAWrongExtension) {
    PrecheckItem it = one(xlsx("账.XLS", {{"流水", BANK}}));
    EXPECT_EQ(it.verdict, "ok");
    EXPECT_EQ(it.fmt, "xlsx（新版 Excel）");
    EXPECT_EQ(it.note, "后缀是 .xls，实际是 xlsx，已按实际格式读取");
    EXPECT_EQ(it.types, std::vector<std::string>{"银行对账单"});
    EXPECT_EQ(it.sheets, 1);
    EXPECT_EQ(it.rows, 3);

    // An .xlsm file holding a zip raises no mismatch note, unlike the upper-case .XLS above.
    it = one(xlsx("账.xlsm", {{"流水", BANK}}));
    EXPECT_EQ(it.note, "");

    std::string html =
        "<html><body><table><tr><td>交易日期</td><td>摘要</td><td>对方户名</td><td>支出</td>"
        "<td>收入</td><td>余额</td></tr><tr><td>2024-01-02</td><td>货款</td><td>甲公司</td>"
        "<td></td><td>5000</td><td>15000</td></tr></table></body></html>";
    it = one(dir_.write("网银导出.xls", html));
    EXPECT_EQ(it.verdict, "ok");
    EXPECT_EQ(it.fmt, "网页/XML 表格");
    EXPECT_EQ(it.note, "这是网页/XML 格式的表格（常见于 ERP 导出），已自动解析");
}

TEST_F(Precheck, FormatNames) {
    struct Case {
        const char* kind;
        const char* ext;
        const char* name;
    } cases[] = {
        {"zip", ".xls", "xlsx（新版 Excel）"},
        {"ole2", ".xlsx", "xls（老版 Excel）"},
        {"markup", ".htm", "网页/XML 表格"},
        {"unknown", ".csv", "csv"},
        {"unknown", "", "未知"},
        {"unknown", ".", "未知"},
    };
    // An unknown kind falls back to the extension without its dot; an empty extension or a lone
    // dot gives 未知.
    for (const auto& c : cases) {
        EXPECT_EQ(_fmt_name(c.kind, c.ext), c.name) << c.kind << c.ext;
    }
}

TEST_F(Precheck, EmptyWorkbook) {
    PrecheckItem it = one(xlsx("空.xlsx", {{"Sheet1", {}}}));
    EXPECT_EQ(it.verdict, "empty");
    EXPECT_EQ(it.note, "这份是空表，里面没有数据");
    EXPECT_EQ(it.rows, 0);
}

TEST_F(Precheck, DeclaredSizeNoteReplacesTheFormatNote) {
    // A1:XFD1048576 declares 16384 columns by 1048576 rows, 17179869184 cells, shown rounded as
    // 172 亿. The note replaces the .xls/xlsx mismatch note instead of being added to it.
    PrecheckItem it = one(xlsx("整列格式.xls", {{"流水", BANK}}, "A1:XFD1048576"));
    EXPECT_EQ(it.verdict, "ok");
    EXPECT_EQ(it.note, "表格自称有 172 亿个单元格（Excel 里整列设过格式会这样），实际只有 3 行，已按实际数据读取");
    // Below half a 亿 the count is given in 万.
    it = one(xlsx("小.xlsx", {{"流水", BANK}}, "A1:N500000"));
    EXPECT_EQ(it.note, "表格自称有 700 万个单元格（Excel 里整列设过格式会这样），实际只有 3 行，已按实际数据读取");
}

TEST_F(Precheck, ManySheetsAreAnnounced) {
    std::vector<std::pair<std::string, Grid>> sheets;
    for (int i = 1; i <= 30; ++i) {
        sheets.push_back({"户" + std::to_string(i), BANK});
    }
    PrecheckItem it = one(xlsx("三十户.xls", sheets));
    EXPECT_EQ(it.verdict, "ok");
    EXPECT_EQ(it.sheets, 30);
    // 30 sheets of 3 rows each make 90 rows; the sheet-count note follows the format note after a
    // full-width semicolon.
    EXPECT_EQ(it.rows, 90);
    EXPECT_EQ(it.note, "后缀是 .xls，实际是 xlsx，已按实际格式读取；共 30 个工作表，会生成多标签看板");

    // 25 sheets raise no note and 26 do, so only more than 25 sheets are announced.
    sheets.resize(25);
    it = one(xlsx("二十五户.xlsx", sheets));
    EXPECT_EQ(it.note, "");
    sheets.resize(26);
    it = one(xlsx("二十六户.xlsx", sheets));
    EXPECT_EQ(it.note, "共 26 个工作表，会生成多标签看板");
}

TEST_F(Precheck, TypesInOrderOfFirstAppearance) {
    Grid pay = {{"姓名", "应发工资"}, {"张三", "5000"}, {"李四", "6000"}};
    Grid note = {{"随便写写"}};
    PrecheckItem it = one(xlsx("合集.xlsx", {{"工资", pay}, {"说明", note}, {"流水", BANK}, {"工资2", pay}}));
    EXPECT_EQ(it.verdict, "ok");
    // The note-only sheet adds no type, and the second payroll sheet does not repeat one.
    EXPECT_EQ(it.types, (std::vector<std::string>{"工资表", "银行对账单"}));
}

TEST_F(Precheck, NonFinancialWordOutweighsFinancialOnes) {
    Grid plan = {{"会议费用预算"}, {"议题", "负责人", "地点"}, {"开工", "张三", "一楼"}, {"总结", "李四", "二楼"}};
    PrecheckItem it = one(xlsx("安排.xlsx", {{"Sheet1", plan}}));
    EXPECT_EQ(it.verdict, "notfinance");
    EXPECT_EQ(it.note, "这看起来不是财务报表");
    EXPECT_TRUE(it.types.empty());
    // No hint word at all is not financial either.
    it = one(xlsx("杂项.xlsx", {{"Sheet1", {{"甲", "乙"}, {"丙", "丁"}}}}));
    EXPECT_EQ(it.verdict, "notfinance");
    // Files judged not financial leave no line in the unsupported log.
    EXPECT_EQ(log_text(), "");
}

TEST_F(Precheck, UnsupportedFinancialFileIsLoggedAnonymously) {
    Grid assets = {{"固定资产登记"}, {"序号", "设备", "位置"}};
    // Two header rows plus 118 numbered lines give the 120 rows the log line reports.
    for (int i = 1; assets.size() < 120; ++i) {
        assets.push_back({std::to_string(i), "打印机", "A区"});
    }
    PrecheckItem it = one(xlsx("清单.xlsx", {{"Sheet1", assets}}));
    EXPECT_EQ(it.verdict, "unsupported");
    EXPECT_EQ(it.note, "看着是财务资料，但不属于目前支持的 10 类报表");
    // The log line holds format, sheet count, row count and hint words, with no file name or path.
    EXPECT_EQ(log_text(), "xlsx（新版 Excel）\t1表\t120行\t资产\n");

    // At most eight hint words, in code-point order; the log grows by one line per file.
    Grid many = {{"收入支出费用成本毛利利润余额应收应付发票"}, {"说明"}};
    it = one(xlsx("汇总.xlsx", {{"甲", many}, {"乙", {{"x"}}}}));
    EXPECT_EQ(it.verdict, "unsupported");
    EXPECT_EQ(log_text(),
              "xlsx（新版 Excel）\t1表\t120行\t资产\n"
              "xlsx（新版 Excel）\t2表\t3行\t余额,利润,发票,应付,应收,成本,支出,收入\n");
}

TEST_F(Precheck, HintTextReadsNamesAndTheTopLeftOfTheFirstSheets) {
    SheetList sheets;
    for (int s = 0; s < 4; ++s) {
        Sheet sh{"S" + std::to_string(s), {}};
        for (int r = 0; r < 9; ++r) {
            Row row;
            for (int c = 0; c < 31; ++c) {
                // Column 1 is null, column 30 holds 7, row 8 holds 8, and every other cell holds
                // the sheet index, so which cells reach the hint can be read from the digits.
                row.push_back(c == 1 ? Cell() : Cell::integer(c == 30 ? 7 : (r == 8 ? 8 : s)));
            }
            sh.rows.push_back(row);
        }
        sheets.push_back(sh);
    }
    std::string hint = _hint_text("f.xlsx", sheets);
    // Names of all sheets, then 8 rows x 29 non-null cells of the first 3 sheets; never column 31
    // (the 7s) or row 9 (the 8s).
    EXPECT_EQ(hint.find("f.xlsxS0S1S2S3"), 0u);
    EXPECT_EQ(hint.size(), std::string("f.xlsxS0S1S2S3").size() + 3 * 8 * 29);
    EXPECT_EQ(hint.find('7'), std::string::npos);
    EXPECT_EQ(hint.find('8'), std::string::npos);
    // 14 is the length of "f.xlsxS0S1S2S3", so a '3' after it could only come from cells of the
    // fourth sheet.
    EXPECT_EQ(hint.find('3', 14), std::string::npos);
}

TEST_F(Precheck, EstimateRoundsHalfToEven) {
    struct Case {
        std::int64_t rows;
        std::int64_t eta;
    } cases[] = {{0, 0}, {1, 1}, {6500, 1}, {19500, 2}, {32500, 2}, {45500, 4}, {200000, 15}};
    for (const auto& c : cases) {
        EXPECT_EQ(_eta(c.rows), c.eta) << c.rows;
    }
}

TEST_F(Precheck, ResultCountsOnlyAnalyzableFiles) {
    std::string good = xlsx("流水.xlsx", {{"流水", BANK}});
    std::string empty = xlsx("空.xlsx", {{"Sheet1", {}}});
    // The duplicate good path is counted twice. Only the two ok items are analyzable, and their 6
    // rows give an estimate of 1.
    PrecheckResult r = precheck({empty, good, dir_.path("无.xlsx"), good});
    EXPECT_TRUE(r.ok);
    ASSERT_EQ(r.items.size(), 4u);
    EXPECT_EQ(r.items[0].verdict, "empty");
    EXPECT_EQ(r.items[1].verdict, "ok");
    EXPECT_EQ(r.items[2].verdict, "bad");
    EXPECT_EQ(r.items[3].verdict, "ok");
    EXPECT_EQ(r.analyzable, 2);
    EXPECT_EQ(r.eta, 1);

    r = precheck({});
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.items.empty());
    EXPECT_EQ(r.eta, 0);
}

TEST(PrecheckJson, LayoutAndKeyOrder) {
    PrecheckResult r;
    PrecheckItem a;
    a.file = "账.xls";
    a.path = "/d/账.xls";
    a.verdict = "ok";
    a.note = "后缀是 .xls，实际是 xlsx，已按实际格式读取";
    a.fmt = "xlsx（新版 Excel）";
    a.sheets = 2;
    a.rows = 120;
    a.types = {"银行对账单", "工资表"};
    a.size_mb = 0.01;
    PrecheckItem b;
    b.file = "x\"y.xlsx";
    b.path = "x\"y.xlsx";
    b.verdict = "bad";
    b.note = "文件打不开或已被移动";
    r.items = {a, b};
    r.analyzable = 1;
    r.eta = 1;
    // Keys keep a fixed order, the quote in the name is escaped, and size_mb is left out entirely
    // when it has no value.
    EXPECT_EQ(to_json(r),
              "{\"ok\": true, \"items\": [{\"file\": \"账.xls\", \"path\": \"/d/账.xls\", \"verdict\": \"ok\", "
              "\"note\": \"后缀是 .xls，实际是 xlsx，已按实际格式读取\", \"fmt\": \"xlsx（新版 Excel）\", "
              "\"sheets\": 2, \"rows\": 120, \"types\": [\"银行对账单\", \"工资表\"], \"size_mb\": 0.01}, "
              "{\"file\": \"x\\\"y.xlsx\", \"path\": \"x\\\"y.xlsx\", \"verdict\": \"bad\", "
              "\"note\": \"文件打不开或已被移动\", \"fmt\": \"\", \"sheets\": 0, \"rows\": 0, \"types\": []}], "
              "\"analyzable\": 1, \"eta\": 1}");
    // A whole number of megabytes is still written with a trailing ".0".
    r.items[0].size_mb = 150.0;
    EXPECT_NE(to_json(r).find("\"size_mb\": 150.0}"), std::string::npos);
}

}  // namespace
}  // namespace suiheng::intake
