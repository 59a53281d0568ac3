#!/usr/bin/env bash
# Runs a command with a CD drive X: in the Wine prefix that reads like a
# damaged or stalled disc when the command says so:
#   tests/faultfs/fault-cd.sh FAULTFS COMMAND [ARG...]
# kit-faultfs (the program FAULTFS) serves the folder C:\kit-fault-cd of the
# prefix read-only on a mount point of its own, and the mount becomes Wine's
# CD drive X: (a link in dosdevices, HKLM\Software\Wine\Drives "x:"="cdrom").
# The command finds KIT_FAULT_CD=X: and KIT_FAULT_CD_SOURCE=C:\kit-fault-cd
# in its environment; it fills the folder and steers the faults through
# X:\faultfs.ctl (tests/faultfs/FaultFsControl.h). When the drive cannot be
# made (no /dev/fuse, no right to mount, no kit-faultfs), the command runs
# all the same with KIT_FAULT_CD_MISSING saying why, and the scenarios that
# need the drive skip with that reason. Whatever the command does, the
# mount, the link, the registry value and the folder go at the end. The
# command's exit status is the script's.
set -euo pipefail

[ $# -ge 2 ] || { echo "usage: $0 FAULTFS COMMAND [ARG...]" >&2; exit 2; }
if [ -z "${WINEPREFIX:-}" ]; then
    exec "$(dirname "$0")/../wine/env.sh" "$0" "$@"
fi
faultfs=$1
shift

drive="$WINEPREFIX/dosdevices/x:"
source_dir="$WINEPREFIX/drive_c/kit-fault-cd"
mount_point=""
daemon=""
linked=0
registered=0

cleanup() {
    if [ -n "$mount_point" ]; then
        # Nothing may stay held, or the unmount would wait for its reader.
        # A daemon that no longer answers (every thread of it held) is not
        # waited for: the write is bounded, and the daemon is killed below.
        timeout 5 bash -c 'echo clear >"$1"' clear "$mount_point/faultfs.ctl" 2>/dev/null || true
        if ! fusermount3 -u "$mount_point" 2>/dev/null; then
            # A reader that has not let go yet (a killed program whose last
            # read was held): detach now, the kernel ends it when the file
            # closes.
            fusermount3 -u -z "$mount_point" 2>/dev/null || true
        fi
    fi
    if [ -n "$daemon" ]; then
        for _ in $(seq 1 100); do
            kill -0 "$daemon" 2>/dev/null || break
            sleep 0.1
        done
        kill "$daemon" 2>/dev/null || true
        for _ in $(seq 1 50); do
            kill -0 "$daemon" 2>/dev/null || break
            sleep 0.1
        done
        # One that does not end (a thread of it held in a read) is killed:
        # that ends the mount's connection, and every read still waiting on
        # it fails instead of hanging each program that looks at the mounts.
        kill -KILL "$daemon" 2>/dev/null || true
        wait "$daemon" 2>/dev/null || true
    fi
    [ "$linked" = 1 ] && rm -f "$drive"
    [ "$registered" = 1 ] && wine reg delete 'HKLM\Software\Wine\Drives' /v x: /f >/dev/null 2>&1
    [ -n "$mount_point" ] && rmdir "$mount_point" 2>/dev/null
    rm -rf "$source_dir"
    return 0
}
trap cleanup EXIT

missing=""
if [ ! -x "$faultfs" ]; then
    missing="kit-faultfs was not built ($faultfs; the host build needs libfuse3-dev)"
elif [ ! -r /dev/fuse ] || [ ! -w /dev/fuse ]; then
    missing="/dev/fuse is missing or cannot be opened"
elif [ -e "$drive" ] || [ -L "$drive" ]; then
    missing="drive X: is taken in $WINEPREFIX"
fi

if [ -z "$missing" ]; then
    mkdir -p "$source_dir"
    mount_point=$(mktemp -d "${TMPDIR:-/tmp}/kit-fault-cd.XXXXXX")
    errors="$mount_point.log"
    "$faultfs" "$source_dir" "$mount_point" 2>"$errors" &
    daemon=$!
    for _ in $(seq 1 100); do
        [ -e "$mount_point/faultfs.ctl" ] && break
        kill -0 "$daemon" 2>/dev/null || break
        sleep 0.1
    done
    if [ -e "$mount_point/faultfs.ctl" ]; then
        ln -s "$mount_point" "$drive"
        linked=1
        wine reg add 'HKLM\Software\Wine\Drives' /v x: /d cdrom /f >/dev/null 2>&1 && registered=1
        export KIT_FAULT_CD='X:'
        export KIT_FAULT_CD_SOURCE='C:\kit-fault-cd'
    else
        missing="kit-faultfs could not mount: $(tr '\n' ' ' <"$errors")"
        kill "$daemon" 2>/dev/null || true
        wait "$daemon" 2>/dev/null || true
        daemon=""
        rmdir "$mount_point"
        mount_point=""
    fi
    rm -f "$errors"
fi
if [ -n "$missing" ]; then
    export KIT_FAULT_CD_MISSING="$missing"
    echo "fault-cd: $missing" >&2
fi

# In the background, so that a signal to this script (a time-out) is seen
# at once and passed on, and the clean-up runs.
"$@" &
command_pid=$!
trap 'kill -TERM "$command_pid" 2>/dev/null' TERM INT HUP
set +e
wait "$command_pid"
status=$?
# A signal ends the first wait; the second waits for the command itself.
kill -0 "$command_pid" 2>/dev/null && { wait "$command_pid"; status=$?; }
set -e
exit $status
