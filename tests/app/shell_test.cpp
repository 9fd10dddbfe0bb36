// The desktop shell without a display: file URLs, the log, run folders, script quoting of pushes
// and the host object's import flow with a scripted window and analysis.

#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/app_webview.h"
#include "base/utf8.h"
#include "platform/script_text.h"
#include "base/fs_path.h"
#include "support/portable.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using suiheng::app::Api;
using suiheng::analysis::AnalysisResult;

namespace {

// Gives each test its own folder under a parent named by the process id, so parallel runs of the
// binary do not collide. It is emptied first so files from an earlier run with the same id and
// name cannot leak in.
fs::path fresh_dir(const std::string& name) {
    fs::path d = fs::temp_directory_path() / ("suiheng_app_test_" + std::to_string(getpid())) / name;
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

// Reads the whole file as bytes. A missing file gives an empty string, which the thread-failure
// test relies on while it polls for the log.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Seconds since the epoch, `ago` before now.
long long before_now(std::chrono::seconds ago) {
    // Subtracts before the cast, so sub-second parts are dropped only once, at the end. For
    // example, 59min before a `now` of T seconds gives T minus 3540, truncated.
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch() - ago)
        .count();
}

// Makes the parent folders, writes one byte and backdates the file. An ASSERT in a void helper
// returns from the helper only, but it still marks the calling test failed.
void touch(const fs::path& p, std::chrono::seconds ago) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
    ASSERT_TRUE(suiheng::testing::set_mtime(p, before_now(ago)));
}

// A window that records what the host does to it.
class FakeWindow : public suiheng::platform::Window {
public:
    // The answer of the next open_dialog; nullopt acts as a cancelled dialog. It is read under
    // `m`, so tests change it under the same lock.
    std::optional<std::vector<std::string>> chosen;
    // When set, open_dialog still records the filters it was offered and then throws. This drives
    // the host's error reply.
    bool dialog_throws = false;

    std::optional<std::vector<std::string>> open_dialog(bool multiple,
                                                        const std::vector<suiheng::platform::FileFilter>& f) override {
        // The filters are stored before any throw, so a test can inspect them even after a failing
        // dialog.
        std::lock_guard lock(m);
        filters = f;
        if (dialog_throws) {
            throw std::runtime_error("dialog broke");
        }
        return chosen;
    }
    std::optional<std::string> save_dialog(const std::string&, const suiheng::platform::FileFilter&) override {
        // The save dialog always answers as cancelled.
        return std::nullopt;
    }
    // Scripts, URLs and destroy calls are each kept in arrival order. Each one wakes any waiter.
    void run_script(const std::string& s) override { record(scripts, s); }
    void load_url(const std::string& u) override { record(urls, u); }
    void present() override {}
    void destroy() override { record(destroyed, "destroy"); }

    // Waits until `list` holds an entry containing `needle`; returns that entry or "".
    std::string wait_for(std::vector<std::string>& list, const std::string& needle,
                         std::chrono::milliseconds limit = 5000ms) {
        // The predicate runs under `m` each time the condition variable wakes and rescans the
        // whole list. So an entry pushed before the call is found at once. If `limit` passes with
        // no match, `found` stays "", which callers check with empty().
        std::unique_lock lock(m);
        std::string found;
        cv.wait_for(lock, limit, [&] {
            for (const auto& s : list) {
                if (s.find(needle) != std::string::npos) {
                    found = s;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // `m` guards all four vectors and `chosen`. `cv` is notified after every record.
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> scripts, urls, destroyed;
    std::vector<suiheng::platform::FileFilter> filters;

private:
    // Pushes under the lock but notifies only after releasing it, so a woken waiter does not block
    // straight away on `m`.
    void record(std::vector<std::string>& list, const std::string& s) {
        {
            std::lock_guard lock(m);
            list.push_back(s);
        }
        cv.notify_all();
    }
};

// Wires an Api to the fake window and a folder per test. It adds a log file in that folder, a home
// page preset to "old", a precheck that only counts paths, and a dialog that picks two files.
struct ApiFixture : ::testing::Test {
    fs::path dir;
    fs::path log;
    std::shared_ptr<FakeWindow> win = std::make_shared<FakeWindow>();
    Api api;

    void SetUp() override {
        // The test's own name as folder name keeps each TEST_F's files apart.
        dir = fresh_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        log = dir / "app-test.log";
        // The log path is global to the process. TearDown resets it to empty, so later tests log
        // nowhere unless they set their own.
        suiheng::app::set_log_path(log);
        api.window = win;
        api.home_path = dir / "home.html";
        // The home file starts as "old" so the overrun test can see it rewritten with the real
        // home page.
        std::ofstream(api.home_path) << "old";
        // With two paths this yields {"items":[],"n":2,"ok":true} once dumped. nlohmann's default
        // object keeps keys sorted, which the pushed text depends on.
        api.precheck = [](const std::vector<std::string>& paths) {
            return nlohmann::json{{"ok", true}, {"items", nlohmann::json::array()}, {"n", paths.size()}};
        };
        std::lock_guard lock(win->m);
        win->chosen = std::vector<std::string>{suiheng::path_to_utf8(dir / "a.xlsx"), suiheng::path_to_utf8(dir / "b.xlsx")};
    }
    void TearDown() override { suiheng::app::set_log_path({}); }

    // A pick whose background check has been pushed, so that no thread outlives the test's Api.
    nlohmann::json pick_and_wait() {
        {
            std::lock_guard lock(win->m);
            // Clearing first makes the wait below match this pick's push, not one left from an
            // earlier pick.
            win->scripts.clear();
        }
        // pick answers at once and the check is pushed from a background thread. Waiting for
        // showPrecheck keeps that thread from outliving the fixture.
        nlohmann::json r = api.pick();
        win->wait_for(win->scripts, "showPrecheck(");
        return r;
    }
};

}  // namespace

TEST(FileUrl, PercentEncodesEverythingButUnreservedBytesAndSlashes) {
    struct Case {
        std::string path, url;
    } cases[] = {
        {"/tmp/home.html", "file:///tmp/home.html"},
        {"/tmp/a b/#1/100%/x.html", "file:///tmp/a%20b/%231/100%25/x.html"},
        {"/tmp/穗衡/run-1/home.html", "file:///tmp/%E7%A9%97%E8%A1%A1/run-1/home.html"},
        {"/tmp/A-Z_a.z~0?&'\"", "file:///tmp/A-Z_a.z~0%3F%26%27%22"},
    };
#ifndef _WIN32  // POSIX paths; a Windows path starting with / gets the working drive
    // Percent-encoding is byte-wise. Each UTF-8 byte of the non-ASCII names becomes its own %XX,
    // and space, '#', '%', '?', '&' and quotes are escaped. Letters, digits, "-_.~" and slashes
    // stay as they are.
    for (const auto& c : cases) {
        EXPECT_EQ(suiheng::app::_file_url(suiheng::path_from_utf8(c.path)), c.url) << c.path;
    }
#endif
    // Windows forms: drive letter and colon kept, UNC shares as file://server/share.
    struct Text {
        const char* abs;
        const char* url;
    } windows[] = {
        {"C:\\Users\\张三\\AppData\\Local\\Temp\\穗衡\\run-7\\home.html",
         "file:///C:/Users/%E5%BC%A0%E4%B8%89/AppData/Local/Temp/%E7%A9%97%E8%A1%A1/run-7/home.html"},
        {"d:\\账 本\\#1\\100%.html", "file:///d:/%E8%B4%A6%20%E6%9C%AC/%231/100%25.html"},
        {"\\\\server\\share\\报表\\x.html", "file://server/share/%E6%8A%A5%E8%A1%A8/x.html"},
        {"/tmp/x.html", "file:///tmp/x.html"},
    };
    for (const auto& c : windows) {
        EXPECT_EQ(suiheng::app::file_url_of_absolute(c.abs), c.url) << c.abs;
    }
    // A relative path is made absolute against the working folder.
    std::string rel = suiheng::app::_file_url(std::string("x y.html"));
    // Only the ends are checked, since the working folder differs between machines.
    EXPECT_TRUE(rel.starts_with("file:///")) << rel;
    EXPECT_TRUE(rel.ends_with("/x%20y.html")) << rel;
}

TEST(Log, KeepsTheNewestFourteenDailyLogsAndNothingElseIsTouched) {
    fs::path d = fresh_dir("rotate");
    for (int day = 1; day <= 20; ++day) {
        char name[32];
        std::snprintf(name, sizeof name, "app-2025-03-%02d.log", day);
        std::ofstream(d / name) << "x";
    }
    std::ofstream(d / "crash.log") << "x";
    std::ofstream(d / "ENABLE_FAULTHANDLER") << "";
    // Of the twenty daily logs, the fourteen newest (days 7 to 20) stay. The two files not named
    // like daily logs are untouched, which gives 16 names in all.
    suiheng::app::rotate_logs(d, suiheng::app::LOG_KEEP);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(d)) {
        left.push_back(suiheng::path_to_utf8(e.path().filename()));
    }
    std::sort(left.begin(), left.end());
    ASSERT_EQ(left.size(), 16u);
    // After sorting, the uppercase name comes before every "app-" name and "crash.log" after them.
    // That pins the first and last places.
    EXPECT_EQ(left.front(), "ENABLE_FAULTHANDLER");
    EXPECT_EQ(left[1], "app-2025-03-07.log");
    EXPECT_EQ(left[14], "app-2025-03-20.log");
    EXPECT_EQ(left.back(), "crash.log");
}

TEST(Log, EntriesCarryTimeMessageAndTheTrimmedFailure) {
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from zero, which is why these fields print as the
    // expected stamp.
    t.tm_year = 125;
    t.tm_mon = 0;
    t.tm_mday = 2;
    t.tm_hour = 3;
    t.tm_min = 4;
    t.tm_sec = 5;
    EXPECT_EQ(suiheng::app::format_entry(t, "开始分析 2 个文件", ""), "2025-01-02 03:04:05  开始分析 2 个文件\n");
    // The failure text follows on its own lines. Trailing spaces of each line and trailing blank
    // lines are cut, while leading indent is kept, so "  at x  \n\n" ends as "  at x\n".
    EXPECT_EQ(suiheng::app::format_entry(t, "!! 分析失败", "boom\n  at x  \n\n"),
              "2025-01-02 03:04:05  !! 分析失败\nboom\n  at x\n");

    fs::path d = fresh_dir("entries");
    suiheng::app::set_log_path({});
    // With no log path set, _log must neither write nor throw.
    suiheng::app::_log("while off");  // logging off: nothing, and no failure
    suiheng::app::set_log_path(d / "app.log");
    try {
        throw std::out_of_range("索引越界");
    } catch (...) {
        // Given the exception, the entry adds the exception's type and message on the next line
        // and then a call-stack section.
        suiheng::app::_log("!! 分析失败", std::current_exception());
    }
    suiheng::app::set_log_path({});
    std::string text = slurp(d / "app.log");
    EXPECT_EQ(text.find("while off"), std::string::npos);
    EXPECT_NE(text.find("  !! 分析失败\nstd::out_of_range: 索引越界\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Call stack"), std::string::npos);
}

TEST(Log, BackgroundThreadFailureIsLoggedWithItsName) {
    fs::path d = fresh_dir("thread");
    suiheng::app::set_log_path(d / "app.log");
    // An exception escaping the body is logged under the name given here.
    suiheng::app::spawn_thread("worker-x", [] { throw std::runtime_error("炸了"); });
    // The thread runs on its own, so the test polls for up to 100 × 10 ms, about one second, for
    // the entry to appear.
    for (int i = 0; i < 100 && slurp(d / "app.log").empty(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    suiheng::app::set_log_path({});
    EXPECT_NE(slurp(d / "app.log").find("!! 后台线程未捕获异常 (worker-x)\nstd::runtime_error: 炸了"), std::string::npos);
}

TEST(RunFolders, StaleRunsOfOtherProcessesGoAfterAnHour) {
    fs::path base = fresh_dir("runs");
    fs::path own = base / "run-1";
    touch(own / "home.html", 5h);
    // The folder's time is set after the file inside is written, because that write refreshes the
    // folder's time.
    ASSERT_TRUE(suiheng::testing::set_mtime(own, before_now(5h)));
    touch(base / "run-2" / "home.html", 59min);
    ASSERT_TRUE(suiheng::testing::set_mtime(base / "run-2", before_now(59min)));
    touch(base / "run-3" / "home.html", 61min);
    ASSERT_TRUE(suiheng::testing::set_mtime(base / "run-3", before_now(61min)));
    touch(base / "report.html", 50h);  // a temporary report: not a run folder

    // With the one-hour limit, run-3 (61 min) goes. run-2 (59 min) is too young, `own` is spared
    // at 5 h, and report.html is kept because it is not a run-N folder. So exactly one folder is
    // removed.
    int removed = suiheng::app::cleanup_stale_runs(base, own, std::chrono::seconds(suiheng::app::STALE_RUN_SECONDS));
    EXPECT_EQ(removed, 1);
    EXPECT_TRUE(fs::exists(own / "home.html"));
    EXPECT_TRUE(fs::exists(base / "run-2"));
    EXPECT_FALSE(fs::exists(base / "run-3"));
    EXPECT_TRUE(fs::exists(base / "report.html"));
    // A base that does not exist gives 0 rather than an error.
    EXPECT_EQ(suiheng::app::cleanup_stale_runs(base / "missing", own, 1s), 0);
}

TEST(RunFolders, HomePageFallsBackToTheSecondFolderAndIsWrittenWhole) {
    fs::path d = fresh_dir("home");
    suiheng::app::set_log_path(d / "app.log");
    std::ofstream(d / "blocked") << "a file where a folder should be";
    std::string err;
    // The first candidate lies under a regular file, so its folder cannot be made. The write moves
    // on to the second candidate and logs the first one's path.
    auto home = suiheng::app::write_home_into({d / "blocked" / "run-9", d / "local" / "run-9"}, "<p>穗衡</p>", err);
    ASSERT_TRUE(home);
    EXPECT_EQ(*home, d / "local" / "run-9" / "home.html");
    EXPECT_EQ(slurp(*home), "<p>穗衡</p>");
    // The page is written through a ".part" temporary that must be gone once the write succeeds.
    EXPECT_FALSE(fs::exists(d / "local" / "run-9" / "home.html.part"));
    EXPECT_NE(slurp(d / "app.log").find("首页写入失败，尝试下一个位置: " + suiheng::path_to_utf8(d / "blocked" / "run-9")),
              std::string::npos);

    // When every candidate fails, the result is empty and `err` carries the reason.
    auto none = suiheng::app::write_home_into({d / "blocked" / "a", d / "blocked" / "b"}, "x", err);
    EXPECT_FALSE(none);
    EXPECT_FALSE(err.empty());
    suiheng::app::set_log_path({});
}

TEST(RunFolders, StartupMessagesNameTheAddressAndCutTheDetails) {
    std::string details(300, 'x');
    for (int n = 1; n <= 3; ++n) {
        // For each message kind 1 to 3, the feedback address sits on its own line. The
        // 300-character details are cut to their first 200 at the end.
        std::string m = suiheng::app::startup_message(n, details);
        EXPECT_NE(m.find(std::string("\n") + suiheng::app::FEEDBACK_EMAIL), std::string::npos);
        EXPECT_TRUE(m.ends_with("技术细节：" + std::string(200, 'x'))) << n;
    }
    EXPECT_TRUE(suiheng::app::startup_message(2, "").starts_with(
        "程序需要一个临时目录来放首页文件，但系统里可写的位置都写不进去。\n\n常见原因与解决办法：\n\n"));
    EXPECT_NE(suiheng::app::startup_message(3, "").find("诊断日志已保存在：\n" + suiheng::path_to_utf8(suiheng::app::log_dir()) +
                                                         "\n把这个文件夹压缩发给我们能最快定位：\n"),
              std::string::npos);
}

TEST(HomePage, CarriesTheContactAndEveryElementTheScriptNeeds) {
    const std::string& html = suiheng::app::_home_html();
    // No "@@" may remain anywhere in the page text.
    EXPECT_EQ(html.find("@@"), std::string::npos);
    for (const char* id : {"quitBtn", "erpWall", "mask", "mErp", "estep1", "estep2", "authMode", "serverSel", "srvList",
                           "sqlAuth", "dbUser", "dbPwd", "btnDbs", "dbSel", "yr", "pd", "mBetaTip", "eErr", "fbmask",
                           "fbInd", "fbNeed", "fbContact", "fbBtn", "fbErr", "fbWho", "fbMail", "busyMask", "busyMsg",
                           "busyBar", "busyTime", "pcMask", "pcBody", "pcFoot", "pcGo", "toast"}) {
        EXPECT_NE(html.find("id=\"" + std::string(id) + "\""), std::string::npos) << id;
    }
    EXPECT_NE(html.find(suiheng::app::FEEDBACK_EMAIL), std::string::npos);
}

TEST(ScriptText, PushedTextCannotBreakOutOfItsLiteral) {
    const std::string nasty[] = {
        "a\"b'c\\d",
        "line\u2028sep\u2029para",
        "</script><script>alert(1)</script>",
        "穗衡_综合_青禾.html",
        std::string("bad\xff utf8"),
    };
    for (const auto& s : nasty) {
        // A raw U+2028 or U+2029 would end a line inside an older JavaScript string, and "</"
        // could close the page's script element. So none may appear, yet the result must still
        // parse back as JSON.
        std::string lit = suiheng::platform::script_literal(s);
        EXPECT_EQ(lit.find("\u2028"), std::string::npos);
        EXPECT_EQ(lit.find("\u2029"), std::string::npos);
        EXPECT_EQ(lit.find("</"), std::string::npos);
        // Still valid JSON (so a valid script literal) holding the same text.
        auto back = nlohmann::json::parse(lit);
        // Invalid UTF-8 only has to give a parsable literal; its text is not compared.
        if (suiheng::utf8_valid(s)) {
            EXPECT_EQ(back.get<std::string>(), s);
        }
    }
    EXPECT_EQ(suiheng::platform::script_call("importProgress", "第 1 步"), "importProgress(\"第 1 步\")");
    EXPECT_EQ(suiheng::platform::script_literal(nlohmann::json{{"file", "a\u2028.xlsx"}}),
              "{\"file\":\"a\\u2028.xlsx\"}");
}

TEST_F(ApiFixture, PickOffersTheSpreadsheetFilterFirstAndStartsThePrecheck) {
    auto r = pick_and_wait();
    EXPECT_EQ(r, (nlohmann::json{{"ok", true}, {"precheck", true}, {"files", 2}}));
    // The dialog is offered exactly two filters, the spreadsheet one first, so it is the default.
    ASSERT_EQ(win->filters.size(), 2u);
    EXPECT_EQ(win->filters[0].label, "表格文件 (*.xls;*.xlsx;*.csv)");
    EXPECT_EQ(win->filters[1].label, "所有文件 (*.*)");
    EXPECT_EQ(win->wait_for(win->scripts, "showPrecheck("), "showPrecheck({\"items\":[],\"n\":2,\"ok\":true})");
    EXPECT_EQ(api.pending()->size(), 2u);
}

TEST_F(ApiFixture, CancelAndFailuresOfThePickLeaveThePendingPaths) {
    // Before any pick there is nothing pending, and run_import refuses with a message.
    EXPECT_EQ(api.run_import(), (nlohmann::json{{"ok", false}, {"err", "没有待分析的文件，请重新选择"}}));
    {
        std::lock_guard lock(win->m);
        win->chosen = std::vector<std::string>{"/x/only.xls"};
    }
    EXPECT_EQ(pick_and_wait()["files"], 1);
    {
        std::lock_guard lock(win->m);
        win->chosen.reset();
    }
    // A cancelled dialog and a throwing one each reply without touching pending. So the single
    // path from the earlier pick is what remains.
    EXPECT_EQ(api.pick(), (nlohmann::json{{"ok", false}, {"cancel", true}}));
    win->dialog_throws = true;
    EXPECT_EQ(api.pick(), (nlohmann::json{{"ok", false}, {"err", "dialog broke"}}));
    EXPECT_EQ(*api.pending(), std::vector<std::string>{"/x/only.xls"});
}

TEST_F(ApiFixture, AFailedPrecheckIsPushedAsAShortError) {
    api.precheck = [](const std::vector<std::string>&) -> nlohmann::json {
        throw std::runtime_error(std::string(100, 'e'));
    };
    pick_and_wait();
    std::string s = win->wait_for(win->scripts, "showPrecheck(");
    // A 100-character precheck failure is pushed cut to 80 characters, with ok false.
    EXPECT_EQ(s, "showPrecheck({\"err\":\"" + std::string(80, 'e') + "\",\"ok\":false})");
}

// A report written the way the driver writes one: a real file in a folder only the user can write
// in (the window refuses to load pages from anywhere else).
std::string private_report(const std::string& name) {
    // Made once per process with owner-only permissions and named by the process id. Every call
    // writes into the same folder, replacing any report of the same name.
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("suiheng-shell-reports-" + std::to_string(::getpid()));
        fs::create_directories(d);
        fs::permissions(d, fs::perms::owner_all, fs::perm_options::replace);
        return d;
    }();
    // u8path reads the name as UTF-8 on every platform, so names like "报告 1.html" keep their
    // characters.
    fs::path p = dir / fs::u8path(name);
    std::ofstream(p) << "<html></html>";
    return suiheng::path_to_utf8(p);
}

TEST_F(ApiFixture, DoneLineThenTheReportIsLoaded) {
    const std::string report = private_report("报告 1.html");
    // One progress line is logged, then the report and its kind are returned. The host pushes that
    // line, then "__DONE__" plus the kind, and then loads the report.
    api.analyze = [report](const std::vector<std::string>& paths, const suiheng::ProgressLog& log) {
        log("读取 " + std::to_string(paths.size()) + " 个文件…");
        return AnalysisResult{report, "sales"};
    };
    pick_and_wait();
    EXPECT_EQ(api.run_import(), (nlohmann::json{{"ok", true}, {"async", true}, {"files", 2}}));
    EXPECT_FALSE(win->wait_for(win->urls, suiheng::app::_file_url(suiheng::path_from_utf8(report))).empty());
    // In the URL, the report name's characters are percent-encoded and the space becomes %20.
    EXPECT_NE(suiheng::app::_file_url(suiheng::path_from_utf8(report)).find("%E6%8A%A5%E5%91%8A%201.html"), std::string::npos);
    std::lock_guard lock(win->m);
    std::vector<std::string> progress;
    for (const auto& s : win->scripts) {
        // Only progress pushes are kept, so the order check ignores showPrecheck and other
        // scripts.
        if (s.starts_with("importProgress(")) {
            progress.push_back(s);
        }
    }
    EXPECT_EQ(progress, (std::vector<std::string>{"importProgress(\"读取 2 个文件…\")", "importProgress(\"__DONE__sales\")"}));
    std::string text = slurp(log);
    EXPECT_NE(text.find("开始分析 2 个文件"), std::string::npos);
    EXPECT_NE(text.find("分析完成: sales"), std::string::npos);
}

TEST_F(ApiFixture, OutcomesWithoutAReport) {
    struct Case {
        suiheng::app::AnalyzeFn fn;
        std::string line;
    } cases[] = {
        {[](auto&, auto&) { return AnalysisResult{private_report("r.html"), std::nullopt}; }, "__DONE__识别结果"},
        {[](auto&, auto&) { return AnalysisResult{}; }, "__FAIL__这些文件都读不出内容"},
        {[](auto&, auto&) -> AnalysisResult { throw std::runtime_error("错" + std::string(299, 'x')); },
         "__FAIL__错" + std::string(99, 'x')},
    };
    pick_and_wait();
    for (auto& c : cases) {
        {
            std::lock_guard lock(win->m);
            win->scripts.clear();
        }
        api.analyze = c.fn;
        api.run_import();
        // dump(-1, ' ', false) leaves non-ASCII unescaped, matching the pushed text. Waiting on
        // "__" catches the first marker line of this run.
        EXPECT_EQ(win->wait_for(win->scripts, "__"), "importProgress(" + nlohmann::json(c.line).dump(-1, ' ', false) + ")");
    }
    // The kindless result is logged with "无" in place of a kind.
    EXPECT_NE(slurp(log).find("分析完成: 无"), std::string::npos);
    EXPECT_NE(slurp(log).find("!! 分析失败\nstd::runtime_error: 错"), std::string::npos);
}

TEST_F(ApiFixture, AnAnalysisThatOverrunsIsAbandonedAndTheHomePageReturns) {
    auto release = std::make_shared<std::atomic<bool>>(false);
    api.analyze = [release](const std::vector<std::string>&, const suiheng::ProgressLog& log) {
        while (!*release) {
            std::this_thread::sleep_for(5ms);
        }
        log("late line");
        return AnalysisResult{"/tmp/late.html", "sales"};
    };
    api.analyze_timeout = 1s;
    // The worker spins until released. A 1 s timeout plus a 200 ms pause means the home page can
    // come back no sooner than 1.2 s after run_import.
    api.hang_pause = 200ms;
    pick_and_wait();
    auto t0 = std::chrono::steady_clock::now();
    api.run_import();
    std::string hang = win->wait_for(win->scripts, "__HANG__");
    EXPECT_EQ(hang, "importProgress(\"__HANG__处理超过 1 秒仍未完成，已中止\")");
    std::string home = win->wait_for(win->urls, "home.html");
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 1200ms);
    EXPECT_EQ(home, suiheng::app::_file_url(api.home_path));
    // The home file, preset to "old", must hold the real home page again. The log names the files
    // by base name, joined with " | ".
    EXPECT_EQ(slurp(api.home_path), suiheng::app::_home_html());  // written afresh
    EXPECT_NE(slurp(log).find("!! 分析超时 1 秒仍未返回，已中止。文件: a.xlsx | b.xlsx"), std::string::npos);
    // The abandoned worker's result is never shown.
    *release = true;
    std::this_thread::sleep_for(100ms);
    std::lock_guard lock(win->m);
    for (const auto& u : win->urls) {
        EXPECT_EQ(u.find("late.html"), std::string::npos);
    }
}

TEST_F(ApiFixture, QuitAnswersFirstAndClosesTheWindowShortlyAfter) {
    auto t0 = std::chrono::steady_clock::now();
    // The reply comes back before the window is closed. The close follows at least 140 ms later,
    // on another thread.
    EXPECT_EQ(api.quit_app(), (nlohmann::json{{"ok", true}}));
    EXPECT_TRUE(win->destroyed.empty());
    EXPECT_FALSE(win->wait_for(win->destroyed, "destroy").empty());
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 140ms);
}

TEST_F(ApiFixture, BridgeTableOffersTheImportOperations) {
    std::vector<std::string> names;
    for (const auto& op : api.operations()) {
        names.push_back(op.first);
    }
    // The import operations attach first; the export and ERP wizard operations follow them.
    ASSERT_GE(names.size(), 4u);
    // operations() keeps attach order, so the first four names pin the import set and its order.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
              (std::vector<std::string>{"pick", "run_import", "go_home", "quit_app"}));
    // Entry 2 is go_home: it returns null and loads the home page.
    EXPECT_TRUE(api.operations()[2].second(nlohmann::json::array()).is_null());
    EXPECT_FALSE(win->wait_for(win->urls, "home.html").empty());
}

namespace suiheng::platform {
namespace {

// The default window fits the work area of small screens and keeps its size on large ones.
TEST(WindowSize, FitsTheWorkArea) {
    struct Case {
        int area_w, area_h;
        WindowSize want;
    };
    const Case cases[] = {
        {1920, 1040, {1220, 820, 980, 660}},  // full HD less a panel: the preferred size
        {1366, 728, {1220, 688, 980, 660}},   // 1366×768 less a 40 px panel: shorter
        {1024, 600, {984, 560, 980, 560}},    // smaller than the minimum: the minimum follows
        {0, 0, {1220, 820, 980, 660}},        // work area unknown
        {200, 100, {320, 320, 320, 320}},     // absurd areas still give a usable window
    };
    for (const Case& c : cases) {
        // The preferred size is 1220×820 and the minimum 980×660, each capped at the work area
        // less 40 px: 728 gives a height of 688, and 1024×600 gives 984×560. A minimum is lowered
        // only when the cap falls below it, so 560 replaces 660 while 980 stays under 984. An
        // unknown (0×0) area keeps the preferred size, and no value drops below 320.
        WindowSize s = fit_to_work_area(1220, 820, 980, 660, c.area_w, c.area_h);
        EXPECT_EQ(s.width, c.want.width) << c.area_w << "x" << c.area_h;
        EXPECT_EQ(s.height, c.want.height) << c.area_w << "x" << c.area_h;
        EXPECT_EQ(s.min_width, c.want.min_width) << c.area_w << "x" << c.area_h;
        EXPECT_EQ(s.min_height, c.want.min_height) << c.area_w << "x" << c.area_h;
    }
}

}  // namespace
}  // namespace suiheng::platform
