// The ERP wizard's operations: arguments from page script in, records out, every failure turned
// into a cut text that never holds the password.

#include "analysis/erp_wizard.h"

#include <exception>

#include "analysis/output.h"

namespace suiheng::analysis {
namespace {

// The positional argument `i`, or null when absent.
const nlohmann::json& arg(const nlohmann::json& args, std::size_t i) {
    // A static null, so a reference can be returned for a missing index or a non-array argument
    // list.
    static const nlohmann::json NONE;
    return args.is_array() && i < args.size() ? args[i] : NONE;
}

// Only a JSON string yields a value; numbers, booleans and null give nullopt rather than being
// converted.
std::optional<std::string> opt_text(const nlohmann::json& v) {
    if (v.is_string()) {
        return v.get<std::string>();
    }
    return std::nullopt;
}

std::string text(const nlohmann::json& v) {
    return v.is_string() ? v.get<std::string>() : std::string();
}

// Only a JSON true counts; the string "true" or the number 1 is false.
bool truthy(const nlohmann::json& v) {
    return v.is_boolean() ? v.get<bool>() : false;
}

// Rethrows the captured exception to read its message, using a fixed unknown-error text for
// non-std exceptions; the message goes through scrub_secret with the password, or an empty string
// when there is none, before being cut to n characters.
std::string failure(std::exception_ptr exc, const std::optional<std::string>& password, std::size_t n) {
    std::string msg;
    try {
        std::rethrow_exception(exc);
    } catch (const std::exception& e) {
        msg = e.what();
    } catch (...) {
        msg = "未知错误";
    }
    return first_chars(intake::scrub_secret(msg, password.value_or("")), n);
}

// The failure as the owner reads it, with the technical text behind it on demand.
nlohmann::json failure_record(std::exception_ptr exc, const std::optional<std::string>& password) {
    // The technical text is kept to four times the detail length (2400 characters) so
    // erp_plain_error can match words past the point where the shown detail is cut at 600.
    std::string technical = failure(exc, password, ERP_DETAIL_CHARS * 4);
    return {{"ok", false}, {"err", erp_plain_error(technical)}, {"detail", cut_at_word(technical, ERP_DETAIL_CHARS)}};
}

// Lowercases ASCII letters only, so the English words passed in must be lower case, while Chinese
// words match as written.
bool has_any(std::string_view text, std::initializer_list<std::string_view> words) {
    std::string lower(text);
    for (char& ch : lower) {
        if (ch >= 'A' && ch <= 'Z') {
            ch = static_cast<char>(ch - 'A' + 'a');
        }
    }
    for (std::string_view w : words) {
        if (lower.find(w) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string erp_plain_error(std::string_view t) {
    // rfind at position 0 is a prefix test.
    if (t.rfind("未知 ERP 档案", 0) == 0) {
        return std::string(t);  // already the owner's words
    }
    // The connection text opens with a fixed hint naming drivers; only the clients' own words tell
    // what went wrong.
    if (std::size_t at = t.find("（底层错误："); at != std::string_view::npos) {
        // Keeps the text from the marker onward, so words in the hint before it cannot trigger a
        // match.
        t = t.substr(at);
    }
    // The first matching group wins, so the order of these tests decides the sentence; a text
    // holding both "login failed" and "timeout" gets the login sentence.
    if (has_any(t, {"login failed", "登录失败", "password authentication", "18456", "28000"})) {
        return "数据库拒绝了登录：用户名或密码不对，或这个账号没有权限。";
    }
    if (has_any(t, {"timeout", "timed out", "超时", "hyt00", "hyt01"})) {
        return "连接数据库超时：服务器没有回应，请确认服务器地址和网络，或稍后再试。";
    }
    if (has_any(t, {"cannot open database", "4060", "3d000"})) {
        return "打不开这个账套：名称不对，或这个账号没有读它的权限。";
    }
    if (has_any(t, {"invalid object name", "42s02", "42p01", "relation \""})) {
        return "这个账套里找不到要读的表：可能选错了 ERP 型号或账套。";
    }
    // "driver" is tested only after the login, time-out and database tests, so a message that also
    // matches one of those gets the earlier sentence.
    if (has_any(t, {"data source name not found", "driver", "驱动", "im002", "freetds"})) {
        return "本机缺少连接数据库的驱动，请安装 SQL Server 的 ODBC 驱动后再试。";
    }
    if (has_any(t, {"refused", "unable to connect", "could not connect", "拒绝", "08001", "08s01", "network",
                    "server is unavailable", "unreachable", "no such host", "name or service"})) {
        return "连不上数据库服务器：请确认服务器地址（含实例名或端口）正确、服务器已开机且在同一网络。";
    }
    // "没有生成报告" is the text erp_connect_record throws when no report path comes back.
    if (has_any(t, {"没有生成报告", "科目余额表 跳过"})) {
        return "连上了，但没取到科目余额：请确认会计期间有数据。";
    }
    return "连接 ERP 没有成功，请检查服务器、账套和登录方式。";
}

std::string cut_at_word(std::string_view text, std::size_t n) {
    std::string whole(text);
    std::string cut = first_chars(whole, n);
    // Text that fits is returned as is, without the ellipsis.
    if (cut.size() == whole.size()) {
        return cut;
    }
    // Back up to the last space or punctuation so no word is cut in half.
    std::size_t at = cut.find_last_of(" \t\n,;:.)]");
    // Backs up only when the boundary lies past half the cut, so one long word does not shrink the
    // result to almost nothing; with n = 10 and a space at byte 7, the cut keeps 7 bytes plus "…",
    // while "abcdefghijkl" gives "abcdefghij…".
    if (at != std::string::npos && at > cut.size() / 2) {
        cut.resize(at + 1);
        while (!cut.empty() && (cut.back() == ' ' || cut.back() == '\t' || cut.back() == '\n')) {
            cut.pop_back();
        }
    }
    return cut + "…";
}

nlohmann::json erp_profiles_record() {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [key, p] : PROFILES) {
        list.push_back({{"key", key}, {"name", p.name}, {"verified", p.verified}});
    }
    return {{"ok", true}, {"profiles", list}};
}

nlohmann::json erp_scan_record(const std::function<std::vector<std::string>()>& scan) {
    try {
        // Scan failures carry no password and are cut to 80 characters.
        return {{"ok", true}, {"instances", scan()}};
    } catch (...) {
        return {{"ok", false}, {"err", failure(std::current_exception(), std::nullopt, ERP_SCAN_ERR_CHARS)}};
    }
}

// The arguments are, in order: server, user, password and trusted; a missing or non-string server
// becomes empty.
nlohmann::json erp_databases_record(const nlohmann::json& args) {
    intake::ConnectArgs c;
    c.server = text(arg(args, 0));
    c.user = opt_text(arg(args, 1));
    c.password = opt_text(arg(args, 2));
    c.trusted = truthy(arg(args, 3));
    nlohmann::json out;
    try {
        out = {{"ok", true}, {"databases", intake::list_databases(c)}};
    } catch (...) {
        out = failure_record(std::current_exception(), c.password);
    }
    // The password is wiped on both the success and the failure path, after any failure text has
    // been scrubbed with it.
    if (c.password) {
        intake::wipe(*c.password);
    }
    return out;
}

QueryParams params_from_json(const nlohmann::json& params) {
    QueryParams out;
    if (!params.is_object()) {
        return out;
    }
    for (const auto& [key, v] : params.items()) {
        // Integers stay integers and other numbers become doubles; {"period": 3, "rate": 0.5}
        // gives an integer cell and a number cell.
        if (v.is_number_integer()) {
            out[key] = Cell::integer(v.get<std::int64_t>());
        } else if (v.is_number()) {
            out[key] = Cell::number(v.get<double>());
        } else if (v.is_string()) {
            out[key] = Cell::text(v.get<std::string>());
        } else {
            out[key] = Cell();  // null and anything else: not a whole number, its queries fail
        }
    }
    return out;
}

nlohmann::json erp_connect_record(const nlohmann::json& args, const ProgressLog& log,
                                  const std::function<void(const std::string& path)>& show) {
    // The arguments are, in order: profile key, server, database, user, password, trusted and
    // params; the password is read once so the same copy is scrubbed from failures and then wiped.
    std::optional<std::string> password = opt_text(arg(args, 4));
    nlohmann::json out;
    try {
        AnalysisResult r =
            analyze_db(text(arg(args, 0)), text(arg(args, 1)), opt_text(arg(args, 2)), opt_text(arg(args, 3)), password,
                       std::nullopt, truthy(arg(args, 5)), params_from_json(arg(args, 6)), log);
        // A missing or empty report path becomes a failure, which erp_plain_error maps to the
        // sentence about missing balances.
        if (!r.path || r.path->empty()) {
            throw std::runtime_error("没有生成报告");
        }
        // show is optional; an empty function is skipped.
        if (show) {
            show(*r.path);
        }
        // Falls back to a generic label when no type or an empty type was recognised.
        out = {{"ok", true}, {"type", r.type && !r.type->empty() ? *r.type : std::string("识别结果")}};
    } catch (...) {
        out = failure_record(std::current_exception(), password);
    }
    if (password) {
        intake::wipe(*password);
    }
    return out;
}

}  // namespace suiheng::analysis
