#!/usr/bin/env bash
# The Windows build under Wine (Debian's wine64), in a private prefix: every core test program once
# as a whole, the CLI's sheets/detect/precheck/analyze output byte-compared with the Linux build on
# the sample books (also from a Chinese folder), the ERP checks through Wine's odbc32 against the
# loopback PostgreSQL of tests/db, and the registry instance scan over keys written with `wine reg add`.
# Prints the number of checks that ran. Usage: tests/windows/wine_stage.sh LINUX_BUILD WINDOWS_BUILD
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
linux=$(cd "${1:-$root/build}" && pwd)
win=$(cd "${2:-$root/build-windows}" && pwd)
WINE=$(command -v wine64 || echo /usr/lib/wine/wine64)
WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver)

scratch=$(mktemp -d /tmp/suiheng-wine.XXXXXX)
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" HOME="$scratch/home"
# No run here writes into a per-user import history.
export SUIH_HISTORY_DB=off
mkdir -p "$HOME"
pg_state="$scratch/pg"
cleanup() {
  "$root/tests/db/pg_server.sh" stop "$pg_state" >/dev/null 2>&1 || true
  "$WINESERVER" -k >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT

passed=0
failed=0
count() {  # count NAME STATUS [CASES]
  if [ "$2" -eq 0 ]; then
    passed=$((passed + ${3:-1}))
  else
    echo "FAILED: $1"
    failed=$((failed + 1))
  fi
}

# Wine prints a host path as Z:\tmp\...: written the Linux way, the outputs compare byte for byte.
unix_paths() { sed -E '/Z:\\/ { s#Z:\\#/#g; s#\\#/#g; }'; }

"$WINE" wineboot -i >/dev/null 2>&1
# Keep one server for the whole stage: later starts are then quick.
"$WINESERVER" -p >/dev/null 2>&1
# A crash must end the process, not start Wine's debugger.
"$WINE" reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f >/dev/null 2>&1
# SQL Server instance names as SQL Server's setup writes them.
for name in MSSQLSERVER SQLEXPRESS 财务; do
  "$WINE" reg add 'HKLM\SOFTWARE\Microsoft\Microsoft SQL Server\Instance Names\SQL' /v "$name" /t REG_SZ \
    /d "MSSQL16.$name" /reg:64 /f >/dev/null 2>&1
done
export SUIH_EXPECT_INSTANCES='.|.\SQLEXPRESS|.\财务'

# Every core test program once: one Wine process per program, not per case.
cd "$win"
for exe in tests/test_*.exe; do
  out=$("$WINE" "$exe" --gtest_brief=1 2>&1)
  status=$?
  cases=$(printf '%s\n' "$out" | sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' | tail -n 1)
  [ "$status" -eq 0 ] || printf '%s\n' "$out" | grep -E '^\[  FAILED  \]|Failure|error' | head -n 20
  count "$exe" "$status" "${cases:-0}"
done

# The CLI against the Linux build, byte for byte, on copies of every sample book: once in an ASCII
# folder and once in a Chinese one like C:\Users\张三\桌面.
compare() {  # compare DIR ARGS... : both programs on the same files, outputs and written pages equal
  local dir=$1
  shift
  local a b
  a=$(cd "$dir" && "$linux/suiheng-cli" "$@" 2>&1; echo "exit $?")
  for f in "$dir"/穗衡_*.html; do [ -f "$f" ] && mv "$f" "$f.linux"; done
  b=$(cd "$dir" && { "$WINE" "$win/suiheng-cli.exe" "$@" 2>&1; echo "exit $?"; } | unix_paths)
  local ok=0
  [ "$a" = "$b" ] || { ok=1; diff <(printf '%s\n' "$a") <(printf '%s\n' "$b") | head -n 5; }
  for f in "$dir"/*.html.linux; do
    [ -f "$f" ] || continue
    cmp -s "$f" "${f%.linux}" || { ok=1; echo "页面不同: ${f%.linux}"; }
    rm -f "$f" "${f%.linux}"
  done
  return $ok
}
for folder in "$scratch/books" "$scratch/Users/张三/桌面/账本 2024"; do
  mkdir -p "$folder"
  cp "$root"/examples/*.xls "$root"/examples/*.xlsx "$folder/"
  for book in "$folder"/*.xls*; do
    name=$(basename "$book")
    for cmd in sheets detect precheck analyze; do
      compare "$folder" "$cmd" "$name"
      count "$cmd $name" $?
    done
  done
done

# The ERP path: the Windows build's database checks and its CLI through Wine's odbc32, which hands
# the calls to the host's unixODBC and psqlODBC, against the loopback PostgreSQL.
if [ -x "$root/tests/db/pg_server.sh" ] && [ -f "$win/tests/db/test_erp_db.exe" ] && \
   "$root/tests/db/pg_server.sh" start "$pg_state" "$root/tests/db/schema.sql" >/dev/null 2>&1; then
  port=$(cat "$pg_state/port")
  mkdir -p "$win/tests/db/pg"
  cp "$pg_state/port" "$win/tests/db/pg/port"
  out=$(ODBCSYSINI="$pg_state/odbc" ODBCINI="$pg_state/odbc/odbc.ini" PGPORT=$port PGHOSTADDR=127.0.0.1 \
        "$WINE" "$win/tests/db/test_erp_db.exe" --gtest_brief=1 2>&1)
  status=$?
  cases=$(printf '%s\n' "$out" | sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' | tail -n 1)
  [ "$status" -eq 0 ] || printf '%s\n' "$out" | grep -E '^\[  FAILED  \]|Failure' | head -n 20
  count test_erp_db.exe "$status" "${cases:-0}"
  # Wine takes TEMP and TMP from the prefix's registry, not from the environment.
  for v in TEMP TMP; do
    "$WINE" reg add 'HKCU\Environment' /v $v /t REG_SZ /d "Z:${scratch//\//\\}\\erp-win" /f >/dev/null 2>&1
  done
  for tool in linux win; do
    # TMPDIR only for Linux: Wine keeps its server socket under TMPDIR and would start a second server.
    if [ $tool = linux ]; then cli=(env TMPDIR="$scratch/erp-linux" "$linux/suiheng-cli"); else cli=("$WINE" "$win/suiheng-cli.exe"); fi
    mkdir -p "$scratch/erp-$tool"
    (cd "$scratch/erp-$tool" && ODBCSYSINI="$pg_state/odbc" ODBCINI="$pg_state/odbc/odbc.ini" PGPORT=$port \
       PGHOSTADDR=127.0.0.1 SUIH_DB_PASSWORD='p;w}d=x{1;DATABASE=postgres' \
       "${cli[@]}" erp --profile kingdee_kis --server 127.0.0.1 --database erptest --user erp --year 2024 \
       --period 12 2>&1 | unix_paths >"$scratch/erp-$tool.out")
  done
  sed -i "s#$scratch/erp-linux#DIR#g" "$scratch/erp-linux.out"
  sed -i "s#$scratch/erp-win#DIR#g" "$scratch/erp-win.out"
  ok=0
  cmp -s "$scratch/erp-linux.out" "$scratch/erp-win.out" || { ok=1; diff "$scratch/erp-linux.out" "$scratch/erp-win.out" | head; }
  for f in $(cd "$scratch/erp-linux" && find . -name '*.html'); do
    cmp -s "$scratch/erp-linux/$f" "$scratch/erp-win/$f" || { ok=1; echo "ERP 页面不同: $f"; }
  done
  count "erp analyze" $ok
else
  echo "FAILED: 数据库测试服务器没有启动"
  failed=$((failed + 1))
fi

echo "Windows（Wine）阶段: 通过 $passed 项，失败 $failed 项"
[ "$failed" -eq 0 ]
