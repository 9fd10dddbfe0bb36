#!/bin/sh
# Peak memory and wall time of the command-line program on the hostile workbooks of
# make_hostile.py: the pre-import check of each file, and the import of the three wide books
# together.
#
#   bench/hostile_bench.sh CLI [DIR]      # DIR defaults to /tmp/suiheng-hostile (made when missing)
#
# Prints one line per case: case, seconds (wall), peak RSS in MiB, exit code.
set -eu
CLI=$1
DIR=${2:-/tmp/suiheng-hostile}
HERE=$(cd "$(dirname "$0")" && pwd)
for pair in sst:sst_bomb.xlsx padded:padded.xls wide_html:wide_row.html wide_books:wide_3.xlsx; do
  if [ ! -f "$DIR/${pair#*:}" ]; then
    /usr/bin/python3 "$HERE/make_hostile.py" "$DIR" "${pair%%:*}" >/dev/null
  fi
done
export TMPDIR="$DIR/tmp"
mkdir -p "$TMPDIR"
run() {
  name=$1
  shift
  set +e
  /usr/bin/time -f "%e %M" -o "$DIR/time.txt" timeout 300 "$@" >/dev/null 2>&1
  rc=$?
  set -e
  awk -v n="$name" -v rc="$rc" '{ printf "%-28s %8.2f s %8.0f MiB  exit %s\n", n, $1, $2 / 1024, rc }' "$DIR/time.txt"
}
run "sst_bomb.xlsx precheck" "$CLI" precheck "$DIR/sst_bomb.xlsx"
run "padded.xls precheck" "$CLI" precheck "$DIR/padded.xls"
run "wide_row.html precheck" "$CLI" precheck "$DIR/wide_row.html"
run "3 wide books analyze" "$CLI" analyze "$DIR/wide_1.xlsx" "$DIR/wide_2.xlsx" "$DIR/wide_3.xlsx"
