#pragma once
// The script bridge both window backends share: the page-side object installed before any page
// script runs, and the host side of one call ({id, method, params} in, a settle call out).

#include <functional>
#include <string>
#include <string_view>

#include "platform/webview.h"

namespace suiheng::platform {

// The page script that creates `window.deskhost` at document start and attaches one function per
// operation after the document has been parsed, then fires `deskhostready`. `post` is the script
// expression of a function that sends one text message to the host, e.g.
// "window.chrome.webview.postMessage".
std::string bridge_script(const HostOperations& ops, std::string_view post);

// Handles one message text from the page. A well-formed call runs its operation on a detached
// thread and hands the script that settles the page's promise to `answer` (from that thread);
// malformed messages are dropped. Operations that throw, and unknown names, reject the promise.
void dispatch_message(std::string_view text, const HostOperations& ops,
                      std::function<void(const std::string& script)> answer);

}  // namespace suiheng::platform
