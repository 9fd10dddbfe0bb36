"""Books of account and bank statements as bookkeeping software, web bookkeeping and banks export them.

Two invented companies keep their books for January to June 2024: every voucher is generated
first, and everything else is derived from the vouchers, so the figures agree by construction:

- 科目余额表 (account balances): parents and sub-accounts together (1002 银行存款 over 100201/100202,
  three levels under 2221 应交税费), with a 级次 column, full-width indentation, codes stored as
  floats (.xls of older desktop software), dotted codes (1002.01) and one balance column with a
  方向 column (web bookkeeping saved as HTML .xls), two-row headers with merged upper cells
  (期初余额 借方/贷方 | 本期发生额 | 本年累计发生额 | 期末余额), a 合计 row, title rows with 编制单位
  and 期间, footers with 制表人/审核; a balance-only snapshot in SpreadsheetML.
- 资产负债表 / 利润表 / 现金流量表: side-by-side balance sheet (资产 | 行次 | 期末余额 | 年初余额 | 负债和所有者权益 |
  行次 | 期末余额 | 年初余额), income statement with 本期金额/本年累计金额 or 本月数/本年累计数, items
  with "一、" "加：" "减：" "其中：" prefixes and indentation, text numbers "1,234.56", "-" for zero;
  as three sheets of one book or as separate books.
- 凭证序时簿: date and voucher number merged over a voucher's lines or written on the first line
  only, 凭证字号 "记-12" or 凭证字 + 凭证号 in two columns, 摘要 on the first line only, a 合计 line
  per voucher and a grand total, day-number dates in BIFF8.
- 银行对账单 of several layouts: title rows (账号, 户名, 币种, 起止日期), 交易日期 as 20240603 or
  text with a time, 借方发生额/贷方发生额 from the bank's side, 收入金额/支出金额, a signed 交易金额,
  交易金额 with 借贷标志 (借/贷, D/C), an opening-balance line, footers (本页合计, 承前页/过次页, 合计,
  总笔数), newest-first order, a web-bank HTML .xls; and the company's own 银行存款日记账 (借方 = money
  in, 上月结转, 本日合计/本月合计/本年累计).

The owner's figures (cash, receivables, payables, revenue, profit, flows, closing balance, voucher
count and debit total) are computed here from the vouchers, never copied from a report.

    /usr/bin/python3 tests/realbooks/gen_ledger.py OUT_FOLDER
"""

import datetime as dt
import os
import random
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from forms import Day, Expect, Sheet, write_book  # noqa: E402

YEAR = 2024
MONTH = 6  # the period every book reports


def cents(x):
    return round(x + 0.0, 2)


def money(x, zero=""):
    """A text number as most software prints it: thousands separators, two decimals."""
    if abs(x) < 0.005:
        return zero
    return "{:,.2f}".format(x)


def wan(x):
    """A KPI card figure: 万元 with one decimal and thousands separators."""
    v = round(x / 10000.0 + 0.0, 1)
    return "{:,.1f}".format(v if v != 0 else 0.0)


def pct(x):
    return "{:.1f}%".format(x)


# ---------------------------------------------------------------------------------------------
# The chart and the vouchers


class Company:
    def __init__(self, name, seed, banks, petty_cash, customers, suppliers, scale):
        self.name = name
        self.rng = random.Random(seed)
        self.scale = scale
        self.accounts = {}  # code → (name, level, parent, side)
        self.order = []
        self.banks = banks  # [(code, name, account number)]
        self.petty_cash = petty_cash
        self.customers = customers
        self.suppliers = suppliers
        self.vouchers = []  # dicts: date, no, lines [(summary, code, dr, cr, party)], maker
        self.opening = {}  # code → debit-positive balance at 2024-01-01
        self._chart()

    def add(self, code, name, side, parent=None):
        level = 1 if parent is None else self.accounts[parent][1] + 1
        self.accounts[code] = (name, level, parent, side)
        self.order.append(code)

    def _chart(self):
        if self.petty_cash:
            self.add("1001", "库存现金", "借")
        self.add("1002", "银行存款", "借")
        if len(self.banks) > 1:
            for code, name, _ in self.banks:
                self.add(code, name, "借", "1002")
        self.add("1122", "应收账款", "借")
        for i, c in enumerate(self.customers):
            self.add("1122%02d" % (i + 1), c, "借", "1122")
        self.add("1123", "预付账款", "借")
        self.add("1221", "其他应收款", "借")
        self.add("1405", "库存商品", "借")
        self.add("1601", "固定资产", "借")
        self.add("1602", "累计折旧", "贷")
        self.add("2202", "应付账款", "贷")
        for i, s in enumerate(self.suppliers):
            self.add("2202%02d" % (i + 1), s, "贷", "2202")
        self.add("2211", "应付职工薪酬", "贷")
        self.add("2221", "应交税费", "贷")
        self.add("222101", "应交增值税", "贷", "2221")
        self.add("22210101", "进项税额", "贷", "222101")
        self.add("22210102", "销项税额", "贷", "222101")
        self.add("22210103", "转出未交增值税", "贷", "222101")
        self.add("222102", "未交增值税", "贷", "2221")
        self.add("222106", "应交所得税", "贷", "2221")
        self.add("4001", "实收资本", "贷")
        self.add("4103", "本年利润", "贷")
        self.add("4104", "利润分配", "贷")
        self.add("6001", "主营业务收入", "贷")
        self.add("6401", "主营业务成本", "借")
        self.add("6403", "税金及附加", "借")
        self.add("6601", "销售费用", "借")
        self.add("6602", "管理费用", "借")
        self.add("6603", "财务费用", "借")
        self.add("6801", "所得税费用", "借")

    def leaf(self, code):
        return not any(a[2] == code for a in self.accounts.values())

    def main_bank(self):
        return self.banks[0][0] if len(self.banks) > 1 else "1002"

    def second_bank(self):
        return self.banks[1][0] if len(self.banks) > 1 else "1002"

    def voucher(self, date, lines, maker):
        dr = sum(l[2] for l in lines)
        cr = sum(l[3] for l in lines)
        assert abs(dr - cr) < 0.005, (date, lines)
        no = 1 + sum(1 for v in self.vouchers if v["date"].month == date.month)
        self.vouchers.append({"date": date, "no": no, "lines": lines, "maker": maker})

    def simulate(self):
        r, k = self.rng, self.scale
        bank, bank2 = self.main_bank(), self.second_bank()
        cash = "1001" if self.petty_cash else bank
        # Opening balances at the start of the year, debit positive.
        op = self.opening
        if self.petty_cash:
            op["1001"] = 8650.00
        op[bank] = cents(386520.45 * k)
        if bank2 != bank:
            op[bank2] = cents(120330.10 * k)
        cust_open = [cents(r.uniform(20000, 90000) * k) for _ in self.customers]
        for i, v in enumerate(cust_open):
            op["1122%02d" % (i + 1)] = v
        supp_open = [cents(r.uniform(15000, 70000) * k) for _ in self.suppliers]
        for i, v in enumerate(supp_open):
            op["2202%02d" % (i + 1)] = -v
        op["1123"] = cents(30000 * k)
        op["1221"] = 5000.00
        op["1405"] = cents(420000 * k)
        op["1601"] = cents(350000 * k)
        op["1602"] = cents(-85000 * k)
        op["2211"] = cents(-46000 * k)
        op["222102"] = cents(-12800 * k)
        op["4001"] = cents(-800000 * k)
        op["4104"] = -cents(sum(op.values()))  # retained earnings close the balance
        unpaid_salary = -op["2211"]
        unpaid_vat = -op["222102"]
        owed_c = {i: cust_open[i] for i in range(len(self.customers))}
        owed_s = {i: supp_open[i] for i in range(len(self.suppliers))}
        makers = ["周敏", "韩静"]
        for month in range(1, MONTH + 1):
            def d(day):
                return dt.date(YEAR, month, min(day, 28 if month == 2 else 30))
            day = 1
            m_sales = 0.0
            events = [("salary", 5), ("vat", 12)]
            for _ in range(r.randint(7, 11)):
                events.append(("sale", r.randint(1, 27)))
            for _ in range(r.randint(6, 9)):
                events.append(("buy", r.randint(1, 27)))
            for _ in range(r.randint(7, 10)):
                events.append(("receive", r.randint(2, 28)))
            for _ in range(r.randint(3, 5)):
                events.append(("pay", r.randint(2, 28)))
            events.append(("rent", 3))
            events.append(("travel", r.randint(8, 20)))
            if self.petty_cash:
                events.append(("withdraw", 7))
            if month in (3, 6):
                events.append(("interest", 21))
            events.append(("fee", 25))
            events.sort(key=lambda e: e[1])
            for kind, day in events:
                if kind == "salary":  # last month's salary and VAT are paid early in the month
                    self.voucher(d(day), [("发放上月工资", "2211", unpaid_salary, 0, None),
                                          ("发放上月工资", bank, 0, unpaid_salary, "本公司员工工资户")], makers[0])
                elif kind == "vat" and unpaid_vat > 0:
                    surtax = cents(unpaid_vat * 0.12)
                    self.voucher(d(day), [("缴纳上月增值税", "222102", unpaid_vat, 0, None),
                                          ("缴纳附加税费", "6403", surtax, 0, None),
                                          ("缴纳税费", bank, 0, cents(unpaid_vat + surtax), "国家金库示例支库")],
                                 makers[0])
                elif kind == "sale":
                    i = r.randrange(len(self.customers))
                    net = cents(r.uniform(8000, 90000) * k)
                    summary = "销售商品"
                    if r.random() < 0.08:  # a return, booked in red
                        net, summary = -cents(r.uniform(2000, 9000) * k), "销售退回（红字）"
                    tax = cents(net * 0.13)
                    code = "1122%02d" % (i + 1)
                    self.voucher(d(day), [(summary + "-" + self.customers[i], code, cents(net + tax), 0, None),
                                          (summary, "6001", 0, net, None),
                                          (summary, "22210102", 0, tax, None)], makers[day % 2])
                    owed_c[i] += cents(net + tax)
                    m_sales += net
                elif kind == "buy":
                    i = r.randrange(len(self.suppliers))
                    net = cents(r.uniform(20000, 70000) * k)
                    tax = cents(net * 0.13)
                    self.voucher(d(day), [("采购入库-" + self.suppliers[i], "1405", net, 0, None),
                                          ("进项税额", "22210101", tax, 0, None),
                                          ("采购入库", "2202%02d" % (i + 1), 0, cents(net + tax), None)],
                                 makers[day % 2])
                    owed_s[i] += cents(net + tax)
                elif kind == "receive":
                    i = r.randrange(len(self.customers))
                    amt = cents(min(owed_c[i], r.uniform(10000, 80000) * k))
                    if amt <= 0:
                        continue
                    if r.random() < 0.15 and month > 1:  # an occasional overpayment (a prepayment)
                        amt = cents(owed_c[i] + 3000 * k)
                    acct = bank2 if (i % 2 or r.random() < 0.2) else bank
                    self.voucher(d(day), [("收到货款", acct, amt, 0, self.customers[i]),
                                          ("收到货款-" + self.customers[i], "1122%02d" % (i + 1), 0, amt, None)],
                                 makers[day % 2])
                    owed_c[i] -= amt
                elif kind == "pay":
                    i = r.randrange(len(self.suppliers))
                    amt = cents(min(owed_s[i], r.uniform(8000, 60000) * k))
                    if amt <= 0:
                        continue
                    acct = bank2 if (i % 2 or r.random() < 0.2) else bank
                    self.voucher(d(day), [("支付货款-" + self.suppliers[i], "2202%02d" % (i + 1), amt, 0, None),
                                          ("支付货款", acct, 0, amt, self.suppliers[i])], makers[day % 2])
                    owed_s[i] -= amt
                elif kind == "rent":
                    amt = cents(15000 * k)
                    self.voucher(d(day), [("支付房租", "6602", amt, 0, None),
                                          ("支付房租", bank, 0, amt, "杭州示例物业管理有限公司")], makers[0])
                elif kind == "travel":
                    amt = cents(r.uniform(800, 3000))
                    self.voucher(d(day), [("报销差旅费", "6601", amt, 0, None),
                                          ("报销差旅费", cash, 0, amt, "业务员差旅报销")], makers[1])
                elif kind == "withdraw":
                    self.voucher(d(day), [("提取备用金", "1001", 5000.0, 0, None),
                                          ("提取备用金", bank, 0, 5000.0, self.name)], makers[1])
                elif kind == "interest":
                    amt = cents(r.uniform(80, 400) * k)
                    # Interest income as a red debit of 财务费用, as small firms book it.
                    self.voucher(d(day), [("结息", bank, amt, 0, None),
                                          ("利息收入（红字）", "6603", -amt, 0, None)], makers[0])
                elif kind == "fee":
                    amt = cents(r.uniform(20, 180))
                    self.voucher(d(day), [("银行手续费", "6603", amt, 0, None),
                                          ("银行手续费", bank, 0, amt, None)], makers[0])
            # Month end: salary accrual, depreciation, cost of sales, VAT, (June) income tax, closing.
            end = d(30)
            salary_admin, salary_sales = cents(r.uniform(20000, 26000) * k), cents(r.uniform(15000, 21000) * k)
            unpaid_salary = cents(salary_admin + salary_sales)
            self.voucher(end, [("计提本月工资", "6602", salary_admin, 0, None),
                               ("计提本月工资", "6601", salary_sales, 0, None),
                               ("计提本月工资", "2211", 0, unpaid_salary, None)], makers[0])
            dep = cents(3500 * k)
            self.voucher(end, [("计提折旧", "6602", dep, 0, None), ("计提折旧", "1602", 0, dep, None)], makers[0])
            cost = cents(m_sales * 0.81)
            self.voucher(end, [("结转销售成本", "6401", cost, 0, None), ("结转销售成本", "1405", 0, cost, None)],
                         makers[0])
            bal = self.balances(upto=end)
            out_vat = -bal["22210102"] - bal["22210101"] - bal["22210103"]
            unpaid_vat = cents(max(0.0, out_vat))
            if unpaid_vat > 0:
                self.voucher(end, [("转出未交增值税", "22210103", unpaid_vat, 0, None),
                                   ("转出未交增值税", "222102", 0, unpaid_vat, None)], makers[0])
            if month == MONTH:
                ytd = self.pnl_flows(1, MONTH)
                ebt = ytd["6001"] - sum(ytd[c] for c in ("6401", "6403", "6601", "6602", "6603"))
                itax = cents(max(0.0, ebt) * 0.25)
                if itax > 0:
                    self.voucher(end, [("计提所得税", "6801", itax, 0, None),
                                       ("计提所得税", "222106", 0, itax, None)], makers[0])
            # Close the month's P&L into 本年利润.
            m = self.pnl_flows(month, month)
            lines, profit = [], 0.0
            if m["6001"]:
                lines.append(("结转损益", "6001", m["6001"], 0, None))
                profit += m["6001"]
            for c in ("6401", "6403", "6601", "6602", "6603", "6801"):
                if m[c]:
                    lines.append(("结转损益", c, 0, m[c], None))
                    profit -= m[c]
            profit = cents(profit)
            lines.append(("结转损益", "4103", 0 if profit >= 0 else -profit, profit if profit >= 0 else 0, None))
            self.voucher(end, lines, makers[0])

    def pnl_flows(self, m1, m2):
        """Net P&L per account over months m1..m2, before the closing voucher (revenue credit positive)."""
        out = {c: 0.0 for c in ("6001", "6401", "6403", "6601", "6602", "6603", "6801")}
        for v in self.vouchers:
            if not (m1 <= v["date"].month <= m2):
                continue
            if any(l[0] == "结转损益" for l in v["lines"]):
                continue
            for _, code, dr, cr, _ in v["lines"]:
                if code in out:
                    out[code] += (cr - dr) if code == "6001" else (dr - cr)
        return {c: cents(x) for c, x in out.items()}

    # Aggregation ---------------------------------------------------------------------------------

    def chain(self, code):
        while code is not None:
            yield code
            code = self.accounts[code][2]

    def balances(self, upto):
        """Debit-positive balance of every account (parents included) at the end of day UPTO."""
        b = {c: 0.0 for c in self.accounts}
        for code, v in self.opening.items():
            for c in self.chain(code):
                b[c] += v
        for v in self.vouchers:
            if v["date"] > upto:
                continue
            for _, code, dr, cr, _ in v["lines"]:
                for c in self.chain(code):
                    b[c] += dr - cr
        return {c: cents(x) for c, x in b.items()}

    def flows(self, start, end):
        """(debit, credit) of every account, parents included, for vouchers dated START..END."""
        f = {c: [0.0, 0.0] for c in self.accounts}
        for v in self.vouchers:
            if not (start <= v["date"] <= end):
                continue
            for _, code, dr, cr, _ in v["lines"]:
                for c in self.chain(code):
                    f[c][0] += dr
                    f[c][1] += cr
        return {c: (cents(x[0]), cents(x[1])) for c, x in f.items()}

    def period(self):
        start = dt.date(YEAR, MONTH, 1)
        end = dt.date(YEAR, MONTH, 30)
        opening = self.balances(start - dt.timedelta(days=1))
        closing = self.balances(end)
        return opening, self.flows(start, end), self.flows(dt.date(YEAR, 1, 1), end), closing

    def figures(self):
        """What the owner should read on every page built from these books."""
        opening, month, ytd, closing = self.period()
        rev = ytd["6001"][1] - ytd["6001"][0] if False else None
        pl = self.pnl_flows(1, MONTH)
        rev = pl["6001"]
        cost = pl["6401"]
        ebt = rev - sum(pl[c] for c in ("6401", "6403", "6601", "6602", "6603"))
        cash = (closing.get("1001", 0.0)) + closing["1002"]
        return {
            "rev": rev, "cost": cost, "ebt": ebt, "itax": pl["6801"], "net": cents(ebt - pl["6801"]),
            "cash": cash, "ar": closing["1122"], "ap": -closing["2202"], "inv": closing["1405"],
            "prepay": closing["1123"], "closing": closing, "opening": opening,
        }


def make_companies():
    a = Company("明川示例机电有限公司", 20240601,
                banks=[("100201", "工商银行基本户", "1202 0219 0900 1234 567"),
                       ("100202", "建设银行一般户", "3305 0161 6270 0000 0812")],
                petty_cash=True,
                customers=["杭州示例精工有限公司", "宁波海曙示例五金厂", "绍兴示例纺机有限公司",
                           "嘉兴示例电器有限公司", "湖州示例建材商行"],
                suppliers=["台州示例电机有限公司", "温州示例阀门有限公司", "金华示例轴承厂"],
                scale=1.0)
    b = Company("澄江示例商贸有限公司", 20240602,
                banks=[("1002", "银行存款", "6222 0810 0000 3344")],
                petty_cash=False,
                customers=["苏州示例包装有限公司", "无锡示例塑业有限公司", "常州示例日化商行"],
                suppliers=["南通示例纸业有限公司", "扬州示例印务有限公司"],
                scale=0.4)
    a.simulate()
    b.simulate()
    return a, b


# ---------------------------------------------------------------------------------------------
# 科目余额表


def split(v):
    """A debit-positive balance as (借方, 贷方) columns."""
    return (v, 0.0) if v >= 0 else (0.0, -v)


def ledger_rows(co, code_form, name_form, levels=True):
    """Data rows in the software's order: each parent followed by its sub-accounts."""
    opening, month, ytd, closing = co.period()
    rows = []
    for code in co.order:
        name, level, parent, side = co.accounts[code]
        if not any((opening[code], closing[code], ytd[code][0], ytd[code][1])):
            continue
        rows.append((code_form(code, level), name_form(name, level), level, code))
    return rows, opening, month, ytd, closing


def dotted(code):
    return code if len(code) == 4 else dotted(code[:-2]) + "." + code[-2:]


def gen_ledger_two_row(folder, co, ex):
    """Desktop software, .xlsx: 级次 column, two-row header, 本年累计发生额, 合计 row, footer."""
    rows, opening, month, ytd, closing = ledger_rows(co, lambda c, l: c, lambda n, l: n)
    out = [["科目余额表"] + [None] * 11,
           ["编制单位：" + co.name, None, None, None, None, "期间：2024年第6期", None, None, None, None, "单位：元", None],
           ["科目编码", "科目名称", "级次", "期初余额", None, "本期发生额", None, "本年累计发生额", None, "期末余额", None,
            "备注"],
           [None, None, None, "借方", "贷方", "借方", "贷方", "借方", "贷方", "借方", "贷方", None]]
    merges = [(0, 0, 0, 11), (1, 0, 1, 3), (2, 0, 3, 0), (2, 1, 3, 1), (2, 2, 3, 2), (2, 3, 2, 4), (2, 5, 2, 6),
              (2, 7, 2, 8), (2, 9, 2, 10), (2, 11, 3, 11)]
    tot = [0.0] * 8
    for code_txt, name, level, code in rows:
        vals = list(split(opening[code])) + list(month[code]) + list(ytd[code]) + list(split(closing[code]))
        out.append([code_txt, name, level] + vals + [None])
        if level == 1:
            tot = [a + b for a, b in zip(tot, vals)]
    out.append(["合计", None, None] + [cents(x) for x in tot] + [None])
    out.append([None] * 12)
    out.append(["制表人：周敏", None, None, "审核：韩静", None, None, None, "打印时间：2024-07-03 09:12:45"] + [None] * 4)
    notes = Sheet("说明", [["本表由财务软件导出"], ["科目余额表包含一级科目及明细科目，合计行仅汇总一级科目。"]])
    return out, merges, notes


def gen_ledgers(folder, a, b, ex):
    fa = a.figures()
    # 1. .xlsx with 级次, two-row header, year-to-date flows.
    rows, merges, notes = gen_ledger_two_row(folder, a, ex)
    name1 = write_book(folder, "科目余额表_202406_明川示例机电有限公司.xlsx",
                       [Sheet("科目余额表", rows, merges), notes])
    kpi_full = {"营业收入": wan(fa["rev"]), "净利润": wan(fa["net"]), "货币资金": wan(fa["cash"]),
                "应收账款": wan(fa["ar"]), "应付账款": wan(fa["ap"]),
                "毛利率": pct((fa["rev"] - fa["cost"]) / fa["rev"] * 100)}
    ex.book(name1, type="科目余额表", kpi=kpi_full, has=["明川示例机电有限公司"], lacks=["1002.0", "100201"],
            why="父子科目同列时把明细再加一遍，资金和应收翻倍")

    # 2. BIFF8 .xls of older desktop software: codes as floats, full-width indentation, no 级次.
    rows2, opening, month, ytd, closing = ledger_rows(a, lambda c, l: float(c), lambda n, l: "\u3000" * (l - 1) + n)
    out = [[a.name + "-科目余额表"] + [None] * 10,
           ["会计期间：2024.06", None, None, None, None, None, None, None, None, "金额单位：元", None],
           ["科目代码", "科目名称", "期初余额", None, "本期借方", "本期贷方", "本年累计借方", "本年累计贷方", "期末余额", None,
            "数量"],
           [None, None, "借方", "贷方", None, None, None, None, "借方", "贷方", None]]
    merges = [(0, 0, 0, 10), (2, 0, 3, 0), (2, 1, 3, 1), (2, 2, 2, 3), (2, 4, 3, 4), (2, 5, 3, 5), (2, 6, 3, 6),
              (2, 7, 3, 7), (2, 8, 2, 9), (2, 10, 3, 10)]
    tot = [0.0] * 8
    for code_f, name, level, code in rows2:
        vals = list(split(opening[code])) + list(month[code]) + list(ytd[code]) + list(split(closing[code]))
        out.append([code_f, name] + vals + [None])
        if level == 1:
            tot = [x + y for x, y in zip(tot, vals)]
    out.append([None, "合    计"] + [cents(x) for x in tot] + [None])
    out.append(["审核：", None, None, None, "制单：周敏"] + [None] * 6)
    name2 = write_book(folder, "科目余额表(2024.06).xls", Sheet("Sheet1", out, merges))
    ex.book(name2, type="科目余额表", kpi=kpi_full, has=[a.name], lacks=["1002.0", "1122.0"],
            why="旧软件的 .xls 科目编码存成小数，明细科目只靠全角空格缩进")

    # 3. Web bookkeeping, HTML saved as .xls: dotted codes, one balance column with a 方向 column,
    #    text numbers with separators, empty for zero.
    rows3, opening, month, ytd, closing = ledger_rows(a, lambda c, l: dotted(c), lambda n, l: n)
    out = [["科目余额表"] + [None] * 9,
           ["公司名称：" + a.name, None, None, None, None, None, "所属期间：2024年06期", None, None, None],
           ["科目编码", "科目名称", "期初余额", None, "本期发生额", None, "本年累计", None, "期末余额", None],
           [None, None, "方向", "余额", "借方", "贷方", "借方", "贷方", "方向", "余额"]]
    merges = [(0, 0, 0, 9), (1, 0, 1, 5), (1, 6, 1, 9), (2, 0, 3, 0), (2, 1, 3, 1), (2, 2, 2, 3), (2, 4, 2, 5),
              (2, 6, 2, 7), (2, 8, 2, 9)]

    def dir_bal(v, side):
        if abs(v) < 0.005:
            return "平", ""
        if side == "借":
            return ("借", money(v)) if v > 0 else ("贷", money(-v))
        return ("贷", money(-v)) if v < 0 else ("借", money(v))

    for code_t, name, level, code in rows3:
        side = a.accounts[code][3]
        o = dir_bal(opening[code], side)
        c = dir_bal(closing[code], side)
        out.append([code_t, name, o[0], o[1], money(month[code][0]), money(month[code][1]), money(ytd[code][0]),
                    money(ytd[code][1]), c[0], c[1]])
    name3 = write_book(folder, "科目余额表.xls", Sheet("科目余额表", out, merges), form="html")
    ex.book(name3, type="科目余额表", kpi=kpi_full, has=[a.name], lacks=["1002.01"],
            why="网页记账导出的余额表只有一个余额列加方向列，贷方余额不能当借方")

    # 4a. BIFF8 .xls, company B on the small-enterprise chart (3xxx equity, 5xxx income and expenses),
    #     period flows and year-to-date flows side by side, no 级次.
    fb = b.figures()
    small = {"4001": "3001", "4103": "3103", "4104": "3104", "6001": "5001", "6401": "5401", "6403": "5403",
             "6601": "5601", "6602": "5602", "6603": "5603", "6801": "5801"}
    rows_s, opening, month, ytd, closing = ledger_rows(b, lambda c, l: small.get(c, c), lambda n, l: n)
    out = [["科目余额表"], ["编制单位：" + b.name, None, None, None, "2024年1月至6月", None, None, None, None, "单位：元"],
           ["科目编码", "科目名称", "期初余额", None, "本期发生额", None, "本年累计发生额", None, "期末余额", None],
           [None, None, "借方", "贷方", "借方", "贷方", "借方", "贷方", "借方", "贷方"]]
    merges = [(0, 0, 0, 9), (2, 0, 3, 0), (2, 1, 3, 1), (2, 2, 2, 3), (2, 4, 2, 5), (2, 6, 2, 7), (2, 8, 2, 9)]
    for code_t, name, level, code in rows_s:
        out.append([code_t, name] + list(split(opening[code])) + list(month[code]) + list(ytd[code]) +
                   list(split(closing[code])))
    name_s = write_book(folder, "澄江示例商贸科目余额表2024年6月(小企业).xls", Sheet("科目余额表", out, merges))
    ex.book(name_s, type="科目余额表",
            kpi={"营业收入": wan(fb["rev"]), "净利润": wan(fb["net"]), "货币资金": wan(fb["cash"]),
                 "应收账款": wan(fb["ar"]), "应付账款": wan(fb["ap"])},
            has=[b.name], why="小企业会计准则的 5 字头损益科目认不出，收入和利润都成 0")

    # 4. SpreadsheetML .xls: balances only (no flows), company B, single bank account.
    rows4, opening, month, ytd, closing = ledger_rows(b, lambda c, l: c, lambda n, l: n)
    out = [[b.name + " 余额表", None, None, None, None, None],
           ["日期：2024-06-30", None, None, None, None, None],
           ["科目编码", "科目名称", "期初余额", None, "期末余额", None],
           [None, None, "借方", "贷方", "借方", "贷方"]]
    merges = [(0, 0, 0, 5), (2, 0, 3, 0), (2, 1, 3, 1), (2, 2, 2, 3), (2, 4, 2, 5)]
    for code_t, name, level, code in rows4:
        out.append([code_t, name] + list(split(opening[code])) + list(split(closing[code])))
    name4 = write_book(folder, "澄江示例商贸_科目余额表_2024年6月.xls", Sheet("余额表", out, merges), form="xml")
    ex.book(name4, type="科目余额表",
            kpi={"货币资金": wan(fb["cash"]), "应收账款": wan(fb["ar"]), "应付账款": wan(fb["ap"]),
                 "存货": wan(fb["inv"])},
            has=[b.name, "仅期末余额"], why="只有期末余额的余额表应给资金快照，不能编出利润")
    return name1


# ---------------------------------------------------------------------------------------------
# 资产负债表 / 利润表


def statement_figures(co):
    opening, month, ytd, closing = co.period()
    year_open = co.balances(dt.date(YEAR - 1, 12, 31))

    def bs(bal):
        g = lambda c: bal.get(c, 0.0)  # noqa: E731
        cash = g("1001") + g("1002")
        ca = cash + g("1122") + g("1123") + g("1221") + g("1405")
        fa = g("1601") + g("1602")
        ap, sal, tax = -g("2202"), -g("2211"), -g("2221")
        cl = ap + sal + tax
        eq_cap, eq_ret = -g("4001"), -(g("4103") + g("4104"))
        return {"货币资金": cash, "应收账款": g("1122"), "预付款项": g("1123"), "其他应收款": g("1221"),
                "存货": g("1405"), "流动资产合计": ca, "固定资产": fa, "非流动资产合计": fa, "资产总计": ca + fa,
                "应付账款": ap, "应付职工薪酬": sal, "应交税费": tax, "流动负债合计": cl, "非流动负债合计": 0.0,
                "负债合计": cl, "实收资本（或股本）": eq_cap, "未分配利润": eq_ret, "所有者权益合计": eq_cap + eq_ret,
                "负债和所有者权益总计": cl + eq_cap + eq_ret}

    def pl(m1, m2):
        p = co.pnl_flows(m1, m2)
        op = p["6001"] - p["6401"] - p["6403"] - p["6601"] - p["6602"] - p["6603"]
        return {"营业收入": p["6001"], "营业成本": p["6401"], "税金及附加": p["6403"], "销售费用": p["6601"],
                "管理费用": p["6602"], "财务费用": p["6603"], "营业利润": op, "营业外收入": 0.0, "营业外支出": 0.0,
                "利润总额": op, "所得税费用": p["6801"], "净利润": op - p["6801"]}

    return bs(closing), bs(year_open), pl(MONTH, MONTH), pl(1, MONTH)


BS_LEFT = [("流动资产：", None), ("货币资金", 1), ("交易性金融资产", 2), ("应收票据", 4), ("应收账款", 5),
           ("预付款项", 7), ("其他应收款", 8), ("存货", 9), ("流动资产合计", 12), ("非流动资产：", None),
           ("长期股权投资", 16), ("固定资产", 21), ("无形资产", 26), ("非流动资产合计", 33), (None, None),
           (None, None), ("资产总计", 34)]
BS_RIGHT = [("流动负债：", None), ("短期借款", 35), ("应付票据", 37), ("应付账款", 38), ("预收款项", 39),
            ("应付职工薪酬", 41), ("应交税费", 42), ("流动负债合计", 46), ("非流动负债：", None), ("长期借款", 47),
            ("非流动负债合计", 54), ("负债合计", 55), ("所有者权益（或股东权益）：", None), ("实收资本（或股本）", 56),
            ("未分配利润", 64), ("所有者权益合计", 65), ("负债和所有者权益总计", 66)]
PL_ITEMS = [("一、营业收入", "营业收入", 1), ("减：营业成本", "营业成本", 2), ("\u3000\u3000税金及附加", "税金及附加", 3),
            ("\u3000\u3000销售费用", "销售费用", 4), ("\u3000\u3000管理费用", "管理费用", 5),
            ("\u3000\u3000财务费用", "财务费用", 6), ("\u3000\u3000其中：利息费用", None, 7),
            ("二、营业利润（亏损以“－”号填列）", "营业利润", 10), ("加：营业外收入", "营业外收入", 11),
            ("减：营业外支出", "营业外支出", 12), ("三、利润总额（亏损总额以“－”号填列）", "利润总额", 13),
            ("减：所得税费用", "所得税费用", 14), ("四、净利润（净亏损以“－”号填列）", "净利润", 15)]


def bs_rows(co, now, start, num):
    out = [["资产负债表", None, None, None, None, None, None, None],
           [None, None, None, None, None, None, None, "会企01表"],
           ["编制单位：" + co.name, None, None, "2024年06月30日", None, None, None, "单位：元"],
           ["资        产", "行次", "期末余额", "年初余额", "负债和所有者权益（或股东权益）", "行次", "期末余额", "年初余额"]]
    for (ln, lno), (rn, rno) in zip(BS_LEFT, BS_RIGHT):
        row = []
        for name, no in ((ln, lno), (rn, rno)):
            if name is None:
                row += [None, None, None, None]
            elif no is None:
                row += [name, None, None, None]
            else:
                row += [("\u3000\u3000" + name) if not name.endswith(("合计", "总计")) else name, no,
                        num(now.get(name, 0.0)), num(start.get(name, 0.0))]
        out.append(row)
    out.append(["单位负责人：", None, "财务负责人：", None, "制表人：周敏", None, None, None])
    return out, [(0, 0, 0, 7)]


def pl_rows(co, m, y, num, heads=("本期金额", "本年累计金额"), period="2024年6月"):
    out = [["利润表", None, None, None], [None, None, None, "会企02表"],
           ["编制单位：" + co.name, period, None, "单位：元"], ["项        目", "行次", heads[0], heads[1]]]
    for label, key, no in PL_ITEMS:
        out.append([label, no, num(m.get(key, 0.0)) if key else num(0.0), num(y.get(key, 0.0)) if key else num(0.0)])
    return out, [(0, 0, 0, 3)]


def cash_flows(co, m1, m2):
    """The direct-method cash flow statement of months m1..m2, from the vouchers' cash lines: each
    voucher's net cash effect is classed by the accounts on its other side."""
    cash = ("1001", "1002") + tuple(code for code, _, _ in co.banks)
    f = {"销售商品、提供劳务收到的现金": 0.0, "收到其他与经营活动有关的现金": 0.0, "购买商品、接受劳务支付的现金": 0.0,
         "支付给职工以及为职工支付的现金": 0.0, "支付的各项税费": 0.0, "支付其他与经营活动有关的现金": 0.0}
    for v in co.vouchers:
        if not (m1 <= v["date"].month <= m2):
            continue
        net = sum(dr - cr for _, code, dr, cr, _ in v["lines"] if code in cash)
        others = [code for _, code, _, _, _ in v["lines"] if code not in cash]
        if abs(net) < 0.005 or not others:
            continue  # a transfer between the company's own accounts
        other = others[0]
        if other.startswith("1122"):
            f["销售商品、提供劳务收到的现金"] += net
        elif other.startswith("2202"):
            f["购买商品、接受劳务支付的现金"] -= net
        elif other == "2211":
            f["支付给职工以及为职工支付的现金"] -= net
        elif other.startswith("2221") or other == "6403":
            f["支付的各项税费"] -= net
        elif net > 0:
            f["收到其他与经营活动有关的现金"] += net
        else:
            f["支付其他与经营活动有关的现金"] -= net
    f = {k: cents(x) for k, x in f.items()}
    f["经营活动现金流入小计"] = cents(f["销售商品、提供劳务收到的现金"] + f["收到其他与经营活动有关的现金"])
    f["经营活动现金流出小计"] = cents(f["购买商品、接受劳务支付的现金"] + f["支付给职工以及为职工支付的现金"] +
                                  f["支付的各项税费"] + f["支付其他与经营活动有关的现金"])
    f["经营活动产生的现金流量净额"] = cents(f["经营活动现金流入小计"] - f["经营活动现金流出小计"])
    return f


CF_ITEMS = ["一、经营活动产生的现金流量：", "销售商品、提供劳务收到的现金", "收到其他与经营活动有关的现金",
            "经营活动现金流入小计", "购买商品、接受劳务支付的现金", "支付给职工以及为职工支付的现金", "支付的各项税费",
            "支付其他与经营活动有关的现金", "经营活动现金流出小计", "经营活动产生的现金流量净额",
            "二、投资活动产生的现金流量：", "投资活动产生的现金流量净额", "三、筹资活动产生的现金流量：",
            "筹资活动产生的现金流量净额", "四、现金及现金等价物净增加额", "加：期初现金及现金等价物余额",
            "五、期末现金及现金等价物余额"]


def cf_rows(co, num):
    m, y = cash_flows(co, MONTH, MONTH), cash_flows(co, 1, MONTH)

    def cash_at(d):
        bal = co.balances(d)
        return bal.get("1001", 0.0) + bal["1002"]

    start_m, start_y = cash_at(dt.date(YEAR, MONTH, 1) - dt.timedelta(days=1)), cash_at(dt.date(YEAR - 1, 12, 31))
    end = cash_at(dt.date(YEAR, MONTH, 30))
    for f, start in ((m, start_m), (y, start_y)):
        f["投资活动产生的现金流量净额"] = 0.0
        f["筹资活动产生的现金流量净额"] = 0.0
        f["四、现金及现金等价物净增加额"] = f["经营活动产生的现金流量净额"]
        f["加：期初现金及现金等价物余额"] = cents(start)
        f["五、期末现金及现金等价物余额"] = cents(start + f["经营活动产生的现金流量净额"])
        assert abs(f["五、期末现金及现金等价物余额"] - end) < 0.01, (f, end)
    out = [["现金流量表", None, None, None], [None, None, None, "会企03表"],
           ["编制单位：" + co.name, "2024年6月", None, "单位：元"], ["项        目", "行次", "本期金额", "本年累计金额"]]
    for i, item in enumerate(CF_ITEMS):
        if item.endswith("："):
            out.append([item, None, None, None])
        else:
            out.append([("　　" + item) if "、" not in item[:2] and not item.startswith("加") else item, i + 1,
                        num(m[item]), num(y[item])])
    return out, [(0, 0, 0, 3)], y


def gen_statements(folder, a, b, ex):
    now, start, m, y = statement_figures(a)
    assert abs(now["资产总计"] - now["负债和所有者权益总计"]) < 0.01
    fa = a.figures()
    num = lambda v: cents(v)  # noqa: E731
    bsr, bsm = bs_rows(a, now, start, num)
    plr, plm = pl_rows(a, m, y, num)
    cfr, cfm, cf_year = cf_rows(a, num)
    name1 = write_book(folder, "明川示例机电2024年6月财务报表.xlsx",
                       [Sheet("封面", [["财务报表"], ["编制单位：" + a.name], ["报表期间：2024年6月"]]),
                        Sheet("资产负债表", bsr, bsm), Sheet("利润表", plr, plm), Sheet("现金流量表", cfr, cfm)])
    cards = {"营业收入": wan(y["营业收入"]), "净利润": wan(y["净利润"]), "货币资金": wan(now["货币资金"]),
             "应收账款": wan(now["应收账款"]), "经营现金流": wan(cf_year["经营活动产生的现金流量净额"]),
             "毛利率": pct((y["营业收入"] - y["营业成本"]) / y["营业收入"] * 100),
             "资产负债率": pct(now["负债合计"] / now["资产总计"] * 100)}
    ex.book(name1, type="财务报表", kpi=cards, has=[a.name, "利润与现金同向"],
            why="三张表在一本书里，利润表和现金流量表本期与本年累计两列，都应取本年累计")

    # Separate books: balance sheet as BIFF8 with text numbers and "-" for zero, income statement
    # as web HTML with 本月数/本年累计数.
    text = lambda v: money(v, zero="-")  # noqa: E731
    bsr, bsm = bs_rows(a, now, start, text)
    n_bs = write_book(folder, "资产负债表2024-06.xls", Sheet("资产负债表", bsr, bsm))
    plr, plm = pl_rows(a, m, y, lambda v: money(v, zero=""), heads=("本月数", "本年累计数"))
    n_pl = write_book(folder, "利润表2024-06.xls", Sheet("利润表", plr, plm), form="html")
    ex.book([n_bs, n_pl], type="财务报表", kpi={k: v for k, v in cards.items() if k != "经营现金流"}, has=[a.name],
            why="两张表分开导出、数字是带千分位的文本、零写成“-”")
    return name1, cards


# ---------------------------------------------------------------------------------------------
# 凭证序时簿


def journal_lines(co, m1, m2):
    out = []
    for v in co.vouchers:
        if m1 <= v["date"].month <= m2:
            out.append(v)
    return out


def full_name(co, code):
    names = [co.accounts[c][0] for c in reversed(list(co.chain(code)))]
    return "_".join(names)


def gen_journals(folder, a, b, ex):
    # 1. .xlsx, June: date and 凭证字号 merged over the lines, 摘要 on the first line only, a 合计
    #    line per voucher and a grand total.
    vs = journal_lines(a, MONTH, MONTH)
    out = [["凭证序时簿", None, None, None, None, None, None, None],
           ["核算单位：" + a.name, None, None, None, "会计期间：2024年06月", None, None, None],
           ["日期", "凭证字号", "摘要", "科目编码", "科目名称", "借方金额", "贷方金额", "制单人"]]
    merges = [(0, 0, 0, 7)]
    dr_total = 0.0
    for v in vs:
        first = len(out)
        for i, (summary, code, dr, cr, _) in enumerate(v["lines"]):
            out.append([v["date"] if i == 0 else None, "记-%d" % v["no"] if i == 0 else None,
                        summary if i == 0 else None, code, full_name(a, code), dr or None, cr or None,
                        v["maker"] if i == 0 else None])
            dr_total += dr
        last = len(out) - 1
        if last > first:
            merges += [(first, 0, last, 0), (first, 1, last, 1), (first, 7, last, 7)]
        s_dr = cents(sum(l[2] for l in v["lines"]))
        out.append([None, None, "合计", None, None, s_dr, s_dr, None])
    out.append([None, None, "总计", None, None, cents(dr_total), cents(dr_total), None])
    n1 = write_book(folder, "凭证序时簿_2024年06月.xlsx", Sheet("凭证序时簿", out, merges))
    ex.book(n1, type="凭证序时簿", kpi={"凭证张数": str(len(vs)), "借方合计": wan(dr_total),
                                        "贷方合计": wan(dr_total)},
            has=["记-1", "%d-06-30" % YEAR], lacks=["1002.0", "00:00:00"],
            why="每张凭证的合计行和总计行被当成分录，借方合计翻倍")

    # 2. BIFF8 .xls, January to June: day-number dates, 凭证字 and 凭证号 in two columns, first line only,
    #    codes as floats.
    vs = journal_lines(a, 1, MONTH)
    out = [[a.name], ["凭证序时簿（2024年1期至2024年6期）"],
           ["凭证日期", "会计期间", "凭证字", "凭证号", "摘要", "科目代码", "科目名称", "借方", "贷方", "附件数"]]
    dr_total = 0.0
    for v in vs:
        for i, (summary, code, dr, cr, _) in enumerate(v["lines"]):
            first = i == 0
            out.append([Day((v["date"] - dt.date(1899, 12, 30)).days) if first else None,
                        "2024.%02d" % v["date"].month if first else None, "记" if first else None,
                        v["no"] if first else None, summary, float(code), full_name(a, code).split("_")[-1],
                        dr if dr else 0.0, cr if cr else 0.0, 1 if first else None])
            dr_total += dr
    out.append([None, None, None, None, "本期合计", None, None, cents(dr_total), cents(dr_total), None])
    n2 = write_book(folder, "序时簿2024H1.xls", Sheet("序时簿", out))
    ex.book(n2, type="凭证序时簿", kpi={"凭证张数": str(len(vs)), "借方合计": wan(dr_total),
                                        "覆盖月份": str(MONTH)},
            has=["2024-06"], lacks=["45473"], why="日期是日数、凭证号每月重排，凭证张数和月份都会错")

    # 3. Web bookkeeping, HTML .xls, June: 凭证字号 on every line, code and name in one 科目 cell with
    #    dotted codes, text numbers, a 合计 line per voucher.
    vs = journal_lines(b, MONTH, MONTH)
    out = [["凭证列表"], ["公司：" + b.name + "　　期间：2024年06期"],
           ["日期", "凭证字号", "摘要", "科目", "借方金额", "贷方金额"]]
    dr_total = 0.0
    for v in vs:
        for summary, code, dr, cr, _ in v["lines"]:
            out.append([v["date"].isoformat(), "记-%d" % v["no"], summary, dotted(code) + " " + full_name(b, code),
                        money(dr), money(cr)])
            dr_total += dr
        s_dr = cents(sum(l[2] for l in v["lines"]))
        out.append(["", "", "合计", "", money(s_dr), money(s_dr)])
    n3 = write_book(folder, "凭证列表_2024-06.xls", Sheet("凭证", out), form="html")
    ex.book(n3, type="凭证序时簿", kpi={"凭证张数": str(len(vs)), "借方合计": wan(dr_total)},
            has=[b.name, "银行存款"], why="网页记账的凭证列表每张凭证带合计行")
    return n1


# ---------------------------------------------------------------------------------------------
# 银行对账单


def bank_lines(co, code):
    """Bank lines of one account in June, in booking order: (date, in, out, party, summary)."""
    out = []
    for v in co.vouchers:
        if v["date"].month != MONTH:
            continue
        for summary, c, dr, cr, party in v["lines"]:
            if c == code:
                out.append((v["date"], dr, cr, party, summary))
    return out


def gen_banks(folder, a, b, ex):
    start = dt.date(YEAR, MONTH, 1) - dt.timedelta(days=1)
    end = dt.date(YEAR, MONTH, 30)
    rng = random.Random(7)

    def bank_case(co, code):
        lines = bank_lines(co, code)
        opening = co.balances(start)[code]
        closing = co.balances(end)[code]
        tin = cents(sum(l[1] for l in lines))
        tout = cents(sum(l[2] for l in lines))
        assert abs(opening + tin - tout - closing) < 0.01
        assert tin > 10000 and tout > 10000, (co.name, code, tin, tout)
        return lines, opening, closing, tin, tout

    def party_account(p):
        return "" if not p else "6217%012d" % (zlib.crc32(p.encode()) % 10 ** 12)

    # 1. BIFF8 .xls of a bank's corporate online banking: title rows, 交易日期 as 20240603 numbers,
    #    借方发生额/贷方发生额 from the bank's side, footer 合计 and 总笔数.
    lines, opening, closing, tin, tout = bank_case(a, "100201")
    acct = a.banks[0][2]
    out = [["对公账户交易明细"], ["账号：" + acct, None, None, "户名：" + a.name],
           ["币种：人民币", None, None, "起止日期：20240601-20240630"],
           ["交易日期", "交易时间", "凭证种类", "摘要", "借方发生额", "贷方发生额", "余额", "对方账号", "对方户名"]]
    bal = opening
    for d, inn, outt, party, summary in lines:
        bal = cents(bal + inn - outt)
        out.append([int(d.strftime("%Y%m%d")), "%02d:%02d:%02d" % (rng.randint(8, 17), rng.randint(0, 59), rng.randint(0, 59)),
                    "电子回单", summary, outt if outt else None, inn if inn else None, bal, party_account(party), party])
    out.append(["合计", None, None, None, tout, tin, None, None, None])
    out.append(["总笔数：%d" % len(lines), None, None, None, None, None, None, None, None])
    n1 = write_book(folder, "明细对账单_%s.xls" % acct.replace(" ", ""), Sheet("对账单", out))
    kpi1 = {"期间流入": wan(tin), "期间流出": wan(tout), "期末余额": wan(closing)}
    ex.book(n1, type="银行对账单", kpi=kpi1,
            has=[a.name, "2024-06", "%d 笔" % len(lines), "期初余额 %s万" % wan(opening)],
            lacks=["20240603", "总笔数", "未知"],
            why="银行的借方是钱出，合计行再算一遍流水就翻倍")

    # 2. .xlsx: 交易时间 as text with the time, 收入金额/支出金额 as text numbers, an opening-balance
    #    line, 本页合计 / 过次页 / 承前页 every 5 lines.
    lines2, opening2, closing2, tin2, tout2 = bank_case(a, "100202")
    out = [["账户明细查询"], ["户名：" + a.name, None, None, None, "账号：" + a.banks[1][2]],
           ["查询期间：2024-06-01 至 2024-06-30", None, None, None, "币种：CNY"],
           ["交易时间", "摘要", "收入金额", "支出金额", "账户余额", "对方户名", "对方账号", "备注"],
           ["2024-06-01 00:00:00", "期初余额", None, None, money(opening2), None, None, None]]
    bal = opening2
    page_in = page_out = 0.0
    for i, (d, inn, outt, party, summary) in enumerate(lines2):
        if i and i % 5 == 0:
            out.append([None, "本页合计", money(page_in), money(page_out), None, None, None, None])
            out.append([None, "过次页", None, None, money(bal), None, None, None])
            out.append([None, "承前页", None, None, money(bal), None, None, None])
            page_in = page_out = 0.0
        bal = cents(bal + inn - outt)
        page_in += inn
        page_out += outt
        out.append(["%s %02d:%02d:%02d" % (d.isoformat(), rng.randint(8, 17), rng.randint(0, 59), rng.randint(0, 59)),
                    summary, money(inn), money(outt), money(bal), party or "", party_account(party), None])
    out.append([None, "本页合计", money(page_in), money(page_out), None, None, None, None])
    out.append([None, "合计", money(tin2), money(tout2), money(closing2), None, None, None])
    n2 = write_book(folder, "建设银行一般户流水202406.xlsx", Sheet("明细", out))
    ex.book(n2, type="银行对账单", kpi={"期间流入": wan(tin2), "期间流出": wan(tout2), "期末余额": wan(closing2)},
            has=[a.name, "%d 笔" % len(lines2)], lacks=["过次页", "承前页", "未知"],
            why="期初余额行、承前页/过次页行被当成交易，流入和余额都错")

    # 3. Web bank, HTML saved as .xls: one 交易金额 with 借贷标志 (借 = money out), dates as 2024.06.03.
    lines3, opening3, closing3, tin3, tout3 = bank_case(b, "1002")
    out = [["账户交易明细"], ["账号：" + b.banks[0][2] + "　　户名：" + b.name + "　　币种：人民币"],
           ["记账日期", "借贷标志", "交易金额", "账户余额", "对方户名", "对方账号", "用途"]]
    bal = opening3
    for d, inn, outt, party, summary in lines3:
        bal = cents(bal + inn - outt)
        out.append([d.strftime("%Y.%m.%d"), "贷" if inn else "借", money(inn or outt), money(bal), party or "",
                    party_account(party), summary])
    n3 = write_book(folder, "交易明细查询.xls", Sheet("交易明细", out), form="html")
    kpi3 = {"期间流入": wan(tin3), "期间流出": wan(tout3), "期末余额": wan(closing3)}
    ex.book(n3, type="银行对账单", kpi=kpi3, has=[b.name, "%d 笔" % len(lines3)], why="借贷标志的方向读反，流入流出对调")

    # 4. .xlsx: one signed 交易金额, newest first, real dates.
    out = [["交易日", "交易金额", "联机余额", "交易类型", "对方名称", "摘要"]]
    bal = opening3
    body = []
    for d, inn, outt, party, summary in lines3:
        bal = cents(bal + inn - outt)
        body.append([d, inn if inn else -outt, bal, "转账", party or "", summary])
    out += list(reversed(body))
    n4 = write_book(folder, "%s_账务明细_20240601-20240630.xlsx" % b.name, Sheet("账务明细", out))
    ex.book(n4, type="银行对账单", kpi=kpi3, has=[b.name, "期初余额 %s万" % wan(opening3)],
            why="倒序导出时期初/期末余额对调")

    # 5. SpreadsheetML .xls: 交易金额 with a D/C flag, date-times.
    out = [["Account Statement 账户对账单"], ["账号", b.banks[0][2]], ["户名", b.name], [],
           ["交易日期", "借贷标记", "发生额", "余额", "对方户名", "附言"]]
    bal = opening3
    for d, inn, outt, party, summary in lines3:
        bal = cents(bal + inn - outt)
        out.append([dt.datetime(d.year, d.month, d.day, 9, 30), "C" if inn else "D", inn or outt, bal, party or "",
                    summary])
    n5 = write_book(folder, "statement_202406.xls", Sheet("Sheet1", out), form="xml")
    ex.book(n5, type="银行对账单", kpi=kpi3, has=[b.name], why="D/C 标志读反")

    # 6. The company's own 银行存款日记账, .xlsx: 借方 = money in, 方向 beside 余额, 上月结转 and 本日合计 /
    #    本月合计 / 本年累计 lines, the month's voucher numbers.
    out = [["银行存款日记账"], ["科目：100201 银行存款-工商银行基本户", None, None, None, None, None, "2024年6月"],
           ["日期", "凭证字号", "摘要", "对方户名", "借方", "贷方", "方向", "余额"],
           [dt.date(YEAR, MONTH, 1), None, "上月结转", None, None, None, "借", opening]]
    vno = {}
    for v in a.vouchers:
        if v["date"].month == MONTH:
            for l in v["lines"]:
                if l[1] == "100201":
                    vno.setdefault((v["date"], l[0], l[2], l[3]), "记-%d" % v["no"])
    bal = opening
    day_in = day_out = 0.0
    for i, (d, inn, outt, party, summary) in enumerate(lines):
        bal = cents(bal + inn - outt)
        day_in += inn
        day_out += outt
        out.append([d, vno.get((d, summary, inn, outt), ""), summary, party or "", inn or None, outt or None,
                    "借" if bal >= 0 else "贷", abs(bal)])
        if i + 1 == len(lines) or lines[i + 1][0] != d:
            out.append([None, None, "本日合计", None, cents(day_in), cents(day_out), "借", abs(bal)])
            day_in = day_out = 0.0
    out.append([None, None, "本月合计", None, tin, tout, "借", closing])
    ytd = a.flows(dt.date(YEAR, 1, 1), end)["100201"]
    out.append([None, None, "本年累计", None, ytd[0], ytd[1], "借", closing])
    n6 = write_book(folder, "银行存款日记账_工行基本户_2024年6月.xlsx", Sheet("日记账", out, [(0, 0, 0, 7)]))
    ex.book(n6, type="银行对账单", kpi=kpi1, has=["%d 笔" % len(lines), "期初余额 %s万" % wan(opening)],
            lacks=["未知", "「工行基本户」"], why="日记账的借方是钱进，本日合计/本月合计/本年累计再加一遍就翻几倍")
    return n1, n3


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    a, b = make_companies()
    ex = Expect(folder)
    ledger_a = gen_ledgers(folder, a, b, ex)
    stmt_a, stmt_cards = gen_statements(folder, a, b, ex)
    journal_a = gen_journals(folder, a, b, ex)
    bank_a, bank_b = gen_banks(folder, a, b, ex)

    # Combined: the same company's ledger and statements read the same revenue, cash and receivables.
    fa = a.figures()
    ex.book([ledger_a, stmt_a, journal_a, bank_a],
            kpi={"营业收入": stmt_cards["营业收入"], "货币资金": wan(fa["cash"]), "应收账款": wan(fa["ar"]),
                 "凭证张数": str(len(journal_lines(a, MONTH, MONTH)))},
            has=[a.name, "科目余额表 100201 工商银行基本户", "几本账对得上"], lacks=["1002.0", "对不上"],
            why="合并看板里同一个数各页不一致；对账单只是两个银行账户之一")
    # Company B keeps one bank account and no petty cash: the ledger's cash is the bank's closing balance.
    fb = b.figures()
    ledger_b = write_book(folder, "澄江示例商贸_科目余额表_202406.xlsx",
                          [Sheet("科目余额表", *gen_ledger_two_row(folder, b, ex)[:2])])
    ex.book([ledger_b, bank_b], kpi={"货币资金": wan(fb["cash"]), "期末余额": wan(fb["cash"])}, has=[b.name],
            why="账上的银行存款和银行对账单的期末余额应一致")
    ex.save()


if __name__ == "__main__":
    main()
