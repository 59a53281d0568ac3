/*
 * Checks the stream decoder, the pack reader, the manifest parser and the line reader on arbitrary
 * bytes. Each Check function runs the real code beside a plain model that works on the same bytes
 * in memory, then compares results and positions; an empty string means that they agree, other
 * text describes the first difference. Read sizes and seek targets come from a generator seeded
 * with the input, so changing the order of draws changes what a saved input replays. The model
 * functions decide what is good, damaged or outside the archive, so a change of a format must be
 * made there too.
 */
#include "fuzz/FuzzChecks.h"

#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <memory>

#include "core/DynArray.h"
#include "core/Product.h"
#include "manifest/InstallPlan.h"
#include "streams/BufferedStream.h"
#include "streams/DecompressStream.h"
#include "streams/MemberFormat.h"
#include "streams/MemoryStream.h"
#include "streams/PackFormat.h"
#include "streams/PackReader.h"
#include "streams/PackedMember.h"
#if KIT_FUZZ_COMPRESSOR
#include "release/codec/Compressor.h"
#endif

namespace {

// An overrun by up to this many bytes lands in the block's own storage, where GuardedRead can see
// it, and not in foreign heap memory.
constexpr int GuardBytes = 32;
// Every read is bounded by the bytes the input can produce, never by the
// length field: a member claiming 2 GiB costs no more than its input.
constexpr size_t MaxInput = 1 << 20;

// The attribute lets the compiler check arguments against the format; it has a declaration of its
// own because GCC does not take it after the declarator of a definition.
std::string Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string Fail(const char* format, ...)
{
    // Longer messages are cut to 511 characters and the terminator, which can happen because names
    // and manifest values from the input are printed.
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// Sizes and positions drawn from the input itself, so that a saved input
// replays the same reads.
class Draw {
public:
    Draw(const unsigned char* data, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            state = (state ^ data[i]) * 0x100000001B3ull;
        // The shifts and xors in Next turn a zero state into zero again, and every later draw
        // would be 0; setting the low bit rules that out.
        state |= 1;
    }
    uint32_t Next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<uint32_t>(state >> 32);
    }
    // 0 to n - 1; 0 when n <= 0.
    int Below(int64_t n) { return n <= 0 ? 0 : static_cast<int>(Next() % static_cast<uint64_t>(n)); }
    // Mostly small reads, which end inside items and matches; now and then a
    // large one, an empty one or a negative one.
    int ReadSize()
    {
        // Of the 16 kinds one gives 0, -1 or -2, one 1000 to 8999, four 1 to 8, and the other ten
        // 1 to 300.
        int kind = Below(16);
        if (kind == 0)
            return -Below(3);
        if (kind == 1)
            return 1000 + Below(8000);
        if (kind < 6)
            return 1 + Below(8);
        return 1 + Below(300);
    }

private:
    uint64_t state = 0xCBF29CE484222325ull;
};

// Reads into a block with guard bytes behind the n asked for, which must
// come back untouched.
int GuardedRead(Stream& s, std::vector<unsigned char>& block, int n, Draw& draw, std::string& error)
{
    // A negative size counts as room for nothing: with n = -2 the block is the 32 guard bytes
    // alone, while n = 5 gives 37 bytes, of which indexes 5 to 36 are checked.
    int room = n > 0 ? n : 0;
    // A new value is drawn for each read, so a stray write that happens to equal the guard once is
    // unlikely to do so again.
    unsigned char guard = static_cast<unsigned char>(draw.Next());
    block.assign(static_cast<size_t>(room + GuardBytes), guard);
    int got = s.Read(block.data(), n);
    for (int i = room; i < room + GuardBytes; ++i) {
        if (block[static_cast<size_t>(i)] != guard) {
            error = Fail("Read(%d) wrote %d bytes past the end of its buffer", n, i - room + 1);
            break;
        }
    }
    return got;
}

// The index of the first byte that differs, or the shorter length when one is a prefix of the
// other: {1, 2} against {1, 2, 3} gives 2. Callers therefore compare the sizes as well.
size_t FirstDifference(const std::vector<unsigned char>& a, const unsigned char* b, size_t bSize)
{
    size_t n = a.size() < bSize ? a.size() : bSize;
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return i;
    }
    return n;
}

// What a read of n bytes at target must return. Good bytes come first and damage is reported only
// when none is left: with 10 good bytes, target 8 and n 5 the answer is 2, and a read at 10 gives
// 0 for whole data, -1 for damaged. target must not lie past the good bytes.
int ExpectedSeekResultRead(const ModelDecoding& model, int64_t target, int n)
{
    int64_t left = static_cast<int64_t>(model.bytes.size()) - target;
    if (left == 0)
        return model.whole ? 0 : -1;
    return n < left ? n : static_cast<int>(left);
}

// Reads the stream to its end or its damage in sizes drawn from the input.
std::string ReadThrough(Stream& s, const ModelDecoding& model, int total, Draw& draw, int& last)
{
    std::vector<unsigned char> got;
    std::vector<unsigned char> block;
    std::string error;
    // Every read that does not end the data yields at least one byte.
    size_t reads = 0;
    for (;;) {
        int n = draw.ReadSize();
        int before = s.Tell();
        int r = GuardedRead(s, block, n, draw, error);
        if (!error.empty())
            return error;
        // An empty or negative read must return 0 and is not counted below, since it makes no
        // progress.
        if (n <= 0) {
            if (r != 0)
                return Fail("Read(%d) returned %d", n, r);
            continue;
        }
        // A correct stream needs at most one read per good byte and one more that reports the end
        // or the damage, so this bound stops a stream that would go on for ever.
        if (++reads > model.bytes.size() + 2)
            return Fail("reads do not come to an end after %zu bytes", got.size());
        if (r < -1 || r > n)
            return Fail("Read(%d) returned %d", n, r);
        if (r == -1) {
            if (s.Tell() != before)
                return Fail("a read that reported damage moved from %d to %d", before, s.Tell());
            last = -1;
            break;
        }
        if (s.Tell() != before + r)
            return Fail("Read returned %d but moved from %d to %d", r, before, s.Tell());
        got.insert(got.end(), block.begin(), block.begin() + r);
        if (got.size() > static_cast<size_t>(total))
            return Fail("decoded %zu bytes of a member %d long", got.size(), total);
        if (r == 0) {
            last = 0;
            break;
        }
    }
    // The good bytes before the damage must have come out in full, so this comparison holds for a
    // damaged member too.
    size_t at = FirstDifference(got, model.bytes.data(), model.bytes.size());
    if (got.size() != model.bytes.size() || at != got.size())
        return Fail("decoded %zu bytes, the format gives %zu; first difference at %zu", got.size(),
                    model.bytes.size(), at);
    // Whole data must end with 0 and damaged data with -1, also when the damage is only surplus
    // input after the last item, which ModelDecode counts as not whole.
    if ((last == 0) != model.whole)
        return Fail("reading ended with %d, but the data are %s", last, model.whole ? "whole" : "damaged");
    // block still has its guard bytes from the last read, so there is room for this one byte.
    if (last == -1 && s.Read(block.data(), 1) != -1)
        return Fail("a read after damage did not report it again");
    if (s.AtEnd() != model.whole)
        return Fail("AtEnd is %d after reading %s data", s.AtEnd(), model.whole ? "whole" : "damaged");
    return "";
}

// Seeks of the three kinds to targets in and around the good bytes, each
// followed by a read that must give the bytes found there.
std::string SeekAround(DecompressStream& s, const ModelDecoding& model, int total, Draw& draw)
{
    int64_t good = static_cast<int64_t>(model.bytes.size());
    std::vector<unsigned char> block;
    std::string error;
    // True while the stream may stand at the damage, as it can after ReadThrough; a forward seek
    // in a damaged member need not succeed then.
    bool mayBeDamaged = true;
    for (int k = 0; k < 4; ++k) {
        // Targets run from -1 to one past the good bytes; about a quarter of the rounds take total
        // - 1 to total + 1 instead, which in a damaged member can lie far beyond the data. The
        // arithmetic needs 64 bits because total may be INT_MAX.
        int64_t target = draw.Below(good + 3) - 1;
        if (draw.Below(4) == 0)
            target = static_cast<int64_t>(total) + draw.Below(3) - 1;
        int before = s.Tell();
        bool ok = false;
        int how = draw.Below(3);
        int64_t delta = target - before;
        int64_t fromEnd = static_cast<int64_t>(total) - target;
        // Skips a target that the chosen call cannot express as an int: reaching -1 from the end
        // of a member of INT_MAX bytes would take INT_MAX + 1.
        if (target > INT_MAX || (how == 1 && (delta < INT_MIN || delta > INT_MAX)) ||
            (how == 2 && fromEnd > INT_MAX))
            continue;
        if (how == 0)
            ok = s.Seek(static_cast<int>(target));
        else if (how == 1)
            ok = s.SeekRelative(static_cast<int>(delta));
        else
            ok = s.SeekFromEnd(static_cast<int>(fromEnd));
        bool inRange = target >= 0 && target <= total;
        if (ok && !inRange)
            return Fail("a seek to %lld of a member %d long succeeded", static_cast<long long>(target), total);
        if (ok && target > good)
            return Fail("a seek to %lld passed the damage at %lld", static_cast<long long>(target),
                        static_cast<long long>(good));
        // When a seek has to succeed: in whole data, to each position in range; in damaged data,
        // only to a good byte, and then only going back or from a stream that has not met the
        // damage. Elsewhere a refusal is accepted, so a target just at the damage is left open.
        bool must = inRange && (model.whole || (target < good && (target < before || !mayBeDamaged)));
        if (must && !ok)
            return Fail("a seek (kind %d) from %d to %lld of good data failed", how, before,
                        static_cast<long long>(target));
        if (!ok) {
            mayBeDamaged = true;
            continue;
        }
        if (s.Tell() != target)
            return Fail("a seek to %lld left the stream at %d", static_cast<long long>(target), s.Tell());
        int n = 1 + draw.Below(600);
        int r = GuardedRead(s, block, n, draw, error);
        if (!error.empty())
            return error;
        int want = ExpectedSeekResultRead(model, target, n);
        if (r != want)
            return Fail("Read(%d) at %lld after a seek returned %d, not %d", n, static_cast<long long>(target), r,
                        want);
        if (r > 0 && memcmp(block.data(), model.bytes.data() + target, static_cast<size_t>(r)) != 0)
            return Fail("the bytes read after a seek to %lld differ", static_cast<long long>(target));
        // A short read has met the end or the damage, so in a damaged member the next forward seek
        // may be refused.
        mayBeDamaged = r < n;
    }
    return "";
}

// Clones the stream wherever the seeks left it and opens the copy, which must then start at 0 and
// deliver all good bytes in a single read.
std::string CheckClone(DecompressStream& s, const ModelDecoding& model)
{
    Stream* copy = s.Clone();
    std::string result;
    if (!copy->OpenRead()) {
        result = "a clone of an open stream does not open";
    } else {
        // One byte more than there is, so that the read runs into the end or the damage and must
        // still return the good bytes before it. It also keeps the buffer from being empty.
        int n = static_cast<int>(model.bytes.size()) + 1;
        std::vector<unsigned char> block(static_cast<size_t>(n));
        int r = copy->Read(block.data(), n);
        int want = model.bytes.empty() ? (model.whole ? 0 : -1) : static_cast<int>(model.bytes.size());
        if (r != want)
            result = Fail("one read of a clone returned %d, not %d", r, want);
        else if (r > 0 && memcmp(block.data(), model.bytes.data(), static_cast<size_t>(r)) != 0)
            result = "one read of a clone gave other bytes";
    }
    // Failures are kept in result until here because this function owns the copy; a return above
    // would leak it.
    delete copy;
    return result;
}

// Compresses bytes that decoded whole and reads them back twice, through the model and through
// DecompressStream, so an error that compressor and stream share still shows against the model.
// Without KIT_FUZZ_COMPRESSOR it checks nothing and returns success.
std::string CheckRoundTrip(const std::vector<unsigned char>& decoded)
{
#if KIT_FUZZ_COMPRESSOR
    CompressOptions options;
    options.threads = 1;
    std::vector<unsigned char> packed = Compress(decoded.data(), decoded.size(), options);
    // All literals cost n bytes and one flag byte for every 8 begun: 10 bytes take 12 after the
    // length field, since (10 + 7) / 8 is 2.
    size_t n = decoded.size();
    // Never worse than all literals.
    if (packed.size() > MemberLengthFieldSize + n + (n + 7) / 8)
        return Fail("%zu bytes compressed to %zu", n, packed.size());
    ModelDecoding model = ModelDecode(packed.data(), packed.size());
    if (!model.whole || model.bytes != decoded)
        return Fail("the compressed form of %zu bytes does not decode back to them", n);
    DecompressStream stream(std::make_unique<MemoryStream>(packed.data(), static_cast<int>(packed.size())));
    if (!stream.OpenRead())
        return "the compressed form does not open";
    // Asking for n + 1 bytes shows whether the stream stops at n by itself.
    std::vector<unsigned char> block(n + 1);
    int r = stream.Read(block.data(), static_cast<int>(n + 1));
    if (r != static_cast<int>(n) || (n > 0 && memcmp(block.data(), decoded.data(), n) != 0))
        return Fail("the compressed form of %zu bytes reads back as %d bytes", n, r);
    if (stream.Read(block.data(), 1) != 0 || !stream.AtEnd())
        return "the compressed form reads on past its end";
#else
    (void)decoded;
#endif
    return "";
}

// Compares a fixed name field with a name as strncmp over PackNameSize bytes would: case counts,
// bytes after the first NUL do not, and a name that fills the field needs no terminator. Of a
// longer name only the first PackNameSize characters count. rawName must hold the full field.
bool NameMatches(const std::string& rawName, const std::string& name)
{
    for (size_t i = 0; i < static_cast<size_t>(PackNameSize); ++i) {
        char a = rawName[i];
        char b = i < name.size() ? name[i] : 0;
        if (a != b)
            return false;
        if (a == 0)
            return true;
    }
    return true;
}

// Cuts at the first NUL and gives the whole field when it has none, so the name can become a Str
// without losing bytes.
std::string VisibleName(const std::string& raw)
{
    size_t n = raw.find('\0');
    return raw.substr(0, n == std::string::npos ? raw.size() : n);
}

// The copy's chain over the member, with a small buffer.
std::string ReadThroughChain(Stream& archive, const Str& name, uint32_t storedSize, Draw& draw)
{
    std::unique_ptr<Stream> chain =
        PackedMemberStream(std::unique_ptr<Stream>(archive.Clone()), name, 1 + draw.Below(64));
    Stream& decoded = *chain;
    bool opened = decoded.OpenRead();
    if (opened && storedSize < MemberLengthFieldSize)
        return Fail("a member of %u bytes opened for decoding", storedSize);
    // The length from this separate call must agree with the chain, with -1 standing for a chain
    // that does not open.
    int length = PackedMemberLength(std::unique_ptr<Stream>(archive.Clone()), name);
    if (length != (opened ? decoded.Length() : -1))
        return Fail("the member's length reads as %d, the chain %s with length %d", length,
                    opened ? "opened" : "did not open", opened ? decoded.Length() : -1);
    if (!opened)
        return "";
    std::vector<unsigned char> block;
    std::string error;
    int64_t produced = 0;
    size_t reads = 0;
    // The densest input is a flag byte and eight two-byte matches of 18 bytes, 144 bytes from 17
    // or less than 9 per byte, and each read counted gives at least one. Ten per stored byte is
    // therefore more than a correct chain can reach.
    size_t bound = static_cast<size_t>(storedSize) * 10 + 4;
    for (;;) {
        int n = draw.ReadSize();
        int r = GuardedRead(decoded, block, n, draw, error);
        if (!error.empty())
            return error;
        if (n <= 0)
            continue;
        if (r < -1 || r > n)
            return Fail("Read(%d) through the chain returned %d", n, r);
        // The end and damage both stop the loop. Contents are compared in CheckDecoder; here only
        // sizes, bounds and termination count.
        if (r <= 0)
            break;
        produced += r;
        if (produced > decoded.Length())
            return Fail("the chain decoded %lld bytes of %d", static_cast<long long>(produced), decoded.Length());
        if (++reads > bound)
            return "reads through the chain do not come to an end";
    }
    return "";
}

// Reads one member in its stored form and compares it with the archive's bytes at entry.offset,
// then seeks in it, closes it, runs the decoding chain over it and opens it again. entry must be
// marked inside: that keeps offset and size within the input, so the casts to int and the accesses
// to data hold.
std::string CheckMember(Stream& archive, const unsigned char* data, const ModelEntry& entry, const Str& name,
                        Draw& draw)
{
    PackReader member(std::unique_ptr<Stream>(archive.Clone()), name);
    if (!member.OpenRead())
        return Fail("member \"%s\" at %u, %u bytes, does not open", name.CStr(), entry.offset, entry.size);
    int size = static_cast<int>(entry.size);
    if (member.Length() != size || member.Tell() != 0)
        return Fail("member \"%s\" opened with length %d at %d, recorded %d", name.CStr(), member.Length(),
                    member.Tell(), size);
    const unsigned char* expected = data + entry.offset;
    std::vector<unsigned char> got;
    std::vector<unsigned char> block;
    std::string error;
    for (;;) {
        int n = draw.ReadSize();
        int before = member.Tell();
        int r = GuardedRead(member, block, n, draw, error);
        if (!error.empty())
            return error;
        // A stored member has no damage to report, so here -1 is an error, unlike in the decoder.
        if (r < 0 || r > (n > 0 ? n : 0))
            return Fail("Read(%d) of a member returned %d", n, r);
        if (member.Tell() != before + r || member.Tell() > size)
            return Fail("Read of %d bytes moved from %d to %d in a member of %d", r, before, member.Tell(), size);
        got.insert(got.end(), block.begin(), block.begin() + r);
        // A 0 from an empty or negative read says nothing about the end.
        if (r == 0 && n > 0)
            break;
    }
    if (got.size() != entry.size || FirstDifference(got, expected, entry.size) != got.size())
        return Fail("member \"%s\" read as %zu bytes, not its %u bytes at %u", name.CStr(), got.size(), entry.size,
                    entry.offset);
    if (!member.AtEnd())
        return "a member read to its end is not at its end";
    // Seeks of every kind, also before the member and past its end; the
    // reader does not check them, so each read must keep to the member.
    int start = static_cast<int>(entry.offset);
    for (int k = 0; k < 4; ++k) {
        int how = draw.Below(3);
        // Targets run from one byte before the archive to two bytes past the member: with start
        // 100 and size 10, from -101 to 12.
        int to = draw.Below(static_cast<int64_t>(start) + size + 4) - start - 1;
        if (how == 0)
            member.Seek(to);
        else if (how == 1)
            member.SeekRelative(to - member.Tell());
        else
            member.SeekFromEnd(size - to);
        // The read is judged from where the reader says it stands, not from the target asked for.
        int at = member.Tell();
        int n = 1 + draw.Below(300);
        int r = GuardedRead(member, block, n, draw, error);
        if (!error.empty())
            return error;
        int left = at >= 0 && at < size ? size - at : 0;
        int want = n < left ? n : left;
        if (r != want || (r > 0 && memcmp(block.data(), expected + at, static_cast<size_t>(r)) != 0))
            return Fail("Read(%d) at %d of a member of %d returned %d, not its %d bytes there", n, at, size, r, want);
    }
    if (!member.Close())
        return "closing a member failed";
    std::string chain = ReadThroughChain(archive, name, entry.size, draw);
    if (!chain.empty())
        return chain;
    if (!member.OpenRead() || member.Length() != size)
        return "a member does not open again after Close";
    return "";
}

// Compares ListMembers with the model's directory, then opens members by name. The list has to
// hold the entries that lie inside the archive, in directory order; the names tried include some
// that must not open.
std::string CheckArchive(const unsigned char* data, size_t size, Draw& draw)
{
    ModelArchive model = ModelPack(data, size);
    MemoryStream archive(data, static_cast<int>(size));
    DynArray<PackEntry> listed;
    bool listedOk = PackReader::ListMembers(archive, listed);
    std::vector<const ModelEntry*> inside;
    for (const ModelEntry& e : model.entries) {
        if (e.inside)
            inside.push_back(&e);
    }
    if (!model.valid && listedOk)
        return "ListMembers accepted an archive without a header";
    // With no entries and a directory offset past the file the model takes no side, so either
    // result of ListMembers passes.
    bool decidable = model.valid && (model.count > 0 || model.dirOffset <= size);
    if (decidable && listedOk != model.directoryWhole)
        return Fail("ListMembers returned %d for a directory of %u entries at %u, %s in a file of %zu", listedOk,
                    model.count, model.dirOffset, model.directoryWhole ? "whole" : "cut short", size);
    // The list is compared even when the directory is cut short: whole entries before the cut must
    // still be listed.
    if (model.valid) {
        if (listed.Count() != static_cast<int>(inside.size()))
            return Fail("ListMembers listed %d members, the archive holds %zu", listed.Count(), inside.size());
        for (int i = 0; i < listed.Count(); ++i) {
            const ModelEntry& e = *inside[static_cast<size_t>(i)];
            if (memcmp(listed[i].name, e.rawName.data(), PackNameSize) != 0 || listed[i].offset != e.offset ||
                listed[i].size != e.size)
                return Fail("ListMembers entry %d differs from the directory", i);
        }
    }

    std::vector<std::string> names;
    for (int i = 0; i < listed.Count(); ++i)
        names.push_back(VisibleName(std::string(listed[i].name, PackNameSize)));
    // Looks at the first four entries for ones that reach out of the archive: such a name must not
    // open unless another entry of that name lies inside.
    for (size_t i = 0; i < model.entries.size() && i < 4; ++i) {
        if (!model.entries[i].inside)
            names.push_back(VisibleName(model.entries[i].rawName));
    }
    names.push_back("");
    // Up to three pieces of the input, 0 to 19 bytes long and cut at a NUL, serve as further
    // names. A piece may hit a real name, so ModelFind decides again what is expected.
    for (int k = 0; k < 3 && size > 0; ++k) {
        size_t at = static_cast<size_t>(draw.Below(static_cast<int64_t>(size)));
        size_t n = static_cast<size_t>(draw.Below(20));
        std::string raw(reinterpret_cast<const char*>(data) + at, n < size - at ? n : size - at);
        names.push_back(VisibleName(raw));
    }
    // A reader per name, each on the same archive stream; the first ones are
    // the listed members, so the archive's real names are always tried.
    for (size_t i = 0; i < names.size() && i < 24; ++i) {
        Str name(names[i].c_str());
        // For a name used twice ModelFind gives the first entry inside, and the reader has to open
        // that one, even when the name came from a later entry.
        int found = model.valid ? ModelFind(model, names[i]) : -1;
        if (found < 0) {
            PackReader member(std::unique_ptr<Stream>(archive.Clone()), name);
            if (member.OpenRead())
                return Fail("member \"%s\" opened, but the directory has no such member inside the archive",
                            name.CStr());
            continue;
        }
        std::string result = CheckMember(archive, data, model.entries[static_cast<size_t>(found)], name, draw);
        if (!result.empty())
            return result;
    }
    return "";
}

// Splits at every comma and keeps empty fields: "a,,b" gives "a", "" and "b". Text without a comma
// is one field, even when it is empty, so the result has at least one.
std::vector<std::string> SplitFields(const std::string& value)
{
    std::vector<std::string> fields;
    size_t from = 0;
    for (;;) {
        size_t comma = value.find(',', from);
        if (comma == std::string::npos) {
            fields.push_back(value.substr(from));
            return fields;
        }
        fields.push_back(value.substr(from, comma - from));
        from = comma + 1;
    }
}

// A field past the end of a short line reads as empty, like one that is there but blank.
std::string Field(const std::vector<std::string>& fields, size_t i)
{
    return i < fields.size() ? fields[i] : std::string();
}

// The number at the start of field i, read as atoi does but with fixed results out of range: "12x"
// is 12, "x" and a field not given are 0.
int NumberField(const std::vector<std::string>& fields, size_t i)
{
    if (i >= fields.size())
        return 0;
    const char* p = fields[i].c_str();
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // Held at INT_MAX + 1 so that a long run of digits cannot overflow. One more than INT_MAX
        // is kept because its negative is INT_MIN; a positive one is brought down to INT_MAX at
        // the end.
        if (value > static_cast<int64_t>(INT_MAX) + 1)
            value = static_cast<int64_t>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    return static_cast<int>(value);
}

// Only A to Z change, whatever the locale; bytes above 127 stay as they are.
std::string LowerAscii(std::string s)
{
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// The folder of a path without its trailing backslashes: "C:\a\b.txt" gives "C:\a", "C:b.txt"
// gives "C:" and "b.txt" gives nothing. The colon counts only when there is no backslash.
std::string DirectoryPart(const std::string& path)
{
    size_t cut = path.rfind('\\');
    if (cut == std::string::npos)
        cut = path.find(':');
    std::string directory = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    while (!directory.empty() && directory.back() == '\\')
        directory.pop_back();
    return directory;
}

}  // namespace

// Decodes a member as far as it is good. Each early return leaves whole false and the bytes so far
// in model.bytes, which is what the stream must deliver before it reports damage.
ModelDecoding ModelDecode(const unsigned char* data, size_t size)
{
    ModelDecoding model;
    if (size < static_cast<size_t>(MemberLengthFieldSize))
        return model;
    uint64_t total = LoadU32(data);
    size_t pos = MemberLengthFieldSize;
    unsigned flags = 0;
    std::vector<unsigned char>& out = model.bytes;
    while (out.size() < total) {
        // The 0xFF above the flag bits counts the items: after eight shifts bit 8 is clear and the
        // next flag byte is loaded. A new byte is used without a shift, so its lowest bit
        // describes the first of its eight items.
        flags >>= 1;
        if ((flags & 0x100) == 0) {
            if (pos >= size)
                return model;
            flags = data[pos++] | 0xFF00u;
        }
        if (flags & 1) {
            if (pos >= size)
                return model;
            out.push_back(data[pos++]);
            continue;
        }
        if (pos + 2 > size)
            return model;
        unsigned lo = data[pos];
        unsigned hi = data[pos + 1];
        pos += 2;
        // A match packs distance - 1 in 12 bits and length - 3 in 4: the bytes 05 21 give distance
        // 0x105 + 1 = 262 and length 2 + 3 = 5. Distances run from 1 to 4096, lengths from 3 to
        // 18.
        size_t distance = (lo | (hi & 0x0F) << 8) + 1;
        size_t length = (hi >> 4) + 3;
        // A distance that reaches before the first byte is damage, and nothing of that match is
        // kept.
        if (distance > out.size())
            return model;
        // Copies one byte at a time because a match may overlap its own output: distance 1 and
        // length 5 repeat the last byte five times.
        for (size_t i = 0; i < length; ++i) {
            if (out.size() == total)
                return model;  // the match runs past the length
            out.push_back(out[out.size() - distance]);
        }
    }
    // Input left over after the last item makes the member damaged although all its bytes were
    // decoded; a length of 0 is whole only when nothing follows the field.
    model.whole = pos == size;
    return model;
}

// Splits the input as ReadLine must: "ab\r\ncd" gives a line with stored 2 and consumed 4, then
// one with 2 and 2. No empty line follows a final line end.
std::vector<ModelLine> ModelLines(const unsigned char* data, size_t size)
{
    std::vector<ModelLine> lines;
    size_t pos = 0;
    while (pos < size) {
        size_t start = pos;
        std::string work;
        // A line that fills MaxLineLength ends there without a look at the next byte. If that is
        // '\n', it makes an empty line of its own with stored 0 and consumed 1, and a '\r' taken
        // last stays in the text.
        while (work.size() < static_cast<size_t>(MaxLineLength) && pos < size) {
            char c = static_cast<char>(data[pos++]);
            if (c == '\n') {
                if (!work.empty() && work.back() == '\r')
                    work.pop_back();
                break;
            }
            work.push_back(c);
        }
        ModelLine line;
        // stored also counts the bytes behind a NUL, while text stops at the first one as a Str
        // does.
        line.stored = static_cast<int>(work.size());
        line.text = work.substr(0, work.find('\0'));
        line.consumed = static_cast<int>(pos - start);
        lines.push_back(line);
    }
    return lines;
}

// Finds the header at the front or, in a file that starts with MZ, in its last PackHeaderSize
// bytes. MZ without a header is a valid archive with no members; other bytes without the magic are
// no archive.
ModelArchive ModelPack(const unsigned char* data, size_t size)
{
    ModelArchive model;
    if (size < static_cast<size_t>(PackHeaderSize))
        return model;
    const unsigned char* header = nullptr;
    if (HasPackMagic(data))
        header = data;
    else if (data[0] == 'M' && data[1] == 'Z' && HasPackMagic(data + size - PackHeaderSize))
        header = data + size - PackHeaderSize;
    else if (data[0] != 'M' || data[1] != 'Z')
        return model;
    model.valid = true;
    if (header != nullptr) {
        model.count = static_cast<uint32_t>(header[6] | header[7] << 8);
        model.dirOffset = LoadU32(header + 8);
    } else {
        model.count = 0;
        model.dirOffset = static_cast<uint32_t>(size);
    }
    uint64_t at = model.dirOffset;
    uint32_t read = 0;
    for (; read < model.count; ++read, at += PackEntrySize) {
        // The first entry that does not fit ends the reading, and those before it are kept. A
        // directory offset above INT_MAX gives no entries at all.
        if (model.dirOffset > static_cast<uint32_t>(INT_MAX) || at + PackEntrySize > size)
            break;
        const unsigned char* raw = data + at;
        ModelEntry e;
        e.rawName.assign(reinterpret_cast<const char*>(raw), PackNameSize);
        e.offset = LoadU32(raw + 16);
        e.size = LoadU32(raw + 20);
        // Added in 64 bits: offset 0xFFFFFFFF and size 2 would wrap to 1 in 32 bits and look as if
        // they were inside.
        e.inside = static_cast<uint64_t>(e.offset) + e.size <= size;
        model.entries.push_back(e);
    }
    // With a count of 0 this is true wherever the directory offset points.
    model.directoryWhole = read == model.count;
    return model;
}

// Entries that reach out of the archive are passed over, so a later one with the same name can
// still be found.
int ModelFind(const ModelArchive& archive, const std::string& name)
{
    for (size_t i = 0; i < archive.entries.size(); ++i) {
        const ModelEntry& e = archive.entries[i];
        if (e.inside && NameMatches(e.rawName, name))
            return static_cast<int>(i);
    }
    return -1;
}

// Checks DecompressStream over one member. ReadThrough takes the stream from its start to the end
// or the damage, SeekAround goes on from there, and Close comes after CheckClone, which needs an
// open stream. Later steps run only while result is empty, so the first failure is the one
// reported.
std::string CheckDecoder(const unsigned char* data, size_t size)
{
    if (size > MaxInput)
        return "";
    DecompressStream stream(std::make_unique<MemoryStream>(data, static_cast<int>(size)));
    uint32_t claimed = size >= static_cast<size_t>(MemberLengthFieldSize) ? LoadU32(data) : 0;
    // The length field must be there and fit an int. A length that the data cannot fill still
    // opens, as the damage shows only while reading.
    bool openable = size >= static_cast<size_t>(MemberLengthFieldSize) && claimed <= static_cast<uint32_t>(INT_MAX);
    if (stream.OpenRead() != openable)
        return Fail("OpenRead of %zu bytes claiming %u returned %d", size, claimed, !openable);
    if (!openable) {
        unsigned char byte = 0;
        if (stream.Read(&byte, 1) != 0 || stream.Length() != -1 || stream.Tell() != -1)
            return "a stream that did not open reads or measures";
        return "";
    }
    int total = static_cast<int>(claimed);
    if (stream.Length() != total || stream.Tell() != 0)
        return Fail("opened with length %d at %d, the field says %d", stream.Length(), stream.Tell(), total);
    ModelDecoding model = ModelDecode(data, size);
    Draw draw(data, size);
    int last = 0;
    std::string result = ReadThrough(stream, model, total, draw, last);
    if (result.empty())
        result = SeekAround(stream, model, total, draw);
    if (result.empty())
        result = CheckClone(stream, model);
    if (result.empty() && !stream.Close())
        result = "Close failed";
    if (result.empty() && (!stream.OpenRead() || stream.Tell() != 0))
        result = "the stream does not open again after Close";
    if (result.empty() && model.whole)
        result = CheckRoundTrip(model.bytes);
    return result;
}

// Runs CheckArchive twice with one generator, so the second run goes on with new draws.
std::string CheckPack(const unsigned char* data, size_t size)
{
    if (size > MaxInput)
        return "";
    Draw draw(data, size);
    std::string result = CheckArchive(data, size, draw);
    if (!result.empty())
        return "plain: " + result;
    // The same bytes behind an executable's "MZ": the header then comes from
    // the last 12 bytes, or the archive is empty.
    std::vector<unsigned char> prefixed = {'M', 'Z'};
    // Directory offsets count from the start of the file, MZ included: offset 10 now means the
    // input's byte 8, so an entry covers bytes two places earlier than in the plain run.
    prefixed.insert(prefixed.end(), data, data + size);
    result = CheckArchive(prefixed.data(), prefixed.size(), draw);
    if (!result.empty())
        return "behind MZ: " + result;
    return "";
}

// Reads the manifest a second time with simple string code and holds each entry of the plan
// against its line, in order, with one counter per keyword.
std::string CheckManifest(const unsigned char* data, size_t size)
{
    if (size > MaxInput)
        return "";
    MemoryStream memory(data, static_cast<int>(size));
    InstallPlan plan;
    // Parse must accept whatever the bytes are; lines without a keyword are passed over, as in the
    // loop below.
    if (!plan.Parse(memory))
        return "Parse of a memory block returned false";
    size_t files = 0, links = 0, keys = 0, extensions = 0, created = 0;
    std::vector<std::string> directories;
    for (const ModelLine& line : ModelLines(data, size)) {
        const std::string& text = line.text;
        if (text.empty() || text[0] == ';')
            continue;
        // Only the first '=' separates, so a value may contain more of them.
        size_t equals = text.find('=');
        if (equals == std::string::npos)
            continue;
        std::string keyword = text.substr(0, equals);
        std::string value = text.substr(equals + 1);
        std::vector<std::string> f = SplitFields(value);
        if (keyword == "FILE") {
            // The count is tested before the index is used, since DynArray does not check it.
            if (files >= static_cast<size_t>(plan.files.Count()))
                return Fail("the plan has %d files, the text more", plan.files.Count());
            const FileEntry& e = plan.files[static_cast<int>(files++)];
            if (e.path != Field(f, 0).c_str() || e.packed != NumberField(f, 1))
                return Fail("file %zu is \"%s\",%d; the line says \"%s\"", files - 1, e.path.CStr(), e.packed,
                            value.c_str());
            std::string directory = DirectoryPart(Field(f, 0));
            bool seen = directory.empty();
            // Folders are collected in the order they first appear and keep their first spelling:
            // files in Data and then DATA give one folder, Data.
            for (const std::string& d : directories)
                seen = seen || LowerAscii(d) == LowerAscii(directory);
            if (!seen)
                directories.push_back(directory);
        } else if (keyword == "LINK") {
            if (links >= static_cast<size_t>(plan.links.Count()))
                return Fail("the plan has %d links, the text more", plan.links.Count());
            const LinkEntry& e = plan.links[static_cast<int>(links++)];
            // The two flags are numbers, where anything but 0 means set; fields that a short line
            // leaves out compare as empty or 0.
            if (e.name != Field(f, 0).c_str() || e.pif != (NumberField(f, 1) != 0) ||
                e.desktop != (NumberField(f, 2) != 0) || e.target != Field(f, 3).c_str() ||
                e.arguments != Field(f, 4).c_str() || e.icon != Field(f, 5).c_str() ||
                e.iconIndex != NumberField(f, 6))
                return Fail("link %zu differs from its line \"%s\"", links - 1, value.c_str());
        } else if (keyword == "KEY") {
            if (keys >= static_cast<size_t>(plan.keys.Count()))
                return Fail("the plan has %d keys, the text more", plan.keys.Count());
            // KEY and DIR take the whole value, commas included.
            if (plan.keys[static_cast<int>(keys++)] != value.c_str())
                return Fail("key %zu is not its line's value \"%s\"", keys - 1, value.c_str());
        } else if (keyword == "EXT") {
            if (extensions >= static_cast<size_t>(plan.extensions.Count()))
                return Fail("the plan has %d extensions, the text more", plan.extensions.Count());
            const ExtEntry& e = plan.extensions[static_cast<int>(extensions++)];
            // The defaults depend on how many fields there are, not on whether they are blank:
            // "txt" is described as "txt File", but "txt,,app.exe" has an empty description. The
            // icon file falls back to the opener in the same way.
            std::string description = f.size() > 1 ? f[1] : Field(f, 0) + PRODUCT_FILE_TYPE_SUFFIX;
            std::string iconFile = f.size() > 3 ? f[3] : Field(f, 2);
            if (e.extension != Field(f, 0).c_str() || e.description != description.c_str() ||
                e.opener != Field(f, 2).c_str() || e.iconFile != iconFile.c_str() || e.iconIndex != NumberField(f, 4))
                return Fail("extension %zu differs from its line \"%s\"", extensions - 1, value.c_str());
        } else if (keyword == "DIR") {
            if (created >= static_cast<size_t>(plan.createdDirectories.Count()))
                return Fail("the plan has %d created folders, the text more", plan.createdDirectories.Count());
            if (plan.createdDirectories[static_cast<int>(created++)] != value.c_str())
                return Fail("created folder %zu is not its line's value \"%s\"", created - 1, value.c_str());
        }
    }
    // A plan with more entries than the text gets through the loop above, so the totals are
    // compared at the end.
    if (created != static_cast<size_t>(plan.createdDirectories.Count()))
        return Fail("the plan holds %d created folders, the text %zu", plan.createdDirectories.Count(), created);
    if (files != static_cast<size_t>(plan.files.Count()) || links != static_cast<size_t>(plan.links.Count()) ||
        keys != static_cast<size_t>(plan.keys.Count()) || extensions != static_cast<size_t>(plan.extensions.Count()))
        return Fail("the plan holds %d files, %d links, %d keys, %d extensions; the text %zu, %zu, %zu, %zu",
                    plan.files.Count(), plan.links.Count(), plan.keys.Count(), plan.extensions.Count(), files, links,
                    keys, extensions);
    // This folder comes last and is added without a look at the others, so a manifest with a file
    // in it is expected to list it twice.
    directories.push_back(product::MidiMappingsFolder);
    if (plan.directories.Count() != static_cast<int>(directories.size()))
        return Fail("the plan has %d directories, the files name %zu", plan.directories.Count(), directories.size());
    for (size_t i = 0; i < directories.size(); ++i) {
        if (plan.directories[static_cast<int>(i)] != directories[i].c_str())
            return Fail("directory %zu is \"%s\", not \"%s\"", i, plan.directories[static_cast<int>(i)].CStr(),
                        directories[i].c_str());
    }
    return "";
}

// Reads the input through a plain and a buffered stream and compares each line, its stored count
// and the movement of the position with ModelLines.
std::string CheckReadLine(const unsigned char* data, size_t size)
{
    if (size > MaxInput)
        return "";
    std::vector<ModelLine> model = ModelLines(data, size);
    // The text behind a NUL does not come back in a line, so only input without one can be rebuilt
    // from its lines.
    bool hasNul = memchr(data, 0, size) != nullptr;
    Draw draw(data, size);
    MemoryStream memory(data, static_cast<int>(size));
    // Buffers of 1 to 16 bytes make lines and their two-byte ends fall across refills.
    BufferedStream buffered(std::make_unique<MemoryStream>(data, static_cast<int>(size)), 1 + draw.Below(16));
    Stream* streams[2] = {&memory, &buffered};
    const char* names[2] = {"memory", "buffered"};
    for (int k = 0; k < 2; ++k) {
        Stream& s = *streams[k];
        if (!s.OpenRead())
            return Fail("%s: OpenRead failed", names[k]);
        std::string rebuilt;
        size_t i = 0;
        while (!s.AtEnd()) {
            if (i >= model.size())
                return Fail("%s: more than the %zu lines of the input", names[k], model.size());
            const ModelLine& want = model[i++];
            int before = s.Tell();
            // Starts with other text, so a ReadLine that leaves the string alone, say for an empty
            // line, is noticed.
            Str line("stale");
            int stored = s.ReadLine(line);
            int consumed = s.Tell() - before;
            if (stored != want.stored || consumed != want.consumed || line != want.text.c_str())
                return Fail("%s: line %zu at %d gave %d bytes over %d, not %d over %d", names[k], i - 1, before,
                            stored, consumed, want.stored, want.consumed);
            if (stored > MaxLineLength)
                return Fail("%s: a line of %d bytes", names[k], stored);
            // What the position moved beyond the stored bytes is the line end: 2 for "\r\n", 1 for
            // "\n", 0 for a last line without one or a line cut at MaxLineLength.
            int ending = consumed - stored;
            if (ending < 0 || ending > 2)
                return Fail("%s: a line of %d bytes moved over %d", names[k], stored, consumed);
            rebuilt += line.CStr();
            rebuilt += ending == 2 ? "\r\n" : ending == 1 ? "\n" : "";
        }
        if (i != model.size())
            return Fail("%s: %zu lines read, the input has %zu", names[k], i, model.size());
        if (!hasNul && rebuilt != std::string(reinterpret_cast<const char*>(data), size))
            return Fail("%s: the lines with their ends do not give the input back", names[k]);
        s.Close();
    }
    return "";
}
