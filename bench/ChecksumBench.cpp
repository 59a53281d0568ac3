// The per-file checksum against its candidates, on 1 MiB and 64 KiB buffers
// (Setup sums each file in its copy blocks of 64 KiB):
//   checksum_bench [benchmark flags]
// Rows: CRC-32C as Setup computes it (the SSE4.2 instruction where the
// processor has it), CRC-32C through the table path alone (processors
// without SSE4.2), zlib's crc32 (the CRC-32 of zip and PNG) and
// libdeflate's crc32 (carry-less multiplication), and memcpy for scale.
// Each row's bytes_per_second is its throughput; at the install's 330 MB/s
// under Wine, a checksum costs 330 MB/s divided by its throughput of the
// install time.

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <string.h>

#include <vector>

#include "core/Checksum.h"

namespace {

std::vector<unsigned char> Data(size_t count)
{
    std::vector<unsigned char> bytes(count);
    uint32_t x = 2463534242u;
    for (unsigned char& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<unsigned char>(x);
    }
    return bytes;
}

template <typename Sum>
void Run(benchmark::State& state, Sum sum)
{
    std::vector<unsigned char> data = Data(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        uint32_t c = sum(data.data(), data.size());
        benchmark::DoNotOptimize(c);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void Crc32cSetup(benchmark::State& state)
{
    state.SetLabel(ChecksumUsesHardware() ? "SSE4.2" : "table (no SSE4.2 here)");
    Run(state, [](const unsigned char* p, size_t n) { return UpdateChecksum(ChecksumStart, p, n); });
}

void Crc32cTable(benchmark::State& state)
{
    Run(state, [](const unsigned char* p, size_t n) { return UpdateChecksumPortable(ChecksumStart, p, n); });
}

void Crc32Zlib(benchmark::State& state)
{
    Run(state, [](const unsigned char* p, size_t n) {
        return static_cast<uint32_t>(crc32(0, p, static_cast<uInt>(n)));
    });
}

void Crc32Libdeflate(benchmark::State& state)
{
    Run(state, [](const unsigned char* p, size_t n) { return libdeflate_crc32(0, p, n); });
}

void Memcpy(benchmark::State& state)
{
    std::vector<unsigned char> target(static_cast<size_t>(state.range(0)));
    Run(state, [&](const unsigned char* p, size_t n) {
        memcpy(target.data(), p, n);
        benchmark::ClobberMemory();
        return uint32_t(target[0]);
    });
}

BENCHMARK(Crc32cSetup)->Arg(1 << 16)->Arg(1 << 20);
BENCHMARK(Crc32cTable)->Arg(1 << 16)->Arg(1 << 20);
BENCHMARK(Crc32Zlib)->Arg(1 << 16)->Arg(1 << 20);
BENCHMARK(Crc32Libdeflate)->Arg(1 << 16)->Arg(1 << 20);
BENCHMARK(Memcpy)->Arg(1 << 16)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
