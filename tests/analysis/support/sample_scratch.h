#pragma once
// A scratch folder for copies of sample books, so that reports are written there and not beside
// the originals in examples/.

#include <filesystem>
#include <string>

namespace suiheng::analysis::testing {

class SampleScratch {
public:
    // A new, empty folder under the temporary folder; its name starts with `prefix`.
    explicit SampleScratch(const std::string& prefix);
    ~SampleScratch();
    SampleScratch(const SampleScratch&) = delete;
    SampleScratch& operator=(const SampleScratch&) = delete;

    // Copies the sample book `name` into the folder and returns the copy's path.
    std::string copy(const std::string& name) const;

    std::filesystem::path dir;
};

}  // namespace suiheng::analysis::testing
