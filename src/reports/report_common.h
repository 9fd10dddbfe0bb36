#pragma once
// Small helpers the domain reports share: cell texts as the reports compare them, cutting names to
// a number of characters, Python-style rounding, and the sheet row behind each record.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/cell.h"
#include "recognition/adapters.h"

namespace suiheng::reports {

// A cell's text (cell_text) without leading and trailing Unicode white space; "" for null.
std::string cell_str(const Cell& c);

// The cell of `row` in column `col`; a null cell when the column is negative or beyond the row.
const Cell& cell_at(const Row& row, int col);

// The first `n` characters (code points) of `s`; names are cut before they are escaped.
std::string cut(std::string_view s, std::size_t n);

// x rounded to one decimal the way round(x, 1) does: the exact binary value, ties to even.
double round1(double x);

// x rounded to a whole number, ties to even.
double round_even(double x);

// x rounded to a whole number (ties to even) as plain digits, no separators, never "-0".
std::string whole(double x);

// The index of the sheet row behind each record of recognition::records(rows, res), in order:
// rows after the header with at least one mapped cell that is not null or empty text.
std::vector<std::size_t> record_rows(const std::vector<Row>& rows, const recognition::MappingResult& res);

// Whether `hay` contains `needle`.
inline bool contains(std::string_view hay, std::string_view needle) {
    return hay.find(needle) != std::string_view::npos;
}

// Groups keyed by text that keep the order in which their keys first appeared.
template <class T>
struct OrderedGroups {
    std::vector<std::pair<std::string, T>> items;
    std::unordered_map<std::string, std::size_t> index;

    // The group of `key`, created (value-initialised) at the end when new.
    T& at(const std::string& key) {
        auto [it, fresh] = index.try_emplace(key, items.size());
        if (fresh) {
            items.emplace_back(key, T{});
        }
        return items[it->second].second;
    }
};

}  // namespace suiheng::reports
