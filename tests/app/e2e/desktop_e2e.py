#!/usr/bin/python3
"""The desktop program end to end, driven through WebKit's WebDriver under Xvfb.

Starts the real program, imports sample workbooks through the scripted open dialog
(SUIHENG_TEST_OPEN_LIST), waits for the report in the window, goes home, checks that a second start
hands the window back and exits 0, quits, and reads the log. The WebDriver protocol is spoken
directly over HTTP, so nothing beyond Python's standard library is needed.

Usage: desktop_e2e.py SUIHENG WEBKITWEBDRIVER SOURCE_DIR
"""
import glob
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

SUIHENG, DRIVER, SOURCE = sys.argv[1:4]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_driver(driver_bin, env):
    """The WebDriver server on a free port, answering, and its client."""
    port = free_port()
    proc = subprocess.Popen([driver_bin, "--port=%d" % port], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    wd = WebDriver(port)
    for _ in range(100):
        try:
            wd.call("GET", "/status", timeout=2)
            break
        except Exception:
            time.sleep(0.1)
    return proc, wd


def stop_driver(proc, wd):
    """Ends the session, if any, and the server."""
    if wd.session:
        try:
            wd.call("DELETE", "/session/%s" % wd.session, timeout=5)
        except Exception:
            pass
    proc.terminate()
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()


class HostWindow:
    """The program's window as the window tests drive it: the home page and the scripted open dialog."""

    def __init__(self, wd, open_list):
        self.wd, self.open_list = wd, open_list

    def home(self):
        self.wd.wait("the home page", "return location.href.endsWith('/home.html') && document.readyState === "
                     "'complete' && window.deskhost && window.deskhost.ready === true && busy === false;", 60)

    def choose(self, paths):
        """Picks `paths` in the open dialog; returns the verdict card's text."""
        with open(self.open_list, "w", encoding="utf-8") as f:
            f.write("\n".join(paths) + "\n")
        self.wd.js("doImport();")
        self.wd.wait("the verdict card",
                     "return getComputedStyle(document.getElementById('pcMask')).display === 'flex';", 120)
        return self.wd.js("return document.getElementById('pcBody').innerText;")


class WebDriver:
    def __init__(self, port):
        self.base = "http://127.0.0.1:%d" % port
        self.session = None

    def call(self, method, path, body=None, timeout=60):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as r:
                return json.loads(r.read() or b"{}").get("value")
        except urllib.error.HTTPError as e:
            raise RuntimeError("%s %s: %s" % (method, path, e.read().decode(errors="replace")))

    def start(self, binary, args):
        caps = {"capabilities": {"alwaysMatch": {
            "browserName": "suiheng",
            "webkitgtk:browserOptions": {"binary": binary, "args": args}}}}
        self.session = self.call("POST", "/session", caps)["sessionId"]

    def js(self, script, *args):
        return self.call("POST", "/session/%s/execute/sync" % self.session, {"script": script, "args": list(args)})

    def url(self):
        return self.call("GET", "/session/%s/url" % self.session)

    def wait(self, what, script, limit=60, *args):
        deadline = time.time() + limit
        last = None
        while time.time() < deadline:
            try:
                last = self.js(script, *args)
                if last:
                    return last
            except RuntimeError as e:  # the page may be between two documents
                last = str(e)
            time.sleep(0.2)
        raise AssertionError("timed out waiting for %s (last: %r)" % (what, last))


def check(cond, msg):
    if not cond:
        raise AssertionError(msg)
    print("ok -", msg)


def main():
    work = tempfile.mkdtemp(prefix="suiheng-e2e-")
    env = dict(os.environ)
    for name in ("APPDATA", "LOCALAPPDATA", "TMPDIR", "XDG_RUNTIME_DIR"):
        env[name] = os.path.join(work, name.lower())
        os.makedirs(env[name], mode=0o700)
    open_list = os.path.join(work, "open-list.txt")
    env["SUIHENG_TEST_OPEN_LIST"] = open_list
    env["SUIHENG_RESOURCES"] = os.path.join(SOURCE, "resources")

    # Sample books are copied: reports are written beside their input.
    books = os.path.join(work, "我的 账#1")
    os.makedirs(books)
    samples = sorted(glob.glob(os.path.join(SOURCE, "examples", "*销售明细*.xlsx")))
    samples += sorted(glob.glob(os.path.join(SOURCE, "examples", "*应收账龄*.xlsx")))
    if not samples:
        samples = sorted(glob.glob(os.path.join(SOURCE, "tests", "fixtures", "**", "*.xlsx"), recursive=True))[:1]
    chosen = []
    for s in samples[:2]:
        dst = os.path.join(books, os.path.basename(s))
        shutil.copy(s, dst)
        chosen.append(dst)
    check(chosen, "sample workbooks to import: %s" % [os.path.basename(c) for c in chosen])

    driver, wd = start_driver(DRIVER, env)
    try:
        wd.start(SUIHENG, ["--automation"])

        wd.wait("the home page with its bridge",
                "return document.title === '穗衡' && window.deskhost && window.deskhost.ready === true "
                "&& typeof window.deskhost.api.pick === 'function';")
        check(wd.url().startswith("file:///") and wd.url().endswith("/home.html"), "home page shown: " + wd.url())
        check(wd.js("return document.querySelectorAll('#erpWall .erp').length;") == 6, "ERP wall rendered")

        # A cancelled dialog changes nothing.
        open(open_list, "w").close()
        wd.js("doImport();")
        wd.wait("the cancelled pick to settle", "return busy === false && window.deskhost.ready;")
        check(wd.js("return getComputedStyle(document.getElementById('pcMask')).display;") == "none",
              "cancelling the dialog shows no card")

        with open(open_list, "w", encoding="utf-8") as f:
            f.write("\n".join(chosen) + "\n")
        wd.js("doImport();")
        wd.wait("the verdict card", "return getComputedStyle(document.getElementById('pcMask')).display === 'flex';",
                120)
        names = wd.js("return Array.from(document.querySelectorAll('#pcBody .fn')).map(e => e.textContent);")
        check(names == [os.path.basename(c) for c in chosen], "verdict card lists the files: %s" % names)
        foot = wd.js("return document.getElementById('pcFoot').textContent;")
        check(foot.startswith("将分析 "), "card foot: " + foot)

        wd.js("pcConfirm();")
        report = wd.wait("the report in the window",
                         "return location.href.indexOf('home.html') < 0 && document.readyState === 'complete' "
                         "&& location.href;", 180)
        check(report.startswith("file:///") and report.endswith(".html"), "report loaded: " + report)
        written = [p for p in os.listdir(books) if p.endswith(".html")]
        check(written, "report file written beside the input: %s" % written)
        wd.wait("the bridge on the report page",
                "return window.deskhost && typeof window.deskhost.api.go_home === 'function';")

        wd.js("window.deskhost.api.go_home();")
        wd.wait("the home page again", "return location.href.endsWith('/home.html') && document.readyState === "
                "'complete' && document.querySelector('.tab.on').textContent === '总览驾驶舱';")
        check(True, "back home on the overview tab")

        # A second start hands the window back and leaves at once, without a message.
        t0 = time.time()
        second = subprocess.run([SUIHENG], env=env, timeout=30, capture_output=True)
        check(second.returncode == 0, "second start exits 0 (in %.2f s)" % (time.time() - t0))

        wd.js("doQuit();")
        # The window goes; the session's browser process ends.
        deadline = time.time() + 20
        gone = False
        while time.time() < deadline and not gone:
            try:
                wd.js("return 1;")
                time.sleep(0.2)
            except Exception:
                gone = True
        check(gone, "quitting closed the window")
        time.sleep(0.5)
    finally:
        stop_driver(driver, wd)

    logs = glob.glob(os.path.join(env["APPDATA"], "穗衡", "logs", "app-*.log"))
    check(len(logs) == 1, "one daily log: %s" % logs)
    text = open(logs[0], encoding="utf-8").read()
    print(text)
    starts = [l for l in text.splitlines() if "=== 启动 pid=" in l]
    check(len(starts) == 2, "both starts logged their frame line")
    check("已有实例在运行，本次启动退出（已尝试把原窗口带到前台）" in text, "second start logged its exit")
    check("再次启动的请求：已把窗口带到前台" in text, "first instance raised its window")
    check("开始分析 %d 个文件" % len(chosen) in text and "分析完成: " in text, "analysis logged")
    check("=== 正常退出 pid=" in text, "exit frame line logged")
    check("!! " not in text, "no problem lines")
    runs = os.listdir(os.path.join(env["TMPDIR"], "穗衡"))
    check(any(r.startswith("run-") for r in runs), "run folder in the temporary folder: %s" % runs)
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
