#!/bin/bash
# Builds the four fuzz targets with clang (ASan, UBSan, libFuzzer) and runs
# each for a bounded time on a copy of its committed corpus and regressions.
#
#   fuzz/run.sh [SECONDS]      (default 60 s a target)
#
# KIT_FUZZ_BUILD names the build directory (default build/fuzz), KIT_JOBS how
# many compile jobs build it (default: one a core). New inputs
# and findings go below that directory, never into fuzz/corpus. Exits 1 when
# a target found a crash, a leak, a timeout or a broken invariant, and
# prints the path of each reproducer; replay one with
#   BUILD/fuzz/fuzz_TARGET REPRODUCER
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${KIT_FUZZ_BUILD:-$root/build/fuzz}
targets=(fuzz_decoder fuzz_pack fuzz_manifest fuzz_readline)

case $seconds in
'' | *[!0-9]*)
    echo "usage: fuzz/run.sh [SECONDS]" >&2
    exit 2
    ;;
esac

# libFuzzer comes with Debian's clang runtime package.
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/p.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/p.cpp" -o "$probe/p" 2>/dev/null; then
    if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
        "$root/scripts/install-deps.sh" >/dev/null
    fi
    if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/p.cpp" -o "$probe/p"; then
        echo "fuzz: clang++ with libFuzzer is needed (scripts/install-deps.sh installs clang and its runtime)" >&2
        exit 2
    fi
fi

if ! cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIT_FUZZ=ON >"$probe/configure.log" 2>&1; then
    cat "$probe/configure.log" >&2
    echo "fuzz: configuring $build failed" >&2
    exit 2
fi
if ! cmake --build "$build" -j "${KIT_JOBS:-$(nproc)}" --target "${targets[@]}"; then
    echo "fuzz: building the targets failed" >&2
    exit 2
fi

runs=$build/fuzz-runs
rm -rf "$runs"
for t in "${targets[@]}"; do
    mkdir -p "$runs/$t/corpus" "$runs/$t/findings"
    for folder in corpus regressions; do
        if [ -d "$root/fuzz/$folder/$t" ]; then
            cp "$root/fuzz/$folder/$t/"* "$runs/$t/corpus/" 2>/dev/null || true
        fi
    done
    dict=()
    [ -f "$root/fuzz/dict/$t.dict" ] && dict=(-dict="$root/fuzz/dict/$t.dict")
    # All four at once: each is one process with its own time limit.
    "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        "${dict[@]}" -artifact_prefix="$runs/$t/findings/" "$runs/$t/corpus" >"$runs/$t/log" 2>&1 &
    echo $! >"$runs/$t/pid"
done

failed=0
for t in "${targets[@]}"; do
    wait "$(cat "$runs/$t/pid")"
    rc=$?
    findings=$(find "$runs/$t/findings" -type f | sort)
    if [ "$rc" -ne 0 ] || [ -n "$findings" ]; then
        failed=1
        echo "FAIL $t (exit $rc); log: $runs/$t/log"
        grep -E "^$t: |ERROR: |SUMMARY: " "$runs/$t/log" | head -5 | sed 's/^/    /'
        for f in $findings; do
            echo "    reproducer: $f"
        done
    else
        execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$runs/$t/log")
        echo "ok   $t: ${execs:-?} inputs in ${seconds} s, corpus of $(find "$runs/$t/corpus" -type f | wc -l)"
    fi
done
exit $failed
