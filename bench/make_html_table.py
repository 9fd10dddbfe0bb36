#!/usr/bin/python3
"""Writes a large HTML-table export of the kind ERP systems save as ".xls", for timing the HTML
table reader: a styled header, ROWS rows of nine cells with attributes, references and Chinese text.

Usage: /usr/bin/python3 bench/make_html_table.py OUT.xls [ROWS] [gbk|utf-8]
"""
import sys


def main():
    out = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 50000
    encoding = sys.argv[3] if len(sys.argv) > 3 else "gbk"
    parts = [
        '<html><head><meta http-equiv="Content-Type" content="text/html; charset=%s">' % encoding,
        "<style>td { mso-number-format:'\\@'; }</style></head><body>\n",
        '<table border="1" cellspacing="0">\n<tr><th>日期</th><th>凭证号</th><th>客户名称</th><th>摘要</th>'
        "<th>数量</th><th>单价</th><th>金额</th><th>税额</th><th>备注</th></tr>\n",
    ]
    for i in range(rows):
        parts.append(
            '<tr><td class="d">2026-%02d-%02d</td><td>记-%05d</td><td align="left">华东贸易有限公司%d</td>'
            "<td>销售&nbsp;货款 &amp; 运费</td><td x:num>%d</td><td x:num=\"%d.5\">%d.50</td>"
            '<td style="text-align:right">&nbsp;%d,%03d.00&nbsp;</td><td>%d.17</td><td></td></tr>\n'
            % (i % 12 + 1, i % 28 + 1, i, i % 97, i % 50 + 1, i % 300, i % 300, i // 1000, i % 1000, i % 900)
        )
    parts.append("</table></body></html>\n")
    with open(out, "wb") as f:
        f.write("".join(parts).encode(encoding))


main()
