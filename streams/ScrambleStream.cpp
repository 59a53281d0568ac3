#include "streams/ScrambleStream.h"

#include "streams/Scramble.h"

namespace {

struct ByteTable {
    unsigned char map[256];
};

constexpr ByteTable MakeTable(bool scramble)
{
    ByteTable t{};
    for (int b = 0; b < 256; ++b)
        t.map[b] = scramble ? ScrambleByte(static_cast<unsigned char>(b)) : UnscrambleByte(static_cast<unsigned char>(b));
    return t;
}

constexpr ByteTable scrambleTable = MakeTable(true);
constexpr ByteTable unscrambleTable = MakeTable(false);

}  // namespace

ScrambleStream::ScrambleStream(Stream& source) : inner(source.Clone()) {}

ScrambleStream::~ScrambleStream()
{
    if (inner->IsOpen())
        inner->Close();
    delete inner;
}

Stream* ScrambleStream::Clone() const
{
    return new ScrambleStream(inner->Clone());
}

int ScrambleStream::Read(void* buf, int n)
{
    int got = inner->Read(buf, n);
    unsigned char* p = static_cast<unsigned char*>(buf);
    for (int i = 0; i < got; ++i)
        p[i] = unscrambleTable.map[p[i]];
    return got;
}

int ScrambleStream::Write(const void* buf, int n)
{
    if (n <= 0)
        return 0;
    const unsigned char* in = static_cast<const unsigned char*>(buf);
    unsigned char* block = new unsigned char[n];
    for (int i = 0; i < n; ++i)
        block[i] = scrambleTable.map[in[i]];
    int written = inner->Write(block, n);
    delete[] block;
    return written;
}
