#!/usr/bin/env bash
# Builds the fuzz targets (fuzz preset) and runs each for SECONDS (default 30),
# starting from its seed corpus in fuzz/corpus/<name> with the message-key
# dictionary. Fails on the first target with a finding; the crashing input is
# left in build/fuzz/findings/.
#
#   scripts/fuzz.sh              every target, 30 s each (what CI runs)
#   scripts/fuzz.sh 600 policy   one target for 10 minutes
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
only=${2:-}
scripts/deps.sh all
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

findings=build/fuzz/findings
mkdir -p "$findings"
status=0
for target in build/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=${target##*/fuzz_}
  [ -n "$only" ] && [ "$only" != "$name" ] && continue
  work=$(mktemp -d)
  seeds=fuzz/corpus/$name
  [ -d "$seeds" ] || seeds=
  echo "== fuzz $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -dict=fuzz/smartaudio.dict -artifact_prefix="$findings/$name-" \
       -print_final_stats=1 "$work" $seeds >"$findings/$name.log" 2>&1; then
    echo "fuzz $name: FINDING (see $findings/$name.log)"
    tail -40 "$findings/$name.log"
    status=1
  else
    grep -E "^(Done|stat::number_of_executed_units)" "$findings/$name.log" | tail -2
  fi
  rm -rf "$work"
done
exit $status
