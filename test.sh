#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest.
source "$(dirname "$0")/scripts/common.sh"
install_missing
# A comma locale for the decimal-separator tests.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  as_root localedef -i de_DE -f UTF-8 de_DE.UTF-8 2>/dev/null || true
fi
build build
# Everything once more under the address, undefined-behaviour and leak
# sanitizers: the cores, the windows and the 3-D view, each case its own
# process, so a leak on a command's cancel or failure path fails that case.
build build-asan -DTESSARINE_SANITIZE=ON -DTESSARINE_CORE_ONLY=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
status=0
jobs="$(nproc)"
(cd "$ROOT/build-asan" && ctest --output-on-failure -j "$jobs") || status=1
(cd "$ROOT/build" && ctest --output-on-failure -j "$jobs") || status=1
exit $status
