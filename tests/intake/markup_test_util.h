#pragma once
// Scratch files and a readable dump of sheet lists for the markup and router tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/fs_path.h"
#include "base/json_text.h"
#include "base/sheet.h"
#include "support/portable.h"

namespace suiheng::intake::testing {

// A fresh directory under the system temporary folder, removed with everything in it.
class ScratchDir {
public:
    ScratchDir() : dir_(suiheng::testing::make_temp_dir("suiheng-markup-")) {}
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // Writes `bytes` to `name` inside the directory and returns its path.
    std::string write(const std::string& name, const std::string& bytes) const {
        std::string path = this->path(name);
        std::ofstream(path_from_utf8(path), std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }
    std::string path(const std::string& name) const { return path_to_utf8(dir_ / path_from_utf8(name)); }

private:
    std::filesystem::path dir_;
};

// One line per sheet: name, then its rows as JSON-like arrays (null for a null cell), so a failed
// comparison shows the first differing cell in context.
inline std::string dump(const SheetList& sheets) {
    std::string out;
    for (const auto& s : sheets) {
        out += s.name + ":";
        for (const auto& row : s.rows) {
            out += " [";
            for (std::size_t c = 0; c < row.size(); ++c) {
                out += c ? ", " : "";
                out += row[c].is_null() ? "null" : json_string(cell_text(row[c]));
            }
            out += "]";
        }
        out += "\n";
    }
    return out;
}

}  // namespace suiheng::intake::testing
