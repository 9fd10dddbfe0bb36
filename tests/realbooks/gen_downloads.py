#!/usr/bin/python3
"""Statements as an owner downloads them from online banking and payment apps, not from the
bookkeeping software: comma-separated text in GBK with the account's title lines above the table
and a 合计 line below, tab-separated text saved under ".xls", "Unicode text" (UTF-16 with tabs), and
the bills of the two big payment apps (one amount column with a 收/支 column, no balance, summary
lines above and below the table, closed trades that moved no money) — each with the figures the
owner should see, worked out here from the lines written.

Run: /usr/bin/python3 tests/realbooks/gen_downloads.py OUT_DIR (check_books.py does).
Names (company, banks, counterparties) are invented.
"""

import datetime as dt
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from forms import Expect  # noqa: E402

OUT = sys.argv[1]
rng = random.Random(20240630)
CO = "青禾示例贸易有限公司"
PARTIES = ["梧州江滨建材商行", "玉林城北装饰工程有限公司", "南宁邕江物流有限公司", "国家税务总局南宁市税务局",
           "贵港港北五金批发部"]


def wan(x):
    """One decimal of 万, as the cards print it."""
    return "%.1f" % (round(x / 10000.0 + 1e-12, 1))


def june_lines(n, opening):
    """n lines over June: (date, time, party, summary, inflow, outflow, balance after)."""
    bal = opening
    out = []
    for i in range(n):
        d = dt.date(2024, 6, 1 + i * 29 // n)
        if rng.random() < 0.45:
            amt = round(rng.uniform(2000, 60000), 2)
            bal = round(bal + amt, 2)
            out.append((d, "%02d:%02d:%02d" % (9 + i % 8, i % 60, (7 * i) % 60), rng.choice(PARTIES[:2] + PARTIES[4:]),
                        "货款", amt, 0.0, bal))
        else:
            amt = round(rng.uniform(300, 25000), 2)
            bal = round(bal - amt, 2)
            out.append((d, "%02d:%02d:%02d" % (9 + i % 8, i % 60, (7 * i) % 60), rng.choice(PARTIES[2:4]),
                        rng.choice(["运费", "缴税", "付款"]), 0.0, amt, bal))
    return out


def totals(lines):
    return sum(l[4] for l in lines), sum(l[5] for l in lines), lines[-1][6]


def write_text(name, text, encoding):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(text.encode(encoding))


ex = Expect(OUT)

# 1. A GBK .csv from a bank's web page: account title lines, separate in/out columns, amounts
#    with thousands separators in quotes, a tab before the counterparty's account number (so a
#    spreadsheet keeps it text), a 合计 line.
opening = 186000.00
lines = june_lines(36, opening)
inflow, outflow, closing = totals(lines)
rows = ["账号：6222 0210 0100 1234 567", "户名：" + CO, "币种：人民币", "起止日期：2024-06-01 至 2024-06-30", "",
        "交易日期,交易时间,摘要,收入金额,支出金额,账户余额,对方户名,对方账号"]
for d, t, party, summary, i_amt, o_amt, bal in lines:
    rows.append('%s,%s,%s,%s,%s,"%s",%s,\t6217%012d' % (
        d.isoformat(), t, summary, '"%s"' % format(i_amt, ",.2f") if i_amt else "",
        '"%s"' % format(o_amt, ",.2f") if o_amt else "", format(bal, ",.2f"), party, rng.randrange(10 ** 12)))
rows.append('合计,,,"%s","%s",,,' % (format(inflow, ",.2f"), format(outflow, ",.2f")))
write_text("交易明细_202406.csv", "\r\n".join(rows) + "\r\n", "gbk")
ex.book("交易明细_202406.csv", type="银行对账单",
        kpi={"期间流入": wan(inflow), "期间流出": wan(outflow), "净现金流": wan(inflow - outflow),
             "期末余额": wan(closing)},
        has=["已跳过 1 行合计/小计", "36 笔"], lacks=["某公司"],
        why="a bank download in CSV: the 合计 line must not double the month's flows")

# 2. Tab-separated text saved as .xls by an online bank: the bank's own view (借方 = money out),
#    8-digit dates, a footer with the line count.
opening = 52000.00
lines = june_lines(24, opening)
inflow, outflow, closing = totals(lines)
rows = ["账户明细查询", "账户名称：" + CO + "\t账号：4000 0231 0920 0012 345", "",
        "交易日期\t摘要\t借方发生额\t贷方发生额\t余额\t对方户名"]
for d, t, party, summary, i_amt, o_amt, bal in lines:
    rows.append("%s\t%s\t%s\t%s\t%.2f\t%s" % (d.strftime("%Y%m%d"), summary, "%.2f" % o_amt if o_amt else "",
                                             "%.2f" % i_amt if i_amt else "", bal, party))
rows.append("合计\t\t%.2f\t%.2f\t\t" % (outflow, inflow))
rows.append("共 %d 笔" % len(lines))
write_text("账户明细_202406.xls", "\n".join(rows) + "\n", "gbk")
ex.book("账户明细_202406.xls", type="银行对账单",
        kpi={"期间流入": wan(inflow), "期间流出": wan(outflow), "期末余额": wan(closing)},
        has=["24 笔"], lacks=["某公司", "20240603"],
        why="tab-separated text named .xls: read as a table, 借方 read as the bank's outflow")

# 3. "Unicode text" (UTF-16 with tabs) as a spreadsheet saves a statement, CRLF line ends.
opening = 8000.00
lines = june_lines(15, opening)
inflow, outflow, closing = totals(lines)
rows = ["交易日期\t收入\t支出\t余额\t对方名称\t用途"]
for d, t, party, summary, i_amt, o_amt, bal in lines:
    rows.append("%s\t%s\t%s\t%.2f\t%s\t%s" % (d.isoformat(), "%.2f" % i_amt if i_amt else "",
                                            "%.2f" % o_amt if o_amt else "", bal, party, summary))
write_text("对账单_岭溪示例五金制品有限公司_2024年6月.txt", "\ufeff" + "\r\n".join(rows) + "\r\n", "utf-16-le")
ex.book("对账单_岭溪示例五金制品有限公司_2024年6月.txt", type="银行对账单",
        kpi={"期间流入": wan(inflow), "期间流出": wan(outflow), "期末余额": wan(closing)},
        has=["岭溪示例五金制品有限公司"], lacks=["某公司"],
        why="UTF-16 text with tabs, the company only in the file name")


# 4. A payment app's bill as its CSV download (UTF-8 with a mark): a dozen summary lines above the
#    table, 交易时间 with times, 交易对方, one 金额(元) column written "¥12.00" and a 收/支 column;
#    no balance. A transfer to the change purse is neither (收/支 "/").
inflow = outflow = 0.0
bill = []
for i in range(20):
    t = dt.datetime(2024, 6, 1 + i, 9 + i % 10, (13 * i) % 60, (7 * i) % 60)
    if i % 7 == 3:
        bill.append('%s,零钱通转入,零钱通,/,/,¥%.2f,零钱,支付成功,%s\t,/,/' % (t, 500.0, "1000%016d" % i))
        continue
    if i % 2 == 0:
        amt = round(rng.uniform(80, 2600), 2)
        inflow += amt
        bill.append('%s,二维码收款,"%s",/,收入,¥%.2f,/,已收钱,%s\t,/,/' % (t, rng.choice(PARTIES[:2]), amt, "1000%016d" % i))
    else:
        amt = round(rng.uniform(20, 900), 2)
        outflow += amt
        bill.append('%s,商户消费,"%s",运费,支出,¥%.2f,零钱,支付成功,%s\t,%s\t,/' % (
            t, PARTIES[2], amt, "4200%016d" % i, "M%010d" % i))
head = ["微信支付账单明细", "微信昵称：[青禾示例贸易]", "起始时间：[2024-06-01 00:00:00] 终止时间：[2024-06-30 23:59:59]",
        "导出类型：[全部]", "导出时间：[2024-07-01 09:12:33]", "", "共%d笔记录" % len(bill),
        "收入：10笔 %.2f元" % inflow, "支出：7笔 %.2f元" % outflow, "中性交易：3笔 1500.00元", "注：",
        "1. 充值/提现/理财通购买/零钱通存取/信用卡还款等交易，将计入中性交易", "",
        "----------------------微信支付账单明细列表--------------------",
        "交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注"]
write_text("微信支付账单(20240601-20240630).csv", "\n".join(head + bill) + "\n", "utf-8-sig")
ex.book("微信支付账单(20240601-20240630).csv", type="银行对账单",
        kpi={"期间流入": wan(inflow), "期间流出": wan(outflow), "净现金流": wan(inflow - outflow), "期末余额": "—"},
        has=["%d 笔 · 表中没有余额" % sum(1 for line in bill if ",零钱通," not in line)], lacks=["·/"],
        why="a payment-app bill: 收/支 decides the direction; transfers to the change purse are no income")

# 5. The other payment app's trade record in GBK: fields padded with blanks, a trade that was
#    closed (no money moved), summary lines after the table.
inflow = outflow = 0.0
rec = []
for i in range(16):
    t = dt.datetime(2024, 6, 2 + i, 10, (11 * i) % 60, 0)
    closed = i % 5 == 4
    if i % 2 == 0:
        amt = round(rng.uniform(100, 3000), 2)
        if not closed:
            inflow += amt
        kind, side = "收入", "已收入"
        party = rng.choice(PARTIES[:2])
    else:
        amt = round(rng.uniform(30, 800), 2)
        if not closed:
            outflow += amt
        kind, side = "支出", "已支出"
        party = PARTIES[2]
    rec.append("%-24s,%-24s,%s ,%s ,%s ,%-8s,%-10s,%-18s,%-20s,%-10.2f,%-6s,%-8s,%-8s,%-8s,%-16s,%-8s," % (
        "2024%06d%014d" % (i, i), "", t, t, t, "其他", "即时到账交易", party, "货款", amt,
        kind, "交易关闭" if closed else "交易成功", "0.00", "0.00", "", "" if closed else side))
head = ["支付宝交易记录明细查询", "账号:[qinghe@example.com]", "起始日期:[2024-06-01 00:00:00]    终止日期:[2024-07-01 00:00:00]",
        "---------------------------------交易记录明细列表------------------------------------",
        "交易号                  ,商户订单号               ,交易创建时间              ,付款时间                ,"
        "最近修改时间              ,交易来源地     ,类型              ,交易对方            ,商品名称                ,"
        "金额（元）   ,收/支     ,交易状态    ,服务费（元）   ,成功退款（元）  ,备注                  ,资金状态     ,"]
foot = ["------------------------------------------------------------------------------------",
        "共%d笔记录" % len(rec), "已收入:%.2f元" % inflow, "已支出:%.2f元" % outflow, "导出时间:[2024-07-01 09:00:00]"]
write_text("支付宝交易记录_202406.csv", "\r\n".join(head + rec + foot) + "\r\n", "gbk")
ex.book("支付宝交易记录_202406.csv", type="银行对账单",
        kpi={"期间流入": wan(inflow), "期间流出": wan(outflow)},
        why="a payment-app record: closed trades moved no money, the lines after the table are no trades")

ex.save()
