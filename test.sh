#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: unit tests, the page scripts in Chromium,
# the desktop program under Xvfb, the .deb, the Windows build under Wine (cross-build, test programs,
# CLI and ERP against the Linux build, installer), the same tests under AddressSanitizer + UBSan and
# bounded fuzzing of every reader. SUIHENG_WINDOWS=0 leaves the Windows stages out.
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
windows=0
if [ "${SUIHENG_WINDOWS:-1}" = 1 ] && [ -x tools/build-windows.sh ]; then
  groups="$groups windows"
  windows=1
fi
tools/ensure_deps.sh $groups

if [ -f tests/browser/package.json ]; then
  (cd tests/browser && { [ -d node_modules/playwright-core ] || npm install --no-audit --no-fund --silent; })
fi

# ccache keeps a second run (and the builds below, which share many units) short.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Each stage's heading carries the minutes since the start, so a log shows where the time goes.
stage() { echo "== $1 == (+$((SECONDS / 60)) min)"; }

stage "构建并运行测试"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUIHENG_GUI=$gui "${launcher[@]}" >/dev/null
cmake --build build -j "$JOBS"
(cd build && ctest --output-on-failure -j "$JOBS")

if [ "$gui" = ON ]; then
  stage "Debian 软件包（cpack，apt-get 安装后运行）"
  tests/package/deb_test.sh build
fi

if [ "$windows" = 1 ]; then
  stage "Windows（MinGW 交叉构建，在 Wine 下运行）"
  # The static libraries are built once into a cache outside the build trees (tools/windows/deps.sh).
  tools/build-windows.sh core desktop package
  xvfb-run -a tests/windows/wine_stage.sh build build-windows
  stage "Windows 安装包（Wine 下静默安装、运行、卸载）"
  tests/windows/installer_test.sh build-windows
fi

stage "AddressSanitizer + UBSan"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSUIHENG_SANITIZE=ON -DSUIHENG_GUI=OFF \
      -DSUIHENG_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build build-asan -j "$JOBS"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j "$JOBS" -LE 'browser|gui')

if [ -d fuzz ]; then
  stage "模糊测试"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUIHENG_FUZZ=ON \
      -DSUIHENG_GUI=OFF -DSUIHENG_TESTS=OFF -DSUIHENG_BENCH=OFF "${launcher[@]}" >/dev/null
  cmake --build build-fuzz -j "$JOBS"
  (cd build-fuzz && ctest --output-on-failure -j "$JOBS")
fi
stage "全部通过"
