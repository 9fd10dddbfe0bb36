// Start-up diagnostics: the frame line, crash capture only on request, and what a native crash
// leaves in crash.log.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <fstream>
#include <sstream>
#include <thread>

#include "app/app_webview.h"
#include "platform/crash_capture.h"
#include "support/portable.h"
#include "base/fs_path.h"

namespace fs = std::filesystem;

namespace {

// Makes a folder for one test, named with the process id under the temporary folder, emptied
// before use.
fs::path fresh_dir(const std::string& name) {
    fs::path d = fs::temp_directory_path() / ("suiheng_diag_test_" + std::to_string(getpid())) / name;
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST(Diagnostics, CrashLogOnlyOnRequestAndTheStartLineAlways) {
    suiheng::testing::unset_env("SUIH_FAULTHANDLER");
    fs::path plain = fresh_dir("plain");
    // Twenty old daily logs, dated the 1st to the 20th of January 2020.
    for (int day = 1; day <= 20; ++day) {
        std::ofstream(plain / ("app-2020-01-" + std::string(day < 10 ? "0" : "") + std::to_string(day) + ".log")) << "x";
    }
    // With SUIH_FAULTHANDLER unset and no marker file, setup makes no crash.log, yet the log still
    // gets the start line with this pid.
    fs::path log = suiheng::app::setup_diagnostics(plain);
    suiheng::app::set_log_path({});
    ASSERT_FALSE(log.empty());
    EXPECT_FALSE(fs::exists(plain / "crash.log"));
    EXPECT_NE(slurp(log).find("  === 启动 pid=" + std::to_string(getpid()) + " ===\n"), std::string::npos);
    int kept = 0;
    for (const auto& e : fs::directory_iterator(plain)) {
        kept += suiheng::path_to_utf8(e.path().filename()).starts_with("app-2020-") ? 1 : 0;
    }
    // Setup trims the old daily logs: 14 of the 20 dated 2020 remain.
    EXPECT_EQ(kept, 14);

    fs::path marked = fresh_dir("marked");
    // An ENABLE_FAULTHANDLER file in the folder turns crash capture on, which creates crash.log at
    // once and notes it in the log.
    std::ofstream(marked / "ENABLE_FAULTHANDLER") << "";
    log = suiheng::app::setup_diagnostics(marked);
    suiheng::app::set_log_path({});
    EXPECT_TRUE(fs::exists(marked / "crash.log"));
    EXPECT_NE(slurp(log).find("已按要求开启崩溃捕获"), std::string::npos);
}

#ifndef _WIN32  // fork and signals; the Windows crash capture is checked by the Wine stage
TEST(Diagnostics, ANativeCrashWritesTheStacksOfAllThreads) {
    fs::path d = fresh_dir("crash");
    fs::path crash = d / "crash.log";
    // The crash happens in a child process, so the test process lives on to read crash.log.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::string err;
        if (!suiheng::platform::enable_crash_capture(suiheng::path_to_utf8(crash), err)) {
            // Exit code 3 marks a failed setup, which is told apart from the signal the parent
            // expects.
            _exit(3);
        }
        // A second thread parked in pause gives the capture another thread to dump, and the 50 ms
        // sleep lets that thread start.
        std::thread([] { pause(); }).detach();
        usleep(50000);
        raise(SIGSEGV);
        // This is reached only if the signal did not end the process, and exit 4 then fails the
        // WIFSIGNALED check.
        _exit(4);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // After writing the log, the capture must still let the process die by SIGSEGV instead of
    // exiting normally.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    std::string text = slurp(crash);
    EXPECT_NE(text.find("==== 进程崩溃 signal=11"), std::string::npos) << text;
    EXPECT_NE(text.find("Crashed thread"), std::string::npos) << text;
    EXPECT_NE(text.find("Other thread"), std::string::npos) << text;
    EXPECT_NE(text.find("==== end ===="), std::string::npos) << text;
}
#endif
