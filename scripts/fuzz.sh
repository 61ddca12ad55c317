#!/usr/bin/env bash
# Builds the libFuzzer targets with AddressSanitizer and UndefinedBehaviorSanitizer (clang) and
# runs each in turn, one process, for a given time:
#
#   bash scripts/fuzz.sh [SECONDS] [TARGET[:SECONDS]...]
#
# SECONDS per target (default 60). TARGET is archive, extract, extract-files, config or
# floppy-image; one may carry its own time ("extract-files:20"). By default all five run, extract-files for a
# third of SECONDS (at least 10): it runs extract's inputs and checks on real host folders,
# about ten times slower, for the POSIX backend's host name handling, while extract
# runs them on the in-memory file service.
#
# The seeds are written anew by tabrivant-fuzz-seeds from the project's disk-set writer
# (extract-files takes extract's; floppy-image's turn its diskette into each other standard format); the corpus grows in build/fuzz/corpus/<target>, kept between
# runs; an input that fails lands in build/fuzz/artifacts/<target>/ and the whole log in
# build/fuzz/logs/<target>.log. Each target's executions, seconds and outcome are printed; the
# script fails when a target found a crash, a leak, a hang (an input running over 10 seconds)
# or a failed check.
#
# The drives the real-file targets write to live under $TMPDIR, else /dev/shm: a folder of
# this run's own, removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

seconds=${1:-60}
shift || true
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "fuzz.sh: SECONDS must be a number: $seconds" >&2; exit 2; }
asked=("$@")
((${#asked[@]})) ||
  asked=(archive extract config floppy-image
    "extract-files:$((seconds / 3 > 10 ? seconds / 3 : 10))")
targets=()
declare -A time_of=()
for item in "${asked[@]}"; do
  t=${item%%:*}
  time=$seconds
  [[ "$item" == *:* ]] && time=${item#*:}
  case "$t" in
    archive | extract | extract-files | config | floppy-image) ;;
    *)
      echo "fuzz.sh: unknown target $t (archive, extract, extract-files, config, floppy-image)" >&2
      exit 2
      ;;
  esac
  [[ "$time" =~ ^[0-9]+$ ]] || { echo "fuzz.sh: not a time in seconds: $item" >&2; exit 2; }
  targets+=("$t")
  time_of[$t]=$time
done

build="$top/build/fuzz"
flags="-O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
flags+=" -fno-omit-frame-pointer"
cmake -S "$top" -B "$build" -G "Unix Makefiles" -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE= -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DTABRIVANT_BUILD_FUZZ=ON -DTABRIVANT_BUILD_TESTS=OFF -DTABRIVANT_BUILD_QT=OFF \
  -DTABRIVANT_WERROR=ON >/dev/null
cmake --build "$build" -j 2 --target tabrivant-fuzz-seeds \
  "${targets[@]/#/tabrivant-fuzz-}"

rm -rf "$build/seeds"
"$build/fuzz/tabrivant-fuzz-seeds" "$build/seeds"


base=${TMPDIR:-}
if [ -z "$base" ]; then
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then base=/dev/shm; else base=/tmp; fi
fi
scratch=$(mktemp -d "$base/tabrivant-fuzz-run.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# floppy-image: the 19 sectors its input is laid over (boot, FAT and root sectors, first data).
declare -A max_len=([archive]=8192 [extract]=1024 [extract-files]=1024 [config]=600
  [floppy-image]=9728)
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
summary=()
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  artifacts="$build/artifacts/$t"
  log="$build/logs/$t.log"
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  start=$(date +%s)
  rc=0
  TMPDIR="$scratch" "$build/fuzz/tabrivant-fuzz-$t" \
    -max_total_time="${time_of[$t]}" -timeout=10 -rss_limit_mb=2048 -max_len="${max_len[$t]}" \
    -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$corpus" "$build/seeds/${t%-files}" >"$log" 2>&1 || rc=$?
  elapsed=$(($(date +%s) - start))
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  line="fuzz $t: ${runs:-?} executions in ${elapsed} s"
  if ((rc == 0)); then
    line+=", no crash"
  else
    line+=", FAILED (exit $rc, log $log)"
    status=1
    echo "---- $t: the end of $log" >&2
    tail -n 40 "$log" >&2
  fi
  echo "$line"
  summary+=("$line")
done
if ((${#summary[@]} > 1)); then
  echo "== fuzz summary =="
  printf '%s\n' "${summary[@]}"
fi
exit "$status"
