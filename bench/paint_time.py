#!/usr/bin/python3
"""Painted against loaded times of the window: process start to home page, click to dashboard.

Each round starts the program through WebKit's WebDriver (the program's --automation switch), reads
the home page's navigation timing, then imports the sample books through the scripted open dialog
and reads the dashboard's. "Loaded" is the page's load event; "painted" is its first frame on
screen (the first contentful paint when WebKit reports one, else the second animation frame after
the page script ran, which follows the first paint). Times are wall clock, from the moment the
program is asked to start and from the click on 开始分析.

    xvfb-run -a -s "-screen 0 1366x768x24" /usr/bin/python3 bench/paint_time.py build/suiheng \\
        /usr/bin/WebKitWebDriver 5 [BOOK...]      # default books: every file of examples/
"""
import glob
import os
import shutil
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "app", "e2e"))
from desktop_e2e import start_driver, stop_driver  # noqa: E402

binary, driver_bin = sys.argv[1], sys.argv[2]
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
books = sys.argv[4:] or sorted(p for p in glob.glob(os.path.join(HERE, "..", "examples", "*")) if os.path.isfile(p))

TIMING = ("var p = performance.getEntriesByType('paint').filter(e => e.name === 'first-contentful-paint');"
          "var nav = performance.getEntriesByType('navigation')[0];"
          "var painted = p.length ? p[0].startTime : window.__suihPainted;"
          "if (!nav || !nav.loadEventEnd || painted === undefined) return null;"
          "return [performance.timeOrigin, painted, nav.loadEventEnd, p.length > 0];")


def wait_timing(wd, url_test, limit=180):
    deadline = time.time() + limit
    while time.time() < deadline:
        try:
            r = wd.js("if (!(" + url_test + ")) return null;" + TIMING)
            if r:
                return r
        except RuntimeError:
            pass
        time.sleep(0.05)
    raise SystemExit("timed out")


rows = []
with tempfile.TemporaryDirectory(prefix="suiheng-paint-") as work:
    for i in range(runs + 1):
        env = dict(os.environ)
        for name in ("APPDATA", "LOCALAPPDATA", "TMPDIR", "XDG_RUNTIME_DIR"):
            env[name] = os.path.join(work, "%s-%d" % (name.lower(), i))
            os.makedirs(env[name], mode=0o700)
        folder = os.path.join(work, "books-%d" % i)
        os.makedirs(folder)
        chosen = []
        for b in books:
            shutil.copy(b, folder)
            chosen.append(os.path.join(folder, os.path.basename(b)))
        open_list = os.path.join(work, "open-%d.txt" % i)
        with open(open_list, "w", encoding="utf-8") as f:
            f.write("\n".join(chosen) + "\n")
        env["SUIHENG_TEST_OPEN_LIST"] = open_list
        drv, wd = start_driver(driver_bin, env)
        try:
            t0 = time.time() * 1000
            wd.start(binary, ["--automation"])
            origin, painted, loaded, fcp = wait_timing(wd, "location.href.endsWith('/home.html')")
            home = (origin + painted - t0, origin + loaded - t0)
            wd.wait("the bridge", "return window.deskhost && window.deskhost.ready === true;")
            wd.js("doImport();")
            wd.wait("the verdict card", "return getComputedStyle(document.getElementById('pcMask')).display === "
                    "'flex';", 120)
            clicked = wd.js("pcConfirm(); return window.__suihClicked;")
            origin, painted, loaded, fcp2 = wait_timing(wd, "location.href.indexOf('home.html') < 0")
            dash = (origin + painted - clicked, origin + loaded - clicked)
            if i > 0:  # the first round warms the disk cache
                rows.append(home + dash)
            print("round %d: start→home painted %.0f ms, loaded %.0f ms; click→dashboard painted %.0f ms, "
                  "loaded %.0f ms (paint from %s)" % ((i,) + home + dash + ("FCP" if fcp and fcp2 else "rAF",)))
            try:
                wd.js("window.deskhost.api.quit_app();")
            except Exception:
                pass
        finally:
            stop_driver(drv, wd)

if rows:
    med = [statistics.median(r[k] for r in rows) for k in range(4)]
    print("median of %d rounds (%d books): start→home painted %.0f ms / loaded %.0f ms (painted ÷ loaded %.2f); "
          "click→dashboard painted %.0f ms / loaded %.0f ms (%.2f)"
          % (len(rows), len(books), med[0], med[1], med[0] / med[1], med[2], med[3], med[2] / med[3]))
