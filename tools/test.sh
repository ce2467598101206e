#!/usr/bin/env bash
# Builds and runs the tests. Usage: tools/test.sh [native|m32|asan|tsan|consumer|fuzz|all]
# Installs what the builds need (g++-multilib, GoogleTest, Google Benchmark,
# clang with its sanitizer and libFuzzer runtimes, libpng) when it is missing
# and this user may install packages. Without clang the asan step builds with
# gcc and `all` leaves out the fuzz step.
#   JOBS           parallel build and test jobs (default: the core count)
#   FUZZ_SECONDS   how long each fuzz target runs in the fuzz step (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc 2>/dev/null || echo 4)}
what=${1:-all}

# True when clang++ builds and links a libFuzzer target with the sanitizers.
have_libfuzzer() {
  command -v clang++ >/dev/null || return 1
  local d
  d=$(mktemp -d)
  printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
    'extern "C" int LLVMFuzzerTestOneInput(const uint8_t *, size_t) { return 0; }' >"$d/t.cpp"
  clang++ -fsanitize=fuzzer,address,undefined "$d/t.cpp" -o "$d/t" >/dev/null 2>&1
  local rc=$?
  rm -rf "$d"
  return $rc
}

need=() want=()
case $what in m32|all) [ -e /usr/include/x86_64-linux-gnu/gnu/stubs-32.h ] || [ -e /usr/include/i386-linux-gnu/gnu/stubs-32.h ] || need+=(g++-multilib) ;; esac
[ -e /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -e /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
command -v cmake >/dev/null || need+=(cmake)
# clang (its UBSan checks more, and it brings libFuzzer) and libpng (the host
# tool's PNG output) are wanted, not needed: the builds go on without them.
command -v clang++ >/dev/null || want+=(clang)
ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || want+=(libclang-rt-14-dev)
[ -e /usr/include/png.h ] || want+=(libpng-dev)
if [ $((${#need[@]} + ${#want[@]})) -gt 0 ]; then
  SUDO="" may=1
  if [ "$(id -u)" != 0 ]; then
    if sudo -n true 2>/dev/null; then SUDO=sudo; else may=0; fi
  fi
  if [ $may = 1 ]; then
    echo "=== installing ${need[*]} ${want[*]} ==="
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq || true
    if [ ${#need[@]} -gt 0 ]; then $SUDO apt-get install -y -qq "${need[@]}" >/dev/null; fi
    if [ ${#want[@]} -gt 0 ]; then
      $SUDO apt-get install -y -qq "${want[@]}" >/dev/null ||
        echo "tools/test.sh: could not install ${want[*]}; going on without them" >&2
    fi
  elif [ ${#need[@]} -gt 0 ]; then
    echo "tools/test.sh: missing ${need[*]}; install them (apt-get install ${need[*]}) or run as a user who may" >&2
    exit 1
  else
    echo "tools/test.sh: ${want[*]} not installed (apt-get install ${want[*]}); going on without them" >&2
  fi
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

# Every fuzz target for FUZZ_SECONDS at once; any finding fails the step.
fuzz() {
  echo "=== fuzz ==="
  if ! have_libfuzzer; then
    echo "tools/test.sh: the fuzz step needs clang++ with libFuzzer (apt-get install clang libclang-rt-14-dev)" >&2
    return 1
  fi
  JOBS=$jobs tools/fuzz.sh "${FUZZ_SECONDS:-60}"
}

fuzzing=0
case $what in fuzz) fuzzing=1 ;; all) if have_libfuzzer; then fuzzing=1; else
  echo "tools/test.sh: no clang++ with libFuzzer; leaving out the fuzz step" >&2; fi ;; esac

case $what in native|all) run native ;; esac
case $what in consumer|all) consumer ;; esac
case $what in m32|all) run m32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/linux-m32.cmake ;; esac
case $what in asan|all)
  # clang's UndefinedBehaviorSanitizer checks more than gcc's (misaligned
  # loads, arithmetic on null pointers): build with it when it is here.
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  if command -v clang++ >/dev/null; then
    CC=clang CXX=clang++ run asan-clang -DTERVANE_SANITIZE=address -DCMAKE_BUILD_TYPE=RelWithDebInfo
  else
    run asan -DTERVANE_SANITIZE=address -DCMAKE_BUILD_TYPE=RelWithDebInfo
  fi
  unset ASAN_OPTIONS UBSAN_OPTIONS ;;
esac
case $what in tsan|all)
  # ThreadSanitizer runs the tests of threaded code: suites named *Threads*.
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    run tsan -DTERVANE_SANITIZE=thread -DCMAKE_BUILD_TYPE=RelWithDebInfo -- -R 'Threads' ;;
esac
if [ $fuzzing = 1 ]; then fuzz; fi
