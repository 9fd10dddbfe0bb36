#pragma once
// The report kit: cell parsing, number formatting, HTML fragments, SVG charts and the page shell.
//
// Every fragment is an HTML string. Arguments named text, label, tag, unit, sub or body are inserted
// as HTML without escaping unless a comment says otherwise: pass every text that comes from the
// user's data (company, customer, product names, header and cell texts) through `esc` first.
// `rank`, the donut legend, the page subtitle and tab titles are escaped here.

#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/cell.h"

namespace suiheng::report_kit {

// One tab of a report: its title (a generator's fixed TAB text) and its body HTML.
struct Section {
    std::string title;
    std::string body;
};

// ---------------------------------------------------------------------------------------------
// Parsing and escaping

// Full-width characters that `num` reads as their ASCII forms.
inline constexpr std::array<std::pair<std::string_view, char>, 13> FW_ = {{
    {"０", '0'},
    {"１", '1'},
    {"２", '2'},
    {"３", '3'},
    {"４", '4'},
    {"５", '5'},
    {"６", '6'},
    {"７", '7'},
    {"８", '8'},
    {"９", '9'},
    {"．", '.'},
    {"－", '-'},
    {"＋", '+'},
}};

// A cell as a number: numbers as they are; text with (…)/（…） as negative, full-width digits,
// separators, currency signs, "%" and "元" dropped. 0.0 for anything that does not read as a number
// (null, Bool, dates, unparsable text).
double num(const Cell& v);
// The same rules applied to a text.
double num(std::string_view text);
inline double num(const char* text) {
    return num(std::string_view(text));
}
inline double num(const std::string& text) {
    return num(std::string_view(text));
}
// A number is its own value.
inline double num(double v) {
    return v;
}

// A cell as the month "YYYY-MM": dates and date-times by their month, numbers as spreadsheet date
// serials (1900 system), texts starting "YYYY-M", "YYYY/MM", "YYYY年M", "YYYY.M" or exactly
// "YYYYMMDD". nullopt when none applies.
std::optional<std::string> month(const Cell& v);
// The text rules of month(Cell).
std::optional<std::string> month(std::string_view text);
inline std::optional<std::string> month(const char* text) {
    return month(std::string_view(text));
}
inline std::optional<std::string> month(const std::string& text) {
    return month(std::string_view(text));
}
// A 1900-system date serial as "YYYY-MM"; nullopt outside years 1..9999 or when not finite.
std::optional<std::string> month(double serial);

// The text with & < > " ' replaced by entities, safe inside elements and quoted attributes.
std::string esc(std::string_view text);
inline std::string esc(const char* text) {
    return esc(std::string_view(text));
}
inline std::string esc(const std::string& text) {
    return esc(std::string_view(text));
}
// A cell's text (cell_text) escaped.
std::string esc(const Cell& v);

// ---------------------------------------------------------------------------------------------
// Number formatting (correctly rounded, locale-independent)

// `v` with exactly `decimals` digits after the point, correctly rounded like printf("%.Nf");
// keeps the sign of a value that rounds to zero ("-0.0"); "nan", "inf", "-inf" for those.
std::string fixed(double v, int decimals);
// ---------------------------------------------------------------------------------------------
// Figures: one printed form per kind, used by every tab, the overview and the findings, so that the
// same KPI reads the same wherever it appears. Each rounds once, from the raw value, correctly
// (ties as the exact binary value falls), and never prints a negative zero ("-0.0万" is no loss).

// Money in 万元: yuan / 10000 with thousands separators and one decimal, no unit
// (123456789 -> "12,345.7", -400 -> "0.0").
std::string wan(double yuan);
// The same followed by "万", for sentences and cards that carry the unit (5258500 -> "525.9万").
std::string wan_text(double yuan);
// A figure already in 万元 (the dashboard data record keeps 万元) in the money form: "525.8".
std::string in_wan(double wan);
// A percentage given in points, one decimal and "%" without a space (9.677 -> "9.7%").
std::string pct(double points);
// part / whole as a percentage (pct); "—" when whole is zero or either is not finite.
std::string share(double part, double whole);
// Counts (orders, customers, lines, people) are whole numbers: fmt0.
// Thousands separators and one decimal (1234.56 -> "1,234.6"; -0.04 -> "-0.0").
std::string fmt(double n);
// Not a number: the text unchanged.
std::string fmt(std::string_view text);
inline std::string fmt(const char* text) {
    return std::string(text);
}
inline std::string fmt(const std::string& text) {
    return text;
}
// Int and Float cells as numbers; every other cell as its cell_text.
std::string fmt(const Cell& v);
// Rounded to a whole number, ties to even, with thousands separators (2.5 -> "2", -0.4 -> "0").
std::string fmt0(double n);

// ---------------------------------------------------------------------------------------------
// Page fragments

// A section heading (class "ct"); sub, when not empty, follows in a <small>. The table export names
// each table after the nearest heading above it.
std::string title(std::string_view text, std::string_view sub = {});

// A KPI value: a whole number is a count (fmt0), a text (wan(), pct(), "12% / 30%") is shown as it is.
struct KpiValue {
    std::string html;
    KpiValue(std::string text) : html(std::move(text)) {}
    KpiValue(std::string_view text) : html(text) {}
    KpiValue(const char* text) : html(text) {}
    // No double: a money, percentage or count card picks its printed form (wan, pct, fmt0) itself.
    KpiValue(double) = delete;
    KpiValue(int n) : html(fmt0(n)) {}
    KpiValue(long n) : html(fmt0(static_cast<double>(n))) {}
    KpiValue(long long n) : html(fmt0(static_cast<double>(n))) {}
    KpiValue(unsigned n) : html(fmt0(n)) {}
    KpiValue(unsigned long n) : html(fmt0(static_cast<double>(n))) {}
    KpiValue(unsigned long long n) : html(fmt0(static_cast<double>(n))) {}
};

// One KPI card; tone is one of "blue", "ink", "good", "warn", "bad" (class "t-" + tone).
struct KpiCard {
    std::string label;
    KpiValue value;
    std::string unit;
    std::string tone;
};

// A row of KPI cards in a "grid"; an empty cls picks it by count: 3 "k3", 4 "k4", 6 "k3", else "k5".
std::string kpi_row(const std::vector<KpiCard>& cards, std::string_view cls = {});

// A finding: tone "bad", "warn" or "good", a short tag and a sentence (both HTML).
struct Finding {
    std::string tone;
    std::string tag;
    std::string text;
};

// Coloured finding boxes, one per finding; "" for an empty list.
std::string alerts(const std::vector<Finding>& items);

// One ranking bar: the label (plain text, escaped here), its value and a CSS colour.
struct RankItem {
    std::string label;
    double value = 0;
    std::string colour;
};

// Whether a fragment sits in its own "card" box.
enum class InCard { Yes, No };

// Horizontal ranking bars scaled to the largest |value|; each shows fmt(value) + unit.
std::string rank(const std::vector<RankItem>& items, std::string_view unit = {}, InCard card = InCard::Yes);

// Whether clicking a table header sorts by it.
enum class Sortable { Yes, No };

// A table column header (HTML) and whether it sorts.
struct Column {
    std::string header;
    Sortable sortable = Sortable::Yes;
    Column(std::string h, Sortable s = Sortable::Yes) : header(std::move(h)), sortable(s) {}
    Column(std::string_view h, Sortable s = Sortable::Yes) : header(h), sortable(s) {}
    Column(const char* h, Sortable s = Sortable::Yes) : header(h), sortable(s) {}
};

// One table cell: HTML text, or a number written in its plain form (42, 1234.5, 7.0).
struct TableCell {
    std::string html;
    TableCell(std::string text) : html(std::move(text)) {}
    TableCell(std::string_view text) : html(text) {}
    TableCell(const char* text) : html(text) {}
    TableCell(double v);
    TableCell(int v) : html(std::to_string(v)) {}
    TableCell(long v) : html(std::to_string(v)) {}
    TableCell(long long v) : html(std::to_string(v)) {}
    TableCell(unsigned v) : html(std::to_string(v)) {}
    TableCell(unsigned long v) : html(std::to_string(v)) {}
    TableCell(unsigned long long v) : html(std::to_string(v)) {}
};

using TableRow = std::vector<TableCell>;

// A sortable table in a "tbl-wrap": headers carry data-i and class "na" when not sortable. Rows are
// written as given (neither padded nor cut to the header count).
std::string table(const std::vector<Column>& cols, const std::vector<TableRow>& rows);
// The same with rows of HTML strings (a template so that braced rows pick the overload above).
std::string table_of_texts(const std::vector<Column>& cols, const std::vector<std::vector<std::string>>& rows);
template <class Rows>
requires std::same_as<Rows, std::vector<std::vector<std::string>>> std::string table(const std::vector<Column>& cols,
                                                                                     const Rows& rows) {
    return table_of_texts(cols, rows);
}

// Small grey text (class "note").
std::string note(std::string_view txt);

// A complete single-view page around body; the subtitle is plain text (escaped).
std::string page(std::string_view subtitle, std::string_view body);

// A complete page with a tab bar, one section per tab in order, and the hidden host buttons in the
// bar. Tab titles are escaped.
std::string page_tabs(std::string_view subtitle, const std::vector<Section>& tabs);

// ---------------------------------------------------------------------------------------------
// Charts (static SVG / HTML inside a card)

// One donut segment; the label is plain text (escaped here).
struct DonutSeg {
    double value = 0;
    std::string colour;
    std::string label;
};

// A 128x128 ring of the positive segments plus a legend of all segments.
std::string donut(const std::vector<DonutSeg>& segs);

// One month of the combo chart: "YYYY-MM", sales in 万元, gross-margin rate as a fraction.
struct MonthPoint {
    std::string month;
    double sales = 0;
    double rate = 0;
};

// Monthly sales bars with the margin-rate line on a 640x240 canvas; "" for an empty list.
std::string combo(const std::vector<MonthPoint>& monthly);

// One part of a stacked bar: width in percent and a CSS colour.
struct StackPart {
    double width = 0;
    std::string colour;
};

// One stacked bar: label and right-hand text (HTML) above the bar.
struct StackRow {
    std::string label;
    std::string right;
    std::vector<StackPart> parts;
};

// A card of labelled stacked percentage bars.
std::string stacked_rows(const std::vector<StackRow>& rows);

// A card with a gauge track filled to pct (clamped to 0..100) and text (HTML) over it.
std::string gauge(double pct, std::string_view text);

// ---------------------------------------------------------------------------------------------
// Page shell

// The whole self-contained document around `inner`: palette and style sheet, header with the
// escaped subtitle, footer, floating host bar and the page script (tabs, sorting, bridge detection,
// table export). Called by page and page_tabs.
std::string _shell(std::string_view subtitle, std::string_view inner);

// The host buttons ("返回首页", "导出 Excel", the saved file and "打开文件夹"), hidden until the page
// finds the application's bridge.
std::string _host_actions();

// A page not built by the shell (own style sheet, no script) with the host bar and the page script
// added: a sticky bar at the top of the body, shown only inside the application, exporting every
// table of the page. A page that already has the host buttons is returned unchanged.
std::string with_host_bar(std::string_view html);

}  // namespace suiheng::report_kit
