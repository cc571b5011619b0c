#!/usr/bin/env bash
# Sets up what the test suite needs beyond a C++20 compiler, CMake and git: the
# Debian packages below, the browser driver of the map page's test (npm ci in
# tests/browser) and the real code of the real-code check (into BUILD_DIR/realcode).
# A missing package is installed with apt-get when this runs as root; otherwise the
# script names what is missing, and each test that needs it skips and says why. It
# fails for nothing it cannot set up: the tests then skip instead.
# With --ci it also sets up CI's own steps: the fuzz targets, the Windows build under
# Wine and the packages.
# Usage: tests/setup.sh [--ci] [BUILD_DIR]   (BUILD_DIR defaults to build)
set -uo pipefail
cd "$(dirname "$0")/.."
ci=0
if [ "${1:-}" = --ci ]; then
  ci=1
  shift
fi
build="${1:-build}"

# Each Debian package, then what shows that it is installed: a program on the PATH or
# a file (an absolute path), or either of two such marks (a|b).
test_packages=(
  "libgtest-dev /usr/include/gtest/gtest.h"  # GoogleTest: every test binary
  "binutils objdump"                          # the cross-check of the disassembler
  "nasm nasm"                                 # the assembler round trip; ndisasm too
  "libzydis-dev /usr/include/Zydis/Zydis.h"   # the differential check
  "libcapstone-dev /usr/include/capstone/capstone.h"
  "groff-base groff"                          # the manual page lint
  "time /usr/bin/time"                        # the peak memory of a run
  "chromium-headless-shell chromium-headless-shell|chromium"  # the map page's browser test
  "npm npm"                                   # its driver, from the npm registry
  "ca-certificates /etc/ssl/certs/ca-certificates.crt"        # which npm needs to reach it
)
ci_packages=(
  "clang clang++"                             # the fuzz targets
  "g++-mingw-w64-x86-64-posix x86_64-w64-mingw32-g++-posix"  # the Windows build
  "wine wine"                                 # its tests
  "wine64 wine64"
  "googletest /usr/src/googletest/CMakeLists.txt"  # GoogleTest built for Windows
  "unzip unzip"                               # the .zip checked
  "dpkg-dev dpkg-shlibdeps"                   # the .deb's Depends
  "lintian lintian"                           # the .deb checked
)

installed() {
  local mark
  IFS='|' read -ra marks <<<"$1"
  for mark in "${marks[@]}"; do
    if [[ $mark == /* ]]; then
      [ -e "$mark" ] && return 0
    else
      command -v "$mark" >/dev/null && return 0
    fi
  done
  return 1
}

# install_packages PACKAGE...: apt-get as root, else a word on what is missing.
install_packages() {
  [ $# -gt 0 ] || return 0
  if [ "$(id -u)" != 0 ] || ! command -v apt-get >/dev/null; then
    echo "tests/setup.sh: not installed: $*. Installing them needs root and apt-get" \
      "(run tests/setup.sh as root); the tests that need them skip and say why."
    return 0
  fi
  echo "tests/setup.sh: installing from Debian with apt-get, as root: $*"
  apt-get update -qq || echo "tests/setup.sh: apt-get update failed; trying with the package lists at hand."
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@" && return 0
  # One package that the archive lacks stops them all: each one alone, then.
  local package
  for package in "$@"; do
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$package" >/dev/null 2>&1 ||
      echo "tests/setup.sh: apt-get could not install $package; the tests that need it skip and say why."
  done
}

missing=()
packages=("${test_packages[@]}")
[ "$ci" = 1 ] && packages+=("${ci_packages[@]}")
for entry in "${packages[@]}"; do
  read -r package marks <<<"$entry"
  installed "$marks" || missing+=("$package")
done
install_packages "${missing[@]}"

# libFuzzer's runtime is in the compiler-rt package of clang's own version.
if [ "$ci" = 1 ] && command -v clang++ >/dev/null &&
   [ ! -f "$(clang++ -print-resource-dir)/lib/linux/libclang_rt.fuzzer-x86_64.a" ]; then
  install_packages "libclang-rt-$(clang++ -dumpversion | cut -d. -f1)-dev"
fi

if [ ! -d tests/browser/node_modules ]; then
  if ! command -v npm >/dev/null; then
    echo "tests/setup.sh: npm is not installed: the map page's browser test skips."
  elif ! (cd tests/browser && npm ci --no-audit --no-fund --loglevel=error); then
    echo "tests/setup.sh: npm ci failed in tests/browser: the map page's browser test skips."
  fi
fi

# The real code the real-code check reads, fetched from Debian into the build tree
# once (remove BUILD_DIR/realcode to fetch it anew); where it cannot be had, the
# check skips and says why.
if [ ! -e "$build/realcode/READY" ]; then
  mkdir -p "$build"
  tests/x86/realcode/fetch_corpus.sh "$build/realcode" ||
    echo "tests/setup.sh: the real-code check will skip: $(cat "$build/realcode/UNAVAILABLE")"
fi
exit 0
