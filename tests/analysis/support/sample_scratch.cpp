/*
 * Holds a temporary folder for one test: the constructor makes it, copy brings a sample book over
 * from examples/ in the source tree, and the destructor deletes the folder with everything in it.
 */
#include "analysis/support/sample_scratch.h"

#include "base/fs_path.h"
#include "support/portable.h"

namespace fs = std::filesystem;

namespace suiheng::analysis::testing {

SampleScratch::SampleScratch(const std::string& prefix) : dir(suiheng::testing::make_temp_dir(prefix)) {}

SampleScratch::~SampleScratch() {
    std::error_code ec;
    // Errors land in ec, so removal never throws from the destructor.
    fs::remove_all(dir, ec);
}

std::string SampleScratch::copy(const std::string& name) const {
    const fs::path to = dir / path_from_utf8(name);
    fs::copy_file(path_from_utf8(SUIHENG_SOURCE_DIR) / "examples" / path_from_utf8(name), to,
                  fs::copy_options::overwrite_existing);
    return path_to_utf8(to);
}

}  // namespace suiheng::analysis::testing
