#!/usr/bin/env bash
# Lays out the sample product's CD folder:
#   tools/sample/make-cd.sh [--size-mb N] [--iso FILE] HOST_BUILD WIN_BUILD CD_DIR
#
# HOST_BUILD gives the sample builder and the archive tool, WIN_BUILD the
# Setup program, the stand-in engine and editor and, once it exists, the
# launcher. CD_DIR is replaced by: Setup.exe, Setup.pak (the manifest's packed
# files), the plain files in their directories, autorun.inf and autorun.exe
# when there is one. --iso also writes an ISO 9660 image with Joliet names.
# The same builds and settings give the same folder, byte for byte.
set -euo pipefail

usage() {
    echo "usage: $0 [--size-mb N] [--iso FILE] HOST_BUILD WIN_BUILD CD_DIR" >&2
    exit 2
}

size_args=()
iso=""
while [ $# -gt 0 ]; do
    case $1 in
    --size-mb) [ $# -ge 2 ] || usage; size_args=(--size-mb "$2"); shift 2 ;;
    --iso) [ $# -ge 2 ] || usage; iso=$2; shift 2 ;;
    -*) usage ;;
    *) break ;;
    esac
done
[ $# -eq 3 ] || usage
host=$1
win=$2
cd_dir=$3

here=$(cd "$(dirname "$0")" && pwd)
sample=$host/tools/sample/sample
pak=$host/tools/pak/pak
setup=$win/setup/Setup.exe
engine=$win/tools/sample/standins/QUORVEX.EXE
editor=$win/tools/sample/standins/Editor.exe
autorun=$win/autorun/autorun.exe

for needed in "$sample" "$pak" "$setup" "$engine" "$editor"; do
    [ -f "$needed" ] || { echo "make-cd: $needed is missing; build it first" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kit-cd.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$sample" "${size_args[@]}" --engine "$engine" --editor "$editor" "$work/product"
# Setup carries the committed manifest; a CD laid out from another one would
# not be the one that Setup installs.
if ! cmp -s "$work/product/manifest.txt" "$here/product/manifest.txt"; then
    echo "make-cd: the builder's manifest differs from $here/product/manifest.txt" >&2
    exit 1
fi

# Everything Setup would silently skip or fail on at copy time, before
# anything is built.
"$pak" check "$work/product/manifest.txt" -C "$work/product/files"

# FILE=path[,flag] lines, split into plain and packed paths as written.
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
done < "$work/product/manifest.txt"

rm -rf "$cd_dir"
mkdir -p "$cd_dir"
"$pak" build -C "$work/product/files" "$cd_dir/Setup.pak" "${packed[@]}"
"$pak" check "$work/product/manifest.txt" -C "$work/product/files" --archive "$cd_dir/Setup.pak"
for path in "${plain[@]}"; do
    rel=${path//\\//}
    mkdir -p "$cd_dir/$(dirname "$rel")"
    cp "$work/product/files/$rel" "$cd_dir/$rel"
done
cp "$setup" "$cd_dir/Setup.exe"

opener=Setup.exe
if [ -f "$autorun" ]; then
    cp "$autorun" "$cd_dir/autorun.exe"
    opener=autorun.exe
fi
printf '[autorun]\r\nopen=%s\r\nicon=%s,0\r\n' "$opener" "$opener" > "$cd_dir/autorun.inf"

# The copies take the time of the run; give every entry one fixed time so
# that the folder and the image do not change from run to run.
find "$cd_dir" -exec touch -h -d '1998-10-01 12:00:00 UTC' {} +

if [ -n "$iso" ]; then
    rm -f "$iso"
    if ! SOURCE_DATE_EPOCH=907243200 xorriso -as mkisofs -quiet -r -J -V QUORVEX -o "$iso" "$cd_dir" \
        2> "$work/xorriso.log"; then
        cat "$work/xorriso.log" >&2
        exit 1
    fi
fi

echo "make-cd: $cd_dir: ${#plain[@]} plain files, ${#packed[@]} in Setup.pak, $(du -sb "$cd_dir" | cut -f1) bytes"
