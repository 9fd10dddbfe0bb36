#pragma once
// The ERP connection wizard's operations as JSON records, independent of the window: the host
// object only hands over its arguments and the way to show a page.

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/sources.h"

namespace suiheng::analysis {

// Result cut lengths, in characters.
inline constexpr std::size_t ERP_SCAN_ERR_CHARS = 80;
inline constexpr std::size_t ERP_ERR_CHARS = 120;
// The technical detail shown on demand beside the plain sentence, at most this many characters.
inline constexpr std::size_t ERP_DETAIL_CHARS = 600;

// One plain sentence for the owner saying what went wrong with an ERP connection, judged from the
// driver's or server's technical message (login refused, server unreachable, time-out, missing
// database or tables, missing driver); a general sentence when nothing matches.
std::string erp_plain_error(std::string_view technical);

// `text` cut to at most `n` characters, ending at a word or punctuation boundary when cut, with "…".
std::string cut_at_word(std::string_view text, std::size_t n);

// {ok, profiles: [{key, name, verified}]} in profile order.
nlohmann::json erp_profiles_record();

// {ok, instances} from `scan`, or {ok: false, err} (80 characters).
nlohmann::json erp_scan_record(const std::function<std::vector<std::string>()>& scan = intake::scan_local_instances);

// Positional arguments (server, user, password, trusted) -> {ok, databases} or {ok: false, err}
// (120 characters).
nlohmann::json erp_databases_record(const nlohmann::json& args);

// Positional arguments (profile_key, server, database, user, password, trusted, params): runs the
// analysis with `log`, hands the report path to `show`, returns {ok, type} or {ok: false, err}
// (120 characters).
nlohmann::json erp_connect_record(const nlohmann::json& args, const ProgressLog& log,
                                  const std::function<void(const std::string& path)>& show);

// The page's parameter record ({year, period}, any may be absent or null) as query parameters.
QueryParams params_from_json(const nlohmann::json& params);

}  // namespace suiheng::analysis
