#include "intake/html_tokenizer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace suiheng::intake {
namespace {

// Writes the events as "<td>", "</td>" and "\"text\"", consecutive text pieces joined.
class EventLog : public HtmlHandler {
public:
    std::string out;

    void start_tag(std::string_view name) override { add("<" + std::string(name) + ">"); }
    void end_tag(std::string_view name) override { add("</" + std::string(name) + ">"); }
    void text(std::string_view piece) override { text_ += piece; }

    std::string finish() {
        flush();
        return out;
    }

private:
    void add(const std::string& event) {
        flush();
        out += (out.empty() ? "" : " ") + event;
    }
    void flush() {
        if (!text_.empty()) {
            std::string t = "\"" + text_ + "\"";
            text_.clear();
            add(t);
        }
    }
    std::string text_;
};

std::string events(std::string_view html) {
    EventLog log;
    EXPECT_EQ(tokenize_html(html, log), HtmlParse::Ok) << html;
    return log.finish();
}

TEST(HtmlTokenizer, EventsOfOddMarkup) {
    struct Case {
        std::string_view html;
        std::string_view expected;
    } cases[] = {
        // declarations, processing instructions and comments are skipped; names are lower-cased
        {"<!DOCTYPE html><?xml version=\"1.0\"?><html><!-- <td> --><TD Class=x>a</Td></html>",
         "<html> <td> \"a\" </td> </html>"},
        // a "<" that starts no tag is text
        {"<p>1 < 2 <3</p>", "<p> \"1 < 2 <3\" </p>"},
        // quoted attribute values may hold ">"; a bare value takes a following "/"
        {"<td a=\"1\" b='>' c=d/>x", "<td> \"x\""},
        {"<td a=b c>x</td >", "<td> \"x\" </td>"},
        // end tags with attributes or blanks still end; "</>" vanishes; "</1>" is a bogus comment
        {"</td x=\"y\">a</ td>b</>c</1>d", "</td> \"a\" </td> \"bcd\""},
        // script and style contents are text up to their own end tag, references not decoded
        {"<script>a</b><td>&amp;</SCRIPT >x<style>p{}</style>",
         "<script> \"a</b><td>&amp;\" </script> \"x\" <style> \"p{}\" </style>"},
        // after a script that is never closed nothing more is reported
        {"<script>never closed<td>x</td>", "<script>"},
        // an unfinished tag is text up to the next ">", or to the end when none follows
        {"<td a='unclosed>x</td>", "\"<td a='unclosed>x\" </td>"},
        {"<td a='unclosed x</td>", "\"<td a='unclosed x</td>\""},
        {"<!-- unclosed > <td>x</td>", "\"<!-- unclosed > \" <td> \"x\" </td>"},
        {"<td>x</td", "<td> \"x</td\""},
        // a tag cut short by NUL is text as written
        {std::string_view("<td\0>a", 6), std::string_view("\"<td\0>a\"", 8)},
        // marked sections and bogus declarations are skipped; a trailing reference is decoded
        {"<![CDATA[<td>]]>y<!x>z<!doctype", "\"yz<!doctype\""},
        {"a&amp", "\"a&\""},
        // an ideographic space belongs to a start tag's name but ends an end tag's name
        {"<td\u3000>x</td\u3000>", "<td\u3000> \"x\" </td>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(events(c.html), std::string(c.expected)) << c.html;
    }
}

TEST(HtmlTokenizer, UnnamedMarkedSectionFails) {
    for (std::string_view html : {"<td>a</td><![foo]>", "<![ x]>", "<![0]>"}) {
        EventLog log;
        EXPECT_EQ(tokenize_html(html, log), HtmlParse::Failed) << html;
    }
    // the office conditional sections and a section cut off by the end of the text are fine
    EXPECT_EQ(events("<![if !supportLists]>a<![endif]>b<![in"), "\"ab<![in\"");
}

TEST(HtmlTokenizer, UnescapeReferences) {
    struct Case {
        const char* in;
        const char* expected;
    } cases[] = {
        {"&notin; &notit; &not", "\u2209 \u00ACit; \u00AC"},
        {"&amp;amp; &#38;#38;", "&amp; &#38;"},
        {"&AMP;&LT&gt &frac12x &nbsp\u4E2D", "&<> \u00BDx \u00A0\u4E2D"},
        {"&aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa;", "&aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa;"},
        // CR kept, controls and non-characters dropped, surrogates and huge numbers replaced
        {"&#x0d;|&#1;|&#xFFFE;|&#55296;|&#99999999999999999999;|&#x1F600;", "\r|||\uFFFD|\uFFFD|\U0001F600"},
        {"&#x9F;&#129;&#x8d", "\u0178\u0081\u008D"},
        {"no references", "no references"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unescape_html(c.in), c.expected) << c.in;
    }
}

// Pages that make a naive lenient parser walk the same stretch again for every unfinished tag.
// Each must finish in time proportional to its size.
TEST(HtmlTokenizer, UnfinishedMarkupStaysLinear) {
    const int n = 50000;
    auto repeat = [&](std::string_view unit) {
        std::string s;
        s.reserve(unit.size() * n);
        for (int i = 0; i < n; ++i) {
            s += unit;
        }
        return s;
    };
    const std::string pages[] = {
        repeat("<a "),
        repeat("<a"),
        repeat("<a b='"),
        repeat("<a b=='c "),
        repeat("<a b=\"x\" "),
        repeat("<a b=<a b=<a "),
        repeat("<!--"),
        repeat("<![CDATA["),
        repeat("</a"),
        repeat("<!doctype"),
        repeat("&aaaaaaaa"),
        "<script>" + repeat("</"),
        "<a " + repeat("b ") + repeat("<a "),
    };
    for (const auto& page : pages) {
        auto start = std::chrono::steady_clock::now();
        EventLog log;
        tokenize_html(page, log);
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // generous for sanitizer builds; a quadratic walk would take minutes
        EXPECT_LT(secs, 20.0) << page.substr(0, 20);
    }
}

}  // namespace
}  // namespace suiheng::intake
