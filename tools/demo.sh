#!/usr/bin/env bash
# Builds the library and runs the demo on a synthetic bracket.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTERVANE_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 4)" --target tervane_demo
mkdir -p out
./build/tervane_demo "${@:-out/result.nv12}"
