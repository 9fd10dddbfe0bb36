#!/usr/bin/env bash
# The Windows installer and desktop program under Wine, in a private prefix and home:
# silent install (files, shortcuts, installed-programs entry), the installed suiheng-cli.exe on the
# installed sample books, the desktop program without a WebView2 runtime and with a broken one
# (message logged, exit code 1, no crash, nothing left behind), a second start while the first
# holds the single-instance mutex, and the silent uninstall (user data kept unless /PURGE).
# Usage: tests/windows/installer_test.sh [BUILD]   (default build-windows, after
# tools/windows/package.sh). Needs wine64 and, without a display, xvfb-run.
set -uo pipefail
# One X server for the whole run: windows need it; runs that must not show a box drop DISPLAY.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build-windows}" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
installer="$build/穗衡-安装-$version.exe"
fake_runtime="$build/fake-webview2"
WINE=$(command -v wine64 || echo /usr/lib/wine/wine64)
WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver)

passed=0
failed=0
check() {  # check NAME COMMAND...
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    echo "FAILED: $name"
    failed=$((failed + 1))
  fi
}

scratch=$(mktemp -d)
export HOME="$scratch/home" WINEPREFIX="$scratch/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$HOME"
cleanup() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT

"$WINE" wineboot -i >/dev/null 2>&1
"$WINESERVER" -p 60 >/dev/null 2>&1 || true
user_dir="$WINEPREFIX/drive_c/users/$(id -un)"
appdata="$user_dir/AppData/Roaming"
local_appdata="$user_dir/AppData/Local"
temp_dir="$user_dir/AppData/Local/Temp"
[ -d "$temp_dir" ] || temp_dir="$user_dir/Temp"
inst="$local_appdata/Programs/穗衡"
logs="$appdata/穗衡/logs"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\穗衡'
runtime_key='HKCU\Software\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'
# Wine links the desktop to the home folder.
desktop=$(readlink -f "$user_dir/Desktop" 2>/dev/null || echo "$user_dir/Desktop")

# Runs the installed desktop program without a display, so that a message box cannot show and
# the text goes to the console and the log; prints the exit code.
run_app() {
  env -u DISPLAY -u WAYLAND_DISPLAY timeout 60 "$WINE" "$inst/suiheng.exe" >"$scratch/app.out" 2>"$scratch/app.err"
  echo $?
}
latest_log() { ls -1 "$logs"/app-*.log 2>/dev/null | tail -1; }
no_crash() { ! grep -qiE 'unhandled exception|page fault|backtrace' "$scratch/app.err"; }
no_run_folders() { ! ls -d "$temp_dir"/穗衡/run-* "$local_appdata"/穗衡/run-* >/dev/null 2>&1; }
no_webview_data() { [ ! -e "$local_appdata/穗衡/WebView2" ]; }

# ---- silent install ----
"$WINE" "$installer" /S >/dev/null 2>&1
"$WINESERVER" -w
check "installer exit" test -f "$inst/suiheng.exe"
for f in suiheng-cli.exe uninstall.exe resources/穗衡_logo_512.png 示例账本/青禾示例贸易2024年销售明细.xlsx \
         示例账本/青禾示例贸易2024年银行对账单.xls; do
  check "installed $f" test -f "$inst/$f"
done
check "Start-menu shortcut" test -f "$appdata/Microsoft/Windows/Start Menu/Programs/穗衡.lnk"
check "desktop shortcut" test -f "$desktop/穗衡.lnk"
"$WINE" reg query "$uninstall_key" >"$scratch/key.txt" 2>/dev/null
check "installed-programs entry" grep -q "DisplayVersion.*$version" "$scratch/key.txt"
check "uninstall command in the entry" grep -qi 'QuietUninstallString.*uninstall.exe" /S' "$scratch/key.txt"

# ---- the installed CLI on the installed sample books ----
(cd "$inst/示例账本" && "$WINE" ../suiheng-cli.exe analyze ./*.xls ./*.xlsx >"$scratch/cli.out" 2>&1)
check "suiheng-cli analyze exits 0" test $? = 0
check "the combined dashboard was made" grep -q '类型：综合看板' "$scratch/cli.out"
# The dashboard is named after the company the books name (穗衡_综合_<公司>.html).
check "report beside the sample books" sh -c 'for f in "$1"/穗衡_综合_*.html; do test -s "$f" && exit 0; done; exit 1' _ \
  "$inst/示例账本"

# ---- no WebView2 runtime ----
before=$(cd "$inst" && find . | sort)
code=$(run_app)
check "no runtime: exit code 1" test "$code" = 1
check "no runtime: no crash" no_crash
log=$(latest_log)
check "no runtime: the message is logged" grep -q '窗口组件启动失败，通常是系统的 WebView2 运行时缺失或损坏' "$log"
check "no runtime: the reason is logged" grep -q '技术细节：未找到 WebView2 运行时' "$log"
check "no runtime: the message names what to install" grep -q '常青版引导程序' "$log"
check "no runtime: the run is framed" bash -c "grep -q '=== 启动 pid=' '$log' && grep -q '=== 正常退出 pid=' '$log'"
check "no runtime: no run folder left" no_run_folders
check "no runtime: no web view data" no_webview_data
check "no runtime: program folder unchanged" test "$before" = "$(cd "$inst" && find . | sort)"

# ---- a runtime registered but broken ----
"$WINE" reg add "$runtime_key" /v EBWebView /t REG_SZ /d 'C:\缺失的运行时\120.0.0.0' /f /reg:32 >/dev/null 2>&1
code=$(run_app)
check "registered without engine: exit code 1" test "$code" = 1
check "registered without engine: reason logged" grep -q '但缺少 EBWebView' "$(latest_log)"
check "registered without engine: no run folder left" no_run_folders

# The stand-in engine: loads, finds the visible window, then fails the environment.
runtime_win=$("$WINE" winepath -w "$fake_runtime" 2>/dev/null | tr -d '\r')
"$WINE" reg add "$runtime_key" /v EBWebView /t REG_SZ /d "$runtime_win" /f /reg:32 >/dev/null 2>&1
# The error box waits for the owner: once the log says it is up, close it as a user would.
wait_for_log() {  # wait_for_log TEXT
  for _ in $(seq 1 150); do
    grep -q "$1" "$(latest_log)" 2>/dev/null && return 0
    sleep 0.2
  done
  return 1
}
lines_before=$(cat "$logs"/app-*.log | wc -l)
SUIHENG_FAKE_ENGINE=fail timeout 90 "$WINE" "$inst/suiheng.exe" >"$scratch/app.out" 2>"$scratch/app.err" &
app=$!
wait_for_log 'WebView2 环境创建失败'
sleep 1
"$WINE" taskkill /im suiheng.exe >/dev/null 2>&1
wait $app
code=$?
new_lines=$(cat "$logs"/app-*.log | tail -n +$((lines_before + 1)))
check "broken engine: exit code 1" test "$code" = 1
check "broken engine: no crash" no_crash
check "broken engine: the window was up when the engine ran" grep -q 'WebView2 环境创建失败：0x80070005' <<<"$new_lines"
check "broken engine: message 3 logged" grep -q '窗口组件启动失败' <<<"$new_lines"
check "broken engine: no run folder left" no_run_folders

# ---- second start while the first holds the mutex ----
lines_before=$(cat "$logs"/app-*.log | wc -l)
SUIHENG_FAKE_ENGINE=hang timeout 120 "$WINE" "$inst/suiheng.exe" >/dev/null 2>&1 &
first=$!
# Up once its window exists: the stand-in engine is called right after the window is created.
for _ in $(seq 1 150); do
  cat "$logs"/app-*.log | tail -n +$((lines_before + 1)) | grep -q '=== 启动 pid=' && break
  sleep 0.2
done
sleep 3
code=$(run_app)
check "second start: exit code 0" test "$code" = 0
check "second start: logged" grep -q '已有实例在运行，本次启动退出（已尝试把原窗口带到前台）' "$(latest_log)"
check "second start: first still running" kill -0 $first
"$WINE" taskkill /im suiheng.exe >/dev/null 2>&1
for _ in $(seq 1 50); do kill -0 $first 2>/dev/null || break; sleep 0.2; done
kill $first 2>/dev/null
wait $first 2>/dev/null
"$WINE" reg delete "$runtime_key" /f /reg:32 >/dev/null 2>&1

# ---- silent uninstall keeps the user's data ----
"$WINE" "$inst/uninstall.exe" /S >/dev/null 2>&1
"$WINESERVER" -w
check "uninstall: program folder gone" test ! -e "$inst"
check "uninstall: Start-menu shortcut gone" test ! -e "$appdata/Microsoft/Windows/Start Menu/Programs/穗衡.lnk"
check "uninstall: desktop shortcut gone" test ! -e "$desktop/穗衡.lnk"
check "uninstall: entry gone" bash -c "! '$WINE' reg query '$uninstall_key' >/dev/null 2>&1"
check "uninstall: logs kept" test -n "$(latest_log)"

# ---- asked to, the uninstaller removes them too ----
"$WINE" "$installer" /S >/dev/null 2>&1
"$WINESERVER" -w
"$WINE" "$inst/uninstall.exe" /S /PURGE >/dev/null 2>&1
"$WINESERVER" -w
check "uninstall /PURGE: logs removed" test ! -e "$appdata/穗衡"
check "uninstall /PURGE: program folder gone" test ! -e "$inst"

echo "windows installer: $passed passed, $failed failed"
[ "$failed" = 0 ]
