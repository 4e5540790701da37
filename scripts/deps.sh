#!/usr/bin/env bash
# Makes sure the Debian packages the build and the tests need are installed.
# As root with apt-get at hand it installs what is missing; otherwise it
# names the packages and fails.
#
#   scripts/deps.sh            what the default build and its tests need
#   scripts/deps.sh all        also what the sanitizer, fuzz and bench builds need
set -euo pipefail

packages=(cmake ninja-build g++ libgtest-dev libgmock-dev nlohmann-json3-dev)
if [ "${1:-}" = all ]; then
  packages+=(clang libclang-rt-14-dev libbenchmark-dev valgrind)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
  echo "deps: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >/dev/null
  apt-get install -y -qq "${missing[@]}" >/dev/null
  exit 0
fi
echo "deps: missing Debian packages: ${missing[*]}" >&2
echo "deps: install them with: sudo apt-get install ${missing[*]}" >&2
exit 1
