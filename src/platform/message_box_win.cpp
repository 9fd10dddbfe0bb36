/*
 * Shows a UTF-8 error message in a Windows message box with no owner window.
 */
#include <windows.h>

#include "platform/message_box.h"
#include "platform/win_text.h"

namespace suiheng::platform {

// MessageBoxW returns 0 only on failure, so any close counts as shown.
bool show_error_box(const std::string& title, const std::string& text) {
    return MessageBoxW(nullptr, wide_from_utf8(text).c_str(), wide_from_utf8(title).c_str(),
                       MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TASKMODAL) != 0;
}

}  // namespace suiheng::platform
