#pragma once
// Report-type detection: which of ten report types a sheet is, where its header is, and which
// column holds each standard field. Pure functions over rows and constant tables.

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/cell.h"

namespace suiheng::recognition {

// Kind of a standard field or of a cell.
enum class Kind { Date, Num, Text };

struct FieldSpec {
    std::string name;                  // standard field name, e.g. "customer"
    std::vector<std::string> aliases;  // header aliases in order, as written
    Kind kind;
};

struct Schema {
    std::string key;               // report type key, e.g. "销售明细"
    std::vector<std::string> sig;  // key fields
    std::vector<std::string> ctx;  // context words
    std::vector<FieldSpec> fields; // in field order (breaks matching ties)
};

// The ten schemas in their fixed order (the order breaks ties).
const std::vector<Schema>& SCHEMAS();
// The schema of a type key, or nullptr.
const Schema* schema_for(std::string_view key);

struct FieldMapping {
    std::string field;
    int col = 0;
    std::string header;
    double conf = 0.0;   // rounded to two decimals
    std::string level;   // "high", "medium" or "low"
};

struct RecordMemo;  // cleaning.h

struct MappingResult {
    int header_row = -1;
    int data_start = -1;
    std::vector<FieldMapping> mapping;  // in assignment order
    bool date1904 = false;  // the sheet's workbook uses the 1904 date system (Sheet::date1904)
    // Set by remember_records (cleaning.h) on the mapping of a sheet the driver keeps, so that the
    // page, the note, the overview and the history read one cleaning of it, not one each.
    std::shared_ptr<RecordMemo> memo;

    // The mapping of `field`, or nullptr when it is not mapped.
    const FieldMapping* find(std::string_view field) const;
    // Column of `field`, or -1.
    int col(std::string_view field) const;
};

// The mapped fields of a set of records and the column each is read from, shared by all of them.
struct RecordLayout {
    std::vector<std::string> fields;  // in mapping order
    std::vector<std::size_t> cols;
    Row owned;  // the values of a record built by Record::of
    std::deque<Row> cleaned;  // rows whose values the cleaning changed (see cleaning.h)
};

// One data row keyed by standard field name, in mapping order. A record is a view of its sheet row
// (a large sheet gives hundreds of thousands of them, so nothing is copied); the row must outlive it.
struct Record {
    std::shared_ptr<const RecordLayout> layout;
    const Row* row = nullptr;

    // A record holding `values` itself, for building records by hand.
    static Record of(std::vector<std::pair<std::string, Cell>> values);

    // The value of `field`; a null cell when the field is not mapped.
    const Cell& get(std::string_view field) const;
    bool has(std::string_view field) const;
    // Number of mapped fields, and the name and value of the i-th.
    std::size_t size() const { return layout ? layout->fields.size() : 0; }
    const std::string& field(std::size_t i) const { return layout->fields[i]; }
    const Cell& value(std::size_t i) const;
};

struct Candidate {
    std::string key;
    int sig_hit = 0;
    int ctx = 0;
    int n = 0;
    MappingResult res;
};
// All ten types in SCHEMAS order.
using CandidateScores = std::vector<Candidate>;

struct Detection {
    std::optional<std::string> type;  // accepted type key, or none
    MappingResult res;                // mapping of the best-ranked type (also when not accepted)
    CandidateScores candidates;
};

// Decides the report type of `rows` with the context text (file/sheet names).
Detection detect_type(const std::vector<Row>& rows, std::string_view context = {});
// Maps `rows` to one schema.
MappingResult map_schema(const std::vector<Row>& rows, const Schema& schema);
// Data rows after the header as records, cleaned (cleaning.h): total, subtotal and empty rows left
// out, grouping cells filled down, dates and codes read as their fields mean them. The records
// point into `rows`, which must outlive them.
std::vector<Record> records(const std::vector<Row>& rows, const MappingResult& res);
std::vector<Record> records(std::vector<Row>&& rows, const MappingResult& res) = delete;
// Header texts (composed for two-row headers) and the first data row; ({}, 0) without a header.
std::pair<std::vector<std::string>, int> effective_header(const std::vector<Row>& rows);
// Index of the header row within the first `max_rows` rows, or -1.
int detect_header(const std::vector<Row>& rows, int max_rows = 18);

// The normalised forms of every alias of every schema; header detection counts hits against it.
const std::vector<std::string>& ALL_();
// The 13 short words that make up the lower row of a two-row header (借方, 贷方, 期初, ...).
const std::vector<std::string>& QUAL_();

// Fields of `schema` whose aliases match the header text `header`, with their scores, best first
// (equal scores keep the schema's field order).
std::vector<std::pair<std::string, double>> _match(std::string_view header, const Schema& schema);

// Cell primitives.
// Cell text without white space and the punctuation ( ) （ ） / 、 , ， . 。 : ： - _ *.
std::string _norm(const Cell& c);
// _norm of a text.
std::string _norm_text(std::string_view text);
// Kind of one cell: dates and date-like texts are Date, numbers and number-like texts Num, other
// texts Text; null and empty text have none.
std::optional<Kind> _celltype(const Cell& c);
// Most frequent kind among the first `sample` typed cells of column `col` in rows[first..];
// ties go to the kind counted first; none when nothing was counted.
std::optional<Kind> _coltype(const std::vector<Row>& rows, std::size_t first, std::size_t col, int sample = 25);

}  // namespace suiheng::recognition
