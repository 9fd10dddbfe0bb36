#pragma once
// Compact row builders for recognition tests: {T("客户"), I(100), N()}.

#include <string_view>
#include <vector>

#include "base/cell.h"

namespace suiheng::testing {

inline Cell T(std::string_view s) {
    return Cell::text(s);
}
inline Cell I(std::int64_t v) {
    return Cell::integer(v);
}
inline Cell F(double v) {
    return Cell::number(v);
}
inline Cell N() {
    return Cell();
}
inline Cell D(int y, unsigned m, unsigned d) {
    return Cell::date(days_from_civil(y, m, d));
}

// A row of texts; "" becomes a null cell.
Row texts(std::initializer_list<std::string_view> items);

}  // namespace suiheng::testing
