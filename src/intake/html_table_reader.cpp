// HTML-table reader: pages that ERP systems export as ".xls". Every <table> with at least one row
// becomes a sheet named 表1, 表2, … in document order. The text is decoded first (the files carry
// no reliable charset), then libxml2's tolerant HTML SAX parser drives a small table state machine.

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "intake/text_decode.h"
#include "intake/workbook.h"

namespace suiheng::intake {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::optional<std::string> read_file(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        return std::nullopt;
    }
    std::string data;
    char buf[1 << 16];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f.get())) > 0) {
        data.append(buf, got);
    }
    if (std::ferror(f.get())) {
        return std::nullopt;
    }
    return data;
}

bool contains_table_tag(std::string_view text) {
    static constexpr std::string_view TAG = "<table";
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    auto it =
        std::search(text.begin(), text.end(), TAG.begin(), TAG.end(), [&](char a, char b) { return lower(a) == b; });
    return it != text.end();
}

// The white space that cell texts are trimmed of: ASCII blanks, the no-break space (&nbsp;), the
// ideographic space and the other Unicode space characters.
bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string trim_space(std::string_view s) {
    std::size_t begin = 0;
    std::size_t end = 0;  // one past the last non-space code point
    std::size_t i = 0;
    bool seen = false;
    while (i < s.size()) {
        std::size_t at = i;
        char32_t c = utf8_next(s, i);
        if (!is_unicode_space(c)) {
            if (!seen) {
                begin = at;
                seen = true;
            }
            end = i;
        }
    }
    return seen ? std::string(s.substr(begin, end - begin)) : std::string();
}

bool tag_is(const xmlChar* name, const char* want) {
    return name != nullptr && xmlStrcasecmp(name, reinterpret_cast<const xmlChar*>(want)) == 0;
}

// The table state: at most one table, row and cell are open at a time.
struct TableState {
    std::vector<std::vector<Row>> tables;  // kept tables
    std::optional<std::vector<Row>> table;
    std::optional<Row> row;
    std::optional<std::string> cell;
};

void on_start(void* ud, const xmlChar* name, const xmlChar**) {
    auto& st = *static_cast<TableState*>(ud);
    if (tag_is(name, "table")) {
        // A table inside a cell replaces the one being read; the outer one is not resumed.
        st.table.emplace();
        st.row.reset();
        st.cell.reset();
    } else if (tag_is(name, "tr")) {
        if (st.table) {
            st.row.emplace();
            st.cell.reset();
        }
    } else if (tag_is(name, "td") || tag_is(name, "th")) {
        if (st.row) {
            st.cell.emplace();
        }
    }
}

void on_end(void* ud, const xmlChar* name) {
    auto& st = *static_cast<TableState*>(ud);
    if (tag_is(name, "td") || tag_is(name, "th")) {
        if (st.cell && st.row) {
            st.row->push_back(Cell::text(trim_space(*st.cell)));
            st.cell.reset();
        }
    } else if (tag_is(name, "tr")) {
        if (st.row && st.table) {
            st.cell.reset();  // a cell still open when its row ends is dropped
            st.table->push_back(std::move(*st.row));
            st.row.reset();
        }
    } else if (tag_is(name, "table")) {
        if (st.table) {
            if (!st.table->empty()) {
                st.tables.push_back(std::move(*st.table));
            }
            st.table.reset();
            st.row.reset();
            st.cell.reset();
        }
    }
}

void on_text(void* ud, const xmlChar* s, int len) {
    auto& st = *static_cast<TableState*>(ud);
    if (st.cell && len > 0) {
        st.cell->append(reinterpret_cast<const char*>(s), static_cast<std::size_t>(len));
    }
}

struct CtxtDeleter {
    void operator()(htmlParserCtxt* c) const { htmlFreeParserCtxt(c); }
};

// Runs the HTML parser over UTF-8 `text`; false when the parser could not be set up.
bool parse_tables(const std::string& text, TableState& st) {
    static std::once_flag init;
    std::call_once(init, [] { xmlInitParser(); });

    htmlSAXHandler sax{};
    sax.startElement = on_start;
    sax.endElement = on_end;
    sax.characters = on_text;
    sax.ignorableWhitespace = on_text;
    sax.cdataBlock = on_text;  // script and style contents arrive here; they are text like any other

    std::unique_ptr<htmlParserCtxt, CtxtDeleter> ctxt(
        htmlCreatePushParserCtxt(&sax, &st, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8));
    if (!ctxt) {
        return false;
    }
    // The text is already UTF-8: a <meta charset> in the page must not make the parser re-decode it.
    // Implied <html>/<body> stay on: without them a page whose first element is a table ends at that
    // table's end tag and later tables are never reported.
    htmlCtxtUseOptions(ctxt.get(), HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                                       HTML_PARSE_IGNORE_ENC | HTML_PARSE_NODEFDTD);
    constexpr std::size_t CHUNK = 1 << 16;
    for (std::size_t at = 0; at < text.size(); at += CHUNK) {
        std::size_t n = std::min(CHUNK, text.size() - at);
        htmlParseChunk(ctxt.get(), text.data() + at, static_cast<int>(n), 0);
    }
    htmlParseChunk(ctxt.get(), nullptr, 0, 1);
    return true;
}

}  // namespace

SheetList _read_html_tables(const std::string& path) {
    try {
        std::optional<std::string> bytes = read_file(path);
        if (!bytes) {
            return {};
        }
        std::string text = decode_html_text(*bytes);
        bytes.reset();
        if (text.empty() || !contains_table_tag(text)) {
            return {};
        }
        TableState st;
        if (!parse_tables(text, st)) {
            return {};
        }
        SheetList out;
        out.reserve(st.tables.size());
        for (auto& t : st.tables) {
            out.push_back(Sheet{"表" + std::to_string(out.size() + 1), std::move(t)});
        }
        return out;
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace suiheng::intake
