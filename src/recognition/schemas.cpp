// The ten report types: key fields, context words and header aliases of every standard field.

#include <algorithm>

#include "recognition/adapters.h"

namespace suiheng::recognition {

namespace {

std::vector<Schema> build_schemas() {
    const Kind D = Kind::Date;
    const Kind N = Kind::Num;
    const Kind T = Kind::Text;
    return {
        {"发票明细",
         {"invoice_no", "buyer", "seller", "date"},
         {"发票", "开票"},
         {
             {"date", {"开票日期", "开具日期", "日期"}, D},
             {"buyer",
              {"购买方名称", "购方名称", "购货单位", "购买方", "客户名称", "购方企业名称", "买家公司名称", "客户全称",
               "往来单位名称", "收货单位"},
              T},
             {"seller", {"销方名称", "销售方名称", "销方", "开票方", "销方企业名称", "销售方企业名称", "供货单位"}, T},
             {"product", {"货物或应税劳务名称", "货物名称", "项目名称", "商品名称", "规格型号", "存货名称", "货物或应税劳务、服务名称"}, T},
             {"qty", {"数量"}, N},
             {"price", {"单价"}, N},
             {"amount", {"金额", "价税合计", "合计金额", "无税金额", "不含税金额", "金额(不含税)"}, N},
             {"taxrate", {"税率", "税率/征收率"}, N},
             {"tax", {"税额"}, N},
             {"invoice_no", {"发票号码", "数电票号码", "发票代码"}, T},
             // 正常, 作废, 红冲: a void invoice is no sale and no purchase.
             {"status", {"发票状态", "作废标志", "作废标识"}, T},
         }},
        // Payment-app bills (微信支付账单, 支付宝交易记录) are statements too: 交易对方, one amount
        // with a 收/支 column, no balance; a closed trade moved no money.
        {"银行对账单",
         {"counterparty", "balance"},
         {"银行", "对账", "流水", "账户", "账单", "交易记录", "交易明细"},
         {
             {"bank_date", {"交易日期", "交易日", "记账日期", "日期", "交易时间", "交易创建时间"}, D},
             {"debit", {"支出", "支出金额", "借方", "借方发生额", "付款金额", "转出金额", "出账金额"}, N},
             {"credit", {"收入", "收入金额", "贷方", "贷方发生额", "收款金额", "转入金额", "入账金额"}, N},
             {"balance", {"余额", "账户余额", "当前余额"}, N},
             {"counterparty", {"对方账户名称", "对方户名", "对方单位名称", "对方名称", "对方账号", "交易对方"}, T},
             {"summary", {"摘要", "用途", "附言", "备注", "交易摘要"}, T},
             {"status", {"交易状态", "当前状态"}, T},
         }},
        {"科目余额表",
         {"subj_code", "subj_name", "end_bal"},
         {"科目余额", "余额表", "发生额"},
         {
             {"subj_code", {"科目编码", "科目代码", "科目编号"}, T},
             {"subj_name", {"科目名称", "科目"}, T},
             {"begin_bal", {"期初余额", "期初余额借方", "年初余额"}, N},
             {"debit_amt", {"本期借方", "累计借方发生金额", "本期发生借方", "借方发生额"}, N},
             {"credit_amt", {"本期贷方", "累计贷方发生金额", "本期发生贷方", "贷方发生额"}, N},
             {"end_bal", {"期末余额", "期末余额借方", "余额"}, N},
         }},
        // Platform order exports (订单编号, 宝贝标题, 买家实付, 买家会员名, 下单时间) are sales details
        // without cost: the order number is a key field beside the customer.
        // The order status is a key field too: a shop export without a buyer column (订单号, 商品,
        // 商家实收金额, 订单状态) is still an order list.
        {"销售明细",
         {"customer", "sale_price", "cost_amount", "order_no", "status"},
         {"销售", "销货", "出库", "出货"},
         {
             {"date",
              {"日期", "出库日期", "单据日期", "记账日期", "开票日期", "下单时间", "订单创建时间", "付款时间", "成交时间",
               "订单提交时间", "支付时间"},
              D},
             {"customer",
              {"客户", "客户名称", "往来单位", "购货单位", "购买方名称", "客户全称", "往来单位名称", "收货单位",
               "购方企业名称", "买家公司名称", "买家会员名", "买家昵称", "买家账号"},
              T},
             {"product",
              {"牌号", "商品名称", "存货名称", "品名", "规格型号", "产品", "宝贝标题", "商品标题", "选购商品", "商品"},
              T},
             {"qty", {"数量", "销售数量", "出库数量", "销量", "进货数量", "购买数量", "宝贝数量", "商品数量", "订购数量"}, N},
             {"sale_price", {"销售单价", "单价", "含税单价", "销售价", "无税单价"}, N},
             // Revenue is the amount without tax: 无税金额 is named, and a tax-inclusive header
             // (价税合计, 含税金额) only wins where no other amount stands (see the mapper).
             {"sale_amount",
              {"销售金额", "金额", "价税合计", "销售额", "实付金额", "买家实付", "买家实付金额", "无税金额",
               "不含税金额", "销售无税金额", "本币无税金额", "订单实付金额", "实付款", "商家实收金额", "订单应付金额",
               "销售收入"},
              N},
             {"cost_price", {"成本单价", "成本价", "单位成本"}, N},
             {"cost_amount", {"成本金额", "成本", "销售成本"}, N},
             {"gross", {"毛利润", "毛利额", "毛利"}, N},
             {"order_no", {"订单编号", "订单号", "平台订单号", "网店订单号", "主订单编号"}, T},
             // 交易关闭, 已退款, 待付款: orders that brought no money are left out by the cleaning.
             {"status", {"订单状态", "交易状态"}, T},
             // 退款成功 after delivery: the order status still says 已签收.
             {"refund_status", {"售后状态", "退款状态"}, T},
         }},
        // 客户往来余额表: customers' closing balances are receivables, not an account balance table.
        {"应收账龄",
         {"customer", "balance", "credit"},
         {"应收", "账龄", "客户往来", "客户余额"},
         {
             {"customer", {"客户", "客户名称", "往来单位", "客户全称", "往来单位名称", "购方企业名称", "购买方名称"}, T},
             {"balance", {"应收余额", "账户金额", "账户余额", "期末余额", "余额", "应收账款"}, N},
             {"overdue", {"超期金额", "超期", "逾期金额", "逾期"}, N},
             {"overdue21", {"超期金额(21天以上", "21天以上", "超期21天", "21天"}, N},
             {"credit", {"信用额度", "授信额度", "授信"}, N},
             {"times", {"近一年总超期次数", "近一年超期", "超期次数", "以往总超期"}, N},
         }},
        {"工资表",
         {"emp_name", "salary"},
         {"工资", "薪", "社保", "员工"},
         {
             {"emp_name", {"姓名", "员工姓名", "名字"}, T},
             {"salary", {"应发工资", "实发工资", "基本工资", "工资", "薪资", "入职薪水"}, N},
             {"bonus", {"奖金", "月度奖金", "绩效工资"}, N},
             {"social", {"社保", "个人部分", "社保个人", "养老"}, N},
             {"fund", {"公积金", "住房公积金"}, N},
             {"deduct", {"扣减", "扣款", "代扣"}, N},
         }},
        {"库存表",
         {"inv_product", "inv_qty"},
         {"库存", "存货", "结存", "材料库存", "库龄", "盘点", "产成品"},
         {
             {"inv_product",
              {"牌号", "产品类别", "材料名称", "存货名称", "商品名称", "品名", "物料名称", "产品名称", "存货", "品类"},
              T},
             {"inv_qty", {"数量", "库存数量", "数量/吨", "结存数量", "实盘数量", "账面数量"}, N},
             {"inv_amount", {"金额", "总价", "总价/元", "库存金额", "结存金额"}, N},
             {"inv_cost", {"成本", "单价", "单价/元", "成本价"}, N},
         }},
        {"财务报表",
         {"item", "end_bal"},
         {"资产负债", "利润表", "现金流量", "财务报表", "所有者权益"},
         {
             {"item", {"资产", "负债和所有者权益", "负债及所有者权益", "项目", "项目名称"}, T},
             {"line_no", {"行次"}, N},
             {"end_bal", {"期末余额", "期末数", "本期金额", "期末"}, N},
             {"begin_bal", {"年初余额", "年初数", "上年金额", "上期金额"}, N},
         }},
        {"凭证序时簿",
         {"subject", "voucher_no"},
         {"凭证", "序时"},
         {
             {"voucher_date", {"记账日期", "凭证日期", "业务日期", "日期"}, D},
             {"voucher_no", {"凭证号", "凭证号数", "凭证字号"}, T},
             {"summary", {"摘要", "摘要说明"}, T},
             {"subject", {"科目", "科目名称", "会计科目"}, T},
             {"debit_amt", {"借方金额", "借方", "借方发生额"}, N},
             {"credit_amt", {"贷方金额", "贷方", "贷方发生额"}, N},
         }},
        // Stock movements per item: opening, receipts, issues and closing, each as quantity and
        // amount, usually under a two-row header (期初/收入/发出/结存 over 数量/金额). A
        // quantity-and-amount balance of the stock accounts (期初余额/本期借方/本期贷方/期末余额 over
        // 数量/金额) is the same table. Four key fields, so that it outranks the stock list and the
        // account balance table whose aliases its headers also touch.
        {"收发存汇总表",
         {"sf_product", "in_qty", "out_qty", "close_qty"},
         {"收发存", "数量核算", "进销存", "出入库汇总", "收发"},
         {
             {"sf_product",
              {"存货名称", "商品名称", "物料名称", "产品名称", "品名", "材料名称", "货品名称", "存货", "商品",
               "科目名称"},
              T},
             {"open_qty", {"期初数量", "期初结存数量", "上期结存数量", "期初余额数量", "上月结存数量"}, N},
             {"open_amt", {"期初金额", "期初结存金额", "上期结存金额", "期初余额金额", "上月结存金额"}, N},
             {"in_qty",
              {"收入数量", "入库数量", "本期收入数量", "本期入库数量", "进货数量", "购进数量", "本期借方数量"},
              N},
             {"in_amt",
              {"收入金额", "入库金额", "本期收入金额", "本期入库金额", "进货金额", "购进金额", "本期借方金额"},
              N},
             {"out_qty",
              {"发出数量", "出库数量", "本期发出数量", "本期出库数量", "销售数量", "本期贷方数量"},
              N},
             {"out_amt",
              {"发出金额", "出库金额", "本期发出金额", "本期出库金额", "销售成本", "本期贷方金额"},
              N},
             {"close_qty",
              {"结存数量", "期末数量", "期末结存数量", "库存数量", "期末余额数量", "本期结存数量"},
              N},
             {"close_amt",
              {"结存金额", "期末金额", "期末结存金额", "库存金额", "期末余额金额", "本期结存金额"},
              N},
         }},
    };
}

}  // namespace

const std::vector<Schema>& SCHEMAS() {
    static const std::vector<Schema> schemas = build_schemas();
    return schemas;
}

const Schema* schema_for(std::string_view key) {
    for (const Schema& s : SCHEMAS()) {
        if (s.key == key) {
            return &s;
        }
    }
    return nullptr;
}

const std::vector<std::string>& ALL_() {
    static const std::vector<std::string> pool = [] {
        std::vector<std::string> all;
        for (const Schema& s : SCHEMAS()) {
            for (const FieldSpec& f : s.fields) {
                for (const std::string& a : f.aliases) {
                    all.push_back(_norm_text(a));
                }
            }
        }
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        return all;
    }();
    return pool;
}

const std::vector<std::string>& QUAL_() {
    // 方向: web bookkeeping writes 方向/余额 under 期初余额 and 期末余额 instead of 借方/贷方.
    static const std::vector<std::string> words = {"借方", "贷方", "借",   "贷",   "数量", "金额", "单价",
                                                   "总价", "本币", "原币", "期初", "期末", "本期", "方向"};
    return words;
}

}  // namespace suiheng::recognition
