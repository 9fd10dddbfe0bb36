#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: unit tests, the same tests under
# AddressSanitizer + UBSan, bounded fuzzing of every reader, and the page scripts in Chromium.
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$PWD
JOBS=$(nproc)

groups="build core fuzz browser"
gui=OFF
if [ "${SUIHENG_NO_GUI:-0}" != 1 ]; then
  groups="$groups gui"
  gui=ON
fi
[ -f tests/db/CMakeLists.txt ] && groups="$groups db"
tools/ensure_deps.sh $groups

if [ -f tests/browser/package.json ]; then
  (cd tests/browser && { [ -d node_modules/playwright-core ] || npm install --no-audit --no-fund --silent; })
fi

echo "== 构建并运行测试 =="
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUIHENG_GUI=$gui >/dev/null
cmake --build build -j "$JOBS"
(cd build && ctest --output-on-failure -j "$JOBS")

if [ "$gui" = ON ]; then
  echo "== Debian 软件包（cpack，apt-get 安装后运行） =="
  tests/package/deb_test.sh build
fi

if [ "${SUIHENG_NO_WINDOWS:-0}" != 1 ] && [ -x tools/build-windows.sh ] && [ -x tests/windows/installer_test.sh ]; then
  echo "== Windows 安装包（Wine 下静默安装、运行、卸载） =="
  tools/build-windows.sh core desktop package
  tests/windows/installer_test.sh build-windows
fi

echo "== AddressSanitizer + UBSan =="
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSUIHENG_SANITIZE=ON -DSUIHENG_GUI=OFF \
      -DSUIHENG_BENCH=OFF >/dev/null
cmake --build build-asan -j "$JOBS"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j "$JOBS" -LE 'browser|gui')

if [ -d fuzz ]; then
  echo "== 模糊测试 =="
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUIHENG_FUZZ=ON \
      -DSUIHENG_GUI=OFF -DSUIHENG_TESTS=OFF -DSUIHENG_BENCH=OFF >/dev/null
  cmake --build build-fuzz -j "$JOBS"
  (cd build-fuzz && ctest --output-on-failure -j "$JOBS")
fi
