// The host side of the script bridge both window backends share: which page messages become
// calls, and the settle scripts that answer them.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "platform/bridge.h"

using namespace std::chrono_literals;
using suiheng::platform::dispatch_message;
using suiheng::platform::HostOperations;

namespace {

HostOperations test_ops() {
    return {
        {"echo", [](const nlohmann::json& args) { return args; }},
        {"fail", [](const nlohmann::json&) -> nlohmann::json { throw std::runtime_error("读不了这个文件"); }},
        {"odd", [](const nlohmann::json&) -> nlohmann::json { throw 42; }},
        {"text", [](const nlohmann::json&) -> nlohmann::json { return "a</script>b\u2028c"; }},
    };
}

// Sends `message` and returns the answer script, or "" when none came within `wait`.
std::string answer_to(const std::string& message, std::chrono::milliseconds wait = 2s) {
    // Shared with the bridge thread, which may answer after a timed-out wait.
    struct State {
        std::mutex m;
        std::condition_variable cv;
        std::string got;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    dispatch_message(message, test_ops(), [state](const std::string& script) {
        std::lock_guard lock(state->m);
        state->got = script;
        state->done = true;
        state->cv.notify_one();
    });
    std::unique_lock lock(state->m);
    state->cv.wait_for(lock, wait, [&] { return state->done; });
    return state->got;
}

}  // namespace

TEST(Bridge, CallsAreAnsweredById) {
    struct Case {
        const char* message;
        const char* answer;
    };
    const Case cases[] = {
        {R"({"id":7,"method":"echo","params":[1,"二"]})", R"(window.deskhost&&window.deskhost._settle(7,true,[1,"二"]))"},
        {R"({"id":8,"method":"echo"})", R"(window.deskhost&&window.deskhost._settle(8,true,[]))"},
        {R"({"id":9,"method":"fail","params":[]})", R"(window.deskhost&&window.deskhost._settle(9,false,"读不了这个文件"))"},
        {R"({"id":10,"method":"odd","params":[]})", R"(window.deskhost&&window.deskhost._settle(10,false,"未知错误"))"},
        {R"({"id":11,"method":"nope","params":[]})", R"(window.deskhost&&window.deskhost._settle(11,false,"没有这个操作：nope"))"},
        // A method that is not text is no operation, not a failure of the bridge.
        {R"({"id":12,"method":5,"params":[]})", R"(window.deskhost&&window.deskhost._settle(12,false,"没有这个操作："))"},
        // Values reach the page as script literals that cannot end the script or the line.
        {R"({"id":13,"method":"text","params":[]})", R"(window.deskhost&&window.deskhost._settle(13,true,"a<\/script>b\u2028c"))"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(answer_to(c.message), c.answer) << c.message;
    }
}

TEST(Bridge, MalformedMessagesAreDropped) {
    for (const char* message : {"", "not json", "[1,2]", R"({"method":"echo"})", R"({"id":"1","method":"echo"})",
                                R"({"id":1.5,"method":"echo"})"}) {
        // Dropped before any thread starts; the short wait only catches a stray answer.
        EXPECT_EQ(answer_to(message, 100ms), "") << message;
    }
}
