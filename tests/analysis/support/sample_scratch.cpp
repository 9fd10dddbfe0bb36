#include "analysis/support/sample_scratch.h"

#include <unistd.h>

namespace fs = std::filesystem;

namespace suiheng::analysis::testing {

SampleScratch::SampleScratch(const std::string& prefix) {
    static int counter = 0;
    dir = fs::temp_directory_path() / (prefix + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(dir);
}

SampleScratch::~SampleScratch() {
    std::error_code ec;
    fs::remove_all(dir, ec);
}

std::string SampleScratch::copy(const std::string& name) const {
    fs::copy_file(fs::path(SUIHENG_SOURCE_DIR) / "examples" / name, dir / name, fs::copy_options::overwrite_existing);
    return (dir / name).string();
}

}  // namespace suiheng::analysis::testing
