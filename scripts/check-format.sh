#!/usr/bin/env bash
# Checks that every tracked C and C++ file follows the repository's
# .clang-format (clang-format 14) and names each one that does not; with
# --fix it rewrites them instead.
set -euo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format-14}
command -v "$format" >/dev/null || { echo "check-format: $format not found (scripts/deps.sh all installs it)" >&2; exit 1; }
mapfile -d '' files < <(git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
if [ "${1:-}" = --fix ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -r "$format" -i
  exit 0
fi
# One run over every file; each complaint starts with "FILE:LINE:COL: ".
mapfile -t bad < <("$format" --dry-run -Werror "${files[@]}" 2>&1 |
  sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u)
if [ ${#bad[@]} -ne 0 ]; then
  printf 'check-format: not formatted: %s\n' "${bad[@]}" >&2
  echo "check-format: run scripts/check-format.sh --fix and review the change" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files follow .clang-format"
