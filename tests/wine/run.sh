#!/usr/bin/env bash
# CTest's emulator for the Windows build: runs one Windows program under Wine.
# Inside tests/wine/env.sh it uses that prefix; run alone, it sets one up
# first.
set -eu
if [ -z "${WINEPREFIX:-}" ]; then
    exec "$(dirname "$0")/env.sh" "$0" "$@"
fi
# The programs of the test before, and the prefix's server, end first. The
# desktop closes a second after its last program; a program that comes just
# as it closes can get the desktop that is going away, and then none of its
# windows can be made (seen once on a loaded machine: every dialog of a test
# program failed at once). A fresh server makes a fresh desktop.
wineserver -w
exec wine "$@"
