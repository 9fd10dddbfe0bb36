#!/usr/bin/env bash
# Installs what is missing, builds and starts 穗衡. Without a display it analyses the bundled
# sample workbooks and prints the path of the report.
set -euo pipefail
cd "$(dirname "$0")"
groups="build core"
has_display=0
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  has_display=1
  groups="$groups gui"
fi
tools/ensure_deps.sh $groups
gui=OFF
[ $has_display = 1 ] && gui=ON
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUIHENG_GUI=$gui >/dev/null
cmake --build build -j "$(nproc)"
if [ $has_display = 1 ] && [ -x build/suiheng ]; then
  exec build/suiheng "$@"
fi
shopt -s nullglob
samples=(examples/*.xls examples/*.xlsx)
if [ ${#samples[@]} -eq 0 ]; then
  echo "没有示例工作簿（examples/ 为空）"
  exit 1
fi
exec build/suiheng-cli analyze "${samples[@]}"
