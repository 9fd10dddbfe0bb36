#include "intake/html_tokenizer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/utf8.h"

namespace suiheng::intake {
namespace {

constexpr std::size_t NPOS = std::string_view::npos;

struct Entity {
    std::string_view name;
    std::string_view value;
};

constexpr Entity ENTITIES[] = {
#include "intake/html_entities.inc"
};

// The value of the named reference `name` (with its ";" when written), or nullptr.
const std::string_view* find_entity(std::string_view name) {
    const Entity* end = std::end(ENTITIES);
    const Entity* it = std::lower_bound(std::begin(ENTITIES), end, name,
                                        [](const Entity& e, std::string_view n) { return e.name < n; });
    return (it != end && it->name == name) ? &it->value : nullptr;
}

bool is_ascii_alpha(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool is_hex(unsigned char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Byte length of the white-space code point at s[i] (ASCII blanks, 0x1C-0x1F, U+0085, U+00A0 and
// the Unicode space separators: what a lenient parser treats as blank), 0 when s[i] is none.
std::size_t space_len(std::string_view s, std::size_t i) {
    const std::size_t n = s.size();
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) {
        return ((c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20)) ? 1 : 0;
    }
    if (c == 0xC2) {
        return (i + 1 < n && (b(i + 1) == 0x85 || b(i + 1) == 0xA0)) ? 2 : 0;
    }
    if (i + 2 >= n) {
        return 0;
    }
    unsigned char c1 = b(i + 1);
    unsigned char c2 = b(i + 2);
    if (c == 0xE1) {
        return (c1 == 0x9A && c2 == 0x80) ? 3 : 0;  // U+1680
    }
    if (c == 0xE2) {
        if (c1 == 0x80 && ((c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF)) {
            return 3;  // U+2000-U+200A, U+2028, U+2029, U+202F
        }
        return (c1 == 0x81 && c2 == 0x9F) ? 3 : 0;  // U+205F
    }
    if (c == 0xE3) {
        return (c1 == 0x80 && c2 == 0x80) ? 3 : 0;  // U+3000
    }
    return 0;
}

// Byte length of the code point at s[i]; a stray byte counts as one.
std::size_t cp_len(std::string_view s, std::size_t i) {
    std::size_t len = utf8_sequence_length(s, i);
    return len == 0 ? 1 : len;
}

std::size_t skip_space(std::string_view s, std::size_t p) {
    std::size_t len;
    while (p < s.size() && (len = space_len(s, p)) != 0) {
        p += len;
    }
    return p;
}

// `s` without leading and trailing white space.
std::string_view strip_space(std::string_view s) {
    std::size_t begin = skip_space(s, 0);
    std::size_t end = begin;
    for (std::size_t p = begin; p < s.size();) {
        std::size_t len = space_len(s, p);
        if (len == 0) {
            p += cp_len(s, p);
            end = p;
        } else {
            p += len;
        }
    }
    return s.substr(begin, end - begin);
}

// Appends the character a numeric reference to `num` stands for.
void append_charref(std::string& out, std::uint32_t num) {
    static constexpr char16_t CP1252[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                            0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    if (num == 0) {
        utf8_append(out, 0xFFFD);
        return;
    }
    if (num == 0x0D) {
        out += '\r';
        return;
    }
    if (num >= 0x80 && num <= 0x9F) {
        utf8_append(out, CP1252[num - 0x80]);
        return;
    }
    if ((num >= 0xD800 && num <= 0xDFFF) || num > 0x10FFFF) {
        utf8_append(out, 0xFFFD);
        return;
    }
    // Control characters and non-characters are dropped.
    bool dropped = (num >= 0x01 && num <= 0x08) || num == 0x0B || (num >= 0x0E && num <= 0x1F) || num == 0x7F ||
                   (num >= 0xFDD0 && num <= 0xFDEF) || (num & 0xFFFE) == 0xFFFE;
    if (!dropped) {
        utf8_append(out, num);
    }
}

// Decodes the reference whose "&" is at s[amp]; appends its replacement and returns the position
// after it, or returns amp + 1 having appended "&" when nothing there is a reference.
std::size_t decode_reference(std::string& out, std::string_view s, std::size_t amp) {
    const std::size_t n = s.size();
    std::size_t p = amp + 1;
    if (p < n && s[p] == '#') {
        std::size_t q = p + 1;
        unsigned base = 10;
        if (q < n && (s[q] == 'x' || s[q] == 'X') && q + 1 < n && is_hex(s[q + 1])) {
            base = 16;
            ++q;
        } else if (!(q < n && is_digit(s[q]))) {
            out += '&';
            return p;
        }
        std::uint32_t num = 0;
        while (q < n && (base == 16 ? is_hex(s[q]) : is_digit(s[q]))) {
            unsigned char c = s[q];
            unsigned d = is_digit(c) ? c - '0' : (ascii_lower(static_cast<char>(c)) - 'a' + 10);
            num = std::min<std::uint32_t>(num * base + d, 0x110000);  // anything larger is just "too large"
            ++q;
        }
        if (q < n && s[q] == ';') {
            ++q;
        }
        append_charref(out, num);
        return q;
    }
    // A name: up to 32 characters other than blanks, "<", "&", "#" and ";", then an optional ";".
    std::size_t offsets[34];  // byte offset (from p) of each character start
    std::size_t count = 0;
    std::size_t q = p;
    while (q < n && count < 32) {
        char c = s[q];
        if (c == '\t' || c == '\n' || c == '\f' || c == ' ' || c == '<' || c == '&' || c == '#' || c == ';') {
            break;
        }
        offsets[count++] = q - p;
        q += cp_len(s, q);
    }
    if (count == 0) {
        out += '&';
        return p;
    }
    if (q < n && s[q] == ';') {
        offsets[count++] = q - p;
        ++q;
    }
    std::string_view name = s.substr(p, q - p);
    if (const std::string_view* v = find_entity(name)) {
        out += *v;
        return q;
    }
    // The longest known name that starts the text (at least two characters); the rest stays.
    for (std::size_t x = count - 1; x >= 2; --x) {
        std::string_view prefix = name.substr(0, offsets[x]);
        if (const std::string_view* v = find_entity(prefix)) {
            out += *v;
            out += name.substr(offsets[x]);
            return q;
        }
    }
    out += '&';
    out += name;
    return q;
}

// A memo for "the first position at or after p where a fixed pattern starts". Queries come in
// nearly increasing order; remembering the last answer keeps repeated searches over the same
// stretch (many unfinished tags in a row) linear.
class Finder {
public:
    template <class Search>
    std::size_t find(std::size_t p, Search search) {
        if (valid_ && p >= from_ && (at_ == NPOS || p <= at_)) {
            return at_;
        }
        if (valid_ && p < from_) {
            // Only the stretch before the remembered start needs looking at.
            std::size_t hit = search(p, from_);
            if (hit != NPOS) {
                return hit;
            }
            from_ = p;
            return at_;
        }
        at_ = search(p, NPOS);
        from_ = p;
        valid_ = true;
        return at_;
    }

private:
    bool valid_ = false;
    std::size_t from_ = 0;
    std::size_t at_ = NPOS;
};

class Tokenizer {
public:
    Tokenizer(std::string_view s, HtmlHandler& h) : s_(s), n_(s.size()), h_(h) {}

    HtmlParse run();

private:
    // Character searches through their memos. `limit` bounds a search (NPOS: to the end).
    std::size_t find_char(Finder& f, char c, std::size_t p) {
        return f.find(p, [&](std::size_t from, std::size_t limit) -> std::size_t {
            std::size_t end = std::min(limit, n_);
            if (from >= end) {
                return NPOS;
            }
            const void* hit = std::memchr(s_.data() + from, c, end - from);
            return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - s_.data()) : NPOS;
        });
    }
    template <class Pred>
    std::size_t find_first(Finder& f, std::size_t p, Pred pred) {
        return f.find(p, [&](std::size_t from, std::size_t limit) -> std::size_t {
            std::size_t end = std::min(limit, n_);
            for (std::size_t q = from; q < end; ++q) {
                if (pred(q)) {
                    return q;
                }
            }
            return NPOS;
        });
    }

    bool starts(std::size_t p, std::string_view lit) const { return s_.substr(p, lit.size()) == lit; }
    bool prev_allows_attribute(std::size_t p) const;
    std::size_t tag_name_end(std::size_t p);
    std::size_t skip_tag_separators(std::size_t p) const;
    std::size_t match_value(std::size_t p);
    std::size_t match_attribute(std::size_t p);
    std::size_t attribute_loop(std::size_t p, std::size_t limit, bool remember);
    long whole_start_tag_end(std::size_t i);
    long parse_starttag(std::size_t i);
    long parse_endtag(std::size_t i);
    long parse_comment(std::size_t i);
    long parse_pi(std::size_t i);
    long parse_declaration(std::size_t i);
    long parse_marked_section(std::size_t i);
    long parse_bogus_comment(std::size_t i);
    std::size_t find_cdata_end(std::size_t p) const;
    enum class Closing { Comment, Section, OfficeSection };
    std::size_t find_closing(Closing kind, std::size_t p);

    void data(std::string_view raw) {
        if (!raw.empty() && h_.wants_text()) {
            h_.text(raw);
        }
    }
    void decoded_data(std::string_view raw) {
        if (raw.empty() || !h_.wants_text()) {
            return;
        }
        if (raw.find('&') == NPOS) {
            h_.text(raw);
            return;
        }
        buf_.clear();
        append_unescaped_html(buf_, raw);
        h_.text(buf_);
    }

    std::string_view s_;
    std::size_t n_;
    HtmlHandler& h_;
    std::string_view cdata_;  // "script" or "style" while inside one
    bool failed_ = false;
    std::string buf_;
    std::string name_;
    Finder gt_, lt_, squote_, dquote_, name_end_, attr_name_end_, bare_end_, comment_end_, section_end_,
        ms_section_end_;
    // For attribute runs of start tags that turned out unfinished: where the run from a position
    // ends, so that the next attempt over the same stretch does not walk it again.
    std::unordered_map<std::size_t, std::size_t> run_end_;
    std::vector<std::size_t> visited_;
};

// Attribute names may only follow a quote, a slash or a blank.
bool Tokenizer::prev_allows_attribute(std::size_t p) const {
    if (p == 0) {
        return false;
    }
    unsigned char c = s_[p - 1];
    if (c == '\'' || c == '"' || c == '/') {
        return true;
    }
    std::size_t start = p - 1;
    while (start > 0 && p - start < 4 && (static_cast<unsigned char>(s_[start]) & 0xC0) == 0x80) {
        --start;
    }
    return space_len(s_, start) == p - start;
}

// End of a tag name starting at p: the first tab, newline, CR, form feed, space, "/", ">" or NUL.
std::size_t Tokenizer::tag_name_end(std::size_t p) {
    std::size_t e = find_first(name_end_, p, [&](std::size_t q) {
        char c = s_[q];
        return c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == ' ' || c == '/' || c == '>' || c == '\0';
    });
    return e == NPOS ? n_ : e;
}

// Blanks and slashes that are not the start of "/>".
std::size_t Tokenizer::skip_tag_separators(std::size_t p) const {
    while (p < n_) {
        std::size_t len = space_len(s_, p);
        if (len != 0) {
            p += len;
        } else if (s_[p] == '/' && !(p + 1 < n_ && s_[p + 1] == '>')) {
            ++p;
        } else {
            break;
        }
    }
    return p;
}

// An attribute value after a name ending at p: blanks, one or more "=", blanks, then a quoted or
// bare value and blanks. Returns its end, or NPOS when there is none. Where a quote is never
// closed, the blanks before it end the value (empty), or a second "=" starts a bare value.
std::size_t Tokenizer::match_value(std::size_t p) {
    std::size_t a = skip_space(s_, p);
    if (a >= n_ || s_[a] != '=') {
        return NPOS;
    }
    std::size_t e = a;
    while (e < n_ && s_[e] == '=') {
        ++e;
    }
    std::size_t w = skip_space(s_, e);
    auto bare_from = [&](std::size_t q) {
        std::size_t v = find_first(bare_end_, q, [&](std::size_t r) { return s_[r] == '>' || space_len(s_, r) != 0; });
        return skip_space(s_, v == NPOS ? n_ : v);
    };
    if (w < n_ && (s_[w] == '\'' || s_[w] == '"')) {
        std::size_t close = find_char(s_[w] == '\'' ? squote_ : dquote_, s_[w], w + 1);
        if (close != NPOS) {
            return skip_space(s_, close + 1);
        }
        if (w > e) {
            return w;
        }
        if (e - a >= 2) {
            return bare_from(e - 1);
        }
        return NPOS;
    }
    return bare_from(w);
}

// One attribute (name, optional value, separators) at p; its end, or NPOS when none starts there.
std::size_t Tokenizer::match_attribute(std::size_t p) {
    if (p >= n_ || !prev_allows_attribute(p) || space_len(s_, p) != 0 || s_[p] == '/' || s_[p] == '>') {
        return NPOS;
    }
    std::size_t q = p + cp_len(s_, p);
    std::size_t e = find_first(attr_name_end_, q, [&](std::size_t r) {
        char c = s_[r];
        return c == '/' || c == '=' || c == '>' || space_len(s_, r) != 0;
    });
    q = e == NPOS ? n_ : std::max(e, q);
    std::size_t v = match_value(q);
    if (v != NPOS) {
        q = v;
    }
    return skip_tag_separators(q);
}

// Attributes one after another from p while they start before `limit`; the end of the last.
std::size_t Tokenizer::attribute_loop(std::size_t p, std::size_t limit, bool remember) {
    visited_.clear();
    while (p < limit) {
        if (remember) {
            auto it = run_end_.find(p);
            if (it != run_end_.end()) {
                p = it->second;
                break;
            }
            visited_.push_back(p);
        }
        std::size_t q = match_attribute(p);
        if (q == NPOS) {
            break;
        }
        p = q;
    }
    return p;
}

// Where the start tag at i ends (after its ">"), -1 when it is unfinished; a position without
// ">" for a tag cut short by a character that cannot continue it.
long Tokenizer::whole_start_tag_end(std::size_t i) {
    std::size_t p = tag_name_end(i + 1);
    while (p < n_ && (space_len(s_, p) != 0 || s_[p] == '/')) {
        p += s_[p] == '/' ? 1 : space_len(s_, p);
    }
    p = attribute_loop(p, n_, true);
    std::size_t run_end = p;
    std::size_t j = skip_space(s_, p);
    long result;
    if (j >= n_) {
        result = -1;
    } else if (s_[j] == '>') {
        result = static_cast<long>(j + 1);
    } else if (s_[j] == '/') {
        result = (j + 1 < n_ && s_[j + 1] == '>') ? static_cast<long>(j + 2) : -1;
    } else if (is_ascii_alpha(s_[j]) || s_[j] == '=') {
        result = -1;
    } else {
        result = static_cast<long>(j > i ? j : i + 1);
    }
    if (result < 0) {
        // The page will be read on from inside this tag; remember how its attribute run ended.
        for (std::size_t v : visited_) {
            run_end_.emplace(v, run_end);
        }
    }
    return result;
}

long Tokenizer::parse_starttag(std::size_t i) {
    long endpos_l = whole_start_tag_end(i);
    if (endpos_l < 0) {
        return endpos_l;
    }
    std::size_t endpos = static_cast<std::size_t>(endpos_l);
    std::size_t name_end = std::min(tag_name_end(i + 1), endpos);
    std::size_t k = attribute_loop(skip_tag_separators(name_end), endpos, false);
    std::string_view rest = k < endpos ? strip_space(s_.substr(k, endpos - k)) : std::string_view();
    if (rest != ">" && rest != "/>") {
        data(s_.substr(i, endpos - i));
        return endpos_l;
    }
    name_.assign(s_.substr(i + 1, name_end - i - 1));
    std::transform(name_.begin(), name_.end(), name_.begin(), ascii_lower);
    std::string_view attributes = s_.substr(name_end, k - name_end);
    h_.tag_attributes(attributes);
    if (rest == "/>") {
        h_.start_tag(name_);
        h_.end_tag(name_);
    } else {
        h_.start_tag(name_);
        if (name_ == "script") {
            cdata_ = "script";
        } else if (name_ == "style") {
            cdata_ = "style";
        }
    }
    return endpos_l;
}

long Tokenizer::parse_endtag(std::size_t i) {
    std::size_t gt = find_char(gt_, '>', i + 1);
    if (gt == NPOS) {
        return -1;
    }
    std::size_t gtpos = gt + 1;
    // "</" blanks, a plain name, blanks, ">".
    std::size_t p = skip_space(s_, i + 2);
    std::size_t name_begin = p;
    bool plain = false;
    if (p < n_ && is_ascii_alpha(s_[p])) {
        ++p;
        while (p < n_ && (is_ascii_alpha(s_[p]) || is_digit(s_[p]) || s_[p] == '-' || s_[p] == '.' || s_[p] == ':' ||
                          s_[p] == '_')) {
            ++p;
        }
        plain = skip_space(s_, p) == gt;
    }
    if (!plain) {
        if (!cdata_.empty()) {
            data(s_.substr(i, gtpos - i));
            return static_cast<long>(gtpos);
        }
        if (!(i + 2 < n_ && is_ascii_alpha(s_[i + 2]))) {
            if (starts(i, "</>")) {
                return static_cast<long>(i + 3);
            }
            return parse_bogus_comment(i);
        }
        std::size_t name_end = tag_name_end(i + 2);
        name_.assign(s_.substr(i + 2, name_end - i - 2));
        std::transform(name_.begin(), name_.end(), name_.begin(), ascii_lower);
        std::size_t close = find_char(gt_, '>', skip_tag_separators(name_end));
        h_.end_tag(name_);
        return close == NPOS ? static_cast<long>(n_) : static_cast<long>(close + 1);
    }
    name_.assign(s_.substr(name_begin, p - name_begin));
    std::transform(name_.begin(), name_.end(), name_.begin(), ascii_lower);
    if (!cdata_.empty() && name_ != cdata_) {
        data(s_.substr(i, gtpos - i));
        return static_cast<long>(gtpos);
    }
    h_.end_tag(name_);
    cdata_ = {};
    return static_cast<long>(gtpos);
}

// Position of the first closing pattern of `kind` from p: "--" blanks ">" for a comment, "]" blanks
// "]" blanks ">" for a marked section, "]" blanks ">" for an office conditional section.
std::size_t Tokenizer::find_closing(Closing kind, std::size_t p) {
    Finder& f = kind == Closing::Comment ? comment_end_ : kind == Closing::Section ? section_end_ : ms_section_end_;
    return f.find(p, [&](std::size_t from, std::size_t limit) -> std::size_t {
        std::size_t end = std::min(limit, n_);
        for (std::size_t q = from; q < end; ++q) {
            std::size_t r;
            if (kind == Closing::Comment) {
                if (!(s_[q] == '-' && q + 1 < n_ && s_[q + 1] == '-')) {
                    continue;
                }
                r = skip_space(s_, q + 2);
            } else {
                if (s_[q] != ']') {
                    continue;
                }
                r = skip_space(s_, q + 1);
                if (kind == Closing::Section) {
                    if (!(r < n_ && s_[r] == ']')) {
                        continue;
                    }
                    r = skip_space(s_, r + 1);
                }
            }
            if (r < n_ && s_[r] == '>') {
                return q;
            }
        }
        return NPOS;
    });
}

long Tokenizer::parse_comment(std::size_t i) {
    std::size_t q = find_closing(Closing::Comment, i + 4);
    if (q == NPOS) {
        return -1;
    }
    return static_cast<long>(find_char(gt_, '>', q) + 1);
}

long Tokenizer::parse_pi(std::size_t i) {
    std::size_t gt = find_char(gt_, '>', i + 2);
    return gt == NPOS ? -1 : static_cast<long>(gt + 1);
}

long Tokenizer::parse_bogus_comment(std::size_t i) {
    std::size_t gt = find_char(gt_, '>', i + 2);
    return gt == NPOS ? -1 : static_cast<long>(gt + 1);
}

long Tokenizer::parse_declaration(std::size_t i) {
    if (starts(i, "<!--")) {
        return parse_comment(i);
    }
    if (starts(i, "<![")) {
        return parse_marked_section(i);
    }
    if (n_ - i >= 9) {
        std::string_view head = s_.substr(i, 9);
        static constexpr std::string_view DOCTYPE = "<!doctype";
        bool is_doctype = true;
        for (std::size_t k = 0; k < 9; ++k) {
            is_doctype = is_doctype && ascii_lower(head[k]) == DOCTYPE[k];
        }
        if (is_doctype) {
            std::size_t gt = find_char(gt_, '>', i + 9);
            return gt == NPOS ? -1 : static_cast<long>(gt + 1);
        }
    }
    return parse_bogus_comment(i);
}

// "<![" name: CDATA-like sections end at "]]>", the conditional comments of office pages
// ("<![if ...]>", "<![endif]>") at "]>". Any other name is a parse failure.
long Tokenizer::parse_marked_section(std::size_t i) {
    std::size_t p = i + 3;
    if (p == n_) {
        return -1;
    }
    if (!is_ascii_alpha(s_[p])) {
        failed_ = true;
        return -1;
    }
    std::size_t q = p + 1;
    while (q < n_ && (is_ascii_alpha(s_[q]) || is_digit(s_[q]) || s_[q] == '-' || s_[q] == '_' || s_[q] == '.')) {
        ++q;
    }
    std::string name(s_.substr(p, q - p));
    std::transform(name.begin(), name.end(), name.begin(), ascii_lower);
    if (skip_space(s_, q) == n_) {
        return -1;
    }
    std::size_t close;
    if (name == "temp" || name == "cdata" || name == "ignore" || name == "include" || name == "rcdata") {
        close = find_closing(Closing::Section, p);
    } else if (name == "if" || name == "else" || name == "endif") {
        close = find_closing(Closing::OfficeSection, p);
    } else {
        failed_ = true;
        return -1;
    }
    if (close == NPOS) {
        return -1;
    }
    return static_cast<long>(find_char(gt_, '>', close) + 1);
}

// The "<" of the first "</" blanks name blanks ">" closing the current script or style, or NPOS.
std::size_t Tokenizer::find_cdata_end(std::size_t p) const {
    while (true) {
        const void* hit = p < n_ ? std::memchr(s_.data() + p, '<', n_ - p) : nullptr;
        if (hit == nullptr) {
            return NPOS;
        }
        std::size_t lt = static_cast<std::size_t>(static_cast<const char*>(hit) - s_.data());
        if (lt + 1 < n_ && s_[lt + 1] == '/') {
            std::size_t q = skip_space(s_, lt + 2);
            bool same = n_ - q >= cdata_.size();
            for (std::size_t k = 0; same && k < cdata_.size(); ++k) {
                same = ascii_lower(s_[q + k]) == cdata_[k];
            }
            if (same) {
                q = skip_space(s_, q + cdata_.size());
                if (q < n_ && s_[q] == '>') {
                    return lt;
                }
            }
        }
        p = lt + 1;
    }
}

HtmlParse Tokenizer::run() {
    std::size_t i = 0;
    while (i < n_) {
        std::size_t j;
        if (cdata_.empty()) {
            const void* hit = std::memchr(s_.data() + i, '<', n_ - i);
            j = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - s_.data()) : n_;
            decoded_data(s_.substr(i, j - i));
        } else {
            j = find_cdata_end(i);
            if (j == NPOS) {
                return HtmlParse::Ok;  // an unclosed script swallows the rest of the page
            }
            data(s_.substr(i, j - i));
        }
        i = j;
        if (i == n_) {
            break;
        }
        long k;
        if (i + 1 < n_ && is_ascii_alpha(s_[i + 1])) {
            k = parse_starttag(i);
        } else if (starts(i, "</")) {
            k = parse_endtag(i);
        } else if (starts(i, "<!--")) {
            k = parse_comment(i);
        } else if (starts(i, "<?")) {
            k = parse_pi(i);
        } else if (starts(i, "<!")) {
            k = parse_declaration(i);
        } else if (i + 1 < n_) {
            data("<");
            k = static_cast<long>(i + 1);
        } else {
            break;
        }
        if (failed_) {
            return HtmlParse::Failed;
        }
        if (k < 0) {
            // Unfinished markup: up to the next ">" (or before the next "<") is text.
            std::size_t gt = find_char(gt_, '>', i + 1);
            std::size_t end;
            if (gt != NPOS) {
                end = gt + 1;
            } else {
                std::size_t lt = find_char(lt_, '<', i + 1);
                end = lt != NPOS ? lt : i + 1;
            }
            decoded_data(s_.substr(i, end - i));
            k = static_cast<long>(end);
        }
        i = static_cast<std::size_t>(k);
    }
    if (i < n_ && cdata_.empty()) {
        decoded_data(s_.substr(i));
    }
    return HtmlParse::Ok;
}

}  // namespace

void append_unescaped_html(std::string& out, std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t amp = s.find('&', i);
        if (amp == NPOS) {
            out.append(s.substr(i));
            return;
        }
        out.append(s.substr(i, amp - i));
        i = decode_reference(out, s, amp);
    }
}

std::string unescape_html(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    append_unescaped_html(out, s);
    return out;
}

HtmlParse tokenize_html(std::string_view text, HtmlHandler& handler) {
    Tokenizer t(text, handler);
    return t.run();
}

}  // namespace suiheng::intake
