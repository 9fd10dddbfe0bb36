#pragma once
// Header-row phases of recognition: scoring rows as header candidates and composing two-row
// headers. detect_header and effective_header (adapters.h) are built from these.

#include <string>
#include <vector>

#include "base/cell.h"

namespace suiheng::recognition {

// Cells of `row` whose normalised text equals, contains or is contained in an alias of ALL_().
int _alias_hits(const Row& row);

// How much `row` looks like a header: short text cells count for it, long texts (twice) and
// numbers/dates against it; -5 when fewer than 3 cells are filled.
int _headerish(const Row& row);

// Number and date cells in the three rows below row `i`.
int _data_below(const std::vector<Row>& rows, std::size_t i);

// True when `row` is the lower row of a two-row header: at least 2 of its filled cells, and at
// least half of them, are qualifier words (QUAL_()); or every filled cell is a qualifier word or a
// tax side (税额, 无税金额, 含税金额 …), at least one of them a qualifier word.
bool _is_qual_row(const Row& row);

// The upper row of a two-row header filled forward: trimmed texts, a blank cell taking the last
// non-blank text to its left.
std::vector<std::string> _ffill(const Row& row);

// Effective header for header row `h` (-1: none): the texts and the first data row. Texts are
// empty when there is no header or the header holds no text at all.
struct HeaderInfo {
    std::vector<std::string> texts;
    int data_start = 0;
    bool found() const { return !texts.empty(); }
};
HeaderInfo header_at(const std::vector<Row>& rows, int h);

}  // namespace suiheng::recognition
