/*
 * Builds test rows from text literals, turning each empty string into a null cell.
 */
#include "recognition/support/rows.h"

namespace suiheng::testing {

Row texts(std::initializer_list<std::string_view> items) {
    Row row;
    for (std::string_view s : items) {
        row.push_back(s.empty() ? Cell() : Cell::text(s));
    }
    return row;
}

}  // namespace suiheng::testing
