#!/usr/bin/env bash
# Builds the static MinGW libraries the Windows build links (expat, libzip, ISA-L, libxlsxwriter)
# from Debian's own source packages, into a prefix cached outside any build tree.
# zlib comes from Debian's MinGW package. Prints the prefix on its last line.
# Usage: tools/windows/deps.sh            (SUIHENG_WIN_DEPS overrides the cache folder)
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)

# Pinned source versions: bumping one changes the cache key and rebuilds everything.
PKGS=(expat=2.5.0-1+deb12u2 libzip=1.7.3-1 libisal=2.30.0-5 libxlsxwriter=1.1.4-2)
# Added later, so built into the same prefix when it is missing there (the key stays).
SQLITE_PKG=sqlite3=3.40.1-2+deb12u2
HOST=x86_64-w64-mingw32
# Raise REVISION when the way they are built changes: a new key, a fresh prefix.
REVISION=2
KEY=$(printf '%s\n' "${PKGS[@]}" "$REVISION" | sha256sum | cut -c1-12)
CACHE=${SUIHENG_WIN_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/suiheng/windows-deps}
PREFIX=$CACHE/$KEY
if [ -f "$PREFIX/.complete" ] && [ -f "$PREFIX/lib/libsqlite3.a" ]; then
  echo "$PREFIX"
  exit 0
fi

need=()
for p in g++-mingw-w64-x86-64-posix libz-mingw-w64-dev cmake ninja-build yasm autoconf automake libtool \
         make dpkg-dev googletest nlohmann-json3-dev tcl; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  echo "安装缺少的软件包: ${need[*]}" >&2
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

WORK=$CACHE/work-$KEY
rm -rf "$WORK"
[ -f "$PREFIX/.complete" ] || rm -rf "$PREFIX"
mkdir -p "$WORK/apt/lists/partial" "$WORK/apt/cache/archives/partial" "$WORK/src" "$PREFIX"

# A private APT state: the machine's own sources turned into deb-src, its own lists and cache, so
# the system's package state stays untouched and no host is named here.
: > "$WORK/apt/status"
mkdir -p "$WORK/apt/sources.list.d"
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" > "$WORK/apt/sources.list.d/$(basename "$f")"
done
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > "$WORK/apt/sources.list"
else
  : > "$WORK/apt/sources.list"
fi
cat > "$WORK/apt/apt.conf" <<CONF
Dir::State "$WORK/apt";
Dir::State::Lists "$WORK/apt/lists";
Dir::State::status "$WORK/apt/status";
Dir::Cache "$WORK/apt/cache";
Dir::Etc::SourceList "$WORK/apt/sources.list";
Dir::Etc::SourceParts "$WORK/apt/sources.list.d";
APT::Sandbox::User "root";
CONF
export APT_CONFIG=$WORK/apt/apt.conf
echo "== 下载 Debian 源码包 ==" >&2
apt-get update -qq >&2
wanted=("$SQLITE_PKG")
[ -f "$PREFIX/.complete" ] || wanted+=("${PKGS[@]}")
(cd "$WORK/src" && apt-get source -qq "${wanted[@]}" >&2)

srcdir() { find "$WORK/src" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | head -1; }
JOBS=$(nproc)
export CC=$HOST-gcc-posix CXX=$HOST-g++-posix
CM=(-G Ninja -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_C_COMPILER=$CC -DCMAKE_CXX_COMPILER=$CXX
    -DCMAKE_RC_COMPILER=$HOST-windres -DCMAKE_FIND_ROOT_PATH="/usr/$HOST;$PREFIX"
    -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY
    -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF -DCMAKE_C_FLAGS=-O2)
if command -v ccache >/dev/null; then
  CM+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

if [ ! -f "$PREFIX/.complete" ]; then
echo "== expat ==" >&2
s=$(srcdir expat); [ -d "$s/expat" ] && s=$s/expat
# Debian's patches test "XML_DTD == 1": the generated configuration must give it a value.
sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/' "$s/expat_config.h.cmake"
cmake -S "$s" -B "$WORK/b-expat" "${CM[@]}" -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF \
      -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_DTD=ON >&2
cmake --build "$WORK/b-expat" -j "$JOBS" --target install >&2

echo "== libzip ==" >&2
s=$(srcdir libzip)
cmake -S "$s" -B "$WORK/b-zip" "${CM[@]}" -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF \
      -DBUILD_DOC=OFF -DENABLE_OPENSSL=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_WINDOWS_CRYPTO=ON \
      -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF >&2
cmake --build "$WORK/b-zip" -j "$JOBS" --target install >&2

echo "== ISA-L ==" >&2
s=$(srcdir libisal)
(cd "$s" && autoreconf -fi >/dev/null 2>&1 && \
 ./configure -q --host=$HOST --prefix="$PREFIX" --enable-static --disable-shared \
   CC="$CC" >&2 && make -s -j "$JOBS" >&2 && make -s install >&2)

echo "== libxlsxwriter ==" >&2
s=$(srcdir libxlsxwriter)
cmake -S "$s" -B "$WORK/b-xlsx" "${CM[@]}" -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DUSE_SYSTEM_MINIZIP=OFF \
      -DUSE_STATIC_MSVC_RUNTIME=OFF >&2
cmake --build "$WORK/b-xlsx" -j "$JOBS" --target install >&2

echo "== GoogleTest ==" >&2
cmake -S /usr/src/googletest -B "$WORK/b-gtest" "${CM[@]}" -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF >&2
cmake --build "$WORK/b-gtest" -j "$JOBS" --target install >&2

# nlohmann-json is headers only: the Debian copy, alone, so the MinGW build sees no other host header.
cp -r /usr/include/nlohmann "$PREFIX/include/"

printf '%s\n' "${PKGS[@]}" > "$PREFIX/.complete"
fi

# SQLite: the amalgamation generated by its own build (host tools and tclsh), compiled once.
echo "== SQLite ==" >&2
s=$(srcdir sqlite3)
mkdir -p "$WORK/b-sqlite"
# The generators run on this machine: built with the host compiler first, under both names make uses.
(cd "$WORK/b-sqlite" && "$s/configure" -q --host=$HOST --disable-tcl --disable-shared --enable-static \
   CC="$CC" BCC=gcc >&2 && \
 for t in lemon mkkeywordhash mksourceid; do gcc -O2 -o $t "$s/tool/$t.c" && cp $t $t.exe; done && \
 cp "$s/tool/lempar.c" . && \
 make -s BCC=gcc sqlite3.c >&2 && \
 $CC -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION -c sqlite3.c -o sqlite3.o && \
 $HOST-ar rcs "$PREFIX/lib/libsqlite3.a" sqlite3.o && cp sqlite3.h sqlite3ext.h "$PREFIX/include/")
rm -rf "$WORK"
echo "$PREFIX"
