#!/usr/bin/env bash
# Install throughput against a plain copy of the same bytes:
#   bench/install.sh [SIZE_MB]
# Builds the host and Windows builds in Release (build/ibench-host and
# build/ibench-win; KIT_BENCH_HOST and KIT_BENCH_WIN override them) and lays
# out two CDs of a SIZE_MB product (default 300):
#   - the sample CD, as tools/sample/make-cd.sh makes it: the programs and
#     the web page in Setup.pak, every other file plain;
#   - a packed CD: the same files, every one of them in Setup.pak. Member
#     names are at most 16 bytes, so the files get short paths (d7\0042.wav)
#     in a manifest of their own, and a third build (build/ibench-packed-win,
#     KIT_BENCH_PACKED_WIN) gives the Setup.exe that carries it.
# Then
#   - under Wine: install_bench.exe installs each CD through the wizard and
#     copies the installed tree with CopyFileA, in one process run a CD;
#   - natively: `pak extract` of the packed CD's Setup.pak (the chain Setup
#     reads a member through) against `cp -r` of the same files.
# Native timings are the best of KIT_BENCH_REPEAT runs (default 3), and so
# are the Wine timings. Nothing here judges a speed; it prints the figures
# and their ratios.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
host=${KIT_BENCH_HOST:-$repo/build/ibench-host}
win=${KIT_BENCH_WIN:-$repo/build/ibench-win}
packed_win=${KIT_BENCH_PACKED_WIN:-$repo/build/ibench-packed-win}
size_mb=${1:-300}
repeat=${KIT_BENCH_REPEAT:-3}
data=$host/install-bench

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
echo "building $host and $win" >&2
cmake -S "$repo" -B "$host" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$host" --target sample pak -j "$(nproc)" >/dev/null
cmake -S "$repo" -B "$win" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64.cmake" >/dev/null
cmake --build "$win" --target install_bench Setup autorun standin_engine standin_editor -j "$(nproc)" >/dev/null

rm -rf "$data"
mkdir -p "$data"
cd_dir=$data/cd
"$repo/tools/sample/make-cd.sh" --size-mb "$size_mb" "$host" "$win" "$cd_dir" >&2
pak=$host/tools/pak/pak

# The packed CD: the sample product again, each file under a short path in
# Setup.pak; the KEY, EXT and LINK lines as they are.
echo "laying out the packed CD" >&2
product=$data/product
packed_files=$data/packed-files
packed_cd=$data/packed-cd
"$host/tools/sample/sample" --size-mb "$size_mb" --engine "$win/tools/sample/standins/QUORVEX.EXE" \
    --editor "$win/tools/sample/standins/Editor.exe" "$product" >/dev/null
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
names=()
while IFS=$'\t' read -r path name; do
    from=$product/files/${path//\\//}
    to=$packed_files/${name//\\//}
    mkdir -p "$(dirname "$to")"
    cp "$from" "$to"
    names+=("$name")
done < "$data/packed-map.txt"
rm -rf "$product"
cmake -S "$repo" -B "$packed_win" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64.cmake" -DKIT_MANIFEST="$data/packed-manifest.txt" >/dev/null
cmake --build "$packed_win" --target Setup -j "$(nproc)" >/dev/null
mkdir -p "$packed_cd"
"$pak" build -C "$packed_files" "$packed_cd/Setup.pak" "${names[@]}" >/dev/null
"$pak" check "$data/packed-manifest.txt" -C "$packed_files" --archive "$packed_cd/Setup.pak"
cp "$packed_win/setup/Setup.exe" "$packed_cd/Setup.exe"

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

# Under Wine: the wizard install and the CopyFileA copy of each CD.
wine_bench() {
    echo "install_bench under Wine: $1" >&2
    "$repo/tests/wine/env.sh" env KIT_SAMPLE_CD="$1" KIT_BENCH_REPEAT="$repeat" \
        wine "$win/bench/install_bench.exe" | tr -d '\r' | tee "$2" >&2
}
# Field n of the line of file $1 that starts with $2.
field() { awk -v what="$2" -v n="$3" 'index($0, what) == 1 { print $n }' "$1"; }
wine_bench "$cd_dir" "$data/sample-cd.txt"
wine_bench "$packed_cd" "$data/packed-cd.txt"
sample_bytes=$(field "$data/sample-cd.txt" "install " 2)
sample_s=$(field "$data/sample-cd.txt" "install " 6)
sample_copy_s=$(field "$data/sample-cd.txt" "plain copy" 7)
packed_bytes=$(field "$data/packed-cd.txt" "install " 2)
packed_s=$(field "$data/packed-cd.txt" "install " 6)
packed_copy_s=$(field "$data/packed-cd.txt" "plain copy" 7)

# Natively: the packed CD's archive against a copy of its files.
clean='rm -rf "$data/out"'
extract_s=$(best_of "$pak" extract "$packed_cd/Setup.pak" -o "$data/out")
cp_s=$(best_of cp -r "$packed_files" "$data/out")
files_bytes=$(bytes_of "$packed_files")
archive_bytes=$(stat -c %s "$packed_cd/Setup.pak")
sample_packed=$(stat -c %s "$cd_dir/Setup.pak")
# The CDs stay for another run of install_bench.exe; the copies go.
eval "$clean"
rm -rf "$packed_files"

echo
echo "Install benchmark, $size_mb MB product; the sample CD keeps $sample_packed bytes in Setup.pak," \
    "the packed CD all of it ($archive_bytes bytes for $files_bytes bytes of files)"
row() { printf '%-38s %12s %9s %9s %7s\n' "$@"; }
row "run" "bytes" "seconds" "MB/s" "ratio"
row "Wine: Setup install, sample CD" "$sample_bytes" "$sample_s" "$(mbps "$sample_bytes" "$sample_s")" \
    "$(ratio "$sample_s" "$sample_copy_s")"
row "Wine: CopyFileA of that installed tree" "$sample_bytes" "$sample_copy_s" "$(mbps "$sample_bytes" "$sample_copy_s")" "1"
row "Wine: Setup install, packed CD" "$packed_bytes" "$packed_s" "$(mbps "$packed_bytes" "$packed_s")" \
    "$(ratio "$packed_s" "$packed_copy_s")"
row "Wine: CopyFileA of that installed tree" "$packed_bytes" "$packed_copy_s" "$(mbps "$packed_bytes" "$packed_copy_s")" "1"
row "native: pak extract, packed CD" "$files_bytes" "$extract_s" "$(mbps "$files_bytes" "$extract_s")" \
    "$(ratio "$extract_s" "$cp_s")"
row "native: cp -r of the same files" "$files_bytes" "$cp_s" "$(mbps "$files_bytes" "$cp_s")" "1"
echo "(ratio = run / its plain copy; installed bytes include Uninstall.exe and the log)"
