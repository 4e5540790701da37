#!/usr/bin/env bash
# Builds the library and its platform stand-ins with the default preset.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target nbfunc
echo "built: $(ls build/default/libnbfunc.so.*.*.*)"
