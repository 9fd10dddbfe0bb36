/*
 * Streams an XML part in blocks and cuts it into tokens without building a tree. ByteFeed pulls
 * bytes through a fill callback into a ring of SLOTS slots, each with HEADROOM spare bytes before
 * its data. The slots are filled either by a worker thread that runs ahead of the reader or inline
 * on the caller's thread. XmlScanner takes blocks in ring order; when a token runs past a block's
 * end, it copies the unfinished tail into the next block's headroom, or into a spill string if the
 * tail is too long, and rescans. Tokens are views into that memory, so a caller must finish with
 * one before asking for the next, and xml_attr and xml_append_decoded then pick attributes out of
 * tags and expand references and line ends.
 */
#include "intake/xml_scan.h"

#include "base/utf8.h"

#include <algorithm>
#include <cstring>

namespace suiheng::intake {

// ---- ByteFeed ------------------------------------------------------------------------------

ByteFeed::ByteFeed(FillFn fill, bool threaded, std::size_t expected)
    : fill_(std::move(fill)),
      block_(std::clamp<std::size_t>(expected + 1, 4096, MAX_BLOCK)),
      mem_(new char[SLOTS * (HEADROOM + block_)]) {
    // block_ is one more than the expected part size, kept between 4096 and MAX_BLOCK, so a part
    // of the expected size fits in one block; an expected size of 100 gives 4096. If the worker
    // thread cannot be started, threaded_ stays false and next() fills slots inline instead.
    if (threaded) {
        try {
            worker_ = std::thread([this] { produce(); });
            threaded_ = true;
        } catch (...) {
            threaded_ = false;
        }
    }
}

// stop_ is set under mu_ so the worker's wait predicate cannot miss it, whether it is waiting for
// a free slot or is busy filling one.
ByteFeed::~ByteFeed() {
    if (threaded_) {
        {
            std::lock_guard<std::mutex> lk(mu_);
            stop_ = true;
        }
        cv_.notify_all();
        worker_.join();
    }
}

// Calls fill_ until the slot's block_ bytes are full or it returns 0 at the end of data, so a
// short block means the part has ended. Any negative return gives -1 and drops the bytes already
// read into this slot.
std::ptrdiff_t ByteFeed::fill_slot(int slot) {
    char* data = mem_.get() + static_cast<std::size_t>(slot) * (HEADROOM + block_) + HEADROOM;
    std::size_t have = 0;
    while (have < block_) {
        std::ptrdiff_t got = fill_(data + have, block_ - have);
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        have += static_cast<std::size_t>(got);
    }
    return static_cast<std::ptrdiff_t>(have);
}

// Fills slots strictly in ring order, each only after the reader has released it, and publishes
// the size and then ready_ under the lock. The loop stops after publishing an empty or failed
// block, since nothing can follow it, or when the destructor sets stop_.
void ByteFeed::produce() {
    for (;;) {
        int s;
        {
            std::unique_lock<std::mutex> lk(mu_);
            cv_.wait(lk, [this] { return stop_ || free_[next_fill_]; });
            if (stop_) {
                return;
            }
            s = next_fill_;
            free_[s] = false;
        }
        std::ptrdiff_t n = fill_slot(s);
        {
            std::lock_guard<std::mutex> lk(mu_);
            sizes_[s] = n;
            ready_[s] = true;
            next_fill_ = (s + 1) % SLOTS;
        }
        cv_.notify_all();
        if (n <= 0) {
            return;
        }
    }
}

// Takes slots in the same ring order the worker fills them. Once a block of size 0 or below has
// been returned, ended_ makes every later call return size 0 in a default Block without touching
// any slot.
ByteFeed::Block ByteFeed::next() {
    Block b;
    if (ended_) {
        b.size = 0;
        return b;
    }
    int s = next_take_;
    if (threaded_) {
        std::unique_lock<std::mutex> lk(mu_);
        cv_.wait(lk, [this, s] { return ready_[s]; });
        ready_[s] = false;
    } else {
        // Without a worker the slot is filled here on the caller's thread, which blocks until
        // fill_ has given a full block or ended.
        free_[s] = false;
        sizes_[s] = fill_slot(s);
    }
    next_take_ = (s + 1) % SLOTS;
    b.data = mem_.get() + static_cast<std::size_t>(s) * (HEADROOM + block_) + HEADROOM;
    b.size = sizes_[s];
    b.slot = s;
    if (b.size <= 0) {
        ended_ = true;
    }
    return b;
}

// A negative slot means the Block owns no slot. In threaded mode, freeing a slot must wake the
// worker, which may be waiting for exactly this slot.
void ByteFeed::release(const Block& b) {
    if (b.slot < 0) {
        return;
    }
    if (threaded_) {
        {
            std::lock_guard<std::mutex> lk(mu_);
            free_[b.slot] = true;
        }
        cv_.notify_all();
    } else {
        free_[b.slot] = true;
    }
}

// ---- XmlScanner ----------------------------------------------------------------------------

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Drops a namespace prefix up to the last colon: "x:row" gives "row", and a name without a colon
// comes back whole.
std::string_view local_name(std::string_view n) {
    for (std::size_t i = n.size(); i > 0; --i) {
        if (n[i - 1] == ':') {
            return n.substr(i);
        }
    }
    return n;
}

// memchr scans only up to end-1, so q[1] always lies inside the range.
const char* find2(const char* p, const char* end, char a, char b) {
    while (p + 1 < end) {
        const char* q = static_cast<const char*>(std::memchr(p, a, static_cast<std::size_t>(end - p - 1)));
        if (q == nullptr) {
            return nullptr;
        }
        if (q[1] == b) {
            return q;
        }
        p = q + 1;
    }
    return nullptr;
}

// Matches the first byte with memchr and the rest with memcmp; returns null once no whole copy of
// s fits before end.
const char* find_str(const char* p, const char* end, std::string_view s) {
    while (p < end && static_cast<std::size_t>(end - p) >= s.size()) {
        const char* q = static_cast<const char*>(std::memchr(p, s[0], static_cast<std::size_t>(end - p)));
        if (q == nullptr || static_cast<std::size_t>(end - q) < s.size()) {
            return nullptr;
        }
        if (std::memcmp(q, s.data(), s.size()) == 0) {
            return q;
        }
        p = q + 1;
    }
    return nullptr;
}

}  // namespace

XmlScanner::XmlScanner(ByteFeed& feed, std::size_t max_token) : feed_(feed), max_token_(max_token) {}

XmlScanner::~XmlScanner() {
    if (have_block_) {
        feed_.release(cur_);
    }
}

// Fetches the next block while keeping the unfinished token that starts at keep_from, and returns
// false at end of data or on failure. A tail longer than max_token_ fails the scan, which caps how
// long a single token may grow.
bool XmlScanner::refill(const char* keep_from) {
    if (at_end_ || failed_) {
        return false;
    }
    std::size_t tail = static_cast<std::size_t>(end_ - keep_from);
    if (tail > max_token_) {
        failed_ = true;
        return false;
    }
    ByteFeed::Block nb = feed_.next();
    if (nb.size < 0) {
        feed_.release(nb);
        failed_ = true;
        return false;
    }
    if (nb.size == 0) {
        feed_.release(nb);
        at_end_ = true;
        return false;
    }
    std::size_t n = static_cast<std::size_t>(nb.size);
    // A short tail is copied into the new slot's headroom just before its data, so the token stays
    // contiguous. The copy must happen before the old block is released, because keep_from points
    // into that block or into spill_, and the worker may refill a released slot at once.
    if (tail <= ByteFeed::HEADROOM) {
        if (tail > 0) {
            std::memcpy(nb.data - tail, keep_from, tail);
        }
        if (have_block_) {
            feed_.release(cur_);
        }
        if (in_spill_) {
            in_spill_ = false;
            spill_.clear();
            // Spill memory is kept for reuse, but it is given back once it has grown beyond 1 MiB.
            if (spill_.capacity() > (1u << 20)) {
                spill_.shrink_to_fit();
            }
        }
        cur_ = nb;
        have_block_ = true;
        p_ = nb.data - tail;
        end_ = nb.data + n;
        return true;
    }
    // A token longer than the headroom (a long text): gather it in the spill buffer.
    if (in_spill_) {
        // Still spilling: keep_from lies inside spill_, so only the consumed prefix before it is
        // dropped. The new block is released right after the append because its bytes now live in
        // spill_.
        spill_.erase(0, static_cast<std::size_t>(keep_from - spill_.data()));
    } else {
        spill_.assign(keep_from, tail);
        in_spill_ = true;
    }
    spill_.append(nb.data, n);
    feed_.release(nb);
    if (have_block_) {
        feed_.release(cur_);
        have_block_ = false;
    }
    // spill_ may reallocate on append, so p_ and end_ are taken afresh from it after every change.
    p_ = spill_.data();
    end_ = p_ + spill_.size();
    return true;
}

// Each pass returns a token, skips a declaration, comment or DOCTYPE, or refills and rescans from
// the same start, so a token is always read from one contiguous range.
XmlToken XmlScanner::next() {
    XmlToken t;
    for (;;) {
        if (p_ == end_) {
            if (!refill(p_)) {
                t.kind = failed_ ? XmlTok::Error : XmlTok::Eof;
                return t;
            }
            continue;
        }
        const char* p = p_;
        // Text runs to the next '<'. When no '<' is in the buffer, the text is kept and more is
        // fetched, so one Text token covers the whole run, and a run longer than max_token_ ends
        // in Error.
        if (*p != '<') {
            const char* lt = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(end_ - p)));
            if (lt == nullptr) {
                if (refill(p)) {
                    continue;
                }
                if (failed_) {
                    t.kind = XmlTok::Error;
                    return t;
                }
                lt = end_;  // text at the very end of the part
            }
            t.kind = XmlTok::Text;
            t.text = std::string_view(p, static_cast<std::size_t>(lt - p));
            p_ = lt;
            return t;
        }
        // Markup: find its end within the buffer, or fetch more and retry from its start.
        const char* q = nullptr;
        // With fewer than two bytes from '<', the markup cannot be classified yet, so control
        // falls through to the refill below.
        if (end_ - p >= 2) {
            char c = p[1];
            if (c == '/') {
                q = static_cast<const char*>(std::memchr(p, '>', static_cast<std::size_t>(end_ - p)));
                if (q != nullptr) {
                    // The name is everything between "</" and '>', with trailing spaces trimmed
                    // and the prefix dropped: "</x:row >" gives "row".
                    std::string_view n(p + 2, static_cast<std::size_t>(q - p - 2));
                    while (!n.empty() && is_space(n.back())) {
                        n.remove_suffix(1);
                    }
                    t.kind = XmlTok::End;
                    t.name = local_name(n);
                    p_ = q + 1;
                    return t;
                }
            } else if (c == '?') {
                // Processing instructions, including the XML declaration, are skipped rather than
                // returned.
                q = find2(p + 2, end_, '?', '>');
                if (q != nullptr) {
                    p_ = q + 2;
                    continue;
                }
            } else if (c == '!') {
                // Nine bytes are needed to recognise "<![CDATA[", so with fewer in the buffer even
                // a comment waits for a refill.
                if (end_ - p >= 9) {
                    if (std::memcmp(p, "<!--", 4) == 0) {
                        q = find_str(p + 4, end_, "-->");
                        if (q != nullptr) {
                            p_ = q + 3;
                            continue;
                        }
                    } else if (std::memcmp(p, "<![CDATA[", 9) == 0) {
                        // CDATA text is returned raw; no references or line ends are decoded here.
                        q = find_str(p + 9, end_, "]]>");
                        if (q != nullptr) {
                            t.kind = XmlTok::CData;
                            t.text = std::string_view(p + 9, static_cast<std::size_t>(q - p - 9));
                            p_ = q + 3;
                            return t;
                        }
                    } else {
                        // <!DOCTYPE ...> with an optional [internal subset]; nothing in it is used.
                        int depth = 0;
                        // Counting '[' and ']' keeps a '>' inside the internal subset from ending
                        // the declaration.
                        for (const char* s = p + 2; s < end_; ++s) {
                            if (*s == '[') {
                                ++depth;
                            } else if (*s == ']') {
                                --depth;
                            } else if (*s == '>' && depth <= 0) {
                                q = s;
                                break;
                            }
                        }
                        if (q != nullptr) {
                            p_ = q + 1;
                            continue;
                        }
                    }
                }
            } else {
                // Start tag. Inside the parts read here attribute values never hold a raw '>'
                // (writers escape it), so the tag ends at the first '>'.
                const char* s = p + 1;
                const char* colon = nullptr;
                // The name stops at whitespace, '>' or '/', and the last ':' seen marks where the
                // local name begins.
                while (s < end_) {
                    char ch = *s;
                    if (is_space(ch) || ch == '>' || ch == '/') {
                        break;
                    }
                    if (ch == ':') {
                        colon = s;
                    }
                    ++s;
                }
                const char* name_end = s;
                q = s < end_ ? static_cast<const char*>(std::memchr(s, '>', static_cast<std::size_t>(end_ - s))) : nullptr;
                if (q != nullptr) {
                    // A '/' right before '>' makes the tag self-closing, but only past the name.
                    // "<c r='A1'/>" gives Empty, name "c" and attrs " r='A1'", without the '/'.
                    bool empty = q > name_end && q[-1] == '/';
                    const char* name_start = colon != nullptr ? colon + 1 : p + 1;
                    t.kind = empty ? XmlTok::Empty : XmlTok::Start;
                    t.name = std::string_view(name_start, static_cast<std::size_t>(name_end - name_start));
                    const char* attrs_end = empty ? q - 1 : q;
                    t.attrs = std::string_view(name_end, static_cast<std::size_t>(attrs_end - name_end));
                    p_ = q + 1;
                    return t;
                }
            }
        }
        // Markup whose end is not yet in the buffer is retried from its '<' after a refill.
        if (!refill(p)) {
            // Markup cut off by the end of the part (or a failed feed): the part is damaged.
            failed_ = true;
            t.kind = XmlTok::Error;
            return t;
        }
    }
}

// ---- attributes and references -------------------------------------------------------------

bool xml_attr(std::string_view attrs, std::string_view name, std::string_view& value) {
    // Returns the first pair whose local name equals name, giving the raw text between the quotes
    // with no references decoded: attrs " r='A1' t='s'" with name "t" gives "s". A name without
    // '=' is skipped, and a missing or unclosed quote ends the search with false.
    std::size_t i = 0;
    std::size_t n = attrs.size();
    while (i < n) {
        while (i < n && is_space(attrs[i])) {
            ++i;
        }
        std::size_t ns = i;
        while (i < n && attrs[i] != '=' && !is_space(attrs[i])) {
            ++i;
        }
        std::string_view an = attrs.substr(ns, i - ns);
        while (i < n && is_space(attrs[i])) {
            ++i;
        }
        if (i >= n || attrs[i] != '=') {
            // When no name byte was consumed, one byte is skipped so the loop always advances.
            if (i == ns) {
                ++i;  // stray character
            }
            continue;
        }
        ++i;
        while (i < n && is_space(attrs[i])) {
            ++i;
        }
        if (i >= n || (attrs[i] != '"' && attrs[i] != '\'')) {
            return false;
        }
        char quote = attrs[i++];
        std::size_t vs = i;
        std::size_t ve = attrs.find(quote, vs);
        if (ve == std::string_view::npos) {
            return false;
        }
        i = ve + 1;
        if (local_name(an) == name) {
            value = attrs.substr(vs, ve - vs);
            return true;
        }
    }
    return false;
}

namespace {

// Decodes the reference `ref` (between '&' and ';'); false when it is not one.
bool decode_ref(std::string& out, std::string_view ref) {
    // Handles the five predefined entities and decimal or hex character references; "#233" and
    // "#xE9" both give code point 233.
    if (ref == "amp") {
        out.push_back('&');
    } else if (ref == "lt") {
        out.push_back('<');
    } else if (ref == "gt") {
        out.push_back('>');
    } else if (ref == "quot") {
        out.push_back('"');
    } else if (ref == "apos") {
        out.push_back('\'');
    } else if (ref.size() >= 2 && ref[0] == '#') {
        bool hex = ref[1] == 'x' || ref[1] == 'X';
        std::size_t i = hex ? 2 : 1;
        if (i >= ref.size()) {
            return false;
        }
        std::uint32_t cp = 0;
        for (; i < ref.size(); ++i) {
            char c = ref[i];
            unsigned d;
            if (c >= '0' && c <= '9') {
                d = static_cast<unsigned>(c - '0');
            } else if (hex && c >= 'a' && c <= 'f') {
                d = static_cast<unsigned>(c - 'a' + 10);
            } else if (hex && c >= 'A' && c <= 'F') {
                d = static_cast<unsigned>(c - 'A' + 10);
            } else {
                return false;
            }
            cp = cp * (hex ? 16 : 10) + d;
            // Checking after each digit keeps cp from overflowing, since cp is at most 0x10FFFF
            // before the next cp*16+15.
            if (cp > 0x10FFFF) {
                return false;
            }
        }
        // Code point 0 and surrogate values are refused, so the caller keeps the reference as
        // literal text.
        if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        utf8_append(out, static_cast<char32_t>(cp));
    } else {
        return false;
    }
    return true;
}

}  // namespace

void xml_append_line_ends(std::string& out, std::string_view raw) {
    // XML reads a literal CR LF or lone CR as LF; only a reference (&#13;) gives a CR.
    for (;;) {
        // "a\r\nb\rc" becomes "a\nb\nc".
        std::size_t cr = raw.find('\r');
        if (cr == std::string_view::npos) {
            out.append(raw);
            return;
        }
        out.append(raw.substr(0, cr));
        out.push_back('\n');
        raw.remove_prefix(cr + 1);
        if (!raw.empty() && raw.front() == '\n') {
            raw.remove_prefix(1);
        }
    }
}

void xml_append_decoded(std::string& out, std::string_view raw) {
    for (;;) {
        // Only the literal text between references goes through line-end conversion, never a
        // decoded reference, so &#13; keeps its CR.
        std::size_t amp = raw.find('&');
        if (amp == std::string_view::npos) {
            xml_append_line_ends(out, raw);
            return;
        }
        xml_append_line_ends(out, raw.substr(0, amp));
        raw.remove_prefix(amp);
        std::size_t semi = raw.find(';', 1);
        // The ';' must lie at most 12 bytes after '&', which allows a reference of up to 11 bytes.
        // An unknown, malformed or unterminated reference keeps its '&' as text, and scanning
        // resumes at the next byte.
        if (semi != std::string_view::npos && semi <= 12 && decode_ref(out, raw.substr(1, semi - 1))) {
            raw.remove_prefix(semi + 1);
        } else {
            out.push_back('&');
            raw.remove_prefix(1);
        }
    }
}

}  // namespace suiheng::intake
