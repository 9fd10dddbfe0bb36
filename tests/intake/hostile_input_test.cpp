// Hostile and special input files through the command-line program: each hostile workbook is
// generated at test time by bench/make_hostile.py and judged by `suiheng-cli precheck` in a child
// process whose address space is limited to 1 GiB, so a reader that asks for more fails the test.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "process_run.h"
#include "base/fs_path.h"

namespace fs = std::filesystem;
using suiheng::testing::ProcessResult;
using suiheng::testing::run_process;

namespace {

constexpr std::uint64_t GiB = std::uint64_t{1} << 30;

fs::path scratch_root() {
    static fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("hostile_" + std::to_string(::getpid()));
        fs::remove_all(d);
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// The files of one case of the generator (made once per run).
std::vector<std::string> hostile(const std::string& which) {
    ProcessResult r = run_process({"/usr/bin/python3", std::string(SUIHENG_SOURCE_DIR) + "/bench/make_hostile.py",
                                   suiheng::path_to_utf8(scratch_root() / which), which, "--scale", "test"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    std::vector<std::string> paths;
    std::size_t at = 0;
    while (at < r.out.size()) {
        std::size_t nl = r.out.find('\n', at);
        if (nl == std::string::npos) {
            nl = r.out.size();
        }
        if (nl > at) {
            paths.push_back(r.out.substr(at, nl - at));
        }
        at = nl + 1;
    }
    return paths;
}

nlohmann::json precheck_limited(const std::vector<std::string>& files, ProcessResult& r) {
    std::vector<std::string> argv{SUIHENG_CLI, "precheck"};
    argv.insert(argv.end(), files.begin(), files.end());
    r = run_process(argv, GiB, {{"TMPDIR", suiheng::path_to_utf8(scratch_root())}});
    auto j = nlohmann::json::parse(r.out, nullptr, false);
    return j.is_discarded() ? nlohmann::json() : j;
}

class HostileFiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (!suiheng::testing::memory_limit_supported()) {
            GTEST_SKIP() << "no address-space limit here (sanitizer shadow memory, or Windows)";
        }
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(scratch_root(), ec);
    }
};

}  // namespace

TEST_F(HostileFiles, EachIsJudgedUnderOneGibibyteAndTheOwnerToldWhy) {
    struct Case {
        const char* which;
        const char* verdict;
        std::int64_t rows;     // -1: any
        const char* note_has;  // the reason the owner reads
    } cases[] = {
        // 60 million empty shared strings in a 1.5 MB file: refused at the entry limit.
        {"sst", "bad", 0, "共享字符串表超过 800 万条"},
        // Ten sheets of 65,536 rows padded to 256 columns: one fits under the ceiling.
        {"padded", "", 65536, "工作表补齐后超过 2400 万个单元格的上限"},
        // One row of 3 million cells: cut at 16,384 columns.
        {"wide_html", "", 2, "超出部分未读取"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> files = hostile(c.which);
        ASSERT_EQ(files.size(), 1u) << c.which;
        ProcessResult r;
        nlohmann::json j = precheck_limited(files, r);
        ASSERT_EQ(r.exit_code, 0) << c.which << " signal " << r.signal << ": " << r.out.substr(0, 400);
        ASSERT_TRUE(j.is_object()) << c.which << ": " << r.out.substr(0, 400);
        const auto& item = j["items"][0];
        if (*c.verdict) {
            EXPECT_EQ(item["verdict"], c.verdict) << c.which;
        }
        if (c.rows >= 0) {
            EXPECT_EQ(item["rows"], c.rows) << c.which;
        }
        EXPECT_NE(item["note"].get<std::string>().find(c.note_has), std::string::npos)
            << c.which << ": " << item["note"];
    }
}

TEST_F(HostileFiles, WideBooksImportedTogetherKeepOneCopyOfEachSheet) {
    std::vector<std::string> files = hostile("wide_books");
    ASSERT_EQ(files.size(), 3u);
    // Three books of 60,000 x 40 numbers: about 40 MB of cells each. Held once each (cache, then
    // the merged list) they fit 400 MiB of address space; held twice they do not.
    std::vector<std::string> argv{SUIHENG_CLI, "analyze"};
    argv.insert(argv.end(), files.begin(), files.end());
    ProcessResult r = run_process(argv, 400ull << 20, {{"TMPDIR", suiheng::path_to_utf8(scratch_root())}});
    EXPECT_EQ(r.exit_code, 0) << "signal " << r.signal << ": " << r.out.substr(0, 600);
    EXPECT_NE(r.out.find("共 3 个文件、3 张表"), std::string::npos) << r.out.substr(0, 600);
}

// FIFOs, and names with control characters, exist only on POSIX file systems.
#ifndef _WIN32
// Inputs that are not workbooks one can read: each is "bad" with its reason, never "空表", and an
// analysis of nothing but such inputs exits 1 with the reason.
TEST(SpecialInputs, RefusedBeforeAnyReadWithTheReason) {
    fs::path d = scratch_root() / "special";
    fs::create_directories(d);
    ASSERT_EQ(::mkfifo((d / suiheng::path_from_utf8("管道.xlsx")).c_str(), 0600), 0);
    std::ofstream(d / suiheng::path_from_utf8("坏的.xlsx"), std::ios::binary) << "PK\x03\x04 not really a zip at all";
    std::ofstream(d / suiheng::path_from_utf8("乱码.xls"), std::ios::binary) << std::string(3000, '\x07');
    fs::create_directory(d / suiheng::path_from_utf8("文件夹.xlsx"));
    struct Case {
        std::string file;
        const char* note;
    } cases[] = {
        {"管道.xlsx", "不是普通文件（管道、设备或文件夹），已拒绝读取"},
        {"文件夹.xlsx", "不是普通文件（管道、设备或文件夹），已拒绝读取"},
        {"坏的.xlsx", "文件已损坏，读不出表格"},
        {"乱码.xls", "文件已损坏，读不出表格"},
        {"不存在.xlsx", "文件打不开或已被移动"},
    };
    for (const Case& c : cases) {
        std::string path = suiheng::path_to_utf8(d / c.file);
        ProcessResult r = run_process({SUIHENG_CLI, "precheck", path}, 0, {{"TMPDIR", suiheng::path_to_utf8(d)}});
        ASSERT_EQ(r.exit_code, 0) << c.file << r.out;
        auto j = nlohmann::json::parse(r.out);
        EXPECT_EQ(j["items"][0]["verdict"], "bad") << c.file;
        EXPECT_EQ(j["items"][0]["note"], c.note) << c.file;

        r = run_process({SUIHENG_CLI, "analyze", path}, 0, {{"TMPDIR", suiheng::path_to_utf8(d)}});
        EXPECT_EQ(r.exit_code, 1) << c.file << r.out;
        EXPECT_NE(r.out.find("没有生成报告"), std::string::npos) << c.file << r.out;
    }
    ProcessResult r = run_process({SUIHENG_CLI, "analyze", suiheng::path_to_utf8(d / suiheng::path_from_utf8("管道.xlsx")), suiheng::path_to_utf8(d / suiheng::path_from_utf8("坏的.xlsx"))}, 0,
                                  {{"TMPDIR", suiheng::path_to_utf8(d)}});
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find("（跳过 管道：不是普通文件）"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("（跳过 坏的：文件已损坏，读不出表格）"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::is_empty(d / suiheng::path_from_utf8("文件夹.xlsx")));
}

TEST(SpecialInputs, ControlCharactersOfNamesReachTheConsoleEscaped) {
    fs::path d = scratch_root() / "console";
    fs::create_directories(d);
    std::string name = "账\x1b]0;pwned\x07\x1b[2J";
    fs::path file = d / (name + ".xlsx");
    std::ofstream(file, std::ios::binary) << "PK\x03\x04 broken";
    ProcessResult r = run_process({SUIHENG_CLI, "analyze", suiheng::path_to_utf8(file)}, 0, {{"TMPDIR", suiheng::path_to_utf8(d)}});
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x07'), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("账\\x1b]0;pwned\\x07\\x1b[2J"), std::string::npos) << r.out;
}
#endif  // _WIN32
