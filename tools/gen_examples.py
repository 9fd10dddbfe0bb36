#!/usr/bin/python3
"""Writes the sample books in examples/: one year (2024) of one invented trading company.

Every book comes from one simulated ledger, so the books agree with each other: the account
balance table, the statements and the voucher journal are aggregates of the same postings; the
bank statement is account 1002; receivables aging and inventory close to 1122 and 1405; the
invoices are the sales orders and the domestic purchase contracts.

Run with Debian's interpreter (python3-xlsxwriter, python3-xlwt):
    /usr/bin/python3 tools/gen_examples.py [OUT_DIR]
The random seed is fixed and file timestamps are pinned, so a re-run reproduces the files.
All names (company, customers, suppliers, people, product grades) are invented.
"""

import calendar
import datetime as dt
import os
import random
import sys
from collections import OrderedDict, defaultdict

import xlsxwriter
import xlwt

CO = "青禾示例贸易有限公司"
CO_SHORT = "青禾示例贸易"
YEAR = 2024
USD_RATE = 7.10
PINNED = dt.datetime(2025, 1, 6, 9, 0, 0)

rng = random.Random(20240101)

# ------------------------------------------------------------------------------------------------
# Master data

CUSTOMERS = [
    "苏州澄湖塑胶制品有限公司", "无锡梁溪包装材料有限公司", "常州青枫电器配件有限公司",
    "南通启江管业有限公司", "嘉兴南湖汽车部件有限公司", "宁波瑞丰（集团）",
    "杭州钱塘家居用品有限公司", "绍兴越城纺织机械有限公司", "湖州苕溪日用品有限公司",
    "扬州广陵玩具有限公司", "镇江金山电缆有限公司", "泰州凤城医疗器械有限公司",
    "上海浦江精密注塑有限公司", "昆山玉峰电子有限公司", "太仓港湾包装有限公司",
    "温州瓯江鞋材有限公司", "台州椒江模具有限公司", "金华婺城五金塑料有限公司",
    "合肥庐阳家电配件有限公司", "芜湖镜湖汽配有限公司", "南京秦淮薄膜科技有限公司",
    "徐州云龙塑编有限公司", "盐城亭湖农膜有限公司", "连云港海州管材有限公司",
    "义乌稠城日用品有限公司",
]
SALESMEN = ["周明", "吴涛", "郑芳", "孙磊"]

# grade -> cost per ton (yuan, before VAT)
PRODUCTS = OrderedDict([
    ("PP QH-110", 8200), ("PP QH-120", 8400), ("PP QH-230", 8900), ("HDPE QH-520", 9100),
    ("HDPE QH-530", 9300), ("LDPE QH-610", 10200), ("LLDPE QH-710", 8700), ("ABS QH-760", 11500),
    ("ABS QH-780", 12100), ("PS QH-840", 9800), ("PC QH-910", 16500), ("PA6 QH-950", 15800),
    ("POM QH-970", 13200), ("PET QH-990", 7600), ("EVA QH-380", 12800), ("PVC QH-410", 6200),
])
INDUSTRY = {  # customer index -> (一级行业, 二级行业)
    0: ("制造业", "塑料制品"), 1: ("制造业", "包装"), 2: ("制造业", "家电配件"), 3: ("制造业", "管材"),
    4: ("制造业", "汽车零部件"), 5: ("批发业", "塑料原料贸易"), 6: ("制造业", "家居用品"),
    7: ("制造业", "纺织机械"), 8: ("制造业", "日用品"), 9: ("制造业", "玩具"), 10: ("制造业", "电线电缆"),
    11: ("制造业", "医疗器械"), 12: ("制造业", "精密注塑"), 13: ("制造业", "电子元件"), 14: ("制造业", "包装"),
    15: ("制造业", "鞋材"), 16: ("制造业", "模具"), 17: ("制造业", "五金"), 18: ("制造业", "家电配件"),
    19: ("制造业", "汽车零部件"), 20: ("制造业", "薄膜"), 21: ("制造业", "塑编"), 22: ("农业", "农膜"),
    23: ("制造业", "管材"), 24: ("制造业", "日用品"),
}
DEPTS = ["华东一部", "华东二部", "苏北事业部", "浙江事业部"]

DOMESTIC = [  # supplier, share of domestic purchases, price offset
    ("宁波瑞丰塑料有限公司", 0.44, 1.00), ("舟山东港石化贸易有限公司", 0.18, 0.985),
    ("南京扬子湾化工销售有限公司", 0.14, 1.02), ("连云港海川新材料有限公司", 0.10, 0.97),
    ("宁波大榭港聚合物有限公司", 0.08, 1.03), ("上海临港塑化有限公司", 0.06, 1.01),
]
FOREIGN = [("Seabright Polymer Ltd.", 0.5), ("Orient Harbor Resins Pte. Ltd.", 0.3),
           ("Kestrel Chemicals Trading Ltd.", 0.2)]
IMPORT_SHARE = 0.38

BANK = "示例银行苏州分行"
BANK_ACCOUNT = "3201 0000 8888 0001 234"

ACCOUNTS = OrderedDict([  # code -> (name, debit-natured)
    ("1001", ("库存现金", True)), ("1002", ("银行存款", True)), ("100201", ("银行存款-示例银行基本户", True)),
    ("1122", ("应收账款", True)), ("1123", ("预付账款", True)), ("1221", ("其他应收款", True)),
    ("1231", ("坏账准备", False)), ("1405", ("库存商品", True)), ("1471", ("存货跌价准备", False)),
    ("1601", ("固定资产", True)), ("1602", ("累计折旧", False)), ("2001", ("短期借款", False)),
    ("2202", ("应付账款", False)), ("2211", ("应付职工薪酬", False)), ("2221", ("应交税费", False)),
    ("222101", ("应交税费-应交增值税", False)), ("222102", ("应交税费-应交城市维护建设税", False)),
    ("222103", ("应交税费-教育费附加", False)), ("222106", ("应交税费-应交企业所得税", False)),
    ("2241", ("其他应付款", False)), ("4001", ("实收资本", False)), ("4103", ("本年利润", False)),
    ("4104", ("利润分配", False)), ("6001", ("主营业务收入", False)), ("6051", ("其他业务收入", False)),
    ("6401", ("主营业务成本", True)), ("6403", ("税金及附加", True)), ("6601", ("销售费用", True)),
    ("660101", ("销售费用-职工薪酬", True)), ("660102", ("销售费用-运输费", True)),
    ("660103", ("销售费用-业务招待费", True)), ("6602", ("管理费用", True)),
    ("660201", ("管理费用-职工薪酬", True)), ("660202", ("管理费用-办公费", True)),
    ("660203", ("管理费用-折旧费", True)), ("660204", ("管理费用-房租", True)), ("6603", ("财务费用", True)),
    ("660301", ("财务费用-利息支出", True)), ("660302", ("财务费用-手续费", True)),
    ("6711", ("营业外支出", True)), ("6801", ("所得税费用", True)),
])
PL_PREFIX = ("6",)


def cents(x):
    return int(round(x * 100))


def yuan(c):
    return c / 100.0


def month_days(m):
    return calendar.monthrange(YEAR, m)[1]


def workday(m, lo, hi):
    """A weekday of month m between day lo and hi (inclusive, clipped)."""
    hi = min(hi, month_days(m))
    for _ in range(50):
        d = dt.date(YEAR, m, rng.randint(lo, hi))
        if d.weekday() < 5:
            return d
    return dt.date(YEAR, m, lo)


# ------------------------------------------------------------------------------------------------
# Ledger: every posting in cents; vouchers numbered per month.

class Ledger:
    def __init__(self):
        self.opening = defaultdict(int)  # code -> debit-minus-credit cents at 2024-01-01
        self.vouchers = []  # (date, summary, [(code, dr, cr)], preparer)
        self.bank = []  # (date, summary, counterparty, out, in, category)

    def voucher(self, date, summary, lines, preparer="王丽"):
        dr = sum(l[1] for l in lines)
        cr = sum(l[2] for l in lines)
        assert dr == cr, (summary, dr, cr)
        self.vouchers.append((date, summary, [l for l in lines if l[1] or l[2]], preparer))

    def bank_move(self, date, summary, party, out_c, in_c, cat, against, preparer="王丽"):
        """A bank transaction with its voucher: against is [(code, dr, cr)] balancing 100201."""
        self.bank.append((date, summary, party, out_c, in_c, cat))
        self.voucher(date, summary, [("100201", in_c, out_c)] + against, preparer)


L = Ledger()

# ------------------------------------------------------------------------------------------------
# Sales orders

SEASON = [0.78, 0.62, 0.95, 1.02, 1.05, 1.0, 0.96, 0.98, 1.06, 1.08, 1.1, 1.18]
PRICE_TREND = [1.0, 1.01, 1.02, 1.0, 0.98, 0.97, 0.99, 1.01, 1.03, 1.02, 1.0, 0.99]
cust_weight = [1.0 / (i + 1) ** 0.7 for i in range(len(CUSTOMERS))]
rng.shuffle(cust_weight)
cust_weight[CUSTOMERS.index("宁波瑞丰（集团）")] = 0.9
cust_weight[CUSTOMERS.index("嘉兴南湖汽车部件有限公司")] = 0.75
cust_prefs = {c: rng.sample(list(PRODUCTS), rng.randint(3, 7)) for c in CUSTOMERS}
cust_dept = {c: DEPTS[i % len(DEPTS)] for i, c in enumerate(CUSTOMERS)}
cust_sales = {c: SALESMEN[i % len(SALESMEN)] for i, c in enumerate(CUSTOMERS)}

orders = []  # dict(no, date, customer, lines=[(product, qty, price, amount, cost_price, cost)])
seq = 0
for m in range(1, 13):
    n_orders = int(round(96 * SEASON[m - 1]))
    for _ in range(n_orders):
        c = rng.choices(CUSTOMERS, cust_weight)[0]
        d = workday(m, 1, 31)
        seq += 1
        lines = []
        for _ in range(rng.choices([1, 2, 3], [0.55, 0.3, 0.15])[0]):
            p = rng.choice(cust_prefs[c]) if rng.random() < 0.85 else rng.choice(list(PRODUCTS))
            qty = rng.choices([0.5, 1, 1.5, 2, 3, 5, 8, 10], [4, 8, 6, 9, 7, 5, 2, 1])[0]
            base = PRODUCTS[p] * PRICE_TREND[m - 1]
            cost_price = round(base * rng.uniform(0.985, 1.015), 2)
            if rng.random() < 0.055:
                margin = rng.uniform(-0.07, -0.005)  # clearance or price war: sold below cost
            else:
                margin = max(0.01, rng.gauss(0.115, 0.035))
            price = round(cost_price * (1 + margin) / 10) * 10
            amount = cents(qty * price)
            cost = cents(qty * cost_price)
            lines.append((p, qty, price, amount, cost_price, cost))
        orders.append(dict(no="XS%d%05d" % (YEAR, seq), date=d, customer=c, lines=lines))
orders.sort(key=lambda o: (o["date"], o["no"]))

# Receivables behaviour: months until paid, terms 30 days.
pay_lag = {}
for i, c in enumerate(CUSTOMERS):
    pay_lag[c] = rng.choices([1, 2, 3], [0.6, 0.3, 0.1])[0]
pay_lag["嘉兴南湖汽车部件有限公司"] = 4
pay_lag["宁波瑞丰（集团）"] = 1

gross_by_cm = defaultdict(int)  # (customer, month) -> invoiced with VAT, cents
for o in orders:
    amt = sum(l[3] for l in o["lines"])
    o["amount"] = amt
    o["vat"] = cents(yuan(amt) * 0.13)
    gross_by_cm[(o["customer"], o["date"].month)] += amt + o["vat"]

avg_gross = {c: sum(gross_by_cm[(c, m)] for m in range(1, 13)) // 12 for c in CUSTOMERS}
open_ar = {c: avg_gross[c] * pay_lag[c] for c in CUSTOMERS}

# ------------------------------------------------------------------------------------------------
# Opening balances (2024-01-01), debit positive.

cogs_by_m = defaultdict(int)
rev_by_m = defaultdict(int)
for o in orders:
    cogs_by_m[o["date"].month] += sum(l[5] for l in o["lines"])
    rev_by_m[o["date"].month] += o["amount"]
avg_cogs = sum(cogs_by_m.values()) // 12

purchase_target = {m: int(cogs_by_m[m] * rng.uniform(0.97, 1.05)) for m in range(1, 13)}
avg_purchase = sum(purchase_target.values()) // 12
open_ap_dom = {s: int(avg_purchase * (1 - IMPORT_SHARE) * w * 1.13) for s, w, _ in DOMESTIC}
open_ap_imp = {f: int(avg_purchase * IMPORT_SHARE * w * 2) for f, w in FOREIGN}

O = L.opening
O["1001"] = cents(18600)
O["100201"] = cents(4200000)
O["1122"] = sum(open_ar.values())
O["1123"] = cents(260000)
O["1221"] = cents(48000)
O["1231"] = -cents(95000)
O["1405"] = int(avg_cogs * 1.55)
O["1471"] = -cents(120000)
O["1601"] = cents(1380000)
O["1602"] = -cents(412000)
O["2001"] = -cents(5000000)
O["2202"] = -(sum(open_ap_dom.values()) + sum(open_ap_imp.values()))
open_vat = cents(210000)
O["222101"] = -open_vat
O["222102"] = -cents(210000 * 0.07)
O["222103"] = -cents(210000 * 0.05)
O["2241"] = -cents(36000)
O["4001"] = -cents(8000000)

# ------------------------------------------------------------------------------------------------
# Payroll (the December sheet; every month pays the same)

SURNAMES = "张王李赵刘陈杨黄吴徐孙胡朱高林何郭马罗梁宋郑谢韩唐冯于董萧程曹袁邓许傅沈曾彭吕"
GIVEN = ["伟", "芳", "娜", "敏", "静", "磊", "洋", "艳", "勇", "军", "杰", "娟", "涛", "明", "超", "秀英",
         "霞", "平", "刚", "桂英", "建华", "晓东", "海燕", "志强", "文博", "雨桐", "子涵", "浩然"]
STAFF_PLAN = [("总经办", "总经理", 26000), ("总经办", "行政主管", 9000), ("财务部", "财务经理", 15000),
              ("财务部", "会计", 8500), ("财务部", "出纳", 6800)] + \
             [("销售部", "销售经理", 14000)] + [("销售部", "销售代表", 8000)] * 6 + \
             [("仓储物流部", "仓库主管", 8800), ("仓储物流部", "仓管员", 6200), ("仓储物流部", "仓管员", 6000),
              ("仓储物流部", "司机", 6500), ("采购部", "采购经理", 13000), ("采购部", "采购专员", 7800)]
staff = []
used = set()
for i, (dept, role, base) in enumerate(STAFF_PLAN):
    while True:
        name = rng.choice(SURNAMES) + rng.choice(GIVEN)
        if name not in used and name not in ("王丽", "陈静"):
            used.add(name)
            break
    bonus = 0 if dept in ("财务部",) else round(base * rng.uniform(0.08, 0.35) / 100) * 100
    if dept == "销售部":
        bonus = round(base * rng.uniform(0.3, 0.6) / 100) * 100
    overtime = rng.choice([0, 0, 200, 300, 500]) if dept == "仓储物流部" else 0
    hygiene = 100
    holiday = 300
    heat = 0  # paid June to September only
    gross = base + bonus + overtime + hygiene + holiday + heat
    social = round(min(base, 24000) * 0.105, 2)
    fund = round(min(base, 24000) * 0.07, 2)
    deduct = rng.choice([0, 0, 0, 50, 100, 200])
    taxable = max(0.0, gross - social - fund - 5000)
    tax = round(taxable * 0.03 if taxable <= 3000 else taxable * 0.1 - 210, 2)
    net = round(gross - social - fund - deduct - tax, 2)
    staff.append(dict(no=i + 1, name=name, dept=dept, role=role, base=base, bonus=bonus, overtime=overtime,
                      hygiene=hygiene, holiday=holiday, heat=heat, gross=gross, social=social, fund=fund,
                      deduct=deduct, tax=tax, net=net))
# The two bookkeepers are on the payroll too (the journal's preparers).
staff[3]["name"], staff[4]["name"] = "王丽", "陈静"
payroll_sales = cents(sum(s["gross"] for s in staff if s["dept"] == "销售部"))
payroll_admin = cents(sum(s["gross"] for s in staff if s["dept"] != "销售部"))
payroll_gross = payroll_sales + payroll_admin
payroll_net = cents(sum(s["net"] for s in staff))
payroll_social = cents(sum(s["social"] + s["fund"] for s in staff))
payroll_tax = cents(sum(s["tax"] for s in staff))
payroll_deduct = payroll_gross - payroll_net - payroll_social - payroll_tax  # stays with the company
O["2211"] = -payroll_gross

# ------------------------------------------------------------------------------------------------
# Purchases: contracts with lines; domestic ones carry input VAT, imports are in USD.

contracts = []  # dict(no, date, supplier, currency, status, lock, lines=[(product, qty, price)])
cseq = 0
price_of = {}


def supplier_price(product, offset, m):
    return PRODUCTS[product] * PRICE_TREND[m - 1] * offset * rng.uniform(0.985, 1.015)


for m in range(1, 13):
    target = purchase_target[m]
    for s, w, off in DOMESTIC:
        want = target * (1 - IMPORT_SHARE) * w
        got = 0
        while got < want * 0.97:
            cseq += 1
            d = workday(m, 1, 25)
            lines = []
            for _ in range(rng.choice([1, 2, 2, 3])):
                p = rng.choice(list(PRODUCTS))
                price = round(supplier_price(p, off, m), 2)
                qty = max(1, round(min(yuan(want - got), 400000) / price / len(PRODUCTS) * rng.uniform(4, 9)))
                lines.append((p, qty, price))
                got += cents(qty * price)
            contracts.append(dict(no="CG%d%04d" % (YEAR, cseq), date=d, supplier=s, currency="",
                                  status="", lock="", lines=lines))
    for f, w in FOREIGN:
        want = target * IMPORT_SHARE * w
        cseq += 1
        d = workday(m, 1, 20)
        lines = []
        got = 0
        products = rng.sample(list(PRODUCTS), rng.randint(2, 4))
        for i, p in enumerate(products):
            usd_price = round(supplier_price(p, 0.97, m) / USD_RATE, 1)
            share = yuan(want) / len(products) if i < len(products) - 1 else yuan(want - got)
            qty = max(1, round(share / (usd_price * USD_RATE)))
            lines.append((p, qty, usd_price))
            got += cents(qty * usd_price * USD_RATE)
        status = "已开证" if m <= 10 else rng.choice(["已开证", "待开证"])
        if m == 12:
            status = "待开证"
        lock = rng.choice(["锁汇", "不锁汇", "不锁汇", ""])
        contracts.append(dict(no="JK%d%04d" % (YEAR, cseq), date=d, supplier=f, currency="USD",
                              status=status, lock=lock, lines=lines))
contracts.sort(key=lambda c: (c["date"], c["no"]))

# ------------------------------------------------------------------------------------------------
# Postings month by month

RENT_PARTY = "苏州示例园区物业管理有限公司"
FREIGHT_PARTY = ["江苏通衢物流有限公司", "苏州顺畅货运有限公司"]
OFFICE_PARTY = "苏州文枢办公用品有限公司"
TAX_PARTY = "国家金库苏州中心支库（示例）"
SOCIAL_PARTY = "苏州市社会保险基金（示例）"
OTHER_INCOME_PARTY = "嘉兴新塍仓储有限公司"
LOAN_RATE = 0.0385

inv_by_customer_month = gross_by_cm
purchase_dom_by_sm = defaultdict(int)  # (supplier, month) -> with VAT
purchase_imp_by_fm = defaultdict(int)  # (supplier, month) -> yuan
vat_by_m = defaultdict(int)  # output - input, cents
for o in orders:
    m = o["date"].month
    vat_by_m[m] += o["vat"]
    L.voucher(o["date"], "销售%s %s" % (o["customer"][:6], o["no"]),
              [("1122", o["amount"] + o["vat"], 0), ("6001", 0, o["amount"]), ("222101", 0, o["vat"])], "陈静")
    cost = sum(l[5] for l in o["lines"])
    L.voucher(o["date"], "结转销售成本 %s" % o["no"], [("6401", cost, 0), ("1405", 0, cost)], "陈静")

for c in contracts:
    m = c["date"].month
    if c["currency"]:
        amt = sum(cents(q * p * USD_RATE) for _, q, p in c["lines"])
        c["rmb"] = amt
        purchase_imp_by_fm[(c["supplier"], m)] += amt
        L.voucher(c["date"], "进口采购入库 %s" % c["no"], [("1405", amt, 0), ("2202", 0, amt)])
        vat = cents(yuan(amt) * 0.13)
        vat_by_m[m] -= vat
        L.bank_move(c["date"] + dt.timedelta(days=2) if (c["date"] + dt.timedelta(days=2)).month == m
                    else c["date"], "缴纳进口增值税 %s" % c["no"], "中华人民共和国苏州海关（示例）", vat, 0,
                    "tax", [("222101", vat, 0)])
    else:
        amt = sum(cents(q * p) for _, q, p in c["lines"])
        vat = cents(yuan(amt) * 0.13)
        c["rmb"], c["vat"] = amt, vat
        purchase_dom_by_sm[(c["supplier"], m)] += amt + vat
        vat_by_m[m] -= vat
        L.voucher(c["date"], "采购入库 %s" % c["no"],
                  [("1405", amt, 0), ("222101", vat, 0), ("2202", 0, amt + vat)])

for m in range(1, 13):
    md = month_days(m)
    # Customer receipts: invoices of month m - lag (the opening balance in slices before that).
    for c in CUSTOMERS:
        lag = pay_lag[c]
        amt = open_ar[c] // lag if m <= lag else inv_by_customer_month[(c, m - lag)]
        if m == lag and m <= lag:
            amt = open_ar[c] - (open_ar[c] // lag) * (lag - 1)
        if amt > 0:
            L.bank_move(workday(m, 8, 28), "货款", c, 0, amt, "sale", [("1122", 0, amt)])
    # Supplier payments: domestic next month, imports two months later.
    for s, _, _ in DOMESTIC:
        amt = open_ap_dom[s] if m == 1 else purchase_dom_by_sm[(s, m - 1)]
        if amt > 0:
            L.bank_move(workday(m, 5, 15), "支付货款", s, amt, 0, "buy", [("2202", amt, 0)])
    for f, _ in FOREIGN:
        if m <= 2:
            amt = open_ap_imp[f] // 2 if m == 1 else open_ap_imp[f] - open_ap_imp[f] // 2
        else:
            amt = purchase_imp_by_fm[(f, m - 2)]
        if amt > 0:
            L.bank_move(workday(m, 10, 20), "购汇付进口货款", f, amt, 0, "buy", [("2202", amt, 0)])
    # Payroll: accrue this month, pay last month's on the 10th.
    L.voucher(dt.date(YEAR, m, md), "计提%d月工资" % m,
              [("660101", payroll_sales, 0), ("660201", payroll_admin, 0), ("2211", 0, payroll_gross)])
    pay_day = workday(m, 8, 12)
    L.bank_move(pay_day, "代发工资", "%s（工资代发）" % BANK, payroll_net + payroll_deduct, 0, "wage",
                [("2211", payroll_net + payroll_deduct, 0)])
    L.bank_move(pay_day, "代缴社保公积金", SOCIAL_PARTY, payroll_social, 0, "wage", [("2211", payroll_social, 0)])
    L.bank_move(pay_day, "代扣个人所得税", TAX_PARTY, payroll_tax, 0, "wage", [("2211", payroll_tax, 0)])
    # VAT and surtaxes of last month.
    if m == 1:
        vat_due, sur7, sur5 = open_vat, -O["222102"], -O["222103"]
    else:
        vat_due = max(0, carried_vat)
        sur7, sur5 = cents(yuan(vat_due) * 0.07), cents(yuan(vat_due) * 0.05)
    if vat_due > 0:
        tax_day = workday(m, 10, 15)
        L.bank_move(tax_day, "缴纳增值税", TAX_PARTY, vat_due, 0, "tax", [("222101", vat_due, 0)])
        L.bank_move(tax_day, "缴纳城建税及教育费附加", TAX_PARTY, sur7 + sur5, 0, "tax",
                    [("222102", sur7, 0), ("222103", sur5, 0)])
    # Running costs.
    rent = cents(45000)
    L.bank_move(workday(m, 1, 6), "支付%d月仓库及办公室租金" % m, RENT_PARTY, rent, 0, "other",
                [("660204", rent, 0)])
    freight = cents(yuan(rev_by_m[m]) * rng.uniform(0.008, 0.010))
    half = freight // 2
    L.bank_move(workday(m, 20, 28), "运费", FREIGHT_PARTY[0], half, 0, "other", [("660102", half, 0)])
    L.bank_move(workday(m, 20, 28), "运费", FREIGHT_PARTY[1], freight - half, 0, "other",
                [("660102", freight - half, 0)])
    ent = cents(round(rng.uniform(12000, 26000), 2))
    L.bank_move(workday(m, 15, 28), "业务招待费报销", staff[5]["name"], ent, 0, "other", [("660103", ent, 0)])
    office = cents(round(rng.uniform(5000, 12000), 2))
    L.bank_move(workday(m, 10, 25), "办公用品", OFFICE_PARTY, office, 0, "other", [("660202", office, 0)])
    fee = cents(round(rng.uniform(260, 880), 2))
    L.bank_move(dt.date(YEAR, m, md) if dt.date(YEAR, m, md).weekday() < 5 else workday(m, 24, 28),
                "银行手续费", BANK, fee, 0, "other", [("660302", fee, 0)])
    interest = cents(5000000 * LOAN_RATE / 12)
    L.bank_move(workday(m, 20, 21), "贷款利息", BANK, interest, 0, "interest", [("660301", interest, 0)])
    other_in = cents(12000)
    other_vat = cents(1080)
    vat_by_m[m] += other_vat
    L.bank_move(workday(m, 3, 9), "仓库转租收入", OTHER_INCOME_PARTY, 0, other_in + other_vat, "sale",
                [("6051", 0, other_in), ("222101", 0, other_vat)])
    dep = cents(11500)
    L.voucher(dt.date(YEAR, m, md), "计提折旧", [("660203", dep, 0), ("1602", 0, dep)])
    if m == 6:
        L.bank_move(dt.date(YEAR, 6, 18), "归还短期借款", BANK, cents(5000000), 0, "loan_out",
                    [("2001", cents(5000000), 0)])
        L.bank_move(dt.date(YEAR, 6, 19), "取得短期借款", BANK, 0, cents(5000000), "loan_in",
                    [("2001", 0, cents(5000000))])
    if m == 8:
        L.bank_move(dt.date(YEAR, 8, 14), "税收滞纳金", TAX_PARTY, cents(2680), 0, "other",
                    [("6711", cents(2680), 0)])
    # This month's VAT position; a credit balance carries into the next month.
    prev_credit = 0 if m == 1 else min(0, carried_vat)
    carried_vat = vat_by_m[m] + prev_credit
    if carried_vat > 0:
        s7, s5 = cents(yuan(carried_vat) * 0.07), cents(yuan(carried_vat) * 0.05)
        L.voucher(dt.date(YEAR, m, md), "计提城建税及教育费附加",
                  [("6403", s7 + s5, 0), ("222102", 0, s7), ("222103", 0, s5)])

# ------------------------------------------------------------------------------------------------
# Month-end closing into 本年利润, income tax in December.

ytd_profit = 0
for m in range(1, 13):
    md = dt.date(YEAR, m, month_days(m))
    month_bal = defaultdict(int)
    for date, _, lines, _ in L.vouchers:
        if date.month == m:
            for code, dr, cr in lines:
                if code.startswith(PL_PREFIX):
                    month_bal[code] += dr - cr
    ytd_profit -= sum(month_bal.values())
    if m == 12:
        income_tax = cents(yuan(max(0, ytd_profit)) * 0.25)
        L.voucher(md, "计提企业所得税", [("6801", income_tax, 0), ("222106", 0, income_tax)])
        month_bal["6801"] += income_tax
    rev_lines = [(c, -v, 0) for c, v in sorted(month_bal.items()) if v < 0]
    exp_lines = [(c, 0, v) for c, v in sorted(month_bal.items()) if v > 0]
    L.voucher(md, "结转损益（收入）", rev_lines + [("4103", 0, sum(l[1] for l in rev_lines))])
    L.voucher(md, "结转损益（成本费用）", [("4103", sum(l[2] for l in exp_lines), 0)] + exp_lines)

# The opening bank balance is whatever keeps the account above 1.5 million all year; retained
# earnings then close the opening trial balance.
running = low = L.opening["100201"]
for b in sorted(L.bank, key=lambda b: b[0]):
    running += b[4] - b[3]
    low = min(low, running)
if low < cents(1500000):
    O["100201"] += (cents(1500000) - low + cents(99999)) // cents(100000) * cents(100000)
O["4104"] = -sum(v for k, v in O.items())
assert sum(O.values()) == 0

L.vouchers.sort(key=lambda v: v[0])  # stable: keeps posting order within a day

# ------------------------------------------------------------------------------------------------
# Aggregates per account

def rollup(values):
    """Leaf values summed into every parent code present in ACCOUNTS."""
    out = defaultdict(int)
    for code, v in values.items():
        for parent in ACCOUNTS:
            if code == parent or (code.startswith(parent) and len(parent) < len(code)):
                out[parent] += v
    return out


def flows(months):
    dr, cr = defaultdict(int), defaultdict(int)
    for date, _, lines, _ in L.vouchers:
        if date.month in months:
            for code, d, c in lines:
                dr[code] += d
                cr[code] += c
    return rollup(dr), rollup(cr)


open_year = rollup(L.opening)
ytd_dr, ytd_cr = flows(range(1, 13))
dec_dr, dec_cr = flows([12])
end_bal = {c: open_year[c] + ytd_dr[c] - ytd_cr[c] for c in ACCOUNTS}
open_dec = {c: end_bal[c] - dec_dr[c] + dec_cr[c] for c in ACCOUNTS}
assert sum(v for c, v in end_bal.items() if len(c) == 4) == 0
for c in ACCOUNTS:
    if c.startswith("6"):
        assert end_bal[c] == 0, c

bank_end = end_bal["1002"]
running = L.opening["100201"]
bank_rows = []
for date, summary, party, out_c, in_c, cat in sorted(L.bank, key=lambda b: b[0]):
    running += in_c - out_c
    bank_rows.append((date, summary, party, out_c, in_c, running, cat))
assert running == bank_end

# Receivables aging at 2024-12-31 from the open invoices.
CUTOFF = dt.date(YEAR, 12, 31)
aging = []
for i, c in enumerate(CUSTOMERS):
    lag = pay_lag[c]
    open_orders = [o for o in orders if o["customer"] == c and o["date"].month > 12 - lag]
    bal = sum(o["amount"] + o["vat"] for o in open_orders)
    over = sum(o["amount"] + o["vat"] for o in open_orders if (CUTOFF - o["date"]).days > 30)
    over21 = sum(o["amount"] + o["vat"] for o in open_orders if (CUTOFF - o["date"]).days > 51)
    limit = max(200000, round(yuan(avg_gross[c]) * rng.uniform(1.4, 2.6) / 100000) * 100000)
    if lag == 4:
        limit = round(yuan(bal) * 0.55 / 100000) * 100000
    times = {1: rng.randint(0, 2), 2: rng.randint(3, 8), 3: rng.randint(9, 16), 4: 23}[lag]
    aging.append((c, cust_sales[c], limit, 30, bal, over, over21, times))
assert sum(a[4] for a in aging) == end_bal["1122"]

# Inventory at 2024-12-31: the 1405 balance spread over the grades.
inv_total = end_bal["1405"]
weights = [rng.uniform(0.3, 1.6) for _ in PRODUCTS]
inventory = []
left = inv_total
for i, (p, cost) in enumerate(PRODUCTS.items()):
    if i < len(PRODUCTS) - 1:
        amt = int(inv_total * weights[i] / sum(weights))
        left -= amt
    else:
        amt = left
    unit = round(cost * PRICE_TREND[11] * rng.uniform(0.99, 1.01), 2)
    qty = round(yuan(amt) / unit, 3)
    old = rng.choice([0.05, 0.1, 0.2, 0.3, 0.45, 0.9]) if p not in ("PC QH-910", "EVA QH-380") else 0.92
    young30 = int(amt * (1 - old) * rng.uniform(0.55, 0.8))
    young45 = int(amt * (1 - old)) - young30
    d60 = amt - young30 - young45
    d90 = int(d60 * 0.2) if old > 0.4 else 0
    inventory.append((p, "苏州一号库" if i % 3 else "太仓保税库", "吨", qty, unit, amt, young30, young45,
                      d60 - d90, d90))
assert sum(r[5] for r in inventory) == inv_total

# ------------------------------------------------------------------------------------------------
# Writers

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                                         "examples")
os.makedirs(OUT, exist_ok=True)


def workbook(name):
    wb = xlsxwriter.Workbook(os.path.join(OUT, name), {"strings_to_numbers": False})
    wb.set_properties({"title": name.rsplit(".", 1)[0], "author": CO, "company": CO, "created": PINNED})
    return wb


class Fmt:
    def __init__(self, wb):
        self.title = wb.add_format({"bold": True, "font_size": 14, "align": "center"})
        self.head = wb.add_format({"bold": True, "align": "center", "valign": "vcenter", "border": 1,
                                   "bg_color": "#DDE6F2"})
        self.money = wb.add_format({"num_format": "#,##0.00"})
        self.qty = wb.add_format({"num_format": "0.###"})
        self.date = wb.add_format({"num_format": "yyyy-mm-dd"})
        self.bold = wb.add_format({"bold": True})
        self.bold_money = wb.add_format({"bold": True, "num_format": "#,##0.00"})
        self.text = wb.add_format({"num_format": "@"})


def money(ws, r, c, v, f, blank_zero=True):
    if v == 0 and blank_zero:
        return
    ws.write_number(r, c, yuan(v), f)


def write_account_balance():
    wb = workbook("科目余额表-%s%d.xlsx" % (CO_SHORT, YEAR))
    f = Fmt(wb)
    ws = wb.add_worksheet("科目余额表")
    ws.merge_range(0, 0, 0, 9, "科目余额表", f.title)
    ws.write(1, 0, "编制单位：%s" % CO)
    ws.write(1, 5, "期间：%d年12月" % YEAR)
    ws.write(1, 9, "单位：元")
    ws.merge_range(2, 0, 3, 0, "科目编码", f.head)
    ws.merge_range(2, 1, 3, 1, "科目名称", f.head)
    for i, top in enumerate(["期初余额", "本期发生额", "本年累计", "期末余额"]):
        ws.merge_range(2, 2 + 2 * i, 2, 3 + 2 * i, top, f.head)
        ws.write(3, 2 + 2 * i, "借方", f.head)
        ws.write(3, 3 + 2 * i, "贷方", f.head)
    r = 4
    totals = [0] * 8

    def side(v):
        return (v, 0) if v > 0 else (0, -v)

    for code, (name, _) in ACCOUNTS.items():
        od, oc = side(open_dec[code])
        ed, ec = side(end_bal[code])
        vals = [od, oc, dec_dr[code], dec_cr[code], ytd_dr[code], ytd_cr[code], ed, ec]
        if not any(vals) and not code.startswith("6"):
            continue
        ws.write_string(r, 0, code, f.text)
        ws.write_string(r, 1, name if len(code) == 4 else "  " + name.split("-", 1)[1])
        for i, v in enumerate(vals):
            money(ws, r, 2 + i, v, f.money)
            if len(code) == 4:
                totals[i] += v
        r += 1
    ws.write(r, 1, "合计", f.bold)
    for i, v in enumerate(totals):
        money(ws, r, 2 + i, v, f.bold_money, False)
    ws.set_column(0, 0, 10)
    ws.set_column(1, 1, 26)
    ws.set_column(2, 9, 15)
    wb.close()


def write_statements():
    wb = workbook("%s%d年财务报表.xlsx" % (CO_SHORT, YEAR))
    f = Fmt(wb)
    e, o = end_bal, open_year

    def cr(code, b):
        return -b.get(code, 0)

    def bs_items(b):
        cash = b["1001"] + b["1002"]
        ar = b["1122"] + b["1231"]
        stock = b["1405"] + b["1471"]
        cur = cash + ar + b["1123"] + b["1221"] + stock
        fa = b["1601"] + b["1602"]
        assets = [("货币资金", cash), ("应收账款", ar), ("预付账款", b["1123"]), ("其他应收款", b["1221"]),
                  ("存货", stock), ("流动资产合计", cur), ("固定资产原价", b["1601"]), ("减：累计折旧", -b["1602"]),
                  ("固定资产账面价值", fa), ("非流动资产合计", fa), ("资产总计", cur + fa)]
        tax = cr("2221", b)
        cl = cr("2001", b) + cr("2202", b) + cr("2211", b) + tax + cr("2241", b)
        retained = cr("4103", b) + cr("4104", b)
        eq = cr("4001", b) + retained
        liabs = [("短期借款", cr("2001", b)), ("应付账款", cr("2202", b)), ("应付职工薪酬", cr("2211", b)),
                 ("应交税费", tax), ("其他应付款", cr("2241", b)), ("流动负债合计", cl), ("负债合计", cl),
                 ("实收资本", cr("4001", b)), ("未分配利润", retained), ("所有者权益合计", eq),
                 ("负债和所有者权益总计", cl + eq)]
        assert cur + fa == cl + eq
        return assets, liabs

    ws = wb.add_worksheet("资产负债表")
    ws.merge_range(0, 0, 0, 7, "资产负债表", f.title)
    ws.write(1, 0, "编制单位：%s" % CO)
    ws.write(1, 4, "%d年12月31日" % YEAR)
    ws.write(1, 7, "单位：元")
    for i, h in enumerate(["资        产", "行次", "期末余额", "年初余额", "负债和所有者权益", "行次", "期末余额",
                           "年初余额"]):
        ws.write(2, i, h, f.head)
    ea, el = bs_items(e)
    oa, ol = bs_items(o)
    for i in range(max(len(ea), len(el))):
        if i < len(ea):
            ws.write(3 + i, 0, ea[i][0])
            ws.write_number(3 + i, 1, i + 1)
            ws.write_number(3 + i, 2, yuan(ea[i][1]), f.money)
            ws.write_number(3 + i, 3, yuan(oa[i][1]), f.money)
        if i < len(el):
            ws.write(3 + i, 4, el[i][0])
            ws.write_number(3 + i, 5, i + 31)
            ws.write_number(3 + i, 6, yuan(el[i][1]), f.money)
            ws.write_number(3 + i, 7, yuan(ol[i][1]), f.money)
    ws.set_column(0, 0, 22)
    ws.set_column(4, 4, 22)
    ws.set_column(2, 3, 16)
    ws.set_column(6, 7, 16)

    def pl(dr_, cr_):
        g = lambda code, credit: (cr_[code] if credit else dr_[code])
        rev = g("6001", True) + g("6051", True)
        cost = g("6401", False)
        items = [("一、营业收入", rev), ("减：营业成本", cost), ("    税金及附加", g("6403", False)),
                 ("    销售费用", g("6601", False)), ("    管理费用", g("6602", False)),
                 ("    财务费用", g("6603", False)), ("    其中：利息费用", g("660301", False))]
        op = rev - cost - sum(v for _, v in items[2:6])
        ebt = op - g("6711", False)
        tax = g("6801", False)
        items += [("二、营业利润", op), ("加：营业外收入", 0), ("减：营业外支出", g("6711", False)),
                  ("三、利润总额", ebt), ("减：所得税费用", tax), ("四、净利润", ebt - tax)]
        return items

    # P&L accounts close every month: their debit flow is the expense, the credit flow the income.
    ytd_items = pl(ytd_dr, ytd_cr)
    dec_items = pl(dec_dr, dec_cr)
    ws = wb.add_worksheet("利润表")
    ws.merge_range(0, 0, 0, 3, "利润表", f.title)
    ws.write(1, 0, "编制单位：%s" % CO)
    ws.write(1, 2, "%d年12月" % YEAR)
    ws.write(1, 3, "单位：元")
    for i, h in enumerate(["项目", "行次", "本年累计金额", "本月金额"]):
        ws.write(2, i, h, f.head)
    for i, ((name, v), (_, dv)) in enumerate(zip(ytd_items, dec_items)):
        ws.write(3 + i, 0, name)
        ws.write_number(3 + i, 1, i + 1)
        ws.write_number(3 + i, 2, yuan(v), f.money)
        ws.write_number(3 + i, 3, yuan(dv), f.money)
    ws.set_column(0, 0, 24)
    ws.set_column(2, 3, 16)

    def cf(months):
        s = defaultdict(int)
        for date, _, _, out_c, in_c, _, cat in bank_rows:
            if date.month in months:
                s[cat + "_in"] += in_c
                s[cat + "_out"] += out_c
        op_in = s["sale_in"]
        op_out = s["buy_out"] + s["wage_out"] + s["tax_out"] + s["other_out"]
        fin = s["loan_in_in"] - s["loan_out_out"] - s["interest_out"]
        start = L.opening["1001"] + L.opening["100201"] if min(months) == 1 else \
            open_dec["1001"] + open_dec["1002"]
        items = [("一、经营活动产生的现金流量：", None), ("销售产成品、商品、提供劳务收到的现金", op_in),
                 ("收到其他与经营活动有关的现金", 0), ("购买原材料、商品、接受劳务支付的现金", s["buy_out"]),
                 ("支付的职工薪酬", s["wage_out"]), ("支付的税费", s["tax_out"]),
                 ("支付其他与经营活动有关的现金", s["other_out"]), ("经营活动产生的现金流量净额", op_in - op_out),
                 ("二、投资活动产生的现金流量：", None), ("购建固定资产、无形资产和其他非流动资产支付的现金", 0),
                 ("投资活动产生的现金流量净额", 0), ("三、筹资活动产生的现金流量：", None),
                 ("取得借款收到的现金", s["loan_in_in"]), ("偿还借款本金支付的现金", s["loan_out_out"]),
                 ("偿还借款利息支付的现金", s["interest_out"]), ("筹资活动产生的现金流量净额", fin),
                 ("四、现金净增加额", op_in - op_out + fin), ("加：期初现金余额", start),
                 ("五、期末现金余额", start + op_in - op_out + fin)]
        return items

    ytd_cf, dec_cf = cf(range(1, 13)), cf([12])
    assert ytd_cf[-1][1] == e["1001"] + e["1002"]
    ws = wb.add_worksheet("现金流量表")
    ws.merge_range(0, 0, 0, 3, "现金流量表", f.title)
    ws.write(1, 0, "编制单位：%s" % CO)
    ws.write(1, 2, "%d年度" % YEAR)
    ws.write(1, 3, "单位：元")
    for i, h in enumerate(["项目", "行次", "本年累计金额", "本月金额"]):
        ws.write(2, i, h, f.head)
    line = 0
    for i, ((name, v), (_, dv)) in enumerate(zip(ytd_cf, dec_cf)):
        ws.write(3 + i, 0, name, f.bold if v is None else None)
        if v is not None:
            line += 1
            ws.write_number(3 + i, 1, line)
            ws.write_number(3 + i, 2, yuan(v), f.money)
            ws.write_number(3 + i, 3, yuan(dv), f.money)
    ws.set_column(0, 0, 44)
    ws.set_column(2, 3, 16)
    wb.close()
    return ytd_items


def write_sales():
    wb = workbook("%s%d年销售明细.xlsx" % (CO_SHORT, YEAR))
    f = Fmt(wb)
    ws = wb.add_worksheet("销售明细")
    ws.merge_range(0, 0, 0, 10, "%d年销售出库明细（含成本）" % YEAR, f.title)
    heads = ["日期", "单据编号", "客户名称", "牌号", "数量", "销售单价", "销售金额", "成本单价", "成本金额", "毛利",
             "业务员"]
    for i, h in enumerate(heads):
        ws.write(1, i, h, f.head)
    r = 2
    for o in orders:
        for p, qty, price, amt, cprice, cost in o["lines"]:
            ws.write_datetime(r, 0, dt.datetime.combine(o["date"], dt.time()), f.date)
            ws.write_string(r, 1, o["no"])
            ws.write_string(r, 2, o["customer"])
            ws.write_string(r, 3, p)
            ws.write_number(r, 4, qty, f.qty)
            ws.write_number(r, 5, price, f.money)
            ws.write_number(r, 6, yuan(amt), f.money)
            ws.write_number(r, 7, cprice, f.money)
            ws.write_number(r, 8, yuan(cost), f.money)
            ws.write_number(r, 9, yuan(amt - cost), f.money)
            ws.write_string(r, 10, cust_sales[o["customer"]])
            r += 1
    ws.set_column(0, 1, 13)
    ws.set_column(2, 2, 28)
    ws.set_column(3, 3, 14)
    ws.set_column(4, 9, 12)
    ws.freeze_panes(2, 0)
    wb.close()
    return r - 2


def write_dept_sales():
    """Second sales detail: contracts with department/customer merged over their lines, no cost."""
    wb = workbook("%s%d年部门销售明细.xlsx" % (CO_SHORT, YEAR))
    f = Fmt(wb)
    ws = wb.add_worksheet("部门销售明细")
    ws.merge_range(0, 0, 0, 8, "%d年部门销售合同明细" % YEAR, f.title)
    ws.merge_range(1, 0, 1, 2, "合同信息", f.head)
    ws.write(1, 3, "客户行业", f.head)
    ws.merge_range(1, 4, 1, 8, "产品明细", f.head)
    for i, h in enumerate(["合同号", "部门", "客户", "二级行业", "牌号", "数量", "单价", "金额", "是否样品"]):
        ws.write(2, i, h, f.head)
    r = 3
    for o in orders:
        n = len(o["lines"])
        ci = CUSTOMERS.index(o["customer"])
        if n > 1:
            ws.merge_range(r, 0, r + n - 1, 0, o["no"].replace("XS", "HT"))
            ws.merge_range(r, 1, r + n - 1, 1, cust_dept[o["customer"]])
            ws.merge_range(r, 2, r + n - 1, 2, o["customer"])
        else:
            ws.write_string(r, 0, o["no"].replace("XS", "HT"))
            ws.write_string(r, 1, cust_dept[o["customer"]])
            ws.write_string(r, 2, o["customer"])
        for p, qty, price, amt, _, _ in o["lines"]:
            ws.write_string(r, 3, INDUSTRY[ci][1])
            ws.write_string(r, 4, p)
            ws.write_number(r, 5, qty, f.qty)
            ws.write_number(r, 6, price, f.money)
            ws.write_number(r, 7, yuan(amt), f.money)
            ws.write_string(r, 8, "否")
            r += 1
    ws.set_column(0, 1, 14)
    ws.set_column(2, 2, 28)
    ws.set_column(3, 8, 12)
    wb.close()


def write_aging():
    wb = workbook("%s%d年应收账龄.xlsx" % (CO_SHORT, YEAR))
    f = Fmt(wb)
    ws = wb.add_worksheet("应收账龄")
    ws.merge_range(0, 0, 0, 7, "应收账款账龄分析表（截至%d-12-31）" % YEAR, f.title)
    heads = ["客户名称", "业务员", "信用额度", "账期(天)", "应收余额", "超期金额", "超期金额(21天以上)",
             "近一年总超期次数"]
    for i, h in enumerate(heads):
        ws.write(1, i, h, f.head)
    r = 2
    for c, man, limit, days, bal, over, over21, times in aging:
        ws.write_string(r, 0, c)
        ws.write_string(r, 1, man)
        ws.write_number(r, 2, limit, f.money)
        ws.write_number(r, 3, days)
        ws.write_number(r, 4, yuan(bal), f.money)
        ws.write_number(r, 5, yuan(over), f.money)
        ws.write_number(r, 6, yuan(over21), f.money)
        ws.write_number(r, 7, times)
        r += 1
    ws.write_string(r, 0, "合计", f.bold)
    for col, idx in ((4, 4), (5, 5), (6, 6)):
        ws.write_number(r, col, yuan(sum(a[idx] for a in aging)), f.bold_money)
    ws.set_column(0, 0, 28)
    ws.set_column(2, 7, 15)
    wb.close()


def write_inventory():
    wb = workbook("%s%d年库存库龄.xlsx" % (CO_SHORT, YEAR))
    f = Fmt(wb)
    ws = wb.add_worksheet("库存库龄")
    ws.merge_range(0, 0, 0, 9, "库存库龄表（截至%d-12-31）" % YEAR, f.title)
    heads = ["牌号", "仓库", "单位", "数量", "单价", "金额", "30以内金额", "45以内金额", "60以内金额", "90以内金额"]
    for i, h in enumerate(heads):
        ws.write(1, i, h, f.head)
    for r, row in enumerate(inventory, start=2):
        p, wh, unit, qty, price, amt, a30, a45, a60, a90 = row
        ws.write_string(r, 0, p)
        ws.write_string(r, 1, wh)
        ws.write_string(r, 2, unit)
        ws.write_number(r, 3, qty, f.qty)
        ws.write_number(r, 4, price, f.money)
        for c, v in ((5, amt), (6, a30), (7, a45), (8, a60), (9, a90)):
            ws.write_number(r, c, yuan(v), f.money)
    ws.set_column(0, 1, 14)
    ws.set_column(3, 9, 14)
    wb.close()


def write_purchases():
    wb = workbook("%s%d年采购合同.xlsx" % (CO_SHORT, YEAR))
    f = Fmt(wb)
    ws = wb.add_worksheet("采购合同")
    ws.merge_range(0, 0, 0, 10, "%d年采购合同执行表（进口以美元计，内贸以人民币计、单价不含税）" % YEAR, f.title)
    ws.merge_range(1, 0, 1, 4, "合同", f.head)
    ws.merge_range(1, 5, 1, 7, "明细", f.head)
    ws.merge_range(1, 8, 1, 10, "外汇与信用证", f.head)
    heads = ["采购单号", "签订日期", "供应商", "币种", "交货港/仓", "牌号", "数量(吨)", "单价", "开证状态",
             "操作方法(锁汇/不锁汇)", "备注"]
    for i, h in enumerate(heads):
        ws.write(2, i, h, f.head)
    r = 3
    for c in contracts:
        for i, (p, qty, price) in enumerate(c["lines"]):
            if i == 0:
                ws.write_string(r, 0, c["no"])
                ws.write_string(r, 1, c["date"].isoformat())
                ws.write_string(r, 2, c["supplier"])
                if c["currency"]:
                    ws.write_string(r, 3, c["currency"])
                    ws.write_string(r, 4, "太仓港")
                    ws.write_string(r, 8, c["status"])
                    if c["lock"]:
                        ws.write_string(r, 9, c["lock"])
                else:
                    ws.write_string(r, 4, "苏州一号库")
            ws.write_string(r, 5, p)
            ws.write_number(r, 6, qty)
            ws.write_number(r, 7, price, f.money)
            r += 1
    ws.set_column(0, 1, 12)
    ws.set_column(2, 2, 30)
    ws.set_column(3, 10, 12)
    wb.close()


def write_bank_xls():
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("账户明细")
    bold = xlwt.easyxf("font: bold on")
    money_style = xlwt.easyxf(num_format_str="#,##0.00")
    ws.write(0, 0, "%s 账户交易明细" % BANK, bold)
    ws.write(1, 0, "账号：%s" % BANK_ACCOUNT)
    ws.write(1, 3, "户名：%s" % CO)
    ws.write(1, 6, "币种：人民币")
    ws.write(2, 0, "查询期间：%d-01-01 至 %d-12-31" % (YEAR, YEAR))
    heads = ["交易日期", "摘要", "对方户名", "对方账号", "支出", "收入", "余额", "流水号"]
    for i, h in enumerate(heads):
        ws.write(3, i, h, bold)
    for r, (date, summary, party, out_c, in_c, bal, _) in enumerate(bank_rows, start=4):
        ws.write(r, 0, date.isoformat())
        ws.write(r, 1, summary)
        ws.write(r, 2, party)
        ws.write(r, 3, "62%014d" % (abs(hash_text(party)) % 10 ** 14))
        if out_c:
            ws.write(r, 4, yuan(out_c), money_style)
        if in_c:
            ws.write(r, 5, yuan(in_c), money_style)
        ws.write(r, 6, yuan(bal), money_style)
        ws.write(r, 7, "%d%06d" % (YEAR, r - 3))
    ws.col(0).width = 12 * 256
    ws.col(2).width = 34 * 256
    ws.col(3).width = 20 * 256
    for c in (4, 5, 6):
        ws.col(c).width = 15 * 256
    wb.save(os.path.join(OUT, "%s%d年银行对账单.xls" % (CO_SHORT, YEAR)))


def hash_text(s):
    """Stable across runs (Python's hash() is salted)."""
    h = 0
    for ch in s.encode("utf-8"):
        h = (h * 131 + ch) % (1 << 61)
    return h


def write_invoices():
    heads = ["发票号码", "开票日期", "购买方名称", "销方名称", "货物或应税劳务名称", "数量", "单价", "金额", "税率",
             "税额", "价税合计"]

    def sheet(name, title, rows):
        wb = workbook(name)
        f = Fmt(wb)
        ws = wb.add_worksheet("发票明细")
        ws.merge_range(0, 0, 0, 10, title, f.title)
        for i, h in enumerate(heads):
            ws.write(1, i, h, f.head)
        for r, row in enumerate(rows, start=2):
            no, date, buyer, seller, p, qty, price, amt = row
            tax = cents(yuan(amt) * 0.13)
            ws.write_string(r, 0, no)
            ws.write_datetime(r, 1, dt.datetime.combine(date, dt.time()), f.date)
            ws.write_string(r, 2, buyer)
            ws.write_string(r, 3, seller)
            ws.write_string(r, 4, "*合成树脂*" + p)
            ws.write_number(r, 5, qty, f.qty)
            ws.write_number(r, 6, price, f.money)
            ws.write_number(r, 7, yuan(amt), f.money)
            ws.write_string(r, 8, "13%")
            ws.write_number(r, 9, yuan(tax), f.money)
            ws.write_number(r, 10, yuan(amt + tax), f.money)
        ws.set_column(0, 0, 22)
        ws.set_column(1, 1, 12)
        ws.set_column(2, 4, 28)
        ws.set_column(5, 10, 12)
        wb.close()

    out_rows = []
    for k, o in enumerate(orders):
        no = "24%d%012d" % (32, 100000 + k)
        for p, qty, price, amt, _, _ in o["lines"]:
            out_rows.append((no, o["date"], o["customer"], CO, p, qty, price, amt))
    sheet("%s%d年销项发票.xlsx" % (CO_SHORT, YEAR), "%d年销项发票明细" % YEAR, out_rows)
    in_rows = []
    for k, c in enumerate(contracts):
        if c["currency"]:
            continue
        no = "24%d%012d" % (31, 500000 + k)
        for p, qty, price in c["lines"]:
            in_rows.append((no, c["date"], CO, c["supplier"], p, qty, price, cents(qty * price)))
    sheet("%s%d年进项发票.xlsx" % (CO_SHORT, YEAR), "%d年进项发票明细（国内采购）" % YEAR, in_rows)


def write_payroll():
    wb = workbook("%s%d年12月工资表.xlsx" % (CO_SHORT, YEAR))
    f = Fmt(wb)
    ws = wb.add_worksheet("12月工资")
    heads = ["序号", "姓名", "部门", "岗位", "基本工资", "月度奖金", "加/值班费", "卫生费", "过节费", "高温费", "应发工资",
             "个人部分(社保)", "住房公积金", "扣减", "代扣个税", "实发工资", "备注"]
    ws.merge_range(0, 0, 0, len(heads) - 1, "%s %d年12月工资表" % (CO, YEAR), f.title)
    for i, h in enumerate(heads):
        ws.write(1, i, h, f.head)
    keys = ["no", "name", "dept", "role", "base", "bonus", "overtime", "hygiene", "holiday", "heat", "gross",
            "social", "fund", "deduct", "tax", "net"]
    r = 2
    for s in staff:
        for i, k in enumerate(keys):
            v = s[k]
            if isinstance(v, str):
                ws.write_string(r, i, v)
            else:
                ws.write_number(r, i, v, f.money if i >= 4 else None)
        r += 1
    ws.write_string(r, 1, "合计", f.bold)
    for i, k in enumerate(keys):
        if i >= 4:
            ws.write_number(r, i, round(sum(s[k] for s in staff), 2), f.bold_money)
    ws.set_column(0, 3, 10)
    ws.set_column(4, 16, 11)
    wb.close()


def write_journal():
    wb = workbook("%s%d年12月凭证序时簿.xlsx" % (CO_SHORT, YEAR))
    f = Fmt(wb)
    ws = wb.add_worksheet("凭证序时簿")
    ws.merge_range(0, 0, 0, 6, "凭证序时簿（%d年12月）" % YEAR, f.title)
    heads = ["记账日期", "凭证号", "摘要", "科目", "借方金额", "贷方金额", "制单人"]
    for i, h in enumerate(heads):
        ws.write(1, i, h, f.head)
    r = 2
    n = 0
    for date, summary, lines, preparer in L.vouchers:
        if date.month != 12:
            continue
        n += 1
        for i, (code, dr, cr) in enumerate(lines):
            if i == 0:
                ws.write_string(r, 0, date.isoformat())
                ws.write_string(r, 1, "记-%03d" % n)
                ws.write_string(r, 6, preparer)
            ws.write_string(r, 2, summary)
            ws.write_string(r, 3, "%s %s" % (code, ACCOUNTS[code][0]))
            money(ws, r, 4, dr, f.money)
            money(ws, r, 5, cr, f.money)
            r += 1
    ws.set_column(0, 1, 11)
    ws.set_column(2, 3, 34)
    ws.set_column(4, 5, 15)
    wb.close()
    return n, r - 2


def write_meetings():
    wb = workbook("%s%d年会议安排.xlsx" % (CO_SHORT, YEAR))
    f = Fmt(wb)
    ws = wb.add_worksheet("会议安排")
    heads = ["序号", "会议名称", "时间", "地点", "主持人", "参会人员", "议题"]
    for i, h in enumerate(heads):
        ws.write(0, i, h, f.head)
    topics = [("月度例会", "一号会议室", "各部门负责人", "上月工作回顾与本月计划"),
              ("安全生产培训", "仓库培训室", "仓储物流部全体", "叉车作业与消防演练"),
              ("新员工座谈", "二号会议室", "新入职员工", "公司制度与岗位介绍"),
              ("年度总结会", "园区多功能厅", "全体员工", "年度回顾与表彰")]
    r = 1
    for m in range(1, 13):
        for t in topics[:2] if m % 3 else topics:
            if t[0] == "年度总结会" and m != 12:
                continue
            ws.write_number(r, 0, r)
            ws.write_string(r, 1, "%d月%s" % (m, t[0]))
            ws.write_string(r, 2, "%d月%d日 14:00" % (m, rng.randint(3, 26)))
            ws.write_string(r, 3, t[1])
            ws.write_string(r, 4, staff[0]["name"])
            ws.write_string(r, 5, t[2])
            ws.write_string(r, 6, t[3])
            r += 1
    ws.set_column(1, 1, 18)
    ws.set_column(2, 6, 16)
    wb.close()


write_account_balance()
is_items = write_statements()
n_sales = write_sales()
write_dept_sales()
write_aging()
write_inventory()
write_purchases()
write_bank_xls()
write_invoices()
write_payroll()
n_vouchers, n_lines = write_journal()
write_meetings()


def wan(c):
    return "%.1f" % (c / 1e6)


rev = ytd_cr["6001"] + ytd_cr["6051"]
print("sales lines %d, orders %d, contracts %d, bank lines %d, December vouchers %d (%d lines)"
      % (n_sales, len(orders), len(contracts), len(bank_rows), n_vouchers, n_lines))
print("account map (yuan): revenue %.2f cost %.2f tax_sur %.2f sell_exp %.2f admin_exp %.2f fin_exp %.2f"
      % tuple(yuan(v) for v in (rev, ytd_dr["6401"], ytd_dr["6403"], ytd_dr["6601"], ytd_dr["6602"],
                                ytd_dr["6603"])))
print("  cash %.2f ar %.2f prepay %.2f inventory %.2f ap %.2f tax_payable %.2f"
      % tuple(yuan(v) for v in (end_bal["1001"] + end_bal["1002"], end_bal["1122"] + end_bal["1231"],
                                end_bal["1123"], end_bal["1405"] + end_bal["1471"], -end_bal["2202"],
                                -end_bal["2221"])))
print("sales detail revenue %.2f; statements revenue %.2f; bank ending %.2f; net profit %.2f"
      % (yuan(sum(o["amount"] for o in orders)), yuan(is_items[0][1]), yuan(bank_end), yuan(is_items[-1][1])))
