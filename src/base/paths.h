#pragma once
// Well-known folders shared by several layers.

#include <filesystem>

namespace suiheng {

// The temporary report folder: the system temporary folder (TMPDIR honoured) + "穗衡". Not created.
std::filesystem::path temp_report_dir();

// Creates the temporary report folder when missing; returns it. Never throws.
std::filesystem::path ensure_temp_report_dir();

}  // namespace suiheng
