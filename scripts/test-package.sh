#!/usr/bin/env bash
# The packages as a user gets them (scripts/package.sh: the `package` preset, optimised with
# Debian's hardening flags, and the windows build the test command made):
#  - the .deb passes lintian with no errors, and `lintian --pedantic -I -E` names no hardening-*
#    and no binary-has-unneeded-section tag;
#  - unpacked into a temporary root, its programs answer --version and --help, its manual
#    pages are there, its menu entry passes desktop-file-validate and starts the installed
#    program with --choose-source, and every icon file the entry names is there (each PNG size
#    at its size, and the SVG);
#  - the .zip's programs carry the icon as their first icon resource, are stripped, and answer
#    --version, "/?" and "/HELP" under Wine, in a Wine prefix of their own.
#
# Exit status 0 when every check passed.
set -Eeuo pipefail
cd "$(dirname "$0")/.."
exec 2>&1
trap 'echo "test-package.sh: line $LINENO: \"$BASH_COMMAND\" failed (status $?)"' ERR
started=$SECONDS

bash scripts/package.sh
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/package/CMakeCache.txt)
deb=build/packages/tabrivant-setup_${version}_amd64.deb
zip=build/packages/tabrivant-setup-$version-windows.zip
programs=(tabrivant-setup tabrivant-diskset tabrivant-cfg)

work=$(mktemp -d "${TMPDIR:-/tmp}/tabrivant-package-XXXXXX")
cleanup() {
  WINEPREFIX="$work/prefix" wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

echo "-- lintian $deb"
lintian --fail-on error --no-tag-display-limit "$deb" | tee "$work/lintian.log" ||
  fail "lintian found errors"
grep -q '^E: ' "$work/lintian.log" && fail "lintian errors"
lintian --pedantic -I -E --no-tag-display-limit "$deb" >"$work/lintian-all.log" 2>&1 || true
if grep -E ': (hardening-[a-z-]+|binary-has-unneeded-section)( |$)' "$work/lintian-all.log"; then
  fail "lintian --pedantic -I -E names hardening or unneeded-section tags"
fi
echo "lintian --pedantic -I -E: $(grep -c '^[EWIPX]: ' "$work/lintian-all.log" || true) tag(s), none of hardening-* or binary-has-unneeded-section"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
[[ $depends == *libqt6widgets6* ]] || fail "the package does not depend on the Qt 6 widgets"
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "Recommends: $recommends"
[[ $recommends == *dosbox* && $recommends == *xdg-utils* ]] ||
  fail "the package does not recommend dosbox and xdg-utils"

echo "-- the .deb unpacked"
dpkg-deb -x "$deb" "$work/root"
for p in "${programs[@]}"; do
  answer=$("$work/root/usr/bin/$p" --version) || fail "$p --version: status $?"
  [ "$answer" = "$p $version" ] || fail "$p --version printed \"$answer\""
  "$work/root/usr/bin/$p" --help >"$work/help.txt" || fail "$p --help: status $?"
  grep -q "$p" "$work/help.txt" || fail "$p --help does not name the program"
  [ -s "$work/root/usr/share/man/man1/$p.1.gz" ] || fail "no manual page for $p"
  echo "$p: $answer"
done
for f in README.md copyright changelog.gz; do
  [ -s "$work/root/usr/share/doc/tabrivant-setup/$f" ] || fail "no /usr/share/doc/tabrivant-setup/$f"
done

echo "-- the menu entry and its icon"
desktop="$work/root/usr/share/applications/tabrivant-setup.desktop"
if [ -f "$desktop" ]; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate: the menu entry"
  exec_line=$(sed -n 's/^Exec=//p' "$desktop")
  [ "$exec_line" = "tabrivant-setup --choose-source" ] || fail "the menu entry runs \"$exec_line\""
  [ -x "$work/root/usr/bin/${exec_line%% *}" ] || fail "the menu entry's program is not in /usr/bin"
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  [ -n "$icon" ] || fail "the menu entry names no icon"
  hicolor="$work/root/usr/share/icons/hicolor"
  for size in 16 24 32 48 64 128 256; do
    png="$hicolor/${size}x$size/apps/$icon.png"
    # A PNG's width and height: big-endian words at bytes 16 and 20.
    got=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]) if d[:8]==b"\x89PNG\r\n\x1a\n" else "not a PNG")' "$png" 2>/dev/null) ||
      got="missing"
    [ "$got" = "${size}x$size" ] || fail "$png: $got"
  done
  grep -q '<svg' "$hicolor/scalable/apps/$icon.svg" 2>/dev/null || fail "no scalable icon $icon.svg"
  echo "menu entry: Exec=$exec_line, Icon=$icon (7 PNG sizes and the SVG)"
else
  fail "no /usr/share/applications/tabrivant-setup.desktop"
fi

echo "-- the .zip under Wine"
mkdir "$work/zip"
(cd "$work/zip" && cmake -E tar xf "$OLDPWD/$zip")
zip_dir="$work/zip/tabrivant-setup-$version-windows"
in_wine() {
  env HOME="$work" WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
    TMPDIR="$work" "$@"
}
in_wine wine wineboot -i >"$work/wineboot.log" 2>&1 || {
  tail -20 "$work/wineboot.log"
  fail "making the Wine prefix"
}
for exe in SETUP.EXE tabrivant-diskset.exe tabrivant-cfg.exe; do
  [ -f "$zip_dir/$exe" ] || { fail "$exe is not in the zip"; continue; }
  answer=$(cd "$zip_dir" && in_wine timeout --foreground 120 wine "$exe" --version </dev/null | tr -d '\r') ||
    fail "$exe --version under Wine: status $?"
  [[ $answer == *" $version" ]] || fail "$exe --version printed \"$answer\""
  echo "$exe: $answer"
  for switch in '/?' /HELP; do
    usage=$(cd "$zip_dir" && in_wine timeout --foreground 120 wine "$exe" "$switch" </dev/null | tr -d '\r') ||
      fail "$exe $switch under Wine: status $?"
    [[ ${usage,,} == usage:* ]] || fail "$exe $switch printed \"${usage:0:80}\""
  done
  # The icon: group icon resource 1, holding the icon's sizes up to 256.
  rm -f "$work/icon.ico"
  wrestool -x -t 14 -n 1 -o "$work/icon.ico" "$zip_dir/$exe" 2>/dev/null || true
  sizes=$(icotool -l "$work/icon.ico" 2>/dev/null | sed -n 's/.*--width=\([0-9]*\).*/\1/p' | sort -n | tr '\n' ' ')
  [ "$sizes" = "16 24 32 48 64 256 " ] || fail "$exe: icon resource 1 has the sizes \"$sizes\""
  # Stripped: no symbol table and no debug sections.
  symbols=$(x86_64-w64-mingw32-objdump -t "$zip_dir/$exe" | grep -c '^\[' || true)
  debug=$(x86_64-w64-mingw32-objdump -h "$zip_dir/$exe" | grep -c ' \.debug' || true)
  ((symbols == 0 && debug == 0)) || fail "$exe is not stripped: $symbols symbols, $debug debug sections"
  echo "$exe: /? and /HELP give the usage; icon sizes $sizes; stripped, $(stat -c %s "$zip_dir/$exe") bytes"
done
[ -f "$zip_dir/README.md" ] || fail "README.md is not in the zip"

echo "Package step: $((SECONDS - started)) s"
if ((failures)); then
  echo "test-package.sh: $failures check(s) failed"
  exit 1
fi
echo "test-package.sh: every check passed"
