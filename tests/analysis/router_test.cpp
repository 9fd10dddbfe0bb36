/*
 * Tests for the router: company names taken from file names, purging old temporary reports,
 * finding the departmental detail sheet, the recognition page and the explanation of left-out
 * rows, and how analyze, analyze_sheets and analyze_many name, merge and skip their input. Most
 * tests build books on the fly. html_table writes an HTML table under a workbook file name, and
 * TempDir gives each book and its report a folder that is removed at the end of the scope. Pages
 * are read back as raw bytes and checked by substring, so escaping is checked on the exact text
 * written.
 */
#include "analysis/router.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

#include "analysis/generators.h"
#include "analysis/output.h"
#include "analysis/explain.h"
#include "analysis/recognition_page.h"
#include "base/paths.h"
#include "templates/templates.h"
#include "base/fs_path.h"

namespace fs = std::filesystem;

namespace suiheng::analysis {
namespace {

// A scratch folder that is removed afterwards.
struct TempDir {
    // The folder name joins the process id and a counter, so several TempDirs in one test, such as
    // each page_of call, never share a folder.
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() / ("suiheng-analysis-" + std::to_string(::getpid()) + "-" +
                                             std::to_string(counter()++));
        fs::create_directories(path);
    }
    // Removal takes an error_code, so a folder that is already gone or cannot be deleted does not
    // throw from the destructor.
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    // The counter is one function-local static shared by every TempDir in the process, starting at
    // 0 and rising by one per folder.
    static int& counter() {
        static int n = 0;
        return n;
    }
};

// Binary mode writes the text byte for byte, so UTF-8 names and cells reach the reader unchanged.
void write_file(const fs::path& p, const std::string& text) {
    std::ofstream f(p, std::ios::binary);
    f << text;
}

// An HTML export holding one table with the given rows (cells separated by '|').
std::string html_table(const std::vector<std::string>& rows) {
    // Each row string becomes one tr, and each piece between bars becomes one td. For example
    // "a||c" gives a, an empty cell and c, and a row with no bar gives a single cell.
    std::string h = "<html><body><table>";
    for (const auto& r : rows) {
        h += "<tr>";
        std::size_t start = 0;
        while (true) {
            std::size_t bar = r.find('|', start);
            // When no bar is left, npos makes substr take the rest of the row, which is the last
            // cell.
            h += "<td>" + r.substr(start, bar == std::string::npos ? std::string::npos : bar - start) + "</td>";
            if (bar == std::string::npos) {
                break;
            }
            start = bar + 1;
        }
        h += "</tr>";
    }
    return h + "</table></body></html>";
}

// A name is cut from the file name around report words, periods and separators; when nothing is
// left, as in "2024年科目余额表", the result is 某公司.
TEST(CompanyName, FromFileNames) {
    struct Case {
        const char* path;
        const char* company;
    } cases[] = {
        {"/x/科目余额表-华东贸易有限公司202401.xlsx", "华东贸易有限公司"},
        {"/x/华东贸易2024年销售明细.xlsx", "华东贸易"},
        {"/x/2024年科目余额表.xlsx", "某公司"},
        {"/x/销售明细.xls", "某公司"},
        {"/x/科目余额表_202406_某某有限公司.xls", "某某有限公司"},
        {"/x/某某有限公司_销售明细_202406.xlsx", "某某有限公司"},
        {"/x/余额表_甲公司.xlsx", "甲公司"},
        {"/x/ - 乙公司 _ .xlsx", "乙公司"},
        {"/x/丙123公司.xlsx", "丙123公司"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_company_name(c.path), c.company) << c.path;
    }
}

TEST(CompanyName, FileNamePartIsCutAndMadeSafe) {
    // Long names are cut to their first twelve characters: the fourteen here end at 乙.
    EXPECT_EQ(company_for_file("一二三四五六七八九十甲乙丙丁"), "一二三四五六七八九十甲乙");
    // A path separator becomes an underscore, and a name that is only dots becomes "_", so the
    // part cannot leave the report folder.
    EXPECT_EQ(company_for_file("金蝶 K3/总账"), "金蝶 K3_总账");
    EXPECT_EQ(company_for_file(".."), "_");
}

// Files 8 days old go, 6 days old stay against a 7-day limit, and a 30-day-old file inside a
// sub-folder stays too. Only regular files at the top of the folder are removed. The count is
// checked with GE because the shared temp report folder may hold other old reports.
TEST(PurgeTempReports, DeletesOnlyOldRegularFiles) {
    fs::path dir = ensure_temp_report_dir();
    fs::path old_file = dir / "purge-test-old.html";
    fs::path new_file = dir / "purge-test-new.html";
    fs::path sub = dir / "purge-test-sub";
    write_file(old_file, "x");
    write_file(new_file, "y");
    fs::create_directories(sub);
    write_file(sub / "inner.html", "z");
    auto now = fs::file_time_type::clock::now();
    fs::last_write_time(old_file, now - std::chrono::hours(24 * 8));
    fs::last_write_time(new_file, now - std::chrono::hours(24 * 6));
    fs::last_write_time(sub / "inner.html", now - std::chrono::hours(24 * 30));
    EXPECT_GE(purge_temp_reports(7), 1);
    EXPECT_FALSE(fs::exists(old_file));
    EXPECT_TRUE(fs::exists(new_file));
    EXPECT_TRUE(fs::exists(sub / "inner.html"));
    // The temp report folder is shared and not a TempDir, so the files this test made are removed
    // by hand.
    fs::remove(new_file);
    fs::remove_all(sub);
}

// The sheet named like the main sheet, 销售, is not returned even though it holds 部门 and 金额. The
// empty sheet and the one without an amount word are passed over as well.
TEST(FindDetailSheet, NeedsDepartmentAndAmountWords) {
    SheetList sheets;
    sheets.push_back(Sheet{"销售", {{Cell::text("部门"), Cell::text("金额")}}});
    sheets.push_back(Sheet{"空", {}});
    sheets.push_back(Sheet{"只有部门", {{Cell::text("部门"), Cell::integer(0)}}});
    sheets.push_back(Sheet{"明细", {{Cell::text("二级行业")}, {Cell::text("牌号")}}});
    const auto* rows = _find_detail_sheet(sheets, "销售");
    ASSERT_NE(rows, nullptr);
    // The result points into the list's own rows, so the check compares addresses, not contents.
    EXPECT_EQ(rows, &sheets[3].rows);
    // With only the main sheet present, nothing else qualifies and the result is null.
    EXPECT_EQ(_find_detail_sheet(SheetList{sheets[0]}, "销售"), nullptr);
}

TEST(RecognitionPage, EscapesWorkbookTextsAndSpeaksPlainChinese) {
    // A header cell and a sheet name that try to close the data element and run script.
    std::vector<Row> rows = {
        {Cell::text("</script><script>alert(1)</script>客户"), Cell::text("价税合计"), Cell::text("备注")},
        {Cell::text("甲公司"), Cell::number(1200.5), Cell::text("<b>x</b>")},
    };
    templates::Recognised rec = templates::recognise(rows, "", {});
    RecognitionView view;
    view.label = "<b>文件</b>.xlsx";
    view.paths = {"/tmp/a.xlsx"};
    view.sheets.push_back({explain_sheet(rows, rec, {"/tmp/a.xlsx", "<i>表</i>"}, "<i>表</i>"), &rows});
    std::string page = _recognition_page(view);
    EXPECT_EQ(page.find("<script>alert"), std::string::npos);
    EXPECT_EQ(page.find("<b>x</b>"), std::string::npos);
    EXPECT_NE(page.find("\\u003c/script>\\u003cscript>alert(1)\\u003c/script>客户"), std::string::npos);
    // The label and the sheet name shown as text are HTML-escaped, so no tag from the workbook is
    // ever emitted.
    EXPECT_NE(page.find("&lt;b&gt;文件&lt;/b&gt;.xlsx"), std::string::npos);
    EXPECT_NE(page.find("<b>&lt;i&gt;表&lt;/i&gt;</b>"), std::string::npos);
    EXPECT_NE(page.find("没能认出这是哪种报表"), std::string::npos);
    // No internal field key reaches the text of the page outside the form's data.
    std::string visible = page.substr(0, page.find("id=\"_tplData\""));
    for (const char* key : {"customer", "sale_amount", "cost_amount", "inv_product"}) {
        EXPECT_EQ(visible.find(key), std::string::npos) << key;
    }
}

// For every schema, each field needs a Chinese label different from its key and unique within the
// type. Each label must map back to its field, and every required field must be one of the
// schema's fields.
TEST(RecognitionPage, FieldNamesAreChineseAndUniquePerType) {
    for (const recognition::Schema& s : recognition::SCHEMAS()) {
        std::set<std::string> seen;
        for (const recognition::FieldSpec& f : s.fields) {
            std::string label = templates::field_label(s.key, f.name);
            EXPECT_NE(label, f.name) << s.key << " " << f.name;
            EXPECT_TRUE(seen.insert(label).second) << s.key << " shows two fields as " << label;
            EXPECT_EQ(templates::field_by_label(s.key, label), f.name);
        }
        for (const std::string& r : templates::required_fields(s.key)) {
            EXPECT_NE(s.fields.end(), std::find_if(s.fields.begin(), s.fields.end(),
                                                   [&](const recognition::FieldSpec& f) { return f.name == r; }))
                << s.key << " requires unknown " << r;
        }
    }
}

TEST(Explanation, RowsLeftOutAreTheCleaningStepsOwnCount) {
    // Lines in groups closed by an unlabelled subtotal and a 小计 line, a line of zeros, a grand
    // total: every line holds something, so only the cleaning step knows which are records.
    const std::vector<std::string> with_totals = {
        "客户名称|单据日期|存货名称|数量|销售单价|价税合计",
        "华南精工有限公司|2024-01-05|PP-500|10|100|1000",
        "华南精工有限公司|2024-01-09|PE-220|5|100|500",
        "|||15||1500",
        "东岳机械厂|2024-02-03|PP-500|8|100|800",
        "小计|||8||800",
        "|||0||0",
        "青松贸易商行|2024-03-11|PE-220|4|100|400",
        "合计|||27||2700",
    };
    TempDir dir;
    // An HTML table saved under an .xls name is read as a workbook.
    const fs::path book = dir.path / "销售明细2024.xls";
    write_file(book, html_table(with_totals));
    AnalysisResult r = analyze(book.string(), nullptr);
    ASSERT_TRUE(r.path.has_value());
    ASSERT_EQ(r.type.value_or(""), "销售明细");
    std::ifstream in(*r.path, std::ios::binary);
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The report's top note is everything before the 识别说明 block; the explanation is searched from
    // that block on.
    const std::size_t block = page.find("<b>识别说明</b>");
    ASSERT_NE(block, std::string::npos);
    // The note on top of the report and the explanation name the same rows.
    EXPECT_NE(page.substr(0, block).find("已跳过 3 行合计/小计"), std::string::npos);
    // Worked count: 8 lines under the header hold something. 4 are records, 3 are totals (the
    // unlabelled 1500 line, 小计 and 合计), and the line of zeros is the 1 empty line, so 4+3+1=8.
    EXPECT_NE(page.find("表头下有内容的 8 行，用上 4 行；已跳过 3 行合计/小计；另略过 1 行空行", block),
              std::string::npos);

    struct Case {
        std::vector<std::string> lines;
        std::string text;
    };
    // The second case keeps the header and two records, so no line is left out.
    const Case cases[] = {
        {with_totals, "表头下有内容的 8 行，用上 4 行；已跳过 3 行合计/小计；另略过 1 行空行（只有空白和 0）"},
        {{with_totals[0], with_totals[1], with_totals[4]}, "表头下有内容的 2 行全部用上，没有略过的行"},
    };
    for (const Case& c : cases) {
        // Rows are rebuilt from the same bar-separated lines, so the explanation is checked on the
        // same sheet without writing a file.
        std::vector<Row> rows;
        for (const std::string& line : c.lines) {
            Row row;
            std::size_t start = 0;
            // start moves past each bar; the loop ends after the piece that has no bar, so a
            // trailing empty piece still becomes a cell.
            for (std::size_t bar = 0; bar != std::string::npos; start = bar + 1) {
                bar = line.find('|', start);
                std::string v = line.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
                // An empty piece becomes an empty Cell, not empty text, which is what lets the
                // zero line and the unlabelled subtotal count as such.
                row.push_back(v.empty() ? Cell() : Cell::text(v));
            }
            rows.push_back(std::move(row));
        }
        templates::Recognised rec = templates::recognise(rows, "", {});
        SheetExplanation e = explain_sheet(rows, rec, {}, "表1");
        ASSERT_TRUE(e.cleaning.has_value());
        // The explanation's count must equal cleaning_stats on the same rows and mapping, so the
        // two never disagree.
        EXPECT_EQ(e.cleaning->totals_left_out(), recognition::cleaning_stats(rows, rec.det.res).totals_left_out());
        // In the text form, each sheet's left-out line is indented by two spaces and ends in a
        // newline.
        EXPECT_NE(explanation_text({e}).find("  " + c.text + "\n"), std::string::npos) << explanation_text({e});
        EXPECT_EQ(explanation_json({e})[0]["left_out"], c.text);
    }
}

TEST(Explanation, TheCleaningNoteShowsTheSheetNameAsText) {
    Sheet sheet{"明细<img src=x onerror=alert(1)>", {}};
    sheet.rows.push_back({Cell::text("客户名称"), Cell::text("存货名称"), Cell::text("销售单价"), Cell::text("价税合计")});
    for (int i = 0; i < 4; ++i) {
        sheet.rows.push_back({Cell::text(i % 2 ? "东岳机械厂" : "华南精工有限公司"), Cell::text("PP-500"),
                              Cell::number(100), Cell::number(100 * (i + 1))});
    }
    // The 合计 row is the only total, giving "已跳过 1 行合计/小计" next to the escaped sheet name.
    sheet.rows.push_back({Cell::text("合计"), Cell(), Cell(), Cell::number(1000)});
    TempDir dir;
    AnalysisResult r = analyze_sheets({sheet}, "测试公司", dir.path.string(), "明细.xlsx", nullptr);
    ASSERT_TRUE(r.path.has_value());
    std::ifstream in(*r.path, std::ios::binary);
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(page.find("「明细&lt;img src=x onerror=alert(1)&gt;」已跳过 1 行合计/小计"), std::string::npos);
    EXPECT_EQ(page.find("<img src=x"), std::string::npos);
}

// A page reads one sheet of its kind; the other sheets of that kind in the import (a second bank
// account, a second month) are named on it and on the overview, never dropped without a word.
TEST(AnalyzeSheets, SheetsOfAKindThePageDoesNotReadAreNamed) {
    // Each statement has four income lines of 100, with the balance at opening plus 100 per line:
    // 1100 to 1400 for 基本户.
    auto statement = [](const std::string& name, double opening) {
        Sheet s{name, {}};
        s.rows.push_back({Cell::text("交易日期"), Cell::text("摘要"), Cell::text("收入金额"), Cell::text("支出金额"),
                          Cell::text("账户余额"), Cell::text("对方户名")});
        for (int i = 0; i < 4; ++i) {
            s.rows.push_back({Cell::text("2024-06-0" + std::to_string(i + 1)), Cell::text("货款"), Cell::number(100),
                              Cell(), Cell::number(opening + 100 * (i + 1)), Cell::text("甲公司")});
        }
        return s;
    };
    // NOTE is the raw form, which must never appear; ESCAPED is how the sheet name 一般户<b> must be
    // shown.
    const std::string NOTE = "同类的另 1 张表「一般户<b>」没有并入本页：本页只分析「基本户」，要看它们请分别导入。";
    const std::string ESCAPED = "同类的另 1 张表「一般户&lt;b&gt;」没有并入本页：本页只分析「基本户」，要看它们请分别导入。";
    // Each call gets its own TempDir; the page is read into a string before the folder is removed
    // on return.
    auto page_of = [](const SheetList& sheets) {
        TempDir dir;
        AnalysisResult r = analyze_sheets(sheets, "测试公司", dir.path.string(), "流水.xlsx", nullptr);
        EXPECT_TRUE(r.path.has_value());
        std::ifstream in(r.path.value_or(""), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // Two statements alone: the bank page names the one it does not read.
    const std::string single = page_of({statement("基本户", 1000), statement("一般户<b>", 5000)});
    EXPECT_NE(single.find(ESCAPED), std::string::npos);
    EXPECT_EQ(single.find(NOTE), std::string::npos);
    // Beside another kind of book: the bank tab and the overview both name it.
    Sheet aging{"应收账龄", {}};
    aging.rows.push_back({Cell::text("客户名称"), Cell::text("应收余额"), Cell::text("超期金额")});
    aging.rows.push_back({Cell::text("甲公司"), Cell::number(1000), Cell::number(0)});
    aging.rows.push_back({Cell::text("乙公司"), Cell::number(2000), Cell::number(500)});
    const std::string combined = page_of({statement("基本户", 1000), aging, statement("一般户<b>", 5000)});
    // On the combined page the note appears twice, on the bank tab and on the overview, so a
    // second match is looked for after the first.
    std::size_t first = combined.find(ESCAPED);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(combined.find(ESCAPED, first + 1), std::string::npos);
    // One sheet of a kind: no such note.
    EXPECT_EQ(page_of({statement("基本户", 1000)}).find("没有并入"), std::string::npos);
}

TEST(AnalyzeSheets, AnInvoiceListNamesTheCompanyWhenNothingElseDoes) {
    // Input invoices: the company is the buyer on every line. A company from the title or the file
    // name stays first.
    Sheet sheet{"进项发票", {}};
    sheet.rows.push_back({Cell::text("发票号码"), Cell::text("开票日期"), Cell::text("销方名称"), Cell::text("购方名称"),
                          Cell::text("金额"), Cell::text("税额")});
    for (int i = 0; i < 4; ++i) {
        sheet.rows.push_back({Cell::text("0000402" + std::to_string(i)), Cell::text("2024-06-0" + std::to_string(i + 1)),
                              Cell::text(i % 2 ? "宜兴华信铜业有限公司" : "台州金鼎阀门制造有限公司"),
                              Cell::text("苏州恒禾贸易有限公司"), Cell::number(1000), Cell::number(130)});
    }
    // The same sheet is analysed under a given company name; only the name passed in changes
    // between the two pages.
    auto page_of = [&](const std::string& company) {
        TempDir dir;
        AnalysisResult r = analyze_sheets({sheet}, company, dir.path.string(), "进项发票_202406.xls", nullptr);
        EXPECT_TRUE(r.path.has_value());
        std::ifstream in(r.path.value_or(""), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // When the caller has only DEFAULT_COMPANY, the buyer named on every line becomes the company.
    // A real name passed in is kept instead.
    EXPECT_NE(page_of(DEFAULT_COMPANY).find("由「苏州恒禾贸易有限公司」"), std::string::npos);
    EXPECT_NE(page_of("测试公司").find("由「测试公司」"), std::string::npos);
}

TEST(AnalyzeMany, MergesSheetsAndSkipsUnreadableFiles) {
    TempDir dir;
    write_file(dir.path / suiheng::path_from_utf8("会议.xls"), html_table({"议题|时间|地点", "周会|周一|一楼"}));
    write_file(dir.path / suiheng::path_from_utf8("坏.xlsx"), "not a workbook");
    std::vector<std::string> lines;
    // An empty path adds no log line. The broken file is logged as skipped, and the same file
    // given twice is read twice, giving 2 sheets.
    AnalysisResult r = analyze_many({suiheng::path_to_utf8(dir.path / suiheng::path_from_utf8("会议.xls")), "", suiheng::path_to_utf8(dir.path / suiheng::path_from_utf8("坏.xlsx")),
                                     suiheng::path_to_utf8(dir.path / suiheng::path_from_utf8("会议.xls"))},
                                    [&](const std::string& l) { lines.push_back(l); });
    ASSERT_TRUE(r.path.has_value());
    // No sheet is recognised, so there is no type and the page is the recognition result page.
    EXPECT_FALSE(r.type.has_value());
    EXPECT_EQ(suiheng::utf8_filename(*r.path), "穗衡_识别结果.html");
    std::vector<std::string> expected = {
        "已读 会议（1 个表）", "（跳过 坏：文件已损坏，读不出表格）", "已读 会议（1 个表）",
        "共 3 个文件、2 张表，开始判型…", "识别到 未能识别", "✅ 已生成识别结果页",
    };
    EXPECT_EQ(lines, expected);
}

TEST(AnalyzeMany, AFolderAmongThePathsIsSkippedAndNamesNothing) {
    // A shell's examples/* passes sub-folders too; the first one must not name the report.
    TempDir dir;
    fs::create_directories(dir.path / suiheng::path_from_utf8("一个文件夹"));
    write_file(dir.path / suiheng::path_from_utf8("会议.xls"), html_table({"议题|时间|地点", "周会|周一|一楼"}));
    write_file(dir.path / suiheng::path_from_utf8("议程.xls"), html_table({"议题|时间|地点", "月会|周二|二楼"}));
    std::vector<std::string> lines;
    // The folder comes first; it is logged as skipped, not counted among the 2 files, and does not
    // decide where the report is written.
    AnalysisResult r = analyze_many({suiheng::path_to_utf8(dir.path / suiheng::path_from_utf8("一个文件夹")), suiheng::path_to_utf8(dir.path / suiheng::path_from_utf8("会议.xls")),
                                     suiheng::path_to_utf8(dir.path / suiheng::path_from_utf8("议程.xls"))},
                                    [&](const std::string& l) { lines.push_back(l); });
    ASSERT_TRUE(r.path.has_value());
    EXPECT_EQ(fs::path(*r.path).parent_path(), dir.path);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "（跳过 一个文件夹：是文件夹，不是表格）");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "共 2 个文件、2 张表，开始判型…"), lines.end());
}

// An empty file and a missing one each give one log line and no report; an empty path list gives
// no report either.
TEST(AnalyzeMany, NothingReadableGivesNoReport) {
    TempDir dir;
    write_file(dir.path / "a.xlsx", "");
    std::vector<std::string> lines;
    AnalysisResult r = analyze_many({suiheng::path_to_utf8(dir.path / "a.xlsx"), suiheng::path_to_utf8(dir.path / "b.xlsx")},
                                    [&](const std::string& l) { lines.push_back(l); });
    EXPECT_FALSE(r.path.has_value());
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_TRUE(analyze_many({}, nullptr).path == std::nullopt);
}

TEST(AnalyzeSheets, SameNamedSheetsStayApart) {
    TempDir dir;
    write_file(dir.path / suiheng::path_from_utf8("甲.html"), html_table({"议题|时间|地点", "周会|周一|一楼"}));
    write_file(dir.path / suiheng::path_from_utf8("乙.html"), html_table({"议题|时间|地点", "月会|周二|二楼"}));
    std::vector<std::string> lines;
    // Two files whose sheets share a table and content are still counted as 2 sheets. The summary
    // follows the two read lines, at index 2.
    analyze_many({suiheng::path_to_utf8(dir.path / suiheng::path_from_utf8("甲.html")), suiheng::path_to_utf8(dir.path / suiheng::path_from_utf8("乙.html"))},
                 [&](const std::string& l) { lines.push_back(l); });
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2], "共 2 个文件、2 张表，开始判型…");
}

}  // namespace
}  // namespace suiheng::analysis
