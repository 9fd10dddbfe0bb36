#!/usr/bin/python3
"""The owner's path in the real window, driven through WebKit's WebDriver under Xvfb (1366x768).

The window fits the screen; the thirteen sample books give the combined dashboard with a tab per kind
of book and a cross-check that passes; the same books with one planted disagreement fail exactly one
check; every page kind (combined dashboard, single report, statements, account balance, purchasing,
recognition page) leads back home through the bar's own button; the forecast of a book without a
bank balance does not judge; a feature request without service and without a mail program keeps the
text and shows the address.

Usage: owner_path_e2e.py SUIHENG WEBKITWEBDRIVER SOURCE_DIR [SHOTS_DIR]
"""
import base64
import glob
import html
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_e2e import HostWindow, check, free_port, start_driver, stop_driver  # noqa: E402

SUIHENG, DRIVER, SOURCE = sys.argv[1:4]
SHOTS = sys.argv[4] if len(sys.argv) > 4 else None
CLI = os.path.join(os.path.dirname(SUIHENG), "suiheng-cli")


def copy_books(dest, patterns):
    os.makedirs(dest)
    out = []
    for p in sorted(glob.glob(os.path.join(SOURCE, "examples", "*"))):
        if os.path.isfile(p) and any(x in os.path.basename(p) for x in patterns):
            shutil.copy(p, dest)
            out.append(os.path.join(dest, os.path.basename(p)))
    return out


def plant_disagreement(books):
    """Re-exports the aging list as an HTML table with one customer 35,000 higher than the ledger."""
    aging = [b for b in books if "应收账龄" in b][0]
    sheets = json.loads(subprocess.run([CLI, "sheets", aging], capture_output=True, check=True).stdout)
    rows = sheets[0]["rows"]
    col = None
    for i, row in enumerate(rows):
        if col is not None:
            row[col] = "%.2f" % (float(row[col]) + 35000)
            break
        if "应收余额" in row:
            col = row.index("应收余额")
    os.remove(aging)
    path = os.path.splitext(aging)[0] + ".xls"
    with open(path, "w", encoding="utf-8") as f:
        f.write("<html><head><meta charset='utf-8'></head><body><table>")
        for row in rows:
            f.write("<tr>" + "".join("<td>%s</td>" % html.escape(c or "") for c in row) + "</tr>")
        f.write("</table></body></html>")
    return [path if b == aging else b for b in books]


class Window(HostWindow):
    def __init__(self, wd, open_list, shots):
        super().__init__(wd, open_list)
        self.shots = shots

    def screenshot(self, name):
        if not self.shots:
            return
        os.makedirs(self.shots, exist_ok=True)
        png = self.wd.call("GET", "/session/%s/screenshot" % self.wd.session)
        with open(os.path.join(self.shots, name + ".png"), "wb") as f:
            f.write(base64.b64decode(png))

    def analyse(self, paths):
        self.choose(paths)
        self.wd.js("pcConfirm();")
        self.wd.wait("the report in the window", "return location.href.indexOf('home.html') < 0 && "
                     "document.readyState === 'complete' && location.href;", 180)
        # The bar appears once the page finds the bridge; it sits in the flow, above the content.
        self.wd.wait("the host bar", "var a = document.getElementById('_navacts'); "
                     "return a && getComputedStyle(a).display === 'flex';", 30)
        fixed = self.wd.js("return Array.from(document.querySelectorAll('body *')).filter("
                           "e => getComputedStyle(e).position === 'fixed' && e.offsetParent !== null).length;")
        check(fixed == 0, "nothing floats over the content")
        return self.tabs()

    def tabs(self):
        return self.wd.js("return Array.from(document.querySelectorAll('nav .tab')).map(e => e.textContent);")

    def show(self, title):
        self.wd.js("var t = Array.from(document.querySelectorAll('nav .tab')).map(e => e.textContent);"
                   "showTab(t.indexOf(arguments[0]));", title)
        time.sleep(0.4)
        return self.wd.js("return document.querySelector('section.on').innerText;")

    def back_home(self, kind):
        label = self.wd.js("var b = Array.from(document.querySelectorAll('#_navacts .navbtn'))"
                           ".filter(e => e.textContent.indexOf('返回首页') >= 0);"
                           "if (b.length !== 1) return 'buttons: ' + b.length; b[0].click(); return 'clicked';")
        check(label == "clicked", "%s: one 返回首页 button, clicked" % kind)
        self.home()
        check(True, "%s: back home" % kind)


def main():
    work = tempfile.mkdtemp(prefix="suiheng-owner-e2e-")
    env = dict(os.environ)
    for name in ("APPDATA", "LOCALAPPDATA", "TMPDIR", "XDG_RUNTIME_DIR"):
        env[name] = os.path.join(work, name.lower())
        os.makedirs(env[name], mode=0o700)
    open_list = os.path.join(work, "open-list.txt")
    env["SUIHENG_TEST_OPEN_LIST"] = open_list
    env["SUIHENG_RESOURCES"] = os.path.join(SOURCE, "resources")
    # No feature-request service (a closed loopback port) and a mail handler that fails as xdg-open
    # does when no mail program is set up.
    env["SUIH_FEEDBACK_BASE_URL"] = "http://127.0.0.1:%d" % free_port()
    fake_bin = os.path.join(work, "bin")
    os.makedirs(fake_bin)
    with open(os.path.join(fake_bin, "xdg-open"), "w") as f:
        f.write("#!/bin/sh\necho 'xdg-open: no method available for opening' \"$1\" >&2\nexit 3\n")
    os.chmod(os.path.join(fake_bin, "xdg-open"), 0o755)
    env["PATH"] = fake_bin + os.pathsep + env.get("PATH", "")

    everything = copy_books(os.path.join(work, "全部"), [""])
    check(len(everything) == 13, "thirteen sample books")
    planted = plant_disagreement(copy_books(os.path.join(work, "对不上"), [""]))
    alone = {kind: copy_books(os.path.join(work, kind), [kind])
             for kind in ("工资表", "科目余额表", "财务报表", "采购合同", "会议安排")}

    driver, wd = start_driver(DRIVER, env)
    try:
        wd.start(SUIHENG, ["--automation"])
        w = Window(wd, open_list, SHOTS)
        w.home()

        # The window fits the screen's work area.
        size = wd.js("return [window.outerWidth, window.outerHeight, screen.availWidth, screen.availHeight];")
        check(size[0] <= size[2] and size[1] <= size[3], "window %dx%d fits the screen %dx%d" % tuple(size))
        w.screenshot("window-home")

        # All thirteen books: the verdict card names purchase contracts and the file left out.
        w.choose(everything)
        card = wd.js("return document.getElementById('pcBody').innerText;")
        check("识别为 采购合同" in card, "purchase contracts recognised as such on the verdict card")
        left = wd.js("var e = document.getElementById('pcLeft'); return e ? e.innerText : '';")
        check("会议安排" in left and "不是财务报表" in left, "the card says which file will not appear: %r" % left)
        wd.js("pcConfirm();")
        wd.wait("the combined dashboard", "return decodeURIComponent(location.href).indexOf('综合') >= 0 && "
                "document.readyState === 'complete';", 180)
        wd.wait("the host bar", "var a = document.getElementById('_navacts'); "
                "return a && getComputedStyle(a).display === 'flex';", 30)
        tabs = w.tabs()
        want = ["总览驾驶舱", "对账", "利润表", "盈利分析", "客户", "应收坏账", "库存库龄", "采购/汇率", "科目余额",
                "财务体检", "资金链", "采购(发票)", "收入(发票)", "人力成本", "账务体检", "现金流预测"]
        check(tabs == want, "a tab per kind of book: %s" % tabs)
        w.screenshot("window-combined")
        text = w.show("对账")
        check("全部 9 项核对一致" in text and "✘" not in text, "the books agree: %s" % text[:80])
        w.screenshot("window-crosscheck")
        w.back_home("combined dashboard")

        # One planted disagreement fails exactly its check, with the difference in 万元.
        w.analyse(planted)
        text = w.show("对账")
        check("有 1 项对不上" in text and text.count("✘") == 1 and "✘ 差 -3.50 万" in text,
              "one planted disagreement: %s" % [l for l in text.splitlines() if "✘" in l])
        w.screenshot("window-crosscheck-planted")
        w.back_home("combined dashboard with a disagreement")

        # Payroll alone: its own tab first, then a forecast that asks for the opening balance.
        tabs = w.analyse(alone["工资表"])
        check(tabs == ["人力成本", "现金流预测"], "single report opens on its book: %s" % tabs)
        text = w.show("现金流预测")
        check("缺期初资金：导入银行对账单或科目余额表，或直接填写" in text, "the forecast asks for the opening balance")
        risk = wd.js("return document.getElementById('cfRisk').textContent;")
        box = wd.js("return document.getElementById('cfWarn').innerText;")
        check(risk == "待定" and "安全" not in box and "断链" not in box,
              "no verdict without an opening balance: %s / %s" % (risk, box))
        w.back_home("single report")

        tabs = w.analyse(alone["财务报表"])
        check(tabs == ["财务体检", "现金流预测"], "statements: %s" % tabs)
        w.show("现金流预测")
        cash = wd.js("return document.getElementById('c_cash').value;")
        check(cash == "925.5", "the forecast starts from the balance sheet's 货币资金: %s" % cash)
        w.back_home("statements")

        for kind, what in (("科目余额表", "account balance page"), ("采购合同", "purchasing report"),
                           ("会议安排", "recognition page")):
            w.analyse(alone[kind])
            if kind == "采购合同":
                check(w.tabs()[0] == "采购/汇率", "purchase contracts alone give the purchasing report")
            w.back_home(what)

        # A feature request with neither service nor mail program: no success, text kept, address shown.
        wd.js("openFb(); document.getElementById('fbNeed').value = '希望能读个税申报表';")
        wd.js("doFb();")
        wd.wait("the failure message", "return getComputedStyle(document.getElementById('fbErr')).display === "
                "'block' && document.getElementById('fbBtn').disabled === false;", 60)
        err = wd.js("return document.getElementById('fbErr').innerText;")
        check("没发出去" in err and "✅" not in err, "the failure is said: %s" % err)
        check(wd.js("return document.getElementById('fbNeed').value;") == "希望能读个税申报表", "the text stays")
        check(wd.js("return getComputedStyle(document.getElementById('fbmask')).display;") == "flex",
              "the form stays open")
        addr = wd.js("var a = document.getElementById('fbAddr'); return a ? a.value : '';")
        check("@" in addr, "the address is shown to copy: %s" % addr)
        toast = wd.js("return document.getElementById('toast').textContent;")
        check("已为你打开邮件" not in toast, "no success toast")
        wd.js("doQuit();")
        time.sleep(1)
    finally:
        stop_driver(driver, wd)
    logs = glob.glob(os.path.join(env["APPDATA"], "穗衡", "logs", "app-*.log"))
    text = open(logs[0], encoding="utf-8").read() if logs else ""
    check("反馈服务不可用，改用邮件" in text, "the unreachable service was logged")
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
