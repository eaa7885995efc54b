// The native PICA texture cache's pure rules: level counts, encoded and decoded sizes, the minification
// codes, the wrap table with its refusals, the content hashes and the key order; and, in its own process,
// GPU-produced textures that the copy derivation cannot build, which count by reason and print once.
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureCache.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureSizes.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"
#include "tests/support/Isolated.h"

namespace {

using Frelk::RendererDuomar::PicaTextureView;

TEST(NativePicaTextureSizesTest, LevelCountsStopAtEightByEightAndAtTheMaximumLevel) {
    struct Case {
        std::uint32_t width, height;
        std::uint8_t maxMipLevel;
        std::uint32_t levels;
    };
    const Case cases[] = {
        {8, 8, 7, 1},  {8, 8, 0, 1},   {64, 32, 7, 3}, {64, 32, 0, 1},   {64, 32, 1, 2},
        {9, 9, 7, 2},  {16, 16, 7, 2}, {32, 32, 7, 3}, {1024, 8, 7, 1},  {1024, 1024, 255, 8},
        {0, 16, 7, 0}, {16, 0, 7, 0},  {9, 8, 7, 1},   {256, 256, 3, 4}, {65535, 65535, 255, 14},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Frelk::NativePicaMipLevelCount(c.width, c.height, c.maxMipLevel), c.levels)
            << c.width << "x" << c.height << " max " << int{c.maxMipLevel};
    }
    PicaTextureView view;
    view.width = 64;
    view.height = 32;
    view.maxMipLevel = 7;
    EXPECT_EQ(Frelk::NativePicaMipLevelCount(view), 3u) << "64x32, 32x16, 16x8";
}

TEST(NativePicaTextureSizesTest, EncodedLevelsAreWholeTilesAndDecodedChainsSumTheirLevels) {
    struct Encoded {
        std::uint8_t format;
        std::uint32_t width, height;
        std::optional<std::uint64_t> bytes;
    };
    const Encoded encoded[] = {
        {12, 4, 4, 32},           {0, 8, 8, 256},
        {1, 8, 8, 192},           {3, 16, 8, 256},
        {7, 9, 9, 256},           {10, 1, 1, 32},
        {13, 8, 8, 64},           {0, 100, 60, 104 * 64 * 4},
        {14, 8, 8, std::nullopt}, {255, 8, 8, std::nullopt},
        {0, 0, 8, std::nullopt},  {0, 8, 0, std::nullopt},
    };
    for (const Encoded& c : encoded) {
        EXPECT_EQ(Frelk::NativePicaEncodedMipSize(c.format, c.width, c.height), c.bytes)
            << "format " << int{c.format} << " " << c.width << "x" << c.height;
    }
    struct Chain {
        std::uint32_t width, height, levels;
        std::optional<std::uint64_t> bytes;
    };
    const Chain chains[] = {
        {64, 32, 3, (64 * 32 + 32 * 16 + 16 * 8) * 4},
        {8, 2, 4, (16 + 4 + 2 + 1) * 4},  // the short side stops at 1
        {1, 1, 40, 40 * 4},               // levels past 31 are 1 x 1
        {0, 8, 1, std::nullopt},
        {8, 8, 0, std::nullopt},
    };
    for (const Chain& c : chains) {
        EXPECT_EQ(Frelk::NativePicaDecodedMipChainSize(c.width, c.height, c.levels), c.bytes)
            << c.width << "x" << c.height << " with " << c.levels << " levels";
    }
}

TEST(NativePicaTextureSizesTest, MinificationCodesAndTheWrapTable) {
    struct Filter {
        std::uint8_t minLinear, mipLinear;
        std::uint32_t levels;
        std::uint8_t code;
    };
    for (const Filter& c : {Filter{0, 0, 1, 0}, Filter{1, 0, 1, 1}, Filter{1, 1, 1, 1}, Filter{0, 0, 0, 0},
                            Filter{0, 0, 2, 2}, Filter{1, 0, 3, 3}, Filter{0, 1, 2, 4}, Filter{1, 1, 9, 5}}) {
        EXPECT_EQ(Frelk::NativePicaMinFilter(c.minLinear, c.mipLinear, c.levels), c.code)
            << int{c.minLinear} << int{c.mipLinear} << " " << c.levels;
    }
    const std::string border = "native PICA clamp-to-border requires border color state";
    const std::string asymmetric = "native PICA asymmetric wrap mode is unsupported";
    const std::string invalid = "invalid native PICA texture wrap mode";
    struct Wrap {
        std::uint8_t pica;
        int code;  // -1: refused with `message`
        std::string message;
    };
    const Wrap wraps[] = {{0, 0, ""},          {1, -1, border}, {2, 1, ""}, {3, 2, ""},       {4, -1, asymmetric},
                          {5, -1, asymmetric}, {6, 1, ""},      {7, 1, ""}, {8, -1, invalid}, {255, -1, invalid}};
    for (const Wrap& c : wraps) {
        if (c.code >= 0) {
            EXPECT_EQ(Frelk::DecodeNativePicaWrap(c.pica), c.code) << int{c.pica};
            continue;
        }
        try {
            Frelk::DecodeNativePicaWrap(c.pica);
            ADD_FAILURE() << "wrap " << int{c.pica} << " was accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(error.what(), c.message) << int{c.pica};
        }
    }
}

TEST(NativePicaTextureSizesTest, ContentHashesAndTheBaseLevelHash) {
    EXPECT_EQ(Frelk::NativePicaContentHash({}), 0x14650fb0739d0383ull) << "the basis";
    const std::vector<std::uint8_t> a = {'a'};
    // One FNV-1a step by hand: (basis ^ 'a') * prime.
    EXPECT_EQ(Frelk::NativePicaContentHash(a), (0x14650fb0739d0383ull ^ 0x61) * 0x100000001b3ull);

    // A 4x4 ETC1 base level is one 8x8 tile of 32 bytes; the span holds a smaller level after it.
    std::vector<std::uint8_t> bytes(40);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    }
    PicaTextureView view;
    view.width = 4;
    view.height = 4;
    view.format = 12;
    view.bytes = bytes;
    EXPECT_EQ(Frelk::ResolveNativeTextureBaseLevelContentHash(view),
              Frelk::NativePicaContentHash(std::span<const std::uint8_t>(bytes).first(32)));
    view.baseLevelIdentity = 0x1234;
    view.baseLevelIdentityValid = true;
    EXPECT_EQ(Frelk::ResolveNativeTextureBaseLevelContentHash(view), 0x1234u) << "the view's own hash wins";
    const Frelk::RendererDuomar::PicaTextureCopyReference reference{1, 2, 0x18000000, 32};
    view.copyReferences = std::span(&reference, 1);
    EXPECT_EQ(Frelk::ResolveNativeTextureBaseLevelContentHash(view), std::nullopt) << "GPU-produced bytes";
    view.copyReferences = {};
    view.baseLevelIdentityValid = false;
    view.bytes = std::span<const std::uint8_t>(bytes).first(31);
    EXPECT_EQ(Frelk::ResolveNativeTextureBaseLevelContentHash(view), std::nullopt) << "short of the base level";
    view.bytes = bytes;
    view.format = 14;
    EXPECT_EQ(Frelk::ResolveNativeTextureBaseLevelContentHash(view), std::nullopt) << "unknown format";
}

TEST(NativePicaTextureSizesTest, KeysOrderFieldByFieldWithTheLodBiasSigned) {
    using Key = Frelk::NativePicaTextureKey;
    Key negative;
    negative.lodBiasRaw = -1;
    Key positive;
    positive.lodBiasRaw = 1;
    EXPECT_LT(negative, positive);
    Key sampler = positive;
    sampler.magLinear = 1;
    EXPECT_NE(sampler, positive) << "a sampler variant of the same bytes is another entry";
    Key earlier = sampler;
    earlier.contentHash = 1;
    Key later = positive;
    later.contentHash = 2;
    EXPECT_LT(earlier, later) << "the content hash decides before any sampler field";
    Key replacement = positive;
    replacement.customReplacement = 1;
    EXPECT_LT(positive, replacement);
}

// A lookup's two entries, found in one descent, against the two plain finds: over maps holding random
// subsets of keys that sit next to each other in the order (neighbouring content hashes, lod biases either
// side of zero, the last field's values), for every key asked, replacement's or not.
TEST(NativePicaTextureSizesTest, TheEntriesOfALookupAgreeWithTwoFinds) {
    using Key = Frelk::NativePicaTextureKey;
    std::vector<Key> keys;
    for (const std::uint64_t contentHash : {5u, 6u}) {
        for (const std::int16_t lodBias : {-1, 0}) {
            for (const std::uint8_t maxMipLevel : {0, 255}) {
                for (const std::uint8_t replacement : {0, 1, 2, 255}) {
                    Key key;
                    key.contentHash = contentHash;
                    key.lodBiasRaw = lodBias;
                    key.maxMipLevel = maxMipLevel;
                    key.customReplacement = replacement;
                    keys.push_back(key);
                }
            }
        }
    }
    std::mt19937 random(307);
    int replacementsFound = 0;
    int ownFound = 0;
    for (int round = 0; round < 300; ++round) {
        Frelk::NativePicaTextureMap entries;
        for (const Key& key : keys) {
            if (random() % 2 == 0) entries[key].lastUsedFrame = entries.size();
        }
        for (const Key& key : keys) {
            Key replacementKey = key;
            replacementKey.customReplacement = 1;
            const Frelk::NativePicaTextureEntries found = Frelk::FindNativePicaTextureEntries(entries, key);
            ASSERT_EQ(found.replacement, entries.find(replacementKey)) << "round " << round;
            ASSERT_EQ(found.own, entries.find(key)) << "round " << round;
            replacementsFound += found.replacement != entries.end() ? 1 : 0;
            ownFound += found.own != entries.end() ? 1 : 0;
        }
    }
    EXPECT_GT(replacementsFound, 1000);
    EXPECT_GT(ownFound, 1000);
}

// The memo of a lookup's entries against the plain descent, over a map whose keys change the ways the cache
// changes them (inserts that add a key or find it there, erases by position and by key, a clear) between
// rounds of lookups. The keys share the content hash and address in pairs and differ only in later fields
// (the last of each word the memo compares among them), so several keys meet in one slot of the memo, and a
// replacement's key joins or leaves beside its own. Every key is also asked with other bytes in its
// padding, which the memo must not read as a field.
TEST(NativePicaTextureSizesTest, TheMemoOfALookupsEntriesAgreesWithTheDescent) {
    using Key = Frelk::NativePicaTextureKey;
    std::vector<Key> keys;
    for (const std::uint64_t contentHash : {std::uint64_t{5}, std::uint64_t{6}, std::uint64_t{0x9E3779B97F4A7C15}}) {
        for (const std::uint32_t address : {0x18000000u, 0x18001000u}) {
            for (int variant = 0; variant < 4; ++variant) {
                for (const std::uint8_t replacement : {0, 1}) {
                    Key key;
                    key.contentHash = contentHash;
                    key.physicalAddress = address;
                    key.lodBiasRaw = variant == 1 ? -1 : 0;
                    key.mipLinear = variant == 2 ? 1 : 0;
                    key.maxMipLevel = variant == 3 ? 255 : 0;
                    key.customReplacement = replacement;
                    keys.push_back(key);
                }
            }
        }
    }
    const auto noisy = [](const Key& key) {
        Key copy = key;
        auto* bytes = reinterpret_cast<unsigned char*>(&copy);
        for (const std::size_t padding : {39, 45, 46, 47}) {
            bytes[padding] = 0xA5;
        }
        return copy;
    };
    Frelk::NativePicaTextureEntryMemo memo;
    Frelk::NativePicaTextureMap entries(memo.Allocator());
    // A map whose nodes the memo does not count, asked through the same memo: always descended.
    Frelk::NativePicaTextureMap other;
    std::mt19937 random(311);
    const auto pick = [&]() -> const Key& { return keys[random() % keys.size()]; };
    int found = 0;
    for (int round = 0; round < 2000; ++round) {
        switch (random() % 8) {
            case 0:
                entries.try_emplace(pick());
                break;
            case 1:
                entries[pick()].lastUsedFrame = static_cast<std::uint64_t>(round);
                break;
            case 2:
                if (!entries.empty()) {
                    entries.erase(std::next(entries.begin(), static_cast<long>(random() % entries.size())));
                }
                break;
            case 3:
                entries.erase(pick());
                break;
            case 4:
                if (random() % 8 == 0) entries.clear();
                break;
            default:
                other.try_emplace(pick());
                if (random() % 4 == 0) other.erase(pick());
                break;
        }
        for (int ask = 0; ask < 6; ++ask) {
            const Key key = ask % 2 == 0 ? pick() : noisy(pick());
            const Frelk::NativePicaTextureEntries expected = Frelk::FindNativePicaTextureEntries(entries, key);
            const Frelk::NativePicaTextureEntries answered = memo.Find(entries, key);
            ASSERT_EQ(answered.replacement, expected.replacement) << "round " << round;
            ASSERT_EQ(answered.own, expected.own) << "round " << round;
            found += expected.own != entries.end() ? 1 : 0;
            const Frelk::NativePicaTextureEntries otherExpected = Frelk::FindNativePicaTextureEntries(other, key);
            const Frelk::NativePicaTextureEntries elsewhere = memo.Find(other, key);
            ASSERT_EQ(elsewhere.replacement, otherExpected.replacement) << "round " << round;
            ASSERT_EQ(elsewhere.own, otherExpected.own) << "round " << round;
        }
    }
    EXPECT_GT(found, 1000);
}

// The once-per-process line: the first unresolved copy prints it, the second only counts and fails.
TEST(NativePicaTextureSizesTest, UnresolvedGpuCopiesCountByReasonAndPrintOnce) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_pica_texture_unresolved_copies");
    Frelk::GfxRenderingAPIVulkan vulkan(nullptr);
    const Frelk::RendererDuomar::PicaTextureCopyReference reference{7, 3, 0x18001000, 512};
    PicaTextureView view;
    view.width = 16;
    view.height = 8;
    view.physicalAddress = 0x18001000;
    view.copyReferences = std::span(&reference, 1);
    const std::string expected =
        "raw PICA copy samples cannot be resolved: the producer version is not registered in this namespace";
    testing::internal::CaptureStderr();
    std::string first;
    std::string second;
    EXPECT_EQ(vulkan.GetOrCreateNativePicaTexture(view, &first, 0, 5, nullptr), nullptr);
    EXPECT_EQ(vulkan.GetOrCreateNativePicaTexture(view, &second, 0, 5, nullptr), nullptr);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);
    EXPECT_EQ(printed,
              "KESTROWE_GPU_COPY_UNRESOLVED reason=1 texture=16x8 address=0x18001000 detail=the producer version is "
              "not registered in this namespace\n");
    const Frelk::NativePicaTextureStatistics& statistics = vulkan.TextureStatistics();
    EXPECT_EQ(statistics.textureLookups, 2u);
    EXPECT_EQ(statistics.unresolvedCopyCounters, (std::array<std::uint64_t, 4>{0, 2, 0, 0}));
    EXPECT_TRUE(Frelk::VulkanBackendProbe::NativeTextureCache(vulkan).empty());

    // A Shadow2D view of GPU-produced bytes is refused before the derivation is asked.
    view.type = 2;
    std::string shadow;
    EXPECT_EQ(vulkan.GetOrCreateNativePicaTexture(view, &shadow, 0, 5, nullptr), nullptr);
    EXPECT_EQ(shadow, "GPU-produced PICA copies require an RGBA sampler, not a packed shadow sampler");
    EXPECT_EQ(vulkan.TextureStatistics().unresolvedCopyCounters[1], 2u);
}

}  // namespace
