#pragma once
// Small hand-made books for the dashboard tests: sheets kept alive beside the BestSheets that point
// into them.

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "recognition/best_sheets.h"
#include "reports/support/biz_probe.h"

namespace suiheng::dashboard::testing {

using reports::probe::E;
using reports::probe::mapping;
using reports::probe::N;
using reports::probe::T;

// The sheets of one import and the best-sheet table over them.
struct Books {
    std::deque<std::vector<Row>> sheets;  // stable addresses
    recognition::BestSheets best;

    // Adds the sheet of report type `type` with its mapping.
    void add(const std::string& type, std::vector<Row> rows, recognition::MappingResult res) {
        sheets.push_back(std::move(rows));
        best.entries.push_back({type, std::move(res), &sheets.back(), type, 0});
    }
};

}  // namespace suiheng::dashboard::testing
