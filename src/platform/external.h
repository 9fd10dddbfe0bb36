#pragma once
// Hands a URL (e.g. "mailto:") to the desktop's default handler.

#include <string>

namespace suiheng::platform {

// How long open_external waits for the handler's launcher to report, in seconds.
inline constexpr int OPEN_WAIT_SECONDS = 8;

// Starts the user's handler for `url` without a shell; true only when the launcher reported success
// (or was still running after OPEN_WAIT_SECONDS), false when it could not start or failed.
bool open_external(const std::string& url);

}  // namespace suiheng::platform
