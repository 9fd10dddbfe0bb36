// One running copy per user session: a named mutex held until the process ends. A second start
// restores the first window (found by its title) and brings it to the front.
#include <windows.h>

#include "platform/single_instance.h"
#include "platform/win_text.h"

namespace suiheng::platform {

std::filesystem::path instance_dir() { return {}; }

InstanceGuard acquire_single_instance(const std::string& name, std::function<void()>, const std::filesystem::path&) {
    InstanceGuard g;
    const std::wstring mutex_name = wide_from_utf8(name + "_SingleInstance_Mutex");
    // Deliberately never closed: the system releases it when the process ends, however it ends.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, mutex_name.c_str());
    const DWORD err = GetLastError();
    if (mutex == nullptr) {
        g.error = "CreateMutexW failed (" + std::to_string(err) + ")";
        return g;
    }
    if (err != ERROR_ALREADY_EXISTS) {
        g.state = InstanceState::First;
        return g;
    }
    CloseHandle(mutex);
    g.state = InstanceState::AlreadyRunning;
    if (HWND w = FindWindowW(nullptr, wide_from_utf8(name).c_str())) {
        if (IsIconic(w)) {
            // Posted, not sent: a first instance busy with an import must not hang the second start.
            ShowWindowAsync(w, SW_RESTORE);
        }
        SetForegroundWindow(w);
        g.raised = true;
    }
    return g;
}

}  // namespace suiheng::platform
