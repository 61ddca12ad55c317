#!/usr/bin/env bash
# Builds the release preset and runs the start-up benchmark: tabrivant-setup against plain Qt
# windows of the same size (bare, with one line of text, and the fair reference: the same
# widgets built straight from Qt), from process start to the first screen painted, with the
# peak memory of each and the setup's ratio to each (see bench/startup_bench.cpp).
#
#   bash scripts/bench-startup.sh [--xvfb] [--runs N]
#
# By default the windows are drawn on Qt's offscreen platform; --xvfb draws them as X windows
# on a virtual X server (xvfb-run).
set -euo pipefail
cd "$(dirname "$0")/.."
xvfb=0
args=()
while (($#)); do
  case "$1" in
    --xvfb) xvfb=1 ;;
    --runs) args+=("$1" "$2"); shift ;;
    -h|--help) sed -n '2,11p' "$0"; exit 0 ;;
    *) echo "bench-startup.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
cmake --preset release >/dev/null
cmake --build --preset release -j 2 --target tabrivant-bench-startup
bench=build/release/bench/tabrivant-bench-startup
if ((xvfb)); then
  QT_QPA_PLATFORM=xcb exec xvfb-run -a "$bench" "${args[@]}"
fi
exec "$bench" "${args[@]}"
