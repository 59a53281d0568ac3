#!/usr/bin/env bash
# Runs a command with a drive T: in the Wine prefix whose closes of written
# files wait as a real-time scanner makes them wait on Windows:
#   bench/close-cost.sh CLOSECOST COMMAND [ARG...]
# kit-closecost (the program CLOSECOST, bench/CloseCostFs.cpp) serves a
# fresh folder on a mount point of its own, which becomes Wine's drive T:;
# the command finds KIT_BENCH_TARGET=T: in its environment (install_bench
# installs and copies there). Outside a Wine environment it starts one
# (tests/wine/env.sh). The mount, the link and the folder go at the end,
# whatever the command does; its exit status is the script's.
set -euo pipefail

[ $# -ge 2 ] || { echo "usage: $0 CLOSECOST COMMAND [ARG...]" >&2; exit 2; }
if [ -z "${WINEPREFIX:-}" ]; then
    exec "$(dirname "$0")/../tests/wine/env.sh" "$0" "$@"
fi
closecost=$1
shift
[ -x "$closecost" ] || { echo "close-cost.sh: $closecost was not built (the host build needs libfuse3-dev)" >&2; exit 1; }
[ -w /dev/fuse ] || { echo "close-cost.sh: /dev/fuse cannot be opened" >&2; exit 1; }
drive="$WINEPREFIX/dosdevices/t:"
[ -e "$drive" ] || [ -L "$drive" ] && { echo "close-cost.sh: drive T: is taken in $WINEPREFIX" >&2; exit 1; }

backing=$(mktemp -d "${TMPDIR:-/tmp}/kit-close-cost.XXXXXX")
mount_point=$backing.mnt
mkdir "$mount_point"
daemon=""
cleanup() {
    rm -f "$drive"
    fusermount3 -u "$mount_point" 2>/dev/null || fusermount3 -u -z "$mount_point" 2>/dev/null || true
    [ -n "$daemon" ] && wait "$daemon" 2>/dev/null || true
    rmdir "$mount_point" 2>/dev/null || true
    rm -rf "$backing"
    return 0
}
trap cleanup EXIT

"$closecost" "$backing" "$mount_point" &
daemon=$!
# Mounted once the mount point is another file system than its parent.
for _ in $(seq 1 100); do
    [ "$(stat -c %d "$mount_point")" != "$(stat -c %d "$backing")" ] && break
    kill -0 "$daemon" 2>/dev/null || break
    sleep 0.1
done
[ "$(stat -c %d "$mount_point")" != "$(stat -c %d "$backing")" ] || { echo "close-cost.sh: kit-closecost did not mount" >&2; exit 1; }
ln -s "$mount_point" "$drive"
export KIT_BENCH_TARGET='T:'
"$@"
