#pragma once
// Well-known folders shared by several layers.

#include <filesystem>

namespace suiheng {

// Where the temporary report folder is wanted: the system temporary folder (TMPDIR honoured) +
// "穗衡". Not created, and not necessarily the folder used: see ensure_temp_report_dir.
std::filesystem::path temp_report_dir();

// The user's private temporary report folder: temp_report_dir() when it is (or can be made) a
// folder of the user's own that nobody else can write or read, else a fresh private one beside
// it. Created when missing. Never throws; empty when no private folder can be had.
std::filesystem::path ensure_temp_report_dir();

}  // namespace suiheng
