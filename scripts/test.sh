#!/usr/bin/env bash
# Installs what is missing, checks the format, builds, and runs every test: the
# warnings-as-errors build, then the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the checks below. Any failure stops it with a non-zero
# status; after a full pass its last line counts the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# ---- format: every C++ file as clang-format leaves it (scripts/check-format.sh) -------------
# Before the long builds, so that a file out of format fails the run at once, listed by name.
echo "== format =="
bash scripts/check-format.sh
# ---- end of format --------------------------------------------------------------------------

jobs=$(nproc)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
passed=0
for preset in ci asan; do
  echo "== $preset =="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs" | tee "$log"
  passed=$((passed + $(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$log")))
done

# ---- valgrind: memcheck over the headless wizard walks (scripts/valgrind-wizard.sh) ---------
# The wizard's test suites of the ci build (no sanitizers) under valgrind; fails on a memory
# error, a leak or a failed test, and prints the time it took (about half a minute).
echo "== valgrind =="
bash scripts/valgrind-wizard.sh build/ci
# ---- end of valgrind ------------------------------------------------------------------------

# ---- fuzz: a short run of each libFuzzer target (scripts/fuzz.sh), after the asan suite -----
# About a minute per target (a third of it for extract-files) under ASan and UBSan; prints the executions per target and fails
# on a crash, a leak, a hang or a failed check. FUZZ_SECONDS changes the time per target.
echo "== fuzz =="
bash scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
# ---- end of fuzz ----------------------------------------------------------------------------

# ---- windows: SETUP.EXE and the test suite cross-built with mingw-w64, run under Wine --------
# scripts/test-windows.sh: the windows preset's build, then the suite in a Wine prefix of its
# own (and the end-to-end walks of SETUP.EXE); prints the time it took.
echo "== windows =="
bash scripts/test-windows.sh
# ---- end of windows -------------------------------------------------------------------------

# ---- package: the .deb and the Windows .zip (scripts/test-package.sh), after windows --------
# Packs the ci and windows builds made above; lintian with no errors, the unpacked programs'
# --version and --help, the zip's programs' --version under Wine; prints the time it took.
echo "== package =="
bash scripts/test-package.sh
# ---- end of package -------------------------------------------------------------------------

# ---- demo: the demo command without a display (scripts/demo.sh) ------------------------------
# Builds the release programs, makes the demo disk set and pictures the wizard's first screen
# on Qt's offscreen platform; fails when the picture is not made.
echo "== demo =="
env -u DISPLAY -u WAYLAND_DISPLAY bash scripts/demo.sh
# ---- end of demo ----------------------------------------------------------------------------

echo "Every step passed; the count below is of the ci and asan suites' tests."
echo "all: $passed passed, 0 failed"
