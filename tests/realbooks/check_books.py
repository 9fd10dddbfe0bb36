#!/usr/bin/python3
"""Runs a book generator, analyses every book it wrote with the command-line program and checks
what an owner would see: the type each book gets, its KPI cards and the texts of its report.

    check_books.py --cli build/suiheng-cli --gen tests/realbooks/gen_trade.py --work /tmp/rb [--only TEXT]

Every mismatch is listed (book, what was expected, what the page shows); the exit code is 1 when
any check failed. A book's report is kept in WORK/<n>/ for a look in the browser.
"""

import argparse
import html
import json
import os
import re
import shutil
import subprocess
import sys

CARD = re.compile(r'<div class="lab">(.*?)</div>\s*<div class="val[^"]*">(.*?)</div>', re.S)
TAG = re.compile(r"<[^>]+>")


def page_text(raw):
    return re.sub(r"\s+", " ", html.unescape(TAG.sub(" ", raw)))


def run(cmd, cwd=None):
    env = dict(os.environ, SUIH_HISTORY_DB="off", LC_ALL="C.UTF-8")
    p = subprocess.run(cmd, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def check_book(cli, books_dir, n, book, work):
    fails = []
    names = book["files"]
    label = " + ".join(names)

    if book.get("type") is not None:
        types = []
        for name in names:
            rc, out, err = run([cli, "detect", os.path.join(books_dir, name)])
            if rc != 0:
                fails.append("detect 失败（%d）：%s" % (rc, (err or out).strip()[:300]))
                continue
            types += [s.get("type") or "" for s in json.loads(out)]
        want = book["type"]
        if want == "" and any(types):
            fails.append("不该识别出类型，却得到 %s" % types)
        elif want and want not in types:
            fails.append("类型应为 %s，得到 %s" % (want, types or "（无）"))

    folder = os.path.join(work, str(n))
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name in names:
        shutil.copy(os.path.join(books_dir, name), folder)
    rc, out, err = run([cli, "analyze", "--no-history", "--no-templates"] + names, cwd=folder)
    report = None
    for line in (out + err).splitlines():
        if line.startswith("报告："):
            report = line[len("报告："):].strip()
    if rc != 0 or not report or not os.path.exists(report):
        fails.append("analyze 失败（%d）：%s" % (rc, (err or out).strip()[-400:]))
        return label, fails

    with open(report, encoding="utf-8") as f:
        raw = f.read()
    text = page_text(raw)
    cards = {}
    for lab, val in CARD.findall(raw):
        cards.setdefault(page_text(lab).strip(), []).append(page_text(val).strip())
    for lab, want in book["kpi"].items():
        seen = cards.get(lab)
        if seen is None:
            fails.append("缺少卡片「%s」（应为 %s）" % (lab, want))
        elif str(want) not in seen:
            fails.append("卡片「%s」应为 %s，页面上是 %s" % (lab, want, " / ".join(seen)))
    for t in book["has"]:
        if t not in raw and t not in text:
            fails.append("页面缺少「%s」" % t)
    for t in book["lacks"]:
        if t in raw or t in text:
            i = text.find(t)
            ctx = text[max(0, i - 40):i + len(t) + 40] if i >= 0 else t
            fails.append("页面不该有「%s」：…%s…" % (t, ctx))
    return label, fails


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True)
    ap.add_argument("--gen", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--only", default="")
    a = ap.parse_args()

    books_dir = os.path.join(a.work, "books")
    shutil.rmtree(books_dir, ignore_errors=True)
    os.makedirs(books_dir)
    subprocess.run([sys.executable, a.gen, books_dir], check=True)
    with open(os.path.join(books_dir, "expect.json"), encoding="utf-8") as f:
        books = json.load(f)

    failed = checks = 0
    for n, book in enumerate(books):
        if a.only and not any(a.only in name for name in book["files"]):
            continue
        label, fails = check_book(os.path.abspath(a.cli), books_dir, n, book, os.path.join(a.work, "out"))
        checks += 1 + len(book["kpi"]) + len(book["has"]) + len(book["lacks"])
        if fails:
            failed += len(fails)
            print("✗ %s%s" % (label, "（%s）" % book["why"] if book.get("why") else ""))
            for f in fails:
                print("    " + f)
        else:
            print("✓ %s" % label)
    print("%s: %d 项核对，失败 %d 项" % (os.path.basename(a.gen), checks, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
