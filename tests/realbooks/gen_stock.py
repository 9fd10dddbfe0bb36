#!/usr/bin/python3
"""Stock and payroll books of one invented machinery dealer, 临澄示例机电设备有限公司, June 2024,
written the way bookkeeping, warehouse and payroll software export them, with the figures an
owner should see (computed here from the same data the books hold).

Layouts imitated:
- inventory lists with money (存货余额表 .xlsx, 库存台账 BIFF8 .xls, 库存商品明细 HTML saved as
  .xls): title rows, 仓库 merged over its lines, per-warehouse 小计 and a 合计, codes stored as
  floats, 规格型号 and 计量单位 columns, zero-quantity items, text numbers with thousands commas,
  "-" for zero, footer lines;
- stock-movement summaries (收发存汇总表 .xlsx, 库存商品收发存 BIFF8 with a three-level header,
  进销存汇总表 HTML, 数量核算余额表 SpreadsheetML, a quantity-only variant): two-row headers
  (期初结存/本期入库/本期出库/期末结存 over 数量/单价/金额), 分类小计 and 类别合计 rows, a 合计,
  items that issued nothing this month;
- an inventory aging table (库龄分析表 .xlsx): buckets under a merged 库龄 header;
- quantity-only lists (产成品日报表 SpreadsheetML, 盘点表 HTML, 仓库库存 BIFF8);
- payroll (工资表 .xlsx, 工资发放表 BIFF8 with two months on two sheets, HTML bank payroll):
  two-row headers (应发工资 over its parts, 代扣款项 over the withholdings), 部门 merged over its
  people with 部门小计 rows and a 合计, 身份证号 and 银行卡号 as long digit strings, a 签字
  column, a person paid in two departments, negative adjustments.

    /usr/bin/python3 tests/realbooks/gen_stock.py OUT_DIR

Fixed seed; every name (company, people, goods) is made up.
"""

import datetime as dt
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from forms import Day, Expect, Sheet, write_book  # noqa: E402

OUT = sys.argv[1]
os.makedirs(OUT, exist_ok=True)
rng = random.Random(20240630)
CO = "临澄示例机电设备有限公司"
CO2 = "澜港示例汽配贸易有限公司"  # a second company: named only by its file names
E = Expect(OUT)
CARD = '<div class="lab">%s</div>'  # a KPI card's label, for cards that must not show


def c2y(c):
    return c / 100.0


def wan(cents):
    """A money figure as the KPI cards print it: 万元 with one decimal and thousands commas."""
    return "{:,.1f}".format(cents / 100.0 / 10000.0)


def money_text(cents):
    """A text number as some exports write them: "1,234.50", "-" for zero."""
    if cents == 0:
        return "-"
    return "{:,.2f}".format(cents / 100.0)


def qty_fmt(q):
    return "{:,.1f}".format(q)


def pct(part, whole):
    return "{:.1f}%".format(part / whole * 100.0) if whole else "—"


def title_rows(title, width, period="2024年06月", unit="单位：元"):
    rows = [[title] + [None] * (width - 1),
            ["编制单位：" + CO, None, None, "期间：" + period] + [None] * (width - 5) + [unit]]
    merges = [(0, 0, 0, width - 1)]
    return rows, merges


def footer(width, who="仓管：周晓岚"):
    return [[None] * width, ["制表人：" + who, None, None, "审核：" + "钟立群", None,
                             "打印时间：2024-07-02 09:15"] + [None] * (width - 6)]


# ------------------------------------------------------------------------------------------------
# Goods: code (a number the software stores as a float), name, model, unit, category, unit cost.
GOODS = [
    (7042, "交流接触器", "CJX2-1810", "个", "电气元件", 3850),
    (7043, "交流接触器", "CJX2-3210", "个", "电气元件", 6920),
    (7105, "热继电器", "JR36-20", "个", "电气元件", 4300),
    (7210, "中间继电器", "MY4NJ", "只", "电气元件", 1650),
    (8011, "三相异步电机", "Y2-90L-4", "台", "电机", 98000),
    (8012, "三相异步电机", "Y2-132M-4", "台", "电机", 215000),
    (8030, "减速机", "RV63-30", "台", "电机", 76500),
    (8101, "变频器", "VFD-M 2.2kW", "台", "电机", 128000),
    (9001, "深沟球轴承", "6205-2RS", "套", "五金配件", 1280),
    (9002, "深沟球轴承", "6308-2Z", "套", "五金配件", 3560),
    (9050, "同步带", "HTD 8M-1200", "条", "五金配件", 8600),
    (9120, "不锈钢螺栓", "M12×60", "kg", "五金配件", 2400),
    (9130, "密封圈", "骨架油封 40×62×8", "件", "五金配件", 350),
]
WAREHOUSE = {"电气元件": "一号仓（电气）", "电机": "二号仓（整机）", "五金配件": "三号仓（配件）"}
SLOW = {7210, 8030, 9050}        # nothing issued in June
EMPTY = {9130}                   # quantity 0 at the end of June


def movements():
    """Per item: opening, receipts, issues, closing quantities and amounts (cents), at unit cost."""
    out = []
    for code, name, model, unit, cat, cost in GOODS:
        if code in EMPTY:
            oq, iq, xq = 120, 0, 120
        else:
            oq = rng.choice([40, 60, 80, 100, 150, 200, 300]) if cost < 20000 else rng.choice([6, 8, 10, 12, 15])
            iq = 0 if code in SLOW else (rng.choice([20, 50, 100]) if cost < 20000 else rng.choice([2, 4, 5]))
            xq = 0 if code in SLOW else rng.randint(1, oq + iq - 1)
        out.append({"code": code, "name": name, "model": model, "unit": unit, "cat": cat, "cost": cost,
                    "oq": oq, "oa": oq * cost, "iq": iq, "ia": iq * cost, "xq": xq, "xa": xq * cost,
                    "cq": oq + iq - xq, "ca": (oq + iq - xq) * cost})
    return out


MOVES = movements()
CLOSE_TOTAL = sum(m["ca"] for m in MOVES)
IN_STOCK = [m for m in MOVES if m["ca"] != 0]
SLOW_AMT = sum(m["ca"] for m in MOVES if m["code"] in SLOW)


def by_cat():
    cats = []
    for m in MOVES:
        if m["cat"] not in cats:
            cats.append(m["cat"])
    return [(c, [m for m in MOVES if m["cat"] == c]) for c in cats]


# ------------------------------------------------------------------------------------------------
# Inventory list with money (存货余额表, .xlsx): warehouse merged over its lines, 小计 per warehouse,
# 合计, codes as floats, a zero-quantity line.

def inventory_list(filename, form, text_numbers=False, code_float=True, sheet_name="存货余额表"):
    head = ["仓库", "存货编码", "存货名称", "规格型号", "计量单位", "数量", "单价", "金额", "备注"]
    w = len(head)
    rows, merges = title_rows("存货余额表", w, period="2024-06-30")
    rows.append(head)
    total_q = total_a = 0
    for cat, items in by_cat():
        first = len(rows)
        sq = sa = 0
        for m in items:
            code = float(m["code"]) if code_float else str(m["code"])
            amt = m["ca"]
            if text_numbers:
                line = [None, code, m["name"], m["model"], m["unit"], "{:,}".format(m["cq"]) if m["cq"] else "-",
                        money_text(m["cost"]), money_text(amt), None]
            else:
                line = [None, code, m["name"], m["model"], m["unit"], m["cq"], c2y(m["cost"]), c2y(amt),
                        "本月无出库" if m["code"] in SLOW else None]
            rows.append(line)
            sq += m["cq"]
            sa += amt
        rows[first][0] = WAREHOUSE[cat]
        merges.append((first, 0, len(rows) - 1, 0))
        rows.append([None, None, WAREHOUSE[cat] + " 小计", None, None, sq, None,
                     money_text(sa) if text_numbers else c2y(sa), None])
        total_q += sq
        total_a += sa
    rows.append(["合  计", None, None, None, None, total_q, None, money_text(total_a) if text_numbers else c2y(total_a),
                 None])
    rows += footer(w)
    write_book(OUT, filename, Sheet(sheet_name, rows, merges), form=form)
    assert total_a == CLOSE_TOTAL
    return total_a


n = inventory_list("存货余额表_202406_%s.xlsx" % CO, "xlsx")
E.book("存货余额表_202406_%s.xlsx" % CO, type="库存表",
       kpi={"总库存占款": wan(CLOSE_TOTAL), "品类数": str(len(IN_STOCK))},
       has=[CO, "交流接触器 CJX2-1810", "交流接触器 CJX2-3210"],
       lacks=["7042.0", "「个」", "「台」", "（电气） 小计", "合  计"],
       why="小计/合计算进占款会把库存翻倍；单位当成品类会多出「个」「台」")

inventory_list("库存台账_202406.xls", "xls", text_numbers=True, sheet_name="库存台账")
E.book("库存台账_202406.xls", type="库存表",
       kpi={"总库存占款": wan(CLOSE_TOTAL), "品类数": str(len(IN_STOCK))},
       has=[CO], lacks=["7042.0", "8011.0", "合  计"],
       why="文本数字（千分位、「-」为零）读不出来，库存就成了零")

inventory_list("库存商品明细.xls", "html", code_float=False, sheet_name="库存商品明细")
E.book("库存商品明细.xls", type="库存表",
       kpi={"总库存占款": wan(CLOSE_TOTAL), "品类数": str(len(IN_STOCK))},
       has=[CO], lacks=["（电气） 小计"],
       why="HTML 导出的合并仓库单元格")


# ------------------------------------------------------------------------------------------------
# Stock-movement summary (收发存汇总表, .xlsx): two-row header over 数量/单价/金额, 分类小计 rows and
# a 合计, category merged over its items.

def movement_summary(filename, form, company_rows=True, sheet_name="收发存汇总表"):
    left = ["存货分类", "存货编码", "存货名称", "规格型号", "计量单位"]
    groups = ["期初结存", "本期入库", "本期出库", "期末结存"]
    subs = ["数量", "单价", "金额"]
    w = len(left) + len(groups) * len(subs)
    rows, merges = ([], []) if not company_rows else title_rows("收发存汇总表", w)
    if not company_rows:
        rows.append(["收发存汇总表"] + [None] * (w - 1))
        rows.append(["会计期间：2024年6月"] + [None] * (w - 1))
    h1 = len(rows)
    rows.append(left + sum([[g, None, None] for g in groups], []))
    rows.append([None] * len(left) + subs * len(groups))
    for i in range(len(left)):
        merges.append((h1, i, h1 + 1, i))
    for gi in range(len(groups)):
        c = len(left) + gi * 3
        merges.append((h1, c, h1, c + 2))

    def nums(q, a):
        return [q, c2y(a // q) if q else None, c2y(a)] if (q or a) else [None, None, None]

    tot = {"oq": 0, "oa": 0, "iq": 0, "ia": 0, "xq": 0, "xa": 0, "cq": 0, "ca": 0}
    for cat, items in by_cat():
        first = len(rows)
        sub = dict.fromkeys(tot, 0)
        for m in items:
            rows.append([None, float(m["code"]), m["name"], m["model"], m["unit"]] + nums(m["oq"], m["oa"]) +
                        nums(m["iq"], m["ia"]) + nums(m["xq"], m["xa"]) + nums(m["cq"], m["ca"]))
            for k in sub:
                sub[k] += m[k]
        rows[first][0] = cat
        merges.append((first, 0, len(rows) - 1, 0))
        rows.append(["分类小计", None, None, None, None, sub["oq"], None, c2y(sub["oa"]), sub["iq"], None,
                     c2y(sub["ia"]), sub["xq"], None, c2y(sub["xa"]), sub["cq"], None, c2y(sub["ca"])])
        for k in tot:
            tot[k] += sub[k]
    rows.append(["合计", None, None, None, None, tot["oq"], None, c2y(tot["oa"]), tot["iq"], None, c2y(tot["ia"]),
                 tot["xq"], None, c2y(tot["xa"]), tot["cq"], None, c2y(tot["ca"])])
    rows += footer(w, "会计：钟立群")
    write_book(OUT, filename, Sheet(sheet_name, rows, merges), form=form)
    return tot


SF_TOT = movement_summary("收发存汇总表_202406_%s.xlsx" % CO, "xlsx")
MOVING = [m for m in MOVES if any(m[k] for k in ("oq", "iq", "xq", "cq"))]
SLOW_N = sum(1 for m in MOVES if m["xq"] == 0 and m["cq"] != 0)
E.book("收发存汇总表_202406_%s.xlsx" % CO, type="收发存汇总表",
       kpi={"期末库存金额": wan(SF_TOT["ca"]), "本期入库": wan(SF_TOT["ia"]), "本期发出": wan(SF_TOT["xa"]),
            "品项数": str(len(MOVING)), "零发出品项": str(SLOW_N), "零发出占款": pct(SLOW_AMT, SF_TOT["ca"])},
       has=[CO, "占期末库存 " + pct(SLOW_AMT, SF_TOT["ca"]), "三相异步电机 Y2-132M-4"],
       lacks=["分类小计", "7042.0", "「个」"],
       why="分类小计算成品项会让占款和零发出品项都翻倍")

# The same company's inventory list and movement summary together: one stock figure on every tab.
E.book(["存货余额表_202406_%s.xlsx" % CO, "收发存汇总表_202406_%s.xlsx" % CO], type="收发存汇总表",
       kpi={"库存占款": wan(CLOSE_TOTAL), "总库存占款": wan(CLOSE_TOTAL), "期末库存金额": wan(CLOSE_TOTAL)},
       has=[CO], lacks=["7042.0"],
       why="总览、库存页和收发存页的库存数各说各的，老板不知道信哪个")

# Company named by its file name only (no 编制单位 row).
movement_summary("收发存汇总表_202406_%s.xlsx" % CO2, "xlsx", company_rows=False)
E.book("收发存汇总表_202406_%s.xlsx" % CO2, type="收发存汇总表",
       kpi={"期末库存金额": wan(SF_TOT["ca"])}, has=[CO2],
       why="没有标题行的公司名只在文件名里")


# ------------------------------------------------------------------------------------------------
# 进销存汇总表 as an HTML table saved as .xls: one header row, text numbers, "-" for zero, 合计.

def jxc_html(filename):
    head = ["商品编号", "商品名称", "规格", "单位", "期初数量", "期初金额", "进货数量", "进货金额",
            "销售数量", "销售成本", "期末数量", "期末金额"]
    rows = [[CO + " 进销存汇总表"] + [None] * 11, ["日期：2024-06-01 至 2024-06-30"] + [None] * 11, head]
    merges = [(0, 0, 0, 11), (1, 0, 1, 11)]
    tot = dict.fromkeys(("oq", "oa", "iq", "ia", "xq", "xa", "cq", "ca"), 0)
    for m in MOVES:
        rows.append([str(m["code"]), m["name"], m["model"], m["unit"],
                     str(m["oq"]) if m["oq"] else "-", money_text(m["oa"]),
                     str(m["iq"]) if m["iq"] else "-", money_text(m["ia"]),
                     str(m["xq"]) if m["xq"] else "-", money_text(m["xa"]),
                     str(m["cq"]) if m["cq"] else "-", money_text(m["ca"])])
        for k in tot:
            tot[k] += m[k]
    rows.append(["合计", None, None, None, str(tot["oq"]), money_text(tot["oa"]), str(tot["iq"]),
                 money_text(tot["ia"]), str(tot["xq"]), money_text(tot["xa"]), str(tot["cq"]), money_text(tot["ca"])])
    rows.append(["共 %d 条记录" % len(MOVES)] + [None] * 11)
    write_book(OUT, filename, Sheet("进销存汇总表", rows, merges), form="html")
    return tot


JXC = jxc_html("进销存汇总表_202406.xls")
E.book("进销存汇总表_202406.xls", type="收发存汇总表",
       kpi={"期末库存金额": wan(JXC["ca"]), "本期发出": wan(JXC["xa"]), "品项数": str(len(MOVING)),
            "零发出品项": str(SLOW_N)},
       has=[CO], lacks=["共 13 条记录", "毛利"],
       why="进销存表当成销售明细会把出库成本算成营收")


# ------------------------------------------------------------------------------------------------
# 库存商品收发存 (BIFF8 .xls) with a three-level header: 本期收入 over 采购入库/其他入库 over 数量/金额.

def three_level(filename):
    left = ["存货编码", "存货名称", "计量单位"]
    w = len(left) + 2 + 4 + 4 + 2
    rows, merges = title_rows("库存商品收发存汇总表", w)
    h = len(rows)
    r1 = left + ["期初结存", None, "本期收入", None, None, None, "本期发出", None, None, None, "期末结存", None]
    r2 = [None] * 3 + [None, None, "采购入库", None, "其他入库", None, "销售出库", None, "其他出库", None, None, None]
    r3 = [None] * 3 + ["数量", "金额"] * 6
    rows += [r1, r2, r3]
    for i in range(3):
        merges.append((h, i, h + 2, i))
    merges += [(h, 3, h + 1, 4), (h, 5, h, 8), (h, 9, h, 12), (h, 13, h + 1, 14),
               (h + 1, 5, h + 1, 6), (h + 1, 7, h + 1, 8), (h + 1, 9, h + 1, 10), (h + 1, 11, h + 1, 12)]
    tot = [0] * 12
    for m in MOVES:
        other_in = m["iq"] // 4
        other_out = m["xq"] // 5
        vals = [m["oq"], m["oa"], m["iq"] - other_in, (m["iq"] - other_in) * m["cost"], other_in,
                other_in * m["cost"], m["xq"] - other_out, (m["xq"] - other_out) * m["cost"], other_out,
                other_out * m["cost"], m["cq"], m["ca"]]
        rows.append([float(m["code"]), m["name"] + " " + m["model"], m["unit"]] +
                    [v if i % 2 == 0 else c2y(v) for i, v in enumerate(vals)])
        tot = [a + b for a, b in zip(tot, vals)]
    rows.append(["合计", None, None] + [v if i % 2 == 0 else c2y(v) for i, v in enumerate(tot)])
    rows += footer(w, "会计：钟立群")
    write_book(OUT, filename, Sheet("库存商品", rows, merges), form="xls")


three_level("库存商品收发存_202406.xls")
E.book("库存商品收发存_202406.xls", type="收发存汇总表",
       kpi={"期末库存金额": wan(CLOSE_TOTAL), "本期入库": wan(SF_TOT["ia"]), "本期发出": wan(SF_TOT["xa"]),
            "品项数": str(len(MOVING)), "零发出品项": str(SLOW_N)},
       has=[CO], lacks=["7042.0"],
       why="三层表头只读两层时，入库出库只剩一个子项")


# ------------------------------------------------------------------------------------------------
# 数量核算余额表 (SpreadsheetML saved as .xls): the stock account with its items as sub-accounts,
# 期初余额/本期借方/本期贷方/期末余额 over 数量/金额; the parent account line sums its children.

def quantity_balance(filename):
    head1 = ["科目编码", "科目名称", "计量单位", "期初余额", None, "本期借方", None, "本期贷方", None, "期末余额", None]
    head2 = [None, None, None] + ["数量", "金额"] * 4
    rows, merges = title_rows("数量金额余额表", 11)
    h = len(rows)
    rows += [head1, head2]
    merges += [(h, 0, h + 1, 0), (h, 1, h + 1, 1), (h, 2, h + 1, 2),
               (h, 3, h, 4), (h, 5, h, 6), (h, 7, h, 8), (h, 9, h, 10)]
    keys = ("oq", "oa", "iq", "ia", "xq", "xa", "cq", "ca")
    tot = {k: sum(m[k] for m in MOVES) for k in keys}

    def line(code, name, unit, d):
        return [code, name, unit] + [d[k] if i % 2 == 0 else c2y(d[k]) for i, k in enumerate(keys)]

    rows.append(line("1405", "库存商品", None, tot))
    for i, m in enumerate(MOVES):
        rows.append(line("1405%03d" % (i + 1), m["name"] + "（" + m["model"] + "）", m["unit"], m))
    rows.append(["合计", None, None] + [tot[k] if i % 2 == 0 else c2y(tot[k]) for i, k in enumerate(keys)])
    write_book(OUT, filename, Sheet("数量金额余额表", rows, merges), form="xml")


quantity_balance("数量核算余额表_202406.xls")
E.book("数量核算余额表_202406.xls", type="收发存汇总表",
       kpi={"期末库存金额": wan(CLOSE_TOTAL), "品项数": str(len(MOVING)), "零发出品项": str(SLOW_N)},
       has=[CO], lacks=["「库存商品」"],
       why="一级科目那一行是下级明细之和，算成一个品项会把库存翻倍")


# ------------------------------------------------------------------------------------------------
# Quantity-only movement summary (BIFF8): 数量 only under each group.

def quantity_movements(filename):
    head = ["物料编码", "物料名称", "规格型号", "单位", "期初数量", "入库数量", "出库数量", "结存数量", "备注"]
    rows, merges = title_rows("收发存汇总表（数量）", 9, unit="单位：数量")
    rows.append(head)
    for m in MOVES:
        rows.append([float(m["code"]), m["name"], m["model"], m["unit"], m["oq"], m["iq"], m["xq"], m["cq"], None])
    rows.append(["合计", None, None, None] + [sum(m[k] for m in MOVES) for k in ("oq", "iq", "xq", "cq")] + [None])
    rows += footer(9)
    write_book(OUT, filename, Sheet("Sheet1", rows, merges), form="xls")


quantity_movements("收发存汇总表_数量_202406.xls")
E.book("收发存汇总表_数量_202406.xls", type="收发存汇总表",
       kpi={"期末结存数量": qty_fmt(sum(m["cq"] for m in MOVES)), "品项数": str(len(MOVING)),
            "零发出品项": str(SLOW_N)},
       lacks=[CARD % "期末库存金额", CARD % "本期周转", CARD % "本期入库", "周转偏慢", "7042.0"],
       why="只有数量的表不该冒出金额结论")


# ------------------------------------------------------------------------------------------------
# Inventory aging (库龄分析表, .xlsx): buckets under a merged 库龄 header, 数量 and 金额 per bucket.

AGE_BUCKETS = ["30天以内", "31-60天", "61-90天", "91-180天", "180天以上"]


def aging(filename):
    left = ["存货编码", "存货名称", "规格型号", "计量单位", "结存数量", "结存金额"]
    w = len(left) + 2 * len(AGE_BUCKETS)
    rows, merges = title_rows("库龄分析表", w, period="截止日期：2024-06-30")
    h = len(rows)
    rows.append(left + ["库龄"] + [None] * (2 * len(AGE_BUCKETS) - 1))
    rows.append([None] * len(left) + sum([[b, None] for b in AGE_BUCKETS], []))
    rows.append([None] * len(left) + ["数量", "金额"] * len(AGE_BUCKETS))
    for i in range(len(left)):
        merges.append((h, i, h + 2, i))
    merges.append((h, len(left), h, w - 1))
    for bi in range(len(AGE_BUCKETS)):
        c = len(left) + 2 * bi
        merges.append((h + 1, c, h + 1, c + 1))
    over60 = 0
    tot = [0] * (2 + 2 * len(AGE_BUCKETS))
    for m in IN_STOCK:
        q = m["cq"]
        # slow movers sit in the old buckets, the rest mostly young
        weights = [0, 0, 1, 2, 3] if m["code"] in SLOW else [5, 3, 1, 0, 0]
        split = [0] * len(AGE_BUCKETS)
        for _ in range(q):
            split[rng.choices(range(len(AGE_BUCKETS)), weights)[0]] += 1
        cells = []
        vals = [q, m["ca"]]
        for s in split:
            cells += [s if s else None, c2y(s * m["cost"]) if s else None]
            vals += [s, s * m["cost"]]
        over60 += sum(s * m["cost"] for s in split[2:])
        rows.append([float(m["code"]), m["name"], m["model"], m["unit"], q, c2y(m["ca"])] + cells)
        tot = [a + b for a, b in zip(tot, vals)]
    rows.append(["合计", None, None, None] + [v if i % 2 == 0 else c2y(v) for i, v in enumerate(tot)])
    write_book(OUT, filename, Sheet("库龄分析", rows, merges), form="xlsx")
    return over60


OVER60 = aging("库龄分析表_20240630_%s.xlsx" % CO)
E.book("库龄分析表_20240630_%s.xlsx" % CO, type="库存表",
       kpi={"总库存占款": wan(CLOSE_TOTAL), "品类数": str(len(IN_STOCK)), "库龄60天+": wan(OVER60),
            "60天+占比": pct(OVER60, CLOSE_TOTAL)},
       has=[CO], lacks=["7042.0"],
       why="库龄段读不出来就会把全部库存都算成 60 天以上")


# ------------------------------------------------------------------------------------------------
# Quantity-only lists: 产成品日报表 (SpreadsheetML), 盘点表 (HTML), 仓库库存 (BIFF8).

def daily_finished(filename):
    head = ["产品编码", "产品名称", "规格型号", "单位", "库存数量", "备注"]
    rows = [[CO + "产成品日报表"] + [None] * 5, ["日期：2024年6月30日"] + [None] * 5, head]
    merges = [(0, 0, 0, 5)]
    for m in MOVES:
        rows.append([str(m["code"]), m["name"], m["model"], m["unit"], m["cq"], "待检" if m["code"] == 8101 else None])
    rows.append(["合计", None, None, None, sum(m["cq"] for m in MOVES), None])
    write_book(OUT, filename, Sheet("日报", rows, merges), form="xml")


daily_finished("产成品日报表_20240630.xls")
QTY_ITEMS = [m for m in MOVES if m["cq"]]
E.book("产成品日报表_20240630.xls", type="库存表",
       kpi={"品项数": str(len(QTY_ITEMS)), "结存数量合计": qty_fmt(sum(m["cq"] for m in MOVES))},
       has=[CO, "交流接触器"], lacks=[CARD % "总库存占款", CARD % "库存占款", "「个」", "「台」"],
       why="只有数量的日报表不能给出占款")


def stocktake(filename):
    head = ["序号", "存货编码", "存货名称", "规格型号", "计量单位", "账面数量", "实盘数量", "盈亏数量", "盈亏原因"]
    rows = [["%s 2024年6月盘点表" % CO] + [None] * 8, ["盘点仓库：全部    盘点日期：2024.06.30"] + [None] * 8, head]
    merges = [(0, 0, 0, 8), (1, 0, 1, 8)]
    book = real = 0
    for i, m in enumerate(MOVES):
        diff = -2 if m["code"] == 9120 else (1 if m["code"] == 9001 else 0)
        rows.append([str(i + 1), str(m["code"]), m["name"], m["model"], m["unit"], str(m["cq"]), str(m["cq"] + diff),
                     str(diff) if diff else "0", "损耗" if diff < 0 else None])
        book += m["cq"]
        real += m["cq"] + diff
    rows.append(["合计", None, None, None, None, str(book), str(real), str(real - book), None])
    rows.append(["盘点人：周晓岚", None, None, "监盘人：钟立群"] + [None] * 5)
    write_book(OUT, filename, Sheet("盘点表", rows, merges), form="html")
    return book, real


BOOK_Q, REAL_Q = stocktake("盘点表_20240630.xls")
E.book("盘点表_20240630.xls", type="库存表",
       kpi={"品项数": str(len(QTY_ITEMS)), "结存数量合计": qty_fmt(REAL_Q)},
       has=["交流接触器"], lacks=[CARD % "总库存占款", CARD % "库存占款", "占款集中"],
       why="盘点表只有数量；库存是实盘数，不是账面数")


def warehouse_stock(filename):
    head = ["仓库", "物料编码", "物料名称", "规格", "单位", "库存数量"]
    rows = [["仓库库存查询"] + [None] * 5, head]
    merges = [(0, 0, 0, 5)]
    for cat, items in by_cat():
        first = len(rows)
        for m in items:
            rows.append([None, float(m["code"]), m["name"], m["model"], m["unit"], m["cq"]])
        rows[first][0] = WAREHOUSE[cat]
        merges.append((first, 0, len(rows) - 1, 0))
        rows.append([None, None, None, None, "小计", sum(m["cq"] for m in items)])
    rows.append(["总计", None, None, None, None, sum(m["cq"] for m in MOVES)])
    write_book(OUT, filename, Sheet("库存", rows, merges), form="xls")


warehouse_stock("仓库库存_%s.xls" % CO)
E.book("仓库库存_%s.xls" % CO, type="库存表",
       kpi={"品项数": str(len(QTY_ITEMS)), "结存数量合计": qty_fmt(sum(m["cq"] for m in MOVES))},
       has=[CO], lacks=[CARD % "总库存占款", "7042.0", 'title="小计"'],
       why="小计行的数量算进结存会翻倍")


# ------------------------------------------------------------------------------------------------
# Payroll.
DEPTS = [("行政部", ["沈若溪", "顾明哲", "潘思远"]), ("销售部", ["韦嘉树", "葛一鸣", "骆晴川", "邝子墨"]),
         ("生产部", ["盛远航", "祁文澜", "卜海川", "岑立夏", "甘知秋"]), ("售后部", ["韦嘉树", "房书阅"])]
# 韦嘉树 sells and also takes after-sales shifts: two lines, one person.


def ident(name, i):
    rnd = random.Random(name)
    body = "44%04d19%02d%02d%02d%03d" % (rnd.randint(100, 2000), rnd.randint(70, 99), rnd.randint(1, 12),
                                          rnd.randint(1, 28), rnd.randint(100, 999))
    return body + rnd.choice("0123456789X")


def card(name):
    rnd = random.Random("卡" + name)
    return "6222" + "".join(str(rnd.randint(0, 9)) for _ in range(15))


def tax_of(taxable):
    """Monthly withholding on (gross − social − 5000), cents, simplified three brackets."""
    t = max(0, taxable - 500000)
    if t <= 300000:
        return t * 3 // 100
    if t <= 1200000:
        return t * 10 // 100 - 21000
    return t * 20 // 100 - 141000


def pay_lines(month):
    rnd = random.Random(month)
    lines = []
    for dept, names in DEPTS:
        for name in names:
            part_time = dept == "售后部" and name == "韦嘉树"
            basic = 0 if part_time else rnd.choice([450000, 520000, 600000, 680000])
            post = 0 if part_time else rnd.choice([50000, 80000, 120000])
            perf = rnd.choice([0, 30000, 60000, 90000])
            over = 120000 if part_time else rnd.choice([0, 0, 20000, 45000])
            if name == "葛一鸣" and month == 6:
                perf = -30000  # a clawback of May's overpaid bonus
            gross = basic + post + perf + over
            base = 0 if part_time else basic
            pension, medical, unemp, fund = base * 8 // 100, base * 2 // 100, base // 200, base * 7 // 100
            social = pension + medical + unemp + fund
            tax = tax_of(gross - social)
            lines.append({"dept": dept, "name": name, "id": ident(name, 0), "card": card(name),
                          "parts": [basic, post, perf, over], "gross": gross,
                          "ded": [pension, medical, unemp, fund, tax], "net": gross - social - tax})
    return lines


def payroll_sheet(month, lines, text_money=False):
    head1 = ["序号", "部门", "姓名", "身份证号", "银行卡号", "应发工资", None, None, None, None,
             "代扣款项", None, None, None, None, None, "实发工资", "签字"]
    head2 = [None] * 5 + ["基本工资", "岗位工资", "绩效", "加班费", "应发合计",
                          "养老保险", "医疗保险", "失业保险", "住房公积金", "个人所得税", "扣款合计", None, None]
    w = len(head1)
    rows = [["%s 2024年%d月工资表" % (CO, month)] + [None] * (w - 1),
            ["所属期间：2024年%02d月" % month] + [None] * (w - 2) + ["单位：元"]]
    merges = [(0, 0, 0, w - 1)]
    h = len(rows)
    rows += [head1, head2]
    for c in (0, 1, 2, 3, 4, 16, 17):
        merges.append((h, c, h + 1, c))
    merges += [(h, 5, h, 9), (h, 10, h, 15)]

    def m(c):
        return money_text(c) if text_money else c2y(c)

    seq = 0
    tot = [0] * 12
    for dept, _ in DEPTS:
        first = len(rows)
        sub = [0] * 12
        for ln in [x for x in lines if x["dept"] == dept]:
            seq += 1
            vals = ln["parts"] + [ln["gross"]] + ln["ded"] + [sum(ln["ded"]), ln["net"]]
            rows.append([seq, None, ln["name"], ln["id"], ln["card"]] + [m(v) for v in vals] + [None])
            sub = [a + b for a, b in zip(sub, vals)]
        rows[first][1] = dept
        merges.append((first, 1, len(rows) - 1, 1))
        rows.append([None, None, dept + "小计", None, None] + [m(v) for v in sub] + [None])
        tot = [a + b for a, b in zip(tot, sub)]
    rows.append(["合计", None, None, None, None] + [m(v) for v in tot] + [None])
    rows.append(["制表：钟立群", None, None, "审核：沈若溪", None, None, None, None, "批准："] + [None] * (w - 9))
    return Sheet("%d月" % month, rows, merges), tot


def pay_figures(lines):
    people = {ln["id"] for ln in lines}
    gross = sum(ln["gross"] for ln in lines)
    net = sum(ln["net"] for ln in lines)
    tax = sum(ln["ded"][4] for ln in lines)
    ded = sum(sum(ln["ded"]) for ln in lines)
    return len(people), gross, net, tax, ded


JUNE = pay_lines(6)
sheet6, _ = payroll_sheet(6, JUNE)
write_book(OUT, "工资表_202406_%s.xlsx" % CO, sheet6, form="xlsx")
N6, G6, NET6, TAX6, DED6 = pay_figures(JUNE)
TAX6_YUAN = "{:,.0f}".format(TAX6 / 100.0)  # the tax card is in whole yuan
E.book("工资表_202406_%s.xlsx" % CO, type="工资表",
       kpi={"在册人数": str(N6), "应发合计": wan(G6), "实发合计": wan(NET6), "代扣合计": wan(DED6),
            "代扣个税": TAX6_YUAN},
       has=[CO, "沈若溪"], lacks=["E+17", "E+18", "行政部小计", "4.4"],
       why="部门小计当成人会让人数和工资翻倍；身份证号成了科学计数")

# Two months on two sheets (May first, as the software appends), BIFF8.
MAY = pay_lines(5)
sheet5, _ = payroll_sheet(5, MAY)
write_book(OUT, "工资发放表_2024年5-6月.xls", [sheet5, payroll_sheet(6, JUNE)[0]], form="xls")
E.book("工资发放表_2024年5-6月.xls", type="工资表",
       kpi={"在册人数": str(N6), "应发合计": wan(G6), "实发合计": wan(NET6)},
       has=[CO], lacks=["E+17", "部小计"],
       why="两个月的表只该看最近的一个月，不能两个月加在一起")

# A bank payroll file as an HTML table, money as text.
sheet_h, _ = payroll_sheet(6, JUNE, text_money=True)
write_book(OUT, "工资发放明细_202406.xls", sheet_h, form="html")
E.book("工资发放明细_202406.xls", type="工资表",
       kpi={"在册人数": str(N6), "应发合计": wan(G6)},
       has=[CO], lacks=["E+17"],
       why="文本金额读不出来，工资就成了零")

# Payroll from a small HR tool as SpreadsheetML: one header row, 身份证号 written as a number where
# it has no X (the tool's own habit), 工号, a back-pay line for one person in 售后部.
def payroll_flat(filename):
    head = ["工号", "姓名", "部门", "身份证号", "银行卡号", "基本工资", "岗位工资", "绩效", "加班费", "应发工资",
            "养老保险", "医疗保险", "失业保险", "住房公积金", "个人所得税", "实发工资", "备注"]
    rows = [["%s工资发放表（2024年6月）" % CO] + [None] * 16, head]
    merges = [(0, 0, 0, 16)]
    ids = {}
    for n, ln in enumerate(JUNE):
        if ln["name"] not in ids:
            ids[ln["name"]] = "LC%03d" % (len(ids) + 1)
        idv = ln["id"] if ln["id"].endswith("X") else int(ln["id"])
        rows.append([ids[ln["name"]], ln["name"], ln["dept"], idv, ln["card"]] + [c2y(v) for v in ln["parts"]] +
                    [c2y(ln["gross"])] + [c2y(v) for v in ln["ded"]] + [c2y(ln["net"]),
                                                                          "补发加班" if ln["dept"] == "售后部" else None])
    rows.append([None, "合计", None, None, None] + [c2y(sum(ln["parts"][i] for ln in JUNE)) for i in range(4)] +
                [c2y(G6)] + [c2y(sum(ln["ded"][i] for ln in JUNE)) for i in range(5)] + [c2y(NET6), None])
    write_book(OUT, filename, Sheet("工资", rows, merges), form="xml")


payroll_flat("工资发放表_202406_HR.xls")
E.book("工资发放表_202406_HR.xls", type="工资表",
       kpi={"在册人数": str(N6), "应发合计": wan(G6), "实发合计": wan(NET6), "代扣个税": TAX6_YUAN},
       has=[CO], lacks=["E+17", "E+1"],
       why="身份证号存成数字时同一个人也只算一次")


# A quantity-only movement summary with a two-row header (期初/入库/出库/结存 over 数量), HTML.
def quantity_two_row(filename):
    groups = ["期初", "入库", "出库", "结存"]
    rows = [["收发存汇总表"] + [None] * 7, ["存货编码", "存货名称", "规格型号", "计量单位"] + groups,
            [None] * 4 + ["数量"] * 4]
    merges = [(0, 0, 0, 7)] + [(1, c, 2, c) for c in range(4)]
    for m in MOVES:
        rows.append([str(m["code"]), m["name"], m["model"], m["unit"], m["oq"], m["iq"], m["xq"], m["cq"]])
    rows.append(["合计", None, None, None] + [sum(m[k] for m in MOVES) for k in ("oq", "iq", "xq", "cq")])
    write_book(OUT, filename, Sheet("收发存", rows, merges), form="html")


quantity_two_row("收发存汇总表_数量_%s.xls" % CO)
E.book("收发存汇总表_数量_%s.xls" % CO, type="收发存汇总表",
       kpi={"期末结存数量": qty_fmt(sum(m["cq"] for m in MOVES)), "本期入库数量": qty_fmt(sum(m["iq"] for m in MOVES)),
            "零发出品项": str(SLOW_N)},
       has=[CO], lacks=[CARD % "期末库存金额", "「个」"],
       why="两行表头只有数量时不能冒出金额")

E.save()
