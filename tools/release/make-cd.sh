#!/usr/bin/env bash
# Builds a product's release CD folder, and on request its image:
#   tools/release/make-cd.sh PRODUCT=DIR MANIFEST=FILE LICENCE=FILE OUT=DIR
#       [ISO=FILE] [SIGN_CERT=FILE SIGN_KEY=FILE]
#       [HOST_BUILD=DIR] [CD_BUILD=DIR] [JOBS=N]
#
# PRODUCT holds the product's files at the paths its manifest names
# (backslashes as directories). In this order:
#   1. pak check: the manifest against PRODUCT;
#   2. pak stamp: the manifest with each file's checksum, as Setup embeds it;
#   3. Setup.exe with the stamped manifest and LICENCE embedded, and
#      autorun.exe, from the Windows build CD_BUILD (default build/cd-win),
#      which keeps its objects from one product to the next: a new product
#      rebuilds the resources and relinks;
#   4. Setup.pak from the manifest's packed files, then pak check again with
#      the archive;
#   5. the folder: Setup.exe and autorun.exe (signed with osslsigncode when
#      SIGN_CERT and SIGN_KEY name a PEM certificate and its key), Setup.pak,
#      the plain files in their directories, autorun.inf;
#   6. ISO: an ISO 9660 image of the folder with Joliet names.
# The archive tool comes from HOST_BUILD (default build/host), brought up to
# date there. Everything is made beside OUT and renamed into place at
# the end: a failed step leaves OUT and ISO as they were. Every time in the
# folder and the image is SOURCE_DATE_EPOCH (default 1998-10-01 12:00 UTC),
# so the same inputs give the same bytes.
set -euo pipefail

usage() {
    echo "usage: $0 PRODUCT=DIR MANIFEST=FILE LICENCE=FILE OUT=DIR [ISO=FILE]" \
        "[SIGN_CERT=FILE SIGN_KEY=FILE] [HOST_BUILD=DIR] [CD_BUILD=DIR] [JOBS=N]" >&2
    exit 2
}
fail() {
    echo "make-cd: $*" >&2
    exit 1
}

repo=$(cd "$(dirname "$0")/../.." && pwd)
product="" manifest="" licence="" out="" iso="" sign_cert="" sign_key=""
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

absolute() { (cd "$(dirname "$1")" && echo "$(pwd)/$(basename "$1")"); }
product=$(cd "$product" && pwd)
manifest=$(absolute "$manifest")
licence=$(absolute "$licence")
mkdir -p "$(dirname "$out")"
out=$(absolute "$out")
[ -z "$iso" ] || { mkdir -p "$(dirname "$iso")" && iso=$(absolute "$iso"); }
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-907243200}

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
# Quiet builds; their output only when they fail.
quietly() {
    local log
    log=$(mktemp "${TMPDIR:-/tmp}/make-cd-log.XXXXXX")
    if ! "$@" > "$log" 2>&1; then
        cat "$log" >&2
        rm -f "$log"
        fail "failed: $*"
    fi
    rm -f "$log"
}

# The work folder sits beside OUT, so that the finished folder is renamed
# into place rather than copied.
work=$(mktemp -d "$(dirname "$out")/.$(basename "$out").XXXXXX")
trap 'rm -rf "$work"' EXIT
cd_dir=$work/cd

# The archive tool of these sources: built, or found up to date.
pak=$host_build/tools/pak/pak
if [ ! -f "$host_build/CMakeCache.txt" ]; then
    echo "make-cd: configuring the host build in $host_build" >&2
    quietly cmake -S "$repo" -B "$host_build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release
fi
quietly cmake --build "$host_build" --target pak -j "$jobs"

# 1, 2: everything Setup would skip or fail on at copy time, before anything
# is built; then the checksums Setup verifies each copied file against.
# A check's report, only when it finds something.
check() {
    if ! "$pak" check "$@" > "$work/check.log" 2>&1; then
        cat "$work/check.log" >&2
        return 1
    fi
}
check "$manifest" -C "$product" || fail "$manifest does not match $product (report above)"
"$pak" stamp "$manifest" -C "$product" -o "$work/manifest.txt" >/dev/null

# 3: one Windows build for every release, so that a product change rebuilds
# only what embeds the two texts. Two runs at once would relink each other's
# Setup.exe: they take turns.
mkdir -p "$cd_build/product"
exec 9> "$cd_build/product/.lock"
flock 9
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
quietly cmake --build "$cd_build" --target Setup autorun -j "$jobs"
mkdir -p "$cd_dir"
cp "$cd_build/setup/Setup.exe" "$work/Setup.exe"
cp "$cd_build/autorun/autorun.exe" "$work/autorun.exe"
flock -u 9

# FILE=path[,flag[,checksum]] lines, split into plain and packed paths as
# written; Setup takes a non-zero flag as packed.
plain=()
packed=()
while IFS= read -r line; do
    line=${line%$'\r'}
    case $line in FILE=*) ;; *) continue ;; esac
    value=${line#FILE=}
    path=${value%%,*}
    flag=0
    if [ "$value" != "$path" ]; then
        field=${value#*,}
        field=${field%%,*}
        [[ $field =~ ^[[:space:]]*[+-]?([0-9]+) ]] && flag=$((10#${BASH_REMATCH[1]}))
    fi
    if [ "$flag" -eq 0 ]; then plain+=("$path"); else packed+=("$path"); fi
done < "$work/manifest.txt"

# 4: the archive, and the manifest checked against it.
if [ ${#packed[@]} -gt 0 ]; then
    "$pak" build -C "$product" "$cd_dir/Setup.pak" "${packed[@]}" >/dev/null
    check "$work/manifest.txt" -C "$product" --archive "$cd_dir/Setup.pak" ||
        fail "Setup.pak does not match the stamped manifest (report above)"
fi

# 5: the folder.
for path in "${plain[@]}"; do
    rel=${path//\\//}
    mkdir -p "$cd_dir/$(dirname "$rel")"
    cp "$product/$rel" "$cd_dir/$rel"
done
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

# 6: the image. xorriso takes its volume times and UUID from
# SOURCE_DATE_EPOCH and writes the directories sorted by name.
if [ -n "$iso" ]; then
    if ! xorriso -as mkisofs -quiet -r -J -joliet-long -V QUORVEX -o "$work/image.iso" "$cd_dir" \
        2> "$work/xorriso.log"; then
        cat "$work/xorriso.log" >&2
        fail "xorriso could not write the image"
    fi
    touch -d "@$SOURCE_DATE_EPOCH" "$work/image.iso"
fi

# Into place, the old folder out of the way first.
if [ -e "$out" ]; then
    mv "$out" "$work/old"
fi
mv "$cd_dir" "$out"
[ -z "$iso" ] || mv -f "$work/image.iso" "$iso"

echo "make-cd: $out: ${#plain[@]} plain files, ${#packed[@]} in Setup.pak, $(du -sb "$out" | cut -f1) bytes${iso:+; image $iso}${sign_cert:+; programs signed}"
