#!/usr/bin/env bash
# Runs the plain test cases of the default build under valgrind's memcheck
# (CTest's own memcheck: the command and its options come from the default
# preset) and fails on any memory error or definite leak. The cases that
# need root are left out by their label: their children chroot away from
# valgrind's own files; they run under AddressSanitizer instead. Extra
# arguments go to ctest (e.g. -R policy/). NBFUNC_JOBS caps the parallel
# runs (default: every CPU).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/default
# Half as many cases at once as there are jobs: a case whose signals
# interrupt a blocked thread every half millisecond needs a second core
# beside valgrind's, or it crawls past its time limit.
jobs=$(( ${NBFUNC_JOBS:-$(nproc)} / 2 ))
[ "$jobs" -ge 1 ] || jobs=1
[ -f "$build/DartConfiguration.tcl" ] || { echo "memcheck: build the default preset first (scripts/test.sh)"; exit 1; }
command -v valgrind >/dev/null || { echo "memcheck: valgrind not found (scripts/deps.sh all installs it)" >&2; exit 1; }
# The plain cases only: "unit" is never given with "needs-root", and the
# exclusion keeps it so.
# The race of track decisions against record writers is for ThreadSanitizer:
# valgrind runs one thread at a time, and writers that keep the lock starve
# the readers there for minutes.
exec ctest --test-dir "$build" -T memcheck -L unit -LE needs-root -E 'TrackDecisionsRaceRecordChanges' \
  -j "$jobs" --output-on-failure "$@"
