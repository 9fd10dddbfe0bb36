#!/usr/bin/env bash
# The Linux release package end to end: cpack builds it in BUILD, apt-get installs it as a user
# would, the installed suiheng-cli analyses the installed sample books, and the package is removed
# again. Usage: tests/package/deb_test.sh BUILD
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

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

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb="$build/suiheng_${version}_amd64.deb"
rm -f "$deb"
(cd "$build" && cpack >/dev/null)
check "cpack leaves $deb" test -f "$deb"

check "the package declares its libraries" \
  bash -c "dpkg-deb -f '$deb' Depends | grep -q libwebkit2gtk-4.1 && dpkg-deb -f '$deb' Depends | grep -q libisal"
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/suiheng ./usr/bin/suiheng-cli ./usr/share/applications/suiheng.desktop \
         ./usr/share/icons/hicolor/512x512/apps/suiheng.png ./usr/lib/suiheng/resources/穗衡_logo_512.png \
         ./usr/share/suiheng/示例账本/青禾示例贸易2024年销售明细.xlsx; do
  check "package holds $f" grep -q " $f" <<<"$contents"
done

scratch=$(mktemp -d)
cleanup() {
  $SUDO apt-get remove -y -qq suiheng >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT

$SUDO apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
check "installed" bash -c "dpkg-query -W -f='\${Status}' suiheng | grep -q 'install ok installed'"
check "desktop file valid" bash -c "! command -v desktop-file-validate >/dev/null || desktop-file-validate /usr/share/applications/suiheng.desktop"

# The samples are copied first: the report is written beside its source files.
cp -r /usr/share/suiheng/示例账本 "$scratch/"
out=$(cd "$scratch" && TMPDIR="$scratch" suiheng-cli analyze 示例账本/*.xls 示例账本/*.xlsx 2>&1) && code=0 || code=$?
check "installed suiheng-cli analyze exits 0" test "$code" = 0
report=$(grep -o '/[^ ]*\.html' <<<"$out" | tail -1 || true)
check "report written ($report)" test -s "$report"
check "the report is the combined dashboard" grep -q '综合看板' <<<"$out"
check "the program finds its resources beside itself" test -f /usr/lib/suiheng/resources/穗衡_logo_512.png

echo "deb: $passed passed, $failed failed"
[ "$failed" = 0 ]
