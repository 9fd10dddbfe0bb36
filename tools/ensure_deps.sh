#!/usr/bin/env bash
# Installs the Debian packages a group needs when any is missing (idempotent, non-interactive).
# Usage: tools/ensure_deps.sh GROUP...   groups: build core gui browser db fuzz windows
set -euo pipefail

declare -A GROUP
GROUP[build]="build-essential cmake ninja-build pkg-config googletest libgtest-dev ccache python3-xlsxwriter python3-xlwt"
GROUP[core]="zlib1g-dev libisal-dev libzip-dev libexpat1-dev nlohmann-json3-dev libxlsxwriter-dev
             libcurl4-openssl-dev unixodbc-dev freetds-dev libsqlite3-dev"
GROUP[fuzz]="clang libclang-rt-14-dev"
GROUP[gui]="libgtk-3-dev libwebkit2gtk-4.1-dev xvfb xauth fonts-noto-cjk webkit2gtk-driver xdotool fonts-noto-color-emoji"
GROUP[browser]="chromium fonts-noto-cjk fonts-noto-color-emoji"
GROUP[db]="postgresql odbc-postgresql"
# The Windows build (tools/windows/deps.sh installs its own build tools) and its test stage.
GROUP[windows]="g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 xvfb xauth"

missing=()
for g in "$@"; do
  for p in ${GROUP[$g]:-}; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
done

# Node.js may come from another packaging that bundles npm; only a missing command asks for Debian's.
for g in "$@"; do
  if [ "$g" = browser ] && ! { command -v node && command -v npm; } >/dev/null 2>&1; then
    missing+=(nodejs npm)
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "安装缺少的软件包: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
