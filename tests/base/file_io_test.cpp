// Writes that cannot be redirected or cut, private folders, input files judged before a read, and
// console-safe names.

#include "base/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef _WIN32
#include <process.h>
#endif

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "base/utf8.h"
#include "base/fs_path.h"
#include "support/portable.h"

namespace fs = std::filesystem;
using namespace suiheng;

namespace {

// A folder of its own under the build's temporary folder, removed afterwards.
struct Scratch {
    // The folder is named by process and test. The destructor removes it with error_code
    // overloads, so cleanup never throws.
    fs::path dir;
    explicit Scratch(const std::string& name) {
        dir = fs::temp_directory_path() / ("file_io_" + std::to_string(::getpid()) + "_" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Scratch() {
        std::error_code ec;
        // Resets the folder to owner-only access before removal, in case a test changed its mode.
        fs::permissions(dir, fs::perms::owner_all, ec);
        fs::remove_all(dir, ec);
    }
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Binary mode writes the text byte for byte.
void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

#ifndef _WIN32
// lstat looks at a link itself rather than its target. The 07777 mask keeps the set-id and sticky
// bits, so a 0700 check also proves they are clear.
unsigned mode_of(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}
#endif

}  // namespace

// Links, modes, owners and FIFOs are POSIX notions; Windows has its own forms (file_io_win).
#ifndef _WIN32
TEST(WriteFileWhole, ReplacesALinkInsteadOfWritingThroughIt) {
    Scratch s("link");
    put(s.dir / "victim.txt", "the user's own file");
    fs::create_symlink(s.dir / "victim.txt", s.dir / "report.html");
    // The text goes to a temporary that is renamed over the name. So a link at the name is
    // replaced rather than followed, and the file it pointed to keeps its contents.
    write_file_whole(s.dir / "report.html", "<p>report</p>");
    EXPECT_FALSE(fs::is_symlink(s.dir / "report.html"));
    EXPECT_EQ(slurp(s.dir / "report.html"), "<p>report</p>");
    EXPECT_EQ(slurp(s.dir / "victim.txt"), "the user's own file");
    EXPECT_EQ(suiheng::testing::names_in(s.dir), (std::vector<std::string>{"report.html", "victim.txt"}));  // no temporary left
}

#endif  // _WIN32

TEST(WriteFileWhole, FailureLeavesNothingAndSpeaksChinese) {
    Scratch s("fail");
    try {
        // The folder does not exist, so the write throws FileWriteError. The error text is in
        // Chinese and names the missing folder.
        write_file_whole(s.dir / "missing" / "a.html", "x");
        FAIL() << "wrote into a missing folder";
    } catch (const FileWriteError& e) {
        EXPECT_NE(std::string(e.what()).find("无法写入文件"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("文件夹不存在"), std::string::npos) << e.what();
    }
    // A folder where the file should be: the rename fails, the temporary file goes.
    fs::create_directory(s.dir / "taken.html");
    put(s.dir / "taken.html" / "inside", "kept");
    // The rename onto a folder fails. The temporary is removed and the folder and its contents
    // stay as they were.
    EXPECT_THROW(write_file_whole(s.dir / "taken.html", "x"), FileWriteError);
    EXPECT_EQ(suiheng::testing::names_in(s.dir), std::vector<std::string>{"taken.html"});
    EXPECT_EQ(slurp(s.dir / "taken.html" / "inside"), "kept");
}

TEST(WriteFileWhole, ParallelWritersOfOneNameAllSucceedWhole) {
    Scratch s("parallel");
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&, t] {
            try {
                // Sixteen threads each write 100000 copies of their own letter to one name. Every
                // write must succeed, the file must hold a single writer's letter with no mixing,
                // and no temporary may be left behind.
                write_file_whole(s.dir / "same.html", std::string(100000, static_cast<char>('a' + t)));
            } catch (...) {
                ++failures;
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(failures, 0);
    std::string got = slurp(s.dir / "same.html");
    ASSERT_EQ(got.size(), 100000u);
    EXPECT_EQ(got.find_first_not_of(got[0]), std::string::npos);  // one writer's whole text
    EXPECT_EQ(suiheng::testing::names_in(s.dir), std::vector<std::string>{"same.html"});
}

// Links, modes, owners and FIFOs are POSIX notions; Windows has its own forms (file_io_win).
#ifndef _WIN32
TEST(AppendToFile, NeverThroughALink) {
    Scratch s("append");
    put(s.dir / "victim.txt", "v");
    fs::create_symlink(s.dir / "victim.txt", s.dir / "log");
    // A link at the log name makes the append return false without touching the file it points to.
    // A real file is appended in call order.
    EXPECT_FALSE(append_to_file(s.dir / "log", "line\n"));
    EXPECT_EQ(slurp(s.dir / "victim.txt"), "v");
    EXPECT_TRUE(append_to_file(s.dir / "real.log", "a\n"));
    EXPECT_TRUE(append_to_file(s.dir / "real.log", "b\n"));
    EXPECT_EQ(slurp(s.dir / "real.log"), "a\nb\n");
}

// What another local user might have left at the folder's usual name.
TEST(PrivateFolder, PlantedFoldersAreNeverUsed) {
    Scratch s("private");
    struct Case {
        const char* name;
        void (*plant)(const fs::path& wanted, const fs::path& elsewhere);
        // `used` is true only for a missing folder or one of ours readable by others, which is
        // then narrowed to 0700. Every other plant makes private_folder choose a different path.
        bool used;  // the usual name is used (and then private)
    } cases[] = {
        {"missing", [](const fs::path&, const fs::path&) {}, true},
        {"ours, readable by others",
         [](const fs::path& w, const fs::path&) {
             fs::create_directory(w);
             ::chmod(w.c_str(), 0755);
         },
         true},
        {"open to everybody",
         [](const fs::path& w, const fs::path&) {
             fs::create_directory(w);
             ::chmod(w.c_str(), 0777);
         },
         false},
        {"a link to another folder",
         [](const fs::path& w, const fs::path& elsewhere) { fs::create_directory_symlink(elsewhere, w); }, false},
        {"a file", [](const fs::path& w, const fs::path&) { put(w, "x"); }, false},
        {"another user's",
         [](const fs::path& w, const fs::path&) {
             fs::create_directory(w);
             ::chmod(w.c_str(), 0700);
             EXPECT_EQ(::chown(w.c_str(), 65534, 65534), 0);
         },
         false},
    };
    int k = 0;
    for (const Case& c : cases) {
        // Handing a folder to another owner needs root, so that case is skipped otherwise.
        if (std::string(c.name) == "another user's" && ::geteuid() != 0) {
            continue;  // only root can hand a folder to someone else
        }
        fs::path base = s.dir / std::to_string(k++);
        fs::create_directories(base / "elsewhere");
        fs::path wanted = base / suiheng::path_from_utf8("穗衡");
        c.plant(wanted, base / "elsewhere");
        fs::path got = private_folder(wanted);
        ASSERT_FALSE(got.empty()) << c.name;
        EXPECT_EQ(got == wanted, c.used) << c.name << " -> " << got;
        EXPECT_TRUE(folder_is_private(got)) << c.name;
        EXPECT_EQ(mode_of(got), 0700u) << c.name;
        // No case may write into `elsewhere`, which proves a planted link was never followed.
        EXPECT_TRUE(fs::is_empty(base / "elsewhere")) << c.name;
        // Asked again, the same folder: one fresh folder per name and process.
        EXPECT_EQ(private_folder(wanted), got) << c.name;
    }
}

TEST(InputState, SpecialFilesAreRefusedWithoutBlocking) {
    Scratch s("input");
    put(s.dir / "a.xlsx", "PK");
    // The FIFO has no writer. input_state has to judge it, and a link to it, from the file's type
    // without waiting on an open.
    ASSERT_EQ(::mkfifo((s.dir / "pipe.xlsx").c_str(), 0600), 0);
    fs::create_symlink(s.dir / "pipe.xlsx", s.dir / "link-to-pipe.xlsx");
    struct Case {
        fs::path path;
        InputState want;
        const char* text;
    } cases[] = {
        {s.dir / "a.xlsx", InputState::Readable, ""},
        {s.dir / "pipe.xlsx", InputState::NotRegular, "不是普通文件"},
        {s.dir / "link-to-pipe.xlsx", InputState::NotRegular, "不是普通文件"},
        {s.dir, InputState::NotRegular, "不是普通文件"},
        {"/dev/zero", InputState::NotRegular, "不是普通文件"},
        {s.dir / "gone.xlsx", InputState::Missing, "打不开"},
    };
    for (const Case& c : cases) {
        InputState got = input_state(c.path);
        EXPECT_EQ(got, c.want) << c.path;
        EXPECT_EQ(input_state_text(got), c.text) << c.path;
    }
    // Root can read a file with mode 0, so the permission case runs only for other users.
    if (::geteuid() != 0) {  // root reads everything
        put(s.dir / "locked.xlsx", "PK");
        ::chmod((s.dir / "locked.xlsx").c_str(), 0);
        EXPECT_EQ(input_state(s.dir / "locked.xlsx"), InputState::NoPermission);
        EXPECT_EQ(input_state_text(InputState::NoPermission), "没有读取权限");
    }
}

TEST(ReadOwnFile, OnlyTheUsersOwnRegularFile) {
    Scratch s("own");
    put(s.dir / "page.html", "<p>mine</p>");
    fs::create_symlink(s.dir / "page.html", s.dir / "link.html");
    EXPECT_EQ(read_own_file(s.dir / "page.html", 1000), "<p>mine</p>");
    EXPECT_FALSE(read_own_file(s.dir / "link.html", 1000));
    // The file is 11 bytes, over a limit of 5, so nothing is returned. A link or a folder is
    // refused as well.
    EXPECT_FALSE(read_own_file(s.dir / "page.html", 5));  // over the limit
    EXPECT_FALSE(read_own_file(s.dir, 1000));
}

#endif  // _WIN32

TEST(EscapeControls, NamesCannotSteerTheTerminal) {
    struct Case {
        std::string in;
        std::string want;
    } cases[] = {
        {"应收账龄.xlsx", "应收账龄.xlsx"},
        {"a\x1b]0;owned\x07.xlsx", "a\\x1b]0;owned\\x07.xlsx"},
        {"two\nlines\r", "two\\x0alines\\x0d"},
        {"tab\there\x7f", "tab\\x09here\\x7f"},
        {"c1\xc2\x9b" "31m", "c1\\u{9b}31m"},
        {"rlo\xe2\x80\xae" "xslx.exe", "rlo\\u{202e}xslx.exe"},
        {"bad\xff" "byte", "bad\\xffbyte"},
        {"C:\\报表\\a.xls", "C:\\报表\\a.xls"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escape_controls(c.in), c.want) << c.in;
    }
}
