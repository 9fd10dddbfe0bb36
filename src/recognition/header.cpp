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

// Header texts of rows `upper` over `lower`: filled upper text followed by the trimmed lower text.
std::vector<std::string> compose(const Row& upper, const Row& lower) {
    std::vector<std::string> filled = _ffill(upper);
    std::size_t n = std::max(upper.size(), lower.size());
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

}  // namespace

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
    if (h >= 1 && _is_qual_row(rows[at]) && !_is_qual_row(rows[at - 1])) {
        info.texts = compose(rows[at - 1], rows[at]);
        info.data_start = h + 1;
    } else if (at + 1 < rows.size() && _is_qual_row(rows[at + 1])) {
        info.texts = compose(rows[at], rows[at + 1]);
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
