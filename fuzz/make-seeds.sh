#!/bin/bash
# Remakes the seed corpora under fuzz/corpus/ from the sample product's real
# data (its manifest, members compressed and archived by our own tools, an
# installation log in the log's format) and from small hand-made edge cases.
#
#   fuzz/make-seeds.sh [HOST_BUILD_DIR]     (default: build/host)
#
# The host build must hold the sample builder, the archive tool and
# fuzz_seed_tool; they are built there if missing. Seeds are kept small: file
# contents are cut to a few KB before they are compressed or archived.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${KIT_HOST_BUILD:-$root/build/host}}
corpus=$root/fuzz/corpus
cmake --build "$build" --target sample pak fuzz_seed_tool >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/sample/sample" "$work/product" >/dev/null
files=$work/product/files
manifest=$root/tools/sample/product/manifest.txt

for t in fuzz_decoder fuzz_pack fuzz_manifest fuzz_readline; do
    rm -rf "${corpus:?}/$t"
    mkdir -p "$corpus/$t"
done

# Sample files of each kind, as the manifest names them.
pick() { grep -m1 -i "$1" "$manifest" | sed -e 's/^FILE=//' -e 's/,.*//' | tr -d '\r'; }
names=("$(pick 'FILE=Test.*\.BMP')" "$(pick 'FILE=Samples.*\.WAV')" "$(pick 'FILE=Database.*\.TXT')"
       "$(pick 'FILE=QUORVEX.HTM')" "Editor.exe")
host_path() { printf '%s' "$1" | tr '\\' '/'; }

# Decoder: real members, compressed by our compressor, not scrambled.
i=0
for name in "${names[@]}"; do
    [ -n "$name" ] || continue
    src=$files/$(host_path "$name")
    [ -f "$src" ] || continue
    "$build/fuzz/fuzz_seed_tool" "$src" "$corpus/fuzz_decoder/member-$i" 3000
    i=$((i + 1))
done
d=$corpus/fuzz_decoder
printf '\0\0\0\0' >"$d/empty"
printf '\10\0\0\0\377abcdefgh' >"$d/eight-literals"
printf '\4\0\0\0\1a\0\0' >"$d/self-overlapping-match"
printf '\23\0\0\0\1q\0\360' >"$d/longest-match"
printf '\3\0\0\0\0\0\0' >"$d/match-before-start"
printf '\5\0\0\0\3ab' >"$d/input-short-of-length"
printf '\1\0\0\0\1ab' >"$d/input-left-over"
printf '\377\377\377\377\377abcdefgh' >"$d/length-beyond-int"
printf '\377\377\377\177\1a\0\360\0\360' >"$d/length-at-int-max"
# 4,096 literals, then a match reaching back the whole window.
{
    printf '\3\20\0\0'
    for ((g = 0; g < 512; g++)); do printf '\377%08d' "$g"; done
    printf '\0\377\17'
} >"$d/window-reach"

# Archive: real members (compressed and scrambled), plain and behind an
# executable, built by the archive tool from cut-down sample files.
mkdir -p "$work/small"
members=()
for name in "${names[@]}"; do
    [ -n "$name" ] || continue
    src=$files/$(host_path "$name")
    [ -f "$src" ] || continue
    mkdir -p "$(dirname "$work/small/$(host_path "$name")")"
    head -c 1500 "$src" >"$work/small/$(host_path "$name")"
    [ ${#name} -le 16 ] && members+=("$name")
done
# Short member names only: the archive holds names of at most 16 bytes.
for n in A.TXT B.BMP C.WAV; do head -c 700 "$manifest" >"$work/small/$n"; done
members+=(A.TXT B.BMP C.WAV)
"$build/release/pak/pak" build -C "$work/small" --threads 1 "$corpus/fuzz_pack/plain.pak" "${members[@]}" >/dev/null
{ printf 'MZ'; head -c 200 /dev/zero | tr '\0' 'x'; } >"$work/stub.exe"
"$build/release/pak/pak" build -C "$work/small" --threads 1 --prefix "$work/stub.exe" \
    "$corpus/fuzz_pack/behind-exe.pak" A.TXT B.BMP >/dev/null
p=$corpus/fuzz_pack
entry() { # name offset size: a 28-byte directory entry
    printf '%s' "$1"; head -c $((16 - ${#1})) /dev/zero
    printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $(($2 & 255)) $(($2 >> 8 & 255)) 0 0)"
    printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $(($3 & 255)) $(($3 >> 8 & 255)) 0 0)"
    printf '\0\0\0\0'
}
printf 'BRNPAK\0\0\14\0\0\0' >"$p/empty-archive"
{ printf 'MZ'; head -c 40 /dev/zero; } >"$p/exe-without-trailer"
{ printf 'BRNPAK\2\0\20\0\0\0ABCD'; entry SAME 12 2; entry SAME 14 2; } >"$p/duplicate-names"
{ printf 'BRNPAK\2\0\20\0\0\0ABCD'; entry FAR 12 900; entry NEAR 12 4; } >"$p/member-outside"
{ printf 'BRNPAK\3\0\20\0\0\0ABCD'; entry CUT 12 4; } >"$p/directory-cut-short"
{ printf 'BRNPAK\1\0\20\0\0\0ABCD'; entry SIXTEEN_BYTES_AB 12 4; } >"$p/name-of-16-bytes"

# Manifest: the sample product's manifest, a log in the log's format made
# from it, and the grammar's edge cases.
m=$corpus/fuzz_manifest
cp "$manifest" "$m/sample-manifest.txt"
crlf() { printf '%s\r\n' "$@"; }
{
    crlf "; Brenlo Setup LOG file" "; Please do not edit or delete this file..." ""
    crlf 'DIR=.' 'DIR=Test' 'DIR=Test\Images' 'DIR=MIDI mappings'
    grep '^FILE=' "$manifest" | head -40 | sed -e 's/,.*//' | tr -d '\r' | while read -r l; do crlf "$l"; done
    crlf 'FILE=MIDI mappings\foo.qmm'
    grep '^KEY=' "$manifest" | tr -d '\r' | while read -r l; do crlf "$l"; done
    grep '^EXT=' "$manifest" | sed -e 's/,.*//' | tr -d '\r' | while read -r l; do crlf "$l"; done
    grep '^LINK=' "$manifest" | sed -e 's/^LINK=\([^,]*\).*/\1/' | tr -d '\r' | while IFS= read -r l; do
        if [ "$l" = Quorvex ]; then crlf "LINK=$l,0,1"; else crlf "LINK=$l,0,0"; fi
    done
} >"$m/uninstall-log.txt"
{
    crlf 'file=A.TXT' 'FILE =A.TXT' ' FILE=A.TXT' 'FILE=A=B' ';FILE=C.TXT' 'X;FILE=A'
    crlf 'EXT=XYZ' 'EXT=XYZ,,P.EXE' 'LINK=N,,1' 'KEY=A,B' 'FILE=Samples\Gone\X.WAV,0'
    crlf 'FILE=TEST.TXT' 'FILE=database\quorvex.dmo' 'FILE=Test\Images\A.BMP' 'FILE=TEST\IMAGES\B.BMP'
    crlf 'DIR=' 'DIR=..\out' 'dir=x' 'DIR =x' 'DIR=a,b'
    crlf 'FILE=C:X' 'FILE=A\\\\' 'LINK=L,-1,+2,T,-x %s,I,  -7x' 'EXT=E,D,O,F,99999999999' 'FILE=P,1'
    printf 'FILE=no-final-line-feed'
} >"$m/grammar-edges.txt"
{ printf 'FILE='; head -c 3000 /dev/zero | tr '\0' 'L'; printf '\nKEY=after\n'; } >"$m/long-line.txt"

# Line reader.
r=$corpus/fuzz_readline
head -c 2500 "$manifest" >"$r/manifest-head"
head -c 1500 "$m/uninstall-log.txt" >"$r/log-head"
printf 'ab\r\ncd' >"$r/crlf-then-last-line"
printf 'ab\rx\n' >"$r/cr-inside"
printf '\r\n\n\r\r\n' >"$r/empty-lines"
printf 'a\0b\nc\n' >"$r/nul-inside"
{ head -c 2046 /dev/zero | tr '\0' 'y'; printf '\r\nz\n'; } >"$r/crlf-at-cut"
{ head -c 3000 /dev/zero | tr '\0' 'w'; } >"$r/line-of-3000"

du -sh "$corpus"
