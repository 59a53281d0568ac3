// The archive codec against its peers on a corpus folder (bench/corpus.sh):
//   codec_bench [benchmark flags] CORPUS_DIR
// First a table of compressed sizes and compression speeds per file, then
// decoding speeds measured with Google Benchmark, then the ratios between
// them (all figures of one run).

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <lz4.h>
#include <lz4hc.h>
#include <zlib.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "streams/BufferedStream.h"
#include "streams/Decoder.h"
#include "streams/DecompressStream.h"
#include "streams/MemoryStream.h"
#include "release/codec/Compressor.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

// Capacity of the block buffer and the size asked for in each Decode and Read call below; a buffer
// passed as block must hold at least this many bytes.
constexpr int ReadBlock = 65536;
// Shares of the original for the 11 Canterbury files, from an independent
// implementation of the member format (greedy, lazy, optimal).
constexpr double ReferenceShare[3] = {36.67, 35.56, 35.27};

// One corpus file in all its forms. main fills in the name, the flag and the original;
// PrepareAndPrintSizes adds the three compressed forms, so no decode method can run on an item
// before that.
struct Item {
    std::string name;
    bool canterbury = false;
    Bytes original;
    Bytes packed;  // optimal parse: what the archive stores
    Bytes zlib;
    Bytes lz4;
};

// The registered benchmarks keep pointers to these elements, so the vector must be complete before
// the first RegisterDecodes call and must not grow afterwards.
std::vector<Item> items;

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

Bytes ReadFile(const fs::path& path)
{
    // Binary mode and the unformatted buffer iterators keep every byte as it is, line ends and
    // white space included.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The plainest decoder of the format, a byte at a time over whole buffers:
// the baseline that the stream decoder's fast loop is measured against.
size_t ByteLoopDecode(const Bytes& in, unsigned char* out, size_t total)
{
    // The tokens start behind the 4-byte original length, which the caller passes as total
    // instead.
    size_t i = 4;
    size_t o = 0;
    // With no marker bit in it, zero makes the first pass through the loop fetch a flag byte.
    unsigned flags = 0;
    while (o < total && i < in.size()) {
        flags >>= 1;
        if ((flags & 0x100) == 0) {
            // The ones above the flag byte count its use: each shift moves one of them into bit 8,
            // which stays set for this flag and the seven after it. The eighth shift brings a zero
            // there, and the next flag byte is fetched. Flags are therefore taken from the lowest
            // bit up.
            flags = in[i++] | 0xFF00u;
            if (i >= in.size())
                break;
        }
        // A set flag means one literal byte; a clear one means a two-byte copy from earlier
        // output.
        if (flags & 1) {
            out[o++] = in[i++];
            continue;
        }
        if (i + 1 >= in.size())
            break;
        // The distance is 12 bits, the low eight in the first byte and the high four in the low
        // half of the second, stored less one; the length is the upper half, stored less three.
        // Bytes 0x05 0x21 give distance 0x105 + 1 = 262 and length 2 + 3 = 5. The ranges are 1 to
        // 4096 and 3 to 18.
        size_t distance = (in[i] | (in[i + 1] & 0x0F) << 8) + 1;
        size_t length = (in[i + 1] >> 4) + 3;
        i += 2;
        // A copy that would start before the output or run past total ends the decoding; the short
        // count then tells Verify that something is wrong.
        if (distance > o || length > total - o)
            break;
        // Source and target may overlap, so the copy has to go forward one byte at a time:
        // distance 1 with length 5 repeats the last byte five times, which a memcpy would not
        // promise.
        for (size_t k = 0; k < length; ++k, ++o)
            out[o] = out[o - distance];
    }
    return o;
}

// Drives the Decoder directly, without DecompressStream around it. Each round overwrites block, so
// only the count survives. The set-up of stream and decoder is part of each call and so of the
// measured time.
size_t DecoderDecode(const Bytes& packed, unsigned char* block)
{
    MemoryStream source(packed.data(), static_cast<int>(packed.size()));
    unsigned char raw[4];
    source.OpenRead();
    source.Read(raw, 4);
    // The length is stored lowest byte first: 0x10 0x27 0x00 0x00 is 10000. Reading it here leaves
    // the source at the first flag byte, where the Decoder is to begin.
    int total = raw[0] | raw[1] << 8 | raw[2] << 16 | raw[3] << 24;
    std::unique_ptr<Decoder> d(new Decoder(source, total));
    size_t done = 0;
    int got;
    while ((got = d->Decode(block, ReadBlock)) > 0)
        done += static_cast<size_t>(got);
    return done;
}

// Shared by the two stream methods, which differ only in the inner stream they hand over. Zero and
// negative results both end the loop, so a failure shows in the count alone.
size_t StreamDecode(std::unique_ptr<Stream> inner, unsigned char* block)
{
    DecompressStream s(std::move(inner));
    s.OpenRead();
    size_t done = 0;
    int got;
    while ((got = s.Read(block, ReadBlock)) > 0)
        done += static_cast<size_t>(got);
    return done;
}

size_t DecompressStreamDecode(const Bytes& packed, unsigned char* block)
{
    return StreamDecode(std::make_unique<MemoryStream>(packed.data(), static_cast<int>(packed.size())), block);
}

size_t BufferedChainDecode(const Bytes& packed, unsigned char* block)
{
    return StreamDecode(std::make_unique<BufferedStream>(
                            std::make_unique<MemoryStream>(packed.data(), static_cast<int>(packed.size())), ReadBlock),
                        block);
}

size_t ZlibDecode(const Item& it, unsigned char* out)
{
    // Goes in as the room in out and comes back as the number of bytes written.
    uLongf n = static_cast<uLongf>(it.original.size());
    uncompress(out, &n, it.zlib.data(), static_cast<uLong>(it.zlib.size()));
    return n;
}

size_t LibdeflateDecode(const Item& it, unsigned char* out)
{
    // Allocated on the first call and reused by all later ones, so its allocation does not weigh
    // on each decode. A decompressor serves one thread at a time, so this method must not run in
    // several threads at once.
    static libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    size_t n = 0;
    libdeflate_zlib_decompress(d, it.zlib.data(), it.zlib.size(), out, it.original.size(), &n);
    return n;
}

size_t Lz4Decode(const Item& it, unsigned char* out)
{
    int n = LZ4_decompress_safe(reinterpret_cast<const char*>(it.lz4.data()), reinterpret_cast<char*>(out),
                                static_cast<int>(it.lz4.size()), static_cast<int>(it.original.size()));
    // LZ4 reports bad data as a negative number, which must not turn into a huge size_t.
    return n > 0 ? static_cast<size_t>(n) : 0;
}

size_t MemcpyDecode(const Item& it, unsigned char* out)
{
    memcpy(out, it.original.data(), it.original.size());
    return it.original.size();
}

// One way of getting an item's original bytes back into out; returns the
// count produced.
using Method = size_t (*)(const Item&, unsigned char* out, unsigned char* block);

// The name becomes part of the benchmark's name, and PrintRatios looks the rate up by the same
// spelling; a renamed kind has to be renamed there too.
struct Kind {
    const char* name;
    Method run;
};

// The lambdas capture nothing, so they convert to the plain function pointer of Method. Those that
// use out need room for the whole original; those that use block get by with ReadBlock bytes,
// whatever the file's size.
const Kind kinds[] = {
    {"memcpy", [](const Item& it, unsigned char* out, unsigned char*) { return MemcpyDecode(it, out); }},
    {"byte_loop", [](const Item& it, unsigned char* out, unsigned char*) {
         return ByteLoopDecode(it.packed, out, it.original.size());
     }},
    {"Decoder", [](const Item& it, unsigned char*, unsigned char* block) { return DecoderDecode(it.packed, block); }},
    {"DecompressStream", [](const Item& it, unsigned char*, unsigned char* block) {
         return DecompressStreamDecode(it.packed, block);
     }},
    {"DecompressStream_buffered", [](const Item& it, unsigned char*, unsigned char* block) {
         return BufferedChainDecode(it.packed, block);
     }},
    {"zlib_inflate", [](const Item& it, unsigned char* out, unsigned char*) { return ZlibDecode(it, out); }},
    {"libdeflate", [](const Item& it, unsigned char* out, unsigned char*) { return LibdeflateDecode(it, out); }},
    {"lz4", [](const Item& it, unsigned char* out, unsigned char*) { return Lz4Decode(it, out); }},
};

// Checks that every method gives the original back before anything is
// timed; the stream methods decode into the block, so their count is checked
// and the bytes are compared in a separate pass.
bool Verify(const Item& it)
{
    // The extra byte keeps the vector from being empty, so that out.data() points to real storage
    // for an empty file too.
    Bytes out(it.original.size() + 1);
    Bytes block(ReadBlock);
    for (const Kind& k : kinds) {
        size_t n = k.run(it, out.data(), block.data());
        if (n != it.original.size()) {
            fprintf(stderr, "%s: %s gives %zu of %zu bytes\n", it.name.c_str(), k.name, n, it.original.size());
            return false;
        }
    }
    DecompressStream s(std::make_unique<MemoryStream>(it.packed.data(), static_cast<int>(it.packed.size())));
    s.OpenRead();
    Bytes back;
    int got;
    while ((got = s.Read(block.data(), ReadBlock)) > 0)
        back.insert(back.end(), block.begin(), block.begin() + got);
    // The loop also ends on a negative result, so got is checked as well: an error after the last
    // good byte fails the item even though the bytes match.
    if (back != it.original || got != 0) {
        fprintf(stderr, "%s: DecompressStream does not give the original back\n", it.name.c_str());
        return false;
    }
    return true;
}

// Figures of one file or of a sum of files. Index 0 is greedy, 1 lazy and 2 optimal, the order
// that ReferenceShare and the arrays in PrepareAndPrintSizes follow too.
struct Sizes {
    size_t original = 0;
    size_t parse[3] = {0, 0, 0};
    size_t zlib = 0;
    double seconds[3] = {0, 0, 0};
    void Add(const Sizes& o)
    {
        original += o.original;
        zlib += o.zlib;
        for (int i = 0; i < 3; ++i) {
            parse[i] += o.parse[i];
            // Adding times rather than averaging speeds weighs each file by its size: 100 MB in 1
            // s and 100 MB in 3 s make 50 MB/s, not the mean of 100 and 33.
            seconds[i] += o.seconds[i];
        }
    }
};

// Percentage of whole, with 0 for an empty whole, as for an empty file or a corpus without
// Canterbury files.
double Share(size_t part, size_t whole)
{
    return whole == 0 ? 0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

double MBps(size_t bytes, double seconds)
{
    return seconds > 0 ? static_cast<double>(bytes) / seconds / 1e6 : 0;
}

void PrintSizeRow(const std::string& name, const Sizes& s)
{
    printf("%-22s %10zu %10zu %6.2f%% %10zu %6.2f%% %10zu %6.2f%% %10zu %6.2f%% %8.1f %8.1f %8.1f\n", name.c_str(),
           s.original, s.parse[0], Share(s.parse[0], s.original), s.parse[1], Share(s.parse[1], s.original),
           s.parse[2], Share(s.parse[2], s.original), s.zlib, Share(s.zlib, s.original), MBps(s.original, s.seconds[0]),
           MBps(s.original, s.seconds[1]), MBps(s.original, s.seconds[2]));
}

// Compresses every file three ways (timing each) and with zlib -9 and LZ4
// HC, prints the size table, and keeps the inputs of the decode benchmarks.
bool PrepareAndPrintSizes()
{
    printf("Stored sizes (4-byte length included) and compression speed, all hardware threads\n");
    printf("%-22s %10s %18s %18s %18s %18s %8s %8s %8s\n", "file", "original", "greedy", "lazy", "optimal",
           "zlib -9", "MB/s gr", "MB/s lz", "MB/s opt");
    Sizes canterbury;
    Sizes all;
    for (Item& it : items) {
        Sizes s;
        s.original = it.original.size();
        const Parse parses[3] = {Parse::Greedy, Parse::Lazy, Parse::Optimal};
        for (int i = 0; i < 3; ++i) {
            CompressOptions options;
            options.parse = parses[i];
            auto t0 = std::chrono::steady_clock::now();
            Bytes packed = Compress(it.original.data(), it.original.size(), options);
            // Wall-clock time of a single run, not processor time, since the compressor may spread
            // over several threads.
            s.seconds[i] = Seconds(std::chrono::steady_clock::now() - t0);
            s.parse[i] = packed.size();
            if (parses[i] == Parse::Optimal)
                it.packed = std::move(packed);
        }
        // compressBound gives the worst case to allocate; compress2 replaces it with the true
        // size, to which the second resize trims the buffer.
        uLongf zn = compressBound(static_cast<uLong>(it.original.size()));
        it.zlib.resize(zn);
        compress2(it.zlib.data(), &zn, it.original.data(), static_cast<uLong>(it.original.size()), 9);
        it.zlib.resize(zn);
        s.zlib = zn;
        it.lz4.resize(static_cast<size_t>(LZ4_compressBound(static_cast<int>(it.original.size()))));
        int ln = LZ4_compress_HC(reinterpret_cast<const char*>(it.original.data()), reinterpret_cast<char*>(it.lz4.data()),
                                 static_cast<int>(it.original.size()), static_cast<int>(it.lz4.size()), LZ4HC_CLEVEL_MAX);
        it.lz4.resize(static_cast<size_t>(ln));
        PrintSizeRow(it.name, s);
        // One item that fails ends the whole run: main returns 1 before any benchmark is
        // registered.
        if (!Verify(it))
            return false;
        if (it.canterbury)
            canterbury.Add(s);
        all.Add(s);
    }
    PrintSizeRow("Canterbury total", canterbury);
    PrintSizeRow("corpus total", all);
    printf("\nCanterbury shares against the reference implementation:\n");
    const char* names[3] = {"greedy", "lazy", "optimal"};
    for (int i = 0; i < 3; ++i)
        printf("  %-8s %6.2f%% (reference %5.2f%%, difference %+.2f points)\n", names[i],
               Share(canterbury.parse[i], canterbury.original), ReferenceShare[i],
               Share(canterbury.parse[i], canterbury.original) - ReferenceShare[i]);
    printf("  optimal against greedy: %.2f%% smaller\n",
           100.0 - Share(all.parse[2], all.parse[0]));
    printf("Whole-corpus compression speed: greedy %.1f MB/s, lazy %.1f MB/s, optimal %.1f MB/s\n\n",
           MBps(all.original, all.seconds[0]), MBps(all.original, all.seconds[1]), MBps(all.original, all.seconds[2]));
    fflush(stdout);
    return true;
}

// Remembers each benchmark's throughput for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Keeps the rate of plain measurements only, leaving out aggregates such as mean or median,
    // and then lets the base class print as usual. SetBytesProcessed is what supplies the counter;
    // a later run of the same name replaces the earlier rate.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            auto c = r.counters.find("bytes_per_second");
            if (c != r.counters.end() && r.run_type == Run::RT_Iteration)
                rates[r.benchmark_name()] = c->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Rate(const std::string& kind, const std::string& file) const
    {
        // Must be put together exactly as in RegisterDecodes. A benchmark that did not run, for
        // instance because of a filter flag, gives 0.
        auto it = rates.find("decode/" + kind + "/" + file);
        return it == rates.end() ? 0 : it->second;
    }

private:
    std::map<std::string, double> rates;
};

// Registers one benchmark per kind for the group; each iteration decodes every file of it once.
// Files of 100 and 300 bytes share an output buffer of 301 bytes and count as 400 bytes per
// iteration.
void RegisterDecodes(const std::string& label, std::vector<const Item*> group)
{
    size_t largest = 0;
    size_t bytes = 0;
    for (const Item* it : group) {
        largest = std::max(largest, it->original.size());
        bytes += it->original.size();
    }
    for (const Kind& k : kinds) {
        std::string name = std::string("decode/") + k.name + "/" + label;
        Method run = k.run;
        // The body runs only later, from RunSpecifiedBenchmarks, so it captures copies; a
        // reference to these locals would dangle by then.
        benchmark::RegisterBenchmark(name.c_str(), [group, largest, bytes, run](benchmark::State& state) {
            Bytes out(largest + 1);
            Bytes block(ReadBlock);
            for (auto _ : state) {
                for (const Item* it : group)
                    benchmark::DoNotOptimize(run(*it, out.data(), block.data()));
                // Makes the compiler treat the decoded bytes as read, so that the stores cannot be
                // dropped.
                benchmark::ClobberMemory();
            }
            state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
        });
    }
}

void PrintRatios(const RatioReporter& r, const std::vector<std::string>& labels)
{
    printf("\nDecoding speed in MB/s of the original, and ratios\n");
    printf("%-22s %9s %9s %9s %9s %9s %9s %9s %9s | %8s %8s %8s %8s %8s\n", "file", "bytelp", "Decoder", "DStream",
           "DS+buf", "zlib", "libdefl", "lz4", "memcpy", "DS/zlib", "buf/zlib", "Dec/zlib", "DS/lz4", "DS/mcpy");
    for (const std::string& f : labels) {
        double v[8];
        // This order ties together the first eight column titles, the printed values and the
        // indices in the ratios: v[2] / v[4] is DecompressStream against zlib. Move one and the
        // others must follow.
        const char* names[8] = {"byte_loop", "Decoder", "DecompressStream", "DecompressStream_buffered",
                                "zlib_inflate", "libdeflate", "lz4", "memcpy"};
        bool measured = false;
        for (int i = 0; i < 8; ++i) {
            v[i] = r.Rate(names[i], f) / 1e6;
            measured = measured || v[i] > 0;
        }
        // Leaves out labels with no rate at all, such as those filtered away or a Canterbury total
        // without files.
        if (!measured)
            continue;
        auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
        printf("%-22s %9.0f %9.0f %9.0f %9.0f %9.0f %9.0f %9.0f %9.0f | %8.2f %8.2f %8.2f %8.2f %8.2f\n", f.c_str(),
               v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], ratio(v[2], v[4]), ratio(v[3], v[4]), ratio(v[1], v[4]),
               ratio(v[2], v[6]), ratio(v[2], v[7]));
    }
    printf("DS = DecompressStream over a memory stream, 64 KiB reads; DS+buf = the same behind a 64 KiB "
           "BufferedStream, as Setup reads members; zlib and libdeflate decode the zlib -9 data, lz4 the LZ4 HC data.\n");
}

}  // namespace

int main(int argc, char** argv)
{
    // Takes the benchmark flags out of argv, so it has to come before the count is checked; only
    // the folder may remain.
    benchmark::Initialize(&argc, argv);
    if (argc != 2) {
        fprintf(stderr, "usage: %s [benchmark flags] CORPUS_DIR\n", argv[0]);
        return 2;
    }
    fs::path root = argv[1];
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files.push_back(e.path());
    // Canterbury first, each folder by name.
    std::sort(files.begin(), files.end(), [&](const fs::path& a, const fs::path& b) {
        bool ca = a.parent_path().filename() == "canterbury";
        bool cb = b.parent_path().filename() == "canterbury";
        // Directory iteration has no set order, so the full path decides within each group, which
        // keeps the rows the same from run to run.
        return ca != cb ? ca : a < b;
    });
    for (const fs::path& f : files) {
        Item it;
        // The bare file name is the label in the tables and in the benchmark names, so it needs to
        // be unique across the folders for its rates to be its own.
        it.name = f.filename().string();
        it.canterbury = f.parent_path().filename() == "canterbury";
        it.original = ReadFile(f);
        items.push_back(std::move(it));
    }
    if (items.empty()) {
        fprintf(stderr, "%s: no files in %s\n", argv[0], argv[1]);
        return 2;
    }
    if (!PrepareAndPrintSizes())
        return 1;

    std::vector<std::string> labels;
    std::vector<const Item*> everything;
    std::vector<const Item*> canterbury;
    for (const Item& it : items) {
        RegisterDecodes(it.name, {&it});
        labels.push_back(it.name);
        everything.push_back(&it);
        if (it.canterbury)
            canterbury.push_back(&it);
    }
    // The totals are measured as groups of their own, not computed from the single files' rates.
    RegisterDecodes("Canterbury_total", canterbury);
    RegisterDecodes("corpus_total", everything);
    labels.push_back("Canterbury_total");
    labels.push_back("corpus_total");

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Has to follow the run, which fills the reporter's rates through ReportRuns.
    PrintRatios(reporter, labels);
    benchmark::Shutdown();
    return 0;
}
