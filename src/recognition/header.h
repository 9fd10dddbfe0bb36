#pragma once
// Header-row phases of recognition: scoring rows as header candidates and composing two-row
// headers. detect_header and effective_header (adapters.h) are built from these.

#include <string>
#include <string_view>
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

// True when `upper` is a row of groups over `lower`, a row of sub-headers that are names of their
// own rather than qualifier words: 应发工资 over 基本工资 | 岗位工资 | 绩效, 库龄 over 30天以内 |
// 31-60天. Columns that are no group are merged down both rows (序号, 姓名 over a blank).
bool _is_group_row_pair(const Row& upper, const Row& lower);

// Texts filled forward: an empty text takes the last non-empty one to its left.
std::vector<std::string> _ffill_texts(std::vector<std::string> texts);

// Whether a header text names an aging bucket: a number of days, months or years with a range
// word (以内, 以上, "-"), as "30天以内", "31-60天", "1-2年".
bool _is_aging_bucket(std::string_view text);

// The upper row of a two-row header filled forward: trimmed texts, a blank cell taking the last
// non-blank text to its left.
std::vector<std::string> _ffill(const Row& row);

// Effective header for header row `h` (-1: none): the texts and the first data row. Texts are
// empty when there is no header or the header holds no text at all.
struct HeaderInfo {
    std::vector<std::string> texts;
    // For a header with a row of groups over sub-headers (本期收入 over 采购入库 | 其他入库 over
    // 数量 | 金额): the group text of every column, filled forward; empty otherwise.
    std::vector<std::string> groups;
    int data_start = 0;
    bool found() const { return !texts.empty(); }
};
HeaderInfo header_at(const std::vector<Row>& rows, int h);

}  // namespace suiheng::recognition
