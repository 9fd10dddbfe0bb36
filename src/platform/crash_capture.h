#pragma once
// Native crash capture: on a fatal signal, the stacks of all threads of the process are written to
// an already-open file before the process dies with the same signal.

#include <string>

namespace suiheng::platform {

// Installs the capture writing to `path` (opened for appending now, so that nothing needs to be
// opened while crashing). False with `error` set when it could not be set up.
bool enable_crash_capture(const std::string& path, std::string& error);

}  // namespace suiheng::platform
