#pragma once
// A small pull tokenizer for the large parts of a workbook (sheet XML, the shared-string table).
// A general XML parser costs several times the inflate itself; these parts use a handful of
// elements, so tags, attributes and text are cut out of the inflated bytes directly. The bytes
// come in blocks from a ByteFeed, optionally filled by a second thread so that inflating and
// tokenizing overlap.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace suiheng::intake {

// Fills up to n bytes; returns the count, 0 at the end, -1 on failure.
using FillFn = std::function<std::ptrdiff_t(char* out, std::size_t n)>;

// Delivers the bytes of a FillFn in blocks. Each block has HEADROOM spare bytes in front of its
// data, where the reader moves the unfinished token of the previous block.
class ByteFeed {
public:
    static constexpr std::size_t MAX_BLOCK = 256 * 1024;
    static constexpr std::size_t HEADROOM = 16 * 1024;

    struct Block {
        char* data = nullptr;  // HEADROOM writable bytes precede it
        std::ptrdiff_t size = 0;  // 0 at the end, -1 on failure
        int slot = -1;
    };

    // `threaded`: fill the blocks on a thread of its own (falls back to inline filling when no
    // thread can be started). `expected` sizes the blocks for small parts (a hint only).
    ByteFeed(FillFn fill, bool threaded, std::size_t expected = MAX_BLOCK);
    ~ByteFeed();
    ByteFeed(const ByteFeed&) = delete;
    ByteFeed& operator=(const ByteFeed&) = delete;

    // The next block in order.
    Block next();
    // Hands a block back for refilling.
    void release(const Block& b);

private:
    static constexpr int SLOTS = 4;
    void produce();
    std::ptrdiff_t fill_slot(int slot);

    FillFn fill_;
    std::size_t block_;
    std::unique_ptr<char[]> mem_;
    std::ptrdiff_t sizes_[SLOTS] = {};
    bool ready_[SLOTS] = {};
    bool free_[SLOTS] = {true, true, true, true};
    int next_fill_ = 0;
    int next_take_ = 0;
    bool stop_ = false;
    bool ended_ = false;
    std::mutex mu_;
    std::condition_variable cv_;
    std::thread worker_;
    bool threaded_ = false;
};

enum class XmlTok : std::uint8_t {
    Start,  // <name attrs>
    Empty,  // <name attrs/>
    End,    // </name>
    Text,   // character data (raw: references not decoded)
    CData,  // <![CDATA[...]]> contents
    Eof,
    Error,  // damaged input, a token over the size cap, or a failed feed
};

struct XmlToken {
    XmlTok kind = XmlTok::Eof;
    std::string_view name;   // local name, prefix removed
    std::string_view attrs;  // raw text between the name and the closing > or />
    std::string_view text;   // Text / CData
};

// Pull tokenizer over a ByteFeed. Views in a token stay valid until the next call to next().
class XmlScanner {
public:
    XmlScanner(ByteFeed& feed, std::size_t max_token);
    ~XmlScanner();
    // The next token; Eof at the clean end, Error on damage. Comments, processing instructions
    // and declarations are skipped.
    XmlToken next();

    // The unread bytes of the current buffer, for a caller that parses the commonest shapes of a
    // part itself; consume(n) moves past n of them. Whatever it leaves is tokenized by next().
    std::string_view pending() const noexcept { return {p_, static_cast<std::size_t>(end_ - p_)}; }
    void consume(std::size_t n) noexcept { p_ += n; }

private:
    bool refill(const char* keep_from);

    ByteFeed& feed_;
    std::size_t max_token_;
    ByteFeed::Block cur_;
    bool have_block_ = false;
    bool in_spill_ = false;
    bool at_end_ = false;
    bool failed_ = false;
    std::string spill_;
    const char* p_ = nullptr;
    const char* end_ = nullptr;
};

// Calls f(local name, raw value) for every attribute of a tag's raw attribute text, in one pass.
// Attribute names and values are a few bytes each, so they are searched with plain loops.
template <class F>
void xml_each_attr(std::string_view attrs, F&& f) {
    const char* p = attrs.data();
    const char* end = p + attrs.size();
    while (p < end) {
        const char* eq = p;
        while (eq < end && *eq != '=') {
            ++eq;
        }
        if (eq == end) {
            return;
        }
        const char* ns = p;
        while (ns < eq && (*ns == ' ' || *ns == '\t' || *ns == '\n' || *ns == '\r')) {
            ++ns;
        }
        const char* ne = eq;
        while (ne > ns && (ne[-1] == ' ' || ne[-1] == '\t' || ne[-1] == '\n' || ne[-1] == '\r')) {
            --ne;
        }
        const char* v = eq + 1;
        while (v < end && *v != '"' && *v != '\'') {
            ++v;
        }
        if (v >= end) {
            return;
        }
        const char* ve = v + 1;
        while (ve < end && *ve != *v) {
            ++ve;
        }
        if (ve == end) {
            return;
        }
        for (const char* c = ne; c > ns; --c) {
            if (c[-1] == ':') {
                ns = c;
                break;
            }
        }
        f(std::string_view(ns, static_cast<std::size_t>(ne - ns)), std::string_view(v + 1, static_cast<std::size_t>(ve - v - 1)));
        p = ve + 1;
    }
}

// Value of attribute `name` (local name, any prefix) in raw attribute text; false when absent.
// The value is raw (references not decoded).
bool xml_attr(std::string_view attrs, std::string_view name, std::string_view& value);

// Appends `raw` with character and entity references decoded (&amp; &lt; &gt; &quot; &apos;
// &#NN; &#xHH;). Unknown or broken references are kept as written.
void xml_append_decoded(std::string& out, std::string_view raw);

// Appends `raw` with its line ends as XML reads them: CR LF and a lone CR become LF.
void xml_append_line_ends(std::string& out, std::string_view raw);

}  // namespace suiheng::intake
