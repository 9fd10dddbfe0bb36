// The export and feature-request operations as page script calls them: a scripted save dialog, a
// loopback feedback service and a recording e-mail opener.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "analysis/support/loopback_http.h"
#include "app/app_webview.h"
#include "intake/workbook.h"
#include "support/portable.h"
#include "base/fs_path.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using suiheng::app::Api;
using suiheng::test_support::LoopbackHttp;

namespace {

// A window whose save dialog answers as scripted.
class SaveDialogWindow : public suiheng::platform::Window {
public:
    // The save dialog returns chosen, and nullopt acts as a cancel.
    std::optional<std::string> chosen;
    std::string throws;  // when set, the dialog fails with this text
    // suggested and filter record what the last save_dialog call was given.
    std::string suggested;
    suiheng::platform::FileFilter filter;

    std::optional<std::vector<std::string>> open_dialog(bool,
                                                        const std::vector<suiheng::platform::FileFilter>&) override {
        return std::nullopt;
    }
    std::optional<std::string> save_dialog(const std::string& s, const suiheng::platform::FileFilter& f) override {
        suggested = s;
        filter = f;
        if (!throws.empty()) {
            throw std::runtime_error(throws);
        }
        return chosen;
    }
    void run_script(const std::string&) override {}
    void load_url(const std::string&) override {}
    void present() override {}
    void destroy() override {}
};

struct ExportOps : ::testing::Test {
    // The window is handed to the Api in SetUp; the test keeps this pointer to script the dialog
    // and inspect it.
    std::shared_ptr<SaveDialogWindow> win = std::make_shared<SaveDialogWindow>();
    Api api;
    fs::path dir;
    std::vector<std::string> opened;

    void SetUp() override {
        // The folder name carries the process id, and any folder left under that name is removed
        // before it is made again.
        dir = fs::temp_directory_path() / ("suiheng_api_export_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        api.window = win;
        // The opener records URLs and reports success, so no mail program starts.
        api.opener = [this](const std::string& url) {
            opened.push_back(url);
            return true;
        };
    }
    void TearDown() override {
        // The feedback settings are read from the environment, so each test clears them
        // afterwards.
        suiheng::testing::unset_env("SUIH_FEEDBACK_BASE_URL");
        suiheng::testing::unset_env("SUIH_FEEDBACK_EMAIL");
        suiheng::testing::unset_env("SUIH_FEEDBACK_NAME");
        fs::remove_all(dir);
    }

    // Builds the operation table and calls the named operation. An unknown name fails the test and
    // returns an empty value.
    nlohmann::json call(const std::string& name, const nlohmann::json& args) {
        for (auto& [op, fn] : api.operations()) {
            if (op == name) {
                return fn(args);
            }
        }
        ADD_FAILURE() << "no operation " << name;
        return {};
    }
};

// Both tables share a name. The first uses number text with a thousands separator and a
// parenthesised negative; the second has no headers.
const nlohmann::json TABLES = nlohmann::json::parse(
    R"J([{"name": "利润表", "headers": ["项目", "金额"], "rows": [["收入", "1,000"], ["成本", "(400)"]]},
        {"name": "利润表", "headers": [], "rows": [["x"]]}])J");

}  // namespace

TEST_F(ExportOps, WritesTheChosenPathWithTheEndingAdded) {
    // The chosen path has no ending, so the export adds .xlsx.
    win->chosen = suiheng::path_to_utf8(dir / suiheng::path_from_utf8("导出"));
    nlohmann::json r = call("export_excel", nlohmann::json::array({TABLES}));
    std::string path = suiheng::path_to_utf8(dir / suiheng::path_from_utf8("导出.xlsx"));
    EXPECT_EQ(r, (nlohmann::json{{"ok", true}, {"path", path}, {"sheets", 2}}));
    EXPECT_EQ(win->suggested, "穗衡_导出.xlsx");
    EXPECT_EQ(win->filter.label, "Excel 工作簿 (*.xlsx)");
    EXPECT_EQ(win->filter.patterns, std::vector<std::string>{"*.xlsx"});
    suiheng::SheetList sheets = suiheng::intake::_read_xlsx(path);
    ASSERT_EQ(sheets.size(), 2u);
    // The repeated name gets 2 appended, giving 利润表2.
    EXPECT_EQ(sheets[1].name, "利润表2");
    // The header row plus the two data rows.
    ASSERT_EQ(sheets[0].rows.size(), 3u);
    // "1,000" and "(400)" are read back as 1000 and -400, which sum to 600.
    EXPECT_DOUBLE_EQ(sheets[0].rows[1][1].as_double() + sheets[0].rows[2][1].as_double(), 600);
}

TEST_F(ExportOps, NoTablesCancelAndFailures) {
    using nlohmann::json;
    // No arguments, an empty table list, null, a string and an empty object all count as nothing
    // to export.
    for (const json& args : {json::array(), json::array({json::array()}), json::array({nullptr}), json::array({"x"}),
                             json::array({json::object()})}) {
        EXPECT_EQ(call("export_excel", args), (nlohmann::json{{"ok", false}, {"msg", "这个页面没有可导出的表格"}}))
            << args.dump();
    }
    EXPECT_TRUE(win->suggested.empty());  // no dialog for nothing to export

    win->chosen = std::nullopt;
    // A dialog that returns nothing gives a cancel record with no message.
    EXPECT_EQ(call("export_excel", nlohmann::json::array({TABLES})), (nlohmann::json{{"ok", false}, {"cancel", true}}));

    // A 70-character dialog error shows up in the message cut to its first 60 characters.
    win->throws = std::string(70, 'e');
    EXPECT_EQ(call("export_excel", nlohmann::json::array({TABLES})),
              (nlohmann::json{{"ok", false}, {"msg", "打开保存对话框失败：" + std::string(60, 'e')}}));

    win->throws.clear();
    // A path inside a folder that does not exist makes the write fail, and the message starts with
    // 导出失败.
    win->chosen = suiheng::path_to_utf8(dir / "missing" / "out.xlsx");
    nlohmann::json r = call("export_excel", nlohmann::json::array({TABLES}));
    EXPECT_EQ(r["ok"], false);
    std::string msg = r["msg"];
    EXPECT_EQ(msg.rfind("导出失败：", 0), 0u) << msg;
}

TEST_F(ExportOps, FeedbackGoesToTheConfiguredServiceOrFallsBackToEmail) {
    // The contact operation reports the e-mail address and name exactly as the environment sets
    // them.
    suiheng::testing::set_env("SUIH_FEEDBACK_EMAIL", "fb@example.com");
    suiheng::testing::set_env("SUIH_FEEDBACK_NAME", "测试组");
    EXPECT_EQ(call("feedback_contact", nlohmann::json::array()),
              (nlohmann::json{{"email", "fb@example.com"}, {"name", "测试组"}}));

    {
        // A loopback service answers ok, and the base-URL variable points feedback_send at it.
        LoopbackHttp service(LoopbackHttp::json_reply(R"({"ok": true, "msg": "好的"})"));
        suiheng::testing::set_env("SUIH_FEEDBACK_BASE_URL", service.base_url());
        // The second argument is sent as need, and a null third argument becomes an empty contact.
        EXPECT_EQ(call("feedback_send", nlohmann::json::array({"零售", "看毛利", nullptr})),
                  (nlohmann::json{{"ok", true}, {"msg", "好的"}}));
        // The JSON body follows the blank line that ends the HTTP headers.
        nlohmann::json sent = nlohmann::json::parse(service.request().substr(service.request().find("\r\n\r\n") + 4));
        EXPECT_EQ(sent["need"], "看毛利");
        EXPECT_EQ(sent["contact"], "");
        EXPECT_EQ(sent["version"], "1.0.0");
        EXPECT_EQ(sent["machine"].get<std::string>().size(), 16u);
        // A successful send opens no e-mail.
        EXPECT_TRUE(opened.empty());
    }
    {
        LoopbackHttp service(LoopbackHttp::json_reply(R"({"ok": false, "msg": "不显示"})"));
        suiheng::testing::set_env("SUIH_FEEDBACK_BASE_URL", service.base_url());
        // When the service answers ok false, its message is not passed on. The call reports
        // offline and opens a mailto to the configured address instead.
        nlohmann::json r = call("feedback_send", nlohmann::json::array({nullptr, "看毛利"}));
        EXPECT_EQ(r["offline"], true);
        EXPECT_EQ(r["msg"], "网络不通，已为你打开邮件（内容已填好），点发送即可");
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].rfind("mailto:fb@example.com?subject=", 0), 0u);
    }
    // A need of only spaces is refused before anything is sent.
    EXPECT_EQ(call("feedback_send", nlohmann::json::array({"零售", "  "})),
              (nlohmann::json{{"ok", false}, {"msg", "请先写下你的诉求"}}));
}
