#!/usr/bin/env bash
# The floppy images of `tabrivant-diskset floppies` against the real tools: every image is
# fsck.fat clean; mdir lists, mcopy reads back and mattrib shows every file with its name,
# bytes and attributes; DOSBox (headless) mounts an image as A: and copies a file out of it.
#
#   bash scripts/test-floppy-images.sh [BUILD_DIR]      (default build/dev)
set -euo pipefail
build=${1:-build/dev}
tool="$build/tools/diskset/tabrivant-diskset"
for t in fsck.fat mdir mcopy mattrib dosbox; do
  command -v "$t" >/dev/null || { echo "missing $t (scripts/install-deps.sh installs it)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1
fail() { echo "FAIL: $*"; exit 1; }

# A disk set: a stub and files of sizes that span chunks and clusters.
mkdir -p "$work/files" "$work/set"
head -c 3000 /dev/urandom >"$work/files/STUB.EXE"
head -c 10000 /dev/urandom >"$work/files/SCORE.OVR"
head -c 512 /dev/urandom >"$work/files/PLAYERS.DAT"
head -c 70000 /dev/urandom >"$work/files/GAMES.DB"
printf 'readme' >"$work/files/README.TXT"
touch -d '2001-02-03 04:05:06' "$work/files/"*
"$tool" pack --version 5.0 --stub "$work/files/STUB.EXE" --out "$work/set" \
  "$work/files/SCORE.OVR" "$work/files/PLAYERS.DAT" "$work/files/GAMES.DB" \
  "$work/files/README.TXT" 2>/dev/null
"$tool" extract "$work/set" "$work/extracted" >/dev/null

check_image() {  # IMAGE NAME EXPECTED-FILE
  local image=$1 name=$2 expected=$3
  mdir -i "$image" ::"$name" >/dev/null 2>&1 || fail "mdir does not list $name in $image"
  mcopy -n -i "$image" ::"$name" "$work/out" 2>/dev/null || fail "mcopy cannot read $name"
  cmp -s "$work/out" "$expected" || fail "$name in $image differs from $expected"
  rm -f "$work/out"
  mattrib -i "$image" ::"$name" | grep -q "^  A" || fail "$name in $image lacks the archive bit"
}

for mode in full update; do
  out="$work/images-$mode"
  if [ "$mode" = update ]; then
    "$tool" floppies --update "$work/set" "$out" >/dev/null
  else
    "$tool" floppies "$work/set" "$out" >/dev/null
  fi
  for n in 1 2 3; do
    image="$out/DISK$n.IMG"
    [ "$(stat -c %s "$image")" = 1474560 ] || fail "$image is not 1,474,560 bytes"
    fsck.fat -n "$image" >/dev/null 2>&1 || { fsck.fat -n "$image"; fail "fsck.fat: $image"; }
    if [ "$mode" = update ]; then
      if [ $n = 1 ]; then check_image "$image" INSTALL.EXE "$work/set/DISK1.EXE"
      else check_image "$image" "DISK$n.BIN" "$work/set/DISK$n.BIN"; fi
    else
      printf '5.0\0' >"$work/marker"
      check_image "$image" "DISK$n" "$work/marker"
      # Every entry of disk-set file n, with its date as mdir shows it.
      for name in $("$tool" list "$work/set/DISK$n.$([ $n = 1 ] && echo EXE || echo BIN)" |
                    awk 'NF>=5 && $2 ~ /^[0-9]+$/ {print $1}'); do
        check_image "$image" "$name" "$work/extracted/$name"
        [ "$name" = INSTALL.EXE ] && continue
        mdir -i "$image" ::"$name" | grep -q "2001-02-03" ||
          fail "$name in $image lacks its date 2001-02-03"
      done
    fi
  done
done
echo "floppy images: fsck.fat clean, mtools read back every file"

# Faults: a disk set without DISK2.BIN writes no image at all; a DISK3.BIN that no floppy holds
# fails on update disk 3 with a message naming it, after disks 1 and 2, and leaves no part of
# DISK3.IMG behind. Both end with exit status 1.
expect_failure() {  # WHAT OUTDIR MESSAGE-PATTERN TOOL-ARGS...
  local what=$1 out=$2 pattern=$3 status=0
  shift 3
  "$tool" "$@" >/dev/null 2>"$work/err" || status=$?
  [ "$status" = 1 ] || fail "$what: exit status $status, not 1"
  grep -q "$pattern" "$work/err" || { cat "$work/err"; fail "$what: no message \"$pattern\""; }
  ! ls -A "$out" 2>/dev/null | grep -q partial || fail "$what: a partial image is left in $out"
}
mkdir -p "$work/incomplete"
cp "$work/set/DISK1.EXE" "$work/set/DISK3.BIN" "$work/incomplete/"
expect_failure "incomplete set" "$work/images-incomplete" "incomplete" \
  floppies "$work/incomplete" "$work/images-incomplete"
[ -z "$(ls -A "$work/images-incomplete" 2>/dev/null)" ] || fail "incomplete set: images written"
cp -r "$work/set" "$work/big"
head -c 1500000 /dev/urandom >>"$work/big/DISK3.BIN"
expect_failure "DISK3.BIN too big" "$work/images-big" "DISK3.BIN.*1.44 MB" \
  floppies --update "$work/big" "$work/images-big"
[ -f "$work/images-big/DISK1.IMG" ] && [ -f "$work/images-big/DISK2.IMG" ] ||
  fail "DISK3.BIN too big: disks 1 and 2 are missing"
[ ! -e "$work/images-big/DISK3.IMG" ] || fail "DISK3.BIN too big: DISK3.IMG written"
echo "floppy images: an incomplete set and a file too big fail with their messages, no part left"

# DOSBox, headless: mount DISK1.IMG of the full set as A: and copy SCORE.OVR out of it.
mkdir -p "$work/dosout"
cat >"$work/dosbox.conf" <<CONF
[sdl]
output=surface
[mixer]
nosound=true
[autoexec]
imgmount a "$work/images-full/DISK1.IMG" -t floppy
mount c "$work/dosout"
copy a:\\SCORE.OVR c:\\SCORE.OVR
exit
CONF
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 \
  dosbox -conf "$work/dosbox.conf" -noconsole >"$work/dosbox.log" 2>&1 ||
  { cat "$work/dosbox.log"; fail "dosbox did not end by itself within 60 seconds"; }
copied=$(find "$work/dosout" -iname score.ovr | head -1)
[ -n "$copied" ] || { cat "$work/dosbox.log"; fail "DOSBox copied nothing out of the image"; }
cmp -s "$copied" "$work/extracted/SCORE.OVR" || fail "DOSBox read SCORE.OVR differently"
echo "floppy images: DOSBox copies SCORE.OVR out of DISK1.IMG byte for byte"
