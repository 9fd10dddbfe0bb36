// SVG and HTML charts: whole-output comparisons for the worked examples, then the corner cases.

#include <gtest/gtest.h>

#include <string>

#include "report_kit/report_ui.h"

namespace suiheng::report_kit {
namespace {

// Counts occurrences by restarting the search one character after each hit, so overlapping matches
// count too: "aa" occurs twice in "aaa".
std::size_t count(const std::string& hay, const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) {
        ++n;
    }
    return n;
}

// Every donut output opens with this card wrapper and a 128 by 128 view box; the path data below
// shows the ring's centre at (64,64), outer radius 54 and inner radius 34.
const std::string SVG128 = "<div class=\"card donut-wrap\"><svg viewBox=\"0 0 128 128\" width=\"128\" height=\"128\">";

TEST(Donut, TwoSegmentsThreeQuartersAndOneQuarter) {
    // The total is 100, so the first segment covers 270 degrees and its outer arc, from the top
    // (64,10) clockwise to the left (10,64), needs large-arc flag 1; the inner arc runs back with
    // sweep 0. The 90-degree second segment uses flag 0. Legend labels are escaped, so A&B prints
    // as A&amp;B.
    EXPECT_EQ(donut({{75, "var(--blue)", "销售"}, {25, "#c00", "A&B"}}),
              SVG128 +
                  "<path d=\"M64.0 10.0 A54 54 0 1 1 10.0 64.0 L30.0 64.0 A34 34 0 1 0 64.0 30.0 Z\" "
                  "fill=\"var(--blue)\"/>"
                  "<path d=\"M10.0 64.0 A54 54 0 0 1 64.0 10.0 L64.0 30.0 A34 34 0 0 0 30.0 64.0 Z\" fill=\"#c00\"/>"
                  "</svg><div class=\"leg\">"
                  "<div><span class=\"dot\" style=\"background:var(--blue)\"></span>销售</div>"
                  "<div><span class=\"dot\" style=\"background:#c00\"></span>A&amp;B</div></div></div>");
}

TEST(Donut, OnePositiveSegmentIsTheWholeRing) {
    std::string html = donut({{0, "red", "甲"}, {5, "var(--good)", "乙"}, {-3, "blue", "丙"}});
    // A lone positive segment is drawn as two nearly closed circles ending at 63.99, because an
    // SVG arc whose end equals its start draws nothing; the evenodd fill cuts the inner circle out
    // as the hole.
    EXPECT_NE(html.find(SVG128 + "<path d=\"M64 10 A54 54 0 1 1 63.99 10 Z M64 30 A34 34 0 1 0 63.99 30 Z\" "
                                 "fill=\"var(--good)\" fill-rule=\"evenodd\"/></svg>"),
              std::string::npos);
    // Zero and negative values draw no path but keep their legend entry, hence one path and three
    // dots.
    EXPECT_EQ(count(html, "<path"), 1u);
    EXPECT_EQ(count(html, "class=\"dot\""), 3u);
}

TEST(Donut, NothingPositiveGivesAnEmptyRingAndTheFullLegend) {
    std::string html = donut({{0, "red", "<甲>"}, {-1, "blue", "乙"}});
    // With no positive total the svg stays empty, while every label is still listed and escaped.
    EXPECT_NE(html.find(SVG128 + "</svg>"), std::string::npos);
    EXPECT_EQ(count(html, "class=\"dot\""), 2u);
    EXPECT_NE(html.find("&lt;甲&gt;"), std::string::npos);
    EXPECT_EQ(donut({}), SVG128 + "</svg><div class=\"leg\"></div></div>");
}

TEST(Donut, EqualThirdsUseSmallArcs) {
    std::string html = donut({{1, "a", "a"}, {1, "b", "b"}, {1, "c", "c"}});
    EXPECT_EQ(count(html, "A54 54 0 0 1"), 3u);
    EXPECT_EQ(count(html, "A34 34 0 0 0"), 3u);
    // Each third spans 120 degrees, under half a turn, so flag 0; the first ends at 64+54·sin120 =
    // 110.8, 64−54·cos120 = 91.0 on the outside and at 93.4, 81.0 on radius 34.
    EXPECT_NE(html.find("<path d=\"M64.0 10.0 A54 54 0 0 1 110.8 91.0 L93.4 81.0 A34 34 0 0 0 64.0 30.0 Z\""),
              std::string::npos);
}

// Traced numbers: the plot spans x 44 to 596 and y 16 to 212, 196 high, with gridlines every 49.
// The sales axis top is 1.1 × 100 = 110, so a bar is 100/110·196 = 178.2 high and 151.8 wide,
// centred in its 276-wide slot. The rate axis top is 1.2 × 0.2, so 20% sits at 212 − 0.2/0.24·196
// = 48.7, with its label 8 units above.
TEST(Combo, TwoMonthsWorkedExample) {
    std::string t = "\" text-anchor=\"end\" font-size=\"10\" fill=\"var(--sub)\">";
    std::string m = "\" y=\"232\" text-anchor=\"middle\" font-size=\"10\" fill=\"var(--sub)\">";
    std::string r = "\" text-anchor=\"middle\" font-size=\"10\" font-weight=\"600\" fill=\"var(--bad)\">";
    std::string want =
        "<div class=\"card\"><svg viewBox=\"0 0 640 240\" width=\"100%\" style=\"max-width:100%\">"
        "<line x1=\"44\" y1=\"16\" x2=\"596\" y2=\"16\" stroke=\"var(--line)\"/><text x=\"38\" y=\"20" +
        t +
        "110</text>"
        "<line x1=\"44\" y1=\"65\" x2=\"596\" y2=\"65\" stroke=\"var(--line)\"/><text x=\"38\" y=\"69" +
        t +
        "83</text>"
        "<line x1=\"44\" y1=\"114\" x2=\"596\" y2=\"114\" stroke=\"var(--line)\"/><text x=\"38\" y=\"118" +
        t +
        "55</text>"
        "<line x1=\"44\" y1=\"163\" x2=\"596\" y2=\"163\" stroke=\"var(--line)\"/><text x=\"38\" y=\"167" +
        t +
        "28</text>"
        "<line x1=\"44\" y1=\"212\" x2=\"596\" y2=\"212\" stroke=\"var(--line)\"/><text x=\"38\" y=\"216" +
        t +
        "0</text>"
        "<rect x=\"106.1\" y=\"33.8\" width=\"151.8\" height=\"178.2\" rx=\"3\" fill=\"var(--blue)\" opacity=\".85\"/>"
        "<text x=\"182.0" +
        m +
        "01</text>"
        "<rect x=\"382.1\" y=\"122.9\" width=\"151.8\" height=\"89.1\" rx=\"3\" fill=\"var(--blue)\" opacity=\".85\"/>"
        "<text x=\"458.0" +
        m +
        "02</text>"
        "<polyline points=\"182.0,48.7 458.0,130.3\" fill=\"none\" stroke=\"var(--bad)\" stroke-width=\"2.5\"/>"
        "<circle cx=\"182.0\" cy=\"48.7\" r=\"3.5\" fill=\"var(--bad)\"/><text x=\"182.0\" y=\"40.7" +
        r +
        "20.0%</text>"
        "<circle cx=\"458.0\" cy=\"130.3\" r=\"3.5\" fill=\"var(--bad)\"/><text x=\"458.0\" y=\"122.3" +
        r +
        "10.0%</text>"
        "</svg></div>";
    EXPECT_EQ(combo({{"2024-01", 100, 0.2}, {"2024-02", 50, 0.1}}), want);
}

TEST(Combo, EmptyZeroSalesAndNonPositiveRates) {
    EXPECT_EQ(combo({}), "");
    std::string html = combo({{"2024-01", 0, 0}, {"2024-02", 0, -0.032}, {"2024-03", -5, 0}});
    // Sales top 1: labels 1, 0.75, 0.5 (tie to even), 0.25, 0.
    for (const char* label : {">1</text>", ">0</text>"}) {
        EXPECT_NE(html.find(label), std::string::npos);
    }
    EXPECT_EQ(count(html, "y=\"20\" text-anchor=\"end\" font-size=\"10\" fill=\"var(--sub)\">1<"), 1u);
    EXPECT_EQ(count(html, "y=\"69\" text-anchor=\"end\" font-size=\"10\" fill=\"var(--sub)\">1<"), 1u);
    EXPECT_EQ(count(html, "y=\"118\" text-anchor=\"end\" font-size=\"10\" fill=\"var(--sub)\">0<"), 1u);
    // Non-positive sales draw zero-height bars and every rate at or below zero sits on the
    // baseline y 212, though a negative rate still prints its own label.
    EXPECT_EQ(count(html, "height=\"0.0\""), 3u);
    EXPECT_EQ(count(html, "cy=\"212.0\""), 3u);
    EXPECT_NE(html.find(">-3.2%</text>"), std::string::npos);
    EXPECT_NE(html.find(">03</text>"), std::string::npos);
}

TEST(Combo, RateAboveTopIsClampedButLabelledWithItsValue) {
    std::string html = combo({{"2024-01", 10, 0.5}, {"2024-02", 10, 0.1}});
    // Rate top 0.6: 0.5 sits at 212 - 0.5/0.6*196.
    EXPECT_NE(html.find("points=\"182.0,48.7 458.0,179.3\""), std::string::npos);
    EXPECT_NE(html.find(">50.0%</text>"), std::string::npos);
}

TEST(StackedRows, LabelledBars) {
    // Each part's width is its value printed with one decimal as a percentage, in the given order;
    // the row label and its right-hand figure sit above the bar.
    EXPECT_EQ(stacked_rows({{"0-30天", "60%", {{60, "var(--good)"}, {40.5, "#c00"}}}}),
              "<div class=\"card\"><div style=\"margin:9px 0\"><div style=\"display:flex;justify-content:"
              "space-between;font-size:12px\"><span>0-30天</span><span class=\"num\">60%</span></div>"
              "<div class=\"stk\"><span style=\"width:60.0%;background:var(--good)\"></span>"
              "<span style=\"width:40.5%;background:#c00\"></span></div></div></div>");
}

TEST(Gauge, ClampsTheFill) {
    EXPECT_EQ(gauge(42.5, "42.5%"),
              "<div class=\"card\"><div class=\"gauge\"><span style=\"width:42.5%\"></span><em>42.5%</em></div></div>");
    // The fill width is bounded to 0 to 100 and then printed whole, while an in-range 42.5 keeps
    // its decimal; the em text is printed as passed.
    EXPECT_NE(gauge(130, "x").find("width:100%"), std::string::npos);
    EXPECT_NE(gauge(-5, "x").find("width:0%"), std::string::npos);
}

}  // namespace
}  // namespace suiheng::report_kit
