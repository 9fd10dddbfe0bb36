#pragma once
// The page shown when no report type was recognised: what was found, and which fields.

#include <optional>
#include <string>

#include "recognition/adapters.h"

namespace suiheng::analysis {

// A complete page: the verdict, candidate types and the recognised fields of the best type.
std::string _recognition_page(const std::string& label, const std::optional<std::string>& type,
                              const recognition::MappingResult& res, const recognition::CandidateScores& cands);

// Display name of a standard field ("customer" -> "客户"); the field name itself when it has none.
std::string field_display_name(const std::string& field);

}  // namespace suiheng::analysis
