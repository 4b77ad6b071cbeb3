#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks and runs them.
source "$(dirname "$0")/scripts/common.sh"
install_missing
build build-bench -DTESSARINE_BENCH=ON -DTESSARINE_CORE_ONLY=ON
exec "$ROOT/build-bench/tessarine_bench" "$@"
