#!/usr/bin/env bash
# Builds and runs the tests. Usage: tools/test.sh [native|m32|asan|tsan|all]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 4)
what=${1:-all}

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

case $what in native|all) run native ;; esac
case $what in m32|all) run m32 -DTERVANE_M32=ON ;; esac
case $what in asan|all)
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run asan -DTERVANE_SANITIZE=address -DCMAKE_BUILD_TYPE=RelWithDebInfo ;;
esac
case $what in tsan|all)
  # ThreadSanitizer runs the tests of threaded code: suites named *Threads*.
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    run tsan -DTERVANE_SANITIZE=thread -DCMAKE_BUILD_TYPE=RelWithDebInfo -- -R 'Threads' ;;
esac
