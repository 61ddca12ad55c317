#!/usr/bin/env bash
# Builds the Windows programs (scripts/build-windows.sh) and runs the Windows test suite under
# Wine, in a Wine prefix of its own in a temporary folder, removed afterwards; then the
# end-to-end walks of SETUP.EXE (scripts/test-windows-e2e.sh), when they are there.
#
# Run as root, Wine runs as the user `nobody`: Windows refuses to write a read-only file even
# to an administrator, and Wine keeps the read-only bit as the host's write permission, which
# root would pass over.
#
# Prints the suite's summary; exit status 0 when everything passed.
set -Eeuo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
# Whatever stops the script says so on standard output, where the test log keeps it.
exec 2>&1
trap 'echo "test-windows.sh: line $LINENO: \"$BASH_COMMAND\" failed (status $?)"' ERR
started=$SECONDS

bash scripts/build-windows.sh
built=$SECONDS

work=$(mktemp -d "${TMPDIR:-/tmp}/tabrivant-wine-XXXXXX")
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody:nogroup "$work"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
# Wine in the temporary prefix, as the user who owns it: no Mono or Gecko to install, quiet.
in_wine() {
  "${as_user[@]}" env HOME="$work" WINEPREFIX="$work/prefix" WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml=" TMPDIR="$work" "$@"
}
# The same in a prefix of its own whose ANSI code page is 932 (Japanese), from the locale made
# below.
in_932() {
  in_wine env LOCPATH="$work/locale" LC_ALL=ja_JP.UTF-8 WINEPREFIX="$work/prefix-932" "$@"
}
cleanup() {
  in_wine wineserver -k >/dev/null 2>&1 || true
  in_932 wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

in_wine wine wineboot -i >"$work/wineboot.log" 2>&1 || {
  status=$?
  echo "test-windows.sh: making the Wine prefix failed (status $status):"
  tail -40 "$work/wineboot.log" | sed 's/^/    /'
  exit "$status"
}
echo "Wine prefix ready in $((SECONDS - built)) s"

# The test programs run from the temporary folder, which their user can reach wherever the
# checkout lies, with the programs they start beside them. The tests map C:, D: and A: to
# folders of their own through Wine's mount manager while they run.
cp build/windows/tabrivant_tests.exe build/windows/tabrivant_launch_probe.exe \
  build/windows/tools/diskset/tabrivant-diskset.exe "$work/"
[ ${#as_user[@]} -eq 0 ] || chown nobody:nogroup "$work"/*.exe
status=0
(cd "$work" && in_wine timeout 900 wine tabrivant_tests.exe --gtest_brief=1) || status=1

# The suite again on a Japanese system, in a prefix of its own: its ANSI code page, 932, spells
# most characters in two bytes, whose second byte may be a backslash, so names outside the
# single bytes must still reach the program as single bytes. Wine takes the code page from the
# locale, made here in the temporary folder from the data of the locales package.
echo "== the Windows tests with ANSI code page 932 =="
mkdir -p "$work/locale"
localedef -i ja_JP -f UTF-8 "$work/locale/ja_JP.UTF-8" >"$work/localedef.log" 2>&1 || {
  echo "test-windows.sh: making the ja_JP.UTF-8 locale failed:"
  tail -20 "$work/localedef.log" | sed 's/^/    /'
  exit 1
}
chmod -R a+rX "$work/locale"
in_932 wine wineboot -i >"$work/wineboot-932.log" 2>&1 || {
  echo "test-windows.sh: making the code page 932 prefix failed:"
  tail -40 "$work/wineboot-932.log" | sed 's/^/    /'
  exit 1
}
code_page=$(in_932 wine reg query 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v ACP)
[[ $code_page == *" 932"* ]] || {
  echo "test-windows.sh: the code page 932 prefix does not use code page 932: $code_page"
  exit 1
}
(cd "$work" && in_932 timeout 900 wine tabrivant_tests.exe --gtest_brief=1) || status=1

if [ -f scripts/test-windows-e2e.sh ]; then
  e2e=0
  TABRIVANT_E2E_PREBUILT="$top/build/windows" bash scripts/test-windows-e2e.sh || e2e=$?
  case $e2e in
    0) ;;
    77) echo "end-to-end walks skipped: this machine could not give them a display and prefix" ;;
    *) status=1 ;;
  esac
fi

echo "Windows step: build $((built - started)) s, tests $((SECONDS - built)) s"
exit $status
