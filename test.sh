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
# The leak checker stops every thread at exit; under a full parallel load it
# now and then crashes itself doing so ("LeakSanitizer has encountered a fatal
# error"), which says nothing about the program. Only then are the failed cases
# run once more; a leak, an error or a failed assertion fails both runs.
asan_log="$ROOT/build-asan/last-run.log"
if ! (cd "$ROOT/build-asan" && ctest --output-on-failure -j "$jobs" --output-log "$asan_log"); then
  if grep -q "LeakSanitizer has encountered a fatal error" "$asan_log"; then
    echo "The leak checker crashed itself; running the failed cases once more."
    (cd "$ROOT/build-asan" && ctest --output-on-failure --rerun-failed) || status=1
  else
    status=1
  fi
fi
(cd "$ROOT/build" && ctest --output-on-failure -j "$jobs") || status=1
exit $status
