#pragma once
// A small, tolerant HTML tokenizer for the table pages that ERP systems export. It reports start
// tags, end tags and text the way a lenient HTML parser does: tag names are lower-cased, character
// references in text are decoded (the HTML5 names, bare legacy names such as "&nbsp", numeric
// references with the usual replacements), script and style contents are text and never tags,
// and comments, declarations and processing instructions are skipped. Missing end tags are not
// supplied; the caller sees the page as written. Work stays linear in the input on any bytes.

#include <string>
#include <string_view>

namespace suiheng::intake {

// Receives the events of tokenize_html in document order.
class HtmlHandler {
public:
    virtual ~HtmlHandler() = default;
    // A start tag; `name` is lower-cased. A self-closing tag (<td/>) gives a start and an end.
    virtual void start_tag(std::string_view name) = 0;
    // The attributes of the start tag reported next, as written between its name and ">"; the
    // view stays valid while the page is tokenized. Handlers that read no attributes ignore it.
    virtual void tag_attributes(std::string_view raw) { (void)raw; }
    // An end tag; `name` is lower-cased.
    virtual void end_tag(std::string_view name) = 0;
    // A piece of text with its references decoded (script and style contents and markup that is
    // not a tag arrive as written). Consecutive pieces belong together.
    virtual void text(std::string_view piece) = 0;
    // False when text would be thrown away now; the tokenizer then skips decoding it.
    virtual bool wants_text() const { return true; }
};

// Result of tokenize_html.
enum class HtmlParse {
    Ok,
    Failed,  // a "<![" marked section the parser cannot name; the events so far stand
};

// Tokenizes the whole UTF-8 `text` (as if the page were fed at once and then closed) and reports
// its events to `handler`. Text after an unclosed <script> or <style> is not reported.
HtmlParse tokenize_html(std::string_view text, HtmlHandler& handler);

// Appends `s` to `out` with its character references decoded: "&amp;", "&nbsp" (legacy names may
// go without ";" and may prefix other letters: "&notit;" is "¬it;"), "&#8364;", "&#x20AC;".
// Numeric references to NUL, surrogates or beyond U+10FFFF give U+FFFD, 0x80-0x9F are read as
// Windows-1252, other non-characters are dropped. Unknown names stay as written.
void append_unescaped_html(std::string& out, std::string_view s);

// `s` with its character references decoded, as append_unescaped_html.
std::string unescape_html(std::string_view s);

}  // namespace suiheng::intake
