#pragma once
// Small helpers the domain reports share: cell texts as the reports compare them, cutting names to
// a number of characters, Python-style rounding, and the sheet row behind each record.

#include <cstddef>
#include <initializer_list>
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
// The same text as a view: into the cell for a text, else into `buf`.
std::string_view cell_view(const Cell& c, std::string& buf);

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

// The index of the sheet row behind each record of recognition::records(rows, res), in order: the
// rows the cleaning keeps. Reports that walk sheet rows themselves walk these, so they skip the
// same total and subtotal rows as the records.
std::vector<std::size_t> record_rows(const std::vector<Row>& rows, const recognition::MappingResult& res);

// The header texts of the mapping's header row as recognition composes them: a two-row header gives
// its upper and lower row joined ("本年累计" over "借方" reads "本年累计借方"). Empty without a header.
std::vector<std::string> header_texts(const std::vector<Row>& rows, const recognition::MappingResult& res);

// `s` without any Unicode white space (U+3000 included): "基 本 工 资" reads 基本工资.
std::string squeeze(std::string_view s);

// The first column whose header (squeezed) contains one of `keywords` and none of `excluded`, or -1.
int find_header(const std::vector<std::string>& headers, std::initializer_list<std::string_view> keywords,
                std::initializer_list<std::string_view> excluded = {});

// Whether `hay` contains `needle`.
inline bool contains(std::string_view hay, std::string_view needle) {
    return hay.find(needle) != std::string_view::npos;
}

// Item names an owner can tell apart: a name that several items share (交流接触器 in two models)
// gets its model after it ("交流接触器 CJX2-1810") from `models` (same length; empty entries are
// left as they are). Other names stay as they are.
std::vector<std::string> distinct_names(const std::vector<std::string>& names, const std::vector<std::string>& models);

// distinct_names applied to the `name` of each of `items` (models in the same order).
template <class Items>
void name_apart(Items& items, const std::vector<std::string>& models) {
    std::vector<std::string> names;
    names.reserve(items.size());
    for (const auto& it : items) {
        names.push_back(it.name);
    }
    names = distinct_names(names, models);
    for (std::size_t i = 0; i < names.size(); ++i) {
        items[i].name = std::move(names[i]);
    }
}

// The column of an item's model (规格型号, 规格, 型号), or -1.
int model_column(const std::vector<std::string>& headers);

// Groups keyed by text that keep the order in which their keys first appeared.
template <class T>
struct OrderedGroups {
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    std::vector<std::pair<std::string, T>> items;
    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> index;

    // The group of `key`, created (value-initialised) at the end when new. A key already seen costs
    // no copy: a large sheet repeats a few hundred names over hundreds of thousands of lines.
    T& at(std::string_view key) {
        if (auto it = index.find(key); it != index.end()) {
            return items[it->second].second;
        }
        index.emplace(std::string(key), items.size());
        items.emplace_back(std::string(key), T{});
        return items.back().second;
    }
};

}  // namespace suiheng::reports
