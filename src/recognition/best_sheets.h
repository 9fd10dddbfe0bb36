#pragma once
// The best sheet per report type, as the analysis driver keeps it and the overview and the
// cash-flow forecast receive it.

#include <string>
#include <vector>

#include "base/sheet.h"
#include "recognition/adapters.h"

namespace suiheng::recognition {

struct BestSheet {
    std::string type;       // report type key
    MappingResult res;      // computed on the first 20 rows; row indexes valid for the whole sheet
    const std::vector<Row>* rows = nullptr;  // all rows of the chosen sheet (owned by the sheet list)
    std::string sheet_name;
    int score = 0;
};

// Ordered by the first appearance of each type; a better sheet replaces an entry in place.
struct BestSheets {
    std::vector<BestSheet> entries;

    const BestSheet* find(const std::string& type) const {
        for (const auto& e : entries) {
            if (e.type == type) {
                return &e;
            }
        }
        return nullptr;
    }
    bool has(const std::string& type) const { return find(type) != nullptr; }
};

}  // namespace suiheng::recognition
