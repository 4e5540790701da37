#!/usr/bin/env bash
# Makes sure the Debian packages the build and the tests need are installed.
# As root with apt-get at hand it installs what is missing; otherwise it
# names the packages and fails.
#
#   scripts/deps.sh            what the default build and its tests need
#   scripts/deps.sh platform   also Debian's packages of the platform's own
#                              libraries, for the platform presets
#   scripts/deps.sh all        all of the above, and what the sanitizer, fuzz
#                              and bench builds need
set -euo pipefail

packages=(cmake ninja-build g++ libgtest-dev libgmock-dev nlohmann-json3-dev)
# The platform presets (NBFUNC_PLATFORM=debian): the platform's utility, log
# and cutils libraries as Debian packages them (the Android 10 versions).
platform_packages=(android-libutils-dev android-liblog-dev android-libcutils-dev)
case "${1:-}" in
  platform) packages+=("${platform_packages[@]}") ;;
  all) packages+=(clang libclang-rt-14-dev libbenchmark-dev valgrind "${platform_packages[@]}") ;;
esac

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
