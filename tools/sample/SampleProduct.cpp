/*
 * Builds a tree of made-up product files on disk, with a manifest and a licence text beside it.
 * WriteSampleProduct walks the list from SampleFiles, takes the bytes of each file from
 * SampleContent or from a supplied program, and writes them under "files". Each file has its own
 * Rng seeded from its path, so adding or reordering entries leaves the bytes of the others alone
 * as long as the scale stays the same. The generators that take a size n treat it as a target: a
 * format's fixed parts or its last record can make the result larger.
 */
#include "tools/sample/SampleProduct.h"

#include <fstream>
#include <system_error>

namespace {

// Every generator draws from this one PRNG (splitmix64): its output depends on
// nothing but the seed, unlike the standard distributions.
class Rng {
public:
    explicit Rng(uint64_t seed) : state(seed) {}
    // The state moves by a fixed odd step, so it passes through all 2^64 values before repeating;
    // the mixing works on a copy. Unsigned overflow wraps by definition, and the arithmetic relies
    // on it.
    uint64_t Next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1 from exactly one draw, or 0 without a draw when n is 0. The generators
    // depend on the number and order of draws: one extra call shifts all later values in that
    // file.
    uint32_t Below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(Next() % n); }
    // Both ends are included: Between(5, 14) is 5 + Below(10). hi must not be below lo; when they
    // are equal the result is fixed but a draw is still used up.
    int Between(int lo, int hi) { return lo + static_cast<int>(Below(static_cast<uint32_t>(hi - lo + 1))); }

private:
    uint64_t state;
};

// 64-bit FNV-1a: xor first, then multiply. The result seeds both the size and the content of a
// file, so renaming a path changes both.
uint64_t HashText(const std::string& s)
{
    uint64_t h = 0xCBF29CE484222325ull;
    // Reading the bytes as unsigned keeps values from 0x80 up from being sign-extended into the
    // upper bits of h.
    for (unsigned char c : s) {
        h ^= c;
        h *= 0x100000001B3ull;
    }
    return h;
}

// Sine of a 16-bit phase (65536 = one turn) scaled to amplitude, by
// Bhaskara's rational approximation in integers: no libm, so the samples do
// not depend on the platform's floating point.
int Sine(uint32_t phase, int amplitude)
{
    // Only the low 16 bits count, so a caller can keep adding to a 32-bit phase: its wrap at 2^32
    // is a whole number of turns.
    uint32_t p = phase & 0xFFFF;
    // u is the position within the half turn and v is what remains of it, so uv is 0 at both ends
    // and largest in the middle.
    int64_t u = p & 0x7FFF;
    int64_t v = 32768 - u;
    int64_t uv = u * v;
    // At a quarter turn u = v = 16384 and uv = 2^28, so the numerator is amplitude * 2^32 and the
    // denominator 5 * 2^30 - 2^30 = 2^32, which gives exactly amplitude. The denominator is never
    // smaller than that, so it cannot reach zero.
    int64_t s = amplitude * 16 * uv / (5ll * (1ll << 30) - 4 * uv);
    return (p & 0x8000) ? -static_cast<int>(s) : static_cast<int>(s);
}

// Little-endian, low byte first, whatever the byte order of the host. Bits above the low 16 are
// dropped.
void Put16(std::string& out, uint32_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

// Low half first, so 0x01020304 is stored as 04 03 02 01.
void Put32(std::string& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Overwrites four bytes that must already be in out, for a count that is known only after the data
// behind it has been written.
void Set32(std::string& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint8_t Clamp8(int v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Rounds down, so 10 gives 3. It counts up from zero, so its cost grows with the root, which stays
// small for the image sizes used here.
int IntSqrt(uint64_t n)
{
    uint64_t r = 0;
    while ((r + 1) * (r + 1) <= n)
        ++r;
    return static_cast<int>(r);
}

// Every line gets its own line end, the last one included; an empty list gives an empty string.
std::string Crlf(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += line + "\r\n";
    return out;
}

std::string Num(int v)
{
    return std::to_string(v);
}

// Fixed-point value with three decimals, for the text formats.
std::string Fixed(int milli)
{
    // The sign is kept apart because the integer division loses it for small values: -50 has a
    // whole part of 0 and must still come out as "-0.050".
    std::string sign = milli < 0 ? "-" : "";
    int a = milli < 0 ? -milli : milli;
    std::string frac = std::to_string(a % 1000);
    // The remainder needs its leading zeros: for 50 it is "50", and without padding the value
    // would read as 0.50 instead of 0.050.
    while (frac.size() < 3)
        frac = "0" + frac;
    return sign + std::to_string(a / 1000) + "." + frac;
}

const char* const words[] = {
    "scene", "light", "camera", "object", "texture", "surface", "colour", "palette", "frame", "motion",
    "sound", "track", "channel", "mapping", "keyboard", "preset", "editor", "engine", "render", "shadow",
    "mirror", "layer", "sprite", "vector", "curve", "spline", "volume", "tempo", "rhythm", "bright",
    "smooth", "rough", "quick", "slow", "blue", "red", "green", "golden", "silver", "deep",
    "the", "a", "of", "with", "and", "to", "in", "for", "on", "each",
    "every", "new", "old", "real", "time", "clip", "video", "image", "file", "folder",
    "database", "example", "media", "setting", "option", "value", "picture", "animation", "music", "voice",
};
// This is the modulus of the word draws, so adding or removing a word changes nearly all generated
// text, not just the places where that word appears.
constexpr int wordCount = sizeof(words) / sizeof(words[0]);

std::string Sentence(Rng& rng)
{
    std::string s;
    int n = rng.Between(5, 14);
    for (int i = 0; i < n; ++i) {
        std::string w = words[rng.Below(wordCount)];
        // Plain ASCII arithmetic, which needs every entry of words to begin with a lower-case
        // letter.
        if (i == 0)
            w[0] = static_cast<char>(w[0] - 'a' + 'A');
        s += (i ? " " : "") + w;
    }
    return s + ".";
}

// Prose wrapped at about 72 columns, paragraphs apart, until n bytes.
std::string Prose(Rng& rng, size_t n)
{
    std::string out;
    std::string line;
    // The loop ends once out and line together hold n bytes, and the last line end comes on top,
    // so the result is always longer than n. The caller trims it with CutText.
    while (out.size() + line.size() < n) {
        std::string s = Sentence(rng);
        // Lines break only between sentences, so a sentence longer than the limit makes a longer
        // line. The 1 is the joining space.
        if (line.size() + s.size() + 1 > 72) {
            out += line + "\r\n";
            line.clear();
            if (rng.Below(5) == 0)
                out += "\r\n";
        }
        line += (line.empty() ? "" : " ") + s;
    }
    out += line + "\r\n";
    return out;
}

// Keeps the whole lines of text that fit in n bytes (at least the first).
std::string CutText(std::string text, size_t n)
{
    if (text.size() <= n)
        return text;
    // The search starts at n - 2 so that the two bytes of the line end also fit in n. For
    // "ab\r\ncd\r\n" and n = 7 it finds position 2 and keeps the first 4 bytes.
    size_t end = text.rfind("\r\n", n >= 2 ? n - 2 : 0);
    // When the first line alone is longer than n it is kept whole. Text longer than n must
    // therefore contain at least one line end.
    if (end == std::string::npos)
        end = text.find("\r\n");
    text.resize(end + 2);
    return text;
}

std::string BmpHeader(int w, int h, int bits, int paletteColours)
{
    // BMP rows take a multiple of 4 bytes: 5 pixels of 24 bits are 15 bytes, rounded up to 16. The
    // callers pass widths divisible by 4, so they have no padding bytes to write themselves.
    int rowBytes = ((w * bits / 8) + 3) & ~3;
    // The pixels start after the 14-byte file header, the 40-byte info header and 4 bytes for each
    // palette entry.
    uint32_t offset = 54 + 4 * paletteColours;
    uint32_t imageBytes = static_cast<uint32_t>(rowBytes * h);
    std::string out = "BM";
    Put32(out, offset + imageBytes);
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(w));
    Put32(out, static_cast<uint32_t>(h));
    Put16(out, 1);
    Put16(out, static_cast<uint32_t>(bits));
    Put32(out, 0);
    Put32(out, imageBytes);
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, static_cast<uint32_t>(paletteColours));
    Put32(out, 0);
    return out;
}

// A picture with a sky-like gradient, a few discs and a little grain, which
// compresses about as well as a scanned picture does.
std::string Picture(Rng& rng, uint64_t n)
{
    // Aims at a square of 3-byte pixels. For n = 12000 the root of 4000 is 63, cut to w = 60; then
    // h = 11946 / 180 = 66, and the file takes 54 + 66 * 180 = 11934 bytes.
    int w = IntSqrt(n / 3);
    w = w < 8 ? 8 : (w & ~3);
    int h = static_cast<int>((n > 54 ? n - 54 : 0) / (3 * static_cast<uint64_t>(w)));
    // With both minimums the smallest picture is 8 by 8, or 246 bytes, even when n is less.
    if (h < 8)
        h = 8;
    std::string out = BmpHeader(w, h, 24, 0);
    // Braced initialisers are evaluated from left to right, so these draws have a fixed order.
    int top[3] = {rng.Between(0, 255), rng.Between(0, 255), rng.Between(0, 255)};
    int bottom[3] = {rng.Between(0, 255), rng.Between(0, 255), rng.Between(0, 255)};
    struct Disc {
        int x, y, r2, colour[3];
    } discs[4];
    for (Disc& d : discs) {
        d.x = rng.Between(0, w - 1);
        d.y = rng.Between(0, h - 1);
        int r = rng.Between(2, (w < h ? w : h) / 3 + 2);
        // The radius is stored squared, so the test for each pixel needs no square root.
        d.r2 = r * r;
        for (int& c : d.colour)
            c = rng.Between(0, 255);
    }
    out.reserve(out.size() + static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The base colour runs from top to bottom with y, plus 0 to 15 of extra brightness
            // from left to right. That can pass 255, hence the clamping when the bytes are stored.
            int c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = top[k] + (bottom[k] - top[k]) * y / h + (x * 16 / w);
            // There is no early exit, so where discs overlap the last one in the array wins.
            for (const Disc& d : discs) {
                int dx = x - d.x, dy = y - d.y;
                if (dx * dx + dy * dy <= d.r2)
                    for (int k = 0; k < 3; ++k)
                        c[k] = d.colour[k];
            }
            // One draw of -4 to 4 serves all three channels, so the grain changes brightness
            // rather than hue. It is added to the discs as well.
            int grain = static_cast<int>(rng.Below(9)) - 4;
            // BMP stores blue, green, red.
            out += static_cast<char>(Clamp8(c[2] + grain));
            out += static_cast<char>(Clamp8(c[1] + grain));
            out += static_cast<char>(Clamp8(c[0] + grain));
        }
    }
    return out;
}

// Blends linearly between two random colours: entry 0 is exactly a and entry 255 exactly b.
void GradientPalette(Rng& rng, uint8_t rgb[256][3])
{
    int a[3] = {rng.Between(0, 255), rng.Between(0, 255), rng.Between(0, 255)};
    int b[3] = {rng.Between(0, 255), rng.Between(0, 255), rng.Between(0, 255)};
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k)
            rgb[i][k] = Clamp8(a[k] + (b[k] - a[k]) * i / 255);
}

// Wood rings, marble veins or bricks, chosen by the seed.
uint8_t TexturePixel(int style, int x, int y, int w, int h, Rng& rng)
{
    // Drawn before the style is looked at, so each pixel costs one draw in every style.
    int noise = static_cast<int>(rng.Below(17)) - 8;
    switch (style) {
    case 0: {
        // Ellipses around a point a third of the way down. The squared distance over 24 climbs
        // through 64 levels of 4 and then starts again: dx = 24, dy = 0 gives 576 / 24 * 4 = 96,
        // and a new ring begins at 1536.
        int dx = x - w / 2, dy = y - h / 3;
        return Clamp8(((dx * dx + 3 * dy * dy) / 24) % 64 * 4 + noise);
    }
    case 1:
        // A diagonal wave that repeats about every 109 pixels along x, bent by an inner sine of y.
        // The inner sine can be negative; the mask wraps the sum into one turn. The result lies
        // within 128 plus or minus 110 before the noise.
        return Clamp8(128 + Sine(static_cast<uint32_t>((x * 600 + y * 300 + Sine(static_cast<uint32_t>(y * 900), 4000)) & 0xFFFF), 110) + noise);
    default: {
        int row = y / 8;
        // Bricks are 16 by 8 pixels, and odd rows are shifted by half a brick: upright joints fall
        // at x = 0, 16 in row 0 and at x = 8, 24 in row 1.
        int mortar = (y % 8 == 0) || ((x + (row % 2) * 8) % 16 == 0);
        return Clamp8((mortar ? 220 : 90) + noise);
    }
    }
}

std::string Texture(Rng& rng, uint64_t n)
{
    // 1078 is the 54 bytes of headers plus 256 palette entries of 4 bytes. For n = 5000 the root
    // of 3922 is 62, cut to 60, which makes 4678 bytes.
    int side = IntSqrt(n > 1078 ? n - 1078 : 64);
    side = side < 16 ? 16 : (side & ~3);
    std::string out = BmpHeader(side, side, 8, 256);
    uint8_t rgb[256][3];
    GradientPalette(rng, rgb);
    for (int i = 0; i < 256; ++i) {
        // BMP palette entries are blue, green, red and a zero byte, the reverse of the order in
        // rgb.
        out += static_cast<char>(rgb[i][2]);
        out += static_cast<char>(rgb[i][1]);
        out += static_cast<char>(rgb[i][0]);
        out += '\0';
    }
    int style = static_cast<int>(rng.Below(3));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            out += static_cast<char>(TexturePixel(style, x, y, side, side, rng));
    return out;
}

std::string WjzPicture(Rng& rng, uint64_t n)
{
    int w = rng.Between(64, 160) & ~3;
    std::string out = "BLZ1";
    Put16(out, static_cast<uint32_t>(w));
    // The height is not known yet, so its place is remembered and filled in after the rows.
    size_t heightAt = out.size();
    Put16(out, 0);
    uint8_t rgb[256][3];
    GradientPalette(rng, rgb);
    for (int i = 0; i < 256; ++i)
        out.append(reinterpret_cast<const char*>(rgb[i]), 3);
    // Rows of (count, index) runs, ending with a zero count.
    int h = 0;
    // The size is tested only between rows, so the last row is always complete and may run past n.
    // The other limit keeps h within its 16-bit field.
    while (out.size() + 2 < n && h < 0xFFFF) {
        int x = 0;
        while (x < w) {
            // A run is never zero, so the zero count that ends a row cannot be mistaken for one.
            int run = rng.Between(1, 24);
            // The last run is cut so that the counts of a row add up to exactly w.
            if (x + run > w)
                run = w - x;
            out += static_cast<char>(run);
            out += static_cast<char>((h * 2 + x + static_cast<int>(rng.Below(12))) & 0xFF);
            x += run;
        }
        out += '\0';
        ++h;
    }
    out[heightAt] = static_cast<char>(h & 0xFF);
    out[heightAt + 1] = static_cast<char>(h >> 8);
    return out;
}

// A RIFF palette: always 256 colours, whatever the size setting.
std::string Palette(Rng& rng)
{
    uint8_t rgb[256][3];
    GradientPalette(rng, rgb);
    std::string out = "RIFF";
    // The RIFF size leaves out its own 8 bytes: form type 4, chunk header 8, version and count 4,
    // entries 1024. The whole file is therefore 1048 bytes.
    Put32(out, 4 + 8 + 4 + 256 * 4);
    out += "PAL data";
    Put32(out, 4 + 256 * 4);
    Put16(out, 0x0300);
    Put16(out, 256);
    for (int i = 0; i < 256; ++i) {
        out.append(reinterpret_cast<const char*>(rgb[i]), 3);
        out += '\0';
    }
    return out;
}

// A key frame followed by delta frames, each repainting a moving square.
std::string Frames(Rng& rng, uint64_t n, const char* magic, int w, int h)
{
    std::string out = magic;
    Put16(out, static_cast<uint32_t>(w));
    Put16(out, static_cast<uint32_t>(h));
    // The frame count is filled in at the end; the palette and the full key frame that follow are
    // written even if n is smaller than they are.
    size_t framesAt = out.size();
    Put16(out, 0);
    uint8_t rgb[256][3];
    GradientPalette(rng, rgb);
    for (int i = 0; i < 256; ++i)
        out.append(reinterpret_cast<const char*>(rgb[i]), 3);
    int style = static_cast<int>(rng.Below(3));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out += static_cast<char>(TexturePixel(style, x, y, w, h, rng));
    int frames = 1;
    int side = h / 4;
    // The count includes the key frame and must fit in 16 bits. A 64 by 48 animation grows by 2 +
    // 12 * 18 = 218 bytes with each delta frame.
    while (out.size() < n && frames < 0xFFFF) {
        // The remainders keep the square inside the picture, which needs w and h to be larger than
        // side.
        int px = (frames * 3) % (w - side), py = (frames * 2) % (h - side);
        // One span per row of the square: offset, length, pixels.
        Put16(out, static_cast<uint32_t>(side));
        for (int row = 0; row < side; ++row) {
            // The offset counts pixels from the start of the picture. In a 64 by 48 animation,
            // frame 1 has px = 3 and py = 2, so its first span starts at 2 * 64 + 3 = 131.
            Put32(out, static_cast<uint32_t>((py + row) * w + px));
            Put16(out, static_cast<uint32_t>(side));
            for (int i = 0; i < side; ++i)
                out += static_cast<char>((frames + i + row + static_cast<int>(rng.Below(4))) & 0xFF);
        }
        ++frames;
    }
    out[framesAt] = static_cast<char>(frames & 0xFF);
    out[framesAt + 1] = static_cast<char>(frames >> 8);
    return out;
}

// 16-bit PCM at 22,050 Hz: a few notes with a decaying envelope and a little
// noise.
std::string Sound(Rng& rng, uint64_t n)
{
    int channels = rng.Below(3) == 0 ? 2 : 1;
    const uint32_t rate = 22050;
    // 44 bytes go to the headers, and a frame is one 16-bit sample for each channel. At least 64
    // frames are written, so a tiny n still gives some sound.
    uint32_t frames = static_cast<uint32_t>((n > 44 ? n - 44 : 0) / (2 * channels));
    if (frames < 64)
        frames = 64;
    uint32_t dataBytes = frames * 2 * channels;
    std::string out = "RIFF";
    // The RIFF size is the 44 header bytes less the first 8, plus the data. The data length is
    // always even, so no padding byte is needed.
    Put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, static_cast<uint32_t>(channels));
    Put32(out, rate);
    Put32(out, rate * 2 * channels);
    Put16(out, static_cast<uint32_t>(2 * channels));
    Put16(out, 16);
    out += "data";
    Put32(out, dataBytes);
    out.reserve(out.size() + dataBytes);
    // Between an eighth and half of a second, the same for all the notes of one file.
    uint32_t noteLength = rate / static_cast<uint32_t>(rng.Between(2, 8));
    uint32_t step = 0, overtone = 0, phase = 0, phase2 = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        uint32_t inNote = i % noteLength;
        if (inNote == 0) {
            // Roughly 110 Hz to 880 Hz: step = f * 65536 / rate.
            step = static_cast<uint32_t>(rng.Between(327, 2615));
            // About an octave above the note. The small random offset puts it slightly out of
            // tune, so the two waves drift against each other.
            overtone = step * 2 + static_cast<uint32_t>(rng.Below(7));
        }
        // Falls in a straight line from 9000 to just above 1000, then jumps back when the next
        // note starts.
        int envelope = 9000 - static_cast<int>(static_cast<uint64_t>(inNote) * 8000 / noteLength);
        // The phases are not reset at a new note, so the wave goes on from where it was.
        phase += step;
        phase2 += overtone;
        // The largest possible sum is 9000 + 2250 + 32 = 11282, well inside 16 bits, so no
        // clamping is needed.
        int sample = Sine(phase, envelope) + Sine(phase2, envelope / 4) + static_cast<int>(rng.Below(65)) - 32;
        // Both channels share one sample, the second at three quarters of the level, so stereo
        // uses no more draws than mono.
        for (int c = 0; c < channels; ++c)
            Put16(out, static_cast<uint32_t>(static_cast<int16_t>(c ? sample * 3 / 4 : sample)) & 0xFFFF);
    }
    return out;
}

void PutVarLen(std::string& out, uint32_t v)
{
    // Five groups of seven bits hold any 32-bit value. The loop below runs at least once, so zero
    // still gives one byte.
    uint8_t bytes[5];
    int count = 0;
    do {
        bytes[count++] = static_cast<uint8_t>(v & 0x7F);
        v >>= 7;
    } while (v != 0);
    // The groups were collected lowest first and go out in reverse, with the top bit set on all
    // but the last. 192 splits into 0x40 and 0x01 and is written as 81 40.
    while (count-- > 0)
        out += static_cast<char>(bytes[count] | (count ? 0x80 : 0));
}

std::string Music(Rng& rng, uint64_t n)
{
    std::string track;
    // Each event in a track needs a delta time before it, even this first one at time zero.
    track += '\0';
    track += "\xFF\x51\x03\x07\xA1\x20";
    int root = rng.Between(48, 60);
    static const int scale[] = {0, 2, 4, 5, 7, 9, 11, 12};
    // The 30 allows for 22 bytes of chunk headers and the 4-byte end event, so for ordinary sizes
    // the file ends within a few bytes of n.
    while (track.size() + 30 < n) {
        int note = root + scale[rng.Below(8)];
        int velocity = rng.Between(60, 110);
        // The header sets 96 ticks to a quarter note, so pauses last 0 to 3 sixteenths and notes
        // from an eighth to a half. Each note is ended before the next begins.
        PutVarLen(track, rng.Below(4) * 24);
        track += static_cast<char>(0x90);
        track += static_cast<char>(note);
        track += static_cast<char>(velocity);
        PutVarLen(track, static_cast<uint32_t>(rng.Between(1, 4) * 48));
        track += static_cast<char>(0x80);
        track += static_cast<char>(note);
        track += '\x40';
    }
    // The explicit length matters: a plain C string would stop at the first zero byte. The same
    // goes for the header below.
    track += std::string("\0\xFF\x2F\0", 4);
    std::string out = "MThd";
    out += std::string("\0\0\0\x06\0\0\0\x01\0\x60", 10);
    out += "MTrk";
    // MIDI lengths are big-endian, so Put32 cannot be used here.
    out += static_cast<char>((track.size() >> 24) & 0xFF);
    out += static_cast<char>((track.size() >> 16) & 0xFF);
    out += static_cast<char>((track.size() >> 8) & 0xFF);
    out += static_cast<char>(track.size() & 0xFF);
    return out + track;
}

std::string Object(Rng& rng, uint64_t n, const std::string& name)
{
    std::vector<std::string> lines = {"# M3D object", "OBJECT " + name, "UNITS mm"};
    int vertices = 0;
    // The body is built first because the header lines in front of it state the number of
    // vertices.
    std::string body;
    // The 200 bytes leave room for the header lines, the last vertex with its face, and END.
    while (body.size() + 200 < n) {
        int x = rng.Between(-50000, 50000), y = rng.Between(-50000, 50000), z = rng.Between(-50000, 50000);
        body += "V " + Fixed(x) + " " + Fixed(y) + " " + Fixed(z) + "\r\n";
        ++vertices;
        // A face joins the three newest vertices, counted from zero: after the third vertex it can
        // be "F 0 1 2". It thus never refers to a vertex that has not been listed yet.
        if (vertices >= 3 && rng.Below(2) == 0)
            body += "F " + Num(vertices - 3) + " " + Num(vertices - 2) + " " + Num(vertices - 1) + "\r\n";
    }
    lines.push_back("VERTICES " + Num(vertices));
    return Crlf(lines) + body + "END\r\n";
}

std::string Preset(Rng& rng, uint64_t n, const std::string& name)
{
    static const char* const keys[] = {"Speed", "Depth", "Brightness", "Contrast", "Volume", "Tempo", "Blur", "Trail"};
    std::string out;
    int section = 1;
    while (out.size() < n) {
        out += "[" + name + " " + Num(section++) + "]\r\n";
        for (const char* key : keys)
            out += std::string(key) + "=" + Num(rng.Between(0, 255)) + "\r\n";
        out += "Palette=" + std::string(words[rng.Below(wordCount)]) + ".PAL\r\n\r\n";
    }
    // The loop stops only after a full section, so the cut usually leaves the last section with
    // some of its keys gone.
    return CutText(out, static_cast<size_t>(n));
}

// clip names the real-time clip that the map starts, for the map that the
// real-time video link plays.
std::string KeyMap(Rng& rng, uint64_t n, const char* clip)
{
    static const char* const notes[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    std::string out = "[Keyboard]\r\n";
    // The start key named here is the first one listed below, since key counts from 0.
    if (clip != nullptr)
        out += std::string("Clip=") + clip + "\r\nStart=KEY0\r\n";
    int key = 0;
    while (out.size() < n) {
        // Note 60 becomes "C5": 60 % 12 = 0 selects the name and 60 / 12 = 5 is the octave.
        int note = rng.Between(24, 96);
        // Key numbers start again at 0 after 127, so a long map lists the same key more than once.
        out += "KEY" + Num(key++ % 128) + "=" + notes[note % 12] + Num(note / 12) + "," + Num(rng.Between(40, 127)) +
               "," + Num(rng.Between(1, 16)) + "\r\n";
    }
    return CutText(out, static_cast<size_t>(n));
}

std::string DatabaseFile(Rng& rng, uint64_t n)
{
    std::string out = "QVXDB\x1A";
    Put16(out, 0x0102);
    size_t countAt = out.size();
    Put32(out, 0);
    uint32_t records = 0;
    while (out.size() < n) {
        std::string name = std::string(words[rng.Below(wordCount)]) + " " + words[rng.Below(wordCount)];
        // The length covers the name and the four 32-bit fields but not itself, so a reader gets
        // the name's size by subtracting 16.
        Put16(out, static_cast<uint32_t>(name.size() + 16));
        out += name;
        Put32(out, records);
        Put32(out, static_cast<uint32_t>(rng.Below(100000)));
        Put32(out, static_cast<uint32_t>(rng.Next()));
        Put32(out, static_cast<uint32_t>(rng.Below(16)));
        ++records;
    }
    // The number of records depends on the drawn names, so it can be stored only now.
    Set32(out, countAt, records);
    return out;
}

// Packets of an MPEG program stream. The payload is as dense as real video.
std::string Mpeg(Rng& rng, uint64_t n)
{
    std::string out;
    uint32_t pack = 0;
    // Each pass adds 18 bytes of headers and 2020 of payload, so the file stays within n once it
    // has more than one pack. The second test ensures at least one pack.
    while (out.size() + 2048 <= n || out.empty()) {
        out += std::string("\0\0\x01\xBA", 4);
        Put32(out, 0x21000100 + pack * 2);
        Put32(out, 0x0180F901);
        out += std::string("\0\0\x01\xE0", 4);
        const uint32_t payload = 2020;
        // The packet length is high byte first, as MPEG requires, unlike the little-endian formats
        // above.
        out += static_cast<char>(payload >> 8);
        out += static_cast<char>(payload & 0xFF);
        for (uint32_t i = 0; i < payload; i += 8) {
            // One draw fills 8 bytes. As 2020 is not a multiple of 8, the last draw of a packet
            // fills only 4. Setting the lowest bit makes each byte non-zero, so the 00 00 01
            // prefix cannot form.
            uint64_t r = rng.Next();
            // Keep start-code prefixes out of the payload.
            for (uint32_t k = 0; k < 8 && i + k < payload; ++k)
                out += static_cast<char>(((r >> (8 * k)) & 0xFF) | 0x01);
        }
        ++pack;
    }
    out += std::string("\0\0\x01\xB9", 4);
    return out;
}

std::string WebPage(Rng& rng, uint64_t n)
{
    std::string out =
        "<HTML>\r\n<HEAD>\r\n<TITLE>Quorvex by Brenlo</TITLE>\r\n</HEAD>\r\n"
        "<BODY BGCOLOR=\"#000000\" TEXT=\"#FFFFFF\" LINK=\"#FFCC00\">\r\n"
        "<H1>Quorvex</H1>\r\n<P>The multimedia authoring product of Brenlo.</P>\r\n"
        "<P><A HREF=\"http://www.example.com/\">www.example.com</A></P>\r\n";
    // The 40 bytes leave room for the closing tags, but a paragraph is never split, so the page
    // can end somewhat above n.
    while (out.size() + 40 < n)
        out += "<P>" + Sentence(rng) + " " + Sentence(rng) + "</P>\r\n";
    return out + "</BODY>\r\n</HTML>\r\n";
}

// Stands for a program when none was supplied: an "MZ" file of the right
// size that says what it is. It does not run.
std::string ProgramPlaceholder(Rng& rng, uint64_t n, const std::string& name)
{
    std::string out = "MZ";
    out.resize(64, '\0');
    out += "Placeholder for " + name + ": build the stand-in programs to get a real one.\r\n";
    // About three quarters of the bytes are zero, so the file compresses well. One or two draws
    // are made for each byte.
    while (out.size() < n)
        out += static_cast<char>(rng.Below(4) == 0 ? rng.Below(256) : 0);
    return out;
}

// The file name without directories and its last extension: "Samples\\Objects\\CUBE01.M3D" gives
// "CUBE01".
std::string Leaf(const std::string& path)
{
    size_t slash = path.rfind('\\');
    std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = leaf.rfind('.');
    return dot == std::string::npos ? leaf : leaf.substr(0, dot);
}

// The file list: 2 programs, 19 files in Test, 317 in Samples, 181 in
// Database, the two clips and the web page; 17 parent directories.
std::vector<SampleFile> MakeFileList()
{
    std::vector<SampleFile> files;
    // The size comes from the path alone, not from the place in the list. Where lo equals hi the
    // size is fixed.
    auto add = [&files](const std::string& path, bool packed, SampleKind kind, int lo, int hi) {
        Rng rng(HashText(path));
        files.push_back({path, packed, kind, static_cast<uint32_t>(rng.Between(lo, hi))});
    };
    auto series = [&add](const std::string& dir, std::vector<const char*> stems, int perStem, const char* ext, SampleKind kind,
                         int lo, int hi) {
        // The number is the outer loop, so the list runs through all stems with 01 before it comes
        // to 02.
        for (int i = 1; i <= perStem; ++i)
            for (const char* stem : stems) {
                // Two digits keep the names in numeric order when sorted as text.
                std::string number = (i < 10 ? "0" : "") + Num(i);
                add(dir + "\\" + stem + number + ext, false, kind, lo, hi);
            }
    };

    add("QUORVEX.EXE", true, SampleKind::Program, 61440, 61440);
    add("Editor.exe", true, SampleKind::Program, 53248, 53248);

    for (const char* name : {"DAMIER", "GRADIENT", "COLORS", "STRIPES", "TARGET"})
        add(std::string("Test\\Images\\") + name + ".BMP", false, SampleKind::Picture, 8000, 30000);
    add("Test\\Images\\LOGO.BLZ", false, SampleKind::WjzPicture, 6000, 12000);
    add("Test\\Images\\SPRITE.BLZ", false, SampleKind::WjzPicture, 3000, 8000);
    add("Test\\Images\\TEST.PAL", false, SampleKind::Palette, 0, 0);
    for (const char* name : {"BEEP", "SWEEP", "CHORD", "NOISE", "CLICK"})
        add(std::string("Test\\Sounds\\") + name + ".WAV", false, SampleKind::Sound, 4000, 20000);
    add("Test\\Scenes\\TEST.EDI", false, SampleKind::Database, 3000, 9000);
    add("Test\\Scenes\\TEST.KYB", false, SampleKind::Keyboard, 1000, 3000);
    add("Test\\Scenes\\CUBE.M3D", false, SampleKind::Object, 1000, 3000);
    add("Test\\Scenes\\SPHERE.M3D", false, SampleKind::Object, 3000, 8000);
    add("Test\\Scenes\\DEFAULT.SET", false, SampleKind::Preset, 500, 1500);
    add("Test\\Scenes\\SPIN.ALZ", false, SampleKind::Animation, 8000, 16000);

    series("Samples\\Pictures", {"SUNSET", "FOREST", "OCEAN", "CITY", "DESERT", "RIVER", "FLOWER", "CASTLE", "GARDEN", "ISLAND"},
           7, ".BMP", SampleKind::Picture, 12000, 36000);
    series("Samples\\Textures", {"MARBLE", "WOOD", "STONE", "METAL", "BRICK", "GRASS"}, 10, ".BMP", SampleKind::Texture,
           5000, 17000);
    series("Samples\\Sounds", {"DRUM", "BASS", "PIANO", "FLUTE", "STRING", "VOICE", "BELL", "ORGAN", "HARP", "GUITAR", "SYNTH"},
           5, ".WAV", SampleKind::Sound, 10000, 40000);
    series("Samples\\Objects", {"CUBE", "SPHERE", "TORUS", "CONE", "PLANE", "TEAPOT", "STAR", "RING", "ARCH", "PRISM"}, 5,
           ".M3D", SampleKind::Object, 2000, 8000);
    series("Samples\\Animations", {"SPIN", "FADE", "WAVE", "BOUNCE", "FLASH", "ZOOM", "MORPH", "ORBIT"}, 5, ".ALZ",
           SampleKind::Animation, 8000, 24000);
    series("Samples\\Palettes", {"WARM", "COLD", "GREY", "FIRE", "SEA", "EARTH", "NIGHT"}, 6, ".PAL", SampleKind::Palette, 0,
           0);

    add("Database\\Database.kyb", false, SampleKind::Keyboard, 2000, 4000);
    add("Database\\QUORVEX.DMO", false, SampleKind::RealTimeClip, 700000, 700000);
    for (const char* name : {"MAIN", "SCENES", "OBJECTS", "SOUNDS", "IMAGES", "INDEX"})
        add(std::string("Database\\") + name + ".EDI", false, SampleKind::Database, 6000, 20000);
    add("Database\\README.TXT", false, SampleKind::ReadMe, 2000, 4000);
    series("Database\\Scenes", {"SCENE"}, 24, ".EDI", SampleKind::Database, 4000, 20000);
    series("Database\\Presets", {"WARM", "COLD", "FAST", "SLOW", "SOFT", "HARD"}, 5, ".SET", SampleKind::Preset, 500, 2000);
    series("Database\\Objects", {"CHAIR", "TABLE", "LAMP", "DOOR"}, 7, ".M3D", SampleKind::Object, 2000, 8000);
    series("Database\\Images", {"BACK", "LOGO"}, 13, ".BMP", SampleKind::Picture, 10000, 30000);
    series("Database\\Sounds", {"INTRO", "LOOP"}, 11, ".WAV", SampleKind::Sound, 10000, 40000);
    series("Database\\Music", {"THEME", "SONG", "JINGLE", "DANCE"}, 5, ".MID", SampleKind::Music, 2000, 8000);
    series("Database\\Keyboards", {"PIANO", "DRUMS"}, 11, ".KYB", SampleKind::Keyboard, 1000, 3000);

    add("QUORVEX.MPG", false, SampleKind::MpegClip, 1200000, 1200000);
    add("QUORVEX.HTM", true, SampleKind::WebPage, 6000, 6000);
    return files;
}

// The compiler joins adjacent literals, so an entry ends only at a comma: each numbered paragraph
// is one long line of the text. A lost comma would merge two paragraphs.
const char* const licenceLines[] = {
    "QUORVEX SOFTWARE LICENSE AGREEMENT",
    "",
    "Please read this agreement carefully before you install the Quorvex. By choosing Yes below and installing the "
    "software you agree to be bound by the terms of this agreement. If you do not agree to them, choose No and cancel "
    "the installation; nothing will be copied to your computer.",
    "",
    "1. GRANT OF LICENSE. Brenlo grants you the right to install and use one copy of the Quorvex, its engine, its "
    "editor and the example files that come with it, on one computer at a time. You may make one copy of the "
    "software for backup purposes only.",
    "",
    "2. COPYRIGHT. The software, the example database, the pictures, the sounds, the video clips and the printed "
    "material are owned by Brenlo and are protected by copyright laws and international treaty provisions. You must "
    "treat the software like any other copyrighted material.",
    "",
    "3. RESTRICTIONS. You may not rent, lease or lend the software. You may not reverse engineer, decompile or "
    "disassemble the engine or the editor, except and only to the extent that such activity is expressly permitted "
    "by applicable law notwithstanding this limitation.",
    "",
    "4. YOUR WORKS. The scenes, animations and databases that you create with the Quorvex are yours. You may "
    "distribute them, together with the example media files they use, provided that the engine itself is not "
    "distributed with them other than as an unmodified copy of the Quorvex runtime. You may not sell the example "
    "media files on their own, nor put them in a collection of pictures, sounds or objects of your own.",
    "",
    "5. TRANSFER. You may transfer the software and this agreement to another party once, if the other party agrees "
    "to the terms of this agreement and you keep no copy of the software, whether installed or not.",
    "",
    "6. TERMINATION. This license ends automatically if you fail to comply with any of its terms. You must then "
    "destroy all copies of the software, including its example files and any backup copy.",
    "",
    "7. LIMITED WARRANTY. Brenlo warrants that the compact disc on which the software is distributed is free from "
    "defects in materials and workmanship for a period of ninety days from the date of purchase. Your only remedy is "
    "the replacement of a defective disc returned with a copy of your receipt. This warranty is void if the disc "
    "has been damaged by accident, abuse or misapplication.",
    "",
    "8. NO OTHER WARRANTIES. Except for the warranty above, the software is provided as is, without warranty of any "
    "kind, either express or implied, including but not limited to the implied warranties of merchantability and "
    "fitness for a particular purpose. The entire risk as to the results and performance of the software is with you.",
    "",
    "9. LIMITATION OF LIABILITY. In no event shall Brenlo or its suppliers be liable for any damages whatsoever, "
    "including lost profits, lost data or business interruption, arising out of the use of or inability to use the "
    "software, even if Brenlo has been advised of the possibility of such damages.",
    "",
    "10. ENTIRE AGREEMENT. This agreement is the entire agreement between you and Brenlo about the software and "
    "supersedes any prior communication. If any part of it is found void, the rest of it remains in effect.",
    "",
    "11. UPDATES. Brenlo may publish updates of the engine, of the editor and of the example files. An update "
    "replaces the part of the software that it updates and is covered by this agreement, unless it comes with an "
    "agreement of its own, in which case that agreement applies to the update.",
    "",
    "12. GOVERNING LAW. This agreement is governed by the laws of the country in which you bought the software. "
    "Nothing in it limits the rights that you have as a consumer under the law of that country.",
    "",
    "Thank you for choosing the Quorvex. We hope you will enjoy creating your scenes with it.",
    "",
    "Should you have any question concerning this agreement, please write to Brenlo or visit www.example.com.",
    "",
    "Brenlo, 1998. All rights reserved.",
};

}  // namespace

const std::vector<SampleFile>& SampleFiles()
{
    // Built on the first call and kept until the program ends, so callers can hold the reference
    // and all of them see the same order.
    static const std::vector<SampleFile> files = MakeFileList();
    return files;
}

std::string SampleManifest()
{
    std::vector<std::string> lines;
    // The packed flag goes no further than this line: WriteSampleProduct writes packed files as
    // they are.
    for (const SampleFile& f : SampleFiles())
        lines.push_back("FILE=" + f.path + (f.packed ? ",1" : ",0"));
    for (const char* key : {"PATH", "MENU", "GLOBAL", "TSIZE", "ANIM", "IMAGE", "TEXTURE", "3DOBJECT", "BPATH",
                            "DBP0", "DBP1", "DBP2", "DBP3", "QVXOPTION", "SAVE", "AUDIO", "DISPLAY", "INPUT",
                            "KEYBOARD", "MIDIDEVICE", "MIDIMAPPING", "MIXER", "MUSIC", "OPTIONS", "OUTPUT", "SOUND",
                            "VIDEO"})
        lines.push_back(std::string("KEY=") + key);
    for (const char* ext : {"EDI,Quorvex database,Editor.exe", "KYB,Quorvex keyboard,Editor.exe",
                            "ALZ,WJZ animation,,Uninstall.exe,6", "BLZ,WJZ picture,,Uninstall.exe,3",
                            "M3D,M3D object,,Uninstall.exe,4", "PAL,256 colors palette,,Uninstall.exe,5",
                            "SET,Quorvex preset,,Uninstall.exe,2", "QMM,Quorvex MIDI mapping,,QUORVEX.EXE,5"})
        lines.push_back(std::string("EXT=") + ext);
    // The -play link names the one keyboard map that SampleContent gives a Clip entry. Renaming
    // that map means changing the file list, the comparison in SampleContent and this link
    // together.
    for (const char* link : {"Quorvex Editor,,,Editor.exe,,,0", "Quorvex Engine,,,QUORVEX.EXE,,,0",
                             "Real Time Video,,,QUORVEX.EXE,-play Database\\Database.kyb,,0",
                             "MPEG Video,,,QUORVEX.MPG,,,0", "Uninstall Quorvex,,,Uninstall.exe,,,1",
                             "www.example.com,,,QUORVEX.HTM,,,0", "Quorvex,,1,Editor.exe,,,0"})
        lines.push_back(std::string("LINK=") + link);
    return Crlf(lines);
}

std::string SampleLicence()
{
    return Crlf(std::vector<std::string>(std::begin(licenceLines), std::end(licenceLines)));
}

std::string SampleContent(const SampleFile& file, uint64_t scaleNum, uint64_t scaleDen)
{
    // The constant gives the content a different seed from the one used for the size in
    // MakeFileList; otherwise its first draw would be the very one that chose the size.
    Rng rng(HashText(file.path) ^ 0x5157524558ull);
    // Multiplying before dividing keeps the precision: a base of 20000 scaled by 10485760 /
    // 5242880 gives 40000. A zero denominator means no scaling.
    uint64_t n = scaleDen == 0 ? file.baseSize : file.baseSize * scaleNum / scaleDen;
    switch (file.kind) {
    case SampleKind::Program:
        return ProgramPlaceholder(rng, n, Leaf(file.path));
    case SampleKind::Picture:
        return Picture(rng, n);
    case SampleKind::Texture:
        return Texture(rng, n);
    case SampleKind::WjzPicture:
        return WjzPicture(rng, n);
    case SampleKind::Palette:
        return Palette(rng);
    case SampleKind::Animation:
        return Frames(rng, n, "ALZ1", 64, 48);
    case SampleKind::Sound:
        return Sound(rng, n);
    case SampleKind::Music:
        return Music(rng, n);
    case SampleKind::Object:
        return Object(rng, n, Leaf(file.path));
    case SampleKind::Preset:
        return Preset(rng, n, Leaf(file.path));
    case SampleKind::Keyboard:
        // The path is compared exactly, including case, so it must match the entry in
        // MakeFileList.
        return KeyMap(rng, n, file.path == "Database\\Database.kyb" ? "QUORVEX.DMO" : nullptr);
    case SampleKind::Database:
        return DatabaseFile(rng, n);
    case SampleKind::ReadMe:
        // The heading is added before the cut, so it counts towards n.
        return CutText("Quorvex example database\r\n\r\n" + Prose(rng, static_cast<size_t>(n)), static_cast<size_t>(n));
    case SampleKind::RealTimeClip:
        return Frames(rng, n, "QDMO", 160, 120);
    case SampleKind::MpegClip:
        return Mpeg(rng, n);
    case SampleKind::WebPage:
        return WebPage(rng, n);
    }
    return std::string();
}

std::filesystem::path SamplePath(const std::filesystem::path& root, const std::string& manifestPath)
{
    std::filesystem::path p = root;
    size_t from = 0;
    while (true) {
        size_t slash = manifestPath.find('\\', from);
        // Appending piece by piece lets the path class put in the platform's own separator;
        // elsewhere than on Windows a backslash would be an ordinary character of one long file
        // name.
        p /= manifestPath.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        if (slash == std::string::npos)
            return p;
        from = slash + 1;
    }
}

namespace {

bool WriteBytes(const std::filesystem::path& path, const std::string& bytes, std::string& error)
{
    std::error_code ec;
    // The error code is not examined, because a missing directory makes the open fail and the
    // check below reports that.
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing first flushes the buffer, so the test that follows also catches an error that shows
    // only at that point, such as a full disk.
    out.close();
    if (!out) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

bool ReadBytes(const std::string& path, std::string& bytes, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    // Only a failed open is an error here; an empty file gives empty bytes and success.
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

bool WriteSampleProduct(const std::filesystem::path& outDir, const SampleOptions& options, std::string& error)
{
    uint64_t defaultTotal = 0;
    for (const SampleFile& f : SampleFiles())
        defaultTotal += f.baseSize;
    // The scale is the wanted size in bytes over the sum of the base sizes, or 1 / 1 when no size
    // is given. The result is approximate, because palettes and the minimum sizes do not follow
    // the scale.
    uint64_t num = options.sizeMb > 0 ? static_cast<uint64_t>(options.sizeMb) << 20 : 1;
    uint64_t den = options.sizeMb > 0 ? defaultTotal : 1;

    std::filesystem::path root = outDir / "files";
    for (const SampleFile& f : SampleFiles()) {
        std::string bytes;
        // The literal makes the whole expression a temporary string, which the reference keeps
        // alive for the rest of the loop body. It is empty for all files but the two programs.
        const std::string& standIn = f.path == "QUORVEX.EXE" ? options.engine : f.path == "Editor.exe" ? options.editor : "";
        if (!standIn.empty()) {
            // A supplied program is copied unchanged, so the scale does not affect it.
            if (!ReadBytes(standIn, bytes, error))
                return false;
        } else {
            bytes = SampleContent(f, num, den);
        }
        // The first failure ends the run with error set by the helper; files already written stay
        // on disk.
        if (!WriteBytes(SamplePath(root, f.path), bytes, error))
            return false;
    }
    // The manifest and the licence come last, so the manifest appears only after every file it
    // lists has been written.
    return WriteBytes(outDir / "manifest.txt", SampleManifest(), error) &&
           WriteBytes(outDir / "licence.txt", SampleLicence(), error);
}
