#include "streams/PackedMember.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "streams/BufferedStream.h"
#include "streams/DecompressStream.h"
#include "streams/FileStream.h"
#include "streams/MemberFormat.h"
#include "streams/MemoryStream.h"
#include "streams/PackReader.h"
#include "streams/ScrambleStream.h"
#include "tests/support/TempDir.h"
#include "tests/support/UnreadableFile.h"

namespace {

// The compressed form of bytes as literals only, with the length field given.
std::string LiteralMember(const std::string& bytes, uint32_t length)
{
    std::string m(MemberLengthFieldSize, '\0');
    StoreU32(reinterpret_cast<unsigned char*>(&m[0]), length);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % MemberGroupItems == 0)
            m += '\xFF';
        m += bytes[i];
    }
    return m;
}

std::string LiteralMember(const std::string& bytes)
{
    return LiteralMember(bytes, static_cast<uint32_t>(bytes.size()));
}

std::string Pattern(size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += static_cast<char>(i * 7 + i / 251);
    return s;
}

// Reads s to its end in blocks of the copy's size; "<-1>" appended where a
// read failed.
std::string ReadToEnd(Stream& s)
{
    std::string out;
    std::vector<char> block(65536);
    int got;
    while ((got = s.Read(block.data(), static_cast<int>(block.size()))) > 0)
        out.append(block.data(), static_cast<size_t>(got));
    return got < 0 ? out + "<-1>" : out;
}

// Counts what is done to it, and notes its end, so that a test can see who
// opens, clones and deletes the stream at the bottom of a chain.
struct Tally {
    int opens = 0;
    int closes = 0;
    int clones = 0;
    bool destroyed = false;
};

class TallyStream : public MemoryStream {
public:
    TallyStream(const std::string& bytes, Tally& tally)
        : MemoryStream(bytes.data(), static_cast<int>(bytes.size())), tally(tally)
    {
    }
    ~TallyStream() override { tally.destroyed = true; }
    Stream* Clone() const override
    {
        ++tally.clones;
        return new MemoryStream(data, size);
    }
    bool OpenRead() override
    {
        ++tally.opens;
        return MemoryStream::OpenRead();
    }
    bool Close() override
    {
        ++tally.closes;
        return MemoryStream::Close();
    }

private:
    Tally& tally;
};

class PackedMemberTest : public ::testing::Test {
protected:
    std::string ArchivePath() const { return dir.File("Setup.pak"); }

    // Stores the member's compressed form as the archive tool does.
    void AddMember(const std::string& name, const std::string& stored)
    {
        ScrambleStream s(std::make_unique<PackReader>(std::make_unique<FileStream>(Str(ArchivePath().c_str())),
                                                      Str(name.c_str())));
        ASSERT_TRUE(s.OpenWrite());
        ASSERT_EQ(static_cast<int>(stored.size()), s.Write(stored.data(), static_cast<int>(stored.size())));
        ASSERT_TRUE(s.Close());
    }

    TempDir dir;
};

}  // namespace

TEST_F(PackedMemberTest, ReadsTheDecodedBytesOfTheNamedMember)
{
    // The large member crosses the chain's buffer more than once.
    const std::string small = "Hello, packed world";
    const std::string large = Pattern(200000);
    AddMember("SMALL.TXT", LiteralMember(small));
    AddMember("LARGE.BIN", LiteralMember(large));
    struct Case {
        const char* name;
        const std::string& bytes;
    };
    for (const Case& c : {Case{"SMALL.TXT", small}, Case{"LARGE.BIN", large}}) {
        std::unique_ptr<Stream> s = PackedMemberStream(Str(ArchivePath().c_str()), Str(c.name));
        EXPECT_FALSE(s->IsOpen()) << c.name;
        ASSERT_TRUE(s->OpenRead()) << c.name;
        EXPECT_EQ(static_cast<int>(c.bytes.size()), s->Length()) << c.name;
        EXPECT_TRUE(ReadToEnd(*s) == c.bytes) << c.name;
        EXPECT_TRUE(s->AtEnd()) << c.name;
        EXPECT_TRUE(s->Close()) << c.name;
        EXPECT_EQ(static_cast<int>(c.bytes.size()), PackedMemberLength(Str(ArchivePath().c_str()), Str(c.name)))
            << c.name;
    }
}

TEST_F(PackedMemberTest, EachOpenReadsTheMemberAfresh)
{
    // What a copy's retry does after a read error: close, open, read again.
    const std::string bytes = Pattern(70000);
    AddMember("DATA.BIN", LiteralMember(bytes));
    std::unique_ptr<Stream> s = PackedMemberStream(Str(ArchivePath().c_str()), Str("DATA.BIN"));
    ASSERT_TRUE(s->OpenRead());
    char head[100];
    ASSERT_EQ(100, s->Read(head, 100));
    EXPECT_FALSE(s->OpenRead()) << "an open chain does not open twice";
    ASSERT_TRUE(s->Close());
    ASSERT_TRUE(s->OpenRead());
    EXPECT_EQ(0, s->Tell());
    EXPECT_TRUE(ReadToEnd(*s) == bytes);
}

TEST_F(PackedMemberTest, MembersThatCannotBeOpened)
{
    AddMember("SHORT", std::string("\x05\x00\x00", 3));
    AddMember("HUGE", LiteralMember("abc", 0x80000000u));
    AddMember("GOOD", LiteralMember("abc"));
    for (const char* name : {"SHORT", "HUGE", "MISSING", "GOOD2", ""}) {
        std::unique_ptr<Stream> s = PackedMemberStream(Str(ArchivePath().c_str()), Str(name));
        EXPECT_FALSE(s->OpenRead()) << name;
        EXPECT_FALSE(s->IsOpen()) << name;
        EXPECT_EQ(-1, PackedMemberLength(Str(ArchivePath().c_str()), Str(name))) << name;
    }
    // No archive at all.
    std::unique_ptr<Stream> s = PackedMemberStream(Str(dir.File("none.pak").c_str()), Str("GOOD"));
    EXPECT_FALSE(s->OpenRead());
    EXPECT_EQ(-1, PackedMemberLength(Str(dir.File("none.pak").c_str()), Str("GOOD")));
}

TEST_F(PackedMemberTest, LengthComesFromTheFieldWithoutDecoding)
{
    // Damaged data after the field: the length is still the field's, and
    // the damage shows only to a reader.
    std::string damaged = LiteralMember("abcdefgh", 20);
    AddMember("DAMAGED", damaged);
    EXPECT_EQ(20, PackedMemberLength(Str(ArchivePath().c_str()), Str("DAMAGED")));
    std::unique_ptr<Stream> s = PackedMemberStream(Str(ArchivePath().c_str()), Str("DAMAGED"));
    ASSERT_TRUE(s->OpenRead());
    EXPECT_EQ("abcdefgh<-1>", ReadToEnd(*s));
}

TEST_F(PackedMemberTest, TheChainOwnsTheArchiveStreamAndNeverClonesIt)
{
    const std::string bytes = Pattern(1000);
    AddMember("M", LiteralMember(bytes));
    const std::string archive = ReadWholeFile(ArchivePath());
    Tally tally;
    {
        std::unique_ptr<Stream> s = PackedMemberStream(std::make_unique<TallyStream>(archive, tally), Str("M"), 64);
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(s->OpenRead());
            EXPECT_TRUE(ReadToEnd(*s) == bytes);
            EXPECT_TRUE(s->Close());
        }
        EXPECT_EQ(2, tally.opens);
        EXPECT_EQ(tally.opens, tally.closes);
        EXPECT_FALSE(tally.destroyed);
    }
    EXPECT_EQ(0, tally.clones);
    EXPECT_TRUE(tally.destroyed);

    Tally measured;
    EXPECT_EQ(1000, PackedMemberLength(std::make_unique<TallyStream>(archive, measured), Str("M")));
    EXPECT_EQ(1, measured.opens);
    EXPECT_EQ(1, measured.closes);
    EXPECT_EQ(0, measured.clones);
    EXPECT_TRUE(measured.destroyed);
}

TEST(StreamDecorators, OwnTheirInnerStream)
{
    // Each kind over a stream it is handed: the inner stream lives as long
    // as the decorator, is closed with it when left open, and is never
    // copied on the way.
    const std::string archive = "BRNPAK" + std::string("\x01\x00\x0D\x00\x00\x00", 6) + "x" +
                                std::string("M\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16) +
                                std::string("\x0C\0\0\0\x01\0\0\0\0\0\0\0", 12);
    using Make = std::function<std::unique_ptr<Stream>(std::unique_ptr<Stream>)>;
    const struct {
        const char* kind;
        std::string bytes;
        Make make;
    } kinds[] = {
        {"BufferedStream", "abcd",
         [](std::unique_ptr<Stream> in) { return std::make_unique<BufferedStream>(std::move(in), 2); }},
        {"ScrambleStream", "abcd",
         [](std::unique_ptr<Stream> in) { return std::make_unique<ScrambleStream>(std::move(in)); }},
        {"DecompressStream", LiteralMember("abcd"),
         [](std::unique_ptr<Stream> in) { return std::make_unique<DecompressStream>(std::move(in)); }},
        {"PackReader", archive,
         [](std::unique_ptr<Stream> in) { return std::make_unique<PackReader>(std::move(in), Str("M")); }},
    };
    for (const auto& k : kinds) {
        Tally tally;
        {
            std::unique_ptr<Stream> s = k.make(std::make_unique<TallyStream>(k.bytes, tally));
            ASSERT_TRUE(s->OpenRead()) << k.kind;
            EXPECT_EQ(1, tally.opens) << k.kind;
            char c;
            EXPECT_EQ(1, s->Read(&c, 1)) << k.kind;
            EXPECT_FALSE(tally.destroyed) << k.kind;
        }
        EXPECT_TRUE(tally.destroyed) << k.kind;
        EXPECT_EQ(1, tally.closes) << k.kind << ": destroyed open, the inner stream is closed first";
        EXPECT_EQ(0, tally.clones) << k.kind;
    }
}

TEST(StreamDecorators, PassOnTheReadErrorsOfAFile)
{
    // A file whose reads fail: the filters give -1 wherever the read goes
    // (through the buffer, past it), each time; the archive reader and the
    // decoder, which must read before they are open, do not open.
    auto file = [] { return std::make_unique<FileStream>(Str(UnreadableFile().c_str())); };
    const struct {
        const char* kind;
        std::unique_ptr<Stream> s;
        int n;
    } reading[] = {
        {"BufferedStream, a read inside the buffer", std::make_unique<BufferedStream>(file(), 16), 4},
        {"BufferedStream, a read past the buffer", std::make_unique<BufferedStream>(file(), 16), 64},
        {"ScrambleStream", std::make_unique<ScrambleStream>(file()), 4},
    };
    for (const auto& r : reading) {
        ASSERT_TRUE(r.s->OpenRead()) << r.kind;
        char buf[64];
        EXPECT_EQ(-1, r.s->Read(buf, r.n)) << r.kind;
        EXPECT_EQ(-1, r.s->Read(buf, r.n)) << r.kind;
        r.s->Close();
    }
    EXPECT_FALSE(PackReader(file(), Str("M")).OpenRead());
    EXPECT_FALSE(DecompressStream(file()).OpenRead());
    EXPECT_FALSE(PackedMemberStream(file(), Str("M"))->OpenRead());
    EXPECT_EQ(-1, PackedMemberLength(file(), Str("M")));
}
