#include "analysis/recognition_page.h"

#include <algorithm>
#include <map>
#include <vector>

#include "analysis/output.h"
#include "report_kit/report_ui.h"

namespace suiheng::analysis {

namespace {

const std::map<std::string, std::string>& display_names() {
    static const std::map<std::string, std::string> names = {
        {"date", "日期"},          {"customer", "客户"},       {"buyer", "购买方"},
        {"seller", "销方"},        {"product", "产品/货物"},   {"qty", "数量"},
        {"price", "单价"},         {"amount", "金额"},         {"taxrate", "税率"},
        {"tax", "税额"},           {"invoice_no", "发票号"},   {"bank_date", "交易日期"},
        {"debit", "支出"},         {"credit", "收入"},         {"balance", "余额"},
        {"counterparty", "对方户名"}, {"summary", "摘要"},     {"subj_code", "科目编码"},
        {"subj_name", "科目名称"}, {"end_bal", "期末余额"},    {"emp_name", "姓名"},
        {"salary", "工资"},        {"social", "社保"},         {"inv_product", "存货"},
        {"inv_qty", "库存数量"},   {"inv_amount", "金额"},     {"item", "报表项目"},
        {"voucher_no", "凭证号"},  {"subject", "科目"},        {"debit_amt", "借方"},
        {"credit_amt", "贷方"},    {"cost_amount", "成本"},    {"sale_amount", "销售额"},
        {"sale_price", "销售单价"}, {"cost_price", "成本单价"},
        {"order_no", "订单号"},    {"sf_product", "存货"},     {"open_qty", "期初数量"},
        {"open_amt", "期初金额"},  {"in_qty", "收入数量"},     {"in_amt", "收入金额"},
        {"out_qty", "发出数量"},   {"out_amt", "发出金额"},    {"close_qty", "结存数量"},
        {"close_amt", "结存金额"},
    };
    return names;
}

const char* STYLE = R"(body{font-family:"Microsoft YaHei",sans-serif;font-size:14px;color:#1a2332;background:#eef1f6;margin:0;overflow-wrap:anywhere}
.wrap{max-width:760px;margin:0 auto;padding:24px 16px}
.hd{background:linear-gradient(120deg,#1f3864,#2e5496);color:#fff;padding:18px;border-radius:12px;margin-bottom:16px}
.hd h1{font-size:19px;margin:0 0 6px}
.hd .sm{font-size:12px;opacity:.85}
.card{background:#fff;border:1px solid #e3e8f0;border-radius:12px;padding:18px;margin-bottom:16px}
table{width:100%;border-collapse:collapse;margin-top:10px}
th{background:#1f3864;color:#fff;padding:8px;text-align:left}
td{padding:8px;border-bottom:1px solid #e3e8f0}
.note{color:#5c6677;font-size:13px;margin-top:10px})";

}  // namespace

std::string field_display_name(const std::string& field) {
    auto it = display_names().find(field);
    return it == display_names().end() ? field : it->second;
}

std::string _recognition_page(const std::string& label, const std::optional<std::string>& type,
                              const recognition::MappingResult& res, const recognition::CandidateScores& cands) {
    using report_kit::esc;
    std::vector<std::string> hits;
    for (const auto& c : cands) {
        if (c.sig_hit > 0) {
            hits.push_back(c.key);
        }
    }
    // Code-point order equals byte order for UTF-8.
    std::sort(hits.begin(), hits.end());
    std::string cand_line;
    for (const auto& k : hits) {
        cand_line += (cand_line.empty() ? "" : "、") + k;
    }
    if (cand_line.empty()) {
        cand_line = "—";
    }

    std::string h;
    h += "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">";
    h += "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">";
    h += "<title>穗衡 · 识别结果</title><style>";
    h += STYLE;
    h += "</style></head><body><div class=\"wrap\">";
    h += "<div class=\"hd\"><h1>穗衡 · 识别结果</h1><div class=\"sm\">🔒 " + esc(first_chars(label, 40)) +
         " · 本地识别，数据不出本机</div></div>";
    h += "<div class=\"card\"><div>";
    if (type) {
        h += "已识别为「<b>" + esc(*type) + "</b>」类型。";
    } else {
        h += "未能确定报表类型（可能是多层表头/透视表，正在完善）。";
    }
    h += "</div><div class=\"note\">候选类型：" + esc(cand_line) + "</div></div>";
    h += "<div class=\"card\"><b>已认出的字段</b><table><thead><tr><th>标准字段</th><th>你表里的列名</th>"
         "<th>置信度</th></tr></thead><tbody>";
    for (const auto& m : res.mapping) {
        h += "<tr><td>" + esc(field_display_name(m.field)) + "</td><td>" + esc(m.header) + "</td><td>" + m.level +
             "</td></tr>";
    }
    h += "</tbody></table><div class=\"note\">该类型的完整报告正在陆续支持；科目余额表已可直接出「利润表+资金链+体检结论」。"
         "</div></div>";
    h += "</div></body></html>\n";
    return h;
}

}  // namespace suiheng::analysis
