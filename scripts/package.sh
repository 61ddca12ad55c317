#!/usr/bin/env bash
# Builds the packages into build/packages/, installing what is missing first:
#
#   tabrivant-setup_VERSION_amd64.deb       Debian package: tabrivant-setup, tabrivant-diskset,
#                                           tabrivant-cfg (built with Debian's hardening flags,
#                                           stripped), their manual pages, the menu entry, the
#                                           icon and the README (CPack; the Qt 6 dependencies
#                                           computed by dpkg-shlibdeps)
#   tabrivant-setup-VERSION-windows.zip     SETUP.EXE, tabrivant-diskset.exe, tabrivant-cfg.exe
#                                           (stripped: the sizes before and after are printed)
#                                           and README.md, from the windows (mingw-w64) build
#
#   bash scripts/package.sh                      optimised builds: the `package` preset for the
#                                                .deb, the `windows` preset for the .zip
#   bash scripts/package.sh --linux-build DIR    the .deb from an existing configured build
#                                                folder instead
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
linux_build=""
while (($#)); do
  case "$1" in
    --linux-build) linux_build=${2:?--linux-build needs a folder}; shift 2 ;;
    -h|--help) sed -n '2,18p' "$0"; exit 0 ;;
    *) echo "package.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

bash scripts/install-deps.sh
jobs=$(nproc)
if [ -z "$linux_build" ]; then
  cmake --preset package >/dev/null
  cmake --build --preset package -j "$jobs"
  linux_build=build/package
fi
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs" --target tabrivant-setup-win32 tabrivant-diskset \
  tabrivant-cfg

out="$top/build/packages"
rm -rf "$out"
mkdir -p "$out"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$linux_build/CMakeCache.txt")

# CPack installs into a staging root of its own and builds the package from it.
(cd "$linux_build" && cpack -G DEB -B "$out" >"$out/cpack.log") || {
  cat "$out/cpack.log" >&2
  exit 1
}
rm -rf "$out/_CPack_Packages" "$out/cpack.log"

zip_root="$out/tabrivant-setup-$version-windows"
mkdir -p "$zip_root"
cp build/windows/app/SETUP.EXE build/windows/tools/diskset/tabrivant-diskset.exe \
  build/windows/tools/cfg/tabrivant-cfg.exe README.md "$zip_root/"
# The programs without their symbols and debug sections, as the .deb's.
for exe in SETUP.EXE tabrivant-diskset.exe tabrivant-cfg.exe; do
  before=$(stat -c %s "$zip_root/$exe")
  x86_64-w64-mingw32-strip --strip-all "$zip_root/$exe"
  echo "$exe: $before bytes, stripped $(stat -c %s "$zip_root/$exe") bytes"
done
(cd "$out" && cmake -E tar cf "tabrivant-setup-$version-windows.zip" --format=zip \
  "tabrivant-setup-$version-windows")
rm -rf "$zip_root"

echo "Packages in build/packages:"
ls -1 "$out" | sed 's/^/  /'
