#!/usr/bin/python3
"""Writes the second set of sample books, examples/岭溪示例五金/: June 2024 of an invented
hardware maker that also sells through an online shop, exported the way real software does.

The books are shaped like real exports rather than clean tables: per-customer 小计 rows and a
合计 row, customer cells merged over a customer's lines, two-row headers with merged upper
cells, a BIFF8 .xls journal whose dates are day numbers, a stock-movement summary (收发存汇总表),
a quantity-only stock list, a platform order export, and file names in the 报表_期间_公司 form.
They are test fixtures for reading such books; the figures an owner should see are printed at
the end (and written in the README).

Run with Debian's interpreter (python3-xlsxwriter, python3-xlwt):
    /usr/bin/python3 tools/gen_examples_lingxi.py [OUT_DIR]
The random seed is fixed and the document dates are pinned, so a re-run reproduces the files
byte for byte. All names (company, customers, products, shop, buyers) are invented.
"""

import datetime as dt
import os
import random
import sys

import xlsxwriter
import xlwt

CO = "岭溪示例五金制品有限公司"
PERIOD = "202406"
PINNED = dt.datetime(2024, 7, 2, 8, 30, 0)
rng = random.Random(20240630)

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "examples", "岭溪示例五金")
os.makedirs(OUT, exist_ok=True)

CUSTOMERS = ["梧州江滨建材商行", "玉林城北装饰工程有限公司", "贵港港北五金批发部", "北海银滩酒店用品有限公司",
             "钦州湾区物业服务有限公司"]
# code, name, model, unit, unit cost, unit price
PRODUCTS = [
    ("LX-101", "不锈钢合页", "4寸", "个", 6.40, 9.80),
    ("LX-102", "不锈钢合页", "5寸", "个", 8.10, 12.50),
    ("LX-205", "门锁执手", "L型", "套", 38.00, 56.00),
    ("LX-230", "抽屉滑轨", "400mm", "副", 14.20, 21.00),
    ("LX-310", "膨胀螺栓", "M10", "盒", 22.50, 31.00),
    ("LX-320", "自攻螺丝", "ST4.2", "盒", 11.00, 16.50),
    ("LX-405", "铝合金拉手", "128mm", "个", 5.30, 8.60),
    ("LX-520", "闭门器", "60kg", "台", 66.00, 98.00),
]
IDLE = {"LX-520"}  # a product nobody bought this month


def cents(x):
    return int(round(x * 100))


def yuan(c):
    return c / 100.0


def workbook(name):
    wb = xlsxwriter.Workbook(os.path.join(OUT, name), {"strings_to_numbers": False})
    wb.set_properties({"title": name.rsplit(".", 1)[0], "author": CO, "company": CO, "created": PINNED})
    return wb


def day_in_june(lo=1, hi=29):
    return dt.date(2024, 6, rng.randint(lo, hi))


# ------------------------------------------------------------------------------------------------
# Sales: lines per customer with a 小计 row each and a 合计 row; customer merged over its lines.

sales = []  # (customer, date, product index, qty, price cents, cost cents)
for cust in CUSTOMERS:
    for _ in range(rng.randint(4, 7)):
        p = rng.randrange(len(PRODUCTS))
        while PRODUCTS[p][0] in IDLE:
            p = rng.randrange(len(PRODUCTS))
        qty = rng.choice([20, 30, 50, 60, 80, 100, 120, 200])
        sales.append((cust, day_in_june(), p, qty, cents(PRODUCTS[p][5]), cents(PRODUCTS[p][4])))
sales.sort(key=lambda s: (CUSTOMERS.index(s[0]), s[1]))


def write_sales():
    wb = workbook("销售明细表_%s_%s.xlsx" % (PERIOD, CO))
    ws = wb.add_worksheet("销售明细")
    title = wb.add_format({"bold": True, "font_size": 14, "align": "center"})
    head = wb.add_format({"bold": True, "align": "center", "valign": "vcenter", "border": 1})
    merged = wb.add_format({"valign": "vcenter", "border": 1})
    money = wb.add_format({"num_format": "#,##0.00", "border": 1})
    date = wb.add_format({"num_format": "yyyy-mm-dd", "border": 1})
    cell = wb.add_format({"border": 1})
    bold_money = wb.add_format({"bold": True, "num_format": "#,##0.00", "border": 1})
    bold = wb.add_format({"bold": True, "border": 1})
    ws.merge_range(0, 0, 0, 10, "%s销售明细表" % CO, title)
    ws.write_string(1, 0, "期间：2024年6月")
    # Two-row header: 销售 and 成本 merged over their qualifier words.
    for c, h in enumerate(["客户名称", "日期", "单据编号", "存货名称", "规格型号", "单位"]):
        ws.merge_range(2, c, 3, c, h, head)
    ws.merge_range(2, 6, 2, 8, "销售", head)
    ws.merge_range(2, 9, 2, 10, "成本", head)
    for c, h in zip(range(6, 11), ["数量", "单价", "金额", "单价", "金额"]):
        ws.write_string(3, c, h, head)
    r = 4
    total_q = total_rev = total_cost = 0
    no = 1
    for cust in CUSTOMERS:
        lines = [s for s in sales if s[0] == cust]
        first = r
        q = rev = cost = 0
        for (_, d, p, qty, price, unit_cost) in lines:
            code, name, model, unit, _, _ = PRODUCTS[p]
            ws.write_datetime(r, 1, dt.datetime.combine(d, dt.time()), date)
            ws.write_string(r, 2, "XS%s%04d" % (PERIOD, no), cell)
            ws.write_string(r, 3, name, cell)
            ws.write_string(r, 4, model, cell)
            ws.write_string(r, 5, unit, cell)
            ws.write_number(r, 6, qty, cell)
            ws.write_number(r, 7, yuan(price), money)
            ws.write_number(r, 8, yuan(price * qty), money)
            ws.write_number(r, 9, yuan(unit_cost), money)
            ws.write_number(r, 10, yuan(unit_cost * qty), money)
            q += qty
            rev += price * qty
            cost += unit_cost * qty
            no += 1
            r += 1
        ws.merge_range(first, 0, r - 1, 0, cust, merged)
        ws.write_string(r, 0, "小计", bold)
        ws.write_number(r, 6, q, bold)
        ws.write_number(r, 8, yuan(rev), bold_money)
        ws.write_number(r, 10, yuan(cost), bold_money)
        r += 1
        total_q += q
        total_rev += rev
        total_cost += cost
    ws.write_string(r, 0, "合计", bold)
    ws.write_number(r, 6, total_q, bold)
    ws.write_number(r, 8, yuan(total_rev), bold_money)
    ws.write_number(r, 10, yuan(total_cost), bold_money)
    ws.set_column(0, 0, 26)
    ws.set_column(1, 10, 12)
    wb.close()
    return total_rev, total_cost


# ------------------------------------------------------------------------------------------------
# Stock movements: opening + receipts - issues = closing, per product, quantity and amount.

def stock_movements():
    sold = {}
    for (_, _, p, qty, _, _) in sales:
        sold[p] = sold.get(p, 0) + qty
    rows = []
    for p, (code, name, model, unit, unit_cost, _) in enumerate(PRODUCTS):
        opening = rng.choice([200, 300, 400, 500, 600])
        out_q = sold.get(p, 0) + (0 if code in IDLE else rng.choice([0, 20, 40]))  # shop orders too
        in_q = 0 if code in IDLE else max(0, out_q - opening // 2 + rng.choice([0, 50, 100]))
        close_q = opening + in_q - out_q
        c = cents(unit_cost)
        rows.append((code, name, model, unit, opening, opening * c, in_q, in_q * c, out_q, out_q * c,
                     close_q, close_q * c))
    return rows


def write_stock_movements(rows):
    wb = workbook("收发存汇总表_%s_%s.xlsx" % (PERIOD, CO))
    ws = wb.add_worksheet("收发存汇总表")
    title = wb.add_format({"bold": True, "font_size": 14, "align": "center"})
    head = wb.add_format({"bold": True, "align": "center", "valign": "vcenter", "border": 1})
    money = wb.add_format({"num_format": "#,##0.00", "border": 1})
    cell = wb.add_format({"border": 1})
    bold = wb.add_format({"bold": True, "border": 1})
    bold_money = wb.add_format({"bold": True, "num_format": "#,##0.00", "border": 1})
    ws.merge_range(0, 0, 0, 11, "收发存汇总表", title)
    ws.write_string(1, 0, "编制单位：%s" % CO)
    ws.write_string(1, 8, "2024年6月1日 至 2024年6月30日")
    for c, h in enumerate(["存货编码", "存货名称", "规格型号", "计量单位"]):
        ws.merge_range(2, c, 3, c, h, head)
    for i, h in enumerate(["期初", "收入", "发出", "结存"]):
        ws.merge_range(2, 4 + 2 * i, 2, 5 + 2 * i, h, head)
        ws.write_string(3, 4 + 2 * i, "数量", head)
        ws.write_string(3, 5 + 2 * i, "金额", head)
    totals = [0] * 8
    r = 4
    for row in rows:
        for c in range(4):
            ws.write_string(r, c, row[c], cell)
        for i in range(8):
            v = row[4 + i]
            if i % 2 == 0:
                ws.write_number(r, 4 + i, v, cell)
            else:
                ws.write_number(r, 4 + i, yuan(v), money)
            totals[i] += v
        r += 1
    ws.write_string(r, 0, "合计", bold)
    for i in range(8):
        ws.write_number(r, 4 + i, totals[i] if i % 2 == 0 else yuan(totals[i]), bold if i % 2 == 0 else bold_money)
    ws.set_column(0, 3, 11)
    ws.set_column(4, 11, 11)
    wb.close()
    return totals


def write_daily_stock(rows):
    """Quantity-only: the workshop's finished-goods list, item and quantity, no money."""
    wb = workbook("产成品日报表_20240630_%s.xlsx" % CO)
    ws = wb.add_worksheet("产成品日报")
    title = wb.add_format({"bold": True, "font_size": 13})
    head = wb.add_format({"bold": True, "border": 1})
    cell = wb.add_format({"border": 1})
    ws.write_string(0, 0, "%s 产成品日报表" % CO, title)
    ws.write_string(1, 0, "日期：2024-06-30")
    for c, h in enumerate(["序号", "产品名称", "规格型号", "单位", "库存数量", "备注"]):
        ws.write_string(2, c, h, head)
    total = 0
    for i, row in enumerate(rows):
        ws.write_number(3 + i, 0, i + 1, cell)
        ws.write_string(3 + i, 1, row[1], cell)
        ws.write_string(3 + i, 2, row[2], cell)
        ws.write_string(3 + i, 3, row[3], cell)
        ws.write_number(3 + i, 4, row[10], cell)
        ws.write_string(3 + i, 5, "", cell)
        total += row[10]
    ws.write_string(3 + len(rows), 1, "合计", head)
    ws.write_number(3 + len(rows), 4, total, head)
    ws.set_column(1, 2, 14)
    wb.close()
    return total


# ------------------------------------------------------------------------------------------------
# Platform order export: one line per order, buyers by member name, paid amount, no cost.

def write_orders():
    wb = workbook("订单导出_%s_岭溪五金旗舰店.xlsx" % PERIOD)
    ws = wb.add_worksheet("订单列表")
    heads = ["订单编号", "买家会员名", "宝贝标题", "宝贝数量", "宝贝单价", "买家实付", "订单状态", "订单创建时间",
             "收货地址"]
    for c, h in enumerate(heads):
        ws.write_string(0, c, h)
    paid_total = 0
    n = 0
    r = 1
    for i in range(40):
        p = rng.randrange(len(PRODUCTS) - 1)  # the idle product is not sold online either
        code, name, model, unit, _, price = PRODUCTS[p]
        qty = rng.choice([1, 1, 2, 3, 5, 10])
        unit_price = cents(price * 1.25)
        status = "交易关闭" if i % 13 == 7 else "交易成功"
        paid = unit_price * qty if status == "交易成功" else 0
        when = dt.datetime(2024, 6, 1 + (i * 7) % 29, 8 + i % 12, (i * 17) % 60, (i * 31) % 60)
        ws.write_string(r, 0, "%d" % (3981200000000000 + 7919 * (i + 1)))
        ws.write_string(r, 1, "lx_buyer%03d" % (i * 37 % 997))
        ws.write_string(r, 2, "岭溪五金 %s %s 家用装修" % (name, model))
        ws.write_number(r, 3, qty)
        ws.write_string(r, 4, "%.2f" % yuan(unit_price))  # platforms export amounts as text
        ws.write_string(r, 5, "%.2f" % yuan(paid))
        ws.write_string(r, 6, status)
        ws.write_string(r, 7, when.strftime("%Y-%m-%d %H:%M:%S"))
        ws.write_string(r, 8, "广西壮族自治区××市××区（示例地址）")
        paid_total += paid
        n += 1
        r += 1
    ws.set_column(0, 0, 20)
    ws.set_column(2, 2, 30)
    ws.set_column(7, 8, 20)
    wb.close()
    return n, paid_total


# ------------------------------------------------------------------------------------------------
# BIFF8 .xls books: the voucher journal (dates as day numbers) and the account balance table.

def write_journal(sales_rev, issues):
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("凭证序时簿")
    bold = xlwt.easyxf("font: bold on")
    date_style = xlwt.easyxf(num_format_str="YYYY-MM-DD")
    money_style = xlwt.easyxf(num_format_str="#,##0.00")
    ws.write(0, 0, "%s 凭证序时簿" % CO, bold)
    ws.write(1, 0, "会计期间：2024年第6期")
    heads = ["日期", "凭证字号", "摘要", "科目编码", "科目名称", "借方金额", "贷方金额", "制单人"]
    for i, h in enumerate(heads):
        ws.write(2, i, h, bold)
    vouchers = [
        (dt.date(2024, 6, 5), "支付5月电费", [("660203", "管理费用-水电费", 3860.40, 0), ("100201", "银行存款-基本户", 0, 3860.40)]),
        (dt.date(2024, 6, 10), "发放5月工资", [("221101", "应付职工薪酬-工资", 86500.00, 0), ("100201", "银行存款-基本户", 0, 86500.00)]),
        (dt.date(2024, 6, 18), "采购不锈钢带", [("1403", "原材料", 52000.00, 0), ("22210101", "应交税费-进项税额", 6760.00, 0),
                                              ("2202", "应付账款", 0, 58760.00)]),
        (dt.date(2024, 6, 30), "结转6月销售收入", [("1122", "应收账款", round(sales_rev * 1.13, 2), 0),
                                                  ("6001", "主营业务收入", 0, sales_rev),
                                                  ("22210106", "应交税费-销项税额", 0, round(round(sales_rev * 1.13, 2) - sales_rev, 2))]),
        (dt.date(2024, 6, 30), "结转6月销售成本", [("6401", "主营业务成本", issues, 0), ("1405", "库存商品", 0, issues)]),
    ]
    r = 3
    debit = credit = 0.0
    for n, (d, summary, lines) in enumerate(vouchers, start=1):
        for k, (code, name, dr, cr) in enumerate(lines):
            if k == 0:  # date and number only on a voucher's first line
                ws.write(r, 0, d, date_style)
                ws.write(r, 1, "记-%03d" % n)
            ws.write(r, 2, summary)
            ws.write(r, 3, code)
            ws.write(r, 4, name)
            if dr:
                ws.write(r, 5, dr, money_style)
            if cr:
                ws.write(r, 6, cr, money_style)
            ws.write(r, 7, "韦秀兰")
            debit += dr
            credit += cr
            r += 1
    ws.write(r, 2, "合计", bold)
    ws.write(r, 5, round(debit, 2), money_style)
    ws.write(r, 6, round(credit, 2), money_style)
    ws.col(2).width = 18 * 256
    ws.col(4).width = 22 * 256
    wb.save(os.path.join(OUT, "凭证序时簿_%s_%s.xls" % (PERIOD, CO)))
    return len(vouchers), round(debit, 2)


def write_balance(st, sales_rev):
    """The trial balance of June: every flow below is a balanced pair, and 1405 follows the
    stock-movement summary (opening, receipts from production, issues at cost, closing)."""
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("科目余额表")
    bold = xlwt.easyxf("font: bold on")
    head = xlwt.easyxf("font: bold on; align: horiz center, vert center; "
                       "borders: left thin, right thin, top thin, bottom thin")
    money_style = xlwt.easyxf(num_format_str="#,##0.00")
    ws.write_merge(0, 0, 0, 7, "%s-科目余额表" % CO, bold)
    ws.write(1, 0, "编制单位：%s" % CO)
    ws.write(1, 6, "2024年6月")
    ws.write_merge(2, 3, 0, 0, "科目编码", head)
    ws.write_merge(2, 3, 1, 1, "科目名称", head)
    for i, h in enumerate(["期初余额", "本期发生额", "期末余额"]):
        ws.write_merge(2, 2, 2 + 2 * i, 3 + 2 * i, h, head)
        ws.write(3, 2 + 2 * i, "借方", head)
        ws.write(3, 3 + 2 * i, "贷方", head)
    ar = round(sales_rev * 1.13, 2)
    vat = round(ar - sales_rev, 2)
    receipts, issues = yuan(st[3]), yuan(st[5])
    # code, name, opening (signed, debit +), debit, credit
    lines = [
        ("1001", "库存现金", 5200.00, 0, 0),
        ("1002", "银行存款", 612400.00, 0, 90360.40),
        ("1122", "应收账款", 338900.00, ar, 0),
        ("1403", "原材料", 96000.00, 52000.00, 0),
        ("1405", "库存商品", yuan(st[1]), receipts, issues),
        ("1601", "固定资产", 480000.00, 0, 0),
        ("2202", "应付账款", -214500.00, 0, 58760.00),
        ("2211", "应付职工薪酬", -86500.00, 86500.00, 0),
        ("2221", "应交税费", -18700.00, 6760.00, vat),
        ("4001", "实收资本", -1000000.00, 0, 0),
        ("5001", "生产成本", receipts, 0, receipts),
        ("6001", "主营业务收入", 0, 0, sales_rev),
        ("6401", "主营业务成本", 0, issues, 0),
        ("6602", "管理费用", 0, 3860.40, 0),
    ]
    opening_sum = sum(l[2] for l in lines)
    lines.append(("4104", "利润分配", -round(opening_sum, 2), 0, 0))  # the opening balances balance
    r = 4
    sums = [0.0] * 6
    for code, name, opening, dr, cr in lines:
        closing = round(opening + dr - cr, 2)
        vals = [max(opening, 0), max(-opening, 0), dr, cr, max(closing, 0), max(-closing, 0)]
        ws.write(r, 0, code)
        ws.write(r, 1, name)
        for i, v in enumerate(vals):
            if v:
                ws.write(r, 2 + i, round(v, 2), money_style)
            sums[i] += v
        r += 1
    ws.write(r, 0, "合计", bold)
    for i, v in enumerate(sums):
        ws.write(r, 2 + i, round(v, 2), money_style)
    ws.col(1).width = 16 * 256
    wb.save(os.path.join(OUT, "科目余额表_%s_%s.xls" % (PERIOD, CO)))


rev, cost = write_sales()
movements = stock_movements()
st = write_stock_movements(movements)
daily_total = write_daily_stock(movements)
n_orders, paid = write_orders()
n_vouchers, journal_debit = write_journal(yuan(rev), yuan(st[5]))
write_balance(st, yuan(rev))

idle = [m[1] + " " + m[2] for m in movements if m[8] == 0 and m[10] > 0]
print("sales detail: %d lines, %d customers, revenue %.2f, cost %.2f, gross %.2f"
      % (len(sales), len(CUSTOMERS), yuan(rev), yuan(cost), yuan(rev - cost)))
print("stock movements: %d items, opening %.2f, receipts %.2f, issues %.2f, closing %.2f (qty %d); "
      "no issues: %s" % (len(movements), yuan(st[1]), yuan(st[3]), yuan(st[5]), yuan(st[7]), st[6], "、".join(idle)))
print("daily finished goods: %d items, %d pieces in all" % (len(movements), daily_total))
print("orders: %d lines, paid %.2f" % (n_orders, yuan(paid)))
print("journal: %d vouchers, debit = credit = %.2f" % (n_vouchers, journal_debit))
