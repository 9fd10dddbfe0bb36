"""Writes one table-shaped book in any of the five file forms real software exports, and records
what an owner should see in it.

A book is a list of sheets; a sheet is a name, its rows (lists of cells) and its merged ranges.
A cell is None (empty), str (text, also text numbers like "1,234.50"), int/float (a number),
datetime.date/datetime (a date: a dated number in .xlsx/.xls, ISO text elsewhere), or Day(n)
(a bare day number, as older software writes dates). Merged ranges are (first_row, first_col,
last_row, last_col), zero-based and inclusive; only the top-left cell of a range holds a value.

Forms: "xlsx" (xlsxwriter), "xls" (BIFF8 through xlwt), "html" (an HTML table saved as .xls, GBK
unless told otherwise), "xml" (SpreadsheetML 2003), "csv" (first sheet only, GBK unless told
otherwise; merged cells are written the way a CSV export flattens them: value in the first cell).

Generators import this module, write their books into the folder given on their command line and
end with `Expect.save()`, which writes expect.json for tests/realbooks/check_books.py.
"""

import datetime as dt
import html
import json
import os
from xml.sax.saxutils import escape as xml_escape

import xlsxwriter
import xlwt


class Day(int):
    """A date written as its bare 1900-system day number (45474 is 2024-07-01)."""


EPOCH = dt.date(1899, 12, 30)


def day_number(d):
    return (d - EPOCH).days


class Sheet:
    def __init__(self, name, rows, merges=()):
        self.name = name
        self.rows = rows
        self.merges = list(merges)


def _iso(v):
    if isinstance(v, dt.datetime):
        return v.strftime("%Y-%m-%d %H:%M:%S") if (v.hour or v.minute or v.second) else v.strftime("%Y-%m-%d")
    return v.strftime("%Y-%m-%d")


def _text(v):
    if v is None:
        return ""
    if isinstance(v, (dt.date, dt.datetime)):
        return _iso(v)
    if isinstance(v, float):
        return repr(v) if v != int(v) else "%d" % int(v) if abs(v) < 1e15 else repr(v)
    return str(v)


def _merge_at(sheet):
    """Top-left cell → (rows, cols) spans; covered cells → None."""
    tops, covered = {}, set()
    for r1, c1, r2, c2 in sheet.merges:
        tops[(r1, c1)] = (r2 - r1 + 1, c2 - c1 + 1)
        for r in range(r1, r2 + 1):
            for c in range(c1, c2 + 1):
                if (r, c) != (r1, c1):
                    covered.add((r, c))
    return tops, covered


def _write_xlsx(path, sheets):
    wb = xlsxwriter.Workbook(path, {"strings_to_numbers": False, "strings_to_formulas": False})
    date_f = wb.add_format({"num_format": "yyyy-mm-dd"})
    time_f = wb.add_format({"num_format": "yyyy-mm-dd hh:mm:ss"})
    money_f = wb.add_format({"num_format": "#,##0.00"})
    for s in sheets:
        ws = wb.add_worksheet(s.name)
        tops, covered = _merge_at(s)
        for r, row in enumerate(s.rows):
            for c, v in enumerate(row):
                if (r, c) in covered:
                    continue
                span = tops.get((r, c))
                if span and span != (1, 1):
                    fmt = date_f if isinstance(v, dt.date) else None
                    ws.merge_range(r, c, r + span[0] - 1, c + span[1] - 1,
                                   "" if v is None else (_iso(v) if isinstance(v, dt.date) else v), fmt)
                    if isinstance(v, dt.date):  # merge_range writes text; keep the date a number
                        ws.write_datetime(r, c, v if isinstance(v, dt.datetime) else
                                          dt.datetime.combine(v, dt.time()), date_f)
                    continue
                if v is None:
                    continue
                if isinstance(v, dt.datetime):
                    ws.write_datetime(r, c, v, time_f if (v.hour or v.minute) else date_f)
                elif isinstance(v, dt.date):
                    ws.write_datetime(r, c, dt.datetime.combine(v, dt.time()), date_f)
                elif isinstance(v, Day):
                    ws.write_number(r, c, int(v))
                elif isinstance(v, float):
                    ws.write_number(r, c, v, money_f)
                elif isinstance(v, int):
                    ws.write_number(r, c, v)
                else:
                    ws.write_string(r, c, v)
    wb.close()


def _write_xls(path, sheets):
    wb = xlwt.Workbook(encoding="utf-8")
    date_s = xlwt.easyxf(num_format_str="YYYY-MM-DD")
    time_s = xlwt.easyxf(num_format_str="YYYY-MM-DD HH:MM:SS")
    money_s = xlwt.easyxf(num_format_str="#,##0.00")
    plain = xlwt.easyxf("")
    for s in sheets:
        ws = wb.add_sheet(s.name, cell_overwrite_ok=True)
        tops, covered = _merge_at(s)
        for r, row in enumerate(s.rows):
            for c, v in enumerate(row):
                if (r, c) in covered:
                    continue
                style = plain
                if isinstance(v, dt.datetime):
                    style = time_s if (v.hour or v.minute) else date_s
                elif isinstance(v, dt.date):
                    style = date_s
                elif isinstance(v, float):
                    style = money_s
                val = int(v) if isinstance(v, Day) else ("" if v is None else v)
                span = tops.get((r, c))
                if span and span != (1, 1):
                    ws.write_merge(r, r + span[0] - 1, c, c + span[1] - 1, val, style)
                elif v is not None:
                    ws.write(r, c, val, style)
    wb.save(path)


def _write_html(path, sheets, encoding):
    charset = {"gbk": "gb2312", "gb18030": "gb18030"}.get(encoding, encoding)
    out = ['<html xmlns:x="urn:schemas-microsoft-com:office:excel"><head>'
           '<meta http-equiv="Content-Type" content="text/html; charset=%s"></head><body>' % charset]
    for s in sheets:
        tops, covered = _merge_at(s)
        out.append('<table border="1">')
        for r, row in enumerate(s.rows):
            out.append("<tr>")
            for c, v in enumerate(row):
                if (r, c) in covered:
                    continue
                span = tops.get((r, c), (1, 1))
                attrs = ""
                if span[0] > 1:
                    attrs += ' rowspan="%d"' % span[0]
                if span[1] > 1:
                    attrs += ' colspan="%d"' % span[1]
                text = html.escape(_text(v))
                out.append("<td%s>%s</td>" % (attrs, text if text else "&nbsp;"))
            out.append("</tr>")
        out.append("</table>")
    out.append("</body></html>")
    with open(path, "wb") as f:
        f.write("\n".join(out).encode(encoding, errors="strict"))


def _write_xml(path, sheets):
    out = ['<?xml version="1.0" encoding="UTF-8"?>', '<?mso-application progid="Excel.Sheet"?>',
           '<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet" '
           'xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet">',
           '<Styles><Style ss:ID="d"><NumberFormat ss:Format="yyyy\\-mm\\-dd"/></Style></Styles>']
    for s in sheets:
        tops, covered = _merge_at(s)
        out.append('<Worksheet ss:Name="%s"><Table>' % xml_escape(s.name, {'"': "&quot;"}))
        for r, row in enumerate(s.rows):
            out.append("<Row>")
            skipped = False
            for c, v in enumerate(row):
                if (r, c) in covered:
                    skipped = True
                    continue
                span = tops.get((r, c), (1, 1))
                attrs = ' ss:Index="%d"' % (c + 1) if skipped else ""
                skipped = False
                if span[1] > 1:
                    attrs += ' ss:MergeAcross="%d"' % (span[1] - 1)
                if span[0] > 1:
                    attrs += ' ss:MergeDown="%d"' % (span[0] - 1)
                if v is None:
                    out.append("<Cell%s/>" % attrs)
                elif isinstance(v, (dt.date, dt.datetime)):
                    stamp = (v if isinstance(v, dt.datetime) else dt.datetime.combine(v, dt.time()))
                    out.append('<Cell%s ss:StyleID="d"><Data ss:Type="DateTime">%s</Data></Cell>'
                               % (attrs, stamp.strftime("%Y-%m-%dT%H:%M:%S.000")))
                elif isinstance(v, (int, float)):
                    out.append('<Cell%s><Data ss:Type="Number">%s</Data></Cell>' % (attrs, _text(v)))
                else:
                    out.append('<Cell%s><Data ss:Type="String">%s</Data></Cell>' % (attrs, xml_escape(v)))
            out.append("</Row>")
        out.append("</Table></Worksheet>")
    out.append("</Workbook>")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out))


def _write_csv(path, sheets, encoding):
    import csv
    import io
    buf = io.StringIO()
    w = csv.writer(buf, lineterminator="\r\n")
    for row in sheets[0].rows:
        w.writerow([_text(v) for v in row])
    with open(path, "wb") as f:
        f.write(buf.getvalue().encode(encoding))


def write_book(folder, filename, sheets, form=None, encoding="gbk"):
    """Writes sheets as FILENAME in FOLDER; the form follows the extension unless given
    ("html" and "xml" books are usually named .xls by the software that writes them)."""
    if isinstance(sheets, Sheet):
        sheets = [sheets]
    path = os.path.join(folder, filename)
    form = form or os.path.splitext(filename)[1].lstrip(".").lower()
    if form == "xlsx":
        _write_xlsx(path, sheets)
    elif form == "xls":
        _write_xls(path, sheets)
    elif form == "html":
        _write_html(path, sheets, encoding)
    elif form == "xml":
        _write_xml(path, sheets)
    elif form == "csv":
        _write_csv(path, sheets, "utf-8-sig" if encoding == "utf-8" else encoding)
    else:
        raise ValueError("unknown form " + form)
    return filename


class Expect:
    """What the owner should see, book by book, written to expect.json beside the books.

    book(files, type=..., kpi={label: value}, has=[...], lacks=[...], why="...")
      files  one file name or a list analysed together (a combined dashboard)
      type   the type `detect` must give one of the sheets ("" = no sheet may get a type)
      kpi    KPI cards: label → the value as printed (any card with that label may match)
      has    texts the report must hold (raw HTML or its text with tags removed)
      lacks  texts it must not hold
      why    one line: what a wrong figure here would mean to the owner
    """

    def __init__(self, folder):
        self.folder = folder
        self.books = []

    def book(self, files, type=None, kpi=None, has=(), lacks=(), why=""):
        self.books.append({"files": [files] if isinstance(files, str) else list(files), "type": type,
                           "kpi": kpi or {}, "has": list(has), "lacks": list(lacks), "why": why})

    def save(self):
        with open(os.path.join(self.folder, "expect.json"), "w", encoding="utf-8") as f:
            json.dump(self.books, f, ensure_ascii=False, indent=1)
