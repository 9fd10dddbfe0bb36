#pragma once
// Pages of the import history: the list the owner browses from the home page, and a stored
// import's dashboard regenerated from its figures.

#include <optional>
#include <string>
#include <vector>

#include "history/store.h"

namespace suiheng::analysis {

// Writes the dashboard of stored import `id` (with the 变化 tab against the company's earlier
// periods) into `out_dir`; returns its path, or nullopt when the entry is gone or unreadable.
std::optional<std::string> write_stored_dashboard(history::Store& store, long long id, const std::string& out_dir);

// The history page: imports by company and period, with buttons that call the host operations
// history_open, history_forget and history_forget_company (confirmed in the page). `notice`, when
// not empty, is shown on top (a damaged database moved aside, say).
std::string history_page(const std::vector<history::Entry>& entries, const std::string& notice);

// The file name of the history page.
inline constexpr const char* HISTORY_PAGE = "穗衡_历史记录.html";

}  // namespace suiheng::analysis
