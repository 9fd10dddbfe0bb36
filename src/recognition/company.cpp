// The company of a book from its title rows or its file name.

#include "recognition/company.h"

#include <algorithm>
#include <array>

#include "base/utf8.h"
#include "recognition/adapters.h"
#include "recognition/entity.h"
#include "recognition/mapper.h"

namespace suiheng::recognition {

namespace {

// Labels that put the company after a colon.
constexpr std::array<std::string_view, 12> LABELS = {"编制单位", "单位名称", "公司名称", "企业名称",
                                                     "核算单位", "纳税人名称", "账套名称", "账户名称",
                                                     "账户名",   "户名",       "公司",     "账套"};
// Labels that are also the end of a party's label (客户名, 对方户名) or of a name (分公司, 有限公司):
// taken only at the start of a text or after white space or punctuation. Web bookkeeping heads its
// lists "公司：XX有限公司" or "账套：XX有限公司".
constexpr std::array<std::string_view, 4> BARE_LABELS = {"账户名", "户名", "公司", "账套"};

// Where a labelled value stops: the next label on the same line.
constexpr std::array<std::string_view, 9> VALUE_ENDS = {"会计期间", "期间", "日期", "所属期", "币种",
                                                        "金额单位", "单位：", "单位:", "制表"};

// Words of report names: a file-name part or title holding one names the report, not the company.
constexpr std::array<std::string_view, 22> REPORT_WORDS = {
    "表",   "明细", "流水", "账",   "簿",   "清单", "汇总", "报告", "导出", "对账", "凭证",
    "工资", "库存", "发票", "余额", "数据", "记录", "统计", "收发存", "进销存", "订单", "台账"};

bool is_space_or_sep(char32_t cp) {
    return is_white(cp) || cp == U'-' || cp == U'_' || cp == U'—' || cp == U'·' || cp == U'－' || cp == U'＿';
}

std::string_view trim_seps(std::string_view s) {
    std::size_t b = 0;
    while (b < s.size()) {
        std::size_t i = b;
        char32_t cp = utf8_next(s, i);
        if (!is_space_or_sep(cp)) {
            break;
        }
        b = i;
    }
    std::size_t e = s.size();
    while (e > b) {
        // Step back one code point.
        std::size_t p = e - 1;
        while (p > b && (static_cast<unsigned char>(s[p]) & 0xC0) == 0x80) {
            --p;
        }
        std::size_t q = p;
        char32_t cp = utf8_next(s, q);
        if (!is_space_or_sep(cp)) {
            break;
        }
        e = p;
    }
    return s.substr(b, e - b);
}

// `s` cut before its first run of four ASCII digits (a year or a period).
std::string_view before_period(std::string_view s) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9') {
            if (++run == 4) {
                return s.substr(0, i - 3);
            }
        } else {
            run = 0;
        }
    }
    return s;
}

bool has_org_suffix(std::string_view s) {
    return std::any_of(ORG_SUFFIX.begin(), ORG_SUFFIX.end(),
                       [s](std::string_view suf) { return s.find(suf) != std::string_view::npos; });
}

// The same in the English names shop platforms give their exports (ExportOrderList,
// OrderDetail_20240702, orders_export), compared without case.
constexpr std::array<std::string_view, 9> REPORT_WORDS_EN = {"export", "order",   "report",   "detail", "list",
                                                             "bill",   "invoice", "download", "statement"};

// A file-name part naming one of the company's bank accounts (工行基本户, 建设银行一般户), not the company.
bool names_bank_account(std::string_view s) {
    for (std::string_view w : {"基本户", "一般户", "专户", "账户", "存款户"}) {
        if (s.ends_with(w)) {
            return true;
        }
    }
    return s.find("银行") != std::string_view::npos;
}

bool has_report_word(std::string_view s) {
    if (std::any_of(REPORT_WORDS.begin(), REPORT_WORDS.end(),
                    [s](std::string_view w) { return s.find(w) != std::string_view::npos; })) {
        return true;
    }
    std::string lower(s);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return std::any_of(REPORT_WORDS_EN.begin(), REPORT_WORDS_EN.end(),
                       [&](std::string_view w) { return lower.find(w) != std::string::npos; });
}

// The end of the legal form that starts the text's company name, scanning from the left: the first
// legal form found, extended over forms that follow it directly ("集团" + "有限公司").
std::size_t org_end(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size()) {
        std::size_t best = 0;
        for (std::string_view suf : ORG_SUFFIX) {
            if (t.substr(i).starts_with(suf)) {
                best = std::max(best, suf.size());
            }
        }
        if (best > 0) {
            std::size_t end = i + best;
            for (bool more = true; more;) {
                more = false;
                for (std::string_view suf : ORG_SUFFIX) {
                    if (t.substr(end).starts_with(suf)) {
                        end += suf.size();
                        more = true;
                        break;
                    }
                }
            }
            return end;
        }
        utf8_next(t, i);
    }
    return std::string_view::npos;
}

std::optional<std::string> labelled(std::string_view t) {
    for (std::string_view label : LABELS) {
        std::size_t at = t.find(label);
        if (at == std::string_view::npos) {
            continue;
        }
        if (at > 0 && std::find(BARE_LABELS.begin(), BARE_LABELS.end(), label) != BARE_LABELS.end()) {
            std::size_t back = at - 1;
            while (back > 0 && (static_cast<unsigned char>(t[back]) & 0xC0) == 0x80) {
                --back;
            }
            std::size_t k = back;
            const char32_t before = utf8_next(t, k);
            const bool punctuation = before < 0x80 || (before >= 0x3000 && before <= 0x303F) ||
                                     (before >= 0xFF00 && before <= 0xFF65);
            if (!punctuation && !is_space_or_sep(before)) {
                continue;
            }
        }
        std::string_view v = t.substr(at + label.size());
        v = trim_white(v);
        if (v.starts_with(":")) {
            v.remove_prefix(1);
        } else if (v.starts_with("：")) {
            v.remove_prefix(std::string_view("：").size());
        } else {
            continue;
        }
        v = trim_white(v);
        // The value ends at white space or at the next label on the line.
        std::size_t end = v.size();
        for (std::size_t i = 0; i < v.size();) {
            std::size_t at2 = i;
            if (is_white(utf8_next(v, i))) {
                end = at2;
                break;
            }
        }
        for (std::string_view stop : VALUE_ENDS) {
            end = std::min(end, v.find(stop));
        }
        v = trim_seps(v.substr(0, end));
        if (!v.empty()) {
            return std::string(v);
        }
    }
    return std::nullopt;
}

// A title that starts with the company: "XX有限公司-科目余额表", "XX有限公司2024年6月科目余额表".
std::optional<std::string> titled(std::string_view t) {
    t = trim_white(t);
    if (t.find(':') != std::string_view::npos || t.find("：") != std::string_view::npos) {
        return std::nullopt;  // "客户：XX公司" names a party, not the book's owner
    }
    std::size_t end = org_end(t);
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view name = trim_seps(t.substr(0, end));
    std::string_view rest = trim_seps(t.substr(end));
    if (name.empty() || (!rest.empty() && !has_report_word(rest) && before_period(rest).size() == rest.size())) {
        return std::nullopt;
    }
    return std::string(name);
}

std::vector<std::string_view> cell_texts(const Row& row) {
    std::vector<std::string_view> out;
    for (const Cell& c : row) {
        if (c.kind() == CellKind::Text && !c.text_view().empty()) {
            out.push_back(c.text_view());
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> company_in_title(std::string_view text) {
    if (std::optional<std::string> v = labelled(text)) {
        return v;
    }
    return titled(text);
}

std::optional<std::string> company_in_titles(const std::vector<Row>& rows) {
    const int h = detect_header(rows);
    const std::size_t n = std::min<std::size_t>(h > 0 ? static_cast<std::size_t>(h) : (h < 0 ? 3 : 0), 8);
    const std::size_t last = std::min(n, rows.size());
    // A label is the plainest statement of the owner; a bare title comes second.
    for (std::size_t r = 0; r < last; ++r) {
        for (std::string_view t : cell_texts(rows[r])) {
            if (std::optional<std::string> v = labelled(t)) {
                return v;
            }
        }
    }
    for (std::size_t r = 0; r < last; ++r) {
        for (std::string_view t : cell_texts(rows[r])) {
            if (std::optional<std::string> v = titled(t)) {
                return v;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> company_in_sheets(const SheetList& sheets) {
    for (const Sheet& s : sheets) {
        if (std::optional<std::string> v = company_in_titles(s.rows)) {
            return v;
        }
    }
    return std::nullopt;
}

std::optional<std::string> company_in_file_stem(std::string_view stem) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < stem.size()) {
        std::size_t at = i;
        char32_t cp = utf8_next(stem, i);
        if (is_space_or_sep(cp)) {
            parts.push_back(stem.substr(start, at - start));
            start = i;
        }
    }
    parts.push_back(stem.substr(start));
    std::optional<std::string> plain;
    for (std::string_view p : parts) {
        std::string_view name = trim_seps(before_period(p));
        if (name.empty()) {
            continue;
        }
        if (has_org_suffix(name)) {
            return std::string(name);
        }
        if (!plain && !has_report_word(name) && !names_bank_account(name)) {
            plain = std::string(name);
        }
    }
    return plain;
}

int month_in_text(std::string_view t) {
    // Digit runs with what follows them: "2024年6月", "2024-06", "202406", "6月".
    std::size_t i = 0;
    while (i < t.size()) {
        if (t[i] < '0' || t[i] > '9') {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            ++i;
        }
        const std::string_view run = t.substr(start, i - start);
        const std::string_view rest = t.substr(i);
        auto month_after = [&](std::size_t skip) -> int {
            std::size_t j = i + skip;
            int m = 0;
            std::size_t n = 0;
            while (j < t.size() && n < 2 && t[j] >= '0' && t[j] <= '9') {
                m = m * 10 + (t[j] - '0');
                ++j;
                ++n;
            }
            return n > 0 && m >= 1 && m <= 12 ? m : 0;
        };
        if (run.size() == 4) {
            const int year = std::stoi(std::string(run));
            int m = 0;
            if (rest.starts_with("年")) {
                m = month_after(std::string_view("年").size());
            } else if (!rest.empty() && (rest[0] == '-' || rest[0] == '.' || rest[0] == '/')) {
                m = month_after(1);
            }
            if (year >= 1990 && year <= 2100 && m > 0) {
                return year * 100 + m;
            }
        } else if (run.size() == 6 || run.size() == 8) {
            const int year = std::stoi(std::string(run.substr(0, 4)));
            const int m = std::stoi(std::string(run.substr(4, 2)));
            if (year >= 1990 && year <= 2100 && m >= 1 && m <= 12) {
                return year * 100 + m;
            }
        } else if (run.size() <= 2 && rest.starts_with("月")) {
            const int m = std::stoi(std::string(run));
            if (m >= 1 && m <= 12) {
                return m;
            }
        }
    }
    return 0;
}

int sheet_month(std::string_view sheet_name, const std::vector<Row>& rows, int header_row) {
    if (int m = month_in_text(sheet_name)) {
        return m;
    }
    const std::size_t above = header_row > 0 ? static_cast<std::size_t>(header_row) : 0;
    for (std::size_t r = 0; r < above && r < rows.size() && r < 8; ++r) {
        for (const Cell& c : rows[r]) {
            if (c.kind() == CellKind::Text) {
                if (int m = month_in_text(c.text_view())) {
                    return m;
                }
            }
        }
    }
    return 0;
}

}  // namespace suiheng::recognition
