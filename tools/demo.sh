#!/usr/bin/env bash
# Builds the library and runs the demo on a synthetic bracket in the engine's
# default configuration (mode 2, strength 25: the tone road); a fourth
# argument of 50 or more takes the plain road.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTERVANE_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 4)" --target tervane_demo
mkdir -p out
echo "tervane demo: default configuration (mode 2, strength ${4:-25})" >&2
./build/tervane_demo "${@:-out/result.nv12}"
