#pragma once
// Feature requests: the message posted to the feedback service, the e-mail fallback when the
// service cannot be reached, and the computer identifier sent with both. Only what the user typed,
// that identifier and the version leave the machine.

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace suiheng::analysis {

// The version sent with every request.
inline constexpr const char* APP_VERSION = "1.0.0";
// Where feature requests go and whom the user may write to directly.
inline constexpr const char* FEEDBACK_EMAIL = "feedback@suiheng.app";
inline constexpr const char* FEEDBACK_NAME = "穗衡团队";
inline constexpr const char* FEEDBACK_BASE_URL = "https://feedback.suiheng.app";
// How long the service may take to answer, in seconds.
inline constexpr int FEEDBACK_TIMEOUT_SECONDS = 8;

// The feedback settings in force.
struct FeedbackSettings {
    std::string base_url;
    std::string email;
    std::string name;
};

// The built-in settings, each replaced by the environment variable SUIH_FEEDBACK_BASE_URL,
// SUIH_FEEDBACK_EMAIL or SUIH_FEEDBACK_NAME when that is set and not empty (tests point the
// service at a local server this way).
FeedbackSettings feedback_settings();

// Hands a URL to the desktop's handler; false when that could not be started.
using UrlOpener = std::function<bool(const std::string&)>;

// A stable identifier of this computer that reveals nothing about it: 16 hexadecimal digits of a
// salted SHA-256 of the first readable, non-empty OS machine id among `id_files` (the host name
// when there is none).
std::string machine_identifier(const std::vector<std::string>& id_files = {"/etc/machine-id",
                                                                           "/var/lib/dbus/machine-id"});

// The request as JSON text with keys industry, need, contact, machine, version in this order,
// every non-ASCII character written as a \u escape (so the body is plain ASCII).
std::string feedback_message_json(std::string_view industry, std::string_view need, std::string_view contact,
                                  std::string_view machine, std::string_view version);

// The e-mail body of the fallback: the labelled lines, separated by line feeds.
std::string feedback_mail_body(std::string_view industry, std::string_view need, std::string_view contact,
                               std::string_view machine, std::string_view version);

// The "mailto:" URL for `email` with the fixed subject and `body`, both percent-encoded.
std::string feedback_mailto(std::string_view email, std::string_view body);

// What the service answered: `accepted` when it replied with a JSON object whose `ok` is true;
// `msg` its message (empty when none); `error` why it was not accepted.
struct FeedbackReply {
    bool accepted = false;
    std::string msg;
    std::string error;
};

// POSTs `body` as JSON to `url`, waiting at most `timeout` for the whole exchange. Never throws.
FeedbackReply post_feedback(const std::string& url, const std::string& body, std::chrono::milliseconds timeout);

// The whole feature-request operation: checks the request, posts it to the service under
// `settings.base_url` + "/api/feedback" and, when that fails or is refused, hands a ready-made
// e-mail to `opener`. Returns the record for the page: `ok`, `msg`, and `offline` when the e-mail
// was used. `failure`, when given, receives why the service was not used (for the log).
nlohmann::json feedback_send(const std::optional<std::string>& industry, const std::optional<std::string>& need,
                             const std::optional<std::string>& contact, const FeedbackSettings& settings,
                             const std::string& machine, const UrlOpener& opener, std::chrono::milliseconds timeout,
                             std::string* failure = nullptr);

}  // namespace suiheng::analysis
