// The texture source cache over images handed to it: what it refuses, the masks per channel, the
// average colour and the preview copy.
#include "frelk/wexor/grass/GrassTextureSourceCache.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace Frelk::Wexor {
namespace {

// The cache is one instance for the whole process, so each test clears it at the end; images left
// behind would make a hash known to the next test.
class GrassTextureSourceCacheTest : public testing::Test {
protected:
    ~GrassTextureSourceCacheTest() override { cache.Clear(); }

    GrassTextureSourceCache& cache = GrassTextureSourceCache::Instance();
};

// Two texels: an opaque (200, 100, 50) and a transparent (0, 0, 255).
const std::vector<std::uint8_t> kTwoTexels{200, 100, 50, 255, 0, 0, 255, 0};

// An image needs width x height x 4 bytes. The eight bytes here fit 2 x 1, while 2 x 2 needs 16
// and 1 x 1 needs 4. Hash zero is refused even though its size fits.
TEST_F(GrassTextureSourceCacheTest, RefusesHashZeroAndByteCountsThatDoNotMatchTheSize) {
    cache.ObserveDecoded(0, 2, 1, kTwoTexels);
    cache.ObserveDecoded(0x10, 2, 2, kTwoTexels);  // too few bytes
    cache.ObserveDecoded(0x11, 1, 1, kTwoTexels);  // too many
    EXPECT_FALSE(cache.Contains(0));
    EXPECT_FALSE(cache.Contains(0x10));
    EXPECT_FALSE(cache.Contains(0x11));
    // Asking for an image that was refused is not an error: the mask and the preview come back
    // empty, and the average has no value.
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
    // A channel value outside the ones tested above gives a null pointer from the shared form, so
    // its callers have to check before reading.
    EXPECT_EQ(cache.AcquireMaskShared(0x20, static_cast<GrassSampleChannel>(5)), nullptr);
    // Comparing the pointers, not the contents, shows that the second call returns the same mask
    // object.
    EXPECT_EQ(cache.AcquireMaskShared(0x20, GrassSampleChannel::Red),
              cache.AcquireMaskShared(0x20, GrassSampleChannel::Red))
        << "built once";
}

// The transparent texel has weight zero, so the average of the first image is the opaque texel
// alone, (200 x 255 + 0 x 0) / 255 = 200 for red.
TEST_F(GrassTextureSourceCacheTest, AverageWeighsByAlphaUnlessEverythingIsTransparent) {
    cache.ObserveDecoded(0x30, 2, 1, kTwoTexels);
    const auto weighted = cache.AcquireAverageColor(0x30);
    ASSERT_TRUE(weighted.has_value());
    EXPECT_FLOAT_EQ((*weighted)[0], 200.0f / 255.0f);
    EXPECT_FLOAT_EQ((*weighted)[2], 50.0f / 255.0f);

    // With every alpha zero the weights add up to nothing and cannot be divided by, so the plain
    // mean is used: red (100 + 50) / 2 = 75, blue (0 + 255) / 2 = 127.5, kept as a fraction.
    cache.ObserveDecoded(0x31, 2, 1, std::vector<std::uint8_t>{100, 0, 0, 0, 50, 0, 255, 0});
    const auto plain = cache.AcquireAverageColor(0x31);
    ASSERT_TRUE(plain.has_value());
    EXPECT_FLOAT_EQ((*plain)[0], 75.0f / 255.0f);
    EXPECT_FLOAT_EQ((*plain)[2], 127.5f / 255.0f);
}

// The second image is well formed, four bytes for 1 x 1, so only the hash already being known can
// keep it out. The generation must stay the same because the content did not change.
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

}  // namespace
}  // namespace Frelk::Wexor

namespace Frelk::Wexor {
namespace {

// Shares the process-wide cache with the fixture above and clears it for the same reason.
class GrassTextureSignatureTest : public testing::Test {
protected:
    ~GrassTextureSignatureTest() override { cache.Clear(); }

    GrassTextureSourceCache& cache = GrassTextureSourceCache::Instance();
};

// The second argument marks the stored signature as persisted, and a later false does not take the
// mark away. The result is a copy, so the one fetched first still reads false.
TEST_F(GrassTextureSignatureTest, FindComputesTheSignatureOfACachedImageOnly) {
    EXPECT_FALSE(cache.Find(0x10, false).has_value());
    cache.ObserveDecoded(0x10, 2, 1, std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8});
    const std::optional<GrassTextureSignature> first = cache.Find(0x10, false);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->hash, 0x10u);
    EXPECT_EQ(first->width, 2u);
    EXPECT_EQ(first->height, 1u);
    EXPECT_NE(first->pixelHash, 0u);
    EXPECT_FALSE(first->persisted);
    EXPECT_TRUE(cache.Find(0x10, true)->persisted);
    EXPECT_TRUE(cache.Find(0x10, false)->persisted);  // once persisted, it stays so
}

// Asking for a hash gives the hash under which the same pixels were observed last: once 0x21
// brings the image of 0x20, both resolve to 0x21. An unknown hash comes back unchanged.
TEST_F(GrassTextureSignatureTest, ObservedHashesFollowIdenticalPixelsAtTheSameSize) {
    const std::vector<std::uint8_t> pixels{1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(cache.ResolveObservedHash(0x20, 2, 1), 0x20u);  // unknown
    cache.ObserveDecoded(0x20, 2, 1, pixels);
    EXPECT_EQ(cache.ResolveObservedHash(0x20, 2, 1), 0x20u);
    cache.ObserveDecoded(0x21, 2, 1, pixels);  // the same image under another hash
    EXPECT_EQ(cache.ResolveObservedHash(0x20, 2, 1), 0x21u);
    EXPECT_EQ(cache.ResolveObservedHash(0x21, 2, 1), 0x21u);
    // Sizes 1 x 2 and 2 x 1 hold equally many bytes, so the dimensions themselves have to be
    // compared.
    EXPECT_EQ(cache.ResolveObservedHash(0x20, 1, 2), 0x20u);  // another size is another texture
    const std::uint64_t generation = cache.Generation();
    cache.ObserveDecoded(0x21, 2, 1, std::vector<std::uint8_t>{9, 9, 9, 9, 9, 9, 9, 9});  // an alias only
    EXPECT_EQ(cache.Generation(), generation);
    // The hash 0x21 still leads to the pixels first seen, not to the nines handed in afterwards.
    EXPECT_EQ(cache.AcquirePreview(0x21).rgba, pixels);
}

}  // namespace
}  // namespace Frelk::Wexor
