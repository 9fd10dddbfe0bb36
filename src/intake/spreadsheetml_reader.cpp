// SpreadsheetML (Excel 2003 XML) reader: every Worksheet that has a Table, cells as their written
// text. Streams the file through expat, so memory follows the sheets, not the document.

#include <expat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "intake/workbook.h"

namespace suiheng::intake {
namespace {

constexpr char NS_SEP = '|';
// Names arrive from expat as namespace URI, separator, local name.
#define SSML_NS_ "urn:schemas-microsoft-com:office:spreadsheet"
constexpr std::string_view WORKSHEET = SSML_NS_ "|Worksheet";
constexpr std::string_view TABLE = SSML_NS_ "|Table";
constexpr std::string_view ROW = SSML_NS_ "|Row";
constexpr std::string_view CELL = SSML_NS_ "|Cell";
constexpr std::string_view DATA = SSML_NS_ "|Data";
constexpr std::string_view ATTR_NAME = SSML_NS_ "|Name";
constexpr std::string_view ATTR_INDEX = SSML_NS_ "|Index";
constexpr std::string_view ATTR_MERGE = SSML_NS_ "|MergeAcross";
#undef SSML_NS_

// ss:Index and ss:MergeAcross make cells and rows out of a few bytes, so a hostile file could ask for
// billions. Anything beyond what Excel itself can hold (1,048,576 rows, 16,384 columns) is not a
// workbook Excel wrote: the reader fails rather than truncating silently. The total budget bounds
// many such sheets or rows together; real data costs at least ~40 bytes of XML per cell, so only
// files approaching a gigabyte of genuine cells could reach it.
constexpr std::int64_t SHEET_MAX_ROWS = 1048576;
constexpr std::int64_t ROW_MAX_CELLS = 16384;
constexpr std::int64_t TOTAL_MAX_CELLS = 20000000;  // rows and cells together, whole workbook

enum class Kind { Other, Worksheet, Table, Row, Cell, Data };

// One open element. Only elements on the path Worksheet > first Table > Row > Cell > first Data
// take part; everything else is Other.
struct Frame {
    Kind kind = Kind::Other;
    std::size_t sheet = 0;     // index into Parse::sheets (Worksheet, Table, Row, Cell, Data)
    bool found_child = false;  // Worksheet: Table seen; Cell: Data seen; Data: a child element began
    Row row;                   // Row: cells so far
    std::int64_t merge = 0;    // Cell: ss:MergeAcross
    std::string text;          // Cell: text of its Data
    bool has_text = false;     // Cell
};

struct SheetState {
    std::string name;  // ss:Name, may be empty
    bool has_table = false;
    std::vector<Row> rows;
};

struct Parse {
    XML_Parser parser = nullptr;
    std::vector<Frame> stack;
    std::vector<SheetState> sheets;  // in the order their Worksheet began
    std::int64_t cells = 0;
    bool failed = false;
};

void fail(Parse& p) {
    p.failed = true;
    XML_StopParser(p.parser, XML_FALSE);
}

// A whole number as Python's int() reads it: optional blanks, optional sign, ASCII digits.
// Values beyond the format limits are clamped so the caller's bound check rejects them.
bool parse_whole(const char* s, std::int64_t& out) {
    std::string_view v(s);
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!v.empty() && blank(v.front())) {
        v.remove_prefix(1);
    }
    while (!v.empty() && blank(v.back())) {
        v.remove_suffix(1);
    }
    bool negative = false;
    if (!v.empty() && (v.front() == '+' || v.front() == '-')) {
        negative = v.front() == '-';
        v.remove_prefix(1);
    }
    if (v.empty()) {
        return false;
    }
    std::int64_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') {
            return false;
        }
        if (n < (std::int64_t{1} << 40)) {
            n = n * 10 + (c - '0');
        }
    }
    out = negative ? -n : n;
    return true;
}

const char* find_attr(const XML_Char** atts, std::string_view name) {
    for (std::size_t i = 0; atts[i] != nullptr; i += 2) {
        if (name == atts[i]) {
            return atts[i + 1];
        }
    }
    return nullptr;
}

// Charges `n` new rows or cells to the workbook budget.
bool charge(Parse& p, std::int64_t n) {
    p.cells += n;
    return p.cells <= TOTAL_MAX_CELLS;
}

void XMLCALL on_start(void* ud, const XML_Char* name, const XML_Char** atts) {
    Parse& p = *static_cast<Parse*>(ud);
    if (p.failed) {
        return;
    }
    std::string_view n(name);
    Frame f;
    Frame* parent = p.stack.empty() ? nullptr : &p.stack.back();
    if (parent != nullptr && parent->kind == Kind::Data) {
        parent->found_child = true;  // text after a nested element is not the Data's text
    }
    if (n == WORKSHEET) {
        f.kind = Kind::Worksheet;
        f.sheet = p.sheets.size();
        SheetState s;
        if (const char* v = find_attr(atts, ATTR_NAME)) {
            s.name = v;
        }
        p.sheets.push_back(std::move(s));
    } else if (parent == nullptr) {
        // the root element, when it is not a Worksheet itself
    } else if (n == TABLE && parent->kind == Kind::Worksheet && !parent->found_child) {
        parent->found_child = true;
        f.kind = Kind::Table;
        f.sheet = parent->sheet;
        p.sheets[f.sheet].has_table = true;
    } else if (n == ROW && parent->kind == Kind::Table) {
        f.kind = Kind::Row;
        f.sheet = parent->sheet;
        if (const char* v = find_attr(atts, ATTR_INDEX)) {
            std::int64_t index = 0;
            if (!parse_whole(v, index) || index > SHEET_MAX_ROWS) {
                return fail(p);
            }
            auto& rows = p.sheets[f.sheet].rows;
            if (index - 1 > static_cast<std::int64_t>(rows.size())) {
                if (!charge(p, index - 1 - static_cast<std::int64_t>(rows.size()))) {
                    return fail(p);
                }
                rows.resize(static_cast<std::size_t>(index - 1));
            }
        }
    } else if (n == CELL && parent->kind == Kind::Row) {
        f.kind = Kind::Cell;
        f.sheet = parent->sheet;
        std::int64_t index = 0;
        const char* iv = find_attr(atts, ATTR_INDEX);
        const char* mv = find_attr(atts, ATTR_MERGE);
        if ((iv != nullptr && !parse_whole(iv, index)) || (mv != nullptr && !parse_whole(mv, f.merge))) {
            return fail(p);
        }
        if (index > ROW_MAX_CELLS || f.merge >= ROW_MAX_CELLS) {
            return fail(p);
        }
        Row& row = parent->row;
        if (index - 1 > static_cast<std::int64_t>(row.size())) {
            if (!charge(p, index - 1 - static_cast<std::int64_t>(row.size()))) {
                return fail(p);
            }
            row.resize(static_cast<std::size_t>(index - 1));
        }
    } else if (n == DATA && parent->kind == Kind::Cell && !parent->found_child) {
        parent->found_child = true;
        f.kind = Kind::Data;
        f.sheet = parent->sheet;
    }
    p.stack.push_back(std::move(f));
}

void XMLCALL on_end(void* ud, const XML_Char*) {
    Parse& p = *static_cast<Parse*>(ud);
    if (p.failed || p.stack.empty()) {
        return;
    }
    Frame f = std::move(p.stack.back());
    p.stack.pop_back();
    Frame* parent = p.stack.empty() ? nullptr : &p.stack.back();
    if (f.kind == Kind::Cell && parent != nullptr) {
        Row& row = parent->row;
        std::int64_t width = static_cast<std::int64_t>(row.size()) + 1 + (f.merge > 0 ? f.merge : 0);
        if (width > ROW_MAX_CELLS || !charge(p, 1 + (f.merge > 0 ? f.merge : 0))) {
            return fail(p);
        }
        row.push_back(f.has_text ? Cell::text(f.text) : Cell());
        if (f.merge > 0) {
            row.resize(static_cast<std::size_t>(width));
        }
    } else if (f.kind == Kind::Row) {
        auto& rows = p.sheets[f.sheet].rows;
        if (static_cast<std::int64_t>(rows.size()) >= SHEET_MAX_ROWS || !charge(p, 1)) {
            return fail(p);
        }
        rows.push_back(std::move(f.row));
    }
}

void XMLCALL on_text(void* ud, const XML_Char* s, int len) {
    Parse& p = *static_cast<Parse*>(ud);
    if (p.failed || p.stack.size() < 2) {
        return;
    }
    Frame& top = p.stack.back();
    if (top.kind != Kind::Data || top.found_child || len <= 0) {
        return;
    }
    Frame& cell = p.stack[p.stack.size() - 2];
    cell.text.append(s, static_cast<std::size_t>(len));
    cell.has_text = true;
}

// Entity declarations are how "billion laughs" documents multiply themselves; workbooks never
// declare entities, so any declaration ends the parse.
void XMLCALL on_entity_decl(void* ud, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                            const XML_Char*, const XML_Char*) {
    fail(*static_cast<Parse*>(ud));
}

struct ParserDeleter {
    void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

SheetList _read_spreadsheetml(const std::string& path) {
    try {
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
        if (!file) {
            return {};
        }
        std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreateNS(nullptr, NS_SEP));
        if (!parser) {
            return {};
        }
        Parse p;
        p.parser = parser.get();
        XML_SetUserData(p.parser, &p);
        XML_SetElementHandler(p.parser, on_start, on_end);
        XML_SetCharacterDataHandler(p.parser, on_text);
        XML_SetEntityDeclHandler(p.parser, on_entity_decl);
        XML_SetParamEntityParsing(p.parser, XML_PARAM_ENTITY_PARSING_NEVER);

        std::vector<char> buf(1 << 16);
        for (;;) {
            std::size_t got = std::fread(buf.data(), 1, buf.size(), file.get());
            bool last = got < buf.size();
            if (last && std::ferror(file.get())) {
                return {};
            }
            if (XML_Parse(p.parser, buf.data(), static_cast<int>(got), last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK ||
                p.failed) {
                return {};
            }
            if (last) {
                break;
            }
        }

        SheetList out;
        for (auto& s : p.sheets) {
            if (!s.has_table) {
                continue;
            }
            std::string name = s.name.empty() ? "表" + std::to_string(out.size() + 1) : std::move(s.name);
            out.push_back(Sheet{std::move(name), std::move(s.rows)});
        }
        return out;
    } catch (const std::exception&) {
        return {};  // out of memory on a pathological file
    }
}

}  // namespace suiheng::intake
