#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks and runs them: the cores'
# benchmarks, then the image window's (offscreen). Arguments go to both.
source "$(dirname "$0")/scripts/common.sh"
install_missing
build build-bench -DTESSARINE_BENCH=ON -DTESSARINE_CORE_ONLY=OFF
"$ROOT/build-bench/tessarine_bench" "$@"
QT_QPA_PLATFORM=offscreen exec "$ROOT/build-bench/tessarine_window_bench" "$@"
