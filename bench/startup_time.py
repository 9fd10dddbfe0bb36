#!/usr/bin/python3
"""Start-up time of the desktop program: from process start to the home page loaded.

Runs the program N times (SUIHENG_EXIT_ON_LOAD=1 makes it print "home-loaded" once the first page
has finished loading, then close) with fresh folders, and prints the median, best and worst wall
time. Run it under a display, e.g.:

    xvfb-run -a /usr/bin/python3 bench/startup_time.py build/suiheng 10
"""
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

binary = sys.argv[1] if len(sys.argv) > 1 else "build/suiheng"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10

times = []
failed = 0
with tempfile.TemporaryDirectory(prefix="suiheng-bench-") as work:
    for i in range(runs + 1):
        env = dict(os.environ, SUIHENG_EXIT_ON_LOAD="1")
        for name in ("APPDATA", "LOCALAPPDATA", "TMPDIR", "XDG_RUNTIME_DIR"):
            env[name] = os.path.join(work, "%s-%d" % (name.lower(), i))
            os.makedirs(env[name], mode=0o700)
        t0 = time.perf_counter()
        p = subprocess.Popen([binary], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        loaded = False
        guard = threading.Timer(60, p.kill)  # a start-up message box would wait for a click
        guard.start()
        for line in p.stdout:
            if line.strip() == "home-loaded":
                loaded = True
                break
        elapsed = time.perf_counter() - t0
        guard.cancel()
        try:
            p.wait(30)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
        if not loaded:  # e.g. no display: the start-up message went to the console
            failed += 1
        elif i > 0:  # the first run warms the disk cache
            times.append(elapsed)

if times:
    print("start to home page loaded, %d runs: median %.3f s, best %.3f s, worst %.3f s"
          % (len(times), statistics.median(times), min(times), max(times)))
if failed:
    print("%d runs did not reach the home page" % failed)
