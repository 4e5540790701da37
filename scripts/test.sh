#!/usr/bin/env bash
# Builds everything with the default preset and runs the whole test suite:
# each GoogleTest case is a CTest test of its own. Extra arguments go to
# ctest (e.g. -L unit, -LE needs-root, -R policy/). The run ends with every
# skipped test and the reason it gave. NBFUNC_JOBS caps the parallel jobs of
# the build and the tests (default: every CPU).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${NBFUNC_JOBS:-$(nproc)}
scripts/deps.sh test
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
status=0
ctest --preset default -j "$jobs" "$@" || status=$?

# Skipped tests and their reasons, from the log of the run: a GoogleTest
# skip prints "FILE:LINE: Skipped", the reason, then "[  SKIPPED ]".
awk '
  /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); reason = ""; last = ""; next }
  /^Output:$/ { out = 1; next }
  /^<end of output>$/ { out = 0; grab = 0; next }
  out && /: Skipped$/ { grab = 1; next }
  out && /^\[  SKIPPED \]/ { grab = 0; next }
  out && grab { reason = reason (reason == "" ? "" : " ") $0; next }
  out && NF && !/^-+$/ { last = $0; next }
  /^Skip regular expression found in output/ {
    printf "skipped %s: %s\n", name, (reason != "" ? reason : last)
  }
' build/default/Testing/Temporary/LastTest.log
exit $status
