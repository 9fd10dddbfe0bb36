#!/usr/bin/env bash
# The 200,000-row read: the Linux build against the Windows build under Wine, in one run, pairs
# alternating (Linux, Wine, Linux, Wine, ...) so that load from other work hits both alike.
# Usage: bench/wine_read.sh [PAIRS]   (needs build/bench/read_bench and
#        build-windows/bench/read_bench.exe: tools/build-windows.sh bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
pairs=${1:-3}
WINE=$(command -v wine64 || echo /usr/lib/wine/wine64)
work=$(mktemp -d /tmp/suiheng-winebench.XXXXXX)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
book="$work/sales200k.xlsx"
/usr/bin/python3 "$root/../shared/bench/gen_sales.py" "$book" --rows 200000 >/dev/null
"$WINE" wineboot -i >/dev/null 2>&1
wineserver -p >/dev/null 2>&1 || true

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
: >"$work/linux" && : >"$work/wine"
for _ in $(seq "$pairs"); do
  "$root/build/bench/read_bench" "$book" 2>&1 >/dev/null | sed -n 's/.*time=\([0-9.]*\)s.*peak_rss=\([0-9.]*\)MB.*/\1 \2/p' >>"$work/linux"
  "$WINE" "$root/build-windows/bench/read_bench.exe" "$book" 2>&1 >/dev/null | tr -d '\r' | \
    sed -n 's/.*time=\([0-9.]*\)s.*peak_rss=\([0-9.]*\)MB.*/\1 \2/p' >>"$work/wine"
done
lt=$(cut -d' ' -f1 "$work/linux" | median); lm=$(cut -d' ' -f2 "$work/linux" | median)
wt=$(cut -d' ' -f1 "$work/wine" | median); wm=$(cut -d' ' -f2 "$work/wine" | median)
echo "200,000 行读取（$pairs 对，中位数）: Linux ${lt} s / ${lm} MB，Windows 版在 Wine 下 ${wt} s / ${wm} MB，" \
     "比值 $(awk -v a="$wt" -v b="$lt" 'BEGIN {printf "%.2f", a / b}')"
