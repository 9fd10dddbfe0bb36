/*
 * Builds and sends a feature request. feedback_send trims the input, posts feedback_message_json
 * to the service through post_feedback, and after any failure builds a mailto URL from
 * feedback_mail_body and hands it to the caller's opener. feedback_settings takes the service
 * address and mail details from the environment, falling back to built-in values.
 * machine_identifier hashes a salted machine id, so the raw id is not what gets sent. No state is
 * kept between calls: the caller supplies the settings, machine string, opener and timeout.
 */
#include "analysis/feedback.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "analysis/http_post.h"
#include "base/fs_path.h"
#include "base/sha256.h"
#include "base/url_text.h"
#include "base/utf8.h"
#include "recognition/mapper.h"

namespace suiheng::analysis {
namespace {

// feedback_mailto percent-encodes this subject, as it does the body, because it is not ASCII.
constexpr const char* MAIL_SUBJECT = "穗衡 · 需求反馈";
// Mixed into the machine id before hashing, so the identifier matches no other product's hash
// of the same id.
constexpr const char* MACHINE_SALT = "suiheng-feedback-machine:v1:";

// An empty value counts as unset, so a variable that is set but blank keeps the built-in value.
std::string env_or(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::string(v) : std::string(fallback);
}

// A missing field reads as empty text, so feedback_send treats absent and blank alike.
std::string trimmed(const std::optional<std::string>& s) {
    return s ? std::string(recognition::trim_white(*s)) : std::string();
}

void append_hex4(std::string& out, unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", v & 0xFFFFu);
    out += buf;
}

// A JSON string literal in plain ASCII: what Python's json.dumps writes by default.
void append_ascii_json(std::string& out, std::string_view s) {
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp = utf8_next(s, i);
        switch (cp) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (cp < 0x20 || (cp > 0x7E && cp < 0x10000)) {
                    append_hex4(out, static_cast<unsigned>(cp));
                } else if (cp >= 0x10000) {
                    char32_t v = cp - 0x10000;
                    append_hex4(out, static_cast<unsigned>(0xD800 + (v >> 10)));
                    append_hex4(out, static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
                } else {
                    out += static_cast<char>(cp);
                }
        }
    }
    out += '"';
}

// Tries each file in order and takes its first line, trimmed. An unreadable or blank file moves on
// to the next one, then to os_machine_id, and finally to "unknown", so the caller always has text
// to hash.
std::string first_machine_id(const std::vector<std::string>& id_files) {
    for (const auto& f : id_files) {
        std::ifstream in(path_from_utf8(f), std::ios::binary);
        if (!in) {
            continue;
        }
        std::string line;
        std::getline(in, line);
        std::string id(recognition::trim_white(line));
        if (!id.empty()) {
            return id;
        }
    }
    if (std::string id = os_machine_id(); !id.empty()) {
        return id;
    }
    return "unknown";
}

}  // namespace

FeedbackSettings feedback_settings() {
    return {env_or("SUIH_FEEDBACK_BASE_URL", FEEDBACK_BASE_URL), env_or("SUIH_FEEDBACK_EMAIL", FEEDBACK_EMAIL),
            env_or("SUIH_FEEDBACK_NAME", FEEDBACK_NAME)};
}

std::string machine_identifier(const std::vector<std::string>& id_files) {
    // The 16 hex digits keep 64 bits of the hash. The same id always gives the same result, and
    // every machine without an id shares the hash of "unknown".
    return sha256_hex(MACHINE_SALT + first_machine_id(id_files)).substr(0, 16);
}

std::string feedback_message_json(std::string_view industry, std::string_view need, std::string_view contact,
                                  std::string_view machine, std::string_view version) {
    std::string out = "{";
    // A fixed array keeps the keys and separators byte for byte the same, so equal inputs give
    // identical bodies.
    const std::pair<const char*, std::string_view> fields[] = {
        {"industry", industry}, {"need", need}, {"contact", contact}, {"machine", machine}, {"version", version}};
    bool first = true;
    for (const auto& [key, value] : fields) {
        if (!first) {
            out += ", ";
        }
        first = false;
        append_ascii_json(out, key);
        out += ": ";
        append_ascii_json(out, value);
    }
    out += "}";
    return out;
}

std::string feedback_mail_body(std::string_view industry, std::string_view need, std::string_view contact,
                               std::string_view machine, std::string_view version) {
    std::string out;
    out.append("行业：").append(industry).append("\n\n");
    out.append("诉求：\n").append(need).append("\n\n");
    out.append("联系方式：").append(contact).append("\n\n");
    out.append("机器码：").append(machine).append("\n");
    out.append("版本：").append(version);
    return out;
}

// The address goes in unencoded; only the subject and the body pass through percent_encode.
std::string feedback_mailto(std::string_view email, std::string_view body) {
    std::string out = "mailto:";
    out.append(email).append("?subject=").append(percent_encode(MAIL_SUBJECT));
    out.append("&body=").append(percent_encode(body));
    return out;
}

FeedbackReply post_feedback(const std::string& url, const std::string& body, std::chrono::milliseconds timeout) {
    FeedbackReply reply;
    HttpResult r = http_post_json(url, body, timeout);
    // done is false when no HTTP answer arrived at all, and r.error then says why.
    if (!r.done) {
        reply.error = r.error;
        return reply;
    }
    // Any status of 400 or above is a refusal whatever its body; 503 gives "HTTP 503".
    if (r.status >= 400) {
        reply.error = "HTTP " + std::to_string(r.status);
        return reply;
    }
    const std::string& received = r.body;
    // Parsed without exceptions: bad JSON yields a discarded value instead of throwing.
    nlohmann::json parsed = nlohmann::json::parse(received, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        reply.error = "reply is not a JSON object";
        return reply;
    }
    if (auto it = parsed.find("msg"); it != parsed.end() && it->is_string()) {
        reply.msg = it->get<std::string>();
    }
    auto ok = parsed.find("ok");
    // Only a JSON true is accepted; "ok": 1 or "ok": "true" counts as refused, and msg is kept
    // either way.
    reply.accepted = ok != parsed.end() && ok->is_boolean() && ok->get<bool>();
    if (!reply.accepted) {
        reply.error = "service refused";
    }
    return reply;
}

nlohmann::json feedback_send(const std::optional<std::string>& industry, const std::optional<std::string>& need,
                             const std::optional<std::string>& contact, const FeedbackSettings& settings,
                             const std::string& machine, const UrlOpener& opener, std::chrono::milliseconds timeout,
                             std::string* failure) {
    std::string request = trimmed(need);
    // An empty request returns before any network or mail step.
    if (request.empty()) {
        return {{"ok", false}, {"msg", "请先写下你的诉求"}};
    }
    std::string ind = trimmed(industry);
    std::string con = trimmed(contact);

    std::string url = settings.base_url;
    // Trailing slashes are stripped, so a base given with or without "/" yields a single slash
    // before "/api/feedback".
    while (!url.empty() && url.back() == '/') {
        url.pop_back();
    }
    url += "/api/feedback";
    FeedbackReply reply = post_feedback(url, feedback_message_json(ind, request, con, machine, APP_VERSION), timeout);
    if (reply.accepted) {
        return {{"ok", true}, {"msg", reply.msg.empty() ? std::string("已收到，谢谢！") : reply.msg}};
    }
    // The service error is recorded before the mail fallback, whatever that fallback does.
    if (failure != nullptr) {
        *failure = reply.error;
    }

    std::string mailto = feedback_mailto(settings.email, feedback_mail_body(ind, request, con, machine, APP_VERSION));
    bool handed = false;
    try {
        // An empty opener counts as not handed, and an exception from it is caught, so
        // feedback_send still returns a record.
        handed = opener && opener(mailto);
    } catch (...) {
        handed = false;
    }
    // Both routes failed: ok is false, and the address is also returned as "mail" so the page can
    // show it while the user's text stays put.
    if (!handed) {
        return {{"ok", false},
                {"mail", settings.email},
                {"msg", "没发出去：需求服务连不上，也没能打开邮件程序。你写的内容还在，请复制后发邮件到 " +
                            settings.email}};
    }
    // ok is true with offline set, because the mail program took the request; pressing send is
    // left to the user.
    return {{"ok", true}, {"offline", true}, {"msg", "网络不通，已为你打开邮件（内容已填好），点发送即可"}};
}

}  // namespace suiheng::analysis
