// Texture signatures: the high-pass pattern against a hand-computed impulse, the percentiles, the twin
// score over images made here, and the store records read and written against Python's struct module.
#include "frelk/wexor/grass/textures/GrassTextureSignature.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/app/support/PythonOracle.h"
#include "tests/frelk/wexor/grass/textures/support/GrassSignatureStoreFuzzDriver.h"
#include "tests/frelk/wexor/grass/textures/support/GrassTextureImages.h"

namespace Frelk::Wexor {
namespace {

using namespace GrassTextureImages;

// Reduces images to signatures, scores pairs of them as possible twins and stores them as
// fixed-size records. The first tests feed small made-up images, or patterns written by hand, to
// the signature and score functions and compare them with values worked out on paper. The store
// tests then pass records between C++ and Python scripts in both directions, so the layout is
// checked by a second implementation. The last test runs the fuzz driver's check over a few whole
// and damaged inputs.
GrassTextureSignature SignatureOf(const Image& image) {
    return ComputeGrassTextureSignature(image.width, image.height, image.rgba);
}

std::int8_t PatternAt(const GrassTextureSignature& signature, int row, int column) {
    // The 64 is added before the remainder because % keeps a negative sign in C++: row -1 becomes
    // 63 instead of an index before the array. Offsets down to -64 work.
    return signature.pattern[((row + 64) % 64) * 64 + (column + 64) % 64];
}

// One white texel at (0, 0) of a black 64 × 64 image. The blur (five-tap means along rows then columns,
// twice) spreads it as the triangle 1 2 3 4 5 4 3 2 1 / 25 per axis, wrapping round the edges: the
// high-pass is 255 − 255 / 25 at the texel and −255 × t(dx) × t(dy) elsewhere, scaled by 127 / 244.8.
TEST(GrassTextureSignatureTest, AnImpulseBlursAsATriangleThatWrapsRoundTheEdges) {
    const Image impulse = Generate(64, 64, [](int x, int y) {
        // The three colours are equal, so the luminance is the texel value itself, and alpha stays
        // constant.
        const std::uint8_t v = x == 0 && y == 0 ? 255 : 0;
        return std::array<std::uint8_t, 4>{v, v, v, 255};
    });
    const GrassTextureSignature signature = SignatureOf(impulse);
    // Negative rows and columns read the far edge of the pattern, so (0, -1) is the cell in column
    // 63 and must match (0, 1).
    struct Case {
        int row, column;
        int expected;
    };
    // -255 × (4/25) × (5/25) × 127 / 244.8 = -4.23; (4/25)² gives -3.39; (2/25)(5/25) -2.12; (1/25)(5/25)
    // -1.06; (1/25)² -0.21.
    const std::vector<Case> cases{
        {0, 0, 127}, {0, 1, -4}, {0, -1, -4}, {1, 0, -4}, {-1, 0, -4}, {1, 1, -3}, {-1, -1, -3}, {0, 3, -2},
        {0, -3, -2}, {0, 4, -1}, {0, -4, -1}, {4, 4, 0},  {0, 5, 0},   {0, -5, 0}, {5, 0, 0},    {32, 32, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PatternAt(signature, c.row, c.column), c.expected) << c.row << ", " << c.column;
    }
}

TEST(GrassTextureSignatureTest, EmptyShortAndFlatImagesHaveAnAllZeroPattern) {
    const GrassTextureSignature zero{};
    struct Case {
        const char* name;
        std::uint16_t width, height;
        std::vector<std::uint8_t> texels;
        bool zeroPercentiles;
    };
    // A 2 × 2 image needs 16 bytes, so 15 count as no image at all. The width and height are still
    // recorded, while pattern and percentiles stay zero. Flat images and a single texel are read
    // normally, but each texel equals its blurred neighbourhood, so the high-pass is 0.
    const std::vector<Case> cases{
        {"no texels", 0, 8, {}, true},
        {"one byte short", 2, 2, std::vector<std::uint8_t>(15, 200), true},
        {"flat", 16, 16, Flat(16, 16, {90, 120, 30, 255}).rgba, false},
        {"1 × 1", 1, 1, {10, 20, 30, 40}, false},
    };
    for (const Case& c : cases) {
        const GrassTextureSignature signature = ComputeGrassTextureSignature(c.width, c.height, c.texels);
        EXPECT_EQ(signature.width, c.width) << c.name;
        EXPECT_EQ(signature.height, c.height) << c.name;
        EXPECT_EQ(signature.pattern, zero.pattern) << c.name;
        // A false flag leaves the percentiles unchecked; it does not claim that they differ from
        // zero.
        if (c.zeroPercentiles) {
            EXPECT_EQ(signature.percentiles, zero.percentiles) << c.name;
        }
    }
}

TEST(GrassTextureSignatureTest, PercentilesAreTheFirstValuesReachingAFifthAndFourFifthsOfTheTexels) {
    // Ten texels with red 0..9, green 9..0, blue 100, alpha 0 or 255 alternately.
    const Image ramp = Generate(10, 1, [](int x, int) {
        return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(9 - x), 100,
                                           static_cast<std::uint8_t>(x % 2 == 0 ? 0 : 255)};
    });
    const GrassTextureSignature signature = SignatureOf(ramp);
    // Two texels reach 0.2 × 10, eight reach 0.8 × 10. Luminance of (x, 9 - x, 100) is 13.66 - 0.5026x,
    // rounded 14 13 13 12 12 11 11 10 10 9: its 20th and 80th percentiles are 10 and 13.
    const std::array<std::uint8_t, 10> expected{1, 7, 1, 7, 100, 100, 0, 255, 10, 13};
    // The ten values are low and high pairs for red, green, blue, alpha and luminance. Sorted, red
    // is 0 to 9, so the second value is 1 and the eighth 7. Alpha has five 0s and five 255s, which
    // gives 0 and 255.
    EXPECT_EQ(signature.percentiles, expected);

    // On a flat image the low and the high percentile are the same texel value. 0 and 255 are the
    // two ends of the byte range, where a search through the counts could stop one step off.
    for (const std::uint8_t red : {0, 37, 255}) {
        const GrassTextureSignature flat = SignatureOf(Flat(7, 3, {red, 0, 0, 255}));
        EXPECT_EQ(flat.percentiles[GrassTextureSignaturePercentileIndex(0)], red);
        EXPECT_EQ(flat.percentiles[GrassTextureSignaturePercentileIndex(0) + 1], red);
    }
    // A channel number past the five pairs gets the same index as channel 4.
    EXPECT_EQ(GrassTextureSignaturePercentileIndex(9), GrassTextureSignaturePercentileIndex(4));
}

TEST(GrassTextureSignatureTest, TwinScoresOverImagesAndSizes) {
    // Most cases share this 64 × 64 signature; the number given to Noise is its seed, so equal
    // seeds give related images and other seeds unrelated ones.
    const GrassTextureSignature noise = SignatureOf(Noise(1));
    struct Case {
        const char* name;
        GrassTextureSignature a, b;
        float low, high;  // the score lies in [low, high]
    };
    // A score of -1 is also what pairs that cannot be compared get: a side under 16, a size factor
    // of 4, or another aspect ratio. A factor of 2 is accepted, and plain doubling still scores 1.
    // A flat image can be compared but has nothing to correlate, so it scores 0. The altered
    // copies must reach 0.6 and the unrelated images must stay below it.
    const std::vector<Case> cases{
        {"itself", noise, noise, 1.0f, 1.0f},
        {"flat", SignatureOf(Flat(64, 64, {80, 80, 80, 255})), noise, 0.0f, 0.0f},
        {"flat both", SignatureOf(Flat(64, 64, {80, 80, 80, 255})), SignatureOf(Flat(64, 64, {9, 9, 9, 255})), 0.0f,
         0.0f},
        {"16 × 16 is the smallest comparable", SignatureOf(Noise(6, 1, 16, 16)), SignatureOf(Noise(6, 1, 16, 16)), 1.0f,
         1.0f},
        {"15 × 15", SignatureOf(Noise(6, 1, 15, 15)), SignatureOf(Noise(6, 1, 15, 15)), -1.0f, -1.0f},
        {"16 × 15", SignatureOf(Noise(6, 1, 16, 15)), SignatureOf(Noise(6, 1, 16, 15)), -1.0f, -1.0f},
        {"128 × 64 against 256 × 128", SignatureOf(Noise(1, 2, 64, 32)), SignatureOf(Noise(1, 4, 64, 32)), 1.0f, 1.0f},
        {"64 × 64 against 256 × 256", noise, SignatureOf(Noise(1, 4)), -1.0f, -1.0f},
        {"64 × 64 against 128 × 128", noise, SignatureOf(Noise(1, 2)), 1.0f, 1.0f},
        {"another aspect", SignatureOf(Noise(1, 1, 64, 32)), SignatureOf(Noise(1)), -1.0f, -1.0f},
        {"scaled twice, then smoothed", noise, SignatureOf(Smoothed(Noise(1, 2))), 0.6f, 1.0f},
        {"recoloured", noise, SignatureOf(Recoloured(1)), 0.6f, 1.0f},
        {"contrast stretched", noise, SignatureOf(Stretched(1)), 0.6f, 1.0f},
        {"unrelated noise", noise, SignatureOf(Noise(2)), -1.0f, 0.5999f},
        {"stripes against noise", SignatureOf(Stripes(64, 64, 3)), noise, -1.0f, 0.5999f},
    };
    for (const Case& c : cases) {
        const float score = GrassTextureTwinScore(c.a, c.b);
        EXPECT_GE(score, c.low) << c.name;
        EXPECT_LE(score, c.high) << c.name;
        // The score must not depend on the order of the pair, also when the two sizes differ or
        // the result is -1.
        EXPECT_FLOAT_EQ(GrassTextureTwinScore(c.b, c.a), score) << c.name << ": symmetric";
    }
}

// Patterns written directly: varying (two cells ±9) in the first `varying` blocks, zero elsewhere.
GrassTextureSignature Blocks(int varying, std::int8_t amplitude, bool negate = false) {
    GrassTextureSignature signature;
    // Both sides are set because zero sizes would make the pair incomparable and hide what the
    // pattern scores.
    signature.width = 64;
    signature.height = 64;
    for (int block = 0; block < varying; ++block) {
        // The 64 × 64 pattern is cut into 4 × 4 blocks of 16 × 16 cells. Block 5 starts at row 16,
        // column 16, which is index 16 × 64 + 16 = 1040.
        const int row = (block / 4) * 16;
        const int column = (block % 4) * 16;
        const auto value = static_cast<std::int8_t>(negate ? -amplitude : amplitude);
        signature.pattern[row * 64 + column] = value;
        // The opposite neighbour keeps the block's mean at 0, so its sum of squares is simply
        // twice the squared amplitude: 162 for 9, 2 for 1.
        signature.pattern[row * 64 + column + 1] = static_cast<std::int8_t>(-value);
    }
    return signature;
}

TEST(GrassTextureSignatureTest, TheScoreIsTheMedianOfBlocksThatVaryInBothPatterns) {
    struct Case {
        const char* name;
        GrassTextureSignature a, b;
        float expected;
    };
    // The median of 16 blocks is the mean of the 8th and 9th smallest scores. Blocks that do not
    // vary stay in the list as 0: nine varying blocks leave seven zeros, so both middle scores are
    // 1, while seven leave nine zeros and give 0. Negating one pattern turns each block's score
    // into -1. A block has to vary in both patterns, so the last case gives 0.
    const std::vector<Case> cases{
        {"nine varying blocks", Blocks(9, 9), Blocks(9, 9), 1.0f},
        {"eight: the 8th smallest is 0, the 9th 1", Blocks(8, 9), Blocks(8, 9), 0.5f},
        {"seven", Blocks(7, 9), Blocks(7, 9), 0.0f},
        {"sixteen, one pattern negated", Blocks(16, 9), Blocks(16, 9, true), -1.0f},
        // Two cells of ±1: the sum of squares is 2, above 1, so the blocks count.
        {"sums of squares 2", Blocks(16, 1), Blocks(16, 1), 1.0f},
        {"only one pattern varies", Blocks(16, 9), Blocks(0, 9), 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(GrassTextureTwinScore(c.a, c.b), c.expected, 1e-6f) << c.name;
    }
    // One cell of 1 in each block: the sum of squares is 1 − 1/256, not above 1.
    GrassTextureSignature single;
    single.width = single.height = 64;
    for (int block = 0; block < 16; ++block) {
        single.pattern[(block / 4) * 16 * 64 + (block % 4) * 16] = 1;
    }
    // The two patterns are identical and still score 0, since none of the blocks varies enough to
    // count.
    EXPECT_EQ(GrassTextureTwinScore(single, single), 0.0f);
}

// Store records through Python's struct module: the record layout is read and written independently.
class GrassSignatureStoreTest : public testing::Test {
protected:
    // The member initialisers have already run when this body starts, so folder holds its path by
    // then.
    GrassSignatureStoreTest() { std::filesystem::create_directories(folder); }
    ~GrassSignatureStoreTest() override { std::filesystem::remove_all(folder); }

    // The process id keeps test programs running at the same time out of each other's folder. This
    // member must stay declared before store, whose initialiser uses it.
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("grass-signature-store-" + std::to_string(::getpid()));
    std::filesystem::path store = folder / "grass_texture_signatures.bin";
};

// Prints one line per record: hash, width, height, the sum and first three pattern bytes (signed), and
// the percentiles; then "tail" and the number of bytes after the last whole record.
const char* const kPythonReader = R"(import struct, sys
data = open(sys.argv[1], 'rb').read()
offset = 0
while offset + 4122 <= len(data) and data[offset:offset + 4] == b'GTS1':
    hash_, width, height = struct.unpack_from('<QHH', data, offset + 4)
    pattern = struct.unpack_from('<4096b', data, offset + 16)
    percentiles = list(data[offset + 4112:offset + 4122])
    print('%016x %d %d %d %d,%d,%d %s' % (hash_, width, height, sum(pattern), pattern[0], pattern[1], pattern[2],
                                         ','.join(map(str, percentiles))))
    offset += 4122
print('tail %d' % (len(data) - offset))
)";

// Builds the line that the Python reader prints for one record, so the two texts can be compared
// directly. Both formats have to change together.
std::string Describe(std::uint64_t hash, const GrassTextureSignature& s) {
    // The sum of 4096 signed bytes lies between -524288 and 520192, so an int holds it. It covers
    // the whole pattern, while just the first three bytes are printed.
    int sum = 0;
    for (const std::int8_t value : s.pattern) {
        sum += value;
    }
    std::string percentiles;
    for (std::size_t i = 0; i < s.percentiles.size(); ++i) {
        percentiles += (i ? "," : "") + std::to_string(s.percentiles[i]);
    }
    // The longest possible line has 92 characters: 16 for the hash, up to 5 for each size, 7 for
    // the sum, 14 for three pattern bytes, 39 for ten percentiles, 5 spaces and the newline.
    char line[160];
    std::snprintf(line, sizeof(line), "%016llx %u %u %d %d,%d,%d %s\n", static_cast<unsigned long long>(hash),
                  unsigned{s.width}, unsigned{s.height}, sum, s.pattern[0], s.pattern[1], s.pattern[2],
                  percentiles.c_str());
    return line;
}

TEST_F(GrassSignatureStoreTest, RecordsWrittenHereReadFieldByFieldInPython) {
    const GrassTextureSignature noise = SignatureOf(Noise(3));
    const GrassTextureSignature stripes = SignatureOf(Stripes(48, 24, 5));
    {
        std::ofstream out(store, std::ios::binary);
        // The bytes of this hash all differ, so a wrong byte order would show; the second hash has
        // its top bit set and would show a signed read.
        WriteGrassTextureSignature(out, 0x0123456789ABCDEFull, noise);
        WriteGrassTextureSignature(out, 0xFEDCBA9876543210ull, stripes);
    }
    // A record has 4 magic bytes, 8 of hash, 2 each for width and height, 4096 of pattern and 10
    // percentiles, 4122 together. The inner block above has closed the stream by now, so
    // everything written is in the file.
    EXPECT_EQ(std::filesystem::file_size(store), 2 * kGrassTextureSignatureRecordBytes);
    const std::optional<std::string> python = wexor_test::RunPython(kPythonReader, "'" + store.string() + "'");
    // GTEST_SKIP returns from the test, so the read back in C++ below is not reached without
    // Python.
    if (!python) {
        GTEST_SKIP() << "python3 is not available";
    }
    // The closing "tail 0" shows that no bytes follow the second record.
    EXPECT_EQ(*python, Describe(0x0123456789ABCDEFull, noise) + Describe(0xFEDCBA9876543210ull, stripes) + "tail 0\n");
    std::ifstream in(store, std::ios::binary);
    const GrassTextureSignatureRecords read = ReadGrassTextureSignatureRecords(in);
    // An assertion rather than an expectation, because the lines below index the two records.
    ASSERT_EQ(read.records.size(), 2u);
    EXPECT_TRUE(read.endedCleanly);
    EXPECT_EQ(read.records[0].second, noise);
    EXPECT_EQ(read.records[1].second, stripes);
}

// Writes records of hash i + 1, width 16 + i, height 32, pattern bytes (i + j) mod 256 as signed bytes and
// percentiles i .. i + 9, then what the argument asks for.
const char* const kPythonWriter = R"(import struct, sys
path, layout = sys.argv[1], sys.argv[2]
def record(i, hash_=None):
    pattern = bytes((i + j) % 256 for j in range(4096))
    return b'GTS1' + struct.pack('<QHH', hash_ if hash_ is not None else i + 1, 16 + i, 32) + pattern + \
        bytes(range(i, i + 10))
data = b''
if layout == 'duplicates':
    data = record(0) + record(1, 1) + record(2)
elif layout == 'truncated':
    data = record(0) + record(1) + record(2)[:2000]
elif layout == 'short-magic':
    data = record(0) + b'GT'
elif layout == 'wrong-magic':
    data = record(0) + b'GTS2' + record(1)[4:] + record(2)
open(path, 'wb').write(data)
)";

// Builds the signature that record(i) of the Python writer describes. The hash is not part of a
// signature, so the test compares it separately.
GrassTextureSignature PythonRecord(int i) {
    GrassTextureSignature signature;
    signature.width = static_cast<std::uint16_t>(16 + i);
    signature.height = 32;
    for (int j = 0; j < 4096; ++j) {
        // The byte is formed unsigned and then reinterpreted, as Python writes raw bytes: 200 is
        // stored as the signed value -56.
        signature.pattern[j] = static_cast<std::int8_t>(static_cast<std::uint8_t>((i + j) % 256));
    }
    for (int k = 0; k < 10; ++k) {
        signature.percentiles[k] = static_cast<std::uint8_t>(i + k);
    }
    return signature;
}

TEST_F(GrassSignatureStoreTest, FilesWrittenInPythonReadUpToTheFirstDamagedRecord) {
    struct Case {
        const char* layout;
        std::vector<std::pair<std::uint64_t, int>> expected;  // hash, record number
        bool endedCleanly;
    };
    // Repeated hashes are kept as separate records in file order; the second record in
    // "duplicates" has hash 1 but the contents of number 1. The other layouts end at the first bad
    // record and keep those before it. In "wrong-magic" a whole record follows the damaged one,
    // and it must not be read: the reader does not search for the next magic.
    const std::vector<Case> cases{
        {"duplicates", {{1, 0}, {1, 1}, {3, 2}}, true},
        {"truncated", {{1, 0}, {2, 1}}, false},
        {"short-magic", {{1, 0}}, false},
        {"wrong-magic", {{1, 0}}, false},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> python =
            wexor_test::RunPython(kPythonWriter, "'" + store.string() + "' " + c.layout);
        if (!python) {
            GTEST_SKIP() << "python3 is not available";
        }
        std::ifstream in(store, std::ios::binary);
        const GrassTextureSignatureRecords read = ReadGrassTextureSignatureRecords(in);
        // Stops here on a wrong count, because the loop below indexes the records that were read
        // by the expected count.
        ASSERT_EQ(read.records.size(), c.expected.size()) << c.layout;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(read.records[i].first, c.expected[i].first) << c.layout << " " << i;
            EXPECT_EQ(read.records[i].second, PythonRecord(c.expected[i].second)) << c.layout << " " << i;
        }
        // The flag separates a file that ends exactly after a record from one that stops inside a
        // record or at a wrong magic.
        EXPECT_EQ(read.endedCleanly, c.endedCleanly) << c.layout;
    }
    // An empty stream counts as a clean end with no records, for both readers.
    std::istringstream empty;
    EXPECT_TRUE(ReadGrassTextureSignatureRecords(empty).endedCleanly);
    EXPECT_TRUE(ReadGrassTextureSignatures(empty).empty());
}

// The fuzz target's property check over a few fixed inputs, so that builds without libFuzzer run it too.
TEST(GrassSignatureStoreFuzzTest, FixedInputsKeepTheReadersProperties) {
    std::ostringstream two(std::ios::binary);
    WriteGrassTextureSignature(two, 5, SignatureOf(Noise(4)));
    WriteGrassTextureSignature(two, 6, SignatureOf(Stripes(16, 16, 2)));
    const std::string whole = two.str();
    // The inputs are nothing, a magic without a record, two whole records, the same without the
    // last byte, with one stray byte after it, and with the second magic overwritten. The last
    // replaces bytes 4122 to 4125, so the length stays 8244 and just the magic is wrong.
    for (const std::string& input : {std::string(), std::string("GTS1"), whole, whole.substr(0, whole.size() - 1),
                                     whole + "G", whole.substr(0, 4122) + "XTS1" + whole.substr(4126)}) {
        // The driver returns a text, and an empty one means that the properties held; otherwise
        // the test shows the text along with the input size.
        EXPECT_EQ(RunGrassSignatureStoreFuzzInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()),
                  "")
            << input.size();
    }
}

}  // namespace
}  // namespace Frelk::Wexor
