// The owner's correction through the analysis driver and the command line: an export no alias
// knows gives the recognition page with its form, the saved correction gives the right report
// next time, a changed layout falls back with a note, a damaged store never stops an import.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "analysis/router.h"
#include "analysis/template_ops.h"
#include "support/page_text.h"
#include "templates/templates.h"
#include "support/portable.h"
#include "base/fs_path.h"

namespace suiheng::analysis {
namespace {

namespace fs = std::filesystem;

// An outbound-goods export as an HTML-table .xls: title row, header, lines, total row.
std::string export_html(const std::vector<std::string>& header) {
    // The first row holds only a title, so the header is the table's second row.
    std::string h = "<html><head><meta charset=\"utf-8\"></head><body><table><tr><td>往来明细表 2024年</td></tr><tr>";
    for (const std::string& c : header) {
        h += "<td>" + c + "</td>";
    }
    h += "</tr>";
    const char* customers[] = {"华南精工有限公司", "东岳机械厂", "青松贸易商行"};
    // There are 24 lines. Customers cycle through the three names, and amounts rise by 37 from
    // 1000.50, so i=5 gives 1185.50. Months cycle through the year, products alternate PE-220 and
    // PP-500, and any other column gets X plus the line number.
    for (int i = 0; i < 24; ++i) {
        h += "<tr>";
        for (const std::string& c : header) {
            std::string v;
            if (c == "往来户") {
                v = customers[i % 3];
            } else if (c == "结算额") {
                v = std::to_string(1000 + 37 * i) + ".50";
            } else if (c == "发货日") {
                // Months below 10 get a leading zero: i=8 gives 2024-09-15, and i=9 gives
                // 2024-10-15.
                v = "2024-" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(i % 12 + 1) + "-15";
            } else if (c == "货号") {
                v = i % 2 ? "PP-500" : "PE-220";
            } else {
                v = "X" + std::to_string(i);
            }
            h += "<td>" + v + "</td>";
        }
        h += "</tr>";
    }
    // The closing 合计 row has one cell, unlike the data lines.
    h += "<tr><td>合计</td></tr></table></body></html>";
    return h;
}

// The column order fixes the indices the saved records use (0 往来户, 1 结算额, 2 发货日, 3 货号). The fifth
// column is mapped by nothing below and holds X values.
const std::vector<std::string> HEADER = {"往来户", "结算额", "发货日", "货号", "单据编号"};

class TemplateFlow : public ::testing::Test {
protected:
    // Each test gets its own folder, with SUIHENG_TEMPLATES pointing at a store file inside it
    // that does not yet exist, so every test starts with no saved template.
    void SetUp() override {
        dir = suiheng::testing::make_temp_dir("suiheng-flow-");
        store = dir / "data" / "templates.json";
        suiheng::testing::set_env("SUIHENG_TEMPLATES", suiheng::path_to_utf8(store));
        book = suiheng::path_to_utf8(dir / suiheng::path_from_utf8("往来明细2024.xls"));
        // The file keeps an .xls name but holds an HTML table. The temporary stream is closed at
        // the end of the statement, before anything reads the file.
        std::ofstream(book, std::ios::binary) << export_html(HEADER);
    }
    void TearDown() override {
        // Unsetting the variable before the folder is deleted keeps later tests from using a store
        // that is gone.
        suiheng::testing::unset_env("SUIHENG_TEMPLATES");
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Runs the analysis driver, collecting its progress lines when a vector is given and dropping
    // them otherwise.
    AnalysisResult run(const std::string& path, std::vector<std::string>* lines = nullptr) {
        return analyze(path, [lines](const std::string& l) {
            if (lines != nullptr) {
                lines->push_back(l);
            }
        });
    }

    fs::path dir;
    fs::path store;
    std::string book;
};

TEST_F(TemplateFlow, CorrectOnceThenRecognisedFromTheTemplate) {
    // With no template and headers no alias knows, the driver writes the recognition page and
    // reports no type.
    AnalysisResult first = run(book);
    ASSERT_TRUE(first.path);
    EXPECT_FALSE(first.type.has_value());
    std::string page = testing::file_text(*first.path);
    EXPECT_NE(page.find("没能认出这是哪种报表"), std::string::npos);
    EXPECT_NE(page.find("id=\"_tplData\""), std::string::npos);
    // The file's path, JSON-encoded inside "paths", is what lets the page's form send the same
    // file back for analysis.
    EXPECT_NE(page.find("\"paths\":[" + nlohmann::json(book).dump() + "]"), std::string::npos) << "the form analyses the same file again";

    // Each field value is a column index into the header row. Mapping four of the five columns is
    // enough for a sale detail.
    nlohmann::json saved = templates_save_record(nlohmann::json::array(
        {{{"file", book}, {"sheet", "表1"}, {"type", "销售明细"}, {"header_row", 1},
          {"fields", {{"customer", 0}, {"sale_amount", 1}, {"date", 2}, {"product", 3}}}}}));
    ASSERT_TRUE(saved.value("ok", false)) << saved.dump();
    EXPECT_TRUE(fs::exists(store));

    std::vector<std::string> lines;
    AnalysisResult second = run(book, &lines);
    ASSERT_TRUE(second.type);
    EXPECT_EQ(*second.type, "销售明细");
    // The progress line names the sheet and says the saved template was used.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "表1：按你保存的模板识别（可修改）"), lines.end());
    std::string report = testing::file_text(*second.path);
    EXPECT_NE(report.find("<b>识别说明</b>"), std::string::npos);
    EXPECT_NE(report.find("按你保存的模板识别（可修改）"), std::string::npos);
    EXPECT_NE(report.find("华南精工有限公司"), std::string::npos) << "the customer column reached the report";

    // The template list names it as the home page shows it.
    nlohmann::json list = templates_list_record();
    ASSERT_EQ(list["items"].size(), 1u);
    EXPECT_EQ(list["items"][0]["type"], "销售明细");
    // The list shows the file's bare name, not its path in the scratch folder.
    EXPECT_EQ(list["items"][0]["file"], "往来明细2024.xls");

    // A later export with a column more falls back to detection and says so.
    std::string changed = suiheng::path_to_utf8(dir / suiheng::path_from_utf8("往来明细2025.xls"));
    std::vector<std::string> wider = HEADER;
    // Inserting 业务员 at position 1 shifts every mapped column after the first. The saved indices no
    // longer fit, and the note names the extra column.
    wider.insert(wider.begin() + 1, "业务员");
    std::ofstream(changed, std::ios::binary) << export_html(wider);
    AnalysisResult third = run(changed);
    std::string fallback = testing::file_text(*third.path);
    EXPECT_NE(fallback.find("这张表的列和你保存的「销售明细」模板对不上了（多了 业务员）"), std::string::npos);

    // Ignoring the templates gives the automatic result again.
    templates::set_ignored(true);
    EXPECT_FALSE(run(book).type.has_value());
    templates::set_ignored(false);

    // Deletes by the id the list returned; after that the same book is unrecognised again.
    nlohmann::json del = templates_delete_record(nlohmann::json::array({list["items"][0]["id"]}));
    EXPECT_TRUE(del.value("ok", false));
    EXPECT_FALSE(run(book).type.has_value());
}

TEST_F(TemplateFlow, DamagedStoreIsSetAsideAndTheImportGoesOn) {
    // The store's folder must exist before a file can be planted there.
    fs::create_directories(store.parent_path());
    // Bytes that are not JSON make the store unusable.
    std::ofstream(store, std::ios::binary) << "\x89PNG not json";
    std::vector<std::string> lines;
    AnalysisResult r = run(book, &lines);
    EXPECT_TRUE(r.path.has_value());
    ASSERT_GE(lines.size(), 2u);
    // The warning must be the second progress line (index 1); rfind at 0 checks that the line
    // starts with the text.
    EXPECT_EQ(lines[1].rfind("⚠ 识别模板文件无法使用", 0), 0u) << lines[1];
    // The damaged file is gone from the store path afterwards, so the next run starts without it.
    EXPECT_FALSE(fs::exists(store));
}

TEST_F(TemplateFlow, SaveRefusesWhatDoesNotFit) {
    // Wraps one record in the array form templates_save_record takes.
    auto save = [&](nlohmann::json rec) { return templates_save_record(nlohmann::json::array({rec})); };
    nlohmann::json base = {{"file", book}, {"sheet", "表1"}, {"type", "销售明细"}, {"header_row", 1},
                           {"fields", {{"customer", 0}, {"sale_amount", 1}}}};
    // The base record saves, so each failure below comes from the single field it changes.
    EXPECT_TRUE(save(base).value("ok", false));
    nlohmann::json no_sheet = base;
    no_sheet["sheet"] = "表9";
    EXPECT_NE(save(no_sheet)["err"].get<std::string>().find("找不到表「表9」"), std::string::npos);
    nlohmann::json no_file = base;
    no_file["file"] = suiheng::path_to_utf8(dir / suiheng::path_from_utf8("不在.xls"));
    // A file that does not exist fails the save; only the ok flag is checked here.
    EXPECT_FALSE(save(no_file).value("ok", true));
    nlohmann::json odd = base;
    // A column given as text instead of an index is refused as incomplete.
    odd["fields"] = {{"customer", "第一列"}};
    EXPECT_EQ(save(odd)["err"], "列的指定不完整");
    // A bare string in place of a record also fails.
    EXPECT_FALSE(save(nlohmann::json("x")).value("ok", true));
}

// The command line, with the store in the scratch folder. `args` splits at spaces, except inside
// single quotes, which hold the paths.
std::string cli(const std::string& args, int* status = nullptr) {
    // A quote only toggles quoting and is dropped, so 'a b' gives one argument "a b". Because a
    // quote sets any, '' still yields an empty argument.
    std::vector<std::string> argv;
    std::string cur;
    bool quoted = false, any = false;
    for (char c : args) {
        if (c == '\'') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any) {
                argv.push_back(cur);
            }
            cur.clear();
            any = false;
        } else {
            cur.push_back(c);
            any = true;
        }
    }
    if (any) {
        argv.push_back(cur);
    }
    suiheng::testing::ProgramRun run = suiheng::testing::run_program(SUIHENG_CLI, argv, true);
    // The exit code is handed back only when asked for; the return value is the program's output
    // text.
    if (status != nullptr) {
        *status = run.exit_code;
    }
    return run.out;
}

TEST_F(TemplateFlow, CommandLineMapsListsExportsImportsAndDeletes) {
    // Single quotes keep the path one argument even if it holds spaces.
    const std::string f = "'" + book + "'";
    int rc = 0;
    // The command line counts the header row from 1 and names fields with Chinese labels that map
    // to column names.
    std::string out = cli("map " + f + " --sheet 表1 --type 销售明细 --header-row 2 客户=往来户 金额=结算额 日期=发货日", &rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("「表1」是销售明细，表头在第 2 行"), std::string::npos) << out;
    EXPECT_NE(out.find("  客户 ← 第 1 列「往来户」"), std::string::npos) << out;
    EXPECT_NE(out.find("  金额 ← 第 2 列「结算额」"), std::string::npos) << out;

    out = cli("detect --explain " + f);
    // With the mapping saved, detect reports full certainty from the user's own choice;
    // --no-templates leaves the same file without a type.
    EXPECT_NE(out.find("【表1】「销售明细」，把握 100%（你指定的），表头在第 2 行"), std::string::npos) << out;
    EXPECT_NE(out.find("按你保存的模板识别（可修改）"), std::string::npos);
    out = cli("detect --explain --no-templates " + f);
    EXPECT_NE(out.find("【表1】没能确定类型"), std::string::npos) << out;
    // Plain detect prints JSON that carries a "template" key.
    EXPECT_NE(cli("detect " + f).find("\"template\": \""), std::string::npos);
    EXPECT_NE(cli("analyze --no-templates " + f).find("类型：未识别"), std::string::npos);

    const std::string exported = suiheng::path_to_utf8(dir / suiheng::path_from_utf8("给老板.json"));
    out = cli("templates export '" + exported + "'", &rc);
    EXPECT_EQ(rc, 0) << out;
    out = cli("templates list");
    EXPECT_NE(out.find("销售明细  往来明细2024.xls · 表1"), std::string::npos) << out;
    // Each list line starts with the template id, taken here as its first 16 characters.
    const std::string id = out.substr(0, 16);
    out = cli("templates delete " + id, &rc);
    EXPECT_EQ(rc, 0) << out;
    // With the only template deleted, the list prints a single line saying none is saved.
    EXPECT_EQ(cli("templates list"), "还没有保存过模板\n");
    out = cli("templates import '" + exported + "'", &rc);
    EXPECT_EQ(rc, 0) << out;
    // Importing the exported file brings the one template back.
    EXPECT_EQ(out, "导入 1 个模板\n");

    // Wrong names are told with the choices.
    out = cli("map " + f + " --sheet 表1 --type 销售明细 顾客=往来户", &rc);
    // An unknown field label exits with 1, and the message lists the labels the type accepts.
    EXPECT_EQ(rc, 1);
    EXPECT_NE(out.find("「顾客」不是「销售明细」的项目，可选：日期、客户、货品"), std::string::npos) << out;
    out = cli("map " + f + " --sheet 表1 --type 销售明细 --header-row 2 客户=客户名", &rc);
    // A column name missing from the header is refused, and the message lists the real header.
    EXPECT_NE(out.find("表头里没有「客户名」这一列，表头是：往来户、结算额"), std::string::npos) << out;
    out = cli("map " + f + " --type 进销存", &rc);
    EXPECT_NE(out.find("类型「进销存」不认识，可选：发票明细"), std::string::npos) << out;
    // The book is not a template export, so the import refuses it and exits with 1.
    out = cli("templates import '" + book + "'", &rc);
    EXPECT_EQ(rc, 1);
    EXPECT_NE(out.find("不能导入：文件内容不完整或已损坏"), std::string::npos) << out;
}

}  // namespace
}  // namespace suiheng::analysis
