#!/usr/bin/env bash
# Fails, listing the files, when a C++ source or header of the project is not as clang-format
# (.clang-format) would leave it. The fix: clang-format -i on the files listed.
set -euo pipefail
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print |
    sed 's|^\./||' | sort)
fi
status=0
report=$(clang-format --dry-run -Werror "${files[@]}" 2>&1) || status=$?
mapfile -t bad < <(printf '%s\n' "$report" |
  sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*clang-format-violations.*/\1/p' | sort -u)
if ((status != 0 && ${#bad[@]} == 0)); then
  printf '%s\n' "$report"
  echo "clang-format failed (status $status)"
  exit 1
fi
if ((${#bad[@]})); then
  echo "Out of format (run clang-format -i on them):"
  printf '  %s\n' "${bad[@]}"
  exit 1
fi
echo "format: ${#files[@]} files as clang-format leaves them"
