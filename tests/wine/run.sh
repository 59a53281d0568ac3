#!/usr/bin/env bash
# CTest's emulator for the Windows build: runs one Windows program under Wine.
# Inside tests/wine/env.sh it uses that prefix; run alone, it sets one up
# first.
set -eu
if [ -z "${WINEPREFIX:-}" ]; then
    exec "$(dirname "$0")/env.sh" "$0" "$@"
fi
exec wine "$@"
