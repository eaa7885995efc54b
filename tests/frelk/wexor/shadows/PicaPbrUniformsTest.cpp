// The PBR material block: byte for byte against the packing of support/pbr_block_struct.py (Python's
// struct module over the layout alone), and the rules of its members by case: the seam channel mask that
// only bound maps keep, the dielectric F0, the signed normal strength and the seam strength that softening
// switches; then the draw path's request form over a material's own parameters.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "frelk/wexor/shadows/PicaPbrUniforms.h"
#include "frelk/wexor/texture_packs/VavareTexturePackRuntime.h"

namespace {

using Frelk::RendererDuomar::BuildPicaPbrUniforms;
using Frelk::RendererDuomar::PicaLightingProgram;
using Frelk::RendererDuomar::PicaPbrMaterialParameters;
using Frelk::RendererDuomar::PicaPbrMaterialUniforms;

// Printed by support/pbr_block_struct.py.
constexpr const char* kExpectedBlock[] = {
    "6666663fcdcc4c3f3333333f8fc2753d0000004000004040000080400000c0bf",
    "0000803e0000403f0000003f0000003e050000000000a03f020000000000003d",
    "0000003f0000603f00000000000000000000203f0000803d1100000000000000",
    "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
    "202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f",
    "404142434445464748494a4b4c4d4e4f505152535455565758595a5b5c5d5e5f",
    "606162636465666768696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f",
    "808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f",
    "a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7b8b9babbbcbdbebf",
    "c0c1c2c3c4c5c6c7c8c9cacbcccdcecfd0d1d2d3d4d5d6d7d8d9dadbdcdddedf",
    "e0e1e2e3e4e5e6e7e8e9eaebecedeeeff0f1f2f3f4f5f6f7f8f9fafbfcfdfeff",
};

// Every factor gets a value of its own or one whose product is easy to recognise, so a swapped or
// dropped member changes the expected bytes. Apart from the base colour, the floats are exact
// binary fractions and leave no rounding to argue about.
PicaPbrMaterialParameters ScriptMaterial() {
    PicaPbrMaterialParameters p;
    // The alpha of 1.0 does not appear in the block: the fourth float of this vector carries the
    // dielectric F0 instead, here 0.04 * 1.5 = 0.06, printed as 8fc2753d.
    p.baseColorFactor = {0.9f, 0.8f, 0.7f, 1.0f};
    p.emissiveFactor = {2.0f, 3.0f, 4.0f};
    p.normalScale = 1.5f;
    // The convention is a sign on the normal scale. 1.5 * -1 = -1.5 fills the float after the
    // emissive colour, printed as 0000c0bf.
    p.normalConvention = -1.0f;
    p.occlusionStrength = 0.25f;
    p.roughnessFactor = 0.75f;
    p.metallicFactor = 0.5f;
    p.minimumRoughness = 0.125f;
    p.glossinessStrength = 1.25f;
    p.specularLevel = 1.5f;
    p.specularWeight = 0.5f;
    p.screenSpaceReflectionWeight = 1.75f;
    p.seamSofteningEnabled = true;
    p.seamStrength = 0.625f;
    p.seamWidth = 0.0625f;
    // 63 sets all six channel bits, so whatever is missing from the packed mask was removed by the
    // map bits and not by the material.
    p.seamChannels = 63;
    p.previewView = 2;
    p.heightScale = 0.03125f;
    return p;
}

// Byte i holds the value i, so a shifted, reordered or truncated program shows up directly in the
// hex rows. The program takes 256 bytes, so no value repeats.
PicaLightingProgram CountingProgram() {
    PicaLightingProgram program;
    std::array<std::uint8_t, sizeof(program)> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i);
    }
    std::memcpy(&program, bytes.data(), bytes.size());
    return program;
}

// Prints bytes in memory order, not as numbers: on a little-endian machine 0.5f (0x3f000000) reads
// 0000003f, the form the expected rows use.
std::string Hex(const void* data, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

TEST(PicaPbrUniforms, TheBlockMatchesAnIndependentStructPacking) {
    // Map bits 1 and 4 are bound. Of the 63 channels asked they keep 1 and 16, so the packed mask
    // is 17, the 11000000 in the third row.
    const PicaPbrMaterialUniforms block = BuildPicaPbrUniforms(ScriptMaterial(), 0b0101, CountingProgram());
    for (std::size_t line = 0; line < std::size(kExpectedBlock); ++line) {
        const std::size_t offset = line * 32;
        // Eleven rows of 32 bytes cover the whole 352-byte block: 96 bytes of material members,
        // then the 256 program bytes. Comparing by row lets a failure name the offset where the
        // layout departs.
        EXPECT_EQ(Hex(reinterpret_cast<const std::uint8_t*>(&block) + offset, std::min<std::size_t>(32, 352 - offset)),
                  kExpectedBlock[line])
            << "bytes " << offset;
    }
}

TEST(PicaPbrUniforms, TheMembersFollowTheMaterialAndTheBoundMaps) {
    struct Case {
        const char* name;
        std::uint8_t maps;
        std::uint32_t channels;
        std::uint32_t mask;
    };
    // Map bit 1 keeps channel 1, bit 2 keeps 2 + 4 + 8 = 14, and bits 4 and 8 together keep 16 +
    // 32 = 48. The result is that set ANDed with the material's request, so 0x25 passes unchanged
    // when all four maps are bound.
    const Case cases[] = {
        {"no map keeps no channel", 0, 63, 0},
        {"only the ORM map keeps its three channels", 2, 63, 14},
        {"the normal map keeps the normal channel", 1, 63, 1},
        {"emissive and height keep 16 and 32", 12, 63, 48},
        {"every map keeps what the material asks", 15, 0x25, 0x25},
        {"a channel the material does not ask stays off", 15, 0, 0},
    };
    for (const Case& c : cases) {
        PicaPbrMaterialParameters p = ScriptMaterial();
        p.seamChannels = c.channels;
        const PicaPbrMaterialUniforms block = BuildPicaPbrUniforms(p, c.maps, {});
        // The mask is an integer stored in a float slot, so its bits must be compared. Read as a
        // float, 14 would be a tiny denormal.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(block.seam_settings[2]), c.mask) << c.name;
        EXPECT_EQ(block.control[0], c.maps) << c.name;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(block.seam_settings[3]), 0u) << c.name;
    }

    PicaPbrMaterialParameters p = ScriptMaterial();
    // F0 is 0.04 times the specular level, so level 2 gives 0.08 and level 0 removes the
    // dielectric reflection altogether.
    for (const auto& [reflectance, f0] : {std::pair{1.0f, 0.04f}, std::pair{2.0f, 0.08f}, std::pair{0.0f, 0.0f}}) {
        p.specularLevel = reflectance;
        EXPECT_FLOAT_EQ(BuildPicaPbrUniforms(p, 0, {}).base_color_dielectric_f0[3], f0) << reflectance;
    }
    p.normalScale = 2.0f;
    p.normalConvention = -1.0f;
    EXPECT_EQ(BuildPicaPbrUniforms(p, 0, {}).emissive_normal_scale[3], -2.0f);
    p.normalConvention = 1.0f;
    EXPECT_EQ(BuildPicaPbrUniforms(p, 0, {}).emissive_normal_scale[3], 2.0f);

    p.seamStrength = 0.75f;
    p.seamSofteningEnabled = false;
    const PicaPbrMaterialUniforms off = BuildPicaPbrUniforms(p, 15, {});
    // Switching softening off zeroes only the packed strength; the material keeps its 0.75, which
    // returns below once the switch is on again.
    EXPECT_EQ(off.seam_settings[0], 0.0f);
    EXPECT_EQ(off.seam_settings[1], p.seamWidth);  // the width is carried either way
    p.seamSofteningEnabled = true;
    EXPECT_EQ(BuildPicaPbrUniforms(p, 15, {}).seam_settings[0], 0.75f);
}

TEST(PicaPbrUniforms, TheDrawPathsFormPacksTheMaterialsOwnParameters) {
    using Frelk::RendererDuomar::PicaPbrUniformsRequest;
    // Without a material there is nothing to pack, so the result is an empty optional even though
    // all four map bits are set.
    EXPECT_FALSE(BuildPicaPbrUniforms(PicaPbrUniformsRequest{nullptr, 15, {}}).has_value());

    Wexor::Renderer::VavarePbrMaterial material;
    material.parameters = ScriptMaterial();
    const PicaLightingProgram program = CountingProgram();
    const std::span<const std::uint8_t> programBytes{reinterpret_cast<const std::uint8_t*>(&program), sizeof(program)};
    const auto pbr = BuildPicaPbrUniforms(PicaPbrUniformsRequest{&material, 0b0101, programBytes});
    ASSERT_TRUE(pbr.has_value());
    const PicaPbrMaterialUniforms direct = BuildPicaPbrUniforms(material.parameters, 0b0101, program);
    // The request form must give the same 352 bytes as the direct call, so both ways of building
    // the block stay interchangeable.
    EXPECT_EQ(std::memcmp(pbr->block.data(), &direct, sizeof(direct)), 0);
    EXPECT_EQ(pbr->seamStrength, 0.625f);
    // The count comes from the channels the material asks for, all six bits of 63, and not from
    // the mask of 17, which has only two.
    EXPECT_EQ(pbr->seamChannelCount, 6u);
    EXPECT_TRUE(pbr->seamOverride);
    // Partial cover is enough: the bound maps supply channels 1 and 16 of the six, and the flag is
    // still true.
    EXPECT_TRUE(pbr->seamMapsLoaded);

    // A program of another size reads as no lighting; channels without their maps are not loaded.
    material.parameters.seamChannels = 14;
    const auto unlit = BuildPicaPbrUniforms(PicaPbrUniformsRequest{&material, 0b0101, programBytes.first(16)});
    ASSERT_TRUE(unlit.has_value());
    // The program starts at byte 96, so a full counting program would put 17 here. Zero shows the
    // lighting part was left blank while the material was still packed.
    EXPECT_EQ(unlit->block[96 + 17], 0);
    EXPECT_EQ(unlit->seamChannelCount, 3u);
    // Channels 2, 4 and 8 all need map bit 2, which 0b0101 lacks. The mask is therefore empty,
    // though three channels are still counted as asked for.
    EXPECT_FALSE(unlit->seamMapsLoaded);
}

}  // namespace
