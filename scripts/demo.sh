#!/usr/bin/env bash
# The main job: builds the library and the host tool (default preset) and
# replays the typical multi-display event through the policy and mixer
# sides, showing every message, track decision and both registries.
# Extra arguments go to nbfunc-host audio (e.g. --json); drop --quiet-log
# from the command below to see the library's own log lines on stderr.
# NBFUNC_JOBS caps the parallel compile jobs (default: every CPU).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${NBFUNC_JOBS:-$(nproc)}
scripts/deps.sh

log=$(mktemp "${TMPDIR:-/tmp}/nbfunc-demo.XXXXXX")
trap 'rm -f "$log"' EXIT
# Runs a step quietly; when it fails, shows what the tools said (for a
# failed compile, from ninja's first FAILED: line on) and stops.
step() {
  local what=$1
  shift
  echo "demo: $what" >&2
  if ! "$@" >"$log" 2>&1; then
    echo "demo: $what failed:" >&2
    if grep -q '^FAILED: ' "$log"; then
      sed -n '/^FAILED: /,$p' "$log" >&2
    else
      cat "$log" >&2
    fi
    exit 1
  fi
}
step "configuring build/default (cmake --preset default)" cmake --preset default
step "building libnbfunc and nbfunc-host ($jobs jobs)" \
  cmake --build --preset default --target nbfunc-host -j "$jobs"
echo "demo: replaying examples/typical-event.txt through build/default/tools/nbfunc-host" >&2
echo >&2
exec build/default/tools/nbfunc-host audio --quiet-log "$@" examples/typical-event.txt
