// The analysis driver: merges the sheets of the chosen files, keeps the best sheet per report
// type and assembles a combined dashboard, a single report or the recognition result page.

#include "analysis/router.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <set>

#include "analysis/generators.h"
#include "analysis/history_hook.h"
#include "analysis/output.h"
#include "analysis/recognition_page.h"
#include "base/fs_path.h"
#include "intake/workbook.h"
#include "recognition/adapters.h"
#include "recognition/best_sheets.h"
#include "recognition/cleaning.h"
#include "recognition/company.h"
#include "templates/templates.h"
#include "report_kit/report_ui.h"
#include "reports/report_invoice.h"
#include "reports/report_pnl.h"

namespace fs = std::filesystem;

namespace suiheng::analysis {

using recognition::BestSheet;
using recognition::BestSheets;

namespace {

void say(const ProgressLog& log, const std::string& line) {
    if (log) {
        log(line);
    }
}

std::string err40(const std::exception& e) { return first_chars(e.what(), 40); }

std::string base_name(const std::string& path) { return utf8_stem(path); }

std::vector<Row> first_rows(const std::vector<Row>& rows, std::size_t n) {
    return std::vector<Row>(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(std::min(n, rows.size())));
}

bool contains(const std::string& s, const char* word) { return s.find(word) != std::string::npos; }

// Why nothing of `path` could be read, in the owner's words; nothing when the file read (even as
// an empty workbook).
std::optional<std::string> unread_reason(const std::string& path, const SheetList& sheets) {
    for (const Sheet& s : sheets) {
        if (!s.rows.empty()) {
            return std::nullopt;
        }
    }
    std::optional<std::string> why = intake::read_problem(path);
    if (why && *why == "已损坏") {
        return "文件已损坏，读不出表格";
    }
    return why;
}

// Best sheet per type: detection on the first 20 rows (a saved template first), score = mapped fields + 3 for a context word
// in the sheet name; a later sheet replaces an entry only when strictly better.
// Every recognised sheet (`all`, sheet order) and the best one per type.
struct Detected {
    BestSheets best;
    std::vector<BestSheet> all;

    // Every recognised sheet of a type, in sheet order.
    std::vector<const BestSheet*> all_of(const std::string& type) const {
        std::vector<const BestSheet*> out;
        for (const BestSheet& e : all) {
            if (e.type == type) {
                out.push_back(&e);
            }
        }
        return out;
    }
};

// Whether `a` is for a later month than `b`, both naming their month in the same way (a year and a
// month, or a month alone).
bool later_month(const BestSheet& a, const BestSheet& b) {
    if (a.rows == nullptr || b.rows == nullptr) {
        return false;
    }
    const int ma = recognition::sheet_month(a.sheet_name, *a.rows, a.res.header_row);
    const int mb = recognition::sheet_month(b.sheet_name, *b.rows, b.res.header_row);
    return ma > 0 && mb > 0 && (ma > 100) == (mb > 100) && ma > mb;
}

// Every sheet looked at gets its explanation.
Detected best_sheets_of(const SheetList& sheets, const std::string& label, const templates::Library& lib,
                        const std::vector<SheetOrigin>& origins, std::vector<SheetExplanation>& explained) {
    Detected found;
    BestSheets& best = found.best;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const Sheet& sheet = sheets[i];
        if (sheet.rows.empty() || contains(sheet.name, "采购")) {
            continue;
        }
        std::vector<Row> head = first_rows(sheet.rows, 20);
        templates::Recognised rec = templates::recognise(head, label + " " + sheet.name, lib);
        // The explanation, the page, its note, the overview and the history then share one
        // cleaning of the sheet.
        rec.det.res.date1904 = sheet.date1904;
        recognition::remember_records(rec.det.res, sheet.rows);
        SheetOrigin origin = i < origins.size() ? origins[i] : SheetOrigin{};
        explained.push_back(explain_sheet(sheet.rows, rec, std::move(origin), sheet.name));
        recognition::Detection& d = rec.det;
        if (!d.type) {
            continue;
        }
        int score = static_cast<int>(d.res.mapping.size());
        if (rec.source == templates::Source::Template) {
            score += 100;  // the owner's word beats any guess
        }
        if (const recognition::Schema* schema = recognition::schema_for(*d.type)) {
            for (const std::string& word : schema->ctx) {
                if (sheet.name.find(word) != std::string::npos) {
                    score += 3;
                    break;
                }
            }
        }
        BestSheet entry{*d.type, std::move(d.res), &sheet.rows, sheet.name, score};
        found.all.push_back(entry);
        bool placed = false;
        for (BestSheet& e : best.entries) {
            if (e.type == entry.type) {
                // Equal sheets of one kind (May and June payroll): the later month is the one the
                // owner looks at.
                if (score > e.score || (score == e.score && later_month(entry, e))) {
                    e = std::move(entry);
                }
                placed = true;
                break;
            }
        }
        if (!placed) {
            best.entries.push_back(std::move(entry));
        }
    }
    return found;
}

std::vector<PurchaseSheet> purchase_sheets_of(const SheetList& sheets) {
    std::vector<PurchaseSheet> out;
    for (const Sheet& sheet : sheets) {
        if (!sheet.rows.empty() && contains(sheet.name, "采购")) {
            out.push_back(PurchaseSheet{sheet.name, &sheet.rows});
        }
    }
    return out;
}

// Trimmed texts of the sales sheet's customer column (non-empty, non-zero), for the related-party
// check of the purchasing tab.
std::set<std::string> customer_names(const BestSheets& best) {
    std::set<std::string> names;
    const BestSheet* sales = best.find("销售明细");
    if (sales == nullptr) {
        return names;
    }
    if (sales->res.col("customer") < 0) {
        return names;
    }
    const std::shared_ptr<const recognition::CleanRecords> clean = recognition::cleaned(*sales->rows, sales->res);
    for (const recognition::Record& r : clean->records) {
        const Cell& c = r.get("customer");
        if (c.is_empty()) {
            continue;
        }
        if ((c.kind() == CellKind::Int || c.kind() == CellKind::Float) && c.as_double() == 0.0) {
            continue;
        }
        std::string text = cell_text(c);
        std::size_t b = text.find_first_not_of(" \t\r\n");
        std::size_t e = text.find_last_not_of(" \t\r\n");
        if (b != std::string::npos) {
            names.insert(text.substr(b, e - b + 1));
        }
    }
    return names;
}

// What the cleaning left out of a sheet, as the grey note on top of its page or tab (HTML, the
// sheet name escaped); "" when nothing.
std::string left_out_text(const BestSheet& sheet) {
    std::string n = recognition::cleaning_stats(*sheet.rows, sheet.res).note();
    if (n.empty()) {
        return n;
    }
    return "「" + report_kit::esc(sheet.sheet_name) + "」" + n + "，数字只按明细行计算，可与原表核对。";
}

// The other sheets of the page's kind that the import holds and the page does not read (a second
// bank account, a second month's payroll), named so that none is left out without a word; "" when
// there are none. Invoice lists and statements are not counted: every one of them is read.
std::string unused_text(const Detected& found, const BestSheet& used) {
    if (used.type == "发票明细" || used.type == "财务报表") {
        return {};
    }
    std::string names;
    std::size_t n = 0;
    for (const BestSheet* b : found.all_of(used.type)) {
        if (b->rows != used.rows) {
            names += "「" + report_kit::esc(b->sheet_name) + "」";
            ++n;
        }
    }
    if (n == 0) {
        return {};
    }
    return "同类的另 " + std::to_string(n) + " 张表" + names + "没有并入本页：本页只分析「" +
           report_kit::esc(used.sheet_name) + "」，要看它们请分别导入。";
}

// The grey note on top of a page or tab that reads `sheet`: what the cleaning left out and which
// sheets of the same kind it does not read.
std::string left_out_note(const Detected& found, const BestSheet& sheet) {
    std::string n = left_out_text(sheet);
    if (std::string u = unused_text(found, sheet); !u.empty()) {
        n += (n.empty() ? "" : " ") + u;
    }
    return n.empty() ? n : report_kit::note(n);
}

void put_note(std::optional<report_kit::Section>& s, const std::string& note) {
    if (s && !note.empty()) {
        s->body.insert(0, note);
    }
}

// The note placed at the top of a single-view page's body.
std::string with_note(std::string html, const std::string& note) {
    static const std::string top = "<section class=\"on\"><div class=\"wrap\">";
    std::size_t at = html.find(top);
    if (!note.empty() && at != std::string::npos) {
        html.insert(at + top.size(), note);
    }
    return html;
}

// A report page with the recognition explanation folded in above its footer.
std::string with_explanation(const std::string& html, const std::vector<SheetExplanation>& explained) {
    return with_fragment(html, explanation_html(explained));
}

AnalysisResult combined_dashboard(const SheetList& sheets, const Detected& found,
                                  const std::vector<PurchaseSheet>& purchases, const std::string& company,
                                  const std::string& out_dir, const ProgressLog& log,
                                  const std::vector<SheetExplanation>& explained) {
    say(log, "拼装综合经营看板…");
    const BestSheets& best = found.best;
    std::vector<report_kit::Section> tabs;
    auto guarded = [&](const std::string& name, auto&& make) {
        try {
            if (std::optional<report_kit::Section> s = make()) {
                tabs.push_back(std::move(*s));
            }
        } catch (const std::exception& e) {
            say(log, "（" + name + " 跳过：" + err40(e) + "）");
        }
    };
    const Generators& g = generators();
    const std::vector<const BestSheet*> invoices = found.all_of("发票明细");
    HistoryRun history(best, purchases, company, log);
    guarded("总览", [&]() {
        std::optional<report_kit::Section> s = g.overview_section(best, purchases, company);
        std::string notes;
        for (const BestSheet& e : best.entries) {
            if (e.type != "科目余额表" && e.type != "财务报表") {
                std::string n = left_out_text(e);
                notes += n.empty() ? "" : (notes.empty() ? "" : " ") + n;
            }
            if (std::string u = unused_text(found, e); !u.empty()) {
                notes += (notes.empty() ? "" : " ") + u;
            }
        }
        put_note(s, notes.empty() ? notes : report_kit::note(notes));
        return s;
    });
    guarded("变化", [&]() { return history.changes_tab(); });
    guarded("对账", [&]() { return g.crosscheck_section(sheets, best, invoices, company); });
    if (const BestSheet* sales = best.find("销售明细")) {
        const std::vector<Row>* detail = _find_detail_sheet(sheets, sales->sheet_name);
        const std::string note = left_out_note(found, *sales);
        auto noted = [&note](std::optional<report_kit::Section> s) {
            put_note(s, note);
            return s;
        };
        guarded("利润表", [&]() {
            std::optional<reports::pnl::Booked> booked = booked_expenses(sheets, best);
            return noted(g.pnl_section(*sales->rows, sales->res, company, booked ? &*booked : nullptr));
        });
        guarded("盈利分析", [&]() { return noted(g.sales_section(*sales->rows, sales->res, company, detail)); });
        guarded("客户", [&]() { return noted(g.customer_section(*sales->rows, sales->res, company)); });
    }
    if (const BestSheet* ar = best.find("应收账龄")) {
        guarded("应收账龄", [&]() {
            std::optional<report_kit::Section> s = g.type_section("应收账龄", *ar->rows, ar->res, company);
            put_note(s, left_out_note(found, *ar));
            return s;
        });
    }
    if (const BestSheet* inv = best.find("库存表")) {
        guarded("库存表", [&]() {
            std::optional<report_kit::Section> s = g.type_section("库存表", *inv->rows, inv->res, company);
            put_note(s, left_out_note(found, *inv));
            return s;
        });
    }
    if (const BestSheet* flow = best.find("收发存汇总表")) {
        guarded("收发存汇总表", [&]() {
            std::optional<report_kit::Section> s = g.type_section("收发存汇总表", *flow->rows, flow->res, company);
            put_note(s, left_out_note(found, *flow));
            return s;
        });
    }
    if (!purchases.empty()) {
        std::set<std::string> customers = customer_names(best);
        guarded("采购/汇率", [&]() { return g.purchase_section(purchases, company, customers); });
    }
    if (const BestSheet* k = best.find("科目余额表")) {
        guarded("科目余额", [&]() {
            std::optional<report_kit::Section> s = g.kmye_section(*k->rows, company);
            put_note(s, left_out_note(found, *k));
            return s;
        });
    }
    if (best.has("财务报表") && g.finstmt_section) {
        guarded("财务体检", [&]() { return std::optional<report_kit::Section>(g.finstmt_section(sheets, company)); });
    }
    // The ledger-side books, each with its own tab; every invoice list counts (output and input).
    for (const char* type : {"银行对账单", "发票明细", "工资表", "凭证序时簿"}) {
        std::vector<const BestSheet*> books = std::string(type) == "发票明细" ? invoices : found.all_of(type);
        if (books.size() > 1 && std::string(type) != "发票明细") {
            books = {best.find(type)};
        }
        for (const BestSheet* b : books) {
            guarded(type, [&]() {
                std::optional<report_kit::Section> s = g.type_section(type, *b->rows, b->res, company);
                put_note(s, left_out_note(found, *b));
                return s;
            });
        }
    }
    guarded(g.cashflow_tab, [&]() { return g.cashflow_section(best, company, &sheets); });
    std::string html = report_kit::page_tabs("由「" + company + "」多表本地生成 · 综合经营看板", tabs);
    std::string path = write_report(out_dir, "穗衡_综合_" + company_for_file(company) + ".html", with_explanation(html, explained), log);
    say(log, "✅ 综合看板已生成（" + std::to_string(tabs.size()) + " 个板块）");
    history.remember();
    return {path, std::string("综合看板")};
}

AnalysisResult recognition_route(const SheetList& sheets, const std::string& out_dir, const std::string& label,
                                 const ProgressLog& log, const std::vector<SheetExplanation>& explained,
                                 const std::vector<SheetOrigin>& origins) {
    RecognitionView view;
    view.label = label;
    for (const SheetExplanation& e : explained) {
        for (const Sheet& sheet : sheets) {
            if (sheet.name == e.shown) {
                view.sheets.push_back({e, &sheet.rows});
                break;
            }
        }
    }
    for (const SheetOrigin& o : origins) {
        if (!o.file.empty() && std::find(view.paths.begin(), view.paths.end(), o.file) == view.paths.end()) {
            view.paths.push_back(o.file);
        }
    }
    std::optional<std::string> type;
    for (const SheetExplanation& e : explained) {
        if (e.type) {
            type = e.type;
            break;
        }
    }
    std::string path = write_report(out_dir, "穗衡_识别结果.html", report_kit::with_host_bar(_recognition_page(view)), log);
    say(log, "✅ 已生成识别结果页");
    return {path, type};
}

// The cash-flow forecast tab after a single report's own tab; its failure only costs the tab.
void add_cashflow_tab(std::vector<report_kit::Section>& tabs, const BestSheets& best, const std::string& company,
                      const SheetList& sheets, const ProgressLog& log) {
    try {
        if (std::optional<report_kit::Section> s = generators().cashflow_section(best, company, &sheets)) {
            tabs.push_back(std::move(*s));
        }
    } catch (const std::exception& e) {
        say(log, "（现金流预测跳过：" + err40(e) + "）");
    }
}

}  // namespace

const std::vector<Row>* _find_detail_sheet(const SheetList& sheets, const std::string& sales_sheet_name) {
    for (const Sheet& sheet : sheets) {
        if (sheet.name == sales_sheet_name || sheet.rows.empty()) {
            continue;
        }
        std::string joined;
        for (std::size_t r = 0; r < sheet.rows.size() && r < 4; ++r) {
            for (const Cell& c : sheet.rows[r]) {
                if (c.is_empty()) {
                    continue;
                }
                if ((c.kind() == CellKind::Int || c.kind() == CellKind::Float) && c.as_double() == 0.0) {
                    continue;
                }
                append_cell_text(joined, c);
            }
        }
        if ((contains(joined, "部门") || contains(joined, "二级行业")) &&
            (contains(joined, "牌号") || contains(joined, "金额"))) {
            return &sheet.rows;
        }
    }
    return nullptr;
}

AnalysisResult analyze_sheets(const SheetList& sheets, const std::string& named_company, const std::string& out_dir,
                              const std::string& label, const ProgressLog& log,
                              const std::vector<SheetOrigin>& origins) {
    templates::Loaded lib = templates::active_library();
    if (!lib.warning.empty()) {
        say(log, "⚠ " + lib.warning);
    }
    std::vector<SheetExplanation> explained;
    Detected found = best_sheets_of(sheets, label, lib.lib, origins, explained);
    const BestSheets& best = found.best;
    // An invoice list names the company's own side on every line (销方 of output, 购方 of input
    // invoices): the company, when neither a title nor the file name said it.
    std::string company = named_company;
    if (company == DEFAULT_COMPANY) {
        if (const BestSheet* invoices = best.find("发票明细")) {
            const std::string own =
                reports::invoice::_direction(recognition::records(*invoices->rows, invoices->res), {}).own;
            if (!own.empty()) {
                company = own;
            }
        }
    }
    for (const SheetExplanation& e : explained) {
        if (e.source != templates::Source::Auto) {
            say(log, e.shown + "：" + e.note);
        }
    }
    if (best.entries.empty()) {
        say(log, "识别到 未能识别");
    } else {
        std::string keys;
        for (const BestSheet& e : best.entries) {
            keys += (keys.empty() ? "" : "、") + e.type;
        }
        say(log, "识别到 " + std::to_string(best.entries.size()) + " 类：" + keys);
    }
    std::vector<PurchaseSheet> purchases = purchase_sheets_of(sheets);
    // Two kinds of book or more (purchase contracts count as one) make the combined dashboard, so that
    // no imported book is left out; two invoice lists (output and input) count as two.
    const std::size_t kinds = best.entries.size() + (purchases.empty() ? 0 : 1) +
                              (found.all_of("发票明细").size() > 1 ? 1 : 0);
    if (kinds >= 2) {
        return combined_dashboard(sheets, found, purchases, company, out_dir, log, explained);
    }

    const Generators& g = generators();
    if (best.entries.empty() && !purchases.empty()) {
        say(log, "生成「采购合同」报告…");
        std::vector<report_kit::Section> tabs;
        if (std::optional<report_kit::Section> own = g.purchase_section(purchases, company, {})) {
            tabs.push_back(std::move(*own));
        }
        add_cashflow_tab(tabs, best, company, sheets, log);
        std::string path = write_report(out_dir, "穗衡_采购合同_" + company_for_file(company) + ".html",
                                        report_kit::page_tabs("由「" + company + "」本地生成", tabs), log);
        say(log, "✅ 报告已生成");
        return {path, std::string("采购合同")};
    }
    const BestSheet* chosen = best.entries.empty() ? nullptr : &best.entries.front();
    if (chosen == nullptr) {
        return recognition_route(sheets, out_dir, label, log, explained, origins);
    }
    const std::string& type = chosen->type;
    // The kind is in the name, so reports of two kinds for one company never replace each other.
    const std::string file_name = "穗衡_" + type + "_" + company_for_file(company) + ".html";
    if (type == "科目余额表" && g.kmye_report) {
        say(log, "按国标科目编码抽取、生成利润表 + 资金链 + 体检结论…");
        std::string path = write_report(out_dir, file_name,
                                        report_kit::with_host_bar(g.kmye_report(*chosen->rows, company, "本期")), log);
        say(log, "✅ 报告已生成");
        HistoryRun(best, purchases, company, log).remember();
        return {path, type};
    }
    if (type == "财务报表" && g.finstmt_section) {
        say(log, "抽取三表科目、做财务体检…");
        std::vector<report_kit::Section> tabs;
        tabs.push_back(g.finstmt_section(sheets, company));
        add_cashflow_tab(tabs, best, company, sheets, log);
        std::string html = report_kit::page_tabs("由「" + company + "」本地生成 · 财务体检", tabs);
        std::string path = write_report(out_dir, file_name, with_explanation(html, explained), log);
        say(log, "✅ 报告已生成");
        HistoryRun(best, purchases, company, log).remember();
        return {path, type};
    }
    if (g.has_single_report(type)) {
        say(log, "生成「" + type + "」报告…");
        std::vector<report_kit::Section> tabs;
        std::string html;
        const std::string note = left_out_note(found, *chosen);
        if (std::optional<report_kit::Section> own = g.type_section(type, *chosen->rows, chosen->res, company)) {
            put_note(own, note);
            tabs.push_back(std::move(*own));
            add_cashflow_tab(tabs, best, company, sheets, log);
            html = report_kit::page_tabs("由「" + company + "」本地生成", tabs);
        } else {
            html = with_note(g.type_build(type, *chosen->rows, chosen->res, company), note);
        }
        std::string path = write_report(out_dir, file_name, with_explanation(html, explained), log);
        say(log, "✅ 报告已生成");
        HistoryRun(best, purchases, company, log).remember();
        return {path, type};
    }
    // The type's generator does not exist yet: show what was recognised.
    return recognition_route(sheets, out_dir, label, log, explained, origins);
}

AnalysisResult analyze(const std::string& path, const ProgressLog& log) {
    say(log, "读取文件（本地，不上传）…");
    SharedSheets sheets = intake::_read_cached(path);
    // Both arms lvalues: `sheets ? *sheets : SheetList()` would copy every row of the workbook.
    static const SheetList NONE;
    const SheetList& list = sheets ? *sheets : NONE;
    if (std::optional<std::string> why = unread_reason(path, list)) {
        // Nothing was read: no page pretends to judge the file.
        say(log, "（跳过 " + base_name(path) + "：" + *why + "）");
        return {};
    }
    const std::vector<std::string> files{path};
    ImportFilesScope scope(files);
    std::vector<SheetOrigin> origins;
    for (const Sheet& sheet : list) {
        origins.push_back({path, sheet.name});
    }
    return analyze_sheets(list, company_of(list, path), _out_dir(path), utf8_filename(path), log,
                          origins);
}

AnalysisResult analyze_source(intake::Source& source, const ProgressLog& log) {
    say(log, "读取数据（本地，不出本机）…");
    SheetList sheets = source.sheets();
    std::vector<SheetOrigin> origins;
    if (std::string file = source.file_path(); !file.empty()) {
        for (const Sheet& sheet : sheets) {
            origins.push_back({file, sheet.name});
        }
    }
    return analyze_sheets(sheets, source.company(), source.out_dir(), source.label(), log, origins);
}

std::uint64_t import_cell_budget() {
    if (const char* v = std::getenv("SUIHENG_IMPORT_CELL_BUDGET"); v != nullptr && *v != '\0') {
        char* end = nullptr;
        unsigned long long n = std::strtoull(v, &end, 10);
        if (end != nullptr && *end == '\0' && n > 0 && v[0] != '-') {
            return n;
        }
    }
    return MAX_IMPORT_CELLS;
}

namespace {

std::uint64_t cells_of(const SheetList& sheets) {
    std::uint64_t n = 0;
    for (const Sheet& s : sheets) {
        for (const Row& r : s.rows) {
            n += r.size();
        }
    }
    return n;
}

// A cell count for a sentence followed by 个: "4,000 万" from ten thousand on, else the number.
std::string wan_cells(std::uint64_t n) {
    return n >= 10000 ? report_kit::fmt0(static_cast<double>(n) / 10000.0) + " 万"
                      : report_kit::fmt0(static_cast<double>(n)) + " ";
}

}  // namespace

AnalysisResult analyze_many(const std::vector<std::string>& given, const ProgressLog& log) {
    std::vector<std::string> paths;
    for (const std::string& p : given) {
        std::error_code ec;
        if (p.empty()) {
            continue;
        }
        // A folder among the paths (a shell's examples/*) is no workbook and must not name the company.
        if (fs::is_directory(path_from_utf8(p), ec)) {
            say(log, "（跳过 " + base_name(p) + "：是文件夹，不是表格）");
            continue;
        }
        paths.push_back(p);
    }
    if (paths.empty()) {
        return {};
    }
    if (paths.size() == 1) {
        return analyze(paths.front(), log);
    }
    SheetList merged;
    std::vector<SheetOrigin> origins;
    std::set<std::string> used;
    const std::string* first_read = nullptr;  // the company and the folder come from a file that was read
    // Each reader bounds its own file; together the files are bounded too, so that several huge
    // workbooks cannot add up past the memory the machine has.
    const std::uint64_t budget = import_cell_budget();
    std::uint64_t kept_cells = 0;
    std::vector<std::string> left_out;
    for (const std::string& path : paths) {
        std::string base = base_name(path);
        if (!left_out.empty()) {
            left_out.push_back(utf8_filename(path));
            continue;
        }
        SheetList sheets;
        try {
            // Taken out of the cache: the merged list holds the only copy of each sheet.
            sheets = intake::_take_sheets(path);
        } catch (const std::exception& e) {
            say(log, "（跳过 " + base + "：" + err40(e) + "）");
            continue;
        }
        if (sheets.empty()) {
            say(log, "（跳过 " + base + "：" + unread_reason(path, sheets).value_or("读不出内容") + "）");
            continue;
        }
        const std::uint64_t cells = cells_of(sheets);
        if (cells > budget - kept_cells) {
            left_out.push_back(utf8_filename(path));  // its sheets are freed here; what was read before is kept
            continue;
        }
        kept_cells += cells;
        const std::size_t count = sheets.size();
        for (Sheet& sheet : sheets) {
            if (sheet.rows.empty()) {
                continue;
            }
            std::string name = base + "·" + sheet.name;
            if (used.count(name) != 0) {
                name += "(" + std::to_string(merged.size()) + ")";
            }
            used.insert(name);
            merged.push_back(Sheet{name, std::move(sheet.rows), sheet.date1904});
        }
        if (first_read == nullptr) {
            first_read = &path;
        }
        say(log, "已读 " + base + "（" + std::to_string(count) + " 个表）");
    }
    if (!left_out.empty()) {
        std::string names;
        for (const std::string& n : left_out) {
            names += (names.empty() ? "" : "、") + n;
        }
        say(log, "（表格太多太大：一次导入最多读 " + wan_cells(budget) + "个单元格，已读的文件共 " +
                     wan_cells(kept_cells) + "个，为免内存耗尽，以下 " + std::to_string(left_out.size()) +
                     " 个文件没有读入：" + names + "。已读的文件照常分析；没读的请分开另行导入。）");
    }
    if (merged.empty() || first_read == nullptr) {
        return {};
    }
    // The files left out are the last ones: neither counted nor remembered with the import.
    paths.resize(paths.size() - left_out.size());
    const std::string label = std::to_string(paths.size()) + "个文件";
    ImportFilesScope scope(paths);
    say(log, "共 " + std::to_string(paths.size()) + " 个文件、" + std::to_string(merged.size()) + " 张表，开始判型…");
    return analyze_sheets(merged, company_of(merged, *first_read), _out_dir(*first_read), label, log);
}

}  // namespace suiheng::analysis
