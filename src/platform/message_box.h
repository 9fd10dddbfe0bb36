#pragma once
// A modal error message without an owner window.

#include <string>

namespace suiheng::platform {

// Shows `text` under `title` with the error icon and waits until it is closed; false when no box
// could be shown (no display).
bool show_error_box(const std::string& title, const std::string& text);

}  // namespace suiheng::platform
