// Standard fields as the owner reads them: shown names, the fields each report needs, and what a
// report lacks without an optional one. Pages and the command line share these, so a name typed
// on the command line is the name the page shows.

#include <algorithm>
#include <map>

#include "templates/templates.h"

namespace suiheng::templates {
namespace {

using Names = std::map<std::string, std::string, std::less<>>;

// Maps each field id to its shown name and is built once, on first call. Several ids share one
// shown name: "product", "inv_product" and "sf_product" all read as 货品, and "voucher_date" reads
// as 日期 like "date". A label can therefore fit more than one field, and field_by_label settles
// that by schema order.
const Names& common_names() {
    static const Names names = {
        {"date", "日期"},          {"customer", "客户"},          {"buyer", "购买方"},
        {"seller", "销售方"},      {"product", "货品"},           {"qty", "数量"},
        {"price", "单价"},         {"amount", "金额"},            {"taxrate", "税率"},
        {"tax", "税额"},           {"invoice_no", "发票号码"},    {"bank_date", "交易日期"},
        {"debit", "支出"},         {"credit", "收入"},            {"balance", "余额"},
        {"counterparty", "对方户名"}, {"summary", "摘要"},        {"subj_code", "科目编码"},
        {"subj_name", "科目名称"}, {"begin_bal", "期初余额"},     {"debit_amt", "借方金额"},
        {"credit_amt", "贷方金额"}, {"end_bal", "期末余额"},      {"sale_price", "单价"},
        {"sale_amount", "金额"},   {"cost_price", "成本单价"},    {"cost_amount", "成本"},
        {"gross", "毛利"},         {"overdue", "超期金额"},       {"overdue21", "超期21天以上"},
        {"times", "超期次数"},     {"emp_name", "姓名"},          {"salary", "工资"},
        {"bonus", "奖金"},         {"social", "社保"},            {"fund", "公积金"},
        {"deduct", "扣款"},        {"inv_product", "货品"},       {"inv_qty", "数量"},
        {"inv_amount", "金额"},    {"inv_cost", "单价"},          {"item", "报表项目"},
        {"line_no", "行次"},       {"voucher_date", "日期"},      {"voucher_no", "凭证号"},
        {"subject", "科目"},       {"order_no", "订单号"},        {"sf_product", "货品"},
        {"open_qty", "期初数量"},  {"open_amt", "期初金额"},      {"in_qty", "收入数量"},
        {"in_amt", "收入金额"},    {"out_qty", "发出数量"},       {"out_amt", "发出金额"},
        {"close_qty", "结存数量"}, {"close_amt", "结存金额"},
    };
    return names;
}

// Where one type reads a field differently from the others.
const std::map<std::string, Names, std::less<>>& type_names() {
    // Per-type overrides, keyed by type and then by field. field_label looks here before
    // common_names, so "credit" reads as 信用额度 in 应收账龄 but as 收入 in every other type.
    static const std::map<std::string, Names, std::less<>> names = {
        {"应收账龄", {{"balance", "应收余额"}, {"credit", "信用额度"}}},
        {"财务报表", {{"begin_bal", "年初余额"}}},
    };
    return names;
}

// The fields a template of each listed type must map. invalid() refuses a template that lacks any
// of them. Types not listed here fall back to their schema's sig in required_fields.
const std::map<std::string, std::vector<std::string>, std::less<>>& required_table() {
    static const std::map<std::string, std::vector<std::string>, std::less<>> table = {
        {"销售明细", {"customer", "sale_amount"}},
        {"应收账龄", {"customer", "balance"}},
        {"库存表", {"inv_product", "inv_amount"}},
        {"银行对账单", {"bank_date", "debit", "credit"}},
        {"发票明细", {"date", "amount"}},
        {"工资表", {"emp_name", "salary"}},
        {"凭证序时簿", {"subject", "debit_amt", "credit_amt"}},
        {"科目余额表", {"subj_code", "subj_name", "end_bal"}},
        {"财务报表", {"item", "end_bal"}},
    };
    return table;
}

// Keyed by field alone, not by type, so one sentence serves every type that has the field. A field
// missing from this table gets the generic sentence built in lack_text.
const Names& lack_table() {
    static const Names lacks = {
        {"date", "没有日期，按月走势出不来"},
        {"customer", "没有客户，客户排行和集中度出不来"},
        {"product", "没有货品，货品排行出不来"},
        {"qty", "没有数量，销量和单价核对出不来"},
        {"sale_price", "没有单价，低价出货查不出来"},
        {"cost_price", "没有成本单价，低于成本出货查不出来"},
        {"cost_amount", "没有成本，毛利和亏损单算不出来"},
        {"gross", "没有毛利列，毛利按收入减成本算"},
        {"buyer", "没有购买方，客户排行出不来"},
        {"seller", "没有销售方，供应商排行出不来"},
        {"tax", "没有税额，税负出不来"},
        {"taxrate", "没有税率，税率分布出不来"},
        {"invoice_no", "没有发票号码，重复开票查不出来"},
        {"balance", "没有余额，期末资金出不来"},
        {"counterparty", "没有对方户名，收付款对象排行出不来"},
        {"summary", "没有摘要，款项用途看不到"},
        {"overdue", "没有超期金额，超期风险出不来"},
        {"overdue21", "没有21天以上超期，严重超期出不来"},
        {"credit", "没有信用额度，超额度客户查不出来"},
        {"times", "没有超期次数，屡次超期的客户查不出来"},
        {"bonus", "没有奖金，奖金占比出不来"},
        {"social", "没有社保，用工成本不全"},
        {"fund", "没有公积金，用工成本不全"},
        {"deduct", "没有扣款，实发核对出不来"},
        {"inv_qty", "没有数量，库存数量出不来"},
        {"inv_cost", "没有单价，库存单价出不来"},
        {"begin_bal", "没有期初余额，期初期末对比出不来"},
        {"debit_amt", "没有借方金额，发生额出不来"},
        {"credit_amt", "没有贷方金额，发生额出不来"},
        {"line_no", "没有行次，不影响报告"},
        {"voucher_no", "没有凭证号，单张凭证是否平衡查不出来"},
        {"voucher_date", "没有日期，按月走势出不来"},
        {"bank_date", "没有交易日期，按月走势出不来"},
    };
    return lacks;
}

}  // namespace

// Lookup order: type override, then common name, then the schema's first alias, then the id
// itself. For example, ("应收账龄", "balance") gives 应收余额, while ("工资表", "balance") gives 余额.
std::string field_label(std::string_view type, std::string_view field) {
    if (auto t = type_names().find(type); t != type_names().end()) {
        if (auto f = t->second.find(field); f != t->second.end()) {
            return f->second;
        }
    }
    if (auto f = common_names().find(field); f != common_names().end()) {
        return f->second;
    }
    // A field added without a shown name still reads as Chinese: its first alias.
    if (const recognition::Schema* s = recognition::schema_for(type)) {
        for (const recognition::FieldSpec& field_spec : s->fields) {
            if (field_spec.name == field && !field_spec.aliases.empty()) {
                return field_spec.aliases.front();
            }
        }
    }
    // Nothing matched, so the bare id is shown; the result is empty only when the field is.
    return std::string(field);
}

// The reverse of field_label. An unknown type or an empty label gives an empty result, which
// callers receive as "no such field".
std::string field_by_label(std::string_view type, std::string_view label) {
    const recognition::Schema* s = recognition::schema_for(type);
    if (s == nullptr || label.empty()) {
        return {};
    }
    // First pass: the shown name or the id itself. The first field in schema order wins, so a name
    // shared by two fields resolves to the earlier one.
    for (const recognition::FieldSpec& field_spec : s->fields) {
        if (field_label(type, field_spec.name) == label || field_spec.name == label) {
            return field_spec.name;
        }
    }
    // Second pass over aliases. It only answers when exactly one field carries the alias.
    std::string found;
    for (const recognition::FieldSpec& field_spec : s->fields) {
        if (std::find(field_spec.aliases.begin(), field_spec.aliases.end(), label) != field_spec.aliases.end()) {
            if (!found.empty()) {
                return {};  // an alias two fields share names neither
            }
            found = field_spec.name;
        }
    }
    return found;
}

// Returns a copy of the table entry, or else the schema's sig; an unknown type gives an empty
// list.
std::vector<std::string> required_fields(std::string_view type) {
    if (auto it = required_table().find(type); it != required_table().end()) {
        return it->second;
    }
    if (const recognition::Schema* s = recognition::schema_for(type)) {
        return s->sig;
    }
    return {};
}

std::string lack_text(std::string_view type, std::string_view field) {
    if (auto it = lack_table().find(field); it != lack_table().end()) {
        return it->second;
    }
    // A field with no sentence of its own is named by its shown label, so it reads in the owner's
    // terms.
    return "报告里不含「" + field_label(type, field) + "」相关的内容";
}

}  // namespace suiheng::templates
