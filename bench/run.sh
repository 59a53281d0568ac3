#!/usr/bin/env bash
# Builds the host build in Release, assembles the corpus and runs the codec
# benchmark, printing the size table, the decoding speeds and their ratios,
# then the checksum benchmark:
#   bench/run.sh [CANTERBURY_TAR] [BENCHMARK_FLAG...]
# The build goes to build/bench-host (KIT_BENCH_BUILD overrides it), with
# KIT_JOBS compile jobs (default: one a core).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${KIT_BENCH_BUILD:-$repo/build/bench-host}
tarball=$repo/../shared/corpus/cantrbry.tar.gz
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
    tarball=$1
    shift
fi

if [ ! -f "$tarball" ]; then
    cat >&2 <<EOF
bench: the codec benchmark needs the Canterbury corpus, and there is no
archive at $tarball.
Put cantrbry.tar.gz (the 11 files of the Canterbury corpus) there, or name
it: make bench CORPUS=/path/to/cantrbry.tar.gz (or bench/run.sh PATH).
EOF
    exit 2
fi

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$repo" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release >/dev/null
# Quiet unless it fails: then its output says what went wrong (a benchmark
# library missing, for one).
if ! log=$(cmake --build "$build" --target codec_bench checksum_bench -j "${KIT_JOBS:-$(nproc)}" 2>&1); then
    echo "$log" >&2
    echo "bench: building the benchmarks failed" >&2
    exit 1
fi
"$repo/bench/corpus.sh" "$build/corpus" "$tarball"
"$build/bench/codec_bench" --benchmark_min_time=0.2 "$@" "$build/corpus"
echo
echo "Per-file checksum: bytes_per_second of each candidate"
"$build/bench/checksum_bench" --benchmark_min_time=0.2
