#!/usr/bin/env bash
# Runs the unit tests of the default build under valgrind's memcheck and
# fails on any memory error or definite leak. Tests that fork a sandboxed
# child into its own mount namespace are left out (their children chroot
# away from valgrind's own files); they run under AddressSanitizer instead.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/default
[ -d "$build" ] || { echo "memcheck: build the default preset first (scripts/test.sh)"; exit 1; }
# gtest filter of the tests that need the sandbox.
exclude=${NBFUNC_MEMCHECK_EXCLUDE:-"*Sandbox*:*InNamespace*:*Chroot*"}
status=0
for test in "$build"/tests/*/nbfunc_*_tests; do
  [ -x "$test" ] || continue
  echo "== memcheck ${test##*/}"
  if ! valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
       --show-leak-kinds=definite --child-silent-after-fork=yes \
       "$test" --gtest_filter="-$exclude" --gtest_brief=1 >"$build/${test##*/}.memcheck.log" 2>&1; then
    tail -60 "$build/${test##*/}.memcheck.log"
    status=1
  else
    grep -E "PASSED|SKIPPED|FAILED" "$build/${test##*/}.memcheck.log" | tail -3
  fi
done
exit $status
