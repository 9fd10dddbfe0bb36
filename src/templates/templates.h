#pragma once
// Recognition templates: a correction the owner saved once ("this sheet is a sales detail, this
// column is the customer"), remembered per export layout and applied before automatic detection.
//
// A layout is identified by its signature: the normalised composed header texts in order plus the
// number of columns. Templates live in one versioned JSON file in the per-user data folder; every
// write goes through a temporary file and a rename, and a file that cannot be read is set aside,
// never trusted and never allowed to stop an import. Plain records in, plain records out: no GUI.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/cell.h"
#include "recognition/adapters.h"

namespace suiheng::templates {

// The document's format name and version; a file naming another format is foreign.
inline constexpr const char* FORMAT = "suiheng-templates";
inline constexpr int VERSION = 1;
// The header row may be chosen among the first rows only, as detection searches them.
inline constexpr int MAX_HEADER_ROW = 18;
// The note shown on every sheet recognised through a template.
inline constexpr const char* TEMPLATE_NOTE = "按你保存的模板识别（可修改）";

// ---- layouts -------------------------------------------------------------------------------

// The composed header of a sheet at one header row, and its signature.
struct Layout {
    int header_row = -1;               // the row detection names (0-based); -1: none
    int data_start = 0;                // first data row
    std::vector<std::string> headers;  // composed header texts as written, trailing blanks dropped
    std::vector<std::string> norm;     // the same normalised (blanks kept in place)
    int columns = 0;                   // headers.size()

    bool found() const { return columns > 0; }
    // The signature as an identifier: 16 hex digits of a digest of the normalised texts and count.
    std::string id() const;
};

// The layout of `rows` with header row `header_row`; not found when that row holds no text.
Layout layout_at(const std::vector<Row>& rows, int header_row);
// The signature id of normalised texts and a column count.
std::string signature_id(const std::vector<std::string>& norm, int columns);

// ---- templates -----------------------------------------------------------------------------

struct FieldColumn {
    std::string field;   // standard field key
    int col = 0;         // 0-based column
    std::string header;  // composed header text of that column when saved
};

struct Template {
    std::string id;                    // the layout signature id
    std::string type;                  // report type key
    int header_row = -1;
    int columns = 0;
    std::vector<std::string> headers;  // composed header texts when saved
    std::vector<std::string> norm;     // their normalised forms: the signature
    std::vector<FieldColumn> fields;   // in the schema's field order
    std::string example_file;          // file name (no folder) the template was made from
    std::string sheet;                 // sheet name there
    std::string saved;                 // date saved, YYYY-MM-DD
};

struct Library {
    std::vector<Template> items;  // newest first

    const Template* find(std::string_view id) const;
    // Adds `t`, replacing a template of the same layout; the newest goes first.
    void put(Template t);
    // Removes the template `id`; false when there was none.
    bool remove(std::string_view id);
};

// ---- the document --------------------------------------------------------------------------

// A templates document as text (UTF-8 JSON, stable layout).
std::string to_json(const Library& lib);

// What parsing a document found: the valid entries, and a plain sentence per skipped entry.
struct Parsed {
    Library lib;
    std::vector<std::string> skipped;
    // Set when the text is not a templates document at all (damaged, foreign, or a later
    // version); holds the reason in plain words.
    std::optional<std::string> refused;
};
Parsed parse(std::string_view text);

// A failure the owner sees as it is (a save that could not be written, a correction that does not
// fit the sheet). The message is plain Chinese.
class TemplateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The library at `path`. A missing file is an empty library. A file that is not a templates
// document is renamed aside ("….damaged-YYYYmmdd-HHMMSS.json" beside it) and `warning` says so; entries
// that fail validation are dropped with a warning. Never throws.
struct Loaded {
    Library lib;
    std::string warning;
};
Loaded load(const std::filesystem::path& path);

// Writes `lib` to `path` whole: a temporary file in the same folder, then a rename; the folder is
// created when missing. Throws TemplateError with a plain message; the old file is then untouched.
void save(const std::filesystem::path& path, const Library& lib);

// Merges the templates document `text` into `lib`: every entry is validated; invalid ones are
// reported, never stop the rest. A text that is not a templates document adds nothing.
struct ImportReport {
    int added = 0;
    int replaced = 0;
    std::vector<std::string> skipped;
    std::optional<std::string> refused;
};
ImportReport import_into(Library& lib, std::string_view text);

// ---- where the library lives ---------------------------------------------------------------

// The templates file: SUIHENG_TEMPLATES when set, else the default set by the program, else none.
std::filesystem::path store_path();
// The per-user default, set once at start by the program (the data folder + "templates.json").
void set_default_store_path(std::filesystem::path path);
// Whether saved templates are ignored for this process (an option of the command line).
void set_ignored(bool ignored);
bool ignored();
// The library recognition uses now: empty when ignored or no store; `warning` from load().
Loaded active_library();

// ---- corrections ---------------------------------------------------------------------------

// What the owner chose for one sheet.
struct Correction {
    std::string type;                                 // report type key
    int header_row = -1;                              // 0-based
    std::vector<std::pair<std::string, int>> fields;  // field key -> column
    std::string example_file;
    std::string sheet;
};

// The template of `c` over `rows`. Throws TemplateError when the type is unknown, the header row
// holds no text, a field does not belong to the type, a column is outside the header or used
// twice, or a required field stays unmapped.
Template make_template(const std::vector<Row>& rows, const Correction& c, std::string today);

// Today's date as YYYY-MM-DD (local time).
std::string today();

// ---- recognition with templates ------------------------------------------------------------

enum class Source { Auto, Template, Fallback };

struct Recognised {
    recognition::Detection det;  // the type and mapping used; candidates from automatic detection
    Source source = Source::Auto;
    std::string template_id;     // the template applied, or the one that no longer fits
    std::string note;            // TEMPLATE_NOTE, the fallback note, or empty
    int header_pick = -1;        // the header row as layout_at takes it (0-based), -1: none
};

// Recognises `rows`: a template whose signature the sheet has wins; a template the sheet nearly
// fits (same sheet layout with columns changed) is reported in the note and automatic detection
// decides; otherwise automatic detection alone.
Recognised recognise(const std::vector<Row>& rows, std::string_view context, const Library& lib);

// ---- names as the owner reads them ---------------------------------------------------------

// The name of a standard field of `type` as pages and the command line show it ("customer" -> "客户").
std::string field_label(std::string_view type, std::string_view field);
// The field of `type` named `label` (a shown name, a field key or one of its aliases); empty if none.
std::string field_by_label(std::string_view type, std::string_view label);
// Fields a report of `type` cannot do without.
std::vector<std::string> required_fields(std::string_view type);
// What a report of `type` lacks while `field` stays unmapped, in one short sentence.
std::string lack_text(std::string_view type, std::string_view field);

}  // namespace suiheng::templates
