#!/usr/bin/python3
"""The owner's correction in the real window, driven through WebKit's WebDriver under Xvfb.

An outbound-goods export whose headers no alias knows (往来户 / 结算额 / 发货日 / 货号) cannot be
analysed; from the verdict card's "识别说明" the owner opens the recognition page, fills the mapping
form and saves: the window shows the sales report. The program is then started afresh: the next
export of the same layout is recognised from the saved template without asking, and says so; an
export with a column more falls back to automatic detection with the note.

The templates live in the per-user data folder (APPDATA here). The workbooks are written by this
script (a minimal xlsx: shared strings, a date style, a title row, day-number dates, a total row).

Usage: templates_e2e.py SUIHENG WEBKITWEBDRIVER SOURCE_DIR
"""
import glob
import json
import os
import shutil
import sys
import tempfile
import time
import zipfile
from xml.sax.saxutils import escape

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_e2e import HostWindow, check, start_driver, stop_driver  # noqa: E402

SUIHENG, DRIVER, SOURCE = sys.argv[1:4]

HEADER = ["往来户", "结算额", "发货日", "货号", "单据编号"]
CUSTOMERS = ["华南精工有限公司", "东岳机械厂", "青松贸易商行"]
TEMPLATE_NOTE = "按你保存的模板识别（可修改）"


def col_name(i):
    return chr(ord("A") + i)


def write_xlsx(path, sheet, rows):
    """A one-sheet workbook. Cells: str (shared string), float/int (number), ('date', n) (a day number
    shown as a date), None (no cell)."""
    strings, index = [], {}

    def sst(text):
        if text not in index:
            index[text] = len(strings)
            strings.append(text)
        return index[text]

    xml_rows = []
    for r, row in enumerate(rows, start=1):
        cells = []
        for c, v in enumerate(row):
            ref = "%s%d" % (col_name(c), r)
            if v is None:
                continue
            if isinstance(v, tuple):
                cells.append('<c r="%s" s="1"><v>%d</v></c>' % (ref, v[1]))
            elif isinstance(v, str):
                cells.append('<c r="%s" t="s"><v>%d</v></c>' % (ref, sst(v)))
            else:
                cells.append('<c r="%s"><v>%s</v></c>' % (ref, repr(v)))
        xml_rows.append('<row r="%d">%s</row>' % (r, "".join(cells)))
    ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
    rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    parts = {
        "[Content_Types].xml":
            '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
            '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
            '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
            '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
            '</Types>',
        "_rels/.rels":
            '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % rel,
        "xl/workbook.xml":
            '<?xml version="1.0" encoding="UTF-8"?><workbook %s xmlns:r="%s"><sheets>'
            '<sheet name="%s" sheetId="1" r:id="rId1"/></sheets></workbook>' % (ns, rel, escape(sheet)),
        "xl/_rels/workbook.xml.rels":
            '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>'
            '<Relationship Id="rId2" Type="%s/styles" Target="styles.xml"/>'
            '<Relationship Id="rId3" Type="%s/sharedStrings" Target="sharedStrings.xml"/></Relationships>' % (rel, rel, rel),
        "xl/styles.xml":
            '<?xml version="1.0" encoding="UTF-8"?><styleSheet %s><fonts count="1"><font/></fonts>'
            '<fills count="1"><fill/></fills><borders count="1"><border/></borders>'
            '<cellStyleXfs count="1"><xf/></cellStyleXfs>'
            '<cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="14" applyNumberFormat="1"/></cellXfs></styleSheet>' % ns,
        "xl/sharedStrings.xml":
            '<?xml version="1.0" encoding="UTF-8"?><sst %s count="%d" uniqueCount="%d">%s</sst>' % (
                ns, len(strings), len(strings), "".join("<si><t>%s</t></si>" % escape(s) for s in strings)),
        "xl/worksheets/sheet1.xml":
            '<?xml version="1.0" encoding="UTF-8"?><worksheet %s><sheetData>%s</sheetData></worksheet>' % (
                ns, "".join(xml_rows)),
    }
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts.items():
            z.writestr(name, text)


def export_rows(header, year, lines):
    """A title row, the header, `lines` goods lines (text amounts, day-number dates), a total row."""
    rows = [["出库明细 %d年" % year], list(header)]
    total = 0.0
    first_day = 45292 if year == 2024 else 45658  # 1 January of the year
    for i in range(lines):
        amount = 1000 + 37 * i + 0.5
        total += amount
        values = {"往来户": CUSTOMERS[i % 3], "结算额": "%.2f" % amount, "发货日": ("date", first_day + 25 * i),
                  "货号": "PP-500" if i % 2 else "PE-220", "单据编号": "CK%d%03d" % (year, i + 1),
                  "业务员": ["王敏", "李强"][i % 2]}
        rows.append([values[h] for h in header])
    rows.append(["合计", "%.2f" % total])
    return rows


class Window(HostWindow):
    def explanation_on_card(self):
        """Opens the card's 识别说明 and returns its text."""
        return self.wd.js("var d = document.querySelector('#pcBody details.pcx'); if (!d) return '';"
                          "d.open = true; return d.innerText;")

    def correct_from_card(self):
        self.wd.js("document.querySelector('#pcBody details.pcx button').click();")
        return self.wd.wait("the recognition page with its form",
                            "return decodeURIComponent(location.href).indexOf('穗衡_纠正识别') >= 0 && "
                            "document.readyState === 'complete' && document.querySelector('._form select._type') "
                            "&& document.body.innerText;", 60)

    def report(self):
        """Waits for a report page (not home, not the recognition page) and returns its text."""
        url = self.wd.wait("the report in the window",
                           "var u = decodeURIComponent(location.href); var m = document.querySelector('._form ._msg');"
                           "if (m && m.className.indexOf('bad') >= 0) return 'refused: ' + m.textContent;"
                           "return u.indexOf('home.html') < 0 && u.indexOf('穗衡_纠正识别') < 0 && "
                           "document.readyState === 'complete' && u;", 180)
        check(not url.startswith("refused"), "report page: %s" % url)
        self.wd.wait("the host bar", "var a = document.getElementById('_navacts'); "
                     "return a && getComputedStyle(a).display === 'flex';", 30)
        return self.wd.js("var d = document.getElementById('_explain'); if (d) d.open = true;"
                          "return document.body.innerText;")

    def back_home(self):
        self.wd.js("window.deskhost.api.go_home();")
        self.home()


def fill_form(wd, type_key, fields):
    """Chooses the type and each field's column as the owner would, through the drop-downs; returns
    the chosen options' texts."""
    shown = {}
    wd.js("var s = document.querySelector('._form select._type'); s.value = arguments[0];"
          "s.dispatchEvent(new Event('change'));", type_key)
    for field, col in fields.items():
        got = wd.js("var s = document.querySelector('._form select._col[data-f=\"' + arguments[0] + '\"]');"
                    "if (!s) return null; s.value = String(arguments[1]); s.dispatchEvent(new Event('change'));"
                    "return s.options[s.selectedIndex].text;", field, col)
        check(got and got.startswith("第 %d 列 · %s" % (col + 1, HEADER[col])), "%s -> %s" % (field, got))
        shown[field] = got
    return shown


def start(wd):
    wd.start(SUIHENG, ["--automation"])


def stop(wd):
    """Quits through the home page's own button, as the owner does."""
    if not wd.js("return location.href.endsWith('/home.html');"):
        wd.js("window.deskhost.api.go_home();")
        Window(wd, None).home()
    wd.js("doQuit();")
    deadline = time.time() + 20
    while time.time() < deadline:
        try:
            wd.js("return 1;")
            time.sleep(0.2)
        except Exception:
            break
    try:
        wd.call("DELETE", "/session/%s" % wd.session, timeout=5)
    except Exception:
        pass
    wd.session = None


def main():
    work = tempfile.mkdtemp(prefix="suiheng-templates-e2e-")
    env = dict(os.environ)
    env.pop("SUIHENG_TEMPLATES", None)  # the per-user default folder is what is tested
    for name in ("APPDATA", "LOCALAPPDATA", "TMPDIR", "XDG_RUNTIME_DIR"):
        env[name] = os.path.join(work, name.lower())
        os.makedirs(env[name], mode=0o700)
    open_list = os.path.join(work, "open-list.txt")
    env["SUIHENG_TEST_OPEN_LIST"] = open_list
    env["SUIHENG_RESOURCES"] = os.path.join(SOURCE, "resources")
    store = os.path.join(env["APPDATA"], "穗衡", "templates.json")

    books = os.path.join(work, "导出")
    os.makedirs(books)
    first = os.path.join(books, "出库明细2024.xlsx")
    again = os.path.join(books, "出库明细2025.xlsx")
    wider = os.path.join(books, "出库明细2025-新版.xlsx")
    write_xlsx(first, "出库单", export_rows(HEADER, 2024, 15))
    write_xlsx(again, "出库单", export_rows(HEADER, 2025, 9))
    write_xlsx(wider, "出库单", export_rows(HEADER[:1] + ["业务员"] + HEADER[1:], 2025, 9))

    driver, wd = start_driver(DRIVER, env)
    try:
        # 1. Unknown headers: nothing to analyse, the card explains why and offers the correction.
        start(wd)
        w = Window(wd, open_list)
        w.home()
        w.choose([first])
        check(wd.js("return getComputedStyle(document.getElementById('pcGo')).display;") == "none",
              "an export no alias knows is not analysed blindly")
        card = w.explanation_on_card()
        check("出库单 → 没能确定类型" in card and "一列也没能对上标准项目" in card, "the card explains: %r" % card[:120])
        page = w.correct_from_card()
        check("改正这张表的识别" in page and "没能确定类型" in page, "the recognition page explains the sheet")
        options = wd.js("return Array.from(document.querySelectorAll('._form select._hrow option'), o => o.text);")
        check(options[1].startswith("第 2 行：往来户 / 结算额 / 发货日 / 货号"), "header row offered: %s" % options[:2])
        check(wd.js("return document.querySelector('._form select._hrow').value;") == "1",
              "the detected header row is preselected")
        shown = fill_form(wd, "销售明细", {"customer": 0, "sale_amount": 1, "date": 2, "product": 3})
        check(shown["date"] == "第 3 列 · 发货日（如：2024-01-01、2024-01-26、2024-02-20）",
              "day-number dates are shown as dates beside their column")
        marks = wd.js("return Array.from(document.querySelectorAll('._form ._row')).filter(r => r.querySelector('._req'))"
                      ".map(r => r.firstChild.firstChild.textContent);")
        check(marks == ["客户", "金额"], "required fields marked: %s" % marks)
        lacks = wd.js("return Array.from(document.querySelectorAll('._form ._lack'), e => e.textContent);")
        check("不指定：没有成本，毛利和亏损单算不出来" in lacks, "the form says what the report will lack")
        wd.js("document.querySelector('._form ._save').click();")
        text = w.report()
        check("识别说明" in text and TEMPLATE_NOTE in text, "the sales report, recognised from the saved correction")
        check(all(c in text for c in CUSTOMERS), "customers from the 往来户 column reach the report")
        check("15 笔销售" in text and "「出库单」已跳过 1 行合计/小计" in text, "15 lines counted, the total row left out")
        saved = json.load(open(store, encoding="utf-8"))
        items = saved.get("templates", [])
        check(saved.get("format") == "suiheng-templates" and len(items) == 1 and items[0].get("type") == "销售明细",
              "one template in the per-user folder: %s" % store)
        w.back_home()
        stop(wd)

        # 2. A fresh start: the next export of the same layout is recognised without asking.
        start(wd)
        w = Window(wd, open_list)
        w.home()
        card = w.choose([again])
        check("识别为 销售明细" in card, "the card names the type from the template: %r" % card[:160])
        check(TEMPLATE_NOTE in w.explanation_on_card(), "the card says the template decided")
        wd.js("pcConfirm();")
        text = w.report()
        check(TEMPLATE_NOTE in text and "把握 100%（你指定的）" in text, "the report says the template decided")
        check("9 笔销售" in text and "表头下有内容的 10 行，用上 9 行" in text, "the report counts the 2025 export's 9 lines")
        w.back_home()
        wd.js("openTpl();")
        listed = wd.wait("the template list", "return document.querySelector('#tplList .tplrow') && "
                         "document.getElementById('tplList').innerText;", 20)
        check("销售明细" in listed and "出库明细2024.xlsx" in listed, "the home page lists the template: %r" % listed)
        wd.js("closeTpl();")

        # 3. A column more: automatic detection again, and the note says why.
        card = w.choose([wider])
        note = w.explanation_on_card()
        check("这张表的列和你保存的「销售明细」模板对不上了（多了 业务员）" in note, "the card notes the fallback: %r" % note)
        page = w.correct_from_card()
        check("对不上了（多了 业务员），已改用自动识别；可重新纠正" in page, "the recognition page repeats the note")
        stop(wd)
    finally:
        stop_driver(driver, wd)

    logs = glob.glob(os.path.join(env["APPDATA"], "穗衡", "logs", "app-*.log"))
    text = "".join(open(p, encoding="utf-8").read() for p in logs)
    check(text.count("=== 启动 pid=") == 2, "two starts of the program")
    check("已保存识别模板 " in text, "the save is logged")
    check("!! " not in text, "no problem lines")
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
