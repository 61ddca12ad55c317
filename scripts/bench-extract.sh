#!/usr/bin/env bash
# Builds the release preset and runs the extraction benchmark. Its headline, for two set
# shapes (3 x 64 MiB with 6,000 entries, 3 x 32 MiB with 3,000), is the setup's extraction
# against the floor: a bare loop of the access pattern the extraction must keep, as the median
# of the rounds' ratios. Beside it: the wizard's own install (step 9) against the same loop,
# both against `tar -xf` of the same files, the loop with the host's file rules, the system
# calls per entry (the kernel's tracepoint when readable, else strace -c), the time per entry
# at 1,000 and 10,000 entries in one folder, and the peak memory. Extra arguments go to the
# benchmark (--work DIR to measure on another file system, --shape MIBxENTRIES per file,
# repeatable, --small N, --large N, --rounds N).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release -j 2 --target tabrivant-bench-extract
exec build/release/bench/tabrivant-bench-extract "$@"
