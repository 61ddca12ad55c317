#!/usr/bin/env bash
# The packages as a user gets them (scripts/package.sh, reusing the ci and windows builds the
# test command made): the .deb passes lintian with no errors, and unpacked into a temporary
# root its programs answer --version and --help and its manual pages are there; the .zip's
# programs answer --version under Wine, in a Wine prefix of their own.
#
# Exit status 0 when every check passed.
set -Eeuo pipefail
cd "$(dirname "$0")/.."
exec 2>&1
trap 'echo "test-package.sh: line $LINENO: \"$BASH_COMMAND\" failed (status $?)"' ERR
started=$SECONDS

[ -f build/ci/CMakeCache.txt ] || cmake --preset ci >/dev/null
bash scripts/package.sh --linux-build build/ci
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/ci/CMakeCache.txt)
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
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
[[ $depends == *libqt6widgets6* ]] || fail "the package does not depend on the Qt 6 widgets"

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
done
[ -f "$zip_dir/README.md" ] || fail "README.md is not in the zip"

echo "Package step: $((SECONDS - started)) s"
if ((failures)); then
  echo "test-package.sh: $failures check(s) failed"
  exit 1
fi
echo "test-package.sh: every check passed"
