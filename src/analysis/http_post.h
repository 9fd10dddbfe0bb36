#pragma once
// One HTTP POST with a JSON body and a limit on the whole exchange: libcurl on Linux, WinHTTP on
// Windows. Used by the feature request.

#include <chrono>
#include <string>

namespace suiheng::analysis {

struct HttpResult {
    bool done = false;  // a reply came back (any status)
    long status = 0;
    std::string body;
    std::string error;  // why there is no reply
};

// POSTs `body` (Content-Type: application/json) to an http or https `url`; gives up when the whole
// exchange takes longer than `timeout`. Never throws.
HttpResult http_post_json(const std::string& url, const std::string& body, std::chrono::milliseconds timeout);

// The operating system's identifier of this machine, or "" when there is none (the host name on
// Linux when no machine-id file is readable; the machine GUID on Windows).
std::string os_machine_id();

}  // namespace suiheng::analysis
