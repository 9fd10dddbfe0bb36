#pragma once
// Whether a cell counts as "filled in" for the ledger reports: a name column that holds 0 or a
// blank is no name, and a summary cell of 0 is no summary.

#include "base/cell.h"

namespace suiheng::reports {

// False for null, empty text and a numeric zero (Int 0, Float 0.0, False, Decimal 0); true for
// everything else, a text "0" or a text of spaces included.
bool is_filled(const Cell& c);

}  // namespace suiheng::reports
