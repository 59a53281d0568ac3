#!/usr/bin/env bash
# Builds a product's release CD folder, and on request its image:
#   release/make-cd.sh PRODUCT=DIR MANIFEST=FILE LICENCE=FILE OUT=DIR
#       [ISO=FILE] [SIGN_CERT=FILE SIGN_KEY=FILE] [MEDIA=cd|dvd] [VERSION=V]
#       [HOST_BUILD=DIR] [CD_BUILD=DIR] [JOBS=N]
#
# PRODUCT holds the product's files at the paths its manifest names
# (backslashes as directories). The manifest is read only by the archive
# tool (pak), by the rules of Setup's own parser. Before anything is made:
#   - the places: OUT may not be, hold or lie inside PRODUCT, nor hold
#     MANIFEST, LICENCE or the signing files; an existing OUT must be a CD
#     folder of this command (pak is-cd) or an empty folder, ISO an ISO
#     9660 image or an empty file, neither of them a link;
#   - check: the manifest against PRODUCT (pak check), the licence (pak
#     check-licence).
# Only then are folders made, all beside OUT, in a work folder:
#   stamp:     the manifest with each file's checksum (pak stamp);
#   build:     Setup.exe with the stamped manifest and LICENCE embedded, and
#              autorun.exe, from the Windows build CD_BUILD (default
#              build/cd-win), which keeps its objects from one product to the
#              next: a new product rebuilds the resources and relinks;
#   layout:    the plain files and Setup.pak (pak layout);
#   sign:      Setup.exe and autorun.exe, signed with osslsigncode when
#              SIGN_CERT and SIGN_KEY name a PEM certificate and its key;
#              autorun.inf; one time and one mode for every entry;
#   image:     with ISO, an ISO 9660 image of the folder with Joliet names;
#   verify:    the folder as Setup will read it (pak check-cd): the manifest
#              out of the built Setup.exe, every FILE line found with its
#              checksum; the wizard's bytes per component, and the folder
#              or image against MEDIA (default cd, 737,280,000 bytes; dvd
#              4,700,372,992), a warning past it;
#   exchange:  the image renamed over ISO, then the new folder and OUT
#              exchanged in one step (pak exchange), so that OUT is at every
#              moment the old CD or the new one;
#   exchanged: the old CD removed with the work folder.
# A failed step, and a signal (to this script, or to the program that
# started it, make say: the script asks to be sent SIGTERM when its parent
# ends), stop the run with OUT and ISO as they were; the running step's
# processes are ended with it. After a SIGKILL the work folder is left
# (hidden, beside OUT) and the next run removes it.
#
# KIT_RELEASE_STOP_AT=STEP (one of the names above) is for tests: the run
# sends KIT_RELEASE_STOP_SIGNAL (default KILL) to itself, or to its parent
# with KIT_RELEASE_STOP_WHO=parent, as that step begins.
#
# The archive tool comes from HOST_BUILD (default build/host), brought up to
# date there. Every time in the folder and the image is SOURCE_DATE_EPOCH
# (default 1998-10-01 12:00 UTC), so the same inputs give the same bytes.
set -euo pipefail

# Ended with the program that started it: a signal to make reaches the
# script too.
if [ -z "${KIT_RELEASE_PARENT_WATCHED:-}" ] && command -v setpriv > /dev/null; then
    KIT_RELEASE_PARENT_WATCHED=1 exec setpriv --pdeathsig TERM "$BASH" "$0" "$@"
fi

usage() {
    echo "usage: $0 PRODUCT=DIR MANIFEST=FILE LICENCE=FILE OUT=DIR [ISO=FILE]" \
        "[SIGN_CERT=FILE SIGN_KEY=FILE] [MEDIA=cd|dvd] [VERSION=V] [HOST_BUILD=DIR] [CD_BUILD=DIR] [JOBS=N]" >&2
    exit 2
}
fail() {
    echo "make-cd: $*" >&2
    exit 1
}

repo=$(cd "$(dirname "$0")/.." && pwd)
product="" manifest="" licence="" out="" iso="" sign_cert="" sign_key="" media=cd version=1.0
host_build=$repo/build/host
cd_build=$repo/build/cd-win
jobs=$(nproc)
for arg in "$@"; do
    value=${arg#*=}
    case $arg in
    PRODUCT=?*) product=$value ;;
    MANIFEST=?*) manifest=$value ;;
    LICENCE=?*) licence=$value ;;
    OUT=?*) out=$value ;;
    ISO=*) iso=$value ;;
    SIGN_CERT=*) sign_cert=$value ;;
    SIGN_KEY=*) sign_key=$value ;;
    MEDIA=) ;;
    MEDIA=cd | MEDIA=dvd) media=$value ;;
    VERSION=) ;;
    VERSION=?*) version=$value ;;
    HOST_BUILD=?*) host_build=$value ;;
    CD_BUILD=?*) cd_build=$value ;;
    JOBS=?*) jobs=$value ;;
    *) usage ;;
    esac
done
[ -n "$product" ] && [ -n "$manifest" ] && [ -n "$licence" ] && [ -n "$out" ] || usage
if { [ -n "$sign_cert" ] && [ -z "$sign_key" ]; } || { [ -z "$sign_cert" ] && [ -n "$sign_key" ]; }; then
    fail "SIGN_CERT and SIGN_KEY go together"
fi
# The version Setup shows in the list of installed software becomes a C
# string in its build.
[[ $version =~ ^[0-9A-Za-z][0-9A-Za-z.+-]{0,31}$ ]] ||
    fail "VERSION $version: letters, digits and . + - only, at most 32"
[ -d "$product" ] || fail "PRODUCT $product is not a folder"
[ -f "$manifest" ] || fail "MANIFEST $manifest is missing"
[ -f "$licence" ] || fail "LICENCE $licence is missing"
for f in ${sign_cert:+"$sign_cert"} ${sign_key:+"$sign_key"}; do
    [ -f "$f" ] || fail "$f is missing"
done
if [ -n "$sign_cert" ]; then
    command -v osslsigncode >/dev/null || fail "signing needs osslsigncode (Debian package osslsigncode)"
fi
if [ -n "$iso" ]; then
    command -v xorriso >/dev/null || fail "the image needs xorriso (Debian package xorriso)"
fi

# Signals: the running step's processes (a session of their own, so that
# they can be ended together) go first, then the work folder.
current=arguments child="" work="" iso_partial="" exchanged="" step_log=""
# The run's own standard error, for the trap's word even while a step's
# output goes to its log.
exec 7>&2
cleanup() {
    [ -z "$iso_partial" ] || rm -f "$iso_partial"
    [ -z "$step_log" ] || rm -f "$step_log"
    [ -z "$work" ] || rm -rf "$work"
}
on_signal() {
    trap - TERM INT HUP
    # Every step started, even one whose pid run has not yet noted; one
    # that has not yet made its session is ended by itself.
    local pid
    for pid in $(jobs -p); do
        kill -TERM -- "-$pid" 2> /dev/null || kill -TERM "$pid" 2> /dev/null || true
    done
    wait 2> /dev/null || true
    if [ "$exchanged" = out ]; then
        echo "make-cd: stopped by SIG$1 after the exchange: $out holds the new CD" >&7
    elif [ "$exchanged" = image ]; then
        echo "make-cd: stopped by SIG$1 at the exchange: $iso holds the new image, OUT the old CD" >&7
    else
        echo "make-cd: stopped by SIG$1 at the $current step: ${iso:+ISO and }OUT as before" >&7
    fi
    exit "$2"
}
trap cleanup EXIT
trap 'on_signal TERM 143' TERM
trap 'on_signal INT 130' INT
trap 'on_signal HUP 129' HUP

# run COMMAND...: in the background, so that a signal's trap runs at once
# rather than when the command ends.
run() {
    setsid "$@" &
    child=$!
    local status=0
    wait "$child" || status=$?
    child=""
    return "$status"
}
step() {
    current=$1
    [ "${KIT_RELEASE_STOP_AT:-}" = "$1" ] || return 0
    if [ "${KIT_RELEASE_STOP_WHO:-}" = parent ]; then
        # Until the parent has ended and this process has another, only
        # builtins, which let the trap of the SIGTERM that the parent's end
        # sends (or that make passes on) run at once. A run that got none
        # goes on, as it would without the watch.
        kill -s "${KIT_RELEASE_STOP_SIGNAL:-KILL}" "$PPID"
        local parent=$PPID
        while [ "$parent" = "$PPID" ]; do
            read -r _ _ _ parent _ < /proc/$$/stat
        done
        return 0
    fi
    kill -s "${KIT_RELEASE_STOP_SIGNAL:-KILL}" $$
}
# Quiet commands; their output only when they fail.
quietly() {
    step_log=$(mktemp "${TMPDIR:-/tmp}/make-cd-log.XXXXXX")
    if ! run "$@" > "$step_log" 2>&1; then
        cat "$step_log" >&2
        fail "failed: $*"
    fi
    rm -f "$step_log"
    step_log=""
}

# The places, resolved through links, compared before anything is made.
# within A B: A is B or lies inside it.
within() { [ "$1" = "$2" ] || [ "$2" = / ] || [[ $1 == "$2"/* ]]; }
# The nearest folder that exists on the way to a path, which must be one.
existing_parent() {
    local p
    p=$(dirname "$1")
    while [ ! -e "$p" ] && [ ! -L "$p" ]; do p=$(dirname "$p"); done
    [ -d "$p" ] || fail "$2: $p is not a folder"
    [ -w "$p" ] || fail "$2: $p cannot be written"
}
[ ! -L "$out" ] || fail "OUT $out is a symbolic link: name the folder itself"
product=$(realpath -e -- "$product")
manifest=$(realpath -e -- "$manifest")
licence=$(realpath -e -- "$licence")
[ -z "$sign_cert" ] || { sign_cert=$(realpath -e -- "$sign_cert") && sign_key=$(realpath -e -- "$sign_key"); }
out=$(realpath -m -- "$out")
existing_parent "$out" "OUT $out"
within "$out" "$product" && fail "OUT $out is PRODUCT or lies inside it: the CD would be written into the product"
within "$product" "$out" && fail "OUT $out holds PRODUCT $product"
for f in "$manifest" "$licence" ${sign_cert:+"$sign_cert"} ${sign_key:+"$sign_key"}; do
    within "$f" "$out" && fail "OUT $out holds $f, an input of the release"
done
if [ -e "$out" ] && [ ! -d "$out" ]; then
    fail "OUT $out is not a folder"
fi
if [ -n "$iso" ]; then
    [ ! -L "$iso" ] || fail "ISO $iso is a symbolic link: name the file itself"
    iso=$(realpath -m -- "$iso")
    existing_parent "$iso" "ISO $iso"
    [ ! -d "$iso" ] || fail "ISO $iso is a folder"
    [ ! -e "$iso" ] || [ -f "$iso" ] || fail "ISO $iso is not a file"
    within "$iso" "$out" && fail "ISO $iso lies inside OUT $out"
    within "$iso" "$product" && fail "ISO $iso lies inside PRODUCT $product"
    for f in "$manifest" "$licence" ${sign_cert:+"$sign_cert"} ${sign_key:+"$sign_key"}; do
        [ "$iso" != "$f" ] || fail "ISO $iso is $f, an input of the release"
    done
    # An image's primary volume descriptor: "CD001" at byte 32,769.
    if [ -s "$iso" ] && [ "$(dd if="$iso" bs=1 skip=32769 count=5 status=none 2> /dev/null)" != CD001 ]; then
        fail "ISO $iso is not an ISO 9660 image: it is left as it is"
    fi
fi
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-907243200}

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

# The archive tool of these sources: built, or found up to date.
pak=$host_build/release/pak/pak
current=tool
if [ ! -f "$host_build/CMakeCache.txt" ]; then
    echo "make-cd: configuring the host build in $host_build" >&2
    quietly cmake -S "$repo" -B "$host_build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release
fi
quietly cmake --build "$host_build" --target pak -j "$jobs"

step_log=$(mktemp "${TMPDIR:-/tmp}/make-cd-is-cd.XXXXXX")
if [ -e "$out" ] && [ -n "$(ls -A "$out")" ] && ! "$pak" is-cd "$out" 2> "$step_log"; then
    head -5 "$step_log" >&2
    fail "OUT $out holds what this command did not make (above): it is left as it is; name a new or empty folder"
fi
rm -f "$step_log"
step_log=""

# Everything Setup would skip or fail on at copy time, before anything is
# read whole or built. A check's report, only when it finds something.
step check
step_log=$(mktemp "${TMPDIR:-/tmp}/make-cd-check.XXXXXX")
if ! run "$pak" check "$manifest" -C "$product" > "$step_log" 2>&1; then
    cat "$step_log" >&2
    fail "$manifest does not match $product (report above)"
fi
if ! run "$pak" check-licence "$licence" > "$step_log" 2>&1; then
    cat "$step_log" >&2
    fail "$licence cannot be shown as it is (report above)"
fi
rm -f "$step_log"
step_log=""

# Every check has passed: the folders. The work folder sits beside OUT, so
# that the finished folder is exchanged rather than copied; it is locked
# while a run uses it, and a folder of an earlier run that nothing locks
# (one ended by SIGKILL) is removed.
mkdir -p "$(dirname "$out")"
[ -z "$iso" ] || mkdir -p "$(dirname "$iso")"
for old in "$(dirname "$out")/.$(basename "$out").make-cd."*; do
    if [ -d "$old" ] && [ ! -L "$old" ] && [ -e "$old/.make-cd-work" ] && flock -n "$old" true; then
        rm -rf "$old"
    fi
done
work=$(mktemp -d "$(dirname "$out")/.$(basename "$out").make-cd.XXXXXX")
exec 8< "$work"
flock 8
: > "$work/.make-cd-work"
cd_dir=$work/cd

step stamp
quietly "$pak" stamp "$manifest" -C "$product" -o "$work/manifest.txt"

# One Windows build for every release, so that a product change rebuilds
# only what embeds the two texts. Two runs at once would relink each other's
# Setup.exe: they take turns.
step build
mkdir -p "$cd_build/product"
exec 9> "$cd_build/product/.lock"
run flock 9
for text in manifest licence; do
    from=$work/manifest.txt
    [ "$text" = licence ] && from=$licence
    # An unchanged text keeps its time, and the build does nothing.
    cmp -s "$from" "$cd_build/product/$text.txt" || cp "$from" "$cd_build/product/$text.txt"
done
if [ ! -f "$cd_build/CMakeCache.txt" ]; then
    echo "make-cd: configuring the release build in $cd_build" >&2
    quietly cmake -S "$repo" -B "$cd_build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64.cmake" \
        -DKIT_MANIFEST="$cd_build/product/manifest.txt" -DKIT_LICENCE="$cd_build/product/licence.txt"
fi
grep -qxF "KIT_VERSION:STRING=$version" "$cd_build/CMakeCache.txt" ||
    quietly cmake -S "$repo" -B "$cd_build" -DKIT_VERSION="$version"
quietly cmake --build "$cd_build" --target Setup autorun -j "$jobs"
cp "$cd_build/setup/Setup.exe" "$work/Setup.exe"
cp "$cd_build/autorun/autorun.exe" "$work/autorun.exe"
flock -u 9
exec 9>&-

step layout
mkdir "$cd_dir"
quietly "$pak" layout "$work/manifest.txt" -C "$product" --threads "$jobs" "$cd_dir"

step sign
for program in Setup.exe autorun.exe; do
    if [ -n "$sign_cert" ]; then
        # The signing time is the release's, so that only the signature
        # itself tells two signings apart.
        quietly osslsigncode sign -certs "$sign_cert" -key "$sign_key" -h sha256 -n Quorvex \
            -time "$SOURCE_DATE_EPOCH" -in "$work/$program" -out "$cd_dir/$program"
    else
        cp "$work/$program" "$cd_dir/$program"
    fi
done
printf '[autorun]\r\nopen=autorun.exe\r\nicon=autorun.exe,0\r\n' > "$cd_dir/autorun.inf"
# Copies take the time of the run and the umask's modes: one time and one
# mode for every entry, so that neither the folder nor the image changes
# from run to run.
find "$cd_dir" -type d -exec chmod 755 {} +
find "$cd_dir" -type f -exec chmod 644 {} +
find "$cd_dir" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

# xorriso takes its volume times and UUID from SOURCE_DATE_EPOCH and writes
# the directories sorted by name.
if [ -n "$iso" ]; then
    step image
    if ! run xorriso -as mkisofs -quiet -r -J -joliet-long -V QUORVEX -o "$work/image.iso" "$cd_dir" \
        2> "$work/xorriso.log"; then
        cat "$work/xorriso.log" >&2
        fail "xorriso could not write the image"
    fi
    touch -d "@$SOURCE_DATE_EPOCH" "$work/image.iso"
fi

step verify
if ! run "$pak" check-cd "$cd_dir" --media "$media" ${iso:+--image "$work/image.iso"} > "$work/table.txt" \
    2> "$work/verify.log"; then
    cat "$work/verify.log" >&2
    fail "the CD is not what Setup needs (report above): OUT${iso:+ and ISO} as they were"
fi

# Into place: the image by a rename over the old one (from a copy beside
# it when ISO lies on another file system), then the folder in one step.
step exchange
if [ -n "$iso" ]; then
    if [ "$(stat -c %d "$work")" != "$(stat -c %d "$(dirname "$iso")")" ]; then
        iso_partial=$(mktemp "$(dirname "$iso")/.$(basename "$iso").make-cd.XXXXXX")
        run cp "$work/image.iso" "$iso_partial"
        touch -d "@$SOURCE_DATE_EPOCH" "$iso_partial"
        mv -f -T "$iso_partial" "$iso"
        iso_partial=""
    else
        mv -f -T "$work/image.iso" "$iso"
    fi
    exchanged=image
fi
"$pak" exchange "$cd_dir" "$out"
exchanged=out
step exchanged
summary=$(cat "$work/table.txt")
warnings=$(cat "$work/verify.log")
rm -rf "$work"
work=""

echo "make-cd: $out: $(head -1 <<< "$summary")${iso:+; image $iso}${sign_cert:+; programs signed}"
tail -n +2 <<< "$summary"
[ -z "$warnings" ] || echo "$warnings" >&2
