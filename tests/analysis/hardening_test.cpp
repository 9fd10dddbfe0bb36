// Reports written where nobody else can redirect or cut them: planted links, parallel runs into one
// folder, a planted temporary report folder, report names per kind, the company taken from a file
// that was read, and the table export's limits.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "analysis/export_excel.h"
#include "analysis/output.h"
#include "analysis/router.h"
#include "analysis/support/sample_scratch.h"
#include "base/file_io.h"
#include "base/paths.h"
#include "base/utf8.h"
#include "intake/workbook.h"
#include "process_run.h"
#include "support/portable.h"
#include "base/fs_path.h"

namespace fs = std::filesystem;

namespace suiheng::analysis {
namespace {

// Whole file as bytes; a missing file gives an empty string.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Expected name lists are sorted so they compare equal to the list names_in returns.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// TMPDIR pointed at a folder of the test's own for as long as it lives.
struct TempDirEnv {
    fs::path dir;
    std::string old;
    // Whether TMPDIR was set before, which decides whether the destructor restores it or unsets
    // it.
    bool had = false;
    // Creates the folder before pointing TMPDIR at it.
    explicit TempDirEnv(const fs::path& d) : dir(d) {
        if (const char* v = std::getenv("TMPDIR")) {
            had = true;
            old = v;
        }
        fs::create_directories(dir);
        suiheng::testing::set_env("TMPDIR", suiheng::path_to_utf8(dir));
    }
    ~TempDirEnv() {
        if (had) {
            suiheng::testing::set_env("TMPDIR", old);
        } else {
            suiheng::testing::unset_env("TMPDIR");
        }
    }
};

#ifndef _WIN32  // links need rights Windows does not give a normal user
TEST(ReportWrites, PlantedLinksAreReplacedAndNoUserFileIsTouched) {
    testing::SampleScratch s("suiheng-harden-links-");
    std::string book = s.copy("青禾示例贸易2024年银行对账单.xls");
    // Two files of the owner that must come through untouched.
    std::ofstream(s.dir / suiheng::path_from_utf8("私人.txt")) << "the owner's notes";
    std::ofstream(s.dir / ".__wtest__") << "a file of the owner's that happens to have this name";
    // Links at the report's name and at the names earlier versions wrote on the way.
    const std::string report = "穗衡_银行对账单_青禾示例贸易有限公司.html";  // named by its 户名 row
    // Links at the report name and at its .part name both point at the owner's notes.
    fs::create_symlink(s.dir / suiheng::path_from_utf8("私人.txt"), s.dir / report);
    fs::create_symlink(s.dir / suiheng::path_from_utf8("私人.txt"), s.dir / (report + ".part"));

    AnalysisResult r = analyze(book, nullptr);
    ASSERT_TRUE(r.path);
    EXPECT_EQ(fs::path(*r.path), s.dir / report);
    // The report replaced the link with a real file instead of writing through it.
    EXPECT_FALSE(fs::is_symlink(s.dir / report));
    EXPECT_NE(slurp(s.dir / report).find("资金链"), std::string::npos);
    EXPECT_EQ(slurp(s.dir / suiheng::path_from_utf8("私人.txt")), "the owner's notes");
    EXPECT_EQ(slurp(s.dir / ".__wtest__"), "a file of the owner's that happens to have this name");
    // The planted .part link is still listed, and no other file was left behind.
    EXPECT_EQ(suiheng::testing::names_in(s.dir), sorted({".__wtest__", report, report + ".part", "私人.txt", "青禾示例贸易2024年银行对账单.xls"}));
}

#endif

TEST(ReportWrites, ParallelRunsIntoOneFolderAllWriteThere) {
    testing::SampleScratch s("suiheng-harden-parallel-");
    std::string book = s.copy("青禾示例贸易2024年应收账龄.xlsx");
    fs::path tmp = s.dir / "tmp";
    // Eight CLI processes analyse the same book at once, all sharing one TMPDIR.
    constexpr int RUNS = 8;
    std::vector<suiheng::testing::ProcessResult> results(RUNS);
    std::vector<std::thread> threads;
    for (int i = 0; i < RUNS; ++i) {
        // Each thread writes only its own slot of results, chosen by the captured index.
        threads.emplace_back([&, i] {
            results[static_cast<std::size_t>(i)] =
                suiheng::testing::run_process({SUIHENG_CLI, "analyze", book}, 0, {{"TMPDIR", suiheng::path_to_utf8(tmp)}});
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    const fs::path report = s.dir / suiheng::path_from_utf8("穗衡_应收账龄_青禾示例贸易.html");
    for (const auto& r : results) {
        EXPECT_EQ(r.exit_code, 0) << r.out;
        EXPECT_NE(r.out.find("报告：" + suiheng::path_to_utf8(report)), std::string::npos) << r.out;  // never elsewhere
    }
    // The single report is whole, ending in the closing html tag, once every writer has finished.
    EXPECT_NE(slurp(report).find("</html>"), std::string::npos);
    std::vector<std::string> names = suiheng::testing::names_in(s.dir);
    // Apart from the tmp folder, only the book and the one report remain, with no partial files
    // left over.
    names.erase(std::remove(names.begin(), names.end(), "tmp"), names.end());
    EXPECT_EQ(names, sorted({suiheng::path_to_utf8(report.filename()), "青禾示例贸易2024年应收账龄.xlsx"}));
}

// Folder modes and links decide these on POSIX; Windows keeps its temporary folder in the profile.
#ifndef _WIN32
TEST(ReportWrites, AFolderThatRefusesTheReportSendsItToThePrivateTemporaryFolder) {
    // Root ignores folder modes, so the read-only folder would not refuse the report.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only folders";
    }
    testing::SampleScratch s("suiheng-harden-readonly-");
    std::string book = s.copy("青禾示例贸易2024年应收账龄.xlsx");
    // The scratch folder is made read-only after TMPDIR points at its tmp subfolder. Its mode is
    // restored before any assertion can return early.
    TempDirEnv env(s.dir / "tmp");
    ::chmod(s.dir.c_str(), 0555);
    std::vector<std::string> lines;
    AnalysisResult r = analyze(book, [&](const std::string& l) { lines.push_back(l); });
    ::chmod(s.dir.c_str(), 0755);
    ASSERT_TRUE(r.path);
    // The report went to the private temporary folder, and a progress line says where.
    EXPECT_EQ(fs::path(*r.path).parent_path(), ensure_temp_report_dir());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "（原文件夹写不进报告，已改存到临时文件夹：" + *r.path + "）"),
              lines.end());
}

TEST(TemporaryReportFolder, APlantedFolderIsPassedOver) {
    testing::SampleScratch s("suiheng-harden-tmp-");
    // TMPDIR points at the scratch folder, where a 穗衡 folder open to everybody already holds a
    // page and a link at a report name.
    TempDirEnv env(s.dir);
    // Another user's doing: the usual folder open to everybody, with a page and a link waiting.
    fs::create_directory(s.dir / suiheng::path_from_utf8("穗衡"));
    ::chmod((s.dir / suiheng::path_from_utf8("穗衡")).c_str(), 0777);
    fs::create_directories(s.dir / suiheng::path_from_utf8("穗衡") / "run-1");
    std::ofstream(s.dir / suiheng::path_from_utf8("穗衡") / "run-1" / "home.html") << "<script>attack()</script>";
    fs::create_symlink(s.dir / "victim.txt", s.dir / suiheng::path_from_utf8("穗衡") / suiheng::path_from_utf8("穗衡_识别结果.html"));
    std::ofstream(s.dir / "victim.txt") << "mine";

    // The chosen folder is a different one directly under TMPDIR, private to the user with mode
    // 0700.
    fs::path chosen = ensure_temp_report_dir();
    EXPECT_NE(chosen, s.dir / suiheng::path_from_utf8("穗衡"));
    EXPECT_EQ(chosen.parent_path(), s.dir);
    EXPECT_TRUE(folder_is_private(chosen));
    struct stat st {};
    ASSERT_EQ(::stat(chosen.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A report that has to go to the temporary folder goes to the private one.
    std::string path = write_report(suiheng::path_to_utf8(chosen), "穗衡_识别结果.html", "<p>ok</p>", nullptr);
    EXPECT_EQ(fs::path(path).parent_path(), chosen);
    // Writing the report there left the target of the planted link unchanged.
    EXPECT_EQ(slurp(s.dir / "victim.txt"), "mine");
}

#endif  // _WIN32

TEST(ReportNames, EachKindOfOneCompanyHasItsOwnFile) {
    testing::SampleScratch s("suiheng-harden-names-");
    std::vector<std::string> paths;
    for (const char* book : {"青禾示例贸易2024年银行对账单.xls", "青禾示例贸易2024年12月工资表.xlsx",
                             "青禾示例贸易2024年应收账龄.xlsx", "青禾示例贸易2024年财务报表.xlsx"}) {
        // All four reports go to the same scratch folder.
        AnalysisResult r = analyze(s.copy(book), nullptr);
        ASSERT_TRUE(r.path) << book;
        paths.push_back(suiheng::utf8_filename(*r.path));
    }
    // The company comes from a title row where the book has one (青禾示例贸易有限公司), else from the
    // file name (青禾示例贸易); the kind always leads.
    const std::vector<std::string> kinds{"穗衡_银行对账单_青禾示例贸易", "穗衡_工资表_青禾示例贸易",
                                         "穗衡_应收账龄_青禾示例贸易", "穗衡_财务报表_青禾示例贸易"};
    ASSERT_EQ(paths.size(), kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        // rfind at 0 checks that each name starts with its kind and company.
        EXPECT_EQ(paths[i].rfind(kinds[i], 0), 0u) << paths[i];
    }
    for (const std::string& p : paths) {
        EXPECT_TRUE(fs::exists(s.dir / suiheng::path_from_utf8(p))) << p;  // none replaced another
    }
}

TEST(CompanyName, ComesFromAFileThatWasRead) {
    testing::SampleScratch s("suiheng-harden-company-");
    // A damaged workbook whose file name carries a company name; only its first four bytes look
    // like a zip archive.
    std::ofstream(s.dir / suiheng::path_from_utf8("科目余额表-冒名有限公司.xlsx")) << "PK\x03\x04 damaged";
    std::string good = s.copy("青禾示例贸易2024年应收账龄.xlsx");
    std::string other = s.copy("青禾示例贸易2024年库存库龄.xlsx");
    // The damaged file comes first, yet its name must reach neither the report name nor the page.
    AnalysisResult r = analyze_many({suiheng::path_to_utf8(s.dir / suiheng::path_from_utf8("科目余额表-冒名有限公司.xlsx")), good, other}, nullptr);
    ASSERT_TRUE(r.path);
    std::string name = suiheng::utf8_filename(*r.path);
    EXPECT_EQ(name.find("冒名"), std::string::npos) << name;
    EXPECT_EQ(slurp(*r.path).find("冒名"), std::string::npos);
}

TEST(ExportLimits, ACellOverExcelsLimitIsCutWithAMark) {
    testing::SampleScratch s("suiheng-harden-export-");
    std::string long_text;
    // 32768 characters alternating a three-byte character and an ASCII one, one more than the
    // 32767-character cell limit.
    for (int i = 0; i < 32768; ++i) {
        long_text += i % 2 == 0 ? "长" : "x";
    }
    std::string path = suiheng::path_to_utf8(s.dir / suiheng::path_from_utf8("导出.xlsx"));
    // The long text is both the header cell and the first data cell, and the export returns no
    // error.
    ASSERT_EQ(write_export_workbook({{"表", {long_text}, {{long_text, "1"}, {"短", "2"}}}}, path), std::nullopt);
    SheetList sheets = intake::_read_xlsx(path);
    ASSERT_EQ(sheets.size(), 1u);
    // Row 0 is the header and row 1 the first data row; both are cut to 32767 characters, mark
    // included.
    for (int r = 0; r < 2; ++r) {
        std::string got = cell_text(sheets[0].rows[static_cast<std::size_t>(r)][0]);
        EXPECT_EQ(utf8_length(got), 32767u) << r;
        EXPECT_TRUE(got.ends_with("…（已截断）")) << r;
        // Everything before the mark is an unchanged prefix of the original text.
        EXPECT_TRUE(long_text.starts_with(got.substr(0, got.size() - std::string("…（已截断）").size()))) << r;
    }
    EXPECT_EQ(cell_text(sheets[0].rows[2][0]), "短");
    EXPECT_EQ(suiheng::testing::names_in(s.dir), std::vector<std::string>{"导出.xlsx"});  // no scratch folder left
}

TEST(ExportLimits, FailuresAreToldInChineseAndLinksAreNotFollowed) {
    testing::SampleScratch s("suiheng-harden-export-fail-");
#ifndef _WIN32  // links need rights Windows does not give a normal user
    std::ofstream(s.dir / suiheng::path_from_utf8("私人.xlsx")) << "mine";
    fs::create_symlink(s.dir / suiheng::path_from_utf8("私人.xlsx"), s.dir / suiheng::path_from_utf8("导出.xlsx"));
    // Exporting onto a link succeeds but replaces the link, leaving its target as it was.
    ASSERT_EQ(write_export_workbook({{"表", {"h"}, {{"1"}}}}, suiheng::path_to_utf8(s.dir / suiheng::path_from_utf8("导出.xlsx"))), std::nullopt);
    EXPECT_FALSE(fs::is_symlink(s.dir / suiheng::path_from_utf8("导出.xlsx")));
    EXPECT_EQ(slurp(s.dir / suiheng::path_from_utf8("私人.xlsx")), "mine");
#endif

    // One row of 20000 columns, more than the 16384 columns a worksheet holds.
    std::vector<std::optional<std::string>> wide(20000, std::string("1"));
    struct Case {
        std::string path;
        std::vector<ExportTable> tables;
    } cases[] = {
        {suiheng::path_to_utf8(s.dir / "no" / "such" / "x.xlsx"), {{"t", {}, {{"1"}}}}},
        {suiheng::path_to_utf8(s.dir / suiheng::path_from_utf8("宽.xlsx")), {{"t", {}, {wide}}}},
    };
    // A missing folder and a too-wide table must each fail with a message and leave no file
    // behind.
    for (const Case& c : cases) {
        std::optional<std::string> error = write_export_workbook(c.tables, c.path);
        ASSERT_TRUE(error) << c.path;
        bool ascii_only = std::all_of(error->begin(), error->end(), [](char ch) {
            return static_cast<unsigned char>(ch) < 0x80;
        });
        EXPECT_FALSE(ascii_only) << *error;  // a Chinese sentence, not a library's English
        EXPECT_FALSE(fs::exists(suiheng::path_from_utf8(c.path))) << c.path;
    }
    // Only the two files from the link case remain; on Windows that case does not run, so the
    // folder is empty.
    std::vector<std::string> names = suiheng::testing::names_in(s.dir);
#ifdef _WIN32
    EXPECT_TRUE(names.empty());
#else
    EXPECT_EQ(names, sorted({"私人.xlsx", "导出.xlsx"}));
#endif
}

}  // namespace
}  // namespace suiheng::analysis
