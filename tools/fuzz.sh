#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for SECONDS seconds (default 60),
# all at once, starting from the seed corpus in fuzz/corpus. A crash, leak,
# time-out or sanitizer report fails the run and leaves the input that caused
# it in build-fuzz/findings/<target>/. Usage: tools/fuzz.sh [SECONDS [TARGET...]]
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-60}
shift || true
if ! command -v clang++ >/dev/null; then
  echo "tools/fuzz.sh: clang++ not found; skipping the fuzz targets" >&2
  exit 0
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTERVANE_FUZZ=ON \
  -DTERVANE_TESTS=OFF -DTERVANE_BENCH=OFF -DTERVANE_TOOLS=OFF >/dev/null
cmake --build build-fuzz -j "${JOBS:-$(nproc 2>/dev/null || echo 4)}"
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_engine fuzz_orvohdr fuzz_tervane_hdr fuzz_image_record fuzz_scalers)
export TERVANE_LOG_LEVEL=silent
pids=()
for t in "${targets[@]}"; do
  work=build-fuzz/corpus/$t findings=build-fuzz/findings/$t
  mkdir -p "$work" "$findings"
  cp -n fuzz/corpus/$t/* "$work"/ 2>/dev/null || true
  ./build-fuzz/$t -max_total_time="$secs" -timeout=60 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$work" >"build-fuzz/$t.log" 2>&1 &
  pids+=($!)
done
status=0 passed=0 failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "build-fuzz/$t.log" | grep -o '[0-9]*$' || echo '?')
    echo "$t: no finding in $runs runs"
    passed=$((passed + 1))
  else
    echo "$t: FINDING (build-fuzz/$t.log, inputs in build-fuzz/findings/$t)"
    # enough of the report to act on once the build directory is gone
    grep -m3 -E 'ERROR|SUMMARY|runtime error' "build-fuzz/$t.log" || true
    grep -m8 -E '^ +#[0-9]+ ' "build-fuzz/$t.log" || true
    grep -m1 '^Base64:' "build-fuzz/$t.log" || true
    status=1 failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
exit $status
