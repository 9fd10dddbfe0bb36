// The .xlsx reader: parts located through the package relationships, small parts (workbook,
// relationships, styles) parsed with expat, the shared-string table and the sheets tokenized by
// hand while they inflate, rows streamed through the row limiter.

#include "intake/xlsx_reader.h"

#include <expat.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "intake/row_limiter.h"
#include "intake/workbook.h"
#include "intake/xml_scan.h"
#include "intake/zip_archive.h"

namespace suiheng::intake {

namespace {

constexpr std::size_t SMALL_PART_LIMIT = 64u << 20;         // workbook.xml, rels, styles.xml
constexpr std::uint64_t SHEET_XML_LIMIT = 2ull << 30;       // inflated bytes of one sheet
constexpr std::uint64_t WORKBOOK_XML_BUDGET = 4ull << 30;   // inflated bytes of all large parts
constexpr std::uint64_t SST_XML_LIMIT = 1ull << 30;         // inflated shared-string part
constexpr std::size_t SST_TEXT_LIMIT = 512u << 20;          // decoded shared-string text and entries
constexpr std::size_t SST_ENTRY_COST = 32;                  // bytes an entry costs besides its text
constexpr std::size_t MAX_TOKEN = 16u << 20;                // one tag or text run
constexpr std::size_t MAX_CELL_TEXT = 1u << 20;             // one cell's text
constexpr std::size_t MAX_COLUMNS = 16384;                  // A..XFD
constexpr std::uint64_t MAX_WORKBOOK_CELLS = 40'000'000;    // ~640 MB of cells
constexpr std::uint64_t THREADED_FROM = 1u << 20;           // inflate on a second thread above this

// ---- small parts through expat --------------------------------------------------------------

std::string_view local_of(const char* name) {
    std::string_view n(name);
    std::size_t colon = n.rfind(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// Attribute by local name from an expat attribute list.
const char* attr_of(const char** atts, std::string_view name) {
    for (int i = 0; atts[i] != nullptr; i += 2) {
        if (local_of(atts[i]) == name) {
            return atts[i + 1];
        }
    }
    return nullptr;
}

struct SaxHandlers {
    std::function<void(std::string_view, const char**)> start;
    std::function<void(std::string_view)> end;
};

// Parses a whole small part; false on malformed XML.
bool parse_small(std::string_view xml, SaxHandlers& h) {
    XML_Parser p = XML_ParserCreate(nullptr);
    if (p == nullptr) {
        return false;
    }
    XML_SetUserData(p, &h);
    XML_SetElementHandler(
        p,
        [](void* ud, const XML_Char* name, const XML_Char** atts) {
            auto* hh = static_cast<SaxHandlers*>(ud);
            if (hh->start) {
                hh->start(local_of(name), atts);
            }
        },
        [](void* ud, const XML_Char* name) {
            auto* hh = static_cast<SaxHandlers*>(ud);
            if (hh->end) {
                hh->end(local_of(name));
            }
        });
    bool ok = true;
    // Feed in pieces: XML_Parse takes an int length.
    constexpr std::size_t PIECE = 1u << 24;
    while (ok && xml.size() > PIECE) {
        ok = XML_Parse(p, xml.data(), static_cast<int>(PIECE), 0) == XML_STATUS_OK;
        xml.remove_prefix(PIECE);
    }
    ok = ok && XML_Parse(p, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(p);
    return ok;
}

// ---- package paths --------------------------------------------------------------------------

std::string dir_of(const std::string& part) {
    std::size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

std::string rels_of(const std::string& part) {
    std::size_t slash = part.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
    return dir + "_rels/" + file + ".rels";
}

// Resolves a relationship target against the folder of its source part: absolute targets
// ("/xl/...") start at the package root, relative ones at `base_dir`; "." and ".." are folded.
std::string resolve_target(const std::string& base_dir, std::string target) {
    for (char& c : target) {
        if (c == '\\') {
            c = '/';
        }
    }
    std::string joined = (!target.empty() && target[0] == '/') ? target.substr(1) : base_dir + target;
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i <= joined.size()) {
        std::size_t j = joined.find('/', i);
        if (j == std::string::npos) {
            j = joined.size();
        }
        std::string seg = joined.substr(i, j - i);
        if (seg == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!seg.empty() && seg != ".") {
            parts.push_back(seg);
        }
        i = j + 1;
    }
    std::string out;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k > 0) {
            out += '/';
        }
        out += parts[k];
    }
    return out;
}

struct Rel {
    std::string id;
    std::string type;
    std::string target;  // resolved member name
};

bool type_is(const std::string& type, std::string_view kind) {
    std::size_t slash = type.rfind('/');
    std::string_view last = slash == std::string::npos ? std::string_view(type) : std::string_view(type).substr(slash + 1);
    return last == kind;
}

std::vector<Rel> read_rels(const ZipArchive& zip, const std::string& part) {
    std::vector<Rel> rels;
    auto xml = zip.read(zip.find(rels_of(part)), SMALL_PART_LIMIT);
    if (!xml) {
        return rels;
    }
    std::string base = dir_of(part);
    SaxHandlers h;
    h.start = [&](std::string_view name, const char** atts) {
        if (name != "Relationship") {
            return;
        }
        const char* id = attr_of(atts, "Id");
        const char* type = attr_of(atts, "Type");
        const char* target = attr_of(atts, "Target");
        const char* mode = attr_of(atts, "TargetMode");
        if (target == nullptr || (mode != nullptr && std::string_view(mode) == "External")) {
            return;
        }
        rels.push_back({id ? id : "", type ? type : "", resolve_target(base, target)});
    };
    parse_small(*xml, h);  // a broken rels part keeps what was read before the damage
    return rels;
}

// ---- workbook.xml ---------------------------------------------------------------------------

struct SheetEntry {
    std::string name;
    std::string rid;
    bool visible = true;
};

struct WorkbookInfo {
    std::vector<SheetEntry> sheets;
    bool date1904 = false;
};

bool parse_workbook(std::string_view xml, WorkbookInfo& wb) {
    SaxHandlers h;
    // Only the workbook's own workbookPr (a child of the root) sets the date system: current
    // writers add an extension element of the same local name without the flag.
    int depth = 0;
    h.end = [&](std::string_view) { --depth; };
    h.start = [&](std::string_view name, const char** atts) {
        ++depth;
        if (name == "sheet") {
            SheetEntry e;
            const char* n = attr_of(atts, "name");
            const char* id = attr_of(atts, "id");
            const char* state = attr_of(atts, "state");
            e.name = n ? n : "";
            e.rid = id ? id : "";
            e.visible = state == nullptr || (std::strcmp(state, "hidden") != 0 && std::strcmp(state, "veryHidden") != 0);
            wb.sheets.push_back(std::move(e));
        } else if (name == "workbookPr" && depth == 2) {
            const char* d = attr_of(atts, "date1904");
            wb.date1904 = d != nullptr && (std::strcmp(d, "1") == 0 || std::strcmp(d, "true") == 0);
        }
    };
    return parse_small(xml, h);
}

// ---- styles.xml -----------------------------------------------------------------------------

// One flag per cell format (the cell's s attribute): does it show a date?
std::vector<std::uint8_t> parse_date_styles(std::string_view xml, bool& ok) {
    std::unordered_map<int, std::string> custom;
    std::vector<int> xf_fmt;
    int depth_xfs = 0;
    SaxHandlers h;
    h.start = [&](std::string_view name, const char** atts) {
        if (name == "numFmt") {
            const char* id = attr_of(atts, "numFmtId");
            const char* code = attr_of(atts, "formatCode");
            if (id != nullptr && code != nullptr) {
                custom[std::atoi(id)] = code;
            }
        } else if (name == "cellXfs") {
            ++depth_xfs;
        } else if (name == "xf" && depth_xfs > 0) {
            const char* id = attr_of(atts, "numFmtId");
            xf_fmt.push_back(id ? std::atoi(id) : 0);
        }
    };
    h.end = [&](std::string_view name) {
        if (name == "cellXfs") {
            --depth_xfs;
        }
    };
    ok = parse_small(xml, h);
    std::vector<std::uint8_t> is_date;
    if (!ok) {
        return is_date;
    }
    is_date.reserve(xf_fmt.size());
    for (int id : xf_fmt) {
        auto it = custom.find(id);
        bool d = it != custom.end() ? is_date_format_code(it->second) : is_builtin_date_format(id);
        is_date.push_back(d ? 1 : 0);
    }
    return is_date;
}

// ---- streaming large parts ------------------------------------------------------------------

// Inflated-byte budget shared by all large parts of one workbook.
struct Budget {
    std::uint64_t left = WORKBOOK_XML_BUDGET;
};

// A ByteFeed over a zip member that charges the budget as bytes come out.
std::unique_ptr<ByteFeed> open_feed(const ZipArchive& zip, std::int64_t index, std::uint64_t limit, Budget& budget,
                                    std::shared_ptr<ZipMemberStream>& holder) {
    auto s = zip.stream(index, std::min(limit, budget.left));
    if (!s) {
        return nullptr;
    }
    holder = std::shared_ptr<ZipMemberStream>(std::move(s));
    bool threaded = holder->declared_size() >= THREADED_FROM;
    ZipMemberStream* raw = holder.get();
    Budget* b = &budget;
    return std::make_unique<ByteFeed>(
        [raw, b](char* out, std::size_t n) -> std::ptrdiff_t {
            std::ptrdiff_t got = raw->read(out, n);
            if (got > 0) {
                b->left -= std::min<std::uint64_t>(b->left, static_cast<std::uint64_t>(got));
            }
            return got;
        },
        threaded, static_cast<std::size_t>(std::min<std::uint64_t>(holder->declared_size(), ByteFeed::MAX_BLOCK)));
}

// First `c` in [p, end), or nullptr. Most spans searched in sheet XML (a tag, a cell value) are
// a few dozen bytes: 16 at a time with SSE2 (never reading past `end`), the rest one by one.
const char* find_byte(const char* p, const char* end, char c) {
#if defined(__SSE2__)
    const __m128i needle = _mm_set1_epi8(c);
    while (end - p >= 16) {
        auto hits = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), needle)));
        if (hits != 0) {
            return p + __builtin_ctz(hits);
        }
        p += 16;
    }
#endif
    for (; p < end; ++p) {
        if (*p == c) {
            return p;
        }
    }
    return nullptr;
}

// Appends raw character data with its references decoded, up to `cap` bytes in all.
void append_raw(std::string& out, std::string_view raw, std::size_t cap) {
    if (out.size() >= cap) {
        return;
    }
    if (find_byte(raw.data(), raw.data() + raw.size(), '&') == nullptr &&
        find_byte(raw.data(), raw.data() + raw.size(), '\r') == nullptr) {
        out.append(raw);
    } else {
        xml_append_decoded(out, raw);
    }
    if (out.size() > cap) {
        out.resize(cap);
    }
}

// Appends the text of a Text or CData token to `out`, up to `cap` bytes.
void append_text(std::string& out, const XmlToken& t, std::size_t cap) {
    if (t.kind != XmlTok::CData) {
        append_raw(out, t.text, cap);
        return;
    }
    if (out.size() >= cap) {
        return;
    }
    xml_append_line_ends(out, t.text);
    if (out.size() > cap) {
        out.resize(cap);
    }
}

// The shared-string table: each <si> is its <t> texts joined (rich text runs), phonetic
// guides (<rPh>) left out. `over` is set when the table passes MAX_SHARED_STRINGS entries or
// SST_TEXT_LIMIT bytes, counting each entry's own cost: a few compressed bytes per entry can
// otherwise ask for gigabytes of empty strings.
std::vector<SharedText> read_shared_strings(const ZipArchive& zip, std::int64_t index, Budget& budget, bool& over) {
    std::vector<SharedText> table;
    std::shared_ptr<ZipMemberStream> holder;
    auto feed = open_feed(zip, index, SST_XML_LIMIT, budget, holder);
    if (!feed) {
        return table;
    }
    XmlScanner sc(*feed, MAX_TOKEN);
    std::string text;
    std::size_t total = 0;
    bool in_si = false;
    bool in_t = false;
    int in_rph = 0;
    for (;;) {
        XmlToken t = sc.next();
        if (t.kind == XmlTok::Eof || t.kind == XmlTok::Error) {
            break;  // a damaged table keeps the strings read before the damage
        }
        if (t.kind == XmlTok::Text || t.kind == XmlTok::CData) {
            if (in_t && in_rph == 0) {
                append_text(text, t, MAX_CELL_TEXT);
            }
            continue;
        }
        if (t.kind == XmlTok::Start || t.kind == XmlTok::Empty) {
            if (t.name == "si") {
                if (table.size() >= MAX_SHARED_STRINGS) {
                    over = true;
                    break;
                }
                if (t.kind == XmlTok::Empty) {
                    table.emplace_back(std::string_view());
                } else {
                    in_si = true;
                    text.clear();
                }
            } else if (t.name == "count" || t.name == "sst") {
                std::string_view v;
                if (table.empty() && xml_attr(t.attrs, "uniqueCount", v)) {
                    std::size_t n = 0;
                    std::from_chars(v.data(), v.data() + v.size(), n);
                    table.reserve(std::min<std::size_t>(n, 1u << 20));
                }
            } else if (t.name == "t" && in_si) {
                in_t = t.kind == XmlTok::Start;
            } else if (t.name == "rPh" && t.kind == XmlTok::Start) {
                ++in_rph;
            }
        } else if (t.kind == XmlTok::End) {
            if (t.name == "t") {
                in_t = false;
            } else if (t.name == "rPh") {
                in_rph = std::max(0, in_rph - 1);
            } else if (t.name == "si" && in_si) {
                in_si = false;
                total += text.size() + SST_ENTRY_COST;
                if (total > SST_TEXT_LIMIT) {
                    over = true;
                    break;
                }
                table.emplace_back(text);
            }
        }
    }
    return table;
}

// Repeated texts longer than a cell can hold inline are stored once: a direct-mapped cache of
// recent texts, so customer and product names share one buffer while unique texts (document
// numbers, remarks) cost no table growth.
//
// A column whose long texts hardly repeat skips the cache: a miss evicts a slot, and releasing
// the evicted text (long gone from the CPU caches) costs more than the text itself. Each column
// is sampled: of every WINDOW long texts the first SAMPLE go through the cache, the rest too
// only when at least MIN_HITS of those were found there.
class Interner {
public:
    Interner() : slots_(SLOTS) {}

    // Forgets the column samples (a new sheet has other columns).
    void new_sheet() { columns_.clear(); }

    Cell cell(std::string_view s, long col) {
        if (s.size() <= Cell::INLINE_MAX) {
            return Cell::text(s);
        }
        Sample* sample = nullptr;
        if (col >= 0 && col < static_cast<long>(SAMPLED_COLUMNS)) {
            if (static_cast<std::size_t>(col) >= columns_.size()) {
                columns_.resize(static_cast<std::size_t>(col) + 1);
            }
            sample = &columns_[static_cast<std::size_t>(col)];
            std::uint32_t k = sample->seen++ % WINDOW;
            if (k == 0) {
                sample->hits = 0;
            }
            if (k >= SAMPLE && sample->hits < MIN_HITS) {
                return Cell::text(s);
            }
            if (k >= SAMPLE) {
                sample = nullptr;  // sampling done for this window
            }
        }
        std::size_t h = std::hash<std::string_view>()(s);
        Slot& slot = slots_[h & (SLOTS - 1)];
        if (slot.hash == h && slot.text.view() == s) {
            if (sample != nullptr) {
                ++sample->hits;
            }
            return Cell::shared_text(slot.text);
        }
        slot.hash = h;
        slot.text = SharedText(s);
        return Cell::shared_text(slot.text);
    }

private:
    static constexpr std::size_t SLOTS = 1u << 13;
    static constexpr std::size_t SAMPLED_COLUMNS = 256;
    static constexpr std::uint32_t WINDOW = 1024;
    static constexpr std::uint32_t SAMPLE = 64;
    static constexpr std::uint32_t MIN_HITS = 8;
    struct Slot {
        std::size_t hash = 0;
        SharedText text;
    };
    struct Sample {
        std::uint32_t seen = 0;
        std::uint32_t hits = 0;
    };
    std::vector<Slot> slots_;
    std::vector<Sample> columns_;
};

struct SheetContext {
    const std::vector<SharedText>& sst;
    const std::vector<std::uint8_t>& date_xf;
    bool date1904;
    Interner& interner;
    const std::string& path;
    std::uint64_t& cells_left;
};

// Column index (0-based) of a cell reference such as "AB12"; -1 when it has no letters or
// lies beyond XFD.
long column_of(std::string_view ref) {
    long col = 0;
    std::size_t i = 0;
    for (; i < ref.size(); ++i) {
        char c = ref[i];
        if (c >= 'A' && c <= 'Z') {
            col = col * 26 + (c - 'A' + 1);
        } else if (c >= 'a' && c <= 'z') {
            col = col * 26 + (c - 'a' + 1);
        } else {
            break;
        }
        if (col > static_cast<long>(MAX_COLUMNS)) {
            return -1;
        }
    }
    return i == 0 ? -1 : col - 1;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// Declared last column and last row of a dimension reference ("A1:XFD1048576" -> 16384 and
// 1048576), each saturating at 2^40; both 0 when the reference is malformed.
struct Extent {
    std::uint64_t cols = 0;
    std::uint64_t rows = 0;
};

Extent declared_extent(std::string_view ref) {
    std::size_t colon = ref.rfind(':');
    std::string_view last = colon == std::string_view::npos ? ref : ref.substr(colon + 1);
    std::uint64_t col = 0;
    std::uint64_t row = 0;
    std::size_t i = 0;
    constexpr std::uint64_t CAP = 1ull << 40;
    for (; i < last.size(); ++i) {
        char c = last[i];
        if (c == '$') {
            continue;
        }
        if (c >= 'A' && c <= 'Z') {
            col = std::min(CAP, col * 26 + static_cast<std::uint64_t>(c - 'A' + 1));
        } else if (c >= 'a' && c <= 'z') {
            col = std::min(CAP, col * 26 + static_cast<std::uint64_t>(c - 'a' + 1));
        } else {
            break;
        }
    }
    for (; i < last.size(); ++i) {
        char c = last[i];
        if (c == '$') {
            continue;
        }
        if (c < '0' || c > '9') {
            return {};
        }
        row = std::min(CAP, row * 10 + static_cast<std::uint64_t>(c - '0'));
    }
    return {col, row};
}

// Declared cells of a dimension reference (columns × rows), saturating.
std::int64_t declared_cells(std::string_view ref) {
    Extent e = declared_extent(ref);
    return static_cast<std::int64_t>(std::min<std::uint64_t>(e.cols * e.rows, static_cast<std::uint64_t>(INT64_MAX)));
}

// Parses an ISO 8601 date or date-time ("2024-01-31", "2024-01-31T08:00:00.5Z").
std::optional<std::int64_t> iso_micros(std::string_view s) {
    int y = 0;
    unsigned mo = 0;
    unsigned d = 0;
    int h = 0;
    int mi = 0;
    double sec = 0;
    auto num = [&](std::size_t pos, std::size_t len, auto& out) {
        if (pos + len > s.size()) {
            return false;
        }
        auto r = std::from_chars(s.data() + pos, s.data() + pos + len, out);
        return r.ec == std::errc() && r.ptr == s.data() + pos + len;
    };
    if (s.size() < 10 || !num(0, 4, y) || s[4] != '-' || !num(5, 2, mo) || s[7] != '-' || !num(8, 2, d)) {
        return std::nullopt;
    }
    if (s.size() >= 19 && (s[10] == 'T' || s[10] == ' ')) {
        if (!num(11, 2, h) || s[13] != ':' || !num(14, 2, mi) || s[16] != ':') {
            return std::nullopt;
        }
        std::size_t e = 17;
        while (e < s.size() && ((s[e] >= '0' && s[e] <= '9') || s[e] == '.')) {
            ++e;
        }
        auto r = std::from_chars(s.data() + 17, s.data() + e, sec);
        if (r.ec != std::errc()) {
            return std::nullopt;
        }
    }
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec >= 61) {
        return std::nullopt;
    }
    std::int64_t days = days_from_civil(y, mo, d);
    return days * 86400000000LL + (h * 3600LL + mi * 60LL) * 1000000LL + std::llround(sec * 1000.0) * 1000;
}

enum class CellType : std::uint8_t { Number, Shared, Inline, Str, Bool, Error, Date };

// True when `s` is exactly the literal `lit` (compared inline: these are a few bytes).
template <std::size_t N>
bool equals(std::string_view s, const char (&lit)[N]) {
    if (s.size() != N - 1) {
        return false;
    }
    for (std::size_t i = 0; i + 1 < N; ++i) {
        if (s[i] != lit[i]) {
            return false;
        }
    }
    return true;
}

CellType cell_type(std::string_view t) {
    if (t.size() == 1) {
        switch (t[0]) {
            case 's':
                return CellType::Shared;
            case 'b':
                return CellType::Bool;
            case 'e':
                return CellType::Error;
            case 'd':
                return CellType::Date;
            default:
                return CellType::Number;
        }
    }
    if (equals(t, "inlineStr")) {
        return CellType::Inline;
    }
    if (equals(t, "str")) {
        return CellType::Str;
    }
    return CellType::Number;
}

Cell number_cell(std::string_view v, bool is_date, long col, const SheetContext& ctx) {
    std::string_view s = trim(v);
    if (!s.empty() && s[0] == '+') {
        s.remove_prefix(1);
    }
    if (s.empty()) {
        return Cell();
    }
    const char* b = s.data();
    const char* e = b + s.size();
    // Whole numbers of up to 18 digits, the bulk of stored numbers, without from_chars.
    {
        const char* q = b;
        bool neg = *q == '-';
        q += neg ? 1 : 0;
        if (q < e && e - q <= 18) {
            std::int64_t iv = 0;
            const char* r = q;
            while (r < e && *r >= '0' && *r <= '9') {
                iv = iv * 10 + (*r - '0');
                ++r;
            }
            if (r == e) {
                iv = neg ? -iv : iv;
                if (!is_date) {
                    return Cell::integer(iv);
                }
                auto micros = excel_serial_micros(static_cast<double>(iv), ctx.date1904);
                return micros ? Cell::date_time(*micros) : Cell::integer(iv);
            }
        }
    }
    bool floaty = false;
    for (const char* q = b; q < e; ++q) {
        if (*q == '.' || *q == 'e' || *q == 'E') {
            floaty = true;
            break;
        }
    }
    double d = 0;
    if (!floaty) {
        std::int64_t iv = 0;
        auto r = std::from_chars(b, e, iv);
        if (r.ec == std::errc() && r.ptr == e) {
            if (!is_date) {
                return Cell::integer(iv);
            }
            d = static_cast<double>(iv);
        } else {
            // Digits beyond 64 bits still read as a number; anything else keeps its text.
            auto rd = std::from_chars(b, e, d);
            if (rd.ec != std::errc() || rd.ptr != e || std::isnan(d) || std::isinf(d)) {
                return ctx.interner.cell(v, col);
            }
            if (!is_date) {
                return Cell::number(d);
            }
        }
    } else {
        auto r = std::from_chars(b, e, d);
        if (r.ec != std::errc() || r.ptr != e || std::isnan(d) || std::isinf(d)) {
            return ctx.interner.cell(v, col);
        }
        if (!is_date) {
            return Cell::number(d);
        }
    }
    auto micros = excel_serial_micros(d, ctx.date1904);
    if (!micros) {
        return floaty ? Cell::number(d) : Cell::integer(static_cast<std::int64_t>(d));
    }
    return Cell::date_time(*micros);
}

Cell finish_cell(CellType type, std::string_view v, bool have_value, bool is_date, long col,
                 const SheetContext& ctx) {
    if (!have_value) {
        return Cell();
    }
    switch (type) {
        case CellType::Shared: {
            std::size_t idx = 0;
            std::string_view s = trim(v);
            auto r = std::from_chars(s.data(), s.data() + s.size(), idx);
            if (r.ec != std::errc() || r.ptr != s.data() + s.size() || s.empty() || idx >= ctx.sst.size()) {
                return Cell();  // an index outside the table reads as an empty cell
            }
            return Cell::shared_text(ctx.sst[idx]);
        }
        case CellType::Inline:
        case CellType::Str:
        case CellType::Error:
            return ctx.interner.cell(v, col);
        case CellType::Bool: {
            std::string_view s = trim(v);
            if (s == "1" || s == "true" || s == "TRUE") {
                return Cell::boolean(true);
            }
            if (s == "0" || s == "false" || s == "FALSE") {
                return Cell::boolean(false);
            }
            return Cell();
        }
        case CellType::Date: {
            auto m = iso_micros(trim(v));
            return m ? Cell::date_time(*m) : ctx.interner.cell(v, col);
        }
        case CellType::Number:
            return number_cell(v, is_date, col, ctx);
    }
    return Cell();
}

// The sheet elements the reader acts on, told apart by length and first letters without
// string comparisons in the hot loop.
enum class El : std::uint8_t { Other, C, V, T, Is, Row, RPh, SheetData, Dimension };

El classify(std::string_view n) {
    switch (n.size()) {
        case 1:
            return n[0] == 'c' ? El::C : n[0] == 'v' ? El::V : n[0] == 't' ? El::T : El::Other;
        case 2:
            return n[0] == 'i' && n[1] == 's' ? El::Is : El::Other;
        case 3:
            if (n[0] == 'r' && n[1] == 'o' && n[2] == 'w') {
                return El::Row;
            }
            return n[0] == 'r' && n[1] == 'P' && n[2] == 'h' ? El::RPh : El::Other;
        case 9:
            if (n == "sheetData") {
                return El::SheetData;
            }
            return n == "dimension" ? El::Dimension : El::Other;
        default:
            return El::Other;
    }
}

// Reads one worksheet part into rows through the row limiter.
//
// Two paths share one state. The general path takes the scanner's tokens one at a time and copes
// with anything: prefixes, comments, rich text, CDATA, a cell cut off by the end of a block. The
// fast path reads the shapes writers emit for nearly every row and cell straight from the
// inflated bytes, without tokens or copies:
//     <row ...>   </row>   <c .../>   <c ...></c>
//     <c ...>[<f ...>..</f> or <f .../>]<v>..</v></c>   <c ...><is><t ...>..</t></is></c>
// A fast cell is taken only once it has been read through its </c>. At anything else the fast
// path stops at the start of that element and leaves it to the general path, so both give the
// same cells and the fast path never needs to undo anything.
class SheetReader {
public:
    explicit SheetReader(const SheetContext& ctx) : ctx_(ctx) {}

    // The rows of the part; nullopt when it is damaged (the sheet is then dropped).
    std::optional<std::vector<Row>> read(XmlScanner& sc);

private:
    void start_row(std::string_view attrs, bool empty);
    void end_row();
    void start_cell(std::string_view attrs, bool empty);
    void end_cell(std::string_view value);
    void on_token(const XmlToken& t);
    std::size_t fast(std::string_view buf);
    const char* fast_row(const char* p, const char* end);
    const char* fast_cell(const char* p, const char* end);

    const SheetContext& ctx_;
    RowLimiter lim_;
    Row cur_;
    std::string value_;    // text of the current cell on the general path
    std::string decoded_;  // a fast cell's text when it holds references
    bool saw_sheet_data_ = false;
    bool in_sheet_data_ = false;
    bool in_row_ = false;
    bool in_cell_ = false;
    bool capture_ = false;  // inside <v>, or a <t> of an inline string
    bool in_is_ = false;
    int in_rph_ = 0;
    bool have_value_ = false;
    CellType ctype_ = CellType::Number;
    bool cdate_ = false;
    long ccol_ = -1;
    long last_col_ = -1;
    std::uint64_t row_count_ = 0;  // rows delivered so far (including filled gaps)
    bool stop_ = false;
};

// The characters that end a tag name, as the scanner sees them.
bool ends_name(char c) { return c == ' ' || c == '>' || c == '/' || c == '\t' || c == '\n' || c == '\r'; }

// True when the literal `lit` starts at `s` and fits before `end`; compared inline (the
// literals are a few bytes, a library call would cost more than the comparison).
template <std::size_t N>
bool starts_with(const char* s, const char* end, const char (&lit)[N]) {
    if (end - s < static_cast<std::ptrdiff_t>(N - 1)) {
        return false;
    }
    for (std::size_t i = 0; i + 1 < N; ++i) {
        if (s[i] != lit[i]) {
            return false;
        }
    }
    return true;
}

void SheetReader::end_row() {
    Row r(std::make_move_iterator(cur_.begin()), std::make_move_iterator(cur_.end()));
    cur_.clear();
    std::uint64_t n = r.size();
    ctx_.cells_left -= std::min(ctx_.cells_left, n);
    ++row_count_;
    if (!lim_.push(std::move(r)) || ctx_.cells_left == 0) {
        stop_ = true;
    }
}

void SheetReader::start_row(std::string_view attrs, bool empty) {
    if (in_row_) {
        end_row();  // an unclosed row before this one
        if (stop_) {
            return;
        }
    }
    std::uint64_t r = 0;
    xml_each_attr(attrs, [&](std::string_view an, std::string_view av) {
        if (an.size() == 1 && an[0] == 'r') {
            auto res = std::from_chars(av.data(), av.data() + av.size(), r);
            if (res.ec != std::errc()) {
                r = 0;
            }
        }
    });
    // Rows the file skips come back as empty rows so that indexes match the sheet; a number at
    // or below the rows already read means "the next row".
    while (r > row_count_ + 1 && !stop_) {
        cur_.clear();
        end_row();
    }
    if (stop_) {
        return;
    }
    cur_.clear();
    last_col_ = -1;
    if (empty) {
        end_row();
    } else {
        in_row_ = true;
    }
}

void SheetReader::start_cell(std::string_view attrs, bool empty) {
    long col = -2;
    ctype_ = CellType::Number;
    cdate_ = false;
    xml_each_attr(attrs, [&](std::string_view an, std::string_view av) {
        if (an.size() != 1) {
            return;
        }
        if (an[0] == 'r') {
            col = column_of(av);
        } else if (an[0] == 't') {
            ctype_ = cell_type(av);
        } else if (an[0] == 's') {
            // The style index: its leading digits (saturating: any huge index is out of range).
            std::size_t si = 0;
            std::size_t i = 0;
            for (; i < av.size() && av[i] >= '0' && av[i] <= '9'; ++i) {
                si = si < (1u << 30) ? si * 10 + static_cast<std::size_t>(av[i] - '0') : si;
            }
            cdate_ = i > 0 && si < ctx_.date_xf.size() && ctx_.date_xf[si] != 0;
        }
    });
    if (col == -2) {
        col = last_col_ + 1;  // no reference: the next column
    }
    if (col >= static_cast<long>(MAX_COLUMNS)) {
        col = -1;
    }
    if (col >= 0) {
        last_col_ = col;
    }
    ccol_ = col;
    value_.clear();
    have_value_ = false;
    in_is_ = false;
    in_rph_ = 0;
    if (empty) {
        if (col >= 0 && static_cast<std::size_t>(col) >= cur_.size()) {
            cur_.resize(static_cast<std::size_t>(col) + 1);
        }
    } else {
        in_cell_ = true;
    }
}

void SheetReader::end_cell(std::string_view value) {
    if (in_cell_ && ccol_ >= 0) {
        auto col = static_cast<std::size_t>(ccol_);
        Cell c = finish_cell(ctype_, value, have_value_, cdate_, ccol_, ctx_);
        if (col == cur_.size()) {
            cur_.push_back(std::move(c));
        } else {
            if (col > cur_.size()) {
                cur_.resize(col + 1);
            }
            cur_[col] = std::move(c);
        }
    }
    in_cell_ = false;
    capture_ = false;
}

// "<row" and its attributes; nullptr when the tag is something else or runs past `end`.
const char* SheetReader::fast_row(const char* p, const char* end) {
    if (!starts_with(p, end, "<row") || end - p < 5 || !ends_name(p[4])) {
        return nullptr;
    }
    const char* name_end = p + 4;
    const char* q = find_byte(name_end, end, '>');
    if (q == nullptr) {
        return nullptr;
    }
    bool empty = q[-1] == '/' && q > name_end;
    start_row(std::string_view(name_end, static_cast<std::size_t>((empty ? q - 1 : q) - name_end)), empty);
    return q + 1;
}

// One whole cell of the common shapes, taken into the row; nullptr (nothing taken) when the
// cell is anything else or runs past `end`.
const char* SheetReader::fast_cell(const char* p, const char* end) {
    if (end - p < 3 || !ends_name(p[2])) {
        return nullptr;
    }
    const char* name_end = p + 2;
    const char* q = find_byte(name_end, end, '>');
    if (q == nullptr) {
        return nullptr;
    }
    bool empty = q[-1] == '/' && q > name_end;
    std::string_view attrs(name_end, static_cast<std::size_t>((empty ? q - 1 : q) - name_end));
    if (empty) {
        start_cell(attrs, true);
        return q + 1;
    }
    auto find_lt = [end](const char* from) { return find_byte(from, end, '<'); };
    // Children up to </c>: at most one value (<v> or an inline string of one <t>), formulas
    // skipped; text between children is ignored on both paths.
    bool have_value = false;
    std::string_view raw;
    const char* s = q + 1;
    for (;;) {
        s = find_lt(s);
        if (s == nullptr || end - s < 4) {
            return nullptr;
        }
        if (s[1] == '/') {
            if (s[2] != 'c' || s[3] != '>') {
                return nullptr;
            }
            s += 4;
            break;
        }
        if (s[1] == 'v' && s[2] == '>' && !have_value) {
            const char* e = find_lt(s + 3);
            if (e == nullptr || !starts_with(e, end, "</v>")) {
                return nullptr;
            }
            raw = std::string_view(s + 3, static_cast<std::size_t>(e - s - 3));
            have_value = true;
            s = e + 4;
        } else if (starts_with(s, end, "<is><t") && !have_value) {
            const char* t_name_end = s + 6;
            if (t_name_end >= end || !ends_name(*t_name_end)) {
                return nullptr;
            }
            const char* tq = find_byte(t_name_end, end, '>');
            if (tq == nullptr || tq[-1] == '/') {
                return nullptr;
            }
            const char* e = find_lt(tq + 1);
            if (e == nullptr || !starts_with(e, end, "</t></is>")) {
                return nullptr;
            }
            raw = std::string_view(tq + 1, static_cast<std::size_t>(e - tq - 1));
            have_value = true;
            s = e + 9;
        } else if (s[1] == 'f' && ends_name(s[2])) {
            const char* fq = find_byte(s + 2, end, '>');
            if (fq == nullptr) {
                return nullptr;
            }
            if (fq[-1] == '/' && fq > s + 2) {
                s = fq + 1;
                continue;
            }
            const char* e = find_lt(fq + 1);
            if (e == nullptr || !starts_with(e, end, "</f>")) {
                return nullptr;
            }
            s = e + 4;
        } else {
            return nullptr;
        }
    }
    start_cell(attrs, false);
    have_value_ = have_value;
    if (raw.size() > MAX_CELL_TEXT || find_byte(raw.data(), raw.data() + raw.size(), '&') != nullptr ||
        find_byte(raw.data(), raw.data() + raw.size(), '\r') != nullptr) {
        decoded_.clear();
        append_raw(decoded_, raw, MAX_CELL_TEXT);
        raw = decoded_;
    }
    end_cell(raw);
    return s;
}

// Takes rows and cells from the front of `buf` while they have the common shapes; returns the
// bytes used. Runs only between cells, where text is ignored.
std::size_t SheetReader::fast(std::string_view buf) {
    const char* const begin = buf.data();
    const char* const end = begin + buf.size();
    const char* p = begin;
    while (end - p >= 2 && !stop_) {
        if (*p != '<') {
            const char* lt = find_byte(p, end, '<');
            if (lt == nullptr) {
                break;
            }
            p = lt;
            continue;
        }
        const char* next = nullptr;
        if (p[1] == 'c') {
            next = in_row_ ? fast_cell(p, end) : nullptr;
        } else if (p[1] == 'r') {
            next = fast_row(p, end);
        } else if (starts_with(p, end, "</row>")) {
            if (in_row_) {
                end_row();
            }
            in_row_ = false;
            next = p + 6;
        }
        if (next == nullptr) {
            break;
        }
        p = next;
    }
    return static_cast<std::size_t>(p - begin);
}

// The general path: one token of any kind.
void SheetReader::on_token(const XmlToken& t) {
    if (t.kind == XmlTok::Text || t.kind == XmlTok::CData) {
        if (capture_ && in_rph_ == 0) {
            append_text(value_, t, MAX_CELL_TEXT);
        }
        return;
    }
    El el = classify(t.name);
    if (t.kind == XmlTok::End) {
        switch (el) {
            case El::C:
                end_cell(value_);
                break;
            case El::V:
            case El::T:
                capture_ = false;
                break;
            case El::Is:
                in_is_ = false;
                break;
            case El::RPh:
                in_rph_ = std::max(0, in_rph_ - 1);
                break;
            case El::Row:
                if (in_row_) {
                    end_row();
                }
                in_row_ = false;
                break;
            case El::SheetData:
                stop_ = true;
                break;
            default:
                break;
        }
        return;
    }
    bool empty = t.kind == XmlTok::Empty;
    if (in_sheet_data_) {
        switch (el) {
            case El::C:
                if (in_row_) {
                    start_cell(t.attrs, empty);
                }
                break;
            case El::V:
                if (in_cell_) {
                    capture_ = !empty && in_rph_ == 0 && !in_is_;
                    have_value_ = true;
                    value_.clear();
                }
                break;
            case El::Is:
                if (in_cell_) {
                    in_is_ = !empty;
                    have_value_ = true;
                }
                break;
            case El::T:
                if (in_is_) {
                    capture_ = !empty;
                }
                break;
            case El::RPh:
                if (!empty) {
                    ++in_rph_;
                }
                break;
            case El::Row:
                start_row(t.attrs, empty);
                break;
            default:
                break;
        }
    } else if (el == El::SheetData) {
        if (empty || saw_sheet_data_) {
            stop_ = true;
            return;
        }
        saw_sheet_data_ = true;
        in_sheet_data_ = true;
    } else if (el == El::Dimension) {
        std::string_view ref;
        if (xml_attr(t.attrs, "ref", ref)) {
            std::int64_t cells = declared_cells(ref);
            if (cells > DECLARE_ALERT) {
                record_declared_size(ctx_.path, cells);
            }
            // Room for the declared rows up front saves growing the list row by row; a sheet
            // that declares more than it holds gives the room back when it is finished.
            std::uint64_t rows = declared_extent(ref).rows;
            if (lim_.rows.empty() && rows > 1) {
                lim_.rows.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(rows, MAX_ROWS)));
            }
        }
    }
}

std::optional<std::vector<Row>> SheetReader::read(XmlScanner& sc) {
    while (!stop_) {
        if (in_sheet_data_ && !in_cell_ && !capture_) {
            sc.consume(fast(sc.pending()));
            if (stop_) {
                break;
            }
        }
        XmlToken t = sc.next();
        if (t.kind == XmlTok::Eof) {
            break;
        }
        if (t.kind == XmlTok::Error) {
            return std::nullopt;
        }
        on_token(t);
    }
    if (in_row_ && !stop_) {
        end_row();
    }
    return lim_.finish();
}

std::optional<std::vector<Row>> read_sheet(const ZipArchive& zip, std::int64_t index, Budget& budget,
                                           const SheetContext& ctx) {
    std::shared_ptr<ZipMemberStream> holder;
    auto feed = open_feed(zip, index, SHEET_XML_LIMIT, budget, holder);
    if (!feed) {
        return std::nullopt;
    }
    XmlScanner sc(*feed, MAX_TOKEN);
    ctx.interner.new_sheet();
    return SheetReader(ctx).read(sc);
}

}  // namespace

// ---- date helpers ---------------------------------------------------------------------------

bool is_builtin_date_format(int id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

bool is_date_format_code(std::string_view code) {
    bool quoted = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        char c = code[i];
        if (quoted) {
            quoted = c != '"';
            continue;
        }
        switch (c) {
            case '"':
                quoted = true;
                break;
            case ';':
                return false;  // only the first section decides
            case '[': {
                std::size_t close = code.find(']', i);
                if (close == std::string_view::npos) {
                    return false;
                }
                i = close;
                break;
            }
            case '\\':
            case '_':
            case '*':
                ++i;  // escaped or padding character
                break;
            case 'y':
            case 'Y':
            case 'm':
            case 'M':
            case 'd':
            case 'D':
            case 'h':
            case 'H':
            case 's':
            case 'S':
                return true;
            default:
                break;
        }
    }
    return false;
}

std::optional<std::int64_t> excel_serial_micros(double serial, bool date1904) {
    if (!(serial > -700000.0 && serial < 2958466.0)) {
        return std::nullopt;
    }
    double day = std::floor(serial);
    double frac = serial - day;
    std::int64_t ms = std::llround(frac * 86400000.0);
    std::int64_t d = static_cast<std::int64_t>(day);
    std::int64_t epoch = date1904 ? days_from_civil(1904, 1, 1) : days_from_civil(1899, 12, 30);
    // The 1900 system counts a 29 February 1900 that never was: serials below 60 lie one day
    // later than their count from 1899-12-30 says (serial 1 is 1900-01-01); 60, the fake day,
    // reads as 1900-02-28. Times of day alone (0 <= serial < 1) land on 1899-12-31, as the common
    // readers put them, so exports compare equal across tools.
    if (!date1904 && serial >= 0 && serial < 60) {
        d += 1;
    }
    std::int64_t micros = (epoch + d) * 86400000000LL + ms * 1000;
    std::int64_t lo = static_cast<std::int64_t>(days_from_civil(1, 1, 1)) * 86400000000LL;
    std::int64_t hi = static_cast<std::int64_t>(days_from_civil(10000, 1, 1)) * 86400000000LL;
    if (micros < lo || micros >= hi) {
        return std::nullopt;
    }
    return micros;
}

// ---- the reader -----------------------------------------------------------------------------

SheetList _read_xlsx_bytes(std::string_view bytes, const std::string& path) {
    SheetList out;
    try {
        auto zip = ZipArchive::open(bytes);
        if (!zip) {
            return out;
        }
        // The main part from the package relationships; writers that omit them use the usual name.
        std::string wb_part = "xl/workbook.xml";
        for (const Rel& r : read_rels(*zip, "")) {
            if (type_is(r.type, "officeDocument") && zip->find(r.target) >= 0) {
                wb_part = r.target;
                break;
            }
        }
        auto wb_xml = zip->read(zip->find(wb_part), SMALL_PART_LIMIT);
        WorkbookInfo wb;
        if (!wb_xml || !parse_workbook(*wb_xml, wb)) {
            return out;
        }
        std::vector<Rel> rels = read_rels(*zip, wb_part);
        std::string base = dir_of(wb_part);
        auto target_of = [&](std::string_view kind, const char* fallback) {
            for (const Rel& r : rels) {
                if (type_is(r.type, kind)) {
                    return r.target;
                }
            }
            return resolve_target(base, fallback);
        };

        // A stylesheet that cannot be read costs only the date formats.
        std::vector<std::uint8_t> date_xf;
        if (auto styles = zip->read(zip->find(target_of("styles", "styles.xml")), SMALL_PART_LIMIT)) {
            bool ok = false;
            date_xf = parse_date_styles(*styles, ok);
        }

        Budget budget;
        std::vector<SharedText> sst;
        std::int64_t sst_index = zip->find(target_of("sharedStrings", "sharedStrings.xml"));
        if (sst_index >= 0) {
            bool over = false;
            sst = read_shared_strings(*zip, sst_index, budget, over);
            if (over) {
                // Cells would point past the cut: the workbook is refused rather than read wrong.
                note_read_problem("共享字符串表超过 " + std::to_string(MAX_SHARED_STRINGS / 10000) +
                                  " 万条或 512 MB 的上限，不像正常导出的表格，已拒绝读取");
                return SheetList();
            }
        }

        Interner interner;
        std::uint64_t cells_left = MAX_WORKBOOK_CELLS;
        SheetContext ctx{sst, date_xf, wb.date1904, interner, path, cells_left};
        for (const SheetEntry& e : wb.sheets) {
            if (!e.visible) {
                continue;
            }
            const Rel* rel = nullptr;
            for (const Rel& r : rels) {
                if (r.id == e.rid) {
                    rel = &r;
                    break;
                }
            }
            // Chart, dialog and macro sheets hold no cells: they are dropped like damaged ones.
            if (rel == nullptr || !type_is(rel->type, "worksheet")) {
                continue;
            }
            std::int64_t idx = zip->find(rel->target);
            if (idx < 0 || cells_left == 0) {
                continue;
            }
            auto rows = read_sheet(*zip, idx, budget, ctx);
            if (rows) {
                out.push_back(Sheet{e.name, std::move(*rows), wb.date1904});
            }
        }
    } catch (const std::exception&) {
        // Out of memory or a thread that could not start: an unreadable workbook.
        return SheetList();
    }
    return out;
}

namespace {

// The whole file in one buffer. On Linux a large one is mapped with transparent huge pages where
// the system allows them: filled a 4 KB page at a time, a 20 MB buffer costs about as much in
// page faults as inflating its sheets.
class FileBuffer {
public:
    explicit FileBuffer(std::size_t size) : size_(size) {
#if defined(__linux__)
        constexpr std::size_t HUGE_PAGE = 2u << 20;
        if (size >= HUGE_PAGE) {
            std::size_t len = (size + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE + HUGE_PAGE;  // room to align the start
            void* m = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (m != MAP_FAILED) {
                map_ = m;
                map_len_ = len;
                auto at = (reinterpret_cast<std::uintptr_t>(m) + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
                data_ = reinterpret_cast<char*>(at);
                madvise(data_, len - (at - reinterpret_cast<std::uintptr_t>(m)), MADV_HUGEPAGE);  // a hint only
                return;
            }
        }
#endif
        // Uninitialised: the whole file is read over it at once.
        heap_.reset(new (std::nothrow) char[size]);
        data_ = heap_.get();
    }
    ~FileBuffer() {
#if defined(__linux__)
        if (map_ != nullptr) {
            munmap(map_, map_len_);
        }
#endif
    }
    FileBuffer(const FileBuffer&) = delete;
    FileBuffer& operator=(const FileBuffer&) = delete;

    char* data() const { return data_; }  // nullptr when no memory could be had
    std::size_t size() const { return size_; }

private:
    std::size_t size_;
    char* data_ = nullptr;
    void* map_ = nullptr;
    std::size_t map_len_ = 0;
    std::unique_ptr<char[]> heap_;
};

}  // namespace

SheetList _read_xlsx(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {};
    }
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size <= 0) {
        return {};
    }
    in.seekg(0, std::ios::beg);
    FileBuffer bytes(static_cast<std::size_t>(size));
    if (bytes.data() == nullptr || !in.read(bytes.data(), size)) {
        return {};
    }
    return _read_xlsx_bytes(std::string_view(bytes.data(), bytes.size()), path);
}

}  // namespace suiheng::intake
