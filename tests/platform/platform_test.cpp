// The OS adapters: folders, the download mark, the single instance, crash capture, the machine
// identifier and the registry's SQL Server instances. The Windows cases run under Wine in the
// Windows test stage (tests/windows/wine_stage.sh), which also writes the registry keys.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "analysis/http_post.h"
#include "base/fs_path.h"
#include "intake/db_client.h"
#include "platform/console.h"
#include "platform/crash_capture.h"
#include "platform/folders.h"
#include "platform/single_instance.h"
#include "support/portable.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace suiheng::platform {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(Folders, EnvironmentWinsAndChineseNamesSurvive) {
    const fs::path scratch = suiheng::testing::make_temp_dir("suiheng-folders-");
    const std::string roaming = path_to_utf8(scratch / path_from_utf8("张三") / "AppData");
    suiheng::testing::set_env("APPDATA", roaming);
    EXPECT_EQ(path_to_utf8(app_data_dir()), roaming);
    suiheng::testing::unset_env("APPDATA");
    EXPECT_FALSE(app_data_dir().empty());
    EXPECT_FALSE(local_app_data_dir().empty());
    EXPECT_TRUE(fs::is_directory(temp_dir()));
    EXPECT_TRUE(fs::exists(executable_dir() / path_from_utf8(
#ifdef _WIN32
                                                 "test_platform.exe"
#else
                                                 "test_platform"
#endif
                                                 )));
    std::error_code ec;
    fs::remove_all(scratch, ec);
}

#ifdef _WIN32

// Under Wine a mark is a file named "<name>:Zone.Identifier" (no NTFS streams); on Windows it is
// the stream. Either way removing it must make it unreadable and be counted.
TEST(DownloadMark, RemovesTheMarksOfEveryFileAndCountsThem) {
    const fs::path dir = suiheng::testing::make_temp_dir("suiheng-unblock-");
    const fs::path sub = dir / path_from_utf8("资源");
    fs::create_directories(sub);
    for (const fs::path& f : {dir / "suiheng.exe", sub / path_from_utf8("图标.png"), dir / "plain.dll"}) {
        std::ofstream(f, std::ios::binary) << "x";
    }
    for (const fs::path& f : {dir / "suiheng.exe", sub / path_from_utf8("图标.png")}) {
        const std::wstring mark = f.wstring() + L":Zone.Identifier";
        HANDLE h = CreateFileW(mark.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD n = 0;
        WriteFile(h, "[ZoneTransfer]\r\nZoneId=3\r\n", 26, &n, nullptr);
        CloseHandle(h);
    }
    // A deadline already past removes nothing.
    EXPECT_EQ(remove_download_marks(dir, std::chrono::steady_clock::now() - std::chrono::seconds(1)), 0);
    EXPECT_EQ(remove_download_marks(dir, std::chrono::steady_clock::now() + std::chrono::seconds(10)), 2);
    const std::wstring mark = (dir / "suiheng.exe").wstring() + L":Zone.Identifier";
    EXPECT_EQ(GetFileAttributesW(mark.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(fs::exists(dir / "suiheng.exe"));
    EXPECT_EQ(remove_download_marks(dir, std::chrono::steady_clock::now() + std::chrono::seconds(10)), 0);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// The second process of the pair: reports what it found through its exit code.
TEST(SingleInstance, DISABLED_SecondProcess) {
    InstanceGuard g = acquire_single_instance(std::getenv("SUIH_INSTANCE_NAME"), nullptr);
    std::exit(g.state == InstanceState::AlreadyRunning ? (g.raised ? 10 : 11) : 12);
}

TEST(SingleInstance, SecondProcessFindsTheMutexAndRaisesTheWindow) {
    const std::string name = "穗衡测试" + std::to_string(GetCurrentProcessId());
    InstanceGuard first = acquire_single_instance(name, nullptr);
    ASSERT_EQ(first.state, InstanceState::First) << first.error;

    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::string exe = path_to_utf8(fs::path(self));
    const std::vector<std::string> args = {"--gtest_also_run_disabled_tests",
                                           "--gtest_filter=SingleInstance.DISABLED_SecondProcess"};
    // No window yet: the second start leaves without raising anything.
    auto run = suiheng::testing::run_program(exe, args, false, {{"SUIH_INSTANCE_NAME", name}});
    EXPECT_EQ(run.exit_code, 11) << run.out;

    // A minimised window with the program's title: the second start restores it.
    int n = MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
    std::wstring wtitle(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), wtitle.data(), n);
    HWND w = CreateWindowExW(0, L"STATIC", wtitle.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                             nullptr, nullptr);
    if (w == nullptr) {
        GTEST_SKIP() << "no window station (no display)";
    }
    ShowWindow(w, SW_SHOWMINIMIZED);
    run = suiheng::testing::run_program(exe, args, false, {{"SUIH_INSTANCE_NAME", name}});
    EXPECT_EQ(run.exit_code, 10) << run.out;
    MSG msg;
    for (int i = 0; i < 50 && IsIconic(w); ++i) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&msg);
        }
        Sleep(20);
    }
    EXPECT_FALSE(IsIconic(w));
    DestroyWindow(w);
}

// The crashing process of the pair. Run on its own with exceptions left to the system, because
// the test framework would otherwise catch the access violation before the crash capture sees it.
TEST(CrashCapture, DISABLED_CrashingChild) {
    std::string error;
    if (!enable_crash_capture(std::getenv("SUIH_CRASH_LOG"), error)) {
        std::exit(3);
    }
    std::thread([] { Sleep(INFINITE); }).detach();
    Sleep(50);
    volatile int* p = nullptr;
    *p = 1;
    std::exit(4);
}

TEST(CrashCapture, WritesEveryThreadAsModuleAndOffset) {
    const fs::path dir = suiheng::testing::make_temp_dir("suiheng-crash-");
    const std::string log = path_to_utf8(dir / path_from_utf8("崩溃.log"));
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    auto run = suiheng::testing::run_program(
        path_to_utf8(fs::path(self)),
        {"--gtest_also_run_disabled_tests", "--gtest_filter=CrashCapture.DISABLED_CrashingChild",
         "--gtest_catch_exceptions=0"},
        false, {{"SUIH_CRASH_LOG", log}});
    EXPECT_NE(run.exit_code, 0) << run.out;
    EXPECT_NE(run.exit_code, 3) << run.out;
    EXPECT_NE(run.exit_code, 4) << run.out;
    const std::string text = read_text(path_from_utf8(log));
    EXPECT_NE(text.find("异常 0xc0000005"), std::string::npos) << text;
    EXPECT_NE(text.find("test_platform.exe+0x"), std::string::npos) << text;
    // The faulting thread and the sleeping one at least.
    std::size_t threads = 0;
    for (std::size_t at = text.find("线程 "); at != std::string::npos; at = text.find("线程 ", at + 1)) {
        ++threads;
    }
    EXPECT_GE(threads, 2u) << text;
    EXPECT_NE(text.find("==== 完 ===="), std::string::npos);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

TEST(MachineId, IsTheMachineGuid) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", 0, KEY_READ | KEY_WOW64_64KEY,
                            &key),
              ERROR_SUCCESS);
    char value[128] = {};
    DWORD size = sizeof value - 1;
    ASSERT_EQ(RegQueryValueExA(key, "MachineGuid", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(analysis::os_machine_id(), value);
}

// The stage writes instance names with `wine reg add` and names them here, in registry order.
TEST(RegistryInstances, ListsTheNamesSqlServerRegistered) {
    const char* expected = std::getenv("SUIH_EXPECT_INSTANCES");
    if (expected == nullptr) {
        GTEST_SKIP() << "the Windows test stage writes the registry keys";
    }
    std::string got;
    for (const std::string& s : intake::scan_local_instances()) {
        got += (got.empty() ? "" : "|") + s;
    }
    EXPECT_EQ(got, expected);
}

#endif

}  // namespace
}  // namespace suiheng::platform
