/*
 * Exercises the feedback path against a local loopback HTTP server. feedback_send posts a JSON
 * message built by feedback_message_json; when the service refuses or cannot be reached, it passes
 * a percent-encoded mailto URL to an opener callback instead. RecordingOpener takes the desktop's
 * place so the tests can inspect that URL, and percent_decode turns the URL back into text. The
 * file also checks the SHA-256 routine, the salted short machine identifier, and how
 * feedback_settings reads its environment overrides.
 */
#include "analysis/feedback.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "analysis/support/loopback_http.h"
#include "base/sha256.h"
#include "base/url_text.h"
#include "support/portable.h"
#include "base/fs_path.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using suiheng::analysis::FeedbackSettings;
using suiheng::test_support::LoopbackHttp;

namespace {

// Decodes %XX sequences (the inverse of percent_encode).
std::string percent_decode(const std::string& s) {
    // Walks byte by byte. A '%' with two characters after it becomes one byte from those hex
    // digits, so "%E7%A9" gives the bytes 0xE7 0xA9. Anything else, including a '%' too near the
    // end, is copied as is.
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            // Skips the two hex digits just consumed, and the loop's ++i then moves past the whole
            // three-character sequence.
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Records the URLs handed to the desktop instead of opening them.
struct RecordingOpener {
    // Every URL the code under test tried to open, in call order.
    std::vector<std::string> urls;
    // What the opener reports back; false makes feedback_send act as if no mail program could be
    // opened.
    bool succeeds = true;
    suiheng::analysis::UrlOpener fn() {
        // Captures this, so the opener must outlive every use of the returned function.
        return [this](const std::string& url) {
            urls.push_back(url);
            return succeeds;
        };
    }
};

// A fixed machine code, so the JSON body and the mail body can be compared exactly.
const std::string MACHINE = "0123456789abcdef";

// Sends one request with a fixed industry and contact. The industry carries surrounding spaces,
// and the expected bodies below show they are trimmed to 制造业 before sending.
nlohmann::json send(const std::string& base_url, RecordingOpener& opener, std::optional<std::string> need = "要看库存",
                    std::chrono::milliseconds timeout = 3000ms) {
    FeedbackSettings settings{base_url, "fb@example.com", "测试"};
    return suiheng::analysis::feedback_send(std::string(" 制造业 "), need, std::string("张三 138"), settings, MACHINE,
                                            opener.fn(), timeout);
}

// The body of a recorded request.
std::string body_of(const std::string& request) {
    // Headers end at the first blank line; a request without one yields an empty body.
    std::size_t at = request.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : request.substr(at + 4);
}

}  // namespace

// Each case pairs an input with its expected hex digest, and the last case hashes a million bytes
// so that long multi-block input is covered.
TEST(Sha256, FipsVectors) {
    struct Case {
        std::string input;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopq"
         "rstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(suiheng::sha256_hex(c.input), c.digest) << c.input.size() << " bytes";
    }
}

TEST(Sha256, PiecewiseUpdatesMatchOneShotAcrossBlockBoundaries) {
    std::string data;
    // 300 bytes of a..z repeating, enough for several 64-byte blocks.
    for (int i = 0; i < 300; ++i) {
        data += static_cast<char>('a' + i % 26);
    }
    // Lengths sit around the 64-byte block and the point where padding plus the 8-byte length
    // stops fitting in one block. For example, 55 + 1 + 8 = 64 fills one block, while 56 spills
    // into a second.
    for (std::size_t len : {0, 1, 55, 56, 63, 64, 65, 119, 120, 128, 300}) {
        std::string part = data.substr(0, len);
        // Chunks of 1 and 7 split the data across block edges at odd offsets; 64 feeds whole
        // blocks.
        for (std::size_t chunk : {1, 7, 64}) {
            suiheng::Sha256 s;
            for (std::size_t i = 0; i < part.size(); i += chunk) {
                // substr clamps the final chunk to what remains, so the last update can be shorter
                // than chunk.
                s.update(std::string_view(part).substr(i, chunk));
            }
            EXPECT_EQ(s.finish(), suiheng::sha256(part)) << "len " << len << " chunk " << chunk;
        }
    }
}

TEST(MachineIdentifier, StableHexThatHidesTheMachineId) {
    // Builds a fresh folder holding two different id files and one that contains only a line feed.
    fs::path dir = fs::temp_directory_path() / "suiheng_machine_id_test";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string raw = "4c4c4544003957108052b4c04f384833";
    std::ofstream(dir / "a") << raw << "\n";
    std::ofstream(dir / "b") << "ffffffffffffffffffffffffffffffff\n";
    std::ofstream(dir / "empty") << "\n";
    std::string a = suiheng::path_to_utf8(dir / "a"), b = suiheng::path_to_utf8(dir / "b");
    std::string missing = suiheng::path_to_utf8(dir / "missing"), empty = suiheng::path_to_utf8(dir / "empty");

    std::string id = suiheng::analysis::machine_identifier({a});
    // The identifier is 16 lowercase hex characters.
    EXPECT_EQ(id.size(), 16u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    // Neither string contains the other, so the raw id cannot be read back from the identifier.
    EXPECT_EQ(raw.find(id), std::string::npos);
    EXPECT_EQ(id.find(raw.substr(0, 8)), std::string::npos);
    // The same machine id always gives the same identifier; a missing or empty file is skipped.
    EXPECT_EQ(suiheng::analysis::machine_identifier({a}), id);
    EXPECT_EQ(suiheng::analysis::machine_identifier({missing, empty, a}), id);
    EXPECT_NE(suiheng::analysis::machine_identifier({b}), id);
    // The salt keeps it from being the plain hash of the id.
    EXPECT_NE(suiheng::sha256_hex(raw).substr(0, 16), id);
    // Without any id file there is still a stable identifier.
    EXPECT_EQ(suiheng::analysis::machine_identifier({missing}), suiheng::analysis::machine_identifier({missing}));
    // The default call also gives the same answer twice.
    EXPECT_EQ(suiheng::analysis::machine_identifier(), suiheng::analysis::machine_identifier());
    fs::remove_all(dir);
}

TEST(FeedbackMessage, AsciiJsonWithTheFiveKeysInOrder) {
    std::string body = suiheng::analysis::feedback_message_json("制造业", "要\"看\"库存\n和😀\\", "", "m1", "1.0.0");
    EXPECT_EQ(body,
              "{\"industry\": \"\\u5236\\u9020\\u4e1a\", \"need\": \"\\u8981\\\"\\u770b\\\"\\u5e93\\u5b58\\n\\u548c"
              "\\ud83d\\ude00\\\\\", \"contact\": \"\", \"machine\": \"m1\", \"version\": \"1.0.0\"}");
    nlohmann::json parsed = nlohmann::json::parse(body);
    EXPECT_EQ(parsed["need"], "要\"看\"库存\n和😀\\");
    // Every byte of the body must be ASCII.
    for (unsigned char c : body) {
        EXPECT_LT(c, 0x80);
    }
}

// Spaces become %20 rather than '+', and '+', '&', '=', '?', '#' and line feed are all escaped so
// they cannot break the mailto query.
TEST(FeedbackMessage, PercentEncodingKeepsOnlyUnreservedAndSlash) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"穗衡 · 需求反馈", "%E7%A9%97%E8%A1%A1%20%C2%B7%20%E9%9C%80%E6%B1%82%E5%8F%8D%E9%A6%88"},
        {"aZ09-._~/", "aZ09-._~/"},
        {"a+b&c=d?e#f\n", "a%2Bb%26c%3Dd%3Fe%23f%0A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(suiheng::percent_encode(c.in), c.out) << c.in;
    }
}

// Three replies with ok true: a service message is passed on, while a missing or empty msg gives
// the built-in thanks.
TEST(FeedbackSend, AcceptedRequestPostsTheMessageAndShowsTheReply) {
    struct Case {
        std::string reply;
        std::string msg;
    };
    const Case cases[] = {
        {R"({"ok": true, "msg": "收到，三天内回复"})", "收到，三天内回复"},
        {R"({"ok": true})", "已收到，谢谢！"},
        {R"({"ok": true, "msg": ""})", "已收到，谢谢！"},
    };
    for (const auto& c : cases) {
        LoopbackHttp server(LoopbackHttp::json_reply(c.reply));
        RecordingOpener opener;
        // Trailing slashes of the base URL do not double up before the path.
        nlohmann::json r = send(server.base_url() + "//", opener);
        EXPECT_EQ(r, (nlohmann::json{{"ok", true}, {"msg", c.msg}})) << c.reply;
        // A successful post never opens the mail program.
        EXPECT_TRUE(opener.urls.empty());
        std::string request = server.request();
        // rfind at 0 is a starts-with test; the doubled slash in the base URL must not show up in
        // the request path.
        EXPECT_EQ(request.rfind("POST /api/feedback HTTP/1.1\r\n", 0), 0u) << request;
        EXPECT_NE(request.find("Content-Type: application/json\r\n"), std::string::npos);
        // The posted body matches the JSON builder fed with the trimmed industry and the
        // application's version.
        EXPECT_EQ(body_of(request), suiheng::analysis::feedback_message_json("制造业", "要看库存", "张三 138", MACHINE,
                                                                             suiheng::analysis::APP_VERSION));
    }
}

// Anything short of an HTTP success carrying a JSON object whose ok is exactly true counts as
// failure. That covers ok false, ok 1, status 500, HTML, a JSON array, and no answer within the
// timeout.
TEST(FeedbackSend, UnreachableOrRefusingServiceFallsBackToAFilledInEmail) {
    struct Case {
        const char* what;
        std::string reply;  // empty: the server never answers
    };
    const Case cases[] = {
        {"refused", LoopbackHttp::json_reply(R"({"ok": false, "msg": "服务自己的话"})")},
        {"ok not true", LoopbackHttp::json_reply(R"({"ok": 1})")},
        {"error status", LoopbackHttp::json_reply(R"({"ok": true})", 500)},
        {"not json", LoopbackHttp::json_reply("<html>oops</html>")},
        {"json but no object", LoopbackHttp::json_reply("[true]")},
        {"silence", ""},
    };
    for (const auto& c : cases) {
        LoopbackHttp server(c.reply);
        RecordingOpener opener;
        auto started = std::chrono::steady_clock::now();
        nlohmann::json r = send(server.base_url(), opener, "要看库存", 400ms);
        // The 400 ms timeout must bound even the silent case well under five seconds.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << c.what;
        // Every failure gives the same offline reply; the service's own message in the refused
        // case is not passed on.
        EXPECT_EQ(r,
                  (nlohmann::json{
                      {"ok", true}, {"offline", true}, {"msg", "网络不通，已为你打开邮件（内容已填好），点发送即可"}}))
            << c.what;
        // Exactly one connection per send, so a failure is not retried.
        EXPECT_EQ(server.connections(), 1) << c.what;
        ASSERT_EQ(opener.urls.size(), 1u) << c.what;
        const std::string& url = opener.urls[0];
        const std::string head = "mailto:fb@example.com?subject=";
        ASSERT_EQ(url.rfind(head, 0), 0u) << url;
        std::size_t body_at = url.find("&body=");
        ASSERT_NE(body_at, std::string::npos);
        // Everything after the address is percent-encoded: no raw space, line feed or non-ASCII.
        EXPECT_EQ(url.find_first_of(" \n"), std::string::npos);
        // The subject is the text between "?subject=" and "&body=", decoded back to the fixed
        // subject line.
        EXPECT_EQ(percent_decode(url.substr(head.size(), body_at - head.size())), "穗衡 · 需求反馈");
        // The mail body lists industry, need, contact, machine code and version, each on its own
        // labelled line.
        EXPECT_EQ(percent_decode(url.substr(body_at + 6)),
                  "行业：制造业\n\n诉求：\n要看库存\n\n联系方式：张三 138\n\n机器码：" + MACHINE + "\n版本：1.0.0");
    }
}

TEST(FeedbackSend, NoServiceAtAllAlsoFallsBack) {
    // Takes the port of a server that has already shut down at the end of the block, so nothing
    // listens there when feedback_send connects.
    int port = 0;
    {
        LoopbackHttp closed(LoopbackHttp::json_reply("{}"));
        port = closed.port();
    }
    RecordingOpener opener;
    std::string why;
    FeedbackSettings settings{"http://127.0.0.1:" + std::to_string(port), "fb@example.com", "测试"};
    nlohmann::json r = suiheng::analysis::feedback_send(std::nullopt, std::string("x"), std::nullopt, settings, MACHINE,
                                                        opener.fn(), 2000ms, &why);
    EXPECT_EQ(r["offline"], true);
    EXPECT_FALSE(why.empty());
    ASSERT_EQ(opener.urls.size(), 1u);
    // Absent industry and contact read as empty.
    EXPECT_NE(percent_decode(opener.urls[0]).find("行业：\n\n诉求：\nx\n\n联系方式：\n\n"), std::string::npos);
}

TEST(FeedbackSend, FailedHandOverAndEmptyRequest) {
    LoopbackHttp server(LoopbackHttp::json_reply(R"({"ok": false})"));
    RecordingOpener opener;
    // The mail program cannot be opened either, so the reply is ok false and carries the address
    // to write to by hand.
    opener.succeeds = false;
    EXPECT_EQ(send(server.base_url(), opener),
              (nlohmann::json{{"ok", false},
                              {"mail", "fb@example.com"},
                              {"msg", "没发出去：需求服务连不上，也没能打开邮件程序。你写的内容还在，请复制后发邮件到 "
                                      "fb@example.com"}}));
    // The opener was still tried once before giving up.
    EXPECT_EQ(opener.urls.size(), 1u);

    // An empty request never reaches the service or the mail program.
    for (std::optional<std::string> need : {std::optional<std::string>(), std::optional<std::string>(" \t\u3000")}) {
        LoopbackHttp idle(LoopbackHttp::json_reply(R"({"ok": true})"));
        RecordingOpener unused;
        EXPECT_EQ(send(idle.base_url(), unused, need), (nlohmann::json{{"ok", false}, {"msg", "请先写下你的诉求"}}));
        EXPECT_TRUE(unused.urls.empty());
        // Zero connections shows the emptiness check runs before the post.
        EXPECT_EQ(idle.connections(), 0);
    }
}

// Each variable overrides its built-in constant, and an empty value falls back just like an unset
// one.
TEST(FeedbackSettings, EnvironmentOverridesTheBuiltInValues) {
    suiheng::testing::unset_env("SUIH_FEEDBACK_BASE_URL");
    suiheng::testing::unset_env("SUIH_FEEDBACK_NAME");
    suiheng::testing::set_env("SUIH_FEEDBACK_EMAIL", "");  // empty counts as unset
    FeedbackSettings s = suiheng::analysis::feedback_settings();
    EXPECT_EQ(s.base_url, suiheng::analysis::FEEDBACK_BASE_URL);
    EXPECT_EQ(s.email, suiheng::analysis::FEEDBACK_EMAIL);
    EXPECT_EQ(s.name, suiheng::analysis::FEEDBACK_NAME);
    suiheng::testing::set_env("SUIH_FEEDBACK_BASE_URL", "http://127.0.0.1:9");
    suiheng::testing::set_env("SUIH_FEEDBACK_EMAIL", "x@example.com");
    suiheng::testing::set_env("SUIH_FEEDBACK_NAME", "某人");
    s = suiheng::analysis::feedback_settings();
    EXPECT_EQ(s.base_url, "http://127.0.0.1:9");
    EXPECT_EQ(s.email, "x@example.com");
    EXPECT_EQ(s.name, "某人");
    // Clears all three so that later tests see the built-in values.
    suiheng::testing::unset_env("SUIH_FEEDBACK_BASE_URL");
    suiheng::testing::unset_env("SUIH_FEEDBACK_EMAIL");
    suiheng::testing::unset_env("SUIH_FEEDBACK_NAME");
}
