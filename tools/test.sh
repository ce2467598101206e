#!/usr/bin/env bash
# Builds and runs the tests. Usage: tools/test.sh [native|m32|asan|tsan|consumer|all]
# Installs what the builds need (g++-multilib, GoogleTest, Google Benchmark)
# when it is missing and this user may install packages.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 4)
what=${1:-all}

need=()
case $what in m32|all) [ -e /usr/include/x86_64-linux-gnu/gnu/stubs-32.h ] || [ -e /usr/include/i386-linux-gnu/gnu/stubs-32.h ] || need+=(g++-multilib) ;; esac
[ -e /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -e /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
command -v cmake >/dev/null || need+=(cmake)
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" != 0 ]; then
    if sudo -n true 2>/dev/null; then SUDO=sudo; else
      echo "tools/test.sh: missing ${need[*]}; install them (apt-get install ${need[*]}) or run as a user who may" >&2
      exit 1
    fi
  fi
  echo "=== installing ${need[*]} ==="
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq || true
  $SUDO apt-get install -y -qq "${need[@]}" >/dev/null
fi

run() { # name, cmake flags..., then -- ctest flags
  local name=$1; shift
  local cm=() ct=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do cm+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  ct=("$@")
  echo "=== $name ==="
  cmake -S . -B "build-$name" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-Release} "${cm[@]}" >/dev/null
  cmake --build "build-$name" -j "$jobs"
  (cd "build-$name" && ctest --output-on-failure -j "$jobs" --timeout 600 "${ct[@]}")
}

# A camera application's build against the installed package.
consumer() {
  echo "=== consumer ==="
  cmake -S . -B build-native -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build-native -j "$jobs" --target tervaneHDR
  rm -rf build-consumer
  cmake --install build-native --prefix build-consumer/prefix >/dev/null
  cmake -S examples/consumer -B build-consumer/app -DCMAKE_PREFIX_PATH="$PWD/build-consumer/prefix" >/dev/null
  cmake --build build-consumer/app
  TERVANE_LOG_LEVEL=error build-consumer/app/tervane_consumer
}

case $what in native|all) run native ;; esac
case $what in consumer|all) consumer ;; esac
case $what in m32|all) run m32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/linux-m32.cmake ;; esac
case $what in asan|all)
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run asan -DTERVANE_SANITIZE=address -DCMAKE_BUILD_TYPE=RelWithDebInfo ;;
esac
case $what in tsan|all)
  # ThreadSanitizer runs the tests of threaded code: suites named *Threads*.
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    run tsan -DTERVANE_SANITIZE=thread -DCMAKE_BUILD_TYPE=RelWithDebInfo -- -R 'Threads' ;;
esac
