#!/usr/bin/env bash
# Builds a product's release CD folder, and on request its image:
#   release/make-cd.sh PRODUCT=DIR MANIFEST=FILE LICENCE=FILE OUT=DIR
#       [ISO=FILE] [SIGN_CERT=FILE SIGN_KEY=FILE|pkcs11:URI [SIGN_PASS_FILE=FILE]
#       [SIGN_PKCS11_MODULE=FILE] [SIGN_TSA=URL [SIGN_TSA_CA=FILE] [SIGN_TSA_TIMEOUT=S]]]
#       [MEDIA=cd|dvd] [VERSION=V] [HOST_BUILD=DIR] [CD_BUILD=DIR] [JOBS=N]
#
# PRODUCT holds the product's files at the paths its manifest names
# (backslashes as directories). The manifest is read only by the archive
# tool (pak), by the rules of Setup's own parser. Before anything is made:
#   - the places: OUT may not be, hold or lie inside PRODUCT, nor hold
#     MANIFEST, LICENCE or the signing files; an existing OUT must be a CD
#     folder of this command (pak is-cd) or an empty folder, ISO an ISO
#     9660 image or an empty file, neither of them a link, and neither a
#     mount point (which cannot be exchanged where it stands);
#   - the signing key: a key file opened (its pass phrase read from
#     SIGN_PASS_FILE, or asked once on the terminal), or a key in a
#     PKCS#11 token (SIGN_KEY=pkcs11:..., the module SIGN_PKCS11_MODULE, the
#     PIN as the pass phrase), and found to be SIGN_CERT's;
#   - check: the manifest against PRODUCT (pak check, with ISO also the
#     image's name limit), the licence (pak check-licence).
# Only then are folders made, all beside OUT, in a work folder:
#   stamp:     the manifest with each file's checksum (pak stamp);
#   build:     Setup.exe with the stamped manifest and LICENCE embedded, and
#              autorun.exe, from the Windows build CD_BUILD (default
#              build/cd-win), which keeps its objects from one product to the
#              next: a new product rebuilds the resources and relinks;
#   layout:    the plain files and Setup.pak (pak layout);
#   sign:      Setup.exe and autorun.exe, signed with osslsigncode when
#              SIGN_CERT (PEM) and SIGN_KEY are given, with an RFC 3161
#              timestamp from SIGN_TSA when given (SIGN_TSA_TIMEOUT seconds
#              at most, default 60); autorun.inf; one time and one mode for
#              every entry;
#   image:     with ISO, an ISO 9660 image of the folder with Joliet and
#              Rock Ridge names;
#   verify:    the two programs' signatures (and timestamps) against
#              SIGN_CERT and the system's certificates (SIGN_TSA_CA for the
#              timestamps, when given); the folder as Setup will read it
#              (pak check-cd): the manifest out of the built Setup.exe,
#              every FILE line found with its checksum; the image's Joliet
#              tree (the names Windows reads) and its Rock Ridge tree read
#              back and checked the same way; the wizard's bytes per
#              component, and the folder or image against MEDIA (default
#              cd, 737,280,000 bytes; dvd 4,700,372,992), a warning past it;
#   exchange:  the new folder and OUT exchanged in one step (pak exchange),
#              so that OUT is at every moment the old CD or the new one,
#              then the image, staged beside ISO, renamed over it; where
#              the file system cannot exchange, pak moves OUT aside into
#              the work folder and the new folder in, two renames;
#   exchanged: the old CD removed with the work folder.
# A failed step, and a signal (to this script, or to the program that
# started it, make say: the script asks to be sent SIGTERM when its parent
# ends), stop the run with OUT and ISO as they were until the exchange, and
# with both the new ones once the folder is exchanged; the running step's
# processes are ended with it, an exchange only once it has ended (pak
# takes a signal after its renames, never between them). What OUT and ISO
# hold is read from them for the closing word (the new folder and image are
# known by their inodes), never assumed from how far the run got. After a
# SIGKILL the work folder is left (hidden, beside OUT, with a marker file
# naming the image it staged, a hidden .NAME.make-cd.* beside ISO), and the
# next run removes both; an old CD it finds moved aside in it, with OUT
# absent (two renames cut between them), is put back first.
#
# The pass phrase (or PIN) goes to openssl and osslsigncode only through a
# file descriptor: never in a command line, an environment, a log or a file.
#
# KIT_RELEASE_STOP_AT=STEP (one of the names above) is for tests: the run
# sends KIT_RELEASE_STOP_SIGNAL (default KILL) to itself, or to its parent
# with KIT_RELEASE_STOP_WHO=parent, as that step begins. With
# KIT_PAK_EXCHANGE=renames, pak exchange takes the two renames, and
# KIT_RELEASE_STOP_AT=aside stops it between them (as pak exchange's code
# describes).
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
        "[SIGN_CERT=FILE SIGN_KEY=FILE|pkcs11:URI [SIGN_PASS_FILE=FILE] [SIGN_PKCS11_MODULE=FILE]" \
        "[SIGN_TSA=URL [SIGN_TSA_CA=FILE] [SIGN_TSA_TIMEOUT=S]]] [MEDIA=cd|dvd] [VERSION=V] [HOST_BUILD=DIR]" \
        "[CD_BUILD=DIR] [JOBS=N]" >&2
    exit 2
}
fail() {
    echo "make-cd: $*" >&2
    exit 1
}

repo=$(cd "$(dirname "$0")/.." && pwd)
product="" manifest="" licence="" out="" iso="" sign_cert="" sign_key="" media=cd version=1.0
pass_file="" pkcs11_module="" tsa="" tsa_ca="" tsa_timeout=60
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
    SIGN_PASS_FILE=*) pass_file=$value ;;
    SIGN_PKCS11_MODULE=*) pkcs11_module=$value ;;
    SIGN_TSA=*) tsa=$value ;;
    SIGN_TSA_CA=*) tsa_ca=$value ;;
    SIGN_TSA_TIMEOUT=) ;;
    SIGN_TSA_TIMEOUT=[1-9] | SIGN_TSA_TIMEOUT=[1-9][0-9] | SIGN_TSA_TIMEOUT=[1-9][0-9][0-9]) tsa_timeout=$value ;;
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
if [ -z "$sign_key" ] && [ -n "$pass_file$pkcs11_module$tsa$tsa_ca" ]; then
    fail "SIGN_PASS_FILE, SIGN_PKCS11_MODULE, SIGN_TSA and SIGN_TSA_CA go with SIGN_CERT and SIGN_KEY"
fi
[ -n "$tsa" ] || [ -z "$tsa_ca" ] || fail "SIGN_TSA_CA goes with SIGN_TSA"
# A key in a token: RFC 7512's URI. A PIN written into it would be in the
# command line of every program the URI is given to.
token_key=""
case $sign_key in
pkcs11:*)
    token_key=$sign_key
    [ -n "$pkcs11_module" ] || fail "SIGN_KEY names a key in a token: SIGN_PKCS11_MODULE names the token's PKCS#11 module"
    if [[ $token_key == *pin-value=* ]]; then
        fail "SIGN_KEY holds the token's PIN (pin-value): give it in SIGN_PASS_FILE, or on the terminal"
    fi
    ;;
*) [ -z "$pkcs11_module" ] || fail "SIGN_PKCS11_MODULE goes with a SIGN_KEY of the form pkcs11:..." ;;
esac
case $tsa in
'' | http://?* | https://?*) ;;
*) fail "SIGN_TSA $tsa is not an http:// or https:// URL" ;;
esac
[ -d "$product" ] || fail "PRODUCT $product is not a folder"
[ -f "$manifest" ] || fail "MANIFEST $manifest is missing"
[ -f "$licence" ] || fail "LICENCE $licence is missing"
key_file=$sign_key
[ -z "$token_key" ] || key_file=""
for f in ${sign_cert:+"$sign_cert"} ${key_file:+"$key_file"} ${pass_file:+"$pass_file"} ${tsa_ca:+"$tsa_ca"}; do
    [ -f "$f" ] || fail "$f is missing"
done
[ -z "$pkcs11_module" ] || [ -f "$pkcs11_module" ] || fail "SIGN_PKCS11_MODULE $pkcs11_module does not exist"
if [ -n "$sign_cert" ]; then
    command -v osslsigncode >/dev/null || fail "signing needs osslsigncode (Debian package osslsigncode)"
    command -v openssl >/dev/null || fail "signing needs openssl (Debian package openssl)"
fi
if [ -n "$token_key" ] && [ ! -f "$(openssl version -e | sed -n 's/^ENGINESDIR: "\(.*\)"$/\1/p')/pkcs11.so" ]; then
    fail "a key in a token needs OpenSSL's PKCS#11 engine (Debian package libengine-pkcs11-openssl)"
fi
if [ -n "$iso" ]; then
    command -v xorriso >/dev/null || fail "the image needs xorriso (Debian package xorriso)"
fi

# Signals: the running step's processes (a session of their own, so that
# they can be ended together) go first, then the work folder.
current=arguments child="" work="" iso_partial="" step_log="" tty_mode=""
# The new CD folder's and the staged image's device and inode, once the
# exchange is near: what tells them from the old ones wherever they are.
new_cd_id="" new_iso_id=""
# The run's own standard error, for the trap's word even while a step's
# output goes to its log.
exec 7>&2
cleanup() {
    [ -z "$tty_mode" ] || stty "$tty_mode" <&4 || true
    [ -z "$iso_partial" ] || rm -f "$iso_partial"
    [ -z "$step_log" ] || rm -f "$step_log"
    [ -z "$work" ] || remove_tree "$work"
}
# An image's trees are read back with the modes they hold: folders that
# cannot be written to, until made so.
remove_tree() {
    chmod -R u+w "$1" 2> /dev/null || true
    rm -rf "$1"
}
identity() { stat -c %d:%i -- "$1" 2> /dev/null || true; }
out_is_new() { [ -n "$new_cd_id" ] && [ "$(identity "$out")" = "$new_cd_id" ]; }
# An old CD that two renames left moved aside in the work folder work
# (pak exchange cut between them), with OUT absent: put back in its place.
# False when it could not be: the work folder is then kept, and named.
put_back() {
    local aside=$1/cd.old
    [ -d "$aside" ] && [ ! -L "$aside" ] && [ ! -e "$out" ] && [ ! -L "$out" ] || return 0
    if mv -T "$aside" "$out" 2> /dev/null; then
        echo "make-cd: $out put back: an exchange cut between its two renames had moved it aside" >&7
        return 0
    fi
    echo "make-cd: $out is absent: the CD it held is kept in $aside" >&7
    return 1
}
# What OUT and ISO hold, as the closing word says it.
places() {
    local o=old i=old
    out_is_new && o=new
    [ -z "$iso" ] || [ -z "$new_iso_id" ] || [ "$(identity "$iso")" != "$new_iso_id" ] || i=new
    if [ ! -e "$out" ]; then
        echo "OUT $out is absent${iso:+, ISO $iso holds the $([ $i = new ] && echo new || echo old) image}"
    elif [ $o$i = oldold ]; then
        echo "${iso:+ISO and }OUT as before"
    elif [ -z "$iso" ]; then
        echo "OUT $out holds the new CD"
    else
        echo "OUT $out holds the $o CD, ISO $iso the $i image"
    fi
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
    [ -z "$work" ] || put_back "$work" || work=""
    if out_is_new && [ -n "$iso_partial" ] && [ "$(identity "$iso_partial")" = "$new_iso_id" ]; then
        # The folder is the new CD: the image follows it.
        mv -f -T "$iso_partial" "$iso" && iso_partial=""
    fi
    echo "make-cd: stopped by SIG$1 at the $current step: $(places)" >&7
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
[ -z "$sign_cert" ] || sign_cert=$(realpath -e -- "$sign_cert")
[ -z "$key_file" ] || sign_key=$(realpath -e -- "$sign_key")
[ -z "$pass_file" ] || pass_file=$(realpath -e -- "$pass_file")
[ -z "$tsa_ca" ] || tsa_ca=$(realpath -e -- "$tsa_ca")
# The files a signing reads, which the release may not overwrite.
signing_files=(${sign_cert:+"$sign_cert"} ${key_file:+"$sign_key"} ${pass_file:+"$pass_file"} ${tsa_ca:+"$tsa_ca"})
out=$(realpath -m -- "$out")
existing_parent "$out" "OUT $out"
within "$out" "$product" && fail "OUT $out is PRODUCT or lies inside it: the CD would be written into the product"
within "$product" "$out" && fail "OUT $out holds PRODUCT $product"
for f in "$manifest" "$licence" "${signing_files[@]}"; do
    within "$f" "$out" && fail "OUT $out holds $f, an input of the release"
done
if [ -e "$out" ] && [ ! -d "$out" ]; then
    fail "OUT $out is not a folder"
fi
# A mount point cannot be renamed (EBUSY, or EXDEV from beside it): the
# new CD could never take its place.
mount_point() { [ -e "$1" ] && findmnt -rn --mountpoint "$1" > /dev/null; }
if mount_point "$out"; then
    fail "OUT $out is a mount point, which cannot be exchanged for the new CD: name a folder inside it"
fi
if [ -n "$iso" ]; then
    [ ! -L "$iso" ] || fail "ISO $iso is a symbolic link: name the file itself"
    iso=$(realpath -m -- "$iso")
    existing_parent "$iso" "ISO $iso"
    [ ! -d "$iso" ] || fail "ISO $iso is a folder"
    [ ! -e "$iso" ] || [ -f "$iso" ] || fail "ISO $iso is not a file"
    within "$iso" "$out" && fail "ISO $iso lies inside OUT $out"
    within "$iso" "$product" && fail "ISO $iso lies inside PRODUCT $product"
    for f in "$manifest" "$licence" "${signing_files[@]}"; do
        [ "$iso" != "$f" ] || fail "ISO $iso is $f, an input of the release"
    done
    mount_point "$iso" && fail "ISO $iso is a mount point, which the new image cannot replace"
    # An image's primary volume descriptor: "CD001" at byte 32,769.
    if [ -s "$iso" ] && [ "$(dd if="$iso" bs=1 skip=32769 count=5 status=none 2> /dev/null)" != CD001 ]; then
        fail "ISO $iso is not an ISO 9660 image: it is left as it is"
    fi
fi

# The signing key, before anything is built. Its pass phrase (a token's
# PIN) stays in this shell's own memory, unexported, and reaches openssl
# and osslsigncode on descriptor 3 (with_pass), which only their commands
# have open.
pass="" needs_pass=""
with_pass() { "$@" 3<<< "$pass"; }
if [ -n "$token_key" ]; then
    needs_pass="the PIN of the token"
elif [ -n "$sign_key" ] && grep -Eq -- '^-----BEGIN ENCRYPTED PRIVATE KEY-----|^Proc-Type: 4,ENCRYPTED' "$sign_key"; then
    needs_pass="the pass phrase of $sign_key"
fi
if [ -n "$needs_pass" ] && [ -n "$pass_file" ]; then
    # Group or others: the warning names who, not what.
    mode=$(stat -c %a -- "$pass_file")
    if [ $((8#$mode & 8#077)) -ne 0 ]; then
        echo "make-cd: warning: SIGN_PASS_FILE $pass_file can be read by others (mode $mode): chmod 600 it" >&2
    fi
    IFS= read -r pass < "$pass_file" || [ -n "$pass" ] || fail "SIGN_PASS_FILE $pass_file is empty"
    pass=${pass%$'\r'}
elif [ -n "$needs_pass" ]; then
    # The terminal this command was started from, which the steps (each a
    # session of its own) no longer have.
    { exec 4<> /dev/tty; } 2> /dev/null ||
        fail "signing needs $needs_pass: give it in SIGN_PASS_FILE, or run the command on a terminal"
    # The echo off before the prompt shows, so that nothing typed after it
    # is shown; back on whatever ends the run.
    tty_mode=$(stty -g <&4)
    stty -echo <&4
    printf 'make-cd: %s: ' "$needs_pass" >&4
    IFS= read -r pass <&4 || true
    stty "$tty_mode" <&4
    tty_mode=""
    printf '\n' >&4
    exec 4>&-
fi
# The key opened as osslsigncode will open it, and compared with the
# certificate's: a wrong pass phrase or PIN is told once, before the build
# (a token counts each wrong PIN towards its lock), and so is a key of
# another certificate.
signing_key_problem() {
    local log=$1
    if [ -z "$token_key" ]; then
        # A wrong pass phrase mostly fails the decryption's padding, and
        # now and then only the decoding of what it decrypted.
        [ -z "$needs_pass" ] || { echo "the pass phrase does not open SIGN_KEY $sign_key" && return; }
        echo "SIGN_KEY $sign_key is not a private key openssl can read: $(head -1 "$log")"
    elif grep -q "PIN incorrect\|CKR_PIN" "$log"; then
        echo "the token refused the PIN"
    elif grep -q "Unable to load module\|cannot open shared object" "$log"; then
        echo "SIGN_PKCS11_MODULE $pkcs11_module cannot be loaded: $(grep -m1 "cannot open\|Unable" "$log")"
    elif grep -q "No matching initialized token" "$log"; then
        echo "no token of SIGN_PKCS11_MODULE $pkcs11_module matches SIGN_KEY $token_key"
    elif grep -q "not found" "$log"; then
        echo "the token holds no private key SIGN_KEY $token_key"
    else
        echo "the key SIGN_KEY $token_key cannot be used: $(grep -m1 -v '^Engine' "$log")"
    fi
}
if [ -n "$sign_key" ]; then
    current=key
    key_log=$(mktemp "${TMPDIR:-/tmp}/make-cd-key.XXXXXX")
    step_log=$key_log
    key_source=(-in "$sign_key")
    # The engine takes its module from the environment: a path, no secret.
    [ -z "$token_key" ] || key_source=(-engine pkcs11 -inform engine -in "$token_key")
    if ! key_public=$(PKCS11_MODULE_PATH=$pkcs11_module with_pass run openssl pkey "${key_source[@]}" -passin fd:3 \
        -pubout 2> "$key_log"); then
        fail "$(signing_key_problem "$key_log")"
    fi
    cert_public=$(openssl x509 -in "$sign_cert" -noout -pubkey 2> "$key_log") ||
        fail "SIGN_CERT $sign_cert is not a PEM certificate: $(head -1 "$key_log")"
    [ "$key_public" = "$cert_public" ] || fail "SIGN_KEY ${token_key:-$sign_key} is not the key of SIGN_CERT $sign_cert"
    rm -f "$key_log"
    step_log=""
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

# A work folder of an earlier run that nothing locks (one ended by SIGKILL)
# and that holds the old CD moved aside, OUT being absent: the CD goes back
# first, and is checked as OUT below.
for old in "$(dirname "$out")/.$(basename "$out").make-cd."*; do
    if [ -d "$old" ] && [ ! -L "$old" ] && [ -e "$old/.make-cd-work" ] && flock -n "$old" true; then
        put_back "$old" || fail "OUT $out is absent and could not be put back (above): move it back by hand"
    fi
done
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
if ! run "$pak" check "$manifest" -C "$product" ${iso:+--image} > "$step_log" 2>&1; then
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
# (one ended by SIGKILL) is removed, with the image its marker says it
# staged beside an ISO, when that is still there by its hidden name: one
# that ends in the work folder's own suffix, so that a marker can name no
# other file.
mkdir -p "$(dirname "$out")"
[ -z "$iso" ] || mkdir -p "$(dirname "$iso")"
for old in "$(dirname "$out")/.$(basename "$out").make-cd."*; do
    if [ -d "$old" ] && [ ! -L "$old" ] && [ -e "$old/.make-cd-work" ] && flock -n "$old" true; then
        while read -r key staged; do
            [ "$key" = image ] && [[ $(basename "$staged") == .*.make-cd."${old##*.make-cd.}" ]] || continue
            [ ! -f "$staged" ] || [ -L "$staged" ] || rm -f "$staged"
        done < "$old/.make-cd-work"
        remove_tree "$old"
    fi
done
work=$(mktemp -d "$(dirname "$out")/.$(basename "$out").make-cd.XXXXXX")
exec 8< "$work"
flock 8
echo "make-cd work folder" > "$work/.make-cd-work"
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
signer=()
if [ -n "$sign_cert" ]; then
    # The signing time is the release's, so that only the signature (and
    # the timestamp's time) tells two signings apart.
    signer=(osslsigncode sign -certs "$sign_cert" -key "${token_key:-$sign_key}" -h sha256 -n Quorvex
        -time "$SOURCE_DATE_EPOCH")
    [ -z "$token_key" ] || signer+=(-pkcs11module "$pkcs11_module")
    [ -z "$needs_pass" ] || signer+=(-readpass /dev/fd/3)
    # osslsigncode waits for a silent server as long as it keeps the
    # connection open.
    [ -z "$tsa" ] || signer=(timeout -k 5 "$tsa_timeout" "${signer[@]}" -ts "$tsa")
fi
for program in Setup.exe autorun.exe; do
    if [ -z "$sign_cert" ]; then
        cp "$work/$program" "$cd_dir/$program"
        continue
    fi
    status=0
    with_pass run "${signer[@]}" -in "$work/$program" -out "$cd_dir/$program" > "$work/sign.log" 2>&1 || status=$?
    [ "$status" -eq 0 ] && continue
    [ "$status" -ne 124 ] && [ "$status" -ne 137 ] || [ -z "$tsa" ] ||
        fail "the timestamp server $tsa did not answer within $tsa_timeout s: OUT${iso:+ and ISO} as they were"
    cat "$work/sign.log" >&2
    fail "osslsigncode could not sign $program (above)${tsa:+, timestamped by $tsa}"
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
    # Names are UTF-8, as the manifest spells them, whatever the locale.
    if ! LC_ALL=C.UTF-8 run xorriso -as mkisofs -quiet -r -J -joliet-long -V QUORVEX -o "$work/image.iso" "$cd_dir" \
        2> "$work/xorriso.log"; then
        cat "$work/xorriso.log" >&2
        fail "xorriso could not write the image"
    fi
    touch -d "@$SOURCE_DATE_EPOCH" "$work/image.iso"
fi

step verify
# What was signed, as Windows will check it: each program's signature
# against the certificate (its own chain, then the system's), its
# timestamp against SIGN_TSA_CA or the system's.
if [ -n "$sign_cert" ]; then
    cat "$sign_cert" > "$work/trusted.pem"
    [ ! -f /etc/ssl/certs/ca-certificates.crt ] || cat /etc/ssl/certs/ca-certificates.crt >> "$work/trusted.pem"
    for program in Setup.exe autorun.exe; do
        if ! run osslsigncode verify -CAfile "$work/trusted.pem" ${tsa_ca:+-TSA-CAfile "$tsa_ca"} -ignore-cdp \
            -in "$cd_dir/$program" > "$work/signature.log" 2>&1; then
            cat "$work/signature.log" >&2
            fail "the signature of $program does not verify against $sign_cert (above): OUT${iso:+ and ISO} as they were"
        fi
        if [ -n "$tsa" ] && ! grep -q "^Timestamp Server Signature verification: ok" "$work/signature.log"; then
            cat "$work/signature.log" >&2
            fail "the timestamp of $program does not verify (above): OUT${iso:+ and ISO} as they were"
        fi
    done
fi
if ! run "$pak" check-cd "$cd_dir" --media "$media" ${iso:+--image "$work/image.iso"} > "$work/table.txt" \
    2> "$work/verify.log"; then
    cat "$work/verify.log" >&2
    fail "the CD is not what Setup needs (report above): OUT${iso:+ and ISO} as they were"
fi
# The image as a drive reads it: each of its trees read back and checked
# as the folder was. Windows reads the Joliet names, Linux the Rock Ridge
# ones.
if [ -n "$iso" ]; then
    for tree in "norock|Joliet tree (the names Windows reads)" "any|Rock Ridge tree"; do
        IFS='|' read -r read_fs tree_name <<< "$tree"
        if ! LC_ALL=C.UTF-8 run xorriso -abort_on FAILURE -osirrox on -read_fs "$read_fs" -indev "$work/image.iso" \
            -extract / "$work/read-back" > "$work/read-back.log" 2>&1; then
            cat "$work/read-back.log" >&2
            fail "xorriso could not read the image back: OUT and ISO as they were"
        fi
        if ! run "$pak" check-cd "$work/read-back" > /dev/null 2> "$work/read-back.log"; then
            sed "s|$work/read-back|the image|g" "$work/read-back.log" >&2
            fail "the image's $tree_name is not the CD (report above): OUT and ISO as they were"
        fi
        remove_tree "$work/read-back"
    done
fi

# Into place, the image only once the folder is: ready beside ISO (a copy
# when ISO lies on another file system), then the folder exchanged in one
# step, then the image renamed over the old one. A failed exchange leaves
# both as they were.
step exchange
if [ -n "$iso" ]; then
    # Its name, in the work folder's marker before it exists, for the run
    # after a SIGKILL.
    staged=$(dirname "$iso")/.$(basename "$iso").make-cd.${work##*.make-cd.}
    echo "image $staged" >> "$work/.make-cd-work"
    rm -f "$staged"
    (set -C && : > "$staged") 2> /dev/null || fail "cannot stage the image as $staged"
    iso_partial=$staged
    if [ "$(stat -c %d "$work")" != "$(stat -c %d "$(dirname "$iso")")" ]; then
        run cp "$work/image.iso" "$iso_partial"
        touch -d "@$SOURCE_DATE_EPOCH" "$iso_partial"
    else
        mv -f -T "$work/image.iso" "$iso_partial"
    fi
    new_iso_id=$(identity "$iso_partial")
fi
new_cd_id=$(identity "$cd_dir")
# Like every step, so that a signal is taken at once, and handled once pak
# has ended, by what OUT then holds.
if ! run "$pak" exchange "$cd_dir" "$out"; then
    put_back "$work" || { work="" && fail "pak could not put the new CD in the place of $out (above)"; }
    # pak ended after its renames: OUT is the new CD, and the run goes on.
    out_is_new || fail "pak could not put the new CD in the place of $out (above): $(places)"
fi
if [ -n "$iso" ]; then
    if ! mv -f -T "$iso_partial" "$iso"; then
        if ! run "$pak" exchange "$cd_dir" "$out"; then
            put_back "$work" || { work="" && fail "the image could not take the place of $iso (above)"; }
            out_is_new || fail "the image could not take the place of $iso: $(places)"
            # The old CD is kept where it is now.
            work=""
            fail "the image could not take the place of $iso, nor the old CD its place again: it is in $cd_dir"
        fi
        fail "the image could not take the place of $iso: $(places)"
    fi
    iso_partial=""
fi
step exchanged
summary=$(cat "$work/table.txt")
warnings=$(cat "$work/verify.log")
rm -rf "$work"
work=""

echo "make-cd: $out: $(head -1 <<< "$summary")${iso:+; image $iso}${sign_cert:+; programs signed and verified}${tsa:+, timestamped}"
tail -n +2 <<< "$summary"
[ -z "$warnings" ] || echo "$warnings" >&2
