#pragma once
// The per-user folders the shell keeps its files in. Environment variables named like their
// Windows counterparts win when set, so that a test or an administrator can move everything.

#include <filesystem>

namespace suiheng::platform {

// Per-user application data: APPDATA when set, else XDG_DATA_HOME, else ~/.local/share.
std::filesystem::path app_data_dir();

// Per-user local (machine-bound) data: LOCALAPPDATA when set, else XDG_CACHE_HOME, else ~/.cache.
std::filesystem::path local_app_data_dir();

// The system temporary folder: TMPDIR when set, else /tmp.
std::filesystem::path temp_dir();

// The user's home folder (HOME, else the password database, else the current folder).
std::filesystem::path home_dir();

// The folder holding the running executable; empty when unknown.
std::filesystem::path executable_dir();

}  // namespace suiheng::platform
