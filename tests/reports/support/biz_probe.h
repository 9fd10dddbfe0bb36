#pragma once
// Test helpers for the domain reports: sheet rows from short literals, a hand-made mapping, and
// probes that pull KPI cards, findings and table rows back out of a report body.

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "base/cell.h"
#include "recognition/adapters.h"

namespace suiheng::reports::probe {

// Cell shorthands: text, number, empty.
inline Cell T(const char* s) {
    return Cell::text(s);
}
inline Cell N(double v) {
    return Cell::number(v);
}
inline Cell E() {
    return Cell();
}

// A mapping with the header on row `header_row` and each field at its column.
inline recognition::MappingResult mapping(int header_row, std::initializer_list<std::pair<const char*, int>> fields) {
    recognition::MappingResult res;
    res.header_row = header_row;
    res.data_start = header_row + 1;
    for (const auto& [f, c] : fields) {
        res.mapping.push_back({f, c, f, 1.0, "high"});
    }
    return res;
}

// Everything between `open` and the next `close` after `from`, or "" (from is moved past it).
inline std::string between(const std::string& s, const std::string& open, const std::string& close, std::size_t& from) {
    std::size_t a = s.find(open, from);
    if (a == std::string::npos) {
        from = std::string::npos;
        return {};
    }
    a += open.size();
    std::size_t b = s.find(close, a);
    if (b == std::string::npos) {
        from = std::string::npos;
        return {};
    }
    from = b + close.size();
    return s.substr(a, b - a);
}

// The KPI cards of a body as "label|value|unit|tone".
inline std::vector<std::string> kpis(const std::string& html) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (true) {
        std::string lab = between(html, "<div class=\"card kpi\"><div class=\"lab\">", "</div>", at);
        if (at == std::string::npos) {
            break;
        }
        std::string tone = between(html, "<div class=\"val t-", "\">", at);
        std::string val = between(html, "", "</div>", at);
        std::string unit = between(html, "<div class=\"u\">", "</div>", at);
        out.push_back(lab + "|" + val + "|" + unit + "|" + tone);
    }
    return out;
}

// The findings of a body as "tone|tag|text".
inline std::vector<std::string> findings(const std::string& html) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (true) {
        std::size_t start = html.find("<div class=\"alert ", at);
        if (start == std::string::npos) {
            break;
        }
        at = start;
        std::string tone = between(html, "<div class=\"alert ", "\"", at);
        std::string tag = between(html, "<b>", "</b>", at);
        std::string text = between(html, "", "</div>", at);
        out.push_back(tone + "|" + tag + "|" + text);
    }
    return out;
}

// The body rows of the n-th table (0-based) of a body, each cell's HTML joined by " | ".
inline std::vector<std::string> table_rows(const std::string& html, int n) {
    std::size_t at = 0;
    for (int i = 0; i <= n; ++i) {
        at = html.find("<tbody>", at);
        if (at == std::string::npos) {
            return {};
        }
        at += 7;
    }
    std::size_t end = html.find("</tbody>", at);
    std::string body = html.substr(at, end - at);
    std::vector<std::string> rows;
    std::size_t r = 0;
    while (true) {
        std::string tr = between(body, "<tr>", "</tr>", r);
        if (r == std::string::npos) {
            break;
        }
        std::string joined;
        std::size_t c = 0;
        bool first = true;
        while (true) {
            std::string td = between(tr, "<td>", "</td>", c);
            if (c == std::string::npos) {
                break;
            }
            joined += (first ? "" : " | ") + td;
            first = false;
        }
        rows.push_back(joined);
    }
    return rows;
}

// The headers of the n-th table (0-based), joined by " | ".
inline std::string table_head(const std::string& html, int n) {
    std::size_t at = 0;
    for (int i = 0; i <= n; ++i) {
        at = html.find("<thead>", at);
        if (at == std::string::npos) {
            return {};
        }
        at += 7;
    }
    std::string head = html.substr(at, html.find("</thead>", at) - at);
    std::string joined;
    std::size_t c = 0;
    bool first = true;
    while (true) {
        std::string th = between(head, "\">", "</th>", c);
        if (c == std::string::npos) {
            break;
        }
        joined += (first ? "" : " | ") + th;
        first = false;
    }
    return joined;
}

// Number of occurrences of `needle`.
inline int count(const std::string& hay, const std::string& needle) {
    int n = 0;
    for (std::size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + needle.size())) {
        ++n;
    }
    return n;
}

}  // namespace suiheng::reports::probe
