#!/usr/bin/env bash
# Install throughput against a plain copy of the same bytes:
#   bench/install.sh [SIZE_MB]
# Builds the host and Windows builds in Release (build/ibench-host and
# build/ibench-win; KIT_BENCH_HOST and KIT_BENCH_WIN override them), lays out
# a sample CD of SIZE_MB (default 300), then
#   - under Wine: install_bench.exe installs it through the wizard and copies
#     the installed tree with CopyFileA, in one process run;
#   - natively: `pak extract` of the CD's Setup.pak against `cp -r` of the
#     extracted files, and `cp -r` of the CD's plain files. The sample keeps
#     only the programs and the web page packed, so a second archive holds
#     every plain file as well, under short member names, to time the
#     extraction chain at the size of the whole product.
# Native timings are the best of KIT_BENCH_REPEAT runs (default 3). Nothing
# here judges a speed; it prints the figures and their ratios.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
host=${KIT_BENCH_HOST:-$repo/build/ibench-host}
win=${KIT_BENCH_WIN:-$repo/build/ibench-win}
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

# Under Wine: the wizard install and the CopyFileA copy.
echo "install_bench under Wine" >&2
wine_out=$data/install_bench.txt
"$repo/tests/wine/env.sh" env KIT_SAMPLE_CD="$cd_dir" wine "$win/bench/install_bench.exe" | tr -d '\r' | tee "$wine_out"
field() { awk -v what="$1" -v n="$2" 'index($0, what) == 1 { print $n }' "$wine_out"; }
install_bytes=$(field "install " 2)
install_s=$(field "install " 6)
copy_s=$(field "plain copy" 7)

# Natively: the CD's archive and its plain files.
packed_dir=$data/packed
plain_src=$data/plain
mkdir -p "$plain_src"
for entry in "$cd_dir"/*; do
    case ${entry##*/} in Setup.exe | Setup.pak | autorun.exe | autorun.inf) continue ;; esac
    cp -r "$entry" "$plain_src/"
done
"$pak" extract "$cd_dir/Setup.pak" -o "$packed_dir" >/dev/null
packed_bytes=$(bytes_of "$packed_dir")
plain_bytes=$(bytes_of "$plain_src")

clean='rm -rf "$data/out"'
extract_s=$(best_of "$pak" extract "$cd_dir/Setup.pak" -o "$data/out")
cp_packed_s=$(best_of cp -r "$packed_dir" "$data/out")
cp_plain_s=$(best_of cp -r "$plain_src" "$data/out")

# Every plain file as a member too, named f00001 and so on because member
# names are short.
flat=$data/flat
mkdir -p "$flat"
names=()
i=0
while IFS= read -r -d '' file; do
    i=$((i + 1))
    name=$(printf 'f%05d' "$i")
    cp "$file" "$flat/$name"
    names+=("$name")
done < <(find "$plain_src" "$packed_dir" -type f -print0 | sort -z)
"$pak" build -C "$flat" "$data/all.pak" "${names[@]}" >/dev/null
all_bytes=$(bytes_of "$flat")
all_pak_bytes=$(stat -c %s "$data/all.pak")
extract_all_s=$(best_of "$pak" extract "$data/all.pak" -o "$data/out")
cp_all_s=$(best_of cp -r "$flat" "$data/out")
cd_bytes=$(bytes_of "$cd_dir")
# The CD stays for another run of install_bench.exe; the copies go.
eval "$clean"
rm -rf "$plain_src" "$packed_dir" "$flat" "$data/all.pak"

echo
echo "Install benchmark, $size_mb MB sample CD ($cd_bytes bytes on the CD;" \
    "packed $packed_bytes bytes, plain $plain_bytes bytes)"
printf '%-34s %12s %9s %9s %7s\n' "run" "bytes" "seconds" "MB/s" "ratio"
printf '%-34s %12s %9s %9s %7s\n' "Wine: Setup install" "$install_bytes" "$install_s" "$(mbps "$install_bytes" "$install_s")" \
    "$(ratio "$install_s" "$copy_s")"
printf '%-34s %12s %9s %9s %7s\n' "Wine: CopyFileA of installed tree" "$install_bytes" "$copy_s" "$(mbps "$install_bytes" "$copy_s")" "1"
printf '%-34s %12s %9s %9s %7s\n' "native: pak extract Setup.pak" "$packed_bytes" "$extract_s" "$(mbps "$packed_bytes" "$extract_s")" \
    "$(ratio "$extract_s" "$cp_packed_s")"
printf '%-34s %12s %9s %9s %7s\n' "native: cp -r of extracted files" "$packed_bytes" "$cp_packed_s" "$(mbps "$packed_bytes" "$cp_packed_s")" "1"
printf '%-34s %12s %9s %9s %7s\n' "native: cp -r of plain files" "$plain_bytes" "$cp_plain_s" "$(mbps "$plain_bytes" "$cp_plain_s")" ""
printf '%-34s %12s %9s %9s %7s\n' "native: pak extract, all packed" "$all_bytes" "$extract_all_s" "$(mbps "$all_bytes" "$extract_all_s")" \
    "$(ratio "$extract_all_s" "$cp_all_s")"
printf '%-34s %12s %9s %9s %7s\n' "native: cp -r of the same files" "$all_bytes" "$cp_all_s" "$(mbps "$all_bytes" "$cp_all_s")" "1"
echo "(all packed: archive $all_pak_bytes bytes for $all_bytes bytes of files; ratio = run / its plain copy)"
