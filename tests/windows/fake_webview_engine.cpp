// Stands in for the WebView2 runtime's engine under Wine, which has none: registered in a test
// prefix's registry like the real runtime, it lets the desktop program get as far as its window.
// SUIHENG_FAKE_ENGINE chooses what the environment does:
//   "fail" (default): completes from the message loop with E_ACCESSDENIED, as a broken runtime;
//   "hang": never completes, so the window stays up without a page (a first instance to find).
// Either way the window titled 穗衡 must already be visible when the engine is called; if not,
// the completion reports E_UNEXPECTED instead, which the test sees in the log.

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "platform/webview2_com.h"

using namespace suiheng::platform::wv2;

namespace {

ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* g_handler = nullptr;
HRESULT g_result = E_ACCESSDENIED;

void CALLBACK complete(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    if (g_handler != nullptr) {
        g_handler->Invoke(g_result, nullptr);
        g_handler->Release();
        g_handler = nullptr;
    }
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool, int runtime_type, PCWSTR user_data_folder, IUnknown*,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    if (handler == nullptr) {
        return E_POINTER;
    }
    HWND window = FindWindowW(nullptr, L"穗衡");
    bool as_expected = window != nullptr && IsWindowVisible(window) && runtime_type == RUNTIME_TYPE_INSTALLED &&
                       user_data_folder != nullptr && *user_data_folder != L'\0';
    const char* mode = std::getenv("SUIHENG_FAKE_ENGINE");
    if (mode != nullptr && std::strcmp(mode, "hang") == 0 && as_expected) {
        return S_OK;
    }
    g_result = as_expected ? E_ACCESSDENIED : E_UNEXPECTED;
    g_handler = handler;
    handler->AddRef();
    SetTimer(nullptr, 0, 50, complete);
    return S_OK;
}
