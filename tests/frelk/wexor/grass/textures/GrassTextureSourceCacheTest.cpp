// The texture source cache over images handed to it: what it refuses, the masks per channel, the
// average colour, the preview copy and the preview export; the index from content to the hash last observed with it,
// the colour grid, the signature store (read back in Python) and the bounded size.
#include "frelk/wexor/grass/textures/GrassTextureSourceCache.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/app/support/PythonOracle.h"
#include "tests/frelk/wexor/grass/textures/support/GrassTextureImages.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/vuri/support/TempDir.h"

namespace Frelk::Wexor {
namespace {

class GrassTextureSourceCacheTest : public testing::Test {
protected:
    ~GrassTextureSourceCacheTest() override { cache.Clear(); }

    GrassTextureSourceCache& cache = GrassTextureSourceCache::Instance();
};

// Two texels: an opaque (200, 100, 50) and a transparent (0, 0, 255).
const std::vector<std::uint8_t> kTwoTexels{200, 100, 50, 255, 0, 0, 255, 0};

TEST_F(GrassTextureSourceCacheTest, RefusesHashZeroAndByteCountsThatDoNotMatchTheSize) {
    cache.ObserveDecoded(0, 2, 1, kTwoTexels);
    cache.ObserveDecoded(0x10, 2, 2, kTwoTexels);  // too few bytes
    cache.ObserveDecoded(0x11, 1, 1, kTwoTexels);  // too many
    cache.ObserveDecoded(0x12, 16, 16, std::vector<std::uint8_t>(1023, 7));
    EXPECT_FALSE(cache.Contains(0));
    EXPECT_FALSE(cache.Contains(0x10));
    EXPECT_FALSE(cache.Contains(0x11));
    EXPECT_FALSE(cache.Contains(0x12));
    const GrassScalarMask mask = cache.AcquireMask(0x10, GrassSampleChannel::Red);
    EXPECT_EQ(mask.width, 0);
    EXPECT_EQ(mask.height, 0);
    EXPECT_TRUE(mask.values.empty());
    EXPECT_TRUE(cache.AcquirePreview(0x10).rgba.empty());
    EXPECT_FALSE(cache.AcquireAverageColor(0x10).has_value());
}

TEST_F(GrassTextureSourceCacheTest, MasksTakeOneChannelOrTheRoundedLuma) {
    cache.ObserveDecoded(0x20, 2, 1, kTwoTexels);
    struct Case {
        GrassSampleChannel channel;
        std::vector<std::uint8_t> values;
    };
    // Luma of (200, 100, 50): 42.52 + 71.52 + 3.61 = 117.65; of (0, 0, 255): 18.41.
    const std::vector<Case> cases{
        {GrassSampleChannel::Red, {200, 0}},        {GrassSampleChannel::Green, {100, 0}},
        {GrassSampleChannel::Blue, {50, 255}},      {GrassSampleChannel::Alpha, {255, 0}},
        {GrassSampleChannel::Luminance, {118, 18}},
    };
    for (const Case& c : cases) {
        const GrassScalarMask mask = cache.AcquireMask(0x20, c.channel);
        EXPECT_EQ(mask.width, 2);
        EXPECT_EQ(mask.height, 1);
        EXPECT_EQ(mask.channel, c.channel);
        EXPECT_EQ(mask.values, c.values) << static_cast<int>(c.channel);
    }
    EXPECT_EQ(cache.AcquireMaskShared(0x20, static_cast<GrassSampleChannel>(5)), nullptr);
    EXPECT_EQ(cache.AcquireMaskShared(0x20, GrassSampleChannel::Red),
              cache.AcquireMaskShared(0x20, GrassSampleChannel::Red))
        << "built once";
}

TEST_F(GrassTextureSourceCacheTest, AverageWeighsByAlphaUnlessEverythingIsTransparent) {
    cache.ObserveDecoded(0x30, 2, 1, kTwoTexels);
    const auto weighted = cache.AcquireAverageColor(0x30);
    ASSERT_TRUE(weighted.has_value());
    EXPECT_FLOAT_EQ((*weighted)[0], 200.0f / 255.0f);
    EXPECT_FLOAT_EQ((*weighted)[2], 50.0f / 255.0f);

    cache.ObserveDecoded(0x31, 2, 1, std::vector<std::uint8_t>{100, 0, 0, 0, 50, 0, 255, 0});
    const auto plain = cache.AcquireAverageColor(0x31);
    ASSERT_TRUE(plain.has_value());
    EXPECT_FLOAT_EQ((*plain)[0], 75.0f / 255.0f);
    EXPECT_FLOAT_EQ((*plain)[2], 127.5f / 255.0f);
}

TEST_F(GrassTextureSourceCacheTest, KeepsTheFirstImageOfAHash) {
    cache.ObserveDecoded(0x40, 2, 1, kTwoTexels);
    const std::uint64_t generation = cache.Generation();
    cache.ObserveDecoded(0x40, 1, 1, std::vector<std::uint8_t>{1, 2, 3, 4});
    EXPECT_EQ(cache.Generation(), generation);
    const GrassTexturePreview preview = cache.AcquirePreview(0x40);
    EXPECT_EQ(preview.width, 2);
    EXPECT_EQ(preview.height, 1);
    EXPECT_EQ(preview.rgba, kTwoTexels);
}

// With the preview folder named, every accepted image is exported, a hash seen before too: a file removed
// meanwhile comes back. A refused image exports nothing.
TEST_F(GrassTextureSourceCacheTest, AcceptedImagesReachThePreviewExportAlsoWhenCachedAlready) {
    vuri_test::TempDir dir;
    wexor::test::ScopedEnvironment environment;
    environment.Set("WEXOR_TEXTURE_PREVIEW_DIRECTORY", dir.Path().string());
    const std::filesystem::path file = dir.Path() / "0000000000000041_2x1.bmp";
    cache.ObserveDecoded(0x41, 2, 1, kTwoTexels);
    ASSERT_TRUE(std::filesystem::is_regular_file(file));
    EXPECT_EQ(std::filesystem::file_size(file), 54u + kTwoTexels.size());
    std::filesystem::remove(file);
    cache.ObserveDecoded(0x41, 2, 1, kTwoTexels);
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
    cache.ObserveDecoded(0x42, 2, 2, kTwoTexels);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "0000000000000042_2x2.bmp"));
}

}  // namespace
}  // namespace Frelk::Wexor

namespace Frelk::Wexor {
namespace {

using namespace GrassTextureImages;

// FNV-1a-64 of the bytes, written out independently of the cache.
std::uint64_t Fnv(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const std::uint8_t b : bytes) {
        h = (h ^ b) * 0x100000001b3ull;
    }
    return h;
}

TEST(GrassTextureAliasTest, AnIdenticalImageOnlyAdvancesItsObservationAndTheNewestObservationWins) {
    GrassTextureSourceCache cache;
    const Image pattern = Noise(5, 1, 4, 4);
    cache.ObserveDecoded(0xA, 4, 4, pattern.rgba);
    cache.ObserveDecoded(0xB, 4, 4, pattern.rgba);
    const std::uint64_t generation = cache.Generation();
    // Indexed on the first lookup of the size, in order of last observation: 0xB was seen last.
    EXPECT_EQ(cache.ResolveObservedHash(Fnv(pattern.rgba), 4, 4), 0xBu);
    cache.ObserveDecoded(0xA, 4, 4, pattern.rgba);
    EXPECT_EQ(cache.Generation(), generation) << "the same image again adds nothing";
    EXPECT_EQ(cache.ResolveObservedHash(Fnv(pattern.rgba), 4, 4), 0xAu) << "and is now the newest";
    // By texture hash: a cached hash of that size is looked up by the content of its image.
    EXPECT_EQ(cache.ResolveObservedHash(0xB, 4, 4), 0xAu);
    EXPECT_EQ(cache.ResolveObservedHash(0xB, 2, 8), 0xBu) << "another size is another texture";
    EXPECT_EQ(cache.ResolveObservedHash(0x1234, 4, 4), 0x1234u) << "content never observed";
    EXPECT_EQ(cache.ResolveObservedHash(Fnv(pattern.rgba), 8, 2), Fnv(pattern.rgba))
        << "the same bytes at another size";
}

TEST(GrassTextureAliasTest, ASecondImageUnderAKnownHashIsAnAliasOfThatHash) {
    GrassTextureSourceCache cache;
    const Image first = Flat(2, 2, {1, 2, 3, 4});
    const Image second = Stripes(4, 2, 1);
    cache.ObserveDecoded(0x50, 2, 2, first.rgba);
    EXPECT_EQ(cache.ResolveObservedHash(Fnv(first.rgba), 2, 2), 0x50u);  // the size is indexed from here on
    const std::uint64_t generation = cache.Generation();
    cache.ObserveDecoded(0x50, 4, 2, second.rgba);
    EXPECT_EQ(cache.Generation(), generation);
    EXPECT_EQ(cache.AcquirePreview(0x50).rgba, first.rgba) << "the first image stays";
    EXPECT_EQ(cache.ResolveObservedHash(Fnv(second.rgba), 4, 2), 0x50u);
    // Equal pixels under a later hash: both the content and the earlier hash answer the later one.
    cache.ObserveDecoded(0x51, 2, 2, first.rgba);
    EXPECT_EQ(cache.ResolveObservedHash(Fnv(first.rgba), 2, 2), 0x51u);
    EXPECT_EQ(cache.ResolveObservedHash(0x50, 2, 2), 0x51u);
    // An alias only moves to an observation at least as new as its own.
    const std::uint64_t key = Fnv(first.rgba) ^ (std::uint64_t{2} << 32) ^ (std::uint64_t{2} << 48);
    cache.RecordDecodedAlias(key, 0x77, 1);
    EXPECT_EQ(cache.ResolveObservedHash(Fnv(first.rgba), 2, 2), 0x51u);
    cache.RecordDecodedAlias(key, 0x77, 1000);
    EXPECT_EQ(cache.ResolveObservedHash(Fnv(first.rgba), 2, 2), 0x77u);
}

TEST(GrassTextureColorGridTest, CellsAreAlphaWeightedBlockMeansOrPlainMeansWhenTransparent) {
    GrassTextureSourceCache cache;
    EXPECT_TRUE(cache.AcquireColorSource(0x60).Empty());
    // 2 × 2: each texel fills a 2 × 2 block of cells.
    const std::vector<std::uint8_t> four{10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 100, 110, 120, 255};
    cache.ObserveDecoded(0x60, 2, 2, four);
    const GrassTextureColorSource source = cache.AcquireColorSource(0x60);
    ASSERT_FALSE(source.Empty());
    EXPECT_EQ(source.Grid(), cache.AcquireColorSource(0x60).Grid()) << "built once";
    for (int cell = 0; cell < 16; ++cell) {
        const int texel = (cell / 4 / 2) * 2 + (cell % 4) / 2;
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(source.Grid()->cells[cell][c], four[texel * 4 + c]) << cell;
        }
    }
    // 1 × 1: sixteen equal cells.
    cache.ObserveDecoded(0x61, 1, 1, std::vector<std::uint8_t>{9, 8, 7, 128});
    for (const auto& cell : cache.AcquireColorSource(0x61).Grid()->cells) {
        EXPECT_EQ(cell, (std::array<float, 3>{9, 8, 7}));
    }
    // 8 × 4, each block two texels: an opaque red one and a blue one of alpha 1/3; and the same fully
    // transparent, whose cells and average are the plain means.
    const Image weighted = Generate(8, 4, [](int x, int) {
        return x % 2 == 0 ? std::array<std::uint8_t, 4>{200, 0, 0, 255} : std::array<std::uint8_t, 4>{0, 0, 100, 85};
    });
    cache.ObserveDecoded(0x62, 8, 4, weighted.rgba);
    // Σa·R / Σa = 200 / (1 + 1/3) = 150; blue 100 × (1/3) / (4/3) = 25.
    EXPECT_NEAR(cache.AcquireColorSource(0x62).Grid()->cells[5][0], 150.0f, 1e-4f);
    EXPECT_NEAR(cache.AcquireColorSource(0x62).Grid()->cells[5][2], 25.0f, 1e-4f);
    const Image transparent = Generate(8, 4, [](int x, int) {
        return x % 2 == 0 ? std::array<std::uint8_t, 4>{200, 0, 0, 0} : std::array<std::uint8_t, 4>{0, 0, 100, 0};
    });
    cache.ObserveDecoded(0x63, 8, 4, transparent.rgba);
    EXPECT_EQ(cache.AcquireColorSource(0x63).Grid()->cells[5], (std::array<float, 3>{100, 0, 50}));
    const auto average = cache.AcquireAverageColor(0x63);
    ASSERT_TRUE(average.has_value());
    EXPECT_FLOAT_EQ((*average)[0], 100.0f / 255.0f);
    EXPECT_FLOAT_EQ((*average)[2], 50.0f / 255.0f);
}

// The cache's pixels are bounded: adding an image drops the least recently used ones with their aliases,
// while what was handed out stays valid.
TEST(GrassTextureBudgetTest, AddingAnImageEvictsTheLeastRecentlyUsedWithItsAliases) {
    const Image image = Noise(7, 1, 8, 8);  // 256 bytes each
    GrassTextureSourceCache cache(3 * 256);
    cache.ObserveDecoded(1, 8, 8, image.rgba);
    const std::shared_ptr<const GrassScalarMask> held = cache.AcquireMaskShared(1, GrassSampleChannel::Red);
    const std::shared_ptr<const GrassTextureSignature> signature = cache.Find(1, false);
    cache.ObserveDecoded(2, 8, 8, Noise(8, 1, 8, 8).rgba);
    cache.ObserveDecoded(3, 8, 8, Noise(9, 1, 8, 8).rgba);
    EXPECT_TRUE(cache.Contains(1)) << "within the budget; and now the most recently used";
    EXPECT_EQ(cache.ResolveObservedHash(Fnv(image.rgba), 8, 8), 1u);
    cache.ObserveDecoded(4, 8, 8, Noise(10, 1, 8, 8).rgba);
    EXPECT_FALSE(cache.Contains(2)) << "the least recently used goes";
    EXPECT_TRUE(cache.Contains(1));
    EXPECT_TRUE(cache.Contains(3));
    EXPECT_TRUE(cache.Contains(4));
    EXPECT_EQ(cache.ResolveObservedHash(Fnv(Noise(8, 1, 8, 8).rgba), 8, 8), Fnv(Noise(8, 1, 8, 8).rgba))
        << "its alias went with it";
    // Readers refresh too: after a preview of 3, adding 5 drops 1, the one touched longest ago.
    cache.AcquirePreview(3);
    cache.Find(4, false);
    cache.ObserveDecoded(5, 8, 8, Noise(11, 1, 8, 8).rgba);
    EXPECT_FALSE(cache.Contains(1));
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->values.size(), 64u) << "a mask handed out stays valid";
    EXPECT_EQ(held->values[0], image.rgba[0]);
    EXPECT_EQ(signature->width, 8);
    // An image larger than the whole budget is still kept; the others make room.
    const Image large = Noise(12, 1, 16, 16);
    cache.ObserveDecoded(6, 16, 16, large.rgba);
    EXPECT_TRUE(cache.Contains(6));
    EXPECT_FALSE(cache.Contains(5));
}

class GrassSignatureStoreCacheTest : public testing::Test {
protected:
    GrassSignatureStoreCacheTest() { std::filesystem::create_directories(folder); }
    ~GrassSignatureStoreCacheTest() override { std::filesystem::remove_all(folder); }

    std::vector<std::pair<std::uint64_t, GrassTextureSignature>> ReadStore() const {
        std::ifstream in(store, std::ios::binary);
        return ReadGrassTextureSignatures(in);
    }

    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("grass-cache-store-" + std::to_string(::getpid()));
    std::filesystem::path store = folder / "grass_texture_signatures.bin";
};

TEST_F(GrassSignatureStoreCacheTest, FindComputesOnceAppendsNewHashesOnlyAndAnswersFromTheStore) {
    GrassTextureSourceCache cache;
    const Image noise = Noise(13);
    cache.ObserveDecoded(0x10, 64, 64, noise.rgba);
    EXPECT_EQ(cache.Find(0x10, true), cache.Find(0x10, false)) << "computed once";
    EXPECT_FALSE(std::filesystem::exists(store));
    EXPECT_EQ(*cache.Find(0x10, false), ComputeGrassTextureSignature(64, 64, noise.rgba));

    const std::uint64_t generation = cache.Generation();
    cache.SetSignatureStore(store);  // no file yet
    EXPECT_EQ(cache.Generation(), generation + 1);
    EXPECT_EQ(cache.SignatureStore(), store.string());
    cache.Find(0x10, false);
    EXPECT_FALSE(std::filesystem::exists(store)) << "only persisted signatures are stored";
    cache.Find(0x10, true);
    cache.Find(0x10, true);
    ASSERT_EQ(ReadStore().size(), 1u) << "appended once";
    EXPECT_EQ(ReadStore()[0].first, 0x10u);

    // A later run: the store answers for the texture before it is decoded again, and a hash it holds is
    // not appended again.
    GrassTextureSourceCache later;
    later.SetSignatureStore(store);
    const std::shared_ptr<const GrassTextureSignature> stored = later.Find(0x10, false);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(*stored, ComputeGrassTextureSignature(64, 64, noise.rgba));
    EXPECT_FALSE(later.Contains(0x10));
    EXPECT_EQ(later.Find(0x11, true), nullptr);
    later.ObserveDecoded(0x10, 64, 64, noise.rgba);
    later.Find(0x10, true);
    EXPECT_EQ(ReadStore().size(), 1u);
    // A cleared cache keeps its store.
    later.Clear();
    EXPECT_NE(later.Find(0x10, false), nullptr);
}

TEST_F(GrassSignatureStoreCacheTest, TheLastRecordOfAHashWinsWhenTheStoreIsLoaded) {
    GrassTextureSignature first{16, 16};
    GrassTextureSignature second{32, 32};
    {
        std::ofstream out(store, std::ios::binary);
        WriteGrassTextureSignature(out, 0x99, first);
        WriteGrassTextureSignature(out, 0x99, second);
    }
    GrassTextureSourceCache cache;
    cache.SetSignatureStore(store);
    ASSERT_NE(cache.Find(0x99, false), nullptr);
    EXPECT_EQ(cache.Find(0x99, false)->width, 32);
    EXPECT_EQ(std::filesystem::file_size(store), 2 * kGrassTextureSignatureRecordBytes) << "a sound file stays";
    cache.SetSignatureStore(folder / "missing.bin");
    EXPECT_EQ(cache.Find(0x99, false), nullptr) << "another store replaces the signatures";
}

// Lists the hash of every record Python reads, then the bytes after them.
const char* const kPythonHashes = R"(import struct, sys
data = open(sys.argv[1], 'rb').read()
offset = 0
while offset + 4122 <= len(data) and data[offset:offset + 4] == b'GTS1':
    print('%x' % struct.unpack_from('<Q', data, offset + 4)[0])
    offset += 4122
print('tail %d' % (len(data) - offset))
)";

// Without a rewrite, reading stops at the damage every run and records appended after it are never read
// back, while the file grows.
TEST_F(GrassSignatureStoreCacheTest, AStoreEndingInDamageIsRewrittenSoThatLaterAppendsReadBack) {
    std::ostringstream records(std::ios::binary);
    WriteGrassTextureSignature(records, 0x1, GrassTextureSignature{16, 16});
    WriteGrassTextureSignature(records, 0x2, GrassTextureSignature{20, 20});
    const std::string sound = records.str();
    struct Case {
        const char* name;
        std::string contents;
    };
    const std::vector<Case> cases{
        {"cut short", sound + sound.substr(0, 3000)},
        {"partial magic", sound + "GT"},
        {"wrong magic", sound + "XXXX" + sound.substr(4)},
    };
    for (const Case& c : cases) {
        std::ofstream(store, std::ios::binary | std::ios::trunc) << c.contents;
        GrassTextureSourceCache cache;
        cache.SetSignatureStore(store);
        EXPECT_EQ(std::filesystem::file_size(store), sound.size()) << c.name;
        cache.ObserveDecoded(0x3, 16, 16, Noise(14, 1, 16, 16).rgba);
        cache.Find(0x3, true);
        const std::optional<std::string> python = wexor_test::RunPython(kPythonHashes, "'" + store.string() + "'");
        if (!python) {
            GTEST_SKIP() << "python3 is not available";
        }
        EXPECT_EQ(*python, "1\n2\n3\ntail 0\n") << c.name;
        GrassTextureSourceCache next;
        next.SetSignatureStore(store);
        EXPECT_NE(next.Find(0x3, false), nullptr) << c.name << ": the append reads back";
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        EXPECT_EQ(entry.path().filename(), store.filename()) << "no temporary is left";
    }
}

}  // namespace
}  // namespace Frelk::Wexor
