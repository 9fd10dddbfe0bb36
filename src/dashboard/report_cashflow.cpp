/*
 * Builds the dashboard's three-month cash-flow forecast section: prefill gathers opening cash,
 * receivables, payables, bank loans and monthly payroll from the recognised sheets, converts each
 * from yuan to 万元, and spreads receivables and payables over the three months. section then
 * renders these as editable number inputs around a table whose computed cells are empty until the
 * embedded cfCalc script fills them. That script runs on load and again on every input edit,
 * rolling each month's ending balance into the next month's opening balance. Element ids shared
 * between the HTML builders and the script (c_cash, r1…e3, b1…gap3, cfNow, cfMin, cfRisk, cfWarn,
 * cr_free) must stay in step, or cfCalc silently skips the missing element or reads it as 0.
 */
#include "dashboard/report_cashflow.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <exception>

#include "base/cell.h"
#include "dashboard/report_overview.h"
#include "reports/report_bank.h"
#include "reports/report_common.h"
#include "reports/report_payroll.h"
#include "reports/report_finstmt.h"
#include "reports/report_from_kmye.h"

namespace suiheng::dashboard::cashflow {
namespace {

namespace rk = suiheng::report_kit;

using reports::cell_at;

// A prefill value for an input's value attribute.
std::string value_text(double x) {
    // Zero is written as "0"; any other value goes through float_repr, so the field shows what the
    // figure holds.
    return x == 0 ? std::string("0") : float_repr(x);
}

// An unknown value leaves the field empty with a 待填写 placeholder; cfCalc treats an empty c_cash as
// missing opening funds rather than as 0. Every input calls cfCalc on each edit, so the table
// recomputes as the user types.
std::string input(const std::string& id, double value, bool known = true) {
    return "<input class=\"cfi\" type=\"number\" step=\"0.1\" id=\"" + id + "\" value=\"" +
           (known ? value_text(value) : std::string()) + "\"" + (known ? "" : " placeholder=\"待填写\"") +
           " oninput=\"cfCalc()\">";
}

// The label's for attribute names the input's id, so clicking the label focuses that input.
std::string labelled(const std::string& label, const std::string& id, double value, bool known = true) {
    return "<label for=\"" + id + "\">" + label + "</label>" + input(id, value, known);
}

// One editable row of the forecast table.
std::string input_row(bool plus, const std::string& name, const std::string& note, const std::string& prefix,
                      const double (&values)[3]) {
    std::string out = "<tr><td class=\"cfname\">";
    out += plus ? "<span class=\"cfp\">＋</span>" : "<span class=\"cfm\">－</span>";
    out += name + "<div class=\"cfnote\">" + note + "</div></td>";
    for (int i = 0; i < 3; ++i) {
        out += "<td>" + input(prefix + std::to_string(i + 1), values[i]) + "</td>";
    }
    return out + "</tr>";
}

// One computed row of the forecast table.
std::string calc_row(const std::string& name, const std::string& prefix, bool ending) {
    // Output cells get ids prefix+1…3 and show "—" until cfCalc writes them; `ending` adds cfend
    // so the closing-balance row prints larger.
    std::string out =
        std::string("<tr class=\"cfcalc") + (ending ? " cfend" : "") + "\"><td class=\"cfname\">" + name + "</td>";
    for (int i = 0; i < 3; ++i) {
        out += "<td class=\"cfout\" id=\"" + prefix + std::to_string(i + 1) + "\">—</td>";
    }
    return out + "</tr>";
}

// Class names here match those emitted by input, input_row, calc_row and section; the colours come
// from CSS variables such as --navy and --line.
const char* STYLE = R"(<style>
.cftbl{width:100%;border-collapse:collapse;font-size:14px}
.cftbl th{background:var(--navy);color:#fff;padding:10px 12px;text-align:right;font-weight:600;white-space:nowrap}
.cftbl th:first-child{text-align:left;width:230px}
.cftbl td{padding:7px 10px;border-bottom:1px solid var(--line);text-align:right}
.cftbl td.cfname{text-align:left;font-weight:600}
.cfi{width:110px;padding:6px 8px;border:1px solid var(--line);border-radius:7px;font-size:14px;text-align:right;background:var(--card);color:var(--ink);font-variant-numeric:tabular-nums}
.cfi:focus{outline:none;border-color:var(--blue);box-shadow:0 0 0 2px rgba(46,84,150,.18)}
.cfp,.cfm{font-weight:800;margin-right:5px}
.cfp{color:var(--good)}
.cfm{color:var(--bad)}
.cfnote{font-size:11px;color:var(--sub);font-weight:400}
.cftbl tr.cfcalc td{background:var(--zebra);font-weight:800;font-variant-numeric:tabular-nums}
.cfout{font-size:15px;font-weight:800}
.cftbl tr.cfend td.cfout{font-size:17px}
.cfneg{color:var(--bad)!important}
.cfpos{color:var(--good)!important}
.cfset{display:flex;gap:10px;flex-wrap:wrap;align-items:center;margin:6px 0 2px}
.cfset label{font-size:13px;color:var(--sub)}
</style>)";

// The recomputation. Month labels are the only data it carries.
std::string script(const std::vector<MonthLabel>& months) {
    // Joins the short labels into the script's month array, for example '5月','6月','7月', so
    // warnings and the low-point card can name a month.
    std::string labels;
    for (const MonthLabel& m : months) {
        labels += (labels.empty() ? "'" : ",'") + m.short_label + "'";
    }
    // With c_cash non-empty, each month's end = open + r + f − p − l − e, and that end becomes the
    // next month's opening. Example: open 100, r1 30, p1 50, e1 20 gives end 60; with a safety
    // line of 80 the gap is 20 and the warning reads "5月（缺口 20.0万）". v() reads empty or
    // non-numeric fields as 0. An empty c_cash blanks all outputs, sets the risk card to 待定 and
    // stops, after still filling cr_free.
    return "<script>\nfunction cfCalc(){\n"
           "  var M=[" +
           labels +
           "];\n"
           "  function v(id){var e=document.getElementById(id);if(!e)return 0;var x=parseFloat(e.value);"
           "return isFinite(x)?x:0;}\n"
           "  function f1(x){return x.toLocaleString('zh-CN',{minimumFractionDigits:1,maximumFractionDigits:1});}\n"
           "  function put(id,x,cls){var e=document.getElementById(id);if(!e)return;e.textContent=f1(x);"
           "e.classList.remove('cfneg','cfpos');if(cls)e.classList.add(cls);}\n"
           "  var risk=document.getElementById('cfRisk'),box=document.getElementById('cfWarn');\n"
           "  var cash=document.getElementById('c_cash');\n"
           "  if(cash&&cash.value.trim()===''){\n"
           "    ['b1','b2','b3','end1','end2','end3','gap1','gap2','gap3','cfNow','cfMin'].forEach(function(id){"
           "var e=document.getElementById(id);if(e){e.textContent='—';e.classList.remove('cfneg','cfpos');}});\n"
           "    var mm0=document.getElementById('cfMinM');if(mm0){mm0.textContent='万元';}\n"
           "    if(risk){risk.textContent='待定';risk.className='val';}\n"
           "    if(box){box.innerHTML='<div class=\"alert warn\"><b>🟡 缺期初资金：</b>导入银行对账单或科目余额表，"
           "或直接填写下面的「现金 / 银行存款」，预测才成立。</div>';}\n"
           "    put('cr_free',Math.max(0,v('cr_total')-v('cr_used')),'cfpos');\n"
           "    return;\n"
           "  }\n"
           "  var safe=v('c_safe'),open=v('c_cash')+v('c_accept'),first=open,ends=[],warn=[];\n"
           "  for(var i=1;i<=3;i++){\n"
           "    var end=open+v('r'+i)+v('f'+i)-v('p'+i)-v('l'+i)-v('e'+i);\n"
           "    put('b'+i,open,'');\n"
           "    put('end'+i,end,end<safe?'cfneg':'cfpos');\n"
           "    var gap=end<safe?safe-end:0;\n"
           "    put('gap'+i,gap,gap>0?'cfneg':'');\n"
           "    if(end<safe){warn.push(M[i-1]+'（缺口 '+f1(gap)+'万）');}\n"
           "    ends.push(end);open=end;\n"
           "  }\n"
           "  put('cr_free',Math.max(0,v('cr_total')-v('cr_used')),'cfpos');\n"
           "  put('cfNow',first,'cfpos');\n"
           "  var mn=Math.min(ends[0],ends[1],ends[2]),mi=ends.indexOf(mn);\n"
           "  put('cfMin',mn,mn<safe?'cfneg':'cfpos');\n"
           "  var mm=document.getElementById('cfMinM');if(mm){mm.textContent='万元 · '+M[mi<0?0:mi];}\n"
           "  if(warn.length){\n"
           "    if(risk){risk.textContent='会断链';risk.className='val cfneg';}\n"
           "    if(box){box.innerHTML='<div class=\"alert bad\"><b>🔴 资金链预警</b>'+warn.join('；')+"
           "'。请提前安排回款/融资或延后付款。</div>';}\n"
           "  }else{\n"
           "    if(risk){risk.textContent='不会';risk.className='val cfpos';}\n"
           "    if(box){box.innerHTML='<div class=\"alert good\"><b>🟢 "
           "三个月资金链安全</b>各月末资金均不低于安全线。</div>';}\n"
           "  }\n"
           "}\n"
           "if(document.readyState==='loading'){document.addEventListener('DOMContentLoaded',cfCalc);}else{cfCalc();}\n"
           "</script>";
}

}  // namespace

// The current calendar month from local time; tm_year counts from 1900 and tm_mon from 0, hence
// the two corrections.
YearMonth this_month() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return {local.tm_year + 1900, local.tm_mon + 1};
}

// Three consecutive months starting at `today`, rolling into the next year. Month 11 of year Y
// gives 11月, 12月 and 1月, with long labels Y-11, Y-12 and (Y+1)-01. An out-of-range month is
// clamped to 1…12 first.
std::vector<MonthLabel> _months(YearMonth today) {
    std::vector<MonthLabel> out;
    int y = today.year;
    int m = std::clamp(today.month, 1, 12);
    for (int i = 0; i < 3; ++i) {
        char buf[32];
        // The four-digit year keeps long labels at seven characters, which section's substr(2)
        // relies on to show YY-MM.
        std::snprintf(buf, sizeof buf, "%04d-%02d", y, m);
        out.push_back({std::to_string(m) + "月", buf});
        if (++m > 12) {
            m = 1;
            ++y;
        }
    }
    return out;
}

// Yuan to 万元, rounded with reports::round1; every prefilled amount passes through here.
double _w(double yuan) {
    return reports::round1(yuan / 10000);
}

// Returns 0 when there is no bank statement, it has no rows, or it has no balance column. prefill
// reads 0 as "no bank figure", so a true zero balance falls through to the other sources.
double _bank_cash(const recognition::BestSheets& best) {
    const recognition::BestSheet* bank = best.find("银行对账单");
    if (bank == nullptr || bank->rows == nullptr || bank->res.col("balance") < 0) {
        return 0;
    }
    // The statement's own ending balance: the newest line's, also when the sheet lists newest first.
    return reports::bank::read(*bank->rows, bank->res).ending();
}

// Receivable net amounts are in 万元, so their sum is scaled back to yuan to pass through _w like
// the other figures; `over` is passed on as ArSummary gives it. No receivables summary yields {0,
// 0}.
std::pair<double, double> _ar_total(const recognition::BestSheets& best) {
    std::optional<overview::ArSummary> ar = overview::_ar(best);
    if (!ar) {
        return {0, 0};
    }
    double total = 0;
    for (const insight::Receivable& r : ar->ar) {
        total += r.net.value();
    }
    return {total * 10000, ar->over};
}

// Total payroll cost of the payroll sheet's people, used as one month's fixed expense. A missing
// sheet or a reading error gives 0, which leaves the salary note out.
double _salary_month(const recognition::BestSheets& best) {
    const recognition::BestSheet* pay = best.find("工资表");
    if (pay == nullptr || pay->rows == nullptr) {
        return 0;
    }
    try {
        // The payroll tab's people: each counted once, gross pay by the sheet's own total column.
        double sum = 0;
        for (const reports::payroll::Person& p : reports::payroll::people(*pay->rows, pay->res)) {
            sum += p.cost;
        }
        return sum;
    } catch (const std::exception&) {
        return 0;
    }
}

// Cash and payables are read in separate try blocks from the loan total, so a failure in one part
// keeps the other part's figures.
KmyeFigures _kmye_acc(const recognition::BestSheets& best) {
    KmyeFigures k;
    const recognition::BestSheet* sheet = best.find("科目余额表");
    if (sheet == nullptr || sheet->rows == nullptr) {
        return k;
    }
    const std::vector<Row>& rows = *sheet->rows;
    try {
        reports::kmye::AccountMap acc = reports::kmye::extract(rows);
        k.cash = acc.get("cash");
        k.ap = acc.get("ap");
    } catch (const std::exception&) {
        k.cash = 0;
        k.ap = 0;
    }
    try {
        auto [header, start] = recognition::effective_header(rows);
        reports::kmye::Columns cols = reports::kmye::locate_cols(header);
        // Loans need the account-code column plus an ending credit or ending balance column;
        // without them k.loan is not set here.
        if (cols.code >= 0 && (cols.ecr >= 0 || cols.ebal >= 0)) {
            double loan = 0;
            for (std::size_t r = static_cast<std::size_t>(std::max(start, 0)); r < rows.size(); ++r) {
                std::string code = reports::cell_str(cell_at(rows[r], cols.code));
                // Only exact codes 2001 and 2501 are summed, by their ending credit side.
                if (code == "2001" || code == "2501") {
                    loan += reports::kmye::ending(rows[r], cols).cr;
                }
            }
            k.loan = loan;
        }
    } catch (const std::exception&) {
        k.loan = 0;
    }
    return k;
}

// The first sheet classified as a balance sheet that has a 货币资金 item supplies the cash; sheets
// that throw while being read are skipped, and nullopt means none qualified.
std::optional<double> _statement_cash(const SheetList& sheets) {
    for (const Sheet& sheet : sheets) {
        try {
            if (reports::finstmt::classify(sheet.rows, sheet.name) != std::optional<std::string>("bs")) {
                continue;
            }
            reports::finstmt::Balance bs = reports::finstmt::parse_balance(sheet.rows);
            if (const double* cash = bs.items.find("货币资金")) {
                return *cash;
            }
        } catch (const std::exception&) {
            // An unreadable statement offers no opening balance.
        }
    }
    return std::nullopt;
}

// Opening cash priority is bank statement, then the account balance table's cash (only when
// nonzero), then the balance sheet. The statements are scanned only when the first two give
// nothing and `sheets` is given.
Prefill prefill(const recognition::BestSheets& best, const SheetList* sheets) {
    Prefill p;
    const double bank = _bank_cash(best);
    const KmyeFigures k = _kmye_acc(best);
    const auto [ar_yuan, over_yuan] = _ar_total(best);
    const bool ledger = best.has("科目余额表") && k.cash != 0;
    const std::optional<double> stmt = bank == 0 && !ledger && sheets != nullptr ? _statement_cash(*sheets) : std::nullopt;
    p.cash_known = bank != 0 || ledger || stmt.has_value();
    // When no source is known this is 0, but section leaves the input empty because cash_known is
    // false.
    p.cash = _w(bank != 0 ? bank : ledger ? k.cash : stmt.value_or(0));
    p.ar = _w(ar_yuan);
    p.over = _w(over_yuan);
    p.sal = _w(_salary_month(best));
    p.ap = _w(k.ap);
    p.loan = _w(k.loan);

    // Current receivables plus 30% of the overdue amount arrive in month one, then 40% and 30% of
    // the overdue in months two and three. Example: ar 100, over 40 gives 72, 16, 12.
    if (p.ar > 0) {
        double current = std::max(p.ar - p.over, 0.0);
        p.r[0] = reports::round1(current + 0.3 * p.over);
        p.r[1] = reports::round1(0.4 * p.over);
        p.r[2] = reports::round1(0.3 * p.over);
        // When rounding leaves all three at zero, falls back to 40/30/20% of ar, which together
        // schedule 90% of it.
        if (p.r[0] + p.r[1] + p.r[2] == 0) {
            p.r[0] = reports::round1(0.4 * p.ar);
            p.r[1] = reports::round1(0.3 * p.ar);
            p.r[2] = reports::round1(0.2 * p.ar);
        }
    }
    // Payables are split evenly (90 → 30 each), and the monthly payroll repeats as each month's
    // fixed expense.
    for (int i = 0; i < 3; ++i) {
        p.p[i] = p.ap != 0 ? reports::round1(p.ap / 3) : 0;
        p.e[i] = p.sal;
    }

    // Notes are HTML fragments inserted unescaped into list items; only sources that produced a
    // nonzero figure get a note, and cash always gets one.
    auto bold = [](double x) { return "<b>" + rk::in_wan(x) + "</b>"; };
    if (p.cash_known) {
        std::string source = bank != 0 ? "（银行流水期末）" : ledger ? "（科目余额货币资金）" : "（资产负债表货币资金）";
        p.notes.push_back("现金/银行存款 预填 " + bold(p.cash) + "万" + source);
    } else {
        p.notes.push_back("现金/银行存款 未取到：导入银行对账单或科目余额表，或在上面直接填写");
    }
    if (p.ar != 0) {
        p.notes.push_back("应收账款 " + bold(p.ar) + "万（其中超期 " + rk::in_wan(p.over) +
                          "万）→ 回款已按账龄粗分，请销售团队按实际回款节奏改");
    }
    if (p.ap != 0) {
        p.notes.push_back("应付账款 " + bold(p.ap) + "万 → 已按 3 个月均摊，请按真实付款排期改");
    }
    if (p.loan != 0) {
        p.notes.push_back("银行贷款存量 " + bold(p.loan) + "万 → 偿还计划请按到期日手填");
    }
    if (p.sal != 0) {
        p.notes.push_back("工资社保 " + bold(p.sal) + "万/月 → 已填入固定费用");
    }
    return p;
}

// Assembles the style block, KPI cards, opening-funds inputs, the forecast table, the credit-line
// inputs, the prefill notes and finally the script. The script is placed last so the ids it looks
// up already exist when it runs immediately.
report_kit::Section section(const recognition::BestSheets& best, const std::string& company, YearMonth today,
                            const SheetList* sheets) {
    const Prefill p = prefill(best, sheets);
    const std::vector<MonthLabel> months = _months(today);
    // Financing and loan-repayment rows start at zero in every month; nothing prefills them.
    const double zero[3] = {0, 0, 0};

    std::string body = STYLE;
    body += rk::title("资金链预测",
                      rk::esc(company) + " · 未来 3 个月滚动 · 期末资金 = 期初 + 回款 + 融资 − 应付 − 还贷 − 费用");
    body += "<div id=\"cfWarn\"></div>";
    // cfNow, cfMin, cfMinM and cfRisk are empty placeholders that cfCalc overwrites.
    body +=
        "<div class=\"grid k3\">"
        "<div class=\"card kpi\"><div class=\"lab\">当前可动用资金</div><div class=\"val t-blue\" id=\"cfNow\">—</div>"
        "<div class=\"u\">万元</div></div>"
        "<div class=\"card kpi\"><div class=\"lab\">3 个月最低点</div><div class=\"val\" id=\"cfMin\">—</div>"
        "<div class=\"u\" id=\"cfMinM\">万元</div></div>"
        "<div class=\"card kpi\"><div class=\"lab\">是否会断链</div><div class=\"val\" id=\"cfRisk\">—</div>"
        "<div class=\"u\">按安全线判断</div></div></div>";

    body += rk::title("① 期初可动用资金", "（可立即支配的钱）");
    // Acceptance bills and the safety line start at 0; cash is left blank when no source supplied
    // it.
    body += "<div class=\"card\"><div class=\"cfset\">" + labelled("现金 / 银行存款", "c_cash", p.cash, p.cash_known) +
            labelled("已收银行承兑汇票(可贴现)", "c_accept", 0) + labelled("最低现金安全线", "c_safe", 0) + "</div>";
    body += rk::note("承兑汇票填“可立即贴现动用”的金额；安全线=你要求账上任何时候不能低于的现金底线。");
    body += "</div>";

    body += rk::title("② 三个月滚动预测", "（白底数字可直接改，灰底自动算）");
    body += "<div class=\"tbl-wrap\"><table class=\"cftbl\"><thead><tr><th class=\"na\">项目</th>";
    for (const MonthLabel& m : months) {
        // Header shows the short label plus the long label without the first two year digits, for
        // example 5月·YY-05.
        body += "<th class=\"na\">" + m.short_label + "<span style=\"font-weight:400;opacity:.85\">·" +
                m.long_label.substr(2) + "</span></th>";
    }
    body += "</tr></thead><tbody>";
    // Row order matches cfCalc's formula: opening balance, then the three inflow and outflow rows,
    // then the computed end and gap.
    body += calc_row("期初可动用资金", "b", false);
    body += input_row(true, "应收回款（销售预估）", "销售团队按客户实际回款节奏调整", "r", p.r);
    body += input_row(true, "新增融资 / 动用授信", "本月计划新增的银行借款或动用的授信额度", "f", zero);
    body += input_row(false, "应付账款（必须支付）", "按供应商真实付款排期填", "p", p.p);
    body += input_row(false, "银行贷款偿还", "按贷款到期日填当月还本付息额", "l", zero);
    body += input_row(false, "固定费用（工资社保等）", "基于历史，可含房租/水电等固定支出", "e", p.e);
    body += calc_row("期末资金预测", "end", true);
    body += calc_row("低于安全线缺口", "gap", false);
    body += "</tbody></table></div>";

    body += rk::title("③ 授信额度（外部融资余力）");
    // cr_free is computed by cfCalc as total minus used, never below 0.
    body += "<div class=\"card\"><div class=\"cfset\">" + labelled("银行授信总额度", "cr_total", 0) +
            labelled("已使用", "cr_used", 0) +
            "<label>可动用余额</label><b class=\"cfout t-good\" id=\"cr_free\">—</b> 万</div>";
    body += rk::note("“动用授信”栏合计不宜超过可动用余额；这里帮你算还能借多少。") + "</div>";

    body +=
        "<div class=\"card\" style=\"margin-top:14px\"><b style=\"color:var(--blue)\">📌 "
        "自动预填来自你导入的账（可逐项改）：</b><ul style=\"font-size:13px;line-height:1.9;padding-left:20px\">";
    for (const std::string& n : p.notes) {
        body += "<li>" + n + "</li>";
    }
    body += "</ul>";
    body += rk::note("口径提示：本工具为管理层现金预测，非会计报表；金额单位万元；全部在本机计算，数据不出本机。");
    body += "</div>";
    body += script(months);
    return {TAB, body};
}

// Same section for the current local month.
report_kit::Section section(const recognition::BestSheets& best, const std::string& company,
                            const SheetList* sheets) {
    return section(best, company, this_month(), sheets);
}

}  // namespace suiheng::dashboard::cashflow
