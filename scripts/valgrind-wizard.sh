#!/usr/bin/env bash
# Runs the headless wizard walks of a built tabrivant_tests under valgrind's memcheck: every
# test suite of wizard/*_test.cpp (the walks in a real Qt window live in another binary). The
# run fails on any memory error, on a leak definitely or possibly lost, and on a failed test;
# it prints the tests run and the time taken.
#
#   bash scripts/valgrind-wizard.sh [BUILD_FOLDER]    # default build/dev; test.sh uses build/ci
#
# No suppressions: the suites run clean without any.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/dev}
binary=$build/tabrivant_tests
if [[ ! -x $binary ]]; then
  echo "valgrind-wizard.sh: no $binary; build it first (cmake --build --preset dev)" >&2
  exit 2
fi
if ! command -v valgrind >/dev/null; then
  echo "Installing: valgrind"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq valgrind >/dev/null
fi

# The suites, as the wizard's test sources name them: TEST(Suite, ...), TEST_F(Suite, ...) and
# TEST_P(Suite, ...), whose instances run as Prefix/Suite.
sources=()
for f in wizard/*_test.cpp; do
  [[ $f == *_qt_test.cpp ]] || sources+=("$f")
done
suites=$(sed -n 's/^TEST\(_F\|_P\)\?(\([A-Za-z0-9_]*\),.*/\2/p' "${sources[@]}" | sort -u)
filter=$(for s in $suites; do printf '%s.*:*/%s.*:' "$s" "$s"; done)
filter=${filter%:}
count=$("$binary" --gtest_list_tests --gtest_filter="$filter" | grep -c '^  ' || true)
if ((count == 0)); then
  echo "valgrind-wizard.sh: the filter matches no test in $binary" >&2
  exit 1
fi

# A child forked for a launch holds a copy of the parent's heap until it execs: it is not
# checked on its own (--child-silent-after-fork), so each leak is reported once, by the parent.
start=$SECONDS
valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,possible -q \
  --child-silent-after-fork=yes "$binary" --gtest_filter="$filter" --gtest_brief=1
echo "valgrind-wizard.sh: $count tests of $(wc -w <<<"$suites") wizard suites clean under" \
  "memcheck in $((SECONDS - start)) s"
