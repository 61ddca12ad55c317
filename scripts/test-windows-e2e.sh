#!/usr/bin/env bash
# The end-to-end walks of SETUP.EXE under Wine and Xvfb, driven from outside like a person by
# DRIVER.EXE (tools/win-driver/driver.cpp), after the Win32 widget backend's own tests
# (tabrivant_win32_ui_tests, which need a display) and the window at the display scales of
# 96, 120, 144 and 192 dpi (tabrivant_win32_layout_tests, the prefix's LogPixels set for each):
#
#   missing   a disk set without DISK2.BIN: the start-up box, OK, the program ends
#   update    the three update floppies into A: (a temporary folder that starts with old files,
#             two of them named outside the ANSI code page: Łódź.txt and a CJK name)
#   install   installing on this computer: the files in C:\TABRIVAN, INSTALL.EXE started there;
#             again from folders named outside the code page (SETUP.EXE's own folder, in
#             Cyrillic and in CJK, and --source C:\NAMES\Łódź)
#   images    SETUP.EXE --floppy-images C:\IMAGES: the three update floppies as images, whose
#             files (names, bytes, dates) mtools finds as in the Linux tool's images of the set
#
# Each walk gets a fresh start: no C:\TABRIVAN, nothing on D:. The disk set is packed with the
# Linux tabrivant-diskset (C:\NAMES\Łódź's copy with the Windows one); its INSTALL.EXE is a
# stand-in of the test's own that records how it was started. Prints one pass/fail line per walk
# and "N passed, N failed"; screenshots of steps 0, 3 and 7, and of every screen at every
# display scale (layout-DPI-SCREEN.bmp), go to build/windows/e2e/ as BMP. Exit status: 0 when
# every walk passed, 77 when no X server and Wine prefix could be made to walk in (twice), else
# the failure's.
#
#   bash scripts/test-windows-e2e.sh          builds the Windows programs it runs first
#                                             (windows preset), and tabrivant-diskset when no
#                                             build/ci or build/dev has one
#   TABRIVANT_E2E_PREBUILT=DIR bash ...       takes the programs from the Windows build in DIR
#                                             instead of building them
#   TABRIVANT_E2E_KEEP=1 bash ...             keeps the temporary Wine prefix and prints its place
set -Eeuo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
# Whatever stops the script says so on standard output, where the test log keeps it.
exec 2>&1
trap 'echo "test-windows-e2e.sh: line $LINENO: \"$BASH_COMMAND\" failed (status $?)"' ERR

# Runs a preparing command with its output in $work/<log>.log, shown when it fails.
quiet() {
  local log=$work/$1.log
  shift
  "$@" >"$log" 2>&1 || {
    local status=$?
    echo "test-windows-e2e.sh: $* failed (status $status):"
    tail -40 "$log" | sed 's/^/    /'
    return "$status"
  }
}

# Whether DISK1.IMG to DISK3.IMG in folder $1 hold the same files as those in folder $2, as
# mtools reads them: the names with their sizes and dates, and the bytes.
same_image_files() {
  local n name listing
  export MTOOLS_SKIP_CHECK=1
  for n in 1 2 3; do
    for listing in "$1" "$2"; do
      mdir -i "$listing/DISK$n.IMG" :: | grep -E '^[A-Z0-9]' | grep -v '^Volume' \
        >"$listing/DISK$n.dir" || true
    done
    if ! cmp -s "$1/DISK$n.dir" "$2/DISK$n.dir"; then
      echo "DISK$n.IMG lists differently:"
      diff "$1/DISK$n.dir" "$2/DISK$n.dir"
      return 1
    fi
    [ -s "$1/DISK$n.dir" ] || { echo "DISK$n.IMG holds nothing"; return 1; }
    for name in $(mdir -b -i "$2/DISK$n.IMG" ::); do
      name=${name#::/}
      mcopy -n -i "$1/DISK$n.IMG" "::$name" "$1/$n-$name"
      mcopy -n -i "$2/DISK$n.IMG" "::$name" "$2/$n-$name"
      cmp "$1/$n-$name" "$2/$n-$name" || return 1
      echo "DISK$n.IMG: $name as the Linux tool's"
    done
  done
}

# A host path as Wine sees it through Z:.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# Everything else runs on a display of its own.
walks() {
  set -euo pipefail
  local started=$SECONDS
  mkdir -p "$WINEPREFIX"
  quiet wineserver wineserver -p10  # one server for every walk, from the prefix's making on
  quiet wineboot wineboot -i
  # No window manager runs on Xvfb: Wine draws the window frames itself, and does not wait for
  # a manager to take a closed window away (two seconds each).
  quiet reg wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f
  quiet reg wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
  touch "$work/ready"  # from here on a failure is the walks' own
  local drive_c=$WINEPREFIX/drive_c dosdevices=$WINEPREFIX/dosdevices
  mkdir -p "$work/floppy" "$work/drive_d"
  rm -f "$dosdevices/a:" "$dosdevices/d:"
  ln -s "$work/floppy" "$dosdevices/a:"
  ln -s "$work/drive_d" "$dosdevices/d:"

  # The disk set, version 5.0: the stand-in installer and files enough to fill three disks'
  # worth of streams.
  local files=$work/files setup=$drive_c/SETUP missing=$drive_c/SETUP2
  mkdir -p "$files" "$setup" "$missing" "$drive_c/FLOPPIES"
  cp "$win_build/tools/win-driver/INSTALL.EXE" "$files/INSTALL.EXE"
  local names=(SCORE.OVR QORM3.EXE TABRIVAN.HLP PLAYERS.DAT TOURN.DAT EVENTS.DAT RATINGS.DAT
               README.TXT)
  for name in "${names[@]}"; do
    { echo "Tabrivant 5.0 sample file $name"; seq 1 60000; } > "$files/$name"
  done
  quiet pack "$diskset_tool" pack --version 5.0 --stub "$files/INSTALL.EXE" --out "$setup" \
    "${names[@]/#/$files/}"
  cp "$win_build/app/SETUP.EXE" "$setup/"
  quiet extract "$diskset_tool" extract "$setup" "$work/expected"
  cp "$setup/SETUP.EXE" "$setup/DISK1.EXE" "$setup/DISK3.BIN" "$missing/"
  # The same kit in folders whose names the ANSI code page cannot spell ("Загрузки", "東京"),
  # the disk set alone in "C:\NAMES\Łódź" for --source, SETUP.EXE alone in C:\ALONE. The
  # Windows tabrivant-diskset packs that set again there, making the folder with its real name,
  # and must write the same bytes as the Linux one.
  local unspellable='Загрузки' cjk='東京' polish='Łódź'
  mkdir -p "$drive_c/$unspellable" "$drive_c/$cjk" "$drive_c/ALONE"
  cp "$setup"/* "$drive_c/$unspellable/"
  cp "$setup"/* "$drive_c/$cjk/"
  quiet pack-windows env LC_ALL=C.UTF-8 wine "$win_build/tools/diskset/tabrivant-diskset.exe" \
    pack --version 5.0 --stub "$(winpath "$files/INSTALL.EXE")" --out "C:\\NAMES\\$polish" \
    "${names[@]/#/$(winpath "$files")\\}"
  local n
  for n in DISK1.EXE DISK2.BIN DISK3.BIN; do cmp "$setup/$n" "$drive_c/NAMES/$polish/$n"; done
  cp "$setup/SETUP.EXE" "$drive_c/ALONE/"
  echo "prefix and disk set ready in $((SECONDS - started)) s"

  # The display scale of the programs started from here on: the prefix's LogPixels.
  set_dpi() {
    quiet "dpi-$1" wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f
  }

  local driver passed=0 failed=0
  driver=$win_build/tools/win-driver/DRIVER.EXE
  # Runs one check under a name, its output in $work/<log>.log, shown when it fails.
  run_check() {
    local name=$1 log=$work/$2.log
    shift 2
    local begin=$SECONDS
    if "$@" >"$log" 2>&1; then
      passed=$((passed + 1))
      echo "pass $name ($((SECONDS - begin)) s)"
    else
      failed=$((failed + 1))
      echo "FAIL $name ($((SECONDS - begin)) s)"
      sed 's/^/    /' "$log"
    fi
  }
  # One walk of SETUP.EXE by the driver, from a fresh start: no C:\TABRIVAN, nothing on D:.
  run_walk() {
    rm -rf "$drive_c/TABRIVAN" "$work/drive_d"/*
    run_check "$1" "$1" wine "$driver" "$@"
  }

  # The widget backend's own tests first, in real windows on this display, at the designed
  # display scale (120 dpi).
  set_dpi 120
  run_check "win32 widget tests" widgets wine "$win_build/platform/widgets/tabrivant_win32_ui_tests.exe" \
    --gtest_brief=1
  # The window at every display scale: 100 %, 125 %, 150 % and 200 %.
  local dpi
  for dpi in 96 120 144 192; do
    set_dpi "$dpi"
    run_check "window at $dpi dpi" "layout-$dpi" env TABRIVANT_EXPECTED_DPI="$dpi" \
      TABRIVANT_SCREENSHOT_DIR="$(winpath "$shots")" \
      wine "$win_build/wizard/tabrivant_win32_layout_tests.exe" --gtest_brief=1
  done
  set_dpi 96  # the walks at Wine's own default

  run_walk missing 'C:\SETUP2\'
  run_walk cancel 'C:\SETUP\' 'C:\SETUP.LOG'
  run_walk choose 'C:\SETUP\'

  echo "old file" > "$work/floppy/OLD.TXT"
  mkdir -p "$work/floppy/OLDDIR"
  echo "old notes" > "$work/floppy/OLDDIR/NOTES.TXT"
  echo "old name" > "$work/floppy/$polish.txt"
  echo "old name" > "$work/floppy/OLDDIR/$cjk.txt"
  # Wine takes host file names in the locale's character set: UTF-8.
  rm -rf "$drive_c/TABRIVAN" "$work/drive_d"/*
  run_check update update env LC_ALL=C.UTF-8 wine "$driver" update 'C:\SETUP\' 5.0 \
    'C:\FLOPPIES\' "$(winpath "$shots")\\"

  run_walk install 'C:\SETUP\' 5.0 "$(winpath "$work/expected")\\" 'C:\INSTALL.REC' \
    "$(winpath "$shots")\\"

  # The driver passes the folder on in UTF-16; Wine reads its command line in the locale's
  # character set, so that must be UTF-8.
  rm -rf "$drive_c/TABRIVAN" "$work/drive_d"/*
  run_check "install from C:\\$unspellable\\" install-unspellable env LC_ALL=C.UTF-8 wine "$driver" \
    install "C:\\$unspellable\\" 5.0 "$(winpath "$work/expected")\\" 'C:\INSTALL.REC' \
    "$(winpath "$shots")\\unspellable-"
  rm -rf "$drive_c/TABRIVAN" "$work/drive_d"/*
  run_check "install from C:\\$cjk\\" install-cjk env LC_ALL=C.UTF-8 wine "$driver" \
    install "C:\\$cjk\\" 5.0 "$(winpath "$work/expected")\\" 'C:\INSTALL.REC' \
    "$(winpath "$shots")\\cjk-"
  rm -rf "$drive_c/TABRIVAN" "$work/drive_d"/*
  run_check "install --source C:\\NAMES\\$polish" install-source env LC_ALL=C.UTF-8 wine \
    "$driver" install 'C:\ALONE\' 5.0 "$(winpath "$work/expected")\\" 'C:\INSTALL.REC' \
    "$(winpath "$shots")\\source-" "C:\\NAMES\\$polish\\"
  rm -rf "$drive_c/IMAGES"  # SETUP.EXE makes the folder
  run_walk images 'C:\SETUP\' 5.0 'C:\IMAGES\'
  quiet floppies "$diskset_tool" floppies --update "$setup" "$work/linux-images"
  run_check "images as the Linux tool's" images-compare \
    same_image_files "$drive_c/IMAGES" "$work/linux-images"

  echo "$passed passed, $failed failed ($((SECONDS - started)) s)"
  [ "$failed" -eq 0 ]
}

# Inside xvfb-run: the walks themselves, with the state the first half exported.
if [ "${1:-}" = --walks ]; then
  walks
  exit
fi

for tool in wine wineserver xvfb-run x86_64-w64-mingw32-g++-posix mdir mcopy; do
  if ! command -v "$tool" >/dev/null; then
    echo "test-windows-e2e.sh: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 2
  fi
done

win_build=${TABRIVANT_E2E_PREBUILT:-$top/build/windows}
if [ -z "${TABRIVANT_E2E_PREBUILT:-}" ]; then
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j2 --target tabrivant-setup-win32 tabrivant-win-driver \
    tabrivant-install-standin tabrivant_win32_ui_tests tabrivant_win32_layout_tests \
    tabrivant-diskset
fi

diskset_tool=
for preset in ci dev; do
  if [ -x "$top/build/$preset/tools/diskset/tabrivant-diskset" ]; then
    diskset_tool=$top/build/$preset/tools/diskset/tabrivant-diskset
    break
  fi
done
if [ -z "$diskset_tool" ]; then
  cmake --preset dev >/dev/null
  cmake --build --preset dev -j2 --target tabrivant-diskset
  diskset_tool=$top/build/dev/tools/diskset/tabrivant-diskset
fi

export WINEDEBUG=-all
# No offer to install Mono or Gecko while the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
work=
cleanup() {
  [ -n "$work" ] || return 0
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "${TABRIVANT_E2E_KEEP:-}" ]; then
    echo "kept: $work"
  else
    rm -rf "$work"
  fi
  work=
}
trap cleanup EXIT

shots=$top/build/windows/e2e
mkdir -p "$shots"
rm -f "$shots"/step*.bmp "$shots"/layout-*.bmp
export win_build diskset_tool shots

# Each try gets a fresh prefix on a fresh display. When the X server or the Wine prefix
# cannot be made (the walks never started), it is tried once more; when neither try gets that
# far the walks are skipped with exit status 77. A walk that fails is never tried again.
for try in 1 2; do
  work=$(mktemp -d /tmp/tabrivant-e2e.XXXXXX)
  export work WINEPREFIX=$work/prefix
  status=0
  xvfb-run -a -s "-screen 0 1024x768x24" bash "$top/scripts/$(basename "$0")" --walks ||
    status=$?
  if [ "$status" -eq 0 ] || [ -e "$work/ready" ]; then
    exit "$status"
  fi
  echo "test-windows-e2e.sh: no X server and Wine prefix to walk in (try $try of 2)"
  cleanup
done
echo "test-windows-e2e.sh: SKIPPED: the end-to-end walks found no X server and Wine prefix here"
exit 77
