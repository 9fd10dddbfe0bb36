// Static SVG and HTML charts: donut, monthly combo, stacked bars, gauge.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/utf8.h"
#include "report_kit/report_ui.h"

namespace suiheng::report_kit {

namespace {

constexpr double PI = std::numbers::pi;

// Every SVG coordinate is written with one decimal.
std::string f1(double v) {
    return fixed(v, 1);
}

// A percentage for an inline width: the bounds as whole numbers, anything between unrounded.
std::string width_pct(double v) {
    // The negated comparison also sends NaN to "0".
    if (!(v > 0.0)) {
        return "0";
    }
    if (v >= 100.0) {
        return "100";
    }
    return float_repr(v);
}

// The text from its sixth code point on ("2024-03" -> "03").
std::string_view from_sixth(std::string_view s) {
    // Counts code points, not bytes. A text of five code points or fewer gives an empty view.
    std::size_t i = 0;
    for (int k = 0; k < 5 && i < s.size(); ++k) {
        utf8_next(s, i);
    }
    return s.substr(i);
}

}  // namespace

// Only positive values get an arc, yet the legend lists every segment. With nothing to draw,
// `total` becomes 1 and the ring stays empty.
std::string donut(const std::vector<DonutSeg>& segs) {
    constexpr double R = 54;
    constexpr double RI = 34;
    constexpr double C = 64;
    std::vector<const DonutSeg*> drawn;
    double total = 0;
    for (const DonutSeg& s : segs) {
        if (s.value > 0) {
            drawn.push_back(&s);
            total += s.value;
        }
    }
    if (drawn.empty()) {
        total = 1;
    }
    std::string out = "<div class=\"card donut-wrap\"><svg viewBox=\"0 0 128 128\" width=\"128\" height=\"128\">";
    if (drawn.size() == 1) {
        // A single arc from a point to itself draws nothing, so the full ring is two near-closed
        // circles filled even-odd.
        out += "<path d=\"M64 10 A54 54 0 1 1 63.99 10 Z M64 30 A34 34 0 1 0 63.99 30 Z\" fill=\"" +
               esc(drawn[0]->colour) + "\" fill-rule=\"evenodd\"/>";
    } else {
        // Angles start at the top, and because SVG's y axis points down, increasing angles run
        // clockwise.
        double a = -PI / 2;
        for (const DonutSeg* s : drawn) {
            // Each arc's sweep is its share of the full turn. For values 3 and 1 the sweeps are
            // 1.5π and 0.5π. Only the first exceeds π, so only it sets the large-arc flag.
            double ang = s->value / total * 2 * PI;
            double b = a + ang;
            const char* large = ang > PI ? "1" : "0";
            // Each wedge is drawn as an outer arc from `a` to `b`, a line inward, then the inner
            // arc back from `b` to `a` with the opposite sweep flag, then closed.
            out += "<path d=\"M" + f1(C + R * std::cos(a)) + " " + f1(C + R * std::sin(a)) + " A54 54 0 " + large +
                   " 1 " + f1(C + R * std::cos(b)) + " " + f1(C + R * std::sin(b)) + " L" + f1(C + RI * std::cos(b)) +
                   " " + f1(C + RI * std::sin(b)) + " A34 34 0 " + large + " 0 " + f1(C + RI * std::cos(a)) + " " +
                   f1(C + RI * std::sin(a)) + " Z\" fill=\"" + esc(s->colour) + "\"/>";
            // The next wedge starts where this one ended.
            a = b;
        }
    }
    out += "</svg><div class=\"leg\">";
    for (const DonutSeg& s : segs) {
        out += "<div><span class=\"dot\" style=\"background:" + esc(s.colour) + "\"></span>" + esc(s.label) + "</div>";
    }
    out += "</div></div>";
    return out;
}

std::string combo(const std::vector<MonthPoint>& monthly) {
    if (monthly.empty()) {
        return "";
    }
    // The plot area starts 44 from the left and 16 from the top and is 552 by 196 within the 640
    // by 240 view box. The gridline loop below writes 196 directly, so it must stay equal to H.
    constexpr double L = 44;
    constexpr double T = 16;
    constexpr double W = 640 - 44 - 44;
    constexpr double H = 240 - 16 - 28;
    double smax = monthly[0].sales;
    double rmax = monthly[0].rate;
    for (const MonthPoint& m : monthly) {
        smax = std::max(smax, m.sales);
        rmax = std::max(rmax, m.rate);
    }
    // Headroom of 10% on sales and 20% on the rate. A non-positive maximum falls back to 1 or
    // 0.01, so the divisions by `stop` and `rtop` never divide by zero.
    double stop = smax > 0 ? smax * 1.1 : 1.0;
    double rtop = rmax > 0 ? rmax * 1.2 : 0.01;
    std::string out = "<div class=\"card\"><svg viewBox=\"0 0 640 240\" width=\"100%\" style=\"max-width:100%\">";
    for (int g = 0; g <= 4; ++g) {
        // Five gridlines at y = 16, 65, 114, 163 and 212, labelled from `stop` down to 0.
        int y = 16 + 196 * g / 4;
        std::string ys = std::to_string(y);
        out += "<line x1=\"44\" y1=\"" + ys + "\" x2=\"596\" y2=\"" + ys + "\" stroke=\"var(--line)\"/>";
        out += "<text x=\"38\" y=\"" + std::to_string(y + 4) +
               "\" text-anchor=\"end\" font-size=\"10\" fill=\"var(--sub)\">" + fmt0(stop * (1 - g / 4.0)) + "</text>";
    }
    const double n = static_cast<double>(monthly.size());
    const double bw = W / n * 0.55;
    std::string points;
    std::string dots;
    for (std::size_t i = 0; i < monthly.size(); ++i) {
        const MonthPoint& m = monthly[i];
        // Bars are centred in equal slots. With 4 months each slot is 138 wide, so the first
        // centre is at 44 + 69 = 113.
        double cx = L + W * static_cast<double>(i) / n + W / n / 2;
        // Negative sales are drawn as a bar of zero height.
        double h = std::max(0.0, m.sales) / stop * H;
        out += "<rect x=\"" + f1(cx - bw / 2) + "\" y=\"" + f1(T + H - h) + "\" width=\"" + f1(bw) + "\" height=\"" +
               f1(h) + "\" rx=\"3\" fill=\"var(--blue)\" opacity=\".85\"/>";
        out += "<text x=\"" + f1(cx) + "\" y=\"232\" text-anchor=\"middle\" font-size=\"10\" fill=\"var(--sub)\">" +
               esc(from_sixth(m.month)) + "</text>";
        // The rate is clamped to [0, rtop] for placement only. The label prints m.rate × 100
        // unclamped, so 0.123 reads "12.3%".
        double r = std::max(0.0, std::min(m.rate, rtop));
        double y = T + H - r / rtop * H;
        if (!points.empty()) {
            points += ' ';
        }
        points += f1(cx) + "," + f1(y);
        dots += "<circle cx=\"" + f1(cx) + "\" cy=\"" + f1(y) + "\" r=\"3.5\" fill=\"var(--bad)\"/>";
        dots += "<text x=\"" + f1(cx) + "\" y=\"" + f1(y - 8) +
                "\" text-anchor=\"middle\" font-size=\"10\" font-weight=\"600\" fill=\"var(--bad)\">" +
                f1(m.rate * 100) + "%</text>";
    }
    // The line is drawn after every bar and the dots after the line, so the rate stays on top.
    out += "<polyline points=\"" + points + "\" fill=\"none\" stroke=\"var(--bad)\" stroke-width=\"2.5\"/>";
    out += dots;
    out += "</svg></div>";
    return out;
}

std::string stacked_rows(const std::vector<StackRow>& rows) {
    std::string out = "<div class=\"card\">";
    for (const StackRow& r : rows) {
        out +=
            "<div style=\"margin:9px 0\"><div style=\"display:flex;justify-content:space-between;"
            "font-size:12px\"><span>" +
            r.label + "</span><span class=\"num\">" + r.right + "</span></div><div class=\"stk\">";
        // The part widths are percentages of the track, written as given and not rescaled here.
        for (const StackPart& p : r.parts) {
            out += "<span style=\"width:" + float_repr(p.width) + "%;background:" + esc(p.colour) + "\"></span>";
        }
        out += "</div></div>";
    }
    out += "</div>";
    return out;
}

std::string gauge(double pct, std::string_view text) {
    std::string out =
        "<div class=\"card\"><div class=\"gauge\"><span style=\"width:" + width_pct(pct) + "%\"></span><em>";
    out += text;
    out += "</em></div></div>";
    return out;
}

}  // namespace suiheng::report_kit
