/*
 * Decides by the cell's kind whether it counts as filled: null, empty text and numeric zero do
 * not, dates always do.
 */
#include "reports/cell_truth.h"

#include <cstdlib>
#include <string>

namespace suiheng::reports {

bool is_filled(const Cell& c) {
    switch (c.kind()) {
        case CellKind::Null:
            return false;
        case CellKind::Text:
            return !c.text_view().empty();
        case CellKind::Int:
        case CellKind::Bool:
            return c.as_int() != 0;
        case CellKind::Float:
            return c.as_double() != 0.0;
        case CellKind::Decimal: {
            std::string digits(c.text_view());
            // A Decimal is read through its text and parsed, so "0.00" gives 0.0 and is not
            // filled.
            return std::strtod(digits.c_str(), nullptr) != 0.0;
        }
        case CellKind::Date:
        case CellKind::DateTime:
            return true;
    }
    return true;
}

}  // namespace suiheng::reports
