#pragma once
// Hands a URL (e.g. "mailto:") to the desktop's default handler.

#include <string>

namespace suiheng::platform {

// Starts the user's handler for `url` without a shell; false when it could not be started.
bool open_external(const std::string& url);

}  // namespace suiheng::platform
