#pragma once
// Progress for the user: the driver reports each step as one line of text; the host forwards each
// line into the page, the CLI prints it.

#include <functional>
#include <string>

namespace suiheng {

using ProgressLog = std::function<void(const std::string& line)>;

}  // namespace suiheng
