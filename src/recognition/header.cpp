// Header row detection and two-row headers.

#include "recognition/header.h"

#include <algorithm>

#include "recognition/adapters.h"
#include "recognition/mapper.h"

namespace suiheng::recognition {

namespace {

bool is_num_or_date(const Cell& c) {
    std::optional<Kind> k = _celltype(c);
    return k && (*k == Kind::Num || *k == Kind::Date);
}

bool is_blank(const Cell& c) {
    return c.is_empty() || trim_white(cell_text(c)).empty();
}

// Trimmed cell text; "" for null.
std::string trimmed_text(const Cell& c) {
    if (c.kind() == CellKind::Text) {
        return std::string(trim_white(c.text_view()));
    }
    return std::string(trim_white(cell_text(c)));
}

// Header texts `filled` (an upper row already filled forward) over the row `lower`: the upper text
// followed by the trimmed lower text.
std::vector<std::string> compose_texts(const std::vector<std::string>& filled, const Row& lower) {
    std::size_t n = std::max(filled.size(), lower.size());
    std::vector<std::string> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (i < filled.size()) {
            out[i] = filled[i];
        }
        if (i < lower.size() && !lower[i].is_empty()) {
            out[i] += trimmed_text(lower[i]);
        }
    }
    return out;
}

// Header texts of rows `upper` over `lower`: filled upper text followed by the trimmed lower text.
std::vector<std::string> compose(const Row& upper, const Row& lower) {
    return compose_texts(_ffill(upper), lower);
}

bool is_qual_word(const Cell& c) {
    const std::vector<std::string>& quals = QUAL_();
    return std::find(quals.begin(), quals.end(), _norm(c)) != quals.end();
}

// Texts of a group row over a row of full sub-headers (应发工资 over 基本工资 | 岗位工资 | 绩效, 库龄
// over 30天以内 | 31-60天): a sub-header names its column by itself, a qualifier word (数量, 借方)
// is read after its group, a column merged down both rows keeps the upper text. A blank lower
// cell inside a group carries the sub-header on its left, as a merged lower cell leaves it.
std::vector<std::string> compose_groups(const Row& upper, const Row& lower) {
    const std::vector<std::string> filled = _ffill(upper);
    const std::size_t n = std::max(upper.size(), lower.size());
    std::vector<std::string> out(n);
    std::string last_sub;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string up = i < upper.size() ? trimmed_text(upper[i]) : std::string();
        // A reader drops the empty cells at a row's end: the last group runs on to the right.
        const std::string group = i < filled.size() ? filled[i] : filled.empty() ? std::string() : filled.back();
        const std::string low = i < lower.size() ? trimmed_text(lower[i]) : std::string();
        if (!up.empty()) {
            last_sub.clear();  // a new group starts
        }
        if (!low.empty()) {
            out[i] = is_qual_word(lower[i]) ? group + low : low;
            last_sub = out[i];
        } else if (!up.empty()) {
            out[i] = up;
        } else {
            out[i] = last_sub.empty() ? group : last_sub;
        }
    }
    return out;
}

}  // namespace

bool _is_group_row_pair(const Row& upper, const Row& lower) {
    const std::vector<std::string> filled = _ffill(upper);
    int upper_texts = 0;
    for (const Cell& c : upper) {
        if (is_blank(c)) {
            continue;
        }
        const std::string t = trimmed_text(c);
        // A title or an 编制单位：… line is no group row.
        if (is_num_or_date(c) || char_length(t) > 12 || t.find("：") != std::string::npos ||
            t.find(':') != std::string::npos) {
            return false;
        }
        ++upper_texts;
    }
    bool spanned = false;      // a lower text under a group's continuation
    bool merged_down = false;  // an upper text over a blank lower cell
    int lower_texts = 0;
    const std::size_t n = std::max(upper.size(), lower.size());
    for (std::size_t i = 0; i < n; ++i) {
        const bool up = i < upper.size() && !is_blank(upper[i]);
        const bool low = i < lower.size() && !is_blank(lower[i]);
        if (low) {
            if (is_num_or_date(lower[i]) || char_length(trimmed_text(lower[i])) > 12) {
                return false;
            }
            // The last group runs on past the upper row's end (its empty cells are not kept).
            if (filled.empty() || (i < filled.size() ? filled[i] : filled.back()).empty()) {
                return false;  // a sub-header needs a group above it
            }
            ++lower_texts;
            spanned = spanned || !up;
        } else if (up) {
            merged_down = true;
        }
    }
    return upper_texts >= 2 && lower_texts >= 2 && spanned && merged_down;
}

int _alias_hits(const Row& row) {
    const std::vector<std::string>& pool = ALL_();
    int hits = 0;
    for (const Cell& c : row) {
        std::string n = _norm(c);
        if (n.empty()) {
            continue;
        }
        for (const std::string& a : pool) {
            if (a.size() >= n.size() ? a.find(n) != std::string::npos : n.find(a) != std::string::npos) {
                ++hits;
                break;
            }
        }
    }
    return hits;
}

int _headerish(const Row& row) {
    int filled = 0;
    int short_texts = 0;
    int long_texts = 0;
    int typed = 0;
    for (const Cell& c : row) {
        if (c.is_empty()) {
            continue;
        }
        ++filled;
        std::optional<Kind> k = _celltype(c);
        if (k == Kind::Text) {
            std::size_t len = char_length(trim_white(c.text_view()));
            if (len >= 1 && len <= 10) {
                ++short_texts;
            }
        } else if (k) {
            ++typed;
        }
        if (char_length(cell_text(c)) > 16) {
            ++long_texts;
        }
    }
    if (filled < 3) {
        return -5;
    }
    return short_texts - 2 * long_texts - typed;
}

int _data_below(const std::vector<Row>& rows, std::size_t i) {
    int n = 0;
    for (std::size_t r = i + 1; r <= i + 3 && r < rows.size(); ++r) {
        for (const Cell& c : rows[r]) {
            if (is_num_or_date(c)) {
                ++n;
            }
        }
    }
    return n;
}

int detect_header(const std::vector<Row>& rows, int max_rows) {
    const std::size_t limit = std::min(rows.size(), static_cast<std::size_t>(std::max(max_rows, 0)));
    int best = -1;
    int best_score = 0;
    for (std::size_t i = 0; i < limit; ++i) {
        int score = 3 * _alias_hits(rows[i]) + _headerish(rows[i]) + std::min(_data_below(rows, i), 6);
        if (score > best_score) {
            best_score = score;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// An aging bucket as a lower header row names it: "30天以内", "31-60天", "180天以上", "1-2年".
static bool aging_bucket(std::string_view t) {
    bool digit = false;
    for (char ch : t) {
        digit = digit || (ch >= '0' && ch <= '9');
    }
    const bool unit = t.find("天") != std::string_view::npos || t.find("日") != std::string_view::npos ||
                      t.find("月") != std::string_view::npos || t.find("年") != std::string_view::npos;
    const bool range = t.find("以内") != std::string_view::npos || t.find("以上") != std::string_view::npos ||
                       t.find("以下") != std::string_view::npos || t.find('-') != std::string_view::npos ||
                       t.find("—") != std::string_view::npos || t.find("～") != std::string_view::npos ||
                       t.find('~') != std::string_view::npos || t.find("至") != std::string_view::npos;
    return digit && unit && range && char_length(t) <= 12;
}

bool _is_aging_bucket(std::string_view text) {
    return aging_bucket(trim_white(text));
}

bool _is_qual_row(const Row& row) {
    // An ERP's lower row also splits an amount by tax (销售 over 数量/无税单价/无税金额/税额/含税金额).
    // These words make a whole header row too (an invoice list has 税率, 税额, 价税合计), so they
    // count only in a row made of nothing else.
    static const std::vector<std::string> TAX_SIDES = {"税额",     "税率",     "无税单价",   "无税金额",  "含税单价",
                                                       "含税金额", "不含税单价", "不含税金额", "价税合计"};
    const std::vector<std::string>& quals = QUAL_();
    int filled = 0;
    int qual = 0;
    int tax = 0;
    for (const Cell& c : row) {
        if (is_blank(c)) {
            continue;
        }
        ++filled;
        const std::string n = _norm(c);
        if (std::find(quals.begin(), quals.end(), n) != quals.end()) {
            ++qual;
        } else if (std::find(TAX_SIDES.begin(), TAX_SIDES.end(), n) != TAX_SIDES.end()) {
            ++tax;
        }
    }
    return filled >= 2 && ((qual >= 2 && 2 * qual >= filled) || (qual >= 1 && qual + tax == filled));
}

std::vector<std::string> _ffill_texts(std::vector<std::string> texts) {
    std::string last;
    for (std::string& t : texts) {
        if (!t.empty()) {
            last = t;
        } else {
            t = last;
        }
    }
    return texts;
}

std::vector<std::string> _ffill(const Row& row) {
    std::vector<std::string> out;
    out.reserve(row.size());
    std::string last;
    for (const Cell& c : row) {
        std::string t = trimmed_text(c);
        if (!t.empty()) {
            last = t;
        }
        out.push_back(last);
    }
    return out;
}

HeaderInfo header_at(const std::vector<Row>& rows, int h) {
    HeaderInfo info;
    if (h < 0 || static_cast<std::size_t>(h) >= rows.size()) {
        return info;
    }
    const auto at = static_cast<std::size_t>(h);
    const std::size_t n = rows.size();
    // Whether rows u and u + 1 are a group row over its sub-headers.
    auto groups_at = [&](std::size_t u) { return u + 1 < n && _is_group_row_pair(rows[u], rows[u + 1]); };
    auto three = [&](std::size_t top) {
        // Group row, sub-header row, qualifier row: 本期收入 › 采购入库 › 数量.
        // The readers drop a row's empty tail: the last sub-header runs on over the qualifiers.
        std::vector<std::string> groups = compose_groups(rows[top], rows[top + 1]);
        groups.resize(std::max(groups.size(), rows[top + 2].size()));
        info.texts = compose_texts(_ffill_texts(std::move(groups)), rows[top + 2]);
        info.groups = _ffill_texts(_ffill(rows[top]));
        info.groups.resize(info.texts.size(), info.groups.empty() ? std::string() : info.groups.back());
        info.data_start = static_cast<int>(top) + 3;
    };
    if (h >= 1 && _is_qual_row(rows[at]) && !_is_qual_row(rows[at - 1])) {
        if (at >= 2 && groups_at(at - 2)) {
            three(at - 2);
        } else {
            info.texts = compose(rows[at - 1], rows[at]);
            info.data_start = h + 1;
        }
    } else if (at + 1 < n && _is_qual_row(rows[at + 1])) {
        if (at >= 1 && groups_at(at - 1)) {
            three(at - 1);
        } else {
            info.texts = compose(rows[at], rows[at + 1]);
            info.data_start = h + 2;
        }
    } else if (at + 2 < n && groups_at(at) && _is_qual_row(rows[at + 2])) {
        three(at);
    } else if (at >= 1 && groups_at(at - 1)) {
        info.texts = compose_groups(rows[at - 1], rows[at]);
        info.groups = _ffill(rows[at - 1]);
        info.groups.resize(info.texts.size(), info.groups.empty() ? std::string() : info.groups.back());
        info.data_start = h + 1;
    } else if (groups_at(at)) {
        info.texts = compose_groups(rows[at], rows[at + 1]);
        info.groups = _ffill(rows[at]);
        info.groups.resize(info.texts.size(), info.groups.empty() ? std::string() : info.groups.back());
        info.data_start = h + 2;
    } else {
        for (const Cell& c : rows[at]) {
            info.texts.push_back(cell_text(c));
        }
        info.data_start = h + 1;
    }
    // A header without any text is no header: nothing can be matched against it.
    if (std::all_of(info.texts.begin(), info.texts.end(), [](const std::string& t) { return t.empty(); })) {
        return HeaderInfo{};
    }
    return info;
}

std::pair<std::vector<std::string>, int> effective_header(const std::vector<Row>& rows) {
    HeaderInfo info = header_at(rows, detect_header(rows));
    return {std::move(info.texts), info.data_start};
}

}  // namespace suiheng::recognition
