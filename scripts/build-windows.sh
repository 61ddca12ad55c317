#!/usr/bin/env bash
# Builds the Windows program SETUP.EXE and the Windows test programs with mingw-w64 (the
# `windows` preset: static, warnings are errors), installing what is missing first.
#
#   build/windows/app/SETUP.EXE              the setup program, with no DLLs to ship beside it
#   build/windows/tabrivant_tests.exe        the test suite (scripts/test-windows.sh runs it)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
echo "Built build/windows/app/SETUP.EXE and build/windows/tabrivant_tests.exe"
