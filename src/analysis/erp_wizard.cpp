// The ERP wizard's operations: arguments from page script in, records out, every failure turned
// into a cut text that never holds the password.

#include "analysis/erp_wizard.h"

#include <exception>

#include "analysis/output.h"

namespace suiheng::analysis {
namespace {

// The positional argument `i`, or null when absent.
const nlohmann::json& arg(const nlohmann::json& args, std::size_t i) {
    static const nlohmann::json NONE;
    return args.is_array() && i < args.size() ? args[i] : NONE;
}

std::optional<std::string> opt_text(const nlohmann::json& v) {
    if (v.is_string()) {
        return v.get<std::string>();
    }
    return std::nullopt;
}

std::string text(const nlohmann::json& v) {
    return v.is_string() ? v.get<std::string>() : std::string();
}

bool truthy(const nlohmann::json& v) {
    return v.is_boolean() ? v.get<bool>() : false;
}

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

}  // namespace

nlohmann::json erp_profiles_record() {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [key, p] : PROFILES) {
        list.push_back({{"key", key}, {"name", p.name}, {"verified", p.verified}});
    }
    return {{"ok", true}, {"profiles", list}};
}

nlohmann::json erp_scan_record(const std::function<std::vector<std::string>()>& scan) {
    try {
        return {{"ok", true}, {"instances", scan()}};
    } catch (...) {
        return {{"ok", false}, {"err", failure(std::current_exception(), std::nullopt, ERP_SCAN_ERR_CHARS)}};
    }
}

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
        out = {{"ok", false}, {"err", failure(std::current_exception(), c.password, ERP_ERR_CHARS)}};
    }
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
    std::optional<std::string> password = opt_text(arg(args, 4));
    nlohmann::json out;
    try {
        AnalysisResult r =
            analyze_db(text(arg(args, 0)), text(arg(args, 1)), opt_text(arg(args, 2)), opt_text(arg(args, 3)), password,
                       std::nullopt, truthy(arg(args, 5)), params_from_json(arg(args, 6)), log);
        if (!r.path || r.path->empty()) {
            throw std::runtime_error("没有生成报告");
        }
        if (show) {
            show(*r.path);
        }
        out = {{"ok", true}, {"type", r.type && !r.type->empty() ? *r.type : std::string("识别结果")}};
    } catch (...) {
        out = {{"ok", false}, {"err", failure(std::current_exception(), password, ERP_ERR_CHARS)}};
    }
    if (password) {
        intake::wipe(*password);
    }
    return out;
}

}  // namespace suiheng::analysis
