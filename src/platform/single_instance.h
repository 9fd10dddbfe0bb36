#pragma once
// One running copy per user. Linux form: an exclusive lock on a lock file held for the life of the
// process, plus a local socket on which the holder listens; a second start connects and asks the
// first one to bring its window forward. Works without a display or a session bus.
// Windows form: the named mutex "<name>_SingleInstance_Mutex"; a second start finds the first
// window by its title `name` and restores it and brings it to the front itself.

#include <filesystem>
#include <functional>
#include <string>

namespace suiheng::platform {

enum class InstanceState {
    First,          // this process holds the lock and listens
    AlreadyRunning, // another process holds it; the request to raise its window has been sent
    Failed,         // the check itself failed; `error` says why
};

struct InstanceGuard {
    InstanceState state = InstanceState::Failed;
    std::string error;
    bool raised = false;  // AlreadyRunning: the other process acknowledged the request
};

// The folder for the lock and the socket: XDG_RUNTIME_DIR when usable, else a private 0700 folder
// in the temporary folder. Empty on Windows (the mutex needs none).
std::filesystem::path instance_dir();

// Takes the lock named `name` in `dir` (instance_dir() when empty). The first process keeps it and
// calls `on_raise` on a listener thread whenever a later start asks; a later process asks and
// returns AlreadyRunning. Never throws. On Windows `dir` and `on_raise` are unused.
InstanceGuard acquire_single_instance(const std::string& name, std::function<void()> on_raise,
                                      const std::filesystem::path& dir = {});

}  // namespace suiheng::platform
