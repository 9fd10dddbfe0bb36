/*
 * Builds the accounting income-statement tab in four steps. figures() sums revenue and cost from
 * the cleaned sales records, and the surcharge, freight, other-charge and VAT columns by header
 * keyword, all in 万元. lines() lays these out as seventeen data, input and calc lines, and
 * with_booked() can swap in another book's expenses. body() writes the HTML frame and embeds the
 * lines as JSON in a page script, which fills the table and recomputes every derived line in the
 * browser. The line keys are shared with the script's compute() and _PNL_INPUTS, so a key renamed
 * on one side loses its value on the other.
 */
#include "reports/report_pnl.h"

#include <algorithm>
#include <cmath>

#include "base/json_text.h"
#include "recognition/cleaning.h"
#include "reports/report_common.h"
#include "reports/report_sales.h"

namespace suiheng::reports::pnl {
namespace {

namespace rk = suiheng::report_kit;

// A JSON number as Python's json.dumps writes a float (JavaScript reads NaN and Infinity too).
std::string json_number(double v) {
    // NaN and the infinities become bare script tokens, which strict JSON cannot spell. They still
    // load because the output is spliced into a script as a literal and never parsed as JSON.
    // Finite values go through float_repr.
    if (std::isnan(v)) {
        return "NaN";
    }
    if (std::isinf(v)) {
        return v < 0 ? "-Infinity" : "Infinity";
    }
    return float_repr(v);
}

// These are the classes the page script puts on its rows: calc for derived lines, calc total for
// 利润总额 and calc net for 净利润. is-input marks the yellow cells, and scn/on mark the scenario
// buttons. Colours come from the page's CSS variables.
const char* const STYLE = R"(<style>
.is-table{width:100%;border-collapse:collapse;font-size:14px}
.is-table td{padding:9px 12px;border-bottom:1px solid var(--line)}
.is-table td:last-child{text-align:right;font-variant-numeric:tabular-nums;font-weight:600;width:150px}
.is-table tr.calc td{background:var(--zebra);font-weight:700}
.is-table tr.total td{border-top:2px solid var(--navy);font-size:15px}
.is-table tr.net td{background:var(--goodbg);font-size:16px;font-weight:800}
.is-note{display:block;font-size:11px;color:var(--sub);font-weight:normal;margin-top:1px}
.is-input{width:120px;text-align:right;padding:5px 8px;border:1px solid var(--warn);background:var(--warnbg);border-radius:6px;font-size:14px;font-weight:600;color:var(--ink);font-family:inherit}
.is-input:focus{outline:2px solid var(--blue)}
.scn-btns{display:flex;flex-wrap:wrap;align-items:center;gap:8px;margin-bottom:12px}
.scn{padding:8px 14px;border:1px solid var(--line);background:var(--card);border-radius:8px;cursor:pointer;font-size:13px;font-weight:600;color:var(--ink);font-family:inherit}
.scn:hover{border-color:var(--blue)}
.scn.on{color:#fff;background:var(--blue)}
</style>)";

// The page script: recomputes the statement from the data lines and the owner's inputs V.
// Figures travel unrounded (万元) and are rounded once, when shown, in the money form of every other
// tab: one decimal, ties to even, no negative zero. Derived lines are computed from the unrounded ones,
// so 毛利 here is the 毛利 of the overview and the sales tab, not revenue's rounding minus cost's.
const char* const SCRIPT_HEAD = "<script>\nvar _pnlL = ";
// _pnlR1 rounds to one decimal with ties to even, and it treats as ties only values that are exact
// in binary (x·4 whole, x·2 not): 0.25 → floor 2, even → 0.2; 0.75 → 7, odd → 8 → 0.8. The `|| 0`
// drops −0. compute() takes every line's val, lets typed values in _pnlV override them, then
// derives gross, op, ebt, tax (25%, only when ebt > 0) and net. recalc() rewrites only the figure
// spans, so the box being typed in keeps its focus. scenario() zeroes every input, then may set
// adm_i to 6% or 10% of revenue.
const char* const SCRIPT_TAIL = R"JS(;
var _pnlV = {};
var _PNL_INPUTS = ['sell_i', 'adm_i', 'rd', 'fin', 'oth_in', 'noe_in', 'noe_ex'];
function _pnlR1(x) {
  if (!isFinite(x)) return x;
  if (Number.isInteger(x * 4) && !Number.isInteger(x * 2)) {
    var f = Math.floor(x * 10);
    if (f % 2 !== 0) f += 1;
    return (f / 10) || 0;
  }
  return (+x.toFixed(1)) || 0;
}
function _pnlFmt(v) {
  if (typeof v !== 'number' || isNaN(v)) return '\u2014';
  var t = v.toLocaleString('zh-CN', { minimumFractionDigits: 1, maximumFractionDigits: 1, roundingMode: 'halfEven' });
  return t === '-0.0' ? '0.0' : t;
}
function compute() {
  var c = {};
  _pnlL.forEach(function (l) { if ('val' in l) c[l.k] = l.val; });
  Object.keys(_pnlV).forEach(function (k) { c[k] = _pnlV[k]; });
  var g = function (k) { return typeof c[k] === 'number' && !isNaN(c[k]) ? c[k] : 0; };
  c.gross = g('rev') - g('cogs');
  c.op = c.gross - g('surtax') - g('sell_d') - g('sell_i') - g('adm_d') - g('adm_i') - g('rd') - g('fin') + g('oth_in');
  c.ebt = c.op + g('noe_in') - g('noe_ex');
  c.tax = c.ebt > 0 ? c.ebt * 0.25 : 0;
  c.net = c.ebt - c.tax;
  return c;
}
function _pnlCards(c) {
  var card = function (lab, v, tone) {
    return '<div class="kpi" style="padding:8px"><div class="lab">' + lab + '</div><div class="val t-' + tone +
      '" style="font-size:20px">' + _pnlFmt(v) + '</div><div class="u">万元</div></div>';
  };
  document.getElementById('pnl-cards').innerHTML = '<div class="grid k3" style="gap:8px">' +
    card('利润总额', c.ebt, 'blue') + card('所得税(25%)', c.tax, 'warn') +
    card('净利润', c.net, c.net < 0 ? 'bad' : 'good') + '</div>';
}
function renderTable() {
  var c = compute();
  var h = '';
  _pnlL.forEach(function (l) {
    var cls = l.k === 'ebt' ? 'calc total' : l.k === 'net' ? 'calc net' : l.type === 'calc' ? 'calc' : '';
    var left = l.label;
    if (l.type === 'data') left += '<span class="tag" style="background:var(--goodbg);color:var(--good)">数据</span>';
    else if (l.type === 'input') left += '<span class="tag" style="background:var(--warnbg);color:var(--warn)">填</span>';
    if (l.note) left += '<span class="is-note">' + l.note + '</span>';
    var right = l.type === 'input'
      ? '<input class="is-input" data-k="' + l.k + '" value="' + (l.k in _pnlV ? _pnlV[l.k] : 0) + '">'
      : '<span id="pnl-' + l.k + '">' + _pnlFmt(c[l.k]) + '</span>';
    h += '<tr' + (cls ? ' class="' + cls + '"' : '') + '><td>' + left + '</td><td>' + right + '</td></tr>';
  });
  document.getElementById('pnl-body').innerHTML = h;
  _pnlCards(c);
  document.querySelectorAll('#pnl-body .is-input').forEach(function (box) {
    box.addEventListener('input', function () {
      var v = parseFloat(box.value);
      _pnlV[box.dataset.k] = isNaN(v) ? 0 : v;
      recalc();
    });
  });
}
function recalc() {
  var c = compute();
  _pnlL.forEach(function (l) {
    if (l.type === 'input') return;
    var e = document.getElementById('pnl-' + l.k);
    if (e) e.textContent = _pnlFmt(c[l.k]);
  });
  _pnlCards(c);
}
function scenario(s) {
  _PNL_INPUTS.forEach(function (k) { _pnlV[k] = 0; });
  var rev = 0;
  _pnlL.forEach(function (l) { if (l.k === 'rev' && typeof l.val === 'number') rev = l.val; });
  if (s === '6') _pnlV.adm_i = _pnlR1(rev * 6 / 100);
  else if (s === '10') _pnlV.adm_i = _pnlR1(rev * 10 / 100);
  renderTable();
}
document.querySelectorAll('.scn-btns .scn').forEach(function (b) {
  b.addEventListener('click', function () {
    document.querySelectorAll('.scn-btns .scn').forEach(function (x) { x.classList.remove('on'); });
    b.classList.add('on');
    scenario(b.getAttribute('data-s'));
  });
});
renderTable();
</script>)JS";

// Opening tags for the 数据 and 填 badges in the legend, styled like the ones the script draws in the
// table. Each use supplies its own text and the closing </span>.
const char* const TAG_DATA = "<span class=\"tag\" style=\"background:var(--goodbg);color:var(--good)\">";
const char* const TAG_FILL = "<span class=\"tag\" style=\"background:var(--warnbg);color:var(--warn)\">";

// Writes the legend, the scenario buttons, an empty pnl-body table and an empty pnl-cards box,
// which the script fills on load. Then come the notes column, the style block and the script. With
// booked, the legend and notes name the book that supplied the expenses and VAT.
std::string body(const std::vector<Row>& rows, const recognition::MappingResult& res, const std::string& company,
                 const Booked* booked = nullptr) {
    const Figures f = figures(rows, res);
    // lines(f) is always built in full; with_booked receives that copy and drops or replaces
    // lines, so the script then gets fifteen lines instead of seventeen.
    const std::vector<Line> ls = booked != nullptr ? with_booked(lines(f), *booked) : lines(f);
    std::string out = rk::title("利润表 · 会计准则口径", rk::esc(company) + " · 单位：万元 · 所得税率 25%");
    out += "<div class=\"note\" style=\"margin-bottom:10px\">";
    if (booked != nullptr) {
        out += TAG_DATA + std::string("数据支持</span> 收入/成本来自逐笔台账；税金及附加、销售/管理/财务费用取自「") +
               rk::esc(booked->source) + "」；" + TAG_FILL + "可填</span> 研发费用、营业外收支等如有请填入。";
    } else {
        out += TAG_DATA + std::string("数据支持</span> 收入/成本/税金及附加/运费/其他费用 来自逐笔台账；");
        out += TAG_FILL +
               std::string(
                   "可填</span> 工资·租金·财务费用等期间费用数据缺失，请在黄色格填入，所得税与净利润按 25% 自动联动。");
    }
    out += "</div>";
    // With booked expenses there is nothing to assume: the scenario buttons would overwrite them.
    out += booked != nullptr ? std::string() :
        "<div class=\"scn-btns\"><span style=\"font-size:13px;color:var(--sub)\">一键测算：</span>"
        "<button class=\"scn on\" data-s=\"0\">清空（0 期间费用）</button>"
        "<button class=\"scn\" data-s=\"6\">假设期间费用=营收 6%</button>"
        "<button class=\"scn\" data-s=\"10\">假设期间费用=营收 10%</button></div>";
    // The statement stays outside "tbl-wrap": its rows are computed, neither sorted nor exported.
    out +=
        "<div class=\"two\"><div class=\"card\"><table class=\"is-table\"><tbody "
        "id=\"pnl-body\"></tbody></table></div>";
    out += "<div><div class=\"card\" id=\"pnl-cards\"></div><div class=\"card\" style=\"margin-top:13px\">";
    out += "<div class=\"note\" style=\"margin-top:0\"><b>说明</b></div>";
    // booked->vat is an optional. The book's VAT payable is shown only when the book states one;
    // otherwise the sales sheet's VAT column sum is shown.
    if (booked != nullptr && booked->vat) {
        out += "<div class=\"note\">应交增值税期末 " + rk::in_wan(*booked->vat) + "万（取自「" + rk::esc(booked->source) +
               "」）为价外税，不进利润表，仅供参考。</div>";
    } else {
        out += "<div class=\"note\">增值税（销−进）" + rk::in_wan(f.vat) + "万 为价外税，不进利润表，仅供参考。</div>";
    }
    out += booked != nullptr
               ? "<div class=\"note\">期间费用已按「" + rk::esc(booked->source) +
                     "」填好，净利润为账面口径（所得税按 25% 估）。</div>"
               : std::string("<div class=\"note\">净利润仅取决于你填入的期间费用；未填时为「净利上限」。填入真实工资/租金/"
                             "财务费用即得准确净利。</div>");
    out += "</div></div></div>";
    out += STYLE;
    // The JSON array becomes the right-hand side of `var _pnlL = …;`, so the script starts with
    // the lines as a literal.
    out += SCRIPT_HEAD + lines_json(ls) + SCRIPT_TAIL;
    return out;
}

}  // namespace

// For each spec, the header columns are scanned left to right, and the scan stops at the first
// column whose squeezed text contains any keyword. Column order decides the match, not the order
// of the keywords. That column is summed over the mapping's records (a record without a row adds
// nothing) and divided by 10000, unrounded: a column summing to 123456 yuan gives 12.3456.
std::vector<std::pair<std::string, double>> _sum_cols(const std::vector<Row>& rows, const recognition::MappingResult& res,
                                                      const std::vector<ColSpec>& specs) {
    std::vector<std::pair<std::string, double>> out;
    const std::vector<std::string> hdr = header_texts(rows, res);
    const std::vector<recognition::Record> recs = recognition::records(rows, res);
    for (const auto& [name, keywords] : specs) {
        int col = -1;
        // Testing col < 0 in the loop condition ends the scan as soon as the inner break has set a
        // column.
        for (std::size_t c = 0; c < hdr.size() && col < 0; ++c) {
            const std::string t = squeeze(hdr[c]);
            for (const std::string& k : keywords) {
                if (contains(t, k)) {
                    col = static_cast<int>(c);
                    break;
                }
            }
        }
        double sum = 0;
        if (col >= 0) {
            for (const recognition::Record& r : recs) {
                if (r.row != nullptr) {
                    sum += rk::num(cell_at(*r.row, col));
                }
            }
        }
        out.emplace_back(name, sum / 10000.0);
    }
    return out;
}

// Revenue and cost come from the cleaned records through the sales tab's own _rev_cost, so 营业收入
// and 营业成本 here agree with that tab. Gross profit is their unrounded difference in 万元.
Figures figures(const std::vector<Row>& rows, const recognition::MappingResult& res) {
    Figures f;
    double rev = 0;
    double cost = 0;
    const std::shared_ptr<const recognition::CleanRecords> clean = recognition::cleaned(rows, res);
    for (const recognition::Record& r : clean->records) {
        sales::RevCost rc = sales::_rev_cost(r);
        rev += rc.rev;
        cost += rc.cost;
    }
    f.cost_known = sales::_cost_known(clean->records);
    f.rev = rev / 10000.0;
    f.cogs = cost / 10000.0;
    f.gross = f.rev - f.cogs;
    // The four results are read back by position, so the order of the specs here must match the
    // sums[0..3] reads below.
    auto sums = _sum_cols(rows, res,
                          {{"surtax", {"附加税", "税金及附加", "城建"}},
                           {"freight", {"运费"}},
                           {"other", {"其他费用"}},
                           {"vat", {"增值税"}}});
    f.surtax = sums[0].second;
    f.freight = sums[1].second;
    f.other = sums[2].second;
    f.vat = sums[3].second;
    return f;
}

// has_val decides whether the script sees a value. Data and input lines carry one (inputs start at
// 0); calc lines carry none and are filled by compute(). The keys must be the names compute() and
// _PNL_INPUTS use.
std::vector<Line> lines(const Figures& f) {
    // Without revenue the margin would divide by zero, so it shows 0% instead.
    const std::string margin = f.rev != 0 ? rk::share(f.gross, f.rev) : rk::pct(0);
    auto data = [](const char* k, const char* label, double v, const char* note) {
        return Line{k, label, true, v, "data", note};
    };
    auto input = [](const char* k, const char* label, const char* note) {
        return Line{k, label, true, 0, "input", note};
    };
    auto calc = [](const char* k, const char* label, std::string note) {
        return Line{k, label, false, 0, "calc", std::move(note)};
    };
    return {
        data("rev", "一、营业收入", f.rev, "逐笔销售金额合计"),
        data("cogs", "减：营业成本", f.cogs, f.cost_known ? "数量×成本单价合计" : "无成本数据（表中没有成本列）"),
        calc("gross", "　毛利", f.cost_known ? "毛利率 " + margin : std::string("无成本数据，未计算毛利率")),
        data("surtax", "减：税金及附加", f.surtax, "城建/教育附加等（增值税为价外税不计入）"),
        data("sell_d", "减：销售费用—运费", f.freight, "数据支持"),
        input("sell_i", "　　销售费用—工资/差旅/业务费", "数据缺失，请填入"),
        data("adm_d", "减：管理费用—其他费用", f.other, "数据支持"),
        input("adm_i", "　　管理费用—工资/租金/折旧/办公", "数据缺失，请填入"),
        input("rd", "减：研发费用", "数据缺失，请填入"),
        input("fin", "减：财务费用", "利息/手续费/汇兑损益"),
        input("oth_in", "加：其他收益/投资收益", "如有请填入"),
        calc("op", "三、营业利润", ""),
        input("noe_in", "加：营业外收入", ""),
        input("noe_ex", "减：营业外支出", ""),
        calc("ebt", "四、利润总额", ""),
        calc("tax", "减：所得税费用（25%）", "利润总额×25%，自动联动"),
        calc("net", "五、净利润", ""),
    };
}

// Builds the array by hand: k, label and type are always written, val only when has_val is set,
// and note only when it is non-empty.
std::string lines_json(const std::vector<Line>& ls) {
    std::string out = "[";
    for (std::size_t i = 0; i < ls.size(); ++i) {
        const Line& l = ls[i];
        if (i > 0) {
            out += ", ";
        }
        out += "{\"k\": " + json_string(l.k) + ", \"label\": " + json_string(l.label);
        if (l.has_val) {
            // Input lines start at a whole 0; data lines carry their unrounded figure.
            out += ", \"val\": " + (l.type == "input" ? std::string("0") : json_number(l.val));
        }
        out += ", \"type\": " + json_string(l.type);
        if (!l.note.empty()) {
            out += ", \"note\": " + json_string(l.note);
        }
        out += "}";
    }
    return out + "]";
}

// Drops the sell_i and adm_i input cells and swaps in surtax's booked value and note. sell_d,
// adm_d and fin become booked data lines with the book's own labels, fin even when its booked
// value is 0. oth_in, noe_in and noe_ex become data lines only when the book has a nonzero figure;
// otherwise they stay inputs. rd always stays an input.
std::vector<Line> with_booked(std::vector<Line> ls, const Booked& b) {
    const std::string from = "取自" + b.source;
    std::vector<Line> out;
    for (Line& l : ls) {
        if (l.k == "sell_i" || l.k == "adm_i") {
            continue;  // the booked totals already hold wages, rent and the like
        }
        if (l.k == "surtax") {
            l.val = b.surtax;
            l.note = from;
        } else if (l.k == "sell_d") {
            l = Line{"sell_d", "减：销售费用", true, b.sell, "data", from};
        } else if (l.k == "adm_d") {
            l = Line{"adm_d", "减：管理费用", true, b.admin, "data", from};
        } else if (l.k == "fin") {
            l = Line{"fin", "减：财务费用", true, b.fin, "data", from};
        } else if (l.k == "oth_in" && b.other_income != 0) {
            l = Line{"oth_in", "加：其他业务收入", true, b.other_income, "data", from};
        } else if (l.k == "noe_in" && b.nonop_in != 0) {
            l = Line{"noe_in", "加：营业外收入", true, b.nonop_in, "data", from};
        } else if (l.k == "noe_ex" && b.nonop_out != 0) {
            l = Line{"noe_ex", "减：营业外支出", true, b.nonop_out, "data", from};
        }
        out.push_back(std::move(l));
    }
    return out;
}

namespace {

// Without any cost in the sales lines the statement's cost is nil and its gross profit is the
// revenue: the owner is told so above it.
std::string noted(std::string html, const std::vector<Row>& rows, const recognition::MappingResult& res) {
    // The note is inserted at position 0 so it sits above the statement's title. Whether it
    // appears is decided from the sales records alone, with or without booked.
    if (!sales::_cost_known(recognition::cleaned(rows, res)->records)) {
        html.insert(0, report_kit::note(std::string(sales::NO_COST_NOTE) + "下表的营业成本为 0、毛利等于收入，不是真实毛利。"));
    }
    return html;
}

}  // namespace

// Passes booked through to body(), so only the tab can show a book's expenses.
report_kit::Section section(const std::vector<Row>& rows, const recognition::MappingResult& res,
                            const std::string& company, const Booked* booked) {
    return {TAB, noted(body(rows, res, company, booked), rows, res)};
}

// Never has booked, so the standalone page always shows the sales-only statement with its scenario
// buttons.
std::string build(const std::vector<Row>& rows, const recognition::MappingResult& res, const std::string& company) {
    return report_kit::page("由「" + company + "」利润表本地生成 · 会计口径", noted(body(rows, res, company), rows, res));
}

}  // namespace suiheng::reports::pnl
