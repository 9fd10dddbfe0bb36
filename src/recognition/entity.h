#pragma once
// Company-name entities: one matching key per company across the customer, supplier and
// receivables tables, a clean display name, and a test that rejects placeholder and summary rows.
// The key keeps a bracketed region ("华盛贸易（佛山）"), so one trade name in two regions stays two
// companies, and drops legal forms and bracketed remarks, so spelling variants fall together.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/cell.h"

namespace suiheng::recognition {

// Legal-form and organisation endings, in the order they are tried (the order decides which goes first).
extern const std::vector<std::string_view> ORG_SUFFIX;
// Endings that mark a bracketed text as a region ("广东省").
extern const std::vector<std::string_view> REGION_HINT;
// Region names that mark a bracketed text as a region.
extern const std::vector<std::string_view> REGION_SET;
// Words of placeholder and summary rows ("其他", "合计", ...).
extern const std::vector<std::string_view> NON_ENTITY;

// True when the text names a real party: not empty and not a placeholder or summary row.
bool is_entity(std::string_view name);
// The same for a cell: null, empty text and a zero number or false are not entities.
bool is_entity(const Cell& name);

// The display name: brackets made full-width, a remark after ★/☆/* cut off, white space removed.
std::string canonical(std::string_view name);
// The display name of a cell's text ("" for null).
std::string canonical(const Cell& name);

// The matching key: the display name without a non-region bracketed remark and without legal-form
// endings (removed repeatedly), in upper case.
std::string entity_key(std::string_view name);
// The key of a cell's text ("" for null).
std::string entity_key(const Cell& name);

// One table handed to link_tables: its name ("cust", "supp", "ar") and the `name` of each record,
// nullopt for a record without one.
struct NamedTable {
    std::string table;
    std::vector<std::optional<Cell>> names;
};

// One company found in the linked tables.
struct Entity {
    std::string display;                                  // longest display name seen (first of equals)
    std::vector<std::pair<std::string, std::size_t>> in;  // table -> index of its first record of this company
    std::vector<std::string> tables;                      // tables it occurs in, in order of first appearance

    // The index of the first record of `table` belonging to this company, or nullopt.
    std::optional<std::size_t> record_in(std::string_view table) const;
};

// Entity key -> company, in order of first appearance.
struct EntityIndex {
    std::vector<std::pair<std::string, Entity>> entries;
    std::unordered_map<std::string, std::size_t> positions;  // key -> index into entries

    // The company of `key`, or nullptr.
    const Entity* find(std::string_view key) const;
};

// Groups the records of the tables by company: records without a name or with a placeholder name
// are passed over; per table only the first record of a company is kept.
EntityIndex link_tables(const std::vector<NamedTable>& tables);

}  // namespace suiheng::recognition
