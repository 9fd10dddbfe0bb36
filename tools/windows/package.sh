#!/usr/bin/env bash
# Packs the Windows build for owners: the installer build-windows/穗衡-安装-<version>.exe (NSIS,
# per user) and the portable build-windows/穗衡.zip (one folder 穗衡 to unpack anywhere; the name
# is the one the start-up message about blocked downloads refers to).
# Usage: tools/windows/package.sh [BUILD]   (default build-windows; suiheng.exe and
# suiheng-cli.exe must be built there)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build-windows}" && pwd)
if ! command -v makensis >/dev/null; then
  echo "安装缺少的软件包: nsis" >&2
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends nsis >/dev/null
fi

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "在 $build/CMakeCache.txt 里找不到版本号" >&2; exit 1; }
for exe in suiheng.exe suiheng-cli.exe; do
  [ -f "$build/$exe" ] || { echo "缺少 $build/$exe：先构建" >&2; exit 1; }
done

# The shipped copies are stripped; the unstripped ones in BUILD resolve crash addresses.
stage="$build/stage/穗衡"
rm -rf "$build/stage"
mkdir -p "$stage"
x86_64-w64-mingw32-strip -o "$stage/suiheng.exe" "$build/suiheng.exe"
x86_64-w64-mingw32-strip -o "$stage/suiheng-cli.exe" "$build/suiheng-cli.exe"
cp -r "$root/resources" "$stage/resources"
mkdir -p "$stage/示例账本"
cp "$root"/examples/*.xls "$root"/examples/*.xlsx "$stage/示例账本/"

installer="$build/穗衡-安装-$version.exe"
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$installer.part" \
  "$root/packaging/windows/installer.nsi" >/dev/null
mv -f "$installer.part" "$installer"

# Python's zipfile marks the names as UTF-8, so Explorer shows the Chinese ones correctly.
/usr/bin/python3 - "$build/stage" "$build/穗衡.zip" <<'PY'
import os, sys, zipfile
src, out = sys.argv[1], sys.argv[2]
tmp = out + ".part"
with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for folder, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(folder, name)
            z.write(path, os.path.relpath(path, src))
os.replace(tmp, out)
PY
echo "$installer"
echo "$build/穗衡.zip"
