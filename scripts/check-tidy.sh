#!/usr/bin/env bash
# Runs clang-tidy 14 (the checks of .clang-tidy, warnings as errors) on the
# library's own sources, with the compile commands of the default build.
# Extra arguments name the files to check instead of all of them.
# NBFUNC_JOBS caps the parallel runs (default: every CPU).
set -euo pipefail
cd "$(dirname "$0")/.."
tidy=${CLANG_TIDY:-clang-tidy-14}
build=build/default
jobs=${NBFUNC_JOBS:-$(nproc)}
command -v "$tidy" >/dev/null || { echo "check-tidy: $tidy not found (scripts/deps.sh all installs it)" >&2; exit 1; }
[ -f "$build/compile_commands.json" ] || { echo "check-tidy: configure the default preset first (cmake --preset default)" >&2; exit 1; }
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files -- 'audio/*.cpp' 'dualinstance/*.cpp' 'input/*.cpp' 'sensor/*.cpp' 'internal/*.cpp')
fi
log=$(mktemp "${TMPDIR:-/tmp}/nbfunc-tidy.XXXXXX")
trap 'rm -f "$log"' EXIT
status=0
printf '%s\0' "${files[@]}" | xargs -0 -r -P "$jobs" -n 1 "$tidy" -p "$build" --quiet >"$log" 2>&1 || status=$?
if [ $status -ne 0 ]; then
  # clang-tidy's own count lines ("N warnings generated.") are left out.
  grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' "$log" >&2 || true
  echo "check-tidy: clang-tidy found faults (above)" >&2
  exit 1
fi
echo "check-tidy: ${#files[@]} files pass .clang-tidy"
