#!/usr/bin/env bash
# Installs what is missing, builds the setup program and starts it in a real window on a demo
# disk set.
#
#   bash scripts/demo.sh                      no older installation: the first screen offers
#                                             update floppies or full mode
#   bash scripts/demo.sh --with-installation  an older installation in the demo's C:\TABRIVAN:
#                                             the wizard starts in full mode
#
# The demo lives in demo/ at the top of the checkout:
#   demo/setup/            tabrivant-setup beside DISK1.EXE, DISK2.BIN, DISK3.BIN (version 5.0)
#   demo/dosdevices/       c: -> demo/drive_c, d: -> demo/drive_d, a: -> demo/floppy
#   demo/home/             the home folder the wizard and DOSBox see: DOSBox writes its
#                          configuration to demo/home/.dosbox/, not to yours
# so whatever the wizard installs or writes to "floppies" lands inside demo/.
#
# Without a display (no DISPLAY or WAYLAND_DISPLAY) it saves a picture of the first screen as
# demo/first-screen.png instead, and prints how to see the window for real.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
with_installation=0
for arg in "$@"; do
  case "$arg" in
    --with-installation) with_installation=1 ;;
    -h|--help) sed -n '2,19p' "$0"; exit 0 ;;
    *) echo "demo.sh: unknown option $arg" >&2; exit 2 ;;
  esac
done

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target tabrivant-setup tabrivant-diskset \
  tabrivant_screenshot_agent

demo="$top/demo"
rm -rf "$demo"
mkdir -p "$demo/setup" "$demo/files" "$demo/dosdevices" "$demo/drive_c" "$demo/drive_d" \
         "$demo/floppy" "$demo/home"
ln -s "$demo/drive_c" "$demo/dosdevices/c:"
ln -s "$demo/drive_d" "$demo/dosdevices/d:"
ln -s "$demo/floppy" "$demo/dosdevices/a:"

# A small DOS program as the stand-in installer: it prints one line and ends.
bash scripts/make-demo-installer.sh "$demo/files/INSTALL.EXE"
# A handful of sample data files.
for name in SCORE.OVR QORM3.EXE TABRIVAN.HLP PLAYERS.DAT TOURN.DAT README.TXT; do
  { echo "Tabrivant 5.0 sample file $name"; seq 1 80000; } > "$demo/files/$name"
done

build="$top/build/release"
"$build/tools/diskset/tabrivant-diskset" pack --version 5.0 --stub "$demo/files/INSTALL.EXE" \
  --out "$demo/setup" \
  "$demo/files/SCORE.OVR" "$demo/files/QORM3.EXE" "$demo/files/TABRIVAN.HLP" \
  "$demo/files/PLAYERS.DAT" "$demo/files/TOURN.DAT" "$demo/files/README.TXT"
cp "$build/app/tabrivant-setup" "$demo/setup/"

if ((with_installation)); then
  mkdir -p "$demo/drive_c/TABRIVAN"
  cp "$demo/files/SCORE.OVR" "$demo/files/QORM3.EXE" "$demo/drive_c/TABRIVAN/"
fi

export TABRIVANT_DOSDEVICES="$demo/dosdevices"
# DOSBox keeps its configuration in $HOME/.dosbox: the demo's home is a folder of the demo. The
# X server's key stays where it was found.
if [ -n "${HOME:-}" ]; then export XAUTHORITY="${XAUTHORITY:-$HOME/.Xauthority}"; fi
export HOME="$demo/home"
echo "Demo disk set in $demo/setup; drives C:, D: and A: are folders in $demo."
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  cd "$demo/drive_c" && exec "$demo/setup/tabrivant-setup"
fi
# No display: the wizard runs on Qt's offscreen platform, and the screenshot agent pictures
# its first screen and closes the window. The agent is preloaded by env, after timeout: it
# takes itself out of LD_PRELOAD in the first program it loads into.
picture="$demo/first-screen.png"
echo "No display found: taking a picture of the first screen."
(cd "$demo/drive_c" &&
  QT_QPA_PLATFORM=offscreen TABRIVANT_SCREENSHOT="$picture" \
    timeout --foreground 60 \
    env LD_PRELOAD="$build/app/libtabrivant_screenshot_agent.so" "$demo/setup/tabrivant-setup") ||
  true
if [ ! -s "$picture" ]; then
  echo "demo.sh: the picture of the first screen was not made" >&2
  exit 1
fi
cat <<EOT
The first screen is saved in $picture.

To see the window for real, run the demo where there is a display:
  - on this machine's desktop:   bash scripts/demo.sh
  - from another computer:       ssh -X $(id -un)@$(hostname) then bash $top/scripts/demo.sh
  - on a virtual display seen through a VNC viewer (apt-get install x11vnc):
      Xvfb :5 & x11vnc -display :5 & DISPLAY=:5 bash scripts/demo.sh
EOT
