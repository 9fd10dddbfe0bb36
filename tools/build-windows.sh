#!/usr/bin/env bash
# Builds 穗衡 for 64-bit Windows on Debian, in one command: installs what is missing, builds the
# static libraries from Debian's source packages once (cached, tools/windows/deps.sh), configures
# build-windows/ with the MinGW-w64 toolchain and builds the programs there.
# Usage: tools/build-windows.sh [GROUP...]
#   core     suiheng-cli.exe and every test program (the default)
#   desktop  the desktop program suiheng.exe and its Windows-only test helpers
#   bench    the benchmarks
#   package  the installer and the portable zip (after core and desktop)
# Environment: SUIHENG_WIN_BUILD (default build-windows), SUIHENG_WIN_DEPS (the dependency cache).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${SUIHENG_WIN_BUILD:-$root/build-windows}
groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(core)

deps=$("$root/tools/windows/deps.sh" | tail -n 1)
echo "依赖库: $deps"

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
      -DSUIHENG_WIN_DEPS="$deps" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUIHENG_GUI=ON "${launcher[@]}" >/dev/null

# Only what a group needs is built: the test stage runs core, the installer test desktop + package.
targets=()
for g in "${groups[@]}"; do
  case $g in
    core)
      targets+=(suiheng-cli test_erp_db)
      for dir in "$root"/tests/*/; do
        if compgen -G "$dir*_test.cpp" >/dev/null || [ -n "$(find "$dir" -name '*_test.cpp' -print -quit)" ]; then
          targets+=("test_$(basename "$dir")")
        fi
      done
      ;;
    desktop) targets+=(suiheng fake_webview_engine) ;;
    bench) targets+=(read_bench precheck_bench) ;;
    package) ;;
    *) echo "未知的组: $g" >&2; exit 2 ;;
  esac
done
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"
fi
for g in "${groups[@]}"; do
  if [ "$g" = package ]; then
    "$root/tools/windows/package.sh" "$build"
  fi
done
echo "Windows 构建完成: $build"
