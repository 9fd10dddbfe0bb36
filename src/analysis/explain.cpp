// "识别说明": per sheet, what recognition decided and why, in plain words.

#include "analysis/explain.h"

#include <algorithm>
#include <filesystem>

#include "base/fs_path.h"
#include "intake/workbook.h"
#include "recognition/header.h"
#include "report_kit/report_ui.h"

namespace suiheng::analysis {

namespace {

using report_kit::esc;

// Copies at most n rows; with n = 20 and a 5-row sheet, all 5 are returned.
std::vector<Row> first_rows(const std::vector<Row>& rows, std::size_t n) {
    return std::vector<Row>(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(std::min(n, rows.size())));
}

// Row indices are zero-based and shown one-based: first 2 and last 3 give "第 3–4 行（两行合成）"; a
// negative first index means no header was found.
std::string row_span(const SheetExplanation& e) {
    if (e.header_first < 0) {
        return "没找到表头";
    }
    if (e.header_first == e.header_last) {
        return "第 " + std::to_string(e.header_first + 1) + " 行";
    }
    return "第 " + std::to_string(e.header_first + 1) + "–" + std::to_string(e.header_last + 1) + " 行（两行合成）";
}

std::string type_line(const SheetExplanation& e) {
    if (e.type) {
        return "「" + *e.type + "」";
    }
    return "没能确定类型";
}

// For example, type X with 2 of 4 key columns and 5 fields gives "X（关键列 2/4，认出 5 列）", plus the
// name clause when context matched.
std::string runner_text(const RunnerUp& r) {
    std::string t = r.type + "（关键列 " + std::to_string(r.key_hits) + "/" + std::to_string(r.key_total) + "，认出 " +
                    std::to_string(r.fields) + " 列";
    if (r.context) {
        t += "，名称里有相关字样";
    }
    return t + "）";
}

// The cleaning step's own sentence ("已跳过 N 行合计/小计") leads, word for word as the report page
// shows it, so the two can be checked against each other.
std::string left_out_text(const SheetExplanation& e) {
    // Returns empty when there are no cleaning stats, so every caller skips the line; 10 data rows
    // with 8 kept read "表头下有内容的 10 行，用上 8 行", followed by the stats note and any empty-row count.
    if (!e.cleaning) {
        return {};
    }
    const recognition::CleaningStats& s = *e.cleaning;
    const std::string lines = "表头下有内容的 " + std::to_string(s.data_rows) + " 行";
    if (s.kept == s.data_rows) {
        return lines + "全部用上，没有略过的行";
    }
    std::string out = lines + "，用上 " + std::to_string(s.kept) + " 行";
    if (std::string n = s.note(); !n.empty()) {
        out += "；" + n;
    }
    if (s.empty_rows > 0) {
        out += "；另略过 " + std::to_string(s.empty_rows) + " 行空行（只有空白和 0）";
    }
    return out;
}

// Field labels use the decided type, or otherwise the best-ranked guess, so undecided sheets still
// get labels.
std::string type_for_labels(const SheetExplanation& e) {
    return e.type ? *e.type : e.best_type;
}

}  // namespace

SheetExplanation explain_sheet(const std::vector<Row>& rows, const templates::Recognised& rec, SheetOrigin origin,
                               std::string shown) {
    SheetExplanation e;
    e.origin = std::move(origin);
    e.shown = std::move(shown);
    e.type = rec.det.type;
    e.source = rec.source;
    e.note = rec.note;
    e.fields = rec.det.res.mapping;

    // The ranking detect_type uses, to name the best type and its runners-up.
    std::vector<const recognition::Candidate*> ranked;
    for (const recognition::Candidate& c : rec.det.candidates) {
        ranked.push_back(&c);
    }
    // The score is 2 per key-column hit plus 3 when context matched, with field count breaking
    // ties; 2 hits with context score 7 and outrank 3 hits without (6), and stable_sort keeps
    // candidate order on full ties.
    auto rank = [](const recognition::Candidate* c) {
        return std::make_pair(2 * c->sig_hit + (c->ctx > 0 ? 3 : 0), c->n);
    };
    std::stable_sort(ranked.begin(), ranked.end(),
                     [&](const recognition::Candidate* a, const recognition::Candidate* b) { return rank(a) > rank(b); });
    // The best type is the decided type when present, otherwise the top-ranked candidate, or empty
    // if there are no candidates.
    e.best_type = e.type ? *e.type : (ranked.empty() ? std::string() : ranked.front()->key);
    for (const recognition::Candidate* c : ranked) {
        const recognition::Schema* s = recognition::schema_for(c->key);
        // Candidates without a schema are neither scored nor listed as runners-up.
        if (s == nullptr) {
            continue;
        }
        if (c->key == e.best_type) {
            if (rec.source == templates::Source::Template) {
                e.confidence = 100;
                e.confidence_why = "你指定的";
            } else if (!s->sig.empty()) {
                // The integer percent is truncated: 2 of 3 key columns gives 66. With no template
                // and no key columns, confidence is left as it was.
                e.confidence = static_cast<int>(100 * c->sig_hit / static_cast<int>(s->sig.size()));
                e.confidence_why =
                    "关键列认出 " + std::to_string(c->sig_hit) + "/" + std::to_string(s->sig.size());
            }
            // The best type is never listed among the runners-up.
            continue;
        }
        // Keeps at most three runners-up in rank order, and only those with a key-column hit or a
        // recognised field.
        if ((c->sig_hit > 0 || c->n > 0) && e.runners_up.size() < 3) {
            e.runners_up.push_back({c->key, c->sig_hit, static_cast<int>(s->sig.size()), c->n, c->ctx > 0});
        }
    }

    const recognition::MappingResult& res = rec.det.res;
    if (res.header_row >= 0) {
        std::vector<Row> head = first_rows(rows, 20);
        const int pick = rec.header_pick;
        e.header_pick = pick;
        // The last header row is the one just above the first data row.
        e.header_last = res.data_start - 1;
        e.header_first = e.header_last;
        // A pick two rows above the data start means a two-row header; pick 3 with data start 5
        // spans rows 3–4, shown as 第 4–5 行.
        if (pick >= 0 && res.data_start - pick == 2) {
            e.header_first = pick;
        } else if (pick >= 1 && recognition::_is_qual_row(head[static_cast<std::size_t>(pick)]) &&
                   !recognition::_is_qual_row(head[static_cast<std::size_t>(pick - 1)])) {
            e.header_first = pick - 1;
        }
        // Cleaning counts are computed only when at least one column was mapped, and over all rows
        // rather than the first 20.
        if (!res.mapping.empty()) {
            e.cleaning = recognition::cleaning_stats(rows, res);
        }
    }
    return e;
}

std::vector<SheetExplanation> explain_file(const std::string& path, const templates::Library& lib) {
    std::vector<SheetExplanation> out;
    // A null read gives an empty list; sheets with no rows are skipped.
    SharedSheets sheets = intake::_read_cached(path);
    if (!sheets) {
        return out;
    }
    const std::string file = utf8_filename(path);
    for (const Sheet& sheet : *sheets) {
        if (sheet.rows.empty()) {
            continue;
        }
        // Recognition sees only the first 20 rows, with the file name joined to the sheet name as
        // context text, while explain_sheet gets every row for its cleaning counts.
        templates::Recognised rec = templates::recognise(first_rows(sheet.rows, 20), file + sheet.name, lib);
        out.push_back(explain_sheet(sheet.rows, rec, {path, sheet.name}, sheet.name));
    }
    return out;
}

// Every piece of sheet-supplied text goes through esc; column numbers are one-based, and matching
// percentages are rounded, so conf 0.876 shows as 88%.
std::string sheet_explanation_html(const SheetExplanation& e, bool fix_button) {
    std::string h;
    const std::string type = type_for_labels(e);
    h += "<div class=\"_xs\" style=\"border-top:1px solid var(--line,#e3e8f0);margin-top:12px;padding-top:10px\">";
    h += "<div><b>" + esc(e.shown) + "</b> → " + esc(type_line(e));
    // Confidence appears only for a decided type that has a stated reason.
    if (e.type && !e.confidence_why.empty()) {
        h += " · 把握 " + std::to_string(e.confidence) + "%（" + esc(e.confidence_why) + "）";
    }
    h += " · 表头在" + esc(row_span(e)) + "</div>";
    if (!e.note.empty()) {
        h += "<div class=\"note\" style=\"color:var(--blue,#2e5496)\">" + esc(e.note) + "</div>";
    }
    if (e.fields.empty()) {
        h += "<div class=\"note\">一列也没能对上标准项目。</div>";
    } else {
        h += "<table style=\"margin-top:8px\"><thead><tr><th class=\"na\">项目</th><th class=\"na\">你表里的列</th>"
             "<th class=\"na\">第几列</th><th class=\"na\">匹配度</th></tr></thead><tbody>";
        for (const recognition::FieldMapping& m : e.fields) {
            h += "<tr><td>" + esc(templates::field_label(type, m.field)) + "</td><td>" + esc(m.header) +
                 "</td><td>第 " + std::to_string(m.col + 1) + " 列</td><td>" +
                 (e.source == templates::Source::Template ? std::string("你指定的")
                                                          : std::to_string(static_cast<int>(m.conf * 100 + 0.5)) + "%") +
                 "</td></tr>";
        }
        h += "</tbody></table>";
    }
    if (!e.runners_up.empty()) {
        std::string line;
        for (const RunnerUp& r : e.runners_up) {
            line += (line.empty() ? "" : "；") + runner_text(r);
        }
        h += "<div class=\"note\">其他可能：" + esc(line) + "</div>";
    }
    if (std::string lo = left_out_text(e); !lo.empty()) {
        h += "<div class=\"note\">" + esc(lo) + "</div>";
    }
    // The fix button is added only when asked for and the sheet has an origin file; its data
    // attributes are what _tplFix reads.
    if (fix_button && !e.origin.file.empty()) {
        h += "<div style=\"margin-top:8px\"><span class=\"navbtn _fix\" role=\"button\" data-file=\"" +
             esc(e.origin.file) + "\" data-sheet=\"" + esc(e.origin.sheet) +
             "\" onclick=\"_tplFix(this)\">纠正识别</span></div>";
    }
    h += "</div>";
    return h;
}

std::string explanation_html(const std::vector<SheetExplanation>& sheets) {
    if (sheets.empty()) {
        return {};
    }
    std::string h;
    // Some report pages carry their own style sheet: the block brings what it uses, with fallbacks.
    h += "<style>#_explain{margin-top:22px}#_explain .note{font-size:12px;color:var(--sub,#6b7688);margin-top:6px}"
         "#_explain table{width:100%;border-collapse:collapse;font-size:13px}"
         "#_explain th{background:var(--navy,#1f3864);color:#fff;padding:6px 8px;text-align:left;cursor:default}"
         "#_explain td{padding:5px 8px;border-bottom:1px solid var(--line,#e3e8f0);text-align:left}"
         "#_explain ._fix{display:inline-block;padding:5px 12px;border-radius:8px;font-size:12.5px;font-weight:700;"
         "cursor:pointer;border:1px solid var(--line,#e3e8f0);background:var(--card,#fff);color:var(--ink,#1a2332)}"
         "</style>";
    h += "<div class=\"wrap\"><details class=\"card\" id=\"_explain\">"
         "<summary style=\"cursor:pointer\"><b>识别说明</b> <small style=\"color:var(--sub,#6b7688)\">穗衡是怎样认出这些表的"
         "（点开查看；认错了可以纠正，纠正一次，以后同样的表都照此识别）</small></summary>";
    for (const SheetExplanation& e : sheets) {
        h += sheet_explanation_html(e, true);
    }
    // _tplFix uses the host object only when it exposes templates_correct; otherwise, or when the
    // call fails or returns ok false, it shows an alert with the reason.
    h += "</details></div>\n<script>function _tplFix(b){var d=window.deskhost,a=d&&d.api?d.api:null;"
         "if(!a||typeof a.templates_correct!=='function'){alert('纠正识别需要在「穗衡」软件里打开本页面。');return}"
         "a.templates_correct(b.getAttribute('data-file'),b.getAttribute('data-sheet')).then(function(r){"
         "if(!r||!r.ok){alert((r&&r.err)||'打不开纠正页面')}}).catch(function(e){alert('打不开纠正页面：'+"
         "((e&&e.message)||e))})}</script>\n";
    return h;
}

// Gives the same per-sheet content as the HTML block, as indented plain lines.
std::string explanation_text(const std::vector<SheetExplanation>& sheets) {
    std::string out;
    for (const SheetExplanation& e : sheets) {
        const std::string type = type_for_labels(e);
        out += "【" + e.shown + "】" + type_line(e);
        if (e.type && !e.confidence_why.empty()) {
            out += "，把握 " + std::to_string(e.confidence) + "%（" + e.confidence_why + "）";
        }
        out += "，表头在" + row_span(e) + "\n";
        if (!e.note.empty()) {
            out += "  " + e.note + "\n";
        }
        if (e.fields.empty()) {
            out += "  一列也没能对上标准项目\n";
        }
        for (const recognition::FieldMapping& m : e.fields) {
            out += "  " + templates::field_label(type, m.field) + " ← 第 " + std::to_string(m.col + 1) + " 列「" +
                   m.header + "」，" +
                   (e.source == templates::Source::Template ? std::string("你指定的")
                                                            : "匹配度 " + std::to_string(static_cast<int>(m.conf * 100 + 0.5)) + "%") +
                   "\n";
        }
        for (const RunnerUp& r : e.runners_up) {
            out += "  其他可能：" + runner_text(r) + "\n";
        }
        if (std::string lo = left_out_text(e); !lo.empty()) {
            out += "  " + lo + "\n";
        }
    }
    return out;
}

nlohmann::json explanation_json(const std::vector<SheetExplanation>& sheets) {
    nlohmann::json out = nlohmann::json::array();
    for (const SheetExplanation& e : sheets) {
        const std::string type = type_for_labels(e);
        nlohmann::json fields = nlohmann::json::array();
        for (const recognition::FieldMapping& m : e.fields) {
            // The score is 100 for a template match, otherwise the rounded percent; type is null
            // when undecided.
            fields.push_back({{"label", templates::field_label(type, m.field)},
                              {"header", m.header},
                              {"column", m.col + 1},
                              {"score", e.source == templates::Source::Template
                                            ? 100
                                            : static_cast<int>(m.conf * 100 + 0.5)}});
        }
        nlohmann::json runners = nlohmann::json::array();
        for (const RunnerUp& r : e.runners_up) {
            runners.push_back(runner_text(r));
        }
        nlohmann::json j = {{"sheet", e.shown},
                            {"type", e.type ? nlohmann::json(*e.type) : nlohmann::json(nullptr)},
                            {"confidence", e.confidence},
                            {"why", e.confidence_why},
                            {"header", row_span(e)},
                            {"fields", fields},
                            {"others", runners},
                            {"left_out", left_out_text(e)},
                            {"template", e.source == templates::Source::Template},
                            {"note", e.note},
                            {"file", e.origin.file},
                            {"name", e.origin.sheet}};
        out.push_back(std::move(j));
    }
    return out;
}

// Inserts before the last footer wrapper, otherwise before the last </body>, otherwise appends; an
// empty fragment leaves the page unchanged.
std::string with_fragment(std::string html, const std::string& fragment) {
    if (fragment.empty()) {
        return html;
    }
    std::size_t at = html.rfind("<div class=\"wrap\"><div class=\"foot\">");
    if (at == std::string::npos) {
        at = html.rfind("</body>");
    }
    if (at == std::string::npos) {
        return html + fragment;
    }
    html.insert(at, fragment);
    return html;
}

}  // namespace suiheng::analysis
