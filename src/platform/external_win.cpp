// URLs go to the user's handler through the shell; ShellExecuteW's result says whether one started.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include "platform/external.h"
#include "platform/win_text.h"

namespace suiheng::platform {

bool open_external(const std::string& url) {
    // The shell may hand the URL to a COM handler: the calling thread needs an apartment.
    HRESULT co = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    HINSTANCE rc = ShellExecuteW(nullptr, L"open", wide_from_utf8(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    if (SUCCEEDED(co)) {
        CoUninitialize();
    }
    // Values above 32 mean success; anything else is an error code.
    return reinterpret_cast<INT_PTR>(rc) > 32;
}

}  // namespace suiheng::platform
