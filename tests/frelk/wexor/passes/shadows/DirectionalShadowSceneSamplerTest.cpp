// The sampler description an alpha-tested caster's textures are cut with: the wrap-code table, the mip
// filter and range a texture's mip count allows, the integer flag of packed shadow textures, and the cache
// key, which tells every differing description apart and matches an independent FNV-1a over the fields.
#include "frelk/wexor/passes/shadows/DirectionalShadowSceneSampler.h"

#include <gtest/gtest.h>

#include <bit>
#include <set>
#include <vector>

namespace {

using Frelk::RendererDuomar::PicaSceneTextureBinding;
using Frelk::Wexor::DirectionalShadowSceneSamplerDesc;
using Frelk::Wexor::DirectionalShadowSceneSamplerKey;
using Frelk::Wexor::DirectionalShadowWrapAddressMode;
using nri::AddressMode;

// Checks how a scene texture binding becomes an nri sampler description and how such a description
// becomes a 64-bit cache key. The first two tests feed hand-made bindings to
// DirectionalShadowSceneSamplerDesc and compare the address modes, filters, mip range and integer
// flag. The third alters descriptions directly and compares their keys. The tests share no state,
// so their order does not matter.
TEST(DirectionalShadowSceneSampler, WrapCodesFollowTheScenesTable) {
    struct Case {
        std::uint8_t code;
        AddressMode mode;
    };
    const Case cases[] = {
        {0, AddressMode::CLAMP_TO_EDGE},   {1, AddressMode::REPEAT},          {2, AddressMode::MIRRORED_REPEAT},
        {3, AddressMode::CLAMP_TO_BORDER}, {4, AddressMode::CLAMP_TO_EDGE},   {5, AddressMode::CLAMP_TO_EDGE},
        {6, AddressMode::REPEAT},          {7, AddressMode::REPEAT},          {8, AddressMode::CLAMP_TO_EDGE},
        {9, AddressMode::CLAMP_TO_EDGE},   {255, AddressMode::CLAMP_TO_EDGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code));
        EXPECT_EQ(DirectionalShadowWrapAddressMode(c.code), c.mode);
        PicaSceneTextureBinding binding;
        binding.wrapS = c.code;
        // For S code 1 T gets 2, so the axes differ there and an exchange of u and v would show;
        // for the other codes T is 1.
        binding.wrapT = static_cast<std::uint8_t>(c.code == 1 ? 2 : 1);
        const nri::SamplerDesc desc = DirectionalShadowSceneSamplerDesc(binding);
        EXPECT_EQ(desc.u, c.mode);
        EXPECT_EQ(desc.v, c.code == 1 ? AddressMode::MIRRORED_REPEAT : AddressMode::REPEAT);
        EXPECT_EQ(desc.w, AddressMode::CLAMP_TO_EDGE);
    }
}

TEST(DirectionalShadowSceneSampler, FiltersMipRangeAndIntegerFlagComeFromTheBinding) {
    PicaSceneTextureBinding binding;
    binding.minLinear = 1;
    binding.magLinear = 0;
    binding.mipLinear = 1;
    // With a single mip the requested blend and the range 2 to 7 both give way: the filter is
    // nearest and the range 0 to 0.
    binding.mipLevels = 1;
    binding.minMipLevel = 2;
    binding.maxMipLevel = 7;
    nri::SamplerDesc desc = DirectionalShadowSceneSamplerDesc(binding);
    EXPECT_EQ(desc.minification, nri::Filter::LINEAR);
    EXPECT_EQ(desc.magnification, nri::Filter::NEAREST);
    EXPECT_EQ(desc.mip, nri::Filter::NEAREST) << "one mip has nothing to blend";
    EXPECT_EQ(desc.mipMin, 0.0f);
    EXPECT_EQ(desc.mipMax, 0.0f);
    EXPECT_FALSE(desc.isInteger);

    // Four mips have indices 0 to 3, so the range 2 to 7 becomes 2 to 3.
    binding.mipLevels = 4;
    binding.r32Uint = 1;
    desc = DirectionalShadowSceneSamplerDesc(binding);
    EXPECT_EQ(desc.mip, nri::Filter::LINEAR);
    EXPECT_EQ(desc.mipMin, 2.0f);
    EXPECT_EQ(desc.mipMax, 3.0f) << "clamped to the last mip";
    EXPECT_TRUE(desc.isInteger) << "a packed shadow texture is read as integers";
}

// The key of each single-field change differs from the others and from the base; the base's key is the
// FNV-1a computed here from the fields.
TEST(DirectionalShadowSceneSampler, KeysTellDescriptionsApart) {
    const nri::SamplerDesc base = DirectionalShadowSceneSamplerDesc(PicaSceneTextureBinding{});
    // Entry 0 stays the base and entries 1 to 8 change one field each. A change has to differ from
    // the base's default, or its key would repeat and the count of nine below would fail.
    std::vector<nri::SamplerDesc> descs(9, base);
    descs[1].minification = nri::Filter::LINEAR;
    descs[2].magnification = nri::Filter::LINEAR;
    descs[3].mip = nri::Filter::LINEAR;
    descs[4].u = AddressMode::REPEAT;
    descs[5].v = AddressMode::REPEAT;
    descs[6].isInteger = true;
    descs[7].mipMin = 1.0f;
    descs[8].mipMax = 1.0f;
    std::set<std::uint64_t> keys;
    for (const nri::SamplerDesc& desc : descs) {
        keys.insert(DirectionalShadowSceneSamplerKey(desc));
    }
    EXPECT_EQ(keys.size(), descs.size());

    std::uint64_t hash = 0x14650fb0739d0383ull;
    // Takes the low byte first and does the xor before the multiply. Zero bytes still multiply the
    // hash, so the byte count matters as much as the value.
    const auto feed = [&hash](std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            hash ^= (value >> (8 * i)) & 0xffu;
            hash *= 0x100000001b3ull;
        }
    };
    // Order and widths are part of the key: seven fields of 8 bytes, then the two mip limits as
    // the 4 bytes of their float bits, 64 bytes in all.
    for (const std::uint64_t field :
         {std::uint64_t(base.minification), std::uint64_t(base.magnification), std::uint64_t(base.mip),
          std::uint64_t(base.u), std::uint64_t(base.v), std::uint64_t(base.w), std::uint64_t(base.isInteger)}) {
        feed(field, 8);
    }
    feed(std::bit_cast<std::uint32_t>(base.mipMin), 4);
    feed(std::bit_cast<std::uint32_t>(base.mipMax), 4);
    EXPECT_EQ(DirectionalShadowSceneSamplerKey(base), hash);
}

}  // namespace
