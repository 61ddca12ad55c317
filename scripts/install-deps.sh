#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and running need, where missing.
set -euo pipefail
packages=(
  cmake make g++ clang libclang-rt-14-dev clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev xvfb xauth valgrind
  g++-mingw-w64-x86-64-posix googletest wine wine64 locales
  dosfstools mtools dosbox
  dpkg-dev lintian desktop-file-utils
  librsvg2-bin icoutils
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
