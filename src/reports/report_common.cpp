/*
 * Implements the shared report helpers: reading a cell by column with a null fallback, trimming
 * and squeezing cell text, cutting by code points, rounding ties to even, and finding columns by
 * header keywords. record_rows and header_texts return what recognition's cleaning and header
 * composition already worked out. Reports that walk sheet rows themselves therefore see the same
 * rows and header texts as the records do.
 */
#include "reports/report_common.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "base/utf8.h"
#include "recognition/header.h"
#include "recognition/cleaning.h"
#include "recognition/mapper.h"
#include "report_kit/report_ui.h"

namespace suiheng::reports {

const Cell& cell_at(const Row& row, int col) {
    static const Cell NONE;
    if (col < 0 || static_cast<std::size_t>(col) >= row.size()) {
        return NONE;
    }
    return row[static_cast<std::size_t>(col)];
}

std::string cell_str(const Cell& c) {
    if (c.is_null()) {
        return {};
    }
    return std::string(recognition::trim_white(cell_text(c)));
}

std::string_view cell_view(const Cell& c, std::string& buf) {
    if (c.is_null()) {
        return {};
    }
    // A text cell is viewed in place; any other kind is printed into buf, so the view lasts only
    // as long as buf is left untouched.
    if (c.kind() == CellKind::Text) {
        return recognition::trim_white(c.text_view());
    }
    buf = cell_text(c);
    return recognition::trim_white(buf);
}

std::string cut(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    // Steps one code point at a time, so i never lands inside a multi-byte character; a shorter s
    // comes back whole.
    for (std::size_t k = 0; k < n && i < s.size(); ++k) {
        utf8_next(s, i);
    }
    return std::string(s.substr(0, i));
}

double round1(double x) {
    if (!std::isfinite(x)) {
        return x;
    }
    // The correctly rounded decimal print rounds the exact value, ties to even, as round() does.
    std::string t = report_kit::fixed(x, 1);
    return std::strtod(t.c_str(), nullptr);
}

double round_even(double x) {
    if (!std::isfinite(x)) {
        return x;
    }
    double r = std::floor(x);
    double diff = x - r;
    // Rounds up past the half, and at exactly half only when the floor is odd: 2.5 gives 2, 3.5
    // gives 4, and -2.5 (floor -3, odd) gives -2.
    if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0.0)) {
        r += 1.0;
    }
    return r;
}

std::string whole(double x) {
    double r = round_even(x);
    if (!std::isfinite(r)) {
        return report_kit::fixed(r, 0);
    }
    // A negative zero, which -0.0 rounds to, compares equal to 0 and is replaced by plain zero so
    // it never prints as "-0".
    if (r == 0.0) {
        r = 0.0;
    }
    return report_kit::fixed(r, 0);
}

std::vector<std::size_t> record_rows(const std::vector<Row>& rows, const recognition::MappingResult& res) {
    return recognition::cleaned(rows, res)->rows;
}

std::vector<std::string> header_texts(const std::vector<Row>& rows, const recognition::MappingResult& res) {
    return recognition::header_at(rows, res.header_row).texts;
}

std::string squeeze(std::string_view s) {
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t start = i;
        if (!recognition::is_white(utf8_next(s, i))) {
            out.append(s.substr(start, i - start));
        }
    }
    return out;
}

int find_header(const std::vector<std::string>& headers, std::initializer_list<std::string_view> keywords,
                std::initializer_list<std::string_view> excluded) {
    for (std::size_t i = 0; i < headers.size(); ++i) {
        const std::string h = squeeze(headers[i]);
        auto has = [&](std::string_view k) { return contains(h, k); };
        if (std::any_of(keywords.begin(), keywords.end(), has) && std::none_of(excluded.begin(), excluded.end(), has)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::vector<std::string> distinct_names(const std::vector<std::string>& names, const std::vector<std::string>& models) {
    std::unordered_map<std::string_view, int> count;
    for (const std::string& n : names) {
        ++count[n];
    }
    std::vector<std::string> out = names;
    for (std::size_t i = 0; i < out.size() && i < models.size(); ++i) {
        // Only a repeated name gains its model, and not when the name already contains it.
        if (count[names[i]] > 1 && !models[i].empty() && !contains(names[i], models[i])) {
            out[i] = names[i] + " " + models[i];
        }
    }
    return out;
}

int model_column(const std::vector<std::string>& headers) {
    return find_header(headers, {"规格型号", "规格", "型号"}, {"单位"});
}

}  // namespace suiheng::reports
