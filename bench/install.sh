#!/usr/bin/env bash
# Install throughput against a plain copy of the same bytes, and against the
# open installer compiler Debian packages:
#   bench/install.sh [--files N] [--scale-files M] [SIZE_MB]
# Builds the host and Windows builds in Release (build/ibench-host and
# build/ibench-win; KIT_BENCH_HOST and KIT_BENCH_WIN override them), writes
# the sample product at SIZE_MB (default 300) and makes from it, all with
# release/make-cd.sh (its Windows build: build/ibench-cd-win,
# KIT_BENCH_CD_BUILD):
#   - the sample CD: the programs and the web page in Setup.pak, every
#     other file plain;
#   - a packed CD: the same files, every one of them in Setup.pak. Member
#     names are at most 16 bytes, so the files get short paths (d7\0042.wav)
#     in a manifest of their own;
# and, with Debian's makensis (amd64 stubs), two installers of the same
# product tree: one with NSIS's default compressor (zlib) and one with solid
# LZMA. Then
#   - under Wine: install_bench.exe installs each CD through the wizard, and
#     runs each NSIS installer silently, and copies the installed tree with
#     CopyFileA, in one process run a CD or installer;
#   - natively: `pak extract` of the packed CD's Setup.pak (the chain Setup
#     reads a member through) against `cp -r` of the same files.
# Then a product shaped like a media library (bench/media-library.py): N
# files (--files, default 10,000; 0 leaves it out), many small ones and a
# long tail, about one in a hundred packed. Its CD is made by the release
# command and its NSIS zlib installer by makensis, each timed, best of
# KIT_BENCH_REPEAT; under Wine, in one process run, Setup's install, the
# CopyFileA copy, NSIS's silent install, Setup's uninstall and NSIS's silent
# uninstall take turns, each KIT_BENCH_REPEAT times, and Setup's peak
# memory is read. Last, the release command alone on a library of M files
# (--scale-files, default 100,000; 0 leaves it out), to show how its time
# grows with the number of files.
# Native timings are the best of KIT_BENCH_REPEAT runs (default 3), and so
# are the Wine timings; every run's time is printed too, for the spread.
# Nothing here judges a speed; it prints the figures, their ratios and the
# sizes of what a user gets.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
host=${KIT_BENCH_HOST:-$repo/build/ibench-host}
win=${KIT_BENCH_WIN:-$repo/build/ibench-win}
cd_build=${KIT_BENCH_CD_BUILD:-$repo/build/ibench-cd-win}
library_files=10000
scale_files=100000
while [ $# -gt 0 ]; do
    case $1 in
    --files) library_files=$2; shift 2 ;;
    --scale-files) scale_files=$2; shift 2 ;;
    *) break ;;
    esac
done
case "$library_files$scale_files" in
*[!0-9]*) echo "usage: $0 [--files N] [--scale-files M] [SIZE_MB]" >&2; exit 2 ;;
esac
size_mb=${1:-300}
repeat=${KIT_BENCH_REPEAT:-3}
jobs=${KIT_BENCH_JOBS:-$(nproc)}
data=$host/install-bench
command -v makensis >/dev/null || { echo "install.sh: makensis is missing (Debian package nsis)" >&2; exit 1; }

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
echo "building $host and $win" >&2
cmake -S "$repo" -B "$host" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$host" --target sample pak -j "$jobs" >/dev/null
# The close-cost file system, where libfuse3 is there to build it.
closecost=$host/bench/kit-closecost
cmake --build "$host" --target kit-closecost -j "$jobs" >/dev/null 2>&1 || closecost=""
cmake -S "$repo" -B "$win" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64.cmake" >/dev/null
cmake --build "$win" --target install_bench standin_engine standin_editor -j "$jobs" >/dev/null

rm -rf "$data"
mkdir -p "$data"
product=$data/product
"$host/tools/sample/sample" --size-mb "$size_mb" --engine "$win/tools/sample/standins/QUORVEX.EXE" \
    --editor "$win/tools/sample/standins/Editor.exe" "$product" >/dev/null
release_cd() {
    "$repo/release/make-cd.sh" HOST_BUILD="$host" CD_BUILD="$cd_build" JOBS="$jobs" \
        LICENCE="$product/licence.txt" "$@" >&2
}
cd_dir=$data/cd
release_cd PRODUCT="$product/files" MANIFEST="$product/manifest.txt" OUT="$cd_dir"
pak=$host/release/pak/pak

# The packed CD: the sample product again, each file under a short path in
# Setup.pak; the KEY, EXT and LINK lines as they are.
echo "laying out the packed CD" >&2
packed_files=$data/packed-files
packed_cd=$data/packed-cd
awk -v map="$data/packed-map.txt" -v manifest="$data/packed-manifest.txt" '
    { sub(/\r$/, "") }
    /^FILE=/ {
        split(substr($0, 6), field, ",")
        path = field[1]
        name = path
        if (index(path, "\\") > 0 || length(path) > 16) {
            dir = path
            sub(/\\[^\\]*$/, "", dir)
            if (!(dir in dirs))
                dirs[dir] = ++dirCount
            ext = ""
            if (match(path, /\.[^.\\]*$/))
                ext = substr(path, RSTART)
            name = sprintf("d%d\\%04d%s", dirs[dir], NR, ext)
        }
        printf "%s\t%s\n", path, name > map
        printf "FILE=%s,1\r\n", name > manifest
        next
    }
    { printf "%s\r\n", $0 > manifest }
' "$product/manifest.txt"
while IFS=$'\t' read -r path name; do
    from=$product/files/${path//\\//}
    to=$packed_files/${name//\\//}
    mkdir -p "$(dirname "$to")"
    cp "$from" "$to"
done < "$data/packed-map.txt"
release_cd PRODUCT="$packed_files" MANIFEST="$data/packed-manifest.txt" OUT="$packed_cd"

# The peer: the same product tree in one NSIS installer, which also writes
# the product key's two values, the uninstall entry, its uninstaller and two
# shortcuts in the Start Menu folder the wizard runs are given.
nsis_installer() {
    local compressor=$1 folder=$2 files=${3:-$product/files}
    mkdir -p "$folder"
    cat > "$folder.nsi" <<NSI
Target amd64-unicode
SetCompressor $compressor
Name "Quorvex"
OutFile "$folder/Quorvex.exe"
InstallDir "\$PROGRAMFILES64\Quorvex"
RequestExecutionLevel admin
Section
  SetOutPath "\$INSTDIR"
  File /r "$files/*"
  WriteUninstaller "\$INSTDIR\Uninstall.exe"
  WriteRegStr HKLM "Software\Brenlo\Quorvex" "PATH" "\$INSTDIR"
  WriteRegStr HKLM "Software\Brenlo\Quorvex" "MENU" "Brenlo Bench\Quorvex"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvex" "UninstallString" "\$\"\$INSTDIR\Uninstall.exe\$\""
  CreateDirectory "\$SMPROGRAMS\Brenlo Bench\Quorvex"
  CreateShortcut "\$SMPROGRAMS\Brenlo Bench\Quorvex\Quorvex Editor.lnk" "\$INSTDIR\Editor.exe"
  CreateShortcut "\$SMPROGRAMS\Brenlo Bench\Quorvex\Quorvex Engine.lnk" "\$INSTDIR\QUORVEX.EXE"
SectionEnd
Section "Uninstall"
  RMDir /r "\$INSTDIR"
SectionEnd
NSI
    local start end
    start=$(date +%s.%N)
    makensis -V1 "$folder.nsi" >&2
    end=$(date +%s.%N)
    printf '%.1f' "$(echo "$end - $start" | bc -l)"
}
echo "building the NSIS installers" >&2
nsis_zlib=$data/nsis-zlib
nsis_lzma=$data/nsis-lzma
nsis_zlib_build_s=$(nsis_installer zlib "$nsis_zlib")
nsis_lzma_build_s=$(nsis_installer "/SOLID lzma" "$nsis_lzma")
product_bytes=$(find "$product/files" -type f -printf '%s\n' | awk '{ n += $1 } END { printf "%d", n }')
rm -rf "$product"
# The media library takes the programs and records of the sample at its
# default size, whose clip is small.
library=$data/library
if [ "$library_files" -gt 0 ] || [ "$scale_files" -gt 0 ]; then
    "$host/tools/sample/sample" --engine "$win/tools/sample/standins/QUORVEX.EXE" \
        --editor "$win/tools/sample/standins/Editor.exe" "$product" >/dev/null
fi
if [ "$library_files" -gt 0 ]; then
    echo "writing a media library of $library_files files" >&2
    python3 "$repo/bench/media-library.py" --files "$library_files" --sample "$product" "$library" >&2
fi
if [ "$scale_files" -gt 0 ]; then
    echo "writing a media library of $scale_files files" >&2
    python3 "$repo/bench/media-library.py" --files "$scale_files" --sample "$product" "$data/scale" >&2
fi
rm -rf "$product"

# Seconds since the epoch, with nanoseconds.
now() { date +%s.%N; }
# Best (smallest) time of $repeat runs of a command; $clean runs before each.
best_of() {
    local best="" start end t
    for _ in $(seq 1 "$repeat"); do
        eval "$clean"
        sync
        start=$(now)
        "$@" >/dev/null
        end=$(now)
        t=$(echo "$end - $start" | bc -l)
        if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
    done
    printf '%.4f' "$best"
}
mbps() { printf '%.1f' "$(echo "$1 / $2 / 1048576" | bc -l)"; }
ratio() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }
# Bytes of the files below a folder, directories not counted.
bytes_of() { find "$1" -type f -printf '%s\n' | awk '{ n += $1 } END { printf "%d", n }'; }

# Under Wine: the wizard install or the silent installer ($3), and the
# CopyFileA copy of what it installed.
# KIT_BENCH_UNCHECKED in the environment: 1, the CD's manifest without its
# checksums; 0, the manifest written again as it is (install_bench.cpp).
# KIT_BENCH_CLOSE_COST=1: the installs and copies onto the close-cost file
# system (bench/close-cost.sh).
wine_bench() {
    echo "install_bench under Wine: $1 ${3:-} ${KIT_BENCH_UNCHECKED:+(unchecked=$KIT_BENCH_UNCHECKED)}" >&2
    local environment=("$repo/tests/wine/env.sh")
    [ "${KIT_BENCH_CLOSE_COST:-0}" = 1 ] && environment=("$repo/bench/close-cost.sh" "$closecost")
    "${environment[@]}" env KIT_SAMPLE_CD="$1" KIT_BENCH_INSTALLER="${3:-}" KIT_BENCH_REPEAT="$repeat" \
        KIT_BENCH_UNCHECKED="${KIT_BENCH_UNCHECKED:-}" wine "$win/bench/install_bench.exe" | tr -d '\r' | tee "$2" >&2
}
# Field n of the line of file $1 that starts with $2.
field() { awk -v what="$2" -v n="$3" 'index($0, what) == 1 { print $n }' "$1"; }
wine_bench "$cd_dir" "$data/sample-cd.txt"
wine_bench "$packed_cd" "$data/packed-cd.txt"
# The checksums' cost: each CD checked and unchecked, taking turns.
for cd_kind in sample packed; do
    folder=$cd_dir
    [ "$cd_kind" = packed ] && folder=$packed_cd
    KIT_BENCH_UNCHECKED=0 wine_bench "$folder" "$data/$cd_kind-cd-checked.txt"
    KIT_BENCH_UNCHECKED=1 wine_bench "$folder" "$data/$cd_kind-cd-unchecked.txt"
done
wine_bench "$nsis_zlib" "$data/nsis-zlib.txt" Quorvex.exe
wine_bench "$nsis_lzma" "$data/nsis-lzma.txt" Quorvex.exe

# Natively: the packed CD's archive against a copy of its files.
clean='rm -rf "$data/out"'
extract_s=$(best_of "$pak" extract "$packed_cd/Setup.pak" -o "$data/out")
cp_s=$(best_of cp -r "$packed_files" "$data/out")
files_bytes=$(bytes_of "$packed_files")
archive_bytes=$(stat -c %s "$packed_cd/Setup.pak")
sample_packed=$(stat -c %s "$cd_dir/Setup.pak")
# The CDs and installers stay for another run of install_bench.exe; the
# copies go.
eval "$clean"
rm -rf "$packed_files"

echo
echo "Install benchmark, $size_mb MB product ($product_bytes bytes of files)"
row() { printf '%-40s %12s %9s %9s %7s\n' "$@"; }
# The install row and the copy row of one install_bench report.
wine_rows() {
    local report=$1 what=$2 bytes seconds copy
    bytes=$(field "$report" "install " 2)
    seconds=$(field "$report" "install " 6)
    copy=$(field "$report" "plain copy" 7)
    row "Wine: $what" "$bytes" "$seconds" "$(mbps "$bytes" "$seconds")" "$(ratio "$seconds" "$copy")"
    row "Wine: CopyFileA of that installed tree" "$bytes" "$copy" "$(mbps "$bytes" "$copy")" "1"
}
row "run" "bytes" "seconds" "MB/s" "ratio"
wine_rows "$data/sample-cd.txt" "Setup install, sample CD"
wine_rows "$data/packed-cd.txt" "Setup install, packed CD"
wine_rows "$data/nsis-zlib.txt" "NSIS zlib installer, silent"
wine_rows "$data/nsis-lzma.txt" "NSIS solid LZMA installer, silent"
row "native: pak extract, packed CD" "$files_bytes" "$extract_s" "$(mbps "$files_bytes" "$extract_s")" \
    "$(ratio "$extract_s" "$cp_s")"
row "native: cp -r of the same files" "$files_bytes" "$cp_s" "$(mbps "$files_bytes" "$cp_s")" "1"
echo "(ratio = run / its plain copy; installed bytes include the uninstaller, and Setup's log)"

echo
echo "The checksum check: the same CD installed with its manifest's checksums and without them"
check_row() { printf '%-40s %12s %12s %9s\n' "$@"; }
check_row "CD" "checked s" "unchecked s" "ratio"
for cd_kind in sample packed; do
    checked=$(field "$data/$cd_kind-cd-checked.txt" "install " 6)
    unchecked=$(field "$data/$cd_kind-cd-unchecked.txt" "install " 6)
    check_row "Setup install, $cd_kind CD" "$checked" "$unchecked" "$(ratio "$checked" "$unchecked")"
done
echo "(ratio = checked / unchecked, best of $repeat runs each)"

echo
echo "What the user gets"
size_row() { printf '%-40s %12s %7s %s\n' "$@"; }
size_row "medium" "bytes" "ratio" ""
size_row "sample CD folder" "$(bytes_of "$cd_dir")" "$(ratio "$(bytes_of "$cd_dir")" "$product_bytes")" \
    "(Setup.pak $sample_packed bytes)"
size_row "packed CD folder" "$(bytes_of "$packed_cd")" "$(ratio "$(bytes_of "$packed_cd")" "$product_bytes")" \
    "(Setup.pak $archive_bytes bytes)"
for kind in zlib lzma; do
    folder=$data/nsis-$kind
    built_s=$nsis_zlib_build_s
    [ "$kind" = lzma ] && built_s=$nsis_lzma_build_s
    installer_bytes=$(stat -c %s "$folder/Quorvex.exe")
    size_row "NSIS $kind installer" "$installer_bytes" "$(ratio "$installer_bytes" "$product_bytes")" \
        "(makensis $built_s s)"
done
echo "(ratio = medium / the product's bytes)"

# The media library: many small files and a long tail.
[ "$library_files" -gt 0 ] || [ "$scale_files" -gt 0 ] || exit 0
# Bytes in a readable form: 157,286,400.
grouped() { printf "%'d" "$1"; }
export LC_NUMERIC=C.UTF-8
if [ "$library_files" -gt 0 ]; then
    library_cd=$data/library-cd
    nsis_library=$data/nsis-library
    echo "making the media library's CD and its NSIS installer" >&2
    clean='rm -rf "$library_cd"'
    make_cd_s=$(best_of release_cd PRODUCT="$library/files" MANIFEST="$library/manifest.txt" \
        LICENCE="$library/licence.txt" OUT="$library_cd")
    release_cd PRODUCT="$library/files" MANIFEST="$library/manifest.txt" LICENCE="$library/licence.txt" \
        OUT="$library_cd"
    nsis_installer zlib "$nsis_library" "$library/files" >/dev/null
    clean='rm -f "$nsis_library/Quorvex.exe"'
    makensis_s=$(best_of makensis -V1 "$nsis_library.nsi")
    library_bytes=$(bytes_of "$library/files")
    packed_count=$(grep -c '^FILE=[^,]*,1' "$library/manifest.txt" || true)
    rm -rf "$library"
    KIT_BENCH_UNINSTALL=1 KIT_BENCH_PEER=$nsis_library wine_bench "$library_cd" "$data/library.txt"
    if [ -n "$closecost" ]; then
        KIT_BENCH_CLOSE_COST=1 KIT_BENCH_PEER=$nsis_library wine_bench "$library_cd" "$data/library-close-cost.txt"
    fi

    report=$data/library.txt
    install_s=$(field "$report" "install " 6)
    copy_s=$(field "$report" "plain copy" 7)
    uninstall_s=$(field "$report" "uninstall " 6)
    peer_s=$(field "$report" "peer install" 7)
    peer_uninstall_s=$(field "$report" "peer uninstall" 7)
    echo
    echo "Media library: $library_files files, $(grouped "$library_bytes") bytes, $packed_count of them in Setup.pak"
    lrow() { printf '%-44s %9s %9s %s\n' "$@"; }
    lrow "run" "seconds" "ratio" ""
    lrow "Wine: Setup install, through the wizard" "$install_s" "$(ratio "$install_s" "$copy_s")" \
        "($(ratio "$install_s" "$peer_s") x NSIS)"
    lrow "Wine: CopyFileA of that installed tree" "$copy_s" "1" ""
    lrow "Wine: NSIS zlib installer, silent" "$peer_s" "$(ratio "$peer_s" "$copy_s")" ""
    lrow "Wine: Setup uninstall" "$uninstall_s" "$(ratio "$uninstall_s" "$peer_uninstall_s")" "(x NSIS)"
    lrow "Wine: NSIS uninstaller, silent" "$peer_uninstall_s" "1" ""
    lrow "make cd (release command, warm build)" "$make_cd_s" "$(ratio "$make_cd_s" "$makensis_s")" "(x makensis)"
    lrow "makensis, zlib" "$makensis_s" "1" ""
    echo "(installs: ratio to the plain copy; uninstalls and make cd: to NSIS; best of $repeat)"
    sed -n 's/^every run, in seconds: /every run, in seconds: /p' "$report"
    awk '/^Setup peak memory/ { printf "Setup peak memory: %.1f MB working set, %.1f MB private\n", $4 / 1048576, $8 / 1048576 }' "$report"
    if [ -n "$closecost" ]; then
        report=$data/library-close-cost.txt
        install_s=$(field "$report" "install " 6)
        copy_s=$(field "$report" "plain copy" 7)
        peer_s=$(field "$report" "peer install" 7)
        echo
        echo "The same onto the close-cost file system (each close of a written file waits 2 to 5 ms)"
        lrow "run" "seconds" "ratio" ""
        lrow "Wine: Setup install, through the wizard" "$install_s" "$(ratio "$install_s" "$copy_s")" \
            "($(ratio "$install_s" "$peer_s") x NSIS)"
        lrow "Wine: CopyFileA of that installed tree" "$copy_s" "1" ""
        lrow "Wine: NSIS zlib installer, silent" "$peer_s" "$(ratio "$peer_s" "$copy_s")" ""
        echo "(ratio to the plain copy; best of $repeat)"
        sed -n 's/^every run, in seconds: /every run, in seconds: /p' "$report"
    fi
fi
if [ "$scale_files" -gt 0 ]; then
    echo "making the CD of a media library of $scale_files files" >&2
    clean='rm -rf "$data/scale-cd"'
    scale_s=$(best_of release_cd PRODUCT="$data/scale/files" MANIFEST="$data/scale/manifest.txt" \
        LICENCE="$data/scale/licence.txt" OUT="$data/scale-cd")
    eval "$clean"
    rm -rf "$data/scale"
    echo
    printf 'make cd of %s files: %s s, %.2f s per 10,000 files\n' "$(grouped "$scale_files")" "$scale_s" \
        "$(echo "$scale_s * 10000 / $scale_files" | bc -l)"
fi
