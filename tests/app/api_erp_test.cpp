// The ERP wizard's host operations as the page reaches them through the bridge table.

#include <gtest/gtest.h>

#include <mutex>

#include "app/app_webview.h"

namespace {

// Records navigations; no dialogs.
class UrlWindow : public suiheng::platform::Window {
public:
    // Both dialogs return nothing, so no operation under test gets a file through them.
    std::optional<std::vector<std::string>> open_dialog(bool,
                                                        const std::vector<suiheng::platform::FileFilter>&) override {
        return std::nullopt;
    }
    std::optional<std::string> save_dialog(const std::string&, const suiheng::platform::FileFilter&) override {
        return std::nullopt;
    }
    void run_script(const std::string&) override {}
    // Navigations are recorded under m; the test reads urls under the same lock.
    void load_url(const std::string& url) override {
        std::lock_guard lock(m);
        urls.push_back(url);
    }
    void present() override {}
    void destroy() override {}

    std::mutex m;
    std::vector<std::string> urls;
};

// Finds the operation by name in the bridge table and calls it with args. An unknown name fails
// the test and returns null.
nlohmann::json call(suiheng::platform::HostOperations& ops, const std::string& name, const nlohmann::json& args) {
    for (auto& [n, fn] : ops) {
        if (n == name) {
            return fn(args);
        }
    }
    ADD_FAILURE() << "no operation " << name;
    return nullptr;
}

TEST(ApiErp, WizardOperationsThroughTheBridgeTable) {
    suiheng::app::Api api;
    auto win = std::make_shared<UrlWindow>();
    api.window = win;
    suiheng::platform::HostOperations ops = api.operations();

    nlohmann::json profiles = call(ops, "erp_profiles", nlohmann::json::array());
    EXPECT_EQ(profiles["ok"], true);
    EXPECT_EQ(profiles["profiles"].size(), 6u);
    EXPECT_EQ(profiles["profiles"][0]["key"], "kingdee_kis");

    nlohmann::json scan = call(ops, "erp_scan", nlohmann::json::array());
    EXPECT_EQ(scan["ok"], true);
    EXPECT_EQ(scan["instances"][0], ".");

    // A failure comes back as a record and leaves the window where it was.
    nlohmann::json bad = call(ops, "erp_connect", {"sap", ".", "db", "sa", "secret", false, nullptr});
    EXPECT_EQ(bad["ok"], false);
    EXPECT_EQ(bad["err"].get<std::string>().rfind("未知 ERP 档案：sap", 0), 0u);
    // The empty list shows the failed connect loaded no page.
    std::lock_guard lock(win->m);
    EXPECT_TRUE(win->urls.empty());
}

}  // namespace
