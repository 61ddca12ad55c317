#!/usr/bin/env bash
# Builds the release preset and runs the extraction benchmark: the setup's extraction against
# `tar -xf` of the same files, the time per entry at 1,000 and 10,000 entries in one folder,
# and the peak memory. Extra arguments go to the benchmark (--work DIR to measure on another
# file system, --mib-per-file N, --entries-per-file N, --small N, --large N, --rounds N).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release -j 2 --target tabrivant-bench-extract
exec build/release/bench/tabrivant-bench-extract "$@"
