#include "recognition/entity.h"

#include <algorithm>

#include "base/case_map.h"
#include "base/utf8.h"
#include "recognition/mapper.h"

namespace suiheng::recognition {

// Order matters because the first matching ending is cut: "股份有限公司" is tried before "有限公司", so
// "华盛股份有限公司" loses the whole ending instead of becoming "华盛股份". "集团有限公司" is reached in two passes
// anyway: "有限公司" goes first, then "集团".
const std::vector<std::string_view> ORG_SUFFIX = {
    "股份有限公司", "有限责任公司", "有限合伙企业", "有限公司", "集团有限公司", "集团",   "总公司", "分公司",
    "经营部",       "商贸行",       "贸易行",       "商行",     "研究院",       "研究所", "事务所", "合伙企业",
    "个体工商户",   "总厂",         "工厂",         "厂",       "中心",         "公司",
};

const std::vector<std::string_view> REGION_HINT = {"省", "市", "区", "县", "州", "国"};

const std::vector<std::string_view> REGION_SET = {
    "北京", "上海", "天津", "重庆", "中国", "广东", "广州",   "深圳", "佛山", "顺德", "东莞", "珠海", "中山",
    "江苏", "苏州", "南京", "无锡", "常州", "南通", "张家港", "太仓", "昆山", "浙江", "杭州", "宁波", "温州",
    "嘉兴", "绍兴", "安徽", "合肥", "芜湖", "宣城", "山东",   "青岛", "济南", "河北", "河南", "湖北", "武汉",
    "湖南", "四川", "成都", "福建", "厦门", "江西", "辽宁",   "大连", "陕西", "西安", "香港", "台湾",
};

// Checked against the bracket-free, space-free core in is_entity, as a prefix always and as a
// substring only for short names.
const std::vector<std::string_view> NON_ENTITY = {"其他", "合计", "小计", "总计", "未知",
                                                  "空白", "汇总", "以上", "其它"};

namespace {

// Only these full-width forms are searched for in drop_remark, so the input must have gone through
// unify_brackets first.
constexpr std::string_view OPEN = "（";
constexpr std::string_view CLOSE = "）";

bool contains(std::string_view hay, std::string_view needle) {
    return hay.find(needle) != std::string_view::npos;
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// ASCII round brackets and 【】 become full-width round brackets, so "(原名)" and "【原名】"
// compare equal to "（原名）".
std::string unify_brackets(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t start = i;
        char32_t cp = utf8_next(s, i);
        if (cp == U'(' || cp == U'【') {
            out += OPEN;
        } else if (cp == U')' || cp == U'】') {
            out += CLOSE;
        } else {
            out.append(s.substr(start, i - start));
        }
    }
    return out;
}

// `s` without the code points for which `drop` holds.
template <class Pred>
std::string remove_if_cp(std::string_view s, Pred drop) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t start = i;
        char32_t cp = utf8_next(s, i);
        if (!drop(cp)) {
            out.append(s.substr(start, i - start));
        }
    }
    return out;
}

std::string remove_white(std::string_view s) {
    return remove_if_cp(s, [](char32_t cp) { return is_white(cp); });
}

// Letters whose upper case is two or three letters ("straße" and "STRASSE" are one name).
std::string_view long_upper(char32_t cp) {
    switch (cp) {
        case 0xDF:
            return "SS";
        case 0x149:
            return "\u02BCN";
        case 0x1F0:
            return "J\u030C";
        case 0x1E96:
            return "H\u0331";
        case 0x1E97:
            return "T\u0308";
        case 0x1E98:
            return "W\u030A";
        case 0x1E99:
            return "Y\u030A";
        case 0x1E9A:
            return "A\u02BE";
        case 0xFB00:
            return "FF";
        case 0xFB01:
            return "FI";
        case 0xFB02:
            return "FL";
        case 0xFB03:
            return "FFI";
        case 0xFB04:
            return "FFL";
        case 0xFB05:
        case 0xFB06:
            return "ST";
        default:
            return {};
    }
}

// Upper case of every letter, not only Latin ones: a supplier written in Cyrillic or Greek in one
// table and in capitals in another is still one company. One-letter forms come from the system's
// character tables (upper_code_point).
std::string upper(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        char32_t cp = utf8_next(s, i);
        // ASCII letters are mapped directly, and other ASCII is kept unchanged, so only non-ASCII
        // code points reach the lookup tables.
        if (cp >= U'a' && cp <= U'z') {
            cp -= 0x20;
        } else if (cp < 0x80) {
            // unchanged
        } else if (std::string_view two = long_upper(cp); !two.empty()) {
            out += two;
            // The multi-letter form has already been appended, so the single code point append
            // below must be skipped.
            continue;
        } else {
            cp = upper_code_point(cp);
        }
        utf8_append(out, cp);
    }
    return out;
}

bool is_region(std::string_view inner) {
    std::string_view t = trim_white(inner);
    if (t.empty()) {
        return false;
    }
    // Any known region name inside the bracket counts, so "佛山顺德" matches "佛山" and "顺德".
    for (std::string_view r : REGION_SET) {
        if (t == r || contains(t, r)) {
            return true;
        }
    }
    // Otherwise an administrative ending is enough: "广东省", "南山区" and "某某县" count as regions.
    return std::any_of(REGION_HINT.begin(), REGION_HINT.end(), [&](std::string_view h) { return ends_with(t, h); });
}

// Drops a trailing "（…）" (no brackets inside) unless it names a region.
std::string drop_remark(const std::string& s) {
    if (!ends_with(s, CLOSE)) {
        return s;
    }
    std::size_t body_end = s.size() - CLOSE.size();
    // Finds the last "（" at or before the closing bracket, so only the final bracket pair is
    // considered.
    std::size_t open = s.rfind(OPEN, body_end);
    if (open == std::string::npos || open + OPEN.size() > body_end) {
        return s;
    }
    std::string_view inner = std::string_view(s).substr(open + OPEN.size(), body_end - open - OPEN.size());
    // A "）" inside the span means nested brackets, which are kept whole. An empty "（）" is not a
    // region and is dropped.
    if (contains(inner, CLOSE) || is_region(inner)) {
        return s;
    }
    // "华盛（原名）" becomes "华盛", while "华盛（佛山）" is returned unchanged.
    return s.substr(0, open);
}

// Removes legal-form endings until none applies; a name is never reduced to nothing.
std::string drop_suffixes(std::string s) {
    bool changed = true;
    while (changed) {
        changed = false;
        for (std::string_view suf : ORG_SUFFIX) {
            // The strict size test keeps a name that is only an ending: "有限公司" stays "有限公司" rather
            // than becoming "".
            if (s.size() > suf.size() && ends_with(s, suf)) {
                s.resize(s.size() - suf.size());
                changed = true;
                // Restart from the first ending after each cut, so stacked endings peel off one at
                // a time.
                break;
            }
        }
    }
    return s;
}

// Whether a cell counts as "no value": null, empty text, a zero number or false.
bool is_blank_value(const Cell& c) {
    switch (c.kind()) {
        case CellKind::Null:
            return true;
        case CellKind::Int:
        case CellKind::Bool:
            return c.as_int() == 0;
        case CellKind::Float:
            return c.as_double() == 0.0;
        // A decimal counts as blank when its text holds only signs, zeros and points, as in
        // "-0.00" or "0".
        case CellKind::Decimal: {
            std::string_view t = c.text_view();
            return !t.empty() && t.find_first_not_of("+-0.") == std::string_view::npos;
        }
        default:
            return false;
    }
}

}  // namespace

bool is_entity(std::string_view name) {
    std::string_view t = trim_white(name);
    if (t.empty()) {
        return false;
    }
    // Brackets and white space are ignored, so "（其他）" and "其 他" are tested as "其他".
    std::string core = remove_if_cp(unify_brackets(t), [](char32_t cp) {
        return cp == U'（' || cp == U'）' || cp == U'(' || cp == U')' || is_white(cp);
    });
    if (core.empty()) {
        return false;
    }
    // Any name that starts with a placeholder word is rejected, however long, as in "其他应付款".
    for (std::string_view w : NON_ENTITY) {
        if (core.starts_with(w)) {
            return false;
        }
    }
    // Short names are also rejected when the word appears anywhere ("华东合计"), while a long real
    // name containing "以上" survives.
    if (char_length(core) <= 10) {
        for (std::string_view w : NON_ENTITY) {
            if (contains(core, w)) {
                return false;
            }
        }
    }
    return true;
}

bool is_entity(const Cell& name) {
    if (is_blank_value(name)) {
        return false;
    }
    return is_entity(cell_text(name));
}

std::string canonical(std::string_view name) {
    std::string s = unify_brackets(trim_white(name));
    std::size_t cut = s.size();
    // find returns npos for an absent mark, so min keeps the full length unless a mark occurs. For
    // example, "华盛贸易*重点" is cut to "华盛贸易".
    for (std::string_view mark : {std::string_view("★"), std::string_view("☆"), std::string_view("*")}) {
        cut = std::min(cut, s.find(mark));
    }
    s.resize(cut);
    return remove_white(trim_white(s));
}

std::string canonical(const Cell& name) {
    return name.is_null() ? std::string() : canonical(cell_text(name));
}

std::string entity_key(std::string_view name) {
    std::string s = drop_remark(canonical(name));
    // The remark is dropped again after the endings go, so "华盛贸易（备注）有限公司" reaches "华盛贸易" and
    // "华盛贸易（佛山）有限公司" keeps "（佛山）".
    s = drop_remark(drop_suffixes(std::move(s)));
    return upper(s);
}

std::string entity_key(const Cell& name) {
    return name.is_null() ? std::string() : entity_key(cell_text(name));
}

std::optional<std::size_t> Entity::record_in(std::string_view table) const {
    for (const auto& [t, idx] : in) {
        if (t == table) {
            return idx;
        }
    }
    return std::nullopt;
}

const Entity* EntityIndex::find(std::string_view key) const {
    auto it = positions.find(std::string(key));
    // The pointer points into entries, so it stays valid only while entries is not resized.
    return it == positions.end() ? nullptr : &entries[it->second].second;
}

EntityIndex link_tables(const std::vector<NamedTable>& tables) {
    EntityIndex index;
    std::unordered_map<std::string, std::size_t>& pos = index.positions;
    for (const NamedTable& table : tables) {
        for (std::size_t i = 0; i < table.names.size(); ++i) {
            const std::optional<Cell>& name = table.names[i];
            if (!name || !is_entity(*name)) {
                continue;
            }
            std::string display = canonical(*name);
            std::string key = entity_key(*name);
            // A name can pass is_entity and still give an empty key, as "★重点" does once canonical
            // cuts at the star, so such records are skipped.
            if (key.empty()) {
                continue;
            }
            // The slot number is the entries size before the push, so positions and entries stay
            // aligned only if a fresh key is always pushed right away.
            auto [it, fresh] = pos.try_emplace(key, index.entries.size());
            if (fresh) {
                index.entries.push_back({key, Entity{display, {}, {}}});
            }
            Entity& e = index.entries[it->second].second;
            // Strict comparison keeps the earliest display when lengths tie. "华盛" followed by
            // "华盛贸易有限公司" shows the longer one.
            if (char_length(display) > char_length(e.display)) {
                e.display = display;
            }
            // in and tables grow together, so a company's second record in the same table leaves
            // both untouched.
            if (!e.record_in(table.table)) {
                e.in.emplace_back(table.table, i);
                e.tables.push_back(table.table);
            }
        }
    }
    return index;
}

}  // namespace suiheng::recognition
