#!/usr/bin/env bash
# Makes sure the Debian packages the build and the tests need are installed.
# As root with apt-get at hand it installs what is missing; otherwise it
# names the packages and fails.
#
#   scripts/deps.sh            what the default build needs (the library,
#                              the host tool, the demo)
#   scripts/deps.sh test       also what the test run needs: Chromium for the
#                              page tests, strace for the fault tests (both
#                              skip, saying so, where it is missing)
#   scripts/deps.sh platform   also Debian's packages of the platform's own
#                              libraries, for the platform presets
#   scripts/deps.sh all        all of the above, and what the sanitizer, fuzz,
#                              bench and memcheck builds and the format and
#                              clang-tidy checks need
set -euo pipefail

mode=${1:-build}
case "$mode" in
  build | test | platform | all) ;;
  *) echo "deps: unknown set '$mode' (build, test, platform or all)" >&2; exit 2 ;;
esac

packages=(cmake ninja-build g++ libgtest-dev libgmock-dev libjsoncpp-dev libzip-dev python3 pkg-config)
test_packages=(chromium strace)
# The platform presets (NBFUNC_PLATFORM=debian): the platform's utility, log
# and cutils libraries as Debian packages them (the Android 10 versions).
platform_packages=(android-libutils-dev android-liblog-dev android-libcutils-dev)
case "$mode" in
  test) packages+=("${test_packages[@]}") ;;
  platform) packages+=("${platform_packages[@]}") ;;
  all) packages+=("${test_packages[@]}" "${platform_packages[@]}" clang libclang-rt-14-dev
                  libbenchmark-dev valgrind time clang-format-14 clang-tidy-14) ;;
esac

# Without dpkg (not Debian, or a container without it) no package can be
# asked about: look for what the build needs instead, and name what is
# missing in plain words.
if ! command -v dpkg-query >/dev/null; then
  needs=()
  have_cmd() { command -v "$1" >/dev/null; }
  have_header() { printf '#include <%s>\n' "$1" | c++ -x c++ -std=c++17 -fsyntax-only - 2>/dev/null; }
  if have_cmd cmake; then
    version=$(cmake --version | sed -n '1s/[^0-9]*\([0-9][0-9.]*\).*/\1/p')
    if [ "$(printf '%s\n3.25\n' "$version" | sort -V | head -1)" != 3.25 ]; then
      needs+=("CMake 3.25 or later (found $version)")
    fi
  else
    needs+=("CMake 3.25 or later (cmake)")
  fi
  have_cmd ninja || needs+=("Ninja (ninja)")
  if have_cmd c++; then
    have_header gtest/gtest.h || needs+=("GoogleTest headers and library (gtest/gtest.h)")
    have_header gmock/gmock.h || needs+=("GoogleMock headers and library (gmock/gmock.h)")
    { have_header jsoncpp/json/json.h || have_header json/json.h; } ||
      needs+=("jsoncpp headers and library (json/json.h)")
    have_header zip.h || needs+=("libzip headers and library (zip.h)")
  else
    needs+=("a C++17 compiler (c++: g++ 12 or clang 14)")
  fi
  have_cmd python3 || needs+=("Python 3 (python3, for the Android.bp check)")
  have_cmd pkg-config || needs+=("pkg-config (for the package test)")
  if [ "$mode" = test ] || [ "$mode" = all ]; then
    have_cmd chromium || needs+=("Chromium (chromium, for the page tests; they skip without it)")
    have_cmd strace || needs+=("strace (for the fault tests; they skip without it)")
  fi
  if [ "$mode" = all ]; then
    if have_cmd clang && have_cmd clang++; then
      [ -e "$(clang -print-file-name=libclang_rt.fuzzer-x86_64.a)" ] ||
        needs+=("clang's libFuzzer runtime (libclang_rt.fuzzer)")
    else
      needs+=("clang and clang++ 14 with its sanitizer and libFuzzer runtimes")
    fi
    { have_cmd c++ && have_header benchmark/benchmark.h; } ||
      needs+=("Google Benchmark headers and library (benchmark/benchmark.h)")
    have_cmd valgrind || needs+=("valgrind")
    [ -x /usr/bin/time ] || needs+=("GNU time (/usr/bin/time, for scripts/nbfunc-host-scale.py)")
    have_cmd clang-format-14 || needs+=("clang-format 14 (clang-format-14)")
    have_cmd clang-tidy-14 || needs+=("clang-tidy 14 (clang-tidy-14)")
  fi
  [ ${#needs[@]} -eq 0 ] && exit 0
  echo "deps: no dpkg here, so nothing can be installed; the build needs:" >&2
  printf 'deps:   %s\n' "${needs[@]}" >&2
  echo "deps: (on Debian these are the packages: ${packages[*]})" >&2
  exit 1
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
