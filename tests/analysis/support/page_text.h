#pragma once
// Reading written report pages back in the end-to-end tests.

#include <string>
#include <vector>

namespace suiheng::analysis::testing {

// The whole file as bytes ("" when it cannot be read).
std::string file_text(const std::string& path);

// Tab titles of a tabbed page, in order (none for a single-view page).
std::vector<std::string> tab_titles(const std::string& html);

}  // namespace suiheng::analysis::testing
