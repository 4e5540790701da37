#!/usr/bin/env bash
# The main job: builds the library and the host tool (default preset) and
# replays the typical multi-display event through the policy and mixer
# sides, showing every message, track decision and both registries.
# Extra arguments go to nbfunc-host audio (e.g. --json); drop --quiet-log
# from the command below to see the library's own log lines on stderr.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target nbfunc-host >/dev/null
exec build/default/tools/nbfunc-host audio --quiet-log "$@" examples/typical-event.txt
