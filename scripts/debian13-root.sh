#!/usr/bin/env bash
# Runs a command of the kit on Debian 13 (trixie), in a root made with
# debootstrap from Debian's packages, on a copy of this working tree:
#   scripts/debian13-root.sh [--root DIR] [COMMAND [ARG...]]
# COMMAND defaults to `make test`; it runs as root in the copy's top folder,
# after `make` is installed (the Makefile installs the rest). Without --root
# the root is made afresh in a temporary folder and removed at the end;
# with --root DIR it is made there when DIR holds no Debian 13 yet, kept
# afterwards and used again by the next call (the copy of the tree is made
# afresh each time). Needs root, debootstrap and unshare.
#
# The root gets /proc, /sys, /dev (with /dev/fuse), /dev/pts and /dev/shm
# bound from the machine. Everything is mounted in a mount namespace of the
# script's own, so no mount outlives the script, and the mounts are taken
# down and the root's processes ended on any exit. The exit status is the
# command's; its output is shown as it runs, kept in DIR.log (beside the
# root), and its test results and skipped tests are repeated at the end.
# With KIT_REQUIRE_FAULT_CD=1 a run whose damaged-disc drive could not be
# made (tests/faultfs/fault-cd.sh) fails.
#
# The Debian mirror is the one this machine's apt sources name
# (/etc/apt/sources.list.d/*.sources or /etc/apt/sources.list), or
# KIT_DEBIAN_MIRROR.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
name=$(basename "$repo")
self=$repo/scripts/$(basename "$0")

debian_mirror() {
    if [ -n "${KIT_DEBIAN_MIRROR:-}" ]; then
        echo "$KIT_DEBIAN_MIRROR"
        return
    fi
    local uri=""
    # deb822 stanzas: the first URI of a stanza whose suites are not the
    # security archive's.
    uri=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '
        /^[[:space:]]*$/ { if (u != "" && s !~ /-security/) { found = 1; exit } u = ""; s = "" }
        /^URIs:/ { u = $2 }
        /^Suites:/ { s = $0 }
        END { if (found || (u != "" && s !~ /-security/)) print u }')
    if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
        uri=$(awk '$1 == "deb" && $3 !~ /-security/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' \
            /etc/apt/sources.list)
    fi
    [ -n "$uri" ] || { echo "debian13-root: no Debian mirror in /etc/apt (set KIT_DEBIAN_MIRROR)" >&2; exit 2; }
    echo "$uri"
}

# The processes whose root is the Debian 13 root (Wine servers, Xvfb, FUSE
# daemons the command left behind), ended by their ids.
end_root_processes() {
    local root=$1 pids p
    for signal in TERM KILL; do
        pids=""
        for p in /proc/[0-9]*; do
            [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && pids+=" ${p#/proc/}"
        done
        [ -n "$pids" ] || return 0
        # shellcheck disable=SC2086
        kill -s "$signal" $pids 2>/dev/null || true
        for _ in $(seq 1 50); do
            local alive=0
            for p in $pids; do
                [ -e "/proc/$p" ] && alive=1
            done
            [ "$alive" = 0 ] && return 0
            sleep 0.1
        done
    done
}

# The mount points below the root, deepest first.
mounts_below() {
    local root=$1
    awk -v r="$root" '$5 == r || index($5, r "/") == 1 { print $5 }' /proc/self/mountinfo | sort -r
}

unmount_below() {
    local root=$1 m
    for m in $(mounts_below "$root"); do
        umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true
    done
}

# A long step, run in the background so that a signal to this script is
# handled at once, not once the step is over; stop_job ends it.
job=""
run_job() {
    "$@" &
    job=$!
    local status=0
    wait "$job" || status=$?
    job=""
    return "$status"
}

stop_job() {
    if [ -n "$job" ]; then
        kill "$job" 2>/dev/null || true
        wait "$job" 2>/dev/null || true
    fi
}

# Inside the mount namespace: make or reuse the root, bind the machine's
# file systems, copy the tree and run the command.
inner() {
    root=$1
    shift
    trap 'stop_job; end_root_processes "$root"; unmount_below "$root"' EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM

    if ! grep -qs '^VERSION_CODENAME=trixie' "$root/etc/os-release" || [ ! -x "$root/usr/bin/apt-get" ]; then
        command -v debootstrap >/dev/null || { echo "debian13-root: apt-get install debootstrap" >&2; exit 2; }
        local mirror
        mirror=$(debian_mirror)
        echo "== debootstrap trixie into $root"
        local start=$SECONDS
        if ! run_job debootstrap --variant=minbase trixie "$root" "$mirror" >"$root.debootstrap.log" 2>&1; then
            tail -n 20 "$root.debootstrap.log" >&2
            echo "debian13-root: debootstrap failed (log: $root.debootstrap.log)" >&2
            exit 2
        fi
        # No daemon starts inside the root when a package is installed.
        printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
        chmod +x "$root/usr/sbin/policy-rc.d"
        # A download cut short is tried again rather than failing the run.
        echo 'Acquire::Retries "3";' >"$root/etc/apt/apt.conf.d/80kit-retries"
        echo "== debootstrap done in $((SECONDS - start)) s"
    fi
    cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

    mount -t proc proc "$root/proc"
    mount --bind /sys "$root/sys"
    mount --bind /dev "$root/dev"
    mount --bind /dev/pts "$root/dev/pts"
    mount --bind /dev/shm "$root/dev/shm"

    # The working tree without its builds, and shared/ beside it when there
    # is one (the corpus of `make demo`).
    rm -rf "$root/kit"
    mkdir -p "$root/kit/$name"
    tar -C "$repo" --exclude=./build --exclude=./out -cf - . | tar -C "$root/kit/$name" -xf -
    if [ -d "$repo/../shared" ]; then
        mkdir -p "$root/kit/shared"
        tar -C "$repo/../shared" -cf - . | tar -C "$root/kit/shared" -xf -
    fi

    run_job chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" DEBIAN_FRONTEND=noninteractive \
        ${JOBS:+JOBS="$JOBS"} ${FUZZ_SECONDS:+FUZZ_SECONDS="$FUZZ_SECONDS"} \
        /bin/bash -c 'set -e
            cd "/kit/$0"
            . /etc/os-release
            echo "== $PRETTY_NAME: $*"
            # The packages first, timed apart from the command.
            start=$SECONDS
            if ! { apt-get update -q && apt-get install -y -q --no-install-recommends make &&
                scripts/install-deps.sh; } >/kit/install-deps.log 2>&1; then
                tail -n 30 /kit/install-deps.log
                echo "debian13-root: installing the packages failed" >&2
                exit 2
            fi
            echo "== packages installed in $((SECONDS - start)) s"
            exec "$@"' "$name" "$@"
}

main() {
    [ "$(id -u)" = 0 ] || { echo "debian13-root: run as root" >&2; exit 2; }
    if [ "${1:-}" = "--root" ]; then
        [ $# -ge 2 ] || { echo "usage: $0 [--root DIR] [COMMAND [ARG...]]" >&2; exit 2; }
        mkdir -p "$2"
        root=$(cd "$2" && pwd)
        shift 2
    else
        root=$(mktemp -d "${TMPDIR:-/var/tmp}/kit-debian13.XXXXXX")
        owned=1
    fi
    case $root/ in
    "$repo"/*) echo "debian13-root: the root must be outside the tree ($repo)" >&2; exit 2 ;;
    esac
    [ $# -gt 0 ] || set -- make test

    log=$root.log
    finish() {
        local status=$?
        # The inner part stops its step and takes its mounts down.
        if [ -n "$inner_pid" ]; then
            kill "$inner_pid" 2>/dev/null || true
            wait "$inner_pid" 2>/dev/null || true
        fi
        end_root_processes "$root"
        rm -f "${fifo:-}"
        if [ "$owned" = 1 ]; then
            if [ -z "$(mounts_below "$root")" ]; then
                rm -rf --one-file-system "$root" "$root.debootstrap.log"
            else
                echo "debian13-root: mounts left below $root; not removed" >&2
            fi
        fi
        exit "$status"
    }
    trap finish EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM

    # The inner part's output goes through a pipe of our own to tee, so that
    # both are processes of this script with known ids.
    fifo=$(mktemp -u "$root.out.XXXXXX")
    mkfifo "$fifo"
    tee "$log" <"$fifo" &
    tee_pid=$!
    unshare --mount --propagation private "$self" --inner "$root" "$@" >"$fifo" 2>&1 &
    inner_pid=$!
    status=0
    wait "$inner_pid" || status=$?
    inner_pid=""
    wait "$tee_pid" || true
    rm -f "$fifo"

    echo "== Debian 13 results ($log):"
    grep -a -E 'tests passed|tests failed|^The following tests|^[[:space:]]+[0-9]+ - |^(ok|FAIL) +fuzz_|^make(\[[0-9]+\])?: \*\*\*' "$log" || true
    # What the test programs skipped, and why (the damaged-disc drive among them).
    skipped=$(cat "$root/kit/$name"/build/*/Testing/Temporary/LastTest.log 2>/dev/null |
        grep -a -E '^\[  SKIPPED \] [A-Za-z]|^fault-cd: ' | sort | uniq -c || true)
    if [ -n "$skipped" ]; then
        echo "skipped:"
        echo "$skipped"
        # KIT_REQUIRE_FAULT_CD=1: the damaged-disc scenarios must have run.
        if [ "${KIT_REQUIRE_FAULT_CD:-0}" = 1 ] && grep -q 'fault-cd: ' <<<"$skipped" && [ "$status" = 0 ]; then
            echo "debian13-root: the damaged-disc scenarios did not run" >&2
            status=1
        fi
    fi
    echo "== Debian 13: exit status $status"
    exit "$status"
}

# The whole script is read before any of it runs, so that a change to the
# file during a run cannot change what the run does.
root=""
owned=0
inner_pid=""
if [ "${1:-}" = "--inner" ]; then
    shift
    inner "$@"
    exit
fi
main "$@"
