#!/usr/bin/env bash
# Installs what is missing, builds the Release program and starts it.
source "$(dirname "$0")/scripts/common.sh"
install_missing
build build
cd "$ROOT"
exec "$ROOT/build/tessarine" "$@"
