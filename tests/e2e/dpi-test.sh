#!/usr/bin/env bash
# Both programs at 96, 120, 144 and 192 DPI:
#   tests/e2e/dpi-test.sh DPI_E2E_EXE [DPI...]
# Each DPI gets a Wine test environment of its own (tests/wine/env.sh with
# KIT_DPI: a new prefix, its LogPixels, a screen of the same logical size),
# so it also runs inside the environment of CTest's Windows tier. The run at
# 96 DPI measures first and writes its sizes; the others are held to them.
# Prints how many size checks hold at each DPI.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 DPI_E2E_EXE [DPI...]" >&2; exit 2; }
exe=$1
shift
dpis=("$@")
[ ${#dpis[@]} -gt 0 ] || dpis=(96 120 144 192)
[ "${dpis[0]}" = 96 ] || { echo "dpi-test.sh: the first DPI must be 96, which the others are measured against" >&2; exit 2; }
env_sh=$(cd "$(dirname "$0")/../wine" && pwd)/env.sh

t=$(mktemp -d "${TMPDIR:-/tmp}/kit-dpi.XXXXXX")
trap 'rm -rf "$t"' EXIT
failures=0
for dpi in "${dpis[@]}"; do
    echo "== $dpi DPI"
    # A fresh prefix and display of this DPI, not the caller's.
    if ! env -u WINEPREFIX -u DISPLAY -u WINESERVER KIT_DPI="$dpi" KIT_DPI_SIZES="$t/sizes-96.txt" \
        "$env_sh" wine "$exe" 2>&1 | tee "$t/run-$dpi.log"; then
        failures=$((failures + 1))
    fi
    [ "$dpi" != 96 ] || [ -s "$t/sizes-96.txt" ] || { echo "dpi-test.sh: the run at 96 DPI measured nothing" >&2; exit 1; }
done
grep -h "size checks hold" "$t"/run-*.log || true
[ "$failures" = 0 ]
