#!/usr/bin/python3
"""Trade-side books as Chinese bookkeeping, ERP, online-shop and tax-platform software export them,
with the figures an owner should see, computed here from the same data that is written.

Layouts imitated:
- ERP sales details (销售出库明细, 销售明细表, 销售发票明细): title rows with the company, period and
  单位：元, two-row headers (数量/单价/金额 under 销售 and under 成本), both 含税金额 and 无税金额
  (revenue is the amount without tax), the customer merged over its lines, a 计量单位 column beside
  the customer, 业务员 and 部门, per-customer 小计 rows labelled and unlabelled, 合计 and "共 N 条",
  returns as negative lines, text numbers with thousands separators, dates as day numbers or text
  in several forms, product codes stored as floats, footer lines.
- Online-shop order exports: 18–19 digit order numbers as text, 买家会员名, 订单状态 with closed,
  refunded and unpaid orders (no money received: not sales), 下单时间 with times, several goods lines
  per order with the order's paid amount repeated on every line or written on the first only.
- Tax-platform invoice lists (销项, 进项): 发票代码, 8-digit 发票号码 with leading zeros and 20-digit
  fully digital numbers, 购方/销方 names and 纳税人识别号, 金额/税额/价税合计, 税率 as "13%" text,
  发票状态 正常/作废 (void invoices are no sales), red-letter negative invoices, a 合计 row.
- Receivables aging (应收账款账龄分析表): buckets under a merged 账龄 header, subtotals by 业务员 or
  部门, 合计, customer names in long legal form.
- Purchase side (采购入库明细, 供应商往来): suppliers as 供货单位/供应商, 合计 rows.

Usage: gen_trade.py OUT_FOLDER
"""

import datetime as dt
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from forms import Day, Expect, Sheet, day_number, write_book  # noqa: E402

rng = random.Random(20240603)

OWN = "苏州恒禾贸易有限公司"
OWN_TAXID = "91320505MA1XK3QF7T"

CUSTOMERS = [
    "无锡市惠山区新程机电设备有限公司", "常州远拓精密五金制品有限公司", "南通海川包装材料有限公司",
    "昆山瑞丰电子科技有限公司", "嘉兴市秀洲区德润塑业有限公司", "上海松江宏达建材经营部",
    "杭州萧山锦程纺织品有限公司", "宁波北仑港城物流设备有限公司", "扬州广陵区永盛五金商行",
    "泰州市姜堰区鑫源化工有限公司",
]
SUPPLIERS = [
    "浙江台州金鼎阀门制造有限公司", "江苏宜兴华信铜业有限公司", "安徽芜湖长兴塑料科技有限公司",
    "山东临沂鲁南紧固件厂", "广东佛山顺德区美联五金有限公司",
]
# code (stored as a float by the software), name, model (规格型号), unit, unit price, unit cost
PRODUCTS = [
    (10201.0, "不锈钢球阀", "DN25", "个", 86.0, 61.5),
    (10202.0, "黄铜闸阀", "DN50", "个", 214.0, 168.0),
    (10315.0, "镀锌弯头", "1寸", "只", 6.8, 4.9),
    (10420.0, "PPR给水管", "25*4.2", "米", 9.6, 6.7),
    (20107.0, "六角螺栓", "M12*60", "套", 1.35, 0.92),
    (20233.0, "法兰垫片", "DN100", "片", 12.5, 8.8),
    (30011.0, "液压油管总成", "1/2寸", "根", 168.0, 131.0),
    (30145.0, "密封圈", "O型 50*3.1", "个", 2.4, 1.5),
]
SALESPEOPLE = ["王立新", "陈晓燕", "刘建华"]
DEPTS = ["华东销售部", "直销部"]


def cents(x):
    return int(round(x * 100))


def yuan(c):
    return c / 100.0


def wan(c):
    """The owner's figure in 万元 as the dashboard prints it, from cents."""
    return "{:,.1f}".format(yuan(c) / 10000.0)


def money_text(c):
    return "{:,.2f}".format(yuan(c))


def june(day):
    return dt.date(2024, 6, day)


def sale_lines(n, seed_customers=CUSTOMERS[:7], returns=2):
    """Sales lines sorted by customer: (date, customer, product, qty, price_c, amount_c, tax_c, cost_c, person, dept)."""
    lines = []
    for i in range(n):
        cust = rng.choice(seed_customers)
        p = rng.choice(PRODUCTS)
        qty = rng.choice([5, 10, 20, 40, 60, 100, 200])
        price_c = cents(p[4] * rng.choice([0.95, 1.0, 1.0, 1.05]))
        amount_c = price_c * qty
        cost_c = cents(p[5]) * qty
        lines.append([dt.date(2024, 5, 1) + dt.timedelta(days=rng.randint(0, 58)), cust, p, qty, price_c, amount_c,
                      cost_c])
    for i in range(returns):
        ln = list(lines[i * 3])
        ln[0] = june(29)
        ln[3] = -max(1, ln[3] // 5)
        ln[5] = ln[4] * ln[3]
        ln[6] = cents(ln[2][5]) * ln[3]
        lines.append(ln)
    lines.sort(key=lambda l: (seed_customers.index(l[1]), l[0]))
    out = []
    for d, cust, p, qty, price_c, amount_c, cost_c in lines:
        tax_c = int(round(amount_c * 0.13))
        person = SALESPEOPLE[seed_customers.index(cust) % 3]
        dept = DEPTS[seed_customers.index(cust) % 2]
        out.append(dict(date=d, cust=cust, p=p, qty=qty, price=price_c, amt=amount_c, tax=tax_c,
                        cost=cost_c, person=person, dept=dept))
    return out


def top_customer(lines, key="amt"):
    by = {}
    for ln in lines:
        by[ln["cust"]] = by.get(ln["cust"], 0) + ln[key]
    return max(by.items(), key=lambda kv: kv[1])[0]


def groups(lines, key="cust"):
    out = []
    for ln in lines:
        if out and out[-1][0] == ln[key]:
            out[-1][1].append(ln)
        else:
            out.append((ln[key], [ln]))
    return out


def sale_summary(lines):
    rev = sum(l["amt"] for l in lines)
    cost = sum(l["cost"] for l in lines)
    returns = sum(1 for l in lines if l["amt"] < 0)
    return rev, cost, returns


# ------------------------------------------------------------------------------------------------
# ERP sales details


def erp_outbound_xls(out, ex):
    """销售出库明细 from a desktop ERP, BIFF8: title rows, a two-row header (销售 and 成本 each over
    数量/单价/金额, 含税 and 无税 amounts), the customer merged over its lines, a labelled 小计 per
    customer, 合计 and 共 N 条, dates as day numbers, codes as floats, a 计量单位 beside the customer."""
    lines = sale_lines(34)
    company = "苏州恒禾贸易有限公司"
    rows = [
        [company + "销售出库明细表"] + [None] * 15,
        ["日期：2024-06-01 至 2024-06-30", None, None, None, None, None, None, None, None, None, None,
         None, None, "单位：元", None, None],
        ["单据日期", "单据编号", "客户名称", "计量单位", "存货编码", "存货名称", "规格型号",
         "销售", None, None, None, None, "成本", None, "业务员", "部门"],
        [None, None, None, None, None, None, None,
         "数量", "无税单价", "无税金额", "税额", "含税金额", "单价", "金额", None, None],
    ]
    merges = [(0, 0, 0, 15), (2, 7, 2, 11), (2, 12, 2, 13)]
    for c in (0, 1, 2, 3, 4, 5, 6, 14, 15):
        merges.append((2, c, 3, c))
    n_detail = 0
    no = 1
    for cust, ls in groups(lines):
        first = len(rows)
        for ln in ls:
            p = ln["p"]
            rows.append([Day(day_number(ln["date"])), "XSCK-202406-%04d" % no, cust if len(rows) == first else None,
                         p[3], p[0], p[1], p[2], ln["qty"], yuan(ln["price"]), yuan(ln["amt"]),
                         yuan(ln["tax"]), yuan(ln["amt"] + ln["tax"]), yuan(cents(p[5])), yuan(ln["cost"]),
                         ln["person"], ln["dept"]])
            no += 1
            n_detail += 1
        if len(ls) > 1:
            merges.append((first, 2, first + len(ls) - 1, 2))
        rows.append([None, None, cust + " 小计", None, None, None, None, sum(l["qty"] for l in ls), None,
                     yuan(sum(l["amt"] for l in ls)), yuan(sum(l["tax"] for l in ls)),
                     yuan(sum(l["amt"] + l["tax"] for l in ls)), None, yuan(sum(l["cost"] for l in ls)),
                     None, None])
    rev, cost, returns = sale_summary(lines)
    rows.append(["合计", None, None, None, None, None, None, sum(l["qty"] for l in lines), None, yuan(rev),
                 yuan(sum(l["tax"] for l in lines)), yuan(rev + sum(l["tax"] for l in lines)), None, yuan(cost),
                 None, None])
    rows.append(["共 %d 条" % n_detail] + [None] * 15)
    rows.append(["制表人：李梅", None, None, None, "审核：周正", None, None, None, None, None,
                 "打印时间：2024-07-02 09:15"] + [None] * 5)
    name = write_book(out, "销售出库明细_202406_苏州恒禾贸易有限公司.xls", Sheet("销售出库明细", rows, merges))
    top = top_customer(lines)
    ex.book(name, type="销售明细",
            kpi={"营业收入": wan(rev), "营业成本": wan(cost), "毛利": wan(rev - cost), "订单数": n_detail},
            has=[company, top, "已跳过 %d 行合计/小计" % (len(groups(lines)) + 2), "月度销售 / 毛利率趋势"],
            lacks=[lines[0]["cust"] + " 小计", ">个<", "王立新", "10201.0"],
            why="无税金额才是收入；小计、合计、共 N 条不是客户也不是订单")


def erp_sales_xlsx(out, ex):
    """销售明细表 from bookkeeping software, .xlsx: 含税金额 before 无税金额 in the header, text numbers
    with thousands separators, dates as "2024.06.03" text, per-customer subtotals without a label,
    a 单位 column beside the customer, a 备注 column, a cover sheet."""
    lines = sale_lines(28, seed_customers=CUSTOMERS[2:9], returns=1)
    company = "杭州禾丰商贸有限公司"
    head = ["日期", "客户", "单位", "商品编码", "商品名称", "数量", "含税单价", "含税金额", "无税金额", "税额",
            "成本金额", "业务员", "部门", "备注"]
    rows = [["销售明细表"] + [None] * 13,
            ["编制单位：" + company, None, None, None, None, None, None, None, None, None, None, "单位：元", None, None],
            head]
    merges = [(0, 0, 0, 13)]
    n = 0
    for cust, ls in groups(lines):
        for ln in ls:
            p = ln["p"]
            gross_c = ln["amt"] + ln["tax"]
            rows.append([ln["date"].strftime("%Y.%m.%d"), cust, p[3], p[0], p[1], str(ln["qty"]),
                         money_text(int(round(ln["price"] * 1.13))), money_text(gross_c), money_text(ln["amt"]),
                         money_text(ln["tax"]), money_text(ln["cost"]), ln["person"], ln["dept"],
                         "退货" if ln["amt"] < 0 else None])
            n += 1
        rows.append([None, None, None, None, None, str(sum(l["qty"] for l in ls)), None,
                     money_text(sum(l["amt"] + l["tax"] for l in ls)), money_text(sum(l["amt"] for l in ls)),
                     money_text(sum(l["tax"] for l in ls)), money_text(sum(l["cost"] for l in ls)), None, None, None])
    rev, cost, returns = sale_summary(lines)
    tax = sum(l["tax"] for l in lines)
    rows.append(["合  计", None, None, None, None, str(sum(l["qty"] for l in lines)), None, money_text(rev + tax),
                 money_text(rev), money_text(tax), money_text(cost), None, None, None])
    cover = Sheet("封面", [["杭州禾丰商贸有限公司"], ["2024年6月 销售明细表"], ["导出自财务软件，仅供内部使用"]])
    name = write_book(out, "销售明细表_202406_杭州禾丰商贸有限公司.xlsx", [cover, Sheet("销售明细", rows, merges)])
    kpi = {"营业收入": wan(rev), "营业成本": wan(cost), "订单数": n}
    if returns:
        kpi["退货"] = returns
    ex.book(name, type="销售明细", kpi=kpi,
            has=[company, top_customer(lines), "月度销售 / 毛利率趋势"],
            lacks=["（空）", ">只<", ">套<", "陈晓燕"],
            why="含税金额放在前面也不能当收入；不带字的小计行不算订单")


def erp_invoice_detail_html(out, ex):
    """销售发票明细 from an ERP, an HTML table saved as .xls: dates as "2024年6月3日", invoice numbers
    with leading zeros, 税率 as "13%" text, a customer per line, 合计 at the end."""
    lines = sale_lines(22, seed_customers=CUSTOMERS[:6], returns=0)
    company = "南京宁禾贸易有限公司"
    rows = [[company + " 销售发票明细表"] + [None] * 11,
            ["开票日期：2024年5月1日—2024年6月30日"] + [None] * 11,
            ["开票日期", "发票号码", "客户名称", "存货名称", "计量单位", "数量", "无税单价", "无税金额", "税率",
             "税额", "价税合计", "业务员"]]
    merges = [(0, 0, 0, 11), (1, 0, 1, 11)]
    inv = 318
    for ln in lines:
        d = ln["date"]
        rows.append(["%d年%d月%d日" % (d.year, d.month, d.day), "%08d" % inv, ln["cust"], ln["p"][1], ln["p"][3],
                     ln["qty"], "%.2f" % yuan(ln["price"]), money_text(ln["amt"]), "13%", money_text(ln["tax"]),
                     money_text(ln["amt"] + ln["tax"]), ln["person"]])
        inv += 1
    rev = sum(l["amt"] for l in lines)
    tax = sum(l["tax"] for l in lines)
    rows.append(["合计", None, None, None, None, sum(l["qty"] for l in lines), None, money_text(rev), None,
                 money_text(tax), money_text(rev + tax), None])
    name = write_book(out, "销售发票明细.xls", Sheet("Sheet1", rows, merges), form="html")
    ex.book(name, type="发票明细", kpi={"总收入": wan(rev), "发票行数": len(lines), "客户数": len(groups(lines))},
            has=[company, top_customer(lines)[:16], "2024-05", "2024-06"], lacks=["00000318.0", ">个<"],
            why="发票明细里的收入是无税金额，不是价税合计")


def erp_sales_xml(out, ex):
    """销售明细 in SpreadsheetML 2003 (.xls): dates as "20240603" text, returns as negative lines,
    a 部门 merged over its lines, 本页合计 and 累计 rows, footer lines."""
    lines = sale_lines(26, seed_customers=CUSTOMERS[1:8], returns=3)
    company = "常州恒信机电贸易有限公司"
    lines.sort(key=lambda l: (l["dept"], l["date"]))
    rows = [[company], ["销售明细账  2024年5月—6月"],
            ["部门", "日期", "客户名称", "计量单位", "产品", "数量", "单价", "金额", "成本单价", "成本金额", "业务员"]]
    merges = []
    for dept, ls in groups(lines, key="dept"):
        first = len(rows)
        for ln in ls:
            rows.append([dept if len(rows) == first else None, ln["date"].strftime("%Y%m%d"), ln["cust"],
                         ln["p"][3], ln["p"][1], ln["qty"], yuan(ln["price"]), yuan(ln["amt"]), yuan(cents(ln["p"][5])),
                         yuan(ln["cost"]), ln["person"]])
        merges.append((first, 0, first + len(ls) - 1, 0))
        rows.append(["本页合计", None, None, None, None, sum(l["qty"] for l in ls), None,
                     yuan(sum(l["amt"] for l in ls)), None, yuan(sum(l["cost"] for l in ls)), None])
    rev, cost, returns = sale_summary(lines)
    rows.append(["累计", None, None, None, None, sum(l["qty"] for l in lines), None, yuan(rev), None, yuan(cost), None])
    rows.append([None])
    rows.append(["制表：张丽", None, None, "审核：", None, None, "记账：", None, None, None, None])
    name = write_book(out, "销售明细_常州恒信机电贸易有限公司.xls", Sheet("销售明细", rows, merges), form="xml")
    ex.book(name, type="销售明细",
            kpi={"营业收入": wan(rev), "营业成本": wan(cost), "订单数": len(lines), "退货": returns},
            has=[company, top_customer(lines), "月度销售 / 毛利率趋势"], lacks=["本页合计", "华东销售部</td>"],
            why="退货冲减收入；本页合计、累计不能再加一次")


# ------------------------------------------------------------------------------------------------
# Online-shop order exports

SHOP_ITEMS = [("恒禾五金 304不锈钢球阀 DN20 家用水管开关", 39.9), ("恒禾 黄铜角阀 冷热通用 4分", 18.5),
              ("恒禾 PPR水管 20mm 2米装", 25.0), ("恒禾 生料带 加厚防漏 10卷", 9.9), ("恒禾 万向软管 60cm", 29.0)]
STATUSES = ["交易成功"] * 7 + ["卖家已发货，等待买家确认"] * 2 + ["交易关闭", "等待买家付款"]


def shop_orders(n, start=3981207745512000000):
    orders = []
    for i in range(n):
        status = STATUSES[i % len(STATUSES)] if i % 5 else "交易成功"
        items = [rng.choice(SHOP_ITEMS) for _ in range(rng.choice([1, 1, 1, 2, 3]))]
        qtys = [rng.choice([1, 1, 2, 3]) for _ in items]
        goods_c = [cents(p) * q for (t, p), q in zip(items, qtys)]
        paid_c = sum(goods_c) - (300 if sum(goods_c) > 5000 else 0)
        when = dt.datetime(2024, 6, 10, 8, 0, 0) + dt.timedelta(days=(i * 7) % 40, hours=i % 13, minutes=(i * 17) % 60,
                                                               seconds=(i * 31) % 60)
        orders.append(dict(no=str(start + 7919 * i * 1013), buyer="tb_%s%03d" % ("hx", (i * 37) % 97),
                           status=status, items=items, qtys=qtys, goods=goods_c, paid=paid_c, when=when))
    return orders


def counted(o):
    return o["status"] not in ("交易关闭", "等待买家付款")


def shop_single_xlsx(out, ex):
    """Order list, one line per order (.xlsx): 19-digit order numbers as text, 买家实付金额 as text,
    下单时间 with times; closed and unpaid orders still show what the buyer would have paid."""
    orders = shop_orders(36)
    rows = [["订单编号", "买家会员名", "支付宝账号", "买家应付货款", "买家实付金额", "订单状态", "订单创建时间",
             "订单付款时间", "宝贝标题", "宝贝种类", "宝贝总数量", "店铺名称", "退款金额"]]
    for o in orders:
        closed = o["status"] == "交易关闭"
        unpaid = o["status"] == "等待买家付款"
        rows.append([o["no"], o["buyer"], "138****%04d" % (int(o["no"][-4:])), "%.2f" % yuan(o["paid"]),
                     "%.2f" % yuan(0 if unpaid else o["paid"]), o["status"],
                     o["when"].strftime("%Y-%m-%d %H:%M:%S"),
                     "" if unpaid else (o["when"] + dt.timedelta(minutes=3)).strftime("%Y-%m-%d %H:%M:%S"),
                     "，".join(t for t, p in o["items"]), str(len(o["items"])), str(sum(o["qtys"])), "恒禾五金旗舰店",
                     "%.2f" % yuan(o["paid"]) if closed else "0.00"])
    name = write_book(out, "ExportOrderList202407021530.xlsx", Sheet("订单列表", rows))
    good = [o for o in orders if counted(o)]
    rev = sum(o["paid"] for o in good)
    ex.book(name, type="销售明细", kpi={"营业收入": wan(rev), "订单数": len(good)},
            has=["2024-06", "2024-07"], lacks=["E+18", orders[0]["no"][:15] + "000", "由「ExportOrderList」"],
            why="交易关闭（已退款）和待付款的订单没有收到钱，不算销售")


def shop_lines_html(out, ex, repeat):
    """Order detail with one line per goods item, saved as an HTML .xls by a shop back-office: the
    order's paid amount on every line of the order (repeat) or on its first line only."""
    orders = shop_orders(24, start=1724093358817602000 if repeat else 262015849938113700)
    rows = [["订单号", "子订单号", "下单时间", "商品名称", "商品数量", "商品金额", "订单实付金额", "订单状态",
             "买家昵称", "收件人"]]
    for o in orders:
        for k, ((title, p), q, g) in enumerate(zip(o["items"], o["qtys"], o["goods"])):
            rows.append([o["no"], o["no"] + "%02d" % (k + 1), o["when"].strftime("%Y/%m/%d %H:%M"), title, q,
                         "%.2f" % yuan(g), "%.2f" % yuan(o["paid"]) if (repeat or k == 0) else "",
                         o["status"].replace("交易关闭", "已退款").replace("等待买家付款", "待付款"),
                         o["buyer"], "张*"])
    fn = "恒禾五金旗舰店_订单明细_20240702.xls" if repeat else "OrderDetail_20240702153011.xls"
    name = write_book(out, fn, Sheet("订单明细", rows), form="html", encoding="utf-8")
    good = [o for o in orders if counted(o)]
    rev = sum(o["paid"] for o in good)
    ex.book(name, type="销售明细", kpi={"营业收入": wan(rev), "订单数": len(good)},
            has=["2024-06", "2024-07"] + (["恒禾五金旗舰店"] if repeat else []), lacks=["E+", "由「OrderDetail」"],
            why="一单多行时实付金额每行重复，不能按行相加；订单数按订单号数")


def shop_no_buyer_xlsx(out, ex):
    """Order export of a shop platform without a buyer column, saved as .xlsx: 订单号 as
    "240615-318273645102938", amounts headed "(元)", 用户实付 beside 商家实收 (the shop's revenue),
    订单状态 with 已取消, and 售后状态 saying 退款成功 on orders already signed for."""
    orders = shop_orders(30, start=318273645102938)
    rows = [["商品", "订单号", "订单状态", "商品总价(元)", "店铺优惠折扣(元)", "用户实付金额(元)", "商家实收金额(元)",
             "商品数量(件)", "成交时间", "商家编码-SKU维度", "售后状态"]]
    good = []
    for i, o in enumerate(orders):
        status = {"交易关闭": "已取消", "等待买家付款": "待支付"}.get(o["status"], "已签收" if i % 2 else "已发货，待签收")
        after = "退款成功" if i % 9 == 4 and status == "已签收" else "无售后或售后取消"
        received = o["paid"] - (100 if o["paid"] > 3000 else 0)  # platform fee coupons the shop bears
        rows.append(["，".join(t for t, p in o["items"]), o["when"].strftime("%y%m%d-") + o["no"][-15:], status,
                     "%.2f" % yuan(sum(o["goods"])), "%.2f" % yuan(sum(o["goods"]) - o["paid"]), "%.2f" % yuan(o["paid"]),
                     "%.2f" % yuan(received), str(sum(o["qtys"])), o["when"].strftime("%Y-%m-%d %H:%M:%S"),
                     "HX-%02d" % (i % 5), after])
        if status not in ("已取消", "待支付") and after != "退款成功":
            good.append(received)
    name = write_book(out, "orders_export_20240702.xlsx", Sheet("Sheet1", rows))
    ex.book(name, type="销售明细", kpi={"营业收入": wan(sum(good)), "订单数": len(good)},
            has=["2024-06", "2024-07", "作废或未成交"], lacks=["由「orders」"],
            why="售后退款成功、已取消的订单没有收入；收入按商家实收，不按用户实付")


# ------------------------------------------------------------------------------------------------
# Tax-platform invoice lists


def invoices(n, own_is_seller):
    out = []
    names = CUSTOMERS if own_is_seller else SUPPLIERS
    for i in range(n):
        cp = rng.choice(names[:6] if own_is_seller else names)
        amt = cents(rng.choice([3200, 8650, 12400, 26800, 43100, 7780.5, 15230.25]))
        rate = rng.choice([13, 13, 13, 6, 9]) if own_is_seller else 13
        status = "作废" if i % 11 == 5 else "正常"
        out.append(dict(cp=cp, amt=amt, rate=rate, tax=int(round(amt * rate / 100)), status=status,
                        date=dt.date(2024, 6, 1 + i % 28)))
    # a red-letter invoice reversing the second one
    red = dict(out[1])
    red.update(amt=-red["amt"], tax=-red["tax"], date=dt.date(2024, 6, 28), red=True)
    out.append(red)
    return out


CP_TAXID = {n: "9132%04dMA1%s" % (i * 37 + 1000, "QF7T%04dX" % (i * 7)) for i, n in enumerate(CUSTOMERS + SUPPLIERS)}


def output_invoices_xlsx(out, ex):
    """销项发票 from the tax platform's export (.xlsx): fully digital 20-digit numbers and older
    code+number invoices, 发票状态 正常/作废, a red-letter negative invoice, 税率 as "13%", a 合计 row."""
    invs = invoices(30, True)
    rows = [["序号", "发票代码", "发票号码", "数电票号码", "销方识别号", "销方名称", "购方识别号", "购买方名称",
             "开票日期", "金额", "税额", "价税合计", "发票来源", "发票票种", "发票状态", "是否正数发票", "税率",
             "开票人", "备注"]]
    for i, v in enumerate(invs):
        digital = i % 3 != 0
        number = "24322000000%09d" % (1187 + i * 13) if digital else "%08d" % (356 + i)
        rows.append([str(i + 1), "" if digital else "032002300111", "" if digital else number,
                     number if digital else "", OWN_TAXID, OWN, CP_TAXID[v["cp"]], v["cp"],
                     v["date"].strftime("%Y-%m-%d %H:%M:%S"), "%.2f" % yuan(v["amt"]), "%.2f" % yuan(v["tax"]),
                     "%.2f" % yuan(v["amt"] + v["tax"]), "电子发票服务平台",
                     "数电票（增值税专用发票）" if digital else "增值税电子普通发票", v["status"],
                     "否" if v.get("red") else "是", "%d%%" % v["rate"], "李梅",
                     "被红冲蓝字数电票号码：%s" % rows[2][3] if v.get("red") else ""])
    ok = [v for v in invs if v["status"] == "正常"]
    rev = sum(v["amt"] for v in ok)
    rows.append(["合计", None, None, None, None, None, None, None, None, "%.2f" % yuan(sum(v["amt"] for v in invs)),
                 "%.2f" % yuan(sum(v["tax"] for v in invs)), "%.2f" % yuan(sum(v["amt"] + v["tax"] for v in invs))]
                + [None] * 7)
    name = write_book(out, "销项发票_2024年06月_苏州恒禾贸易有限公司.xlsx", Sheet("发票基础信息", rows))
    by = {}
    for v in ok:
        by[v["cp"]] = by.get(v["cp"], 0) + v["amt"]
    top = max(by.items(), key=lambda kv: kv[1])[0]
    ex.book(name, type="发票明细", kpi={"总收入": wan(rev), "发票行数": len(ok), "客户数": len(by)},
            has=[OWN, top[:16]], lacks=["2.43220000", "E+19"],
            why="作废发票不是收入；红字发票冲减收入；20 位数电票号码要原样显示")


def input_invoices_xls(out, ex):
    """进项发票 (BIFF8 .xls): 12-digit 发票代码 and 8-digit 发票号码 with leading zeros, 销方名称 as the
    supplier, the company as 购方, 税率 as text, a 作废 line and a 合计 row."""
    invs = invoices(20, False)
    rows = [["进项发票查询结果"] + [None] * 11,
            ["发票代码", "发票号码", "开票日期", "销方纳税人识别号", "销方名称", "购方纳税人识别号", "购方名称",
             "金额", "税额", "价税合计", "税率", "发票状态"]]
    for i, v in enumerate(invs):
        rows.append(["%012d" % (3200213130 + i % 3), "%08d" % (4021 + i * 7), Day(day_number(v["date"])),
                     CP_TAXID[v["cp"]], v["cp"], OWN_TAXID, OWN, yuan(v["amt"]), yuan(v["tax"]),
                     yuan(v["amt"] + v["tax"]), "%d%%" % v["rate"], v["status"]])
    ok = [v for v in invs if v["status"] == "正常"]
    rows.append(["合计", None, None, None, None, None, None, yuan(sum(v["amt"] for v in invs)),
                 yuan(sum(v["tax"] for v in invs)), yuan(sum(v["amt"] + v["tax"] for v in invs)), None, None])
    name = write_book(out, "进项发票_202406.xls", Sheet("进项发票", rows, [(0, 0, 0, 11)]))
    total = sum(v["amt"] for v in ok)
    by = {}
    for v in ok:
        by[v["cp"]] = by.get(v["cp"], 0) + v["amt"]
    top = max(by.items(), key=lambda kv: kv[1])[0]
    ex.book(name, type="发票明细", kpi={"总采购": wan(total), "发票行数": len(ok), "供应商数": len(by)},
            has=[top[:16], "2024-06", "由「%s」" % OWN], lacks=["4021.0", "合计</td>"],
            why="进项发票是采购，不是收入；作废的不算")


# ------------------------------------------------------------------------------------------------
# Receivables aging

BUCKETS = ["30天以内", "31-60天", "61-90天", "91-180天", "180天以上"]


def aging_xls(out, ex):
    """应收账款账龄分析表 (BIFF8): title rows, 客户名称/业务员/应收账款余额 and a merged 账龄 header over
    five buckets, a 小计 per 业务员, 合计 at the end."""
    company = "苏州恒禾贸易有限公司"
    rows = [["应收账款账龄分析表"] + [None] * 7,
            ["编制单位：" + company, None, None, None, "截止日期：2024-06-30", None, "单位：元", None],
            ["业务员", "客户名称", "应收账款余额", "账龄", None, None, None, None],
            [None, None, None] + BUCKETS]
    merges = [(0, 0, 0, 7), (2, 3, 2, 7), (2, 0, 3, 0), (2, 1, 3, 1), (2, 2, 3, 2)]
    total = 0
    over = [0, 0]  # older than 30 days; in buckets from 61 days
    by_cust = {}
    for k, person in enumerate(SALESPEOPLE):
        custs = CUSTOMERS[k::3]
        first = len(rows)
        sub = [0] * 6
        for cust in custs:
            b = [cents(rng.choice([0, 0, 12000, 35600.5, 88000, 5400])) for _ in BUCKETS]
            if sum(b) == 0:
                b[0] = cents(9800)
            bal = sum(b)
            over[0] += sum(b[1:])
            over[1] += sum(b[2:])
            rows.append([person if len(rows) == first else None, cust, yuan(bal)] +
                        [yuan(x) if x else "-" for x in b])
            sub = [s + x for s, x in zip(sub, [bal] + b)]
            by_cust[cust] = bal
            total += bal
        merges.append((first, 0, first + len(custs) - 1, 0))
        rows.append([person + " 小计", None] + [yuan(x) for x in sub])
    rows.append(["合计", None, yuan(total)] + [None] * 5)
    rows.append(["制表：李梅    审核：周正"] + [None] * 7)
    name = write_book(out, "应收账款账龄分析表_202406.xls", Sheet("账龄分析", rows, merges))
    top = max(by_cust.items(), key=lambda kv: kv[1])[0]
    ex.book(name, type="应收账龄", kpi={"应收总额": wan(total), "超期总额": wan(over[0]), "21天以上超期": wan(over[1])},
            has=[company, top[:18], "表中只有账龄段"], lacks=["王立新 小计", "王立新</td>"],
            why="业务员小计和合计不是客户，应收总额不能翻倍；180 天以上的欠款不能显示为没有超期")


def aging_dept_xlsx(out, ex):
    """Receivables aging by 部门 (.xlsx): unlabelled subtotal rows after each department, the
    department merged over its customers, text amounts, buckets under a merged 账龄 header."""
    company = "杭州禾丰商贸有限公司"
    rows = [[company + "应收账款账龄表"] + [None] * 7,
            ["部门", "客户全称", "期末余额", "账龄分析", None, None, None, None],
            [None, None, None] + BUCKETS]
    merges = [(0, 0, 0, 7), (1, 3, 1, 7), (1, 0, 2, 0), (1, 1, 2, 1), (1, 2, 2, 2)]
    total = 0
    over = [0, 0]
    by_cust = {}
    for k, dept in enumerate(DEPTS):
        custs = CUSTOMERS[k * 5:k * 5 + 5]
        first = len(rows)
        sub = [0] * 6
        for cust in custs:
            b = [cents(rng.choice([0, 23000, 4100, 67800])) for _ in BUCKETS]
            if sum(b) == 0:
                b[1] = cents(15500)
            bal = sum(b)
            over[0] += sum(b[1:])
            over[1] += sum(b[2:])
            rows.append([dept if len(rows) == first else None, cust, money_text(bal)] +
                        [money_text(x) if x else None for x in b])
            sub = [s + x for s, x in zip(sub, [bal] + b)]
            by_cust[cust] = bal
            total += bal
        merges.append((first, 0, first + len(custs) - 1, 0))
        rows.append([None, None] + [money_text(x) for x in sub])
    rows.append(["总计", None, money_text(total)] + [None] * 5)
    name = write_book(out, "账龄分析_杭州禾丰商贸有限公司.xlsx", Sheet("Sheet1", rows, merges))
    top = max(by_cust.items(), key=lambda kv: kv[1])[0]
    ex.book(name, type="应收账龄", kpi={"应收总额": wan(total), "超期总额": wan(over[0]), "21天以上超期": wan(over[1])},
            has=[company, top[:18], "表中只有账龄段"],
            lacks=["（空）", "华东销售部</td>"],
            why="不带字的部门小计不是客户")


def customer_balances_xls(out, ex):
    """客户往来余额表 (BIFF8): 客户编码 as floats, 期初余额/本期增加/本期收回/期末余额, a customer who
    paid in advance (negative balance), 合计 — receivables, not an account balance table."""
    company = "苏州恒禾贸易有限公司"
    rows = [["客户往来余额表"] + [None] * 5,
            ["编制单位：" + company, None, None, None, "2024年6月", "单位：元"],
            ["客户编码", "客户名称", "期初余额", "本期增加", "本期收回", "期末余额"]]
    total = 0
    prepaid = 0
    by = {}
    for i, cust in enumerate(CUSTOMERS):
        o = cents(rng.randint(0, 80) * 1000 - (15000 if i == 3 else 0))
        a, r = cents(rng.randint(0, 60) * 1000), cents(rng.randint(0, 50) * 1000)
        end = o + a - r
        rows.append([1122001.0 + i, cust, yuan(o), yuan(a), yuan(r), yuan(end)])
        if end > 0:
            total += end
            by[cust] = end
        else:
            prepaid += -end
    rows.append(["合计", None, None, None, None, yuan(total - prepaid)])
    name = write_book(out, "客户往来余额表_202406.xls", Sheet("客户往来", rows, [(0, 0, 0, 5)]))
    top = max(by.items(), key=lambda kv: kv[1])[0]
    ex.book(name, type="应收账龄", kpi={"应收总额": wan(total)}, has=[company, top[:18]],
            lacks=["发生额及余额表", "1122001.0"],
            why="客户的期末余额就是应收账款，不是一张缺列的科目余额表")


def margin_by_product_xls(out, ex):
    """销售毛利分析表 by stock item (BIFF8): 销售数量/销售收入/销售成本/毛利/毛利率 per item, 合计 —
    a sales summary, never stock on hand."""
    company = "苏州恒禾贸易有限公司"
    rows = [[company + " 销售毛利分析表（按存货）"] + [None] * 8,
            ["存货编码", "存货名称", "规格型号", "计量单位", "销售数量", "销售收入", "销售成本", "毛利", "毛利率"]]
    rev = cost = 0
    for p in PRODUCTS:
        qty = rng.choice([200, 500, 1200])
        r, c = cents(p[4]) * qty, cents(p[5]) * qty
        rows.append([p[0], p[1], p[2], p[3], qty, yuan(r), yuan(c), yuan(r - c), "%.2f%%" % (100.0 * (r - c) / r)])
        rev += r
        cost += c
    rows.append(["合计", None, None, None, None, yuan(rev), yuan(cost), yuan(rev - cost), None])
    name = write_book(out, "销售毛利分析表_202406.xls", Sheet("毛利分析", rows, [(0, 0, 0, 8)]))
    ex.book(name, type="销售明细", kpi={"营业收入": wan(rev), "营业成本": wan(cost), "毛利": wan(rev - cost)},
            has=[company], lacks=["库存占款", "10201.0"],
            why="按存货的销售汇总不是库存：销售成本不能算成库存占款")


# ------------------------------------------------------------------------------------------------
# Purchase side


def purchase_inbound_xls(out, ex):
    """采购入库明细 (BIFF8): 供货单位, 存货编码 as floats, 无税/含税 amounts, supplier subtotals, 合计."""
    company = "苏州恒禾贸易有限公司"
    rows = [[company + " 采购入库明细表"] + [None] * 9,
            ["入库日期", "入库单号", "供货单位", "存货编码", "存货名称", "计量单位", "数量", "无税单价", "无税金额",
             "价税合计"]]
    total = 0
    for k, sup in enumerate(SUPPLIERS):
        sub = 0
        for j in range(rng.randint(2, 4)):
            p = rng.choice(PRODUCTS)
            qty = rng.choice([100, 200, 500])
            amt = cents(p[5]) * qty
            rows.append([Day(day_number(june(rng.randint(1, 28)))), "CGRK%06d" % (k * 10 + j), sup, p[0], p[1],
                         p[3], qty, p[5], yuan(amt), yuan(int(round(amt * 1.13)))])
            sub += amt
        rows.append([None, None, "小计", None, None, None, None, None, yuan(sub), yuan(int(round(sub * 1.13)))])
        total += sub
    rows.append(["合计", None, None, None, None, None, None, None, yuan(total), None])
    name = write_book(out, "采购入库明细_202406.xls", Sheet("采购入库明细", rows, [(0, 0, 0, 9)]))
    ex.book(name, lacks=["营业收入"], why="采购入库不是销售：进货金额不能当成营业收入")


def supplier_ledger_html(out, ex):
    """供应商往来余额 (应付) from bookkeeping software, HTML .xls: 供应商名称, 期初/本期增加/本期减少/期末余额."""
    rows = [["供应商往来余额表"] + [None] * 5, ["供应商编码", "供应商名称", "期初余额", "本期增加", "本期减少", "期末余额"]]
    for i, s in enumerate(SUPPLIERS):
        o, a, r = cents(rng.randint(1, 90) * 1000), cents(rng.randint(1, 60) * 1000), cents(rng.randint(1, 50) * 1000)
        rows.append(["%d.0" % (2202001 + i), s, money_text(o), money_text(a), money_text(r), money_text(o + a - r)])
    rows.append(["合计", None, None, None, None, None])
    name = write_book(out, "供应商往来_202406.xls", Sheet("供应商往来", rows, [(0, 0, 0, 5)]), form="html")
    ex.book(name, lacks=["应收总额", "营业收入"], why="欠供应商的钱不是应收账款")


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    ex = Expect(out)
    erp_outbound_xls(out, ex)
    erp_sales_xlsx(out, ex)
    erp_invoice_detail_html(out, ex)
    erp_sales_xml(out, ex)
    shop_single_xlsx(out, ex)
    shop_lines_html(out, ex, repeat=True)
    shop_lines_html(out, ex, repeat=False)
    shop_no_buyer_xlsx(out, ex)
    output_invoices_xlsx(out, ex)
    input_invoices_xls(out, ex)
    aging_xls(out, ex)
    aging_dept_xlsx(out, ex)
    customer_balances_xls(out, ex)
    margin_by_product_xls(out, ex)
    purchase_inbound_xls(out, ex)
    supplier_ledger_html(out, ex)
    ex.save()


if __name__ == "__main__":
    main()
