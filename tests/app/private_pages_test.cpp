// The window shows only pages the program wrote in folders nobody else can change: run folders
// are private even when another user planted the usual one, and a report in a folder others can
// write is shown from a private copy, or not at all when it is no longer the user's own file.

#include <gtest/gtest.h>

// Modes and owners decide what is private on POSIX; Windows keeps these folders in the profile.
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/app_webview.h"
#include "base/file_io.h"
#include "support/portable.h"
#include "base/fs_path.h"

namespace fs = std::filesystem;

namespace {

fs::path fresh(const std::string& name) {
    fs::path d = fs::temp_directory_path() / ("suiheng_private_pages_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

unsigned mode_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

struct TmpdirAt {
    std::string old;
    bool had = false;
    explicit TmpdirAt(const fs::path& d) {
        if (const char* v = std::getenv("TMPDIR")) {
            had = true;
            old = v;
        }
        suiheng::testing::set_env("TMPDIR", suiheng::path_to_utf8(d));
    }
    ~TmpdirAt() {
        if (had) {
            suiheng::testing::set_env("TMPDIR", old);
        } else {
            suiheng::testing::unset_env("TMPDIR");
        }
    }
};

}  // namespace

TEST(PrivateRunFolder, ASecondUsersPlantedFolderAndHomePageAreNotUsed) {
    fs::path d = fresh("planted");
    TmpdirAt tmp(d);
    const int pid = 424242;
    // The usual folder, open to everybody, with a page of someone else's at this process's name.
    fs::create_directories(d / suiheng::path_from_utf8("穗衡") / "run-424242");
    ::chmod((d / suiheng::path_from_utf8("穗衡")).c_str(), 0777);
    std::ofstream(d / suiheng::path_from_utf8("穗衡") / "run-424242" / "home.html") << "<script>attack()</script>";

    std::vector<fs::path> candidates = suiheng::app::run_folder_candidates(pid);
    ASSERT_FALSE(candidates.empty());
    EXPECT_NE(candidates.front().parent_path(), d / suiheng::path_from_utf8("穗衡"));
    std::string err;
    auto home = suiheng::app::write_home_into(candidates, "<p>穗衡</p>", err);
    ASSERT_TRUE(home) << err;
    EXPECT_EQ(home->parent_path(), candidates.front());
    EXPECT_EQ(slurp(*home), "<p>穗衡</p>");
    EXPECT_EQ(mode_of(home->parent_path()), 0700u);
    EXPECT_EQ(mode_of(home->parent_path().parent_path()), 0700u);
    EXPECT_EQ(slurp(d / suiheng::path_from_utf8("穗衡") / "run-424242" / "home.html"), "<script>attack()</script>");  // left alone
}

TEST(PrivateRunFolder, ACandidateInAFolderOthersCanWriteIsRefused) {
    fs::path d = fresh("refused");
    fs::create_directories(d / "open");
    ::chmod((d / "open").c_str(), 0777);
    std::string err;
    auto home = suiheng::app::write_home_into({d / "open" / "run-7", d / "mine" / "run-7"}, "x", err);
    ASSERT_TRUE(home);
    EXPECT_EQ(*home, d / "mine" / "run-7" / "home.html");
    EXPECT_FALSE(fs::exists(d / "open" / "run-7"));
}

TEST(PageForWindow, OnlyPagesFromPrivateFoldersOrPrivateCopies) {
    fs::path d = fresh("window");
    fs::path run = d / "run";
    fs::create_directory(run);
    ::chmod(run.c_str(), 0700);
    fs::path mine = d / "mine";
    fs::create_directory(mine);
    ::chmod(mine.c_str(), 0755);
    fs::path open = d / "open";
    fs::create_directory(open);
    ::chmod(open.c_str(), 0777);

    std::ofstream(mine / "r.html") << "<p>mine</p>";
    EXPECT_EQ(suiheng::app::page_for_window(mine / "r.html", run), mine / "r.html");

    std::ofstream(open / "r.html") << "<p>report</p>";
    fs::path shown = suiheng::app::page_for_window(open / "r.html", run);
    EXPECT_EQ(shown, run / "r.html");
    EXPECT_EQ(slurp(shown), "<p>report</p>");

    // Swapped for a link to someone else's page after it was written: not shown.
    std::ofstream(d / "foreign.html") << "<script>attack()</script>";
    fs::remove(open / "r.html");
    fs::create_symlink(d / "foreign.html", open / "r.html");
    EXPECT_THROW(suiheng::app::page_for_window(open / "r.html", run), std::runtime_error);
    if (::geteuid() == 0) {
        // Replaced by a page another user owns.
        fs::remove(open / "r.html");
        std::ofstream(open / "r.html") << "<script>attack()</script>";
        ASSERT_EQ(::chown((open / "r.html").c_str(), 65534, 65534), 0);
        EXPECT_THROW(suiheng::app::page_for_window(open / "r.html", run), std::runtime_error);
    }
    EXPECT_EQ(slurp(run / "r.html"), "<p>report</p>");
}

#endif  // _WIN32
