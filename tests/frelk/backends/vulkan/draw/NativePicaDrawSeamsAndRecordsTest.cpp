// The pure rules around a native PICA draw's UV seams and its diagnostics record: the seam key of a
// persistent geometry, the seam status the material editor is told (the first reason that applies), the
// alpha-tested-opaque flag, and what the seam cache and the block builders answer without their inputs.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/draw/NativePicaDrawMaterialRules.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawRecording.h"
#include "frelk/wexor/shadows/PicaPbrSeamCache.h"
#include "frelk/wexor/shadows/PicaPbrUniforms.h"
#include "frelk/wexor/shadows/PicaSurfaceLightingUniforms.h"

namespace {

using Frelk::NativePicaSeamFacts;
using Frelk::NativePicaSeamStatus;
using Frelk::RendererDuomar::PicaPbrSeamResult;

// Feeds hand-built values to plain functions and compares exact answers, so no device or renderer
// takes part. The seam tests cover the key, the status text, and an empty cache lookup together
// with the two block builders. The builder test also installs replacement builders, which outlive
// a single call and are therefore reset before it ends. The record test starts from one draw that
// meets each condition for the alpha-tested-opaque flag and spoils copies of it, then checks that
// the same flag reaches the diagnostics record.
TEST(NativePicaDrawSeams, TheKeySpreadsTheLayoutHashAndMixesInTheContentVersion) {
    EXPECT_EQ(Frelk::RendererDuomar::PicaPbrSeamKey(0, 0), 0u);
    EXPECT_EQ(Frelk::RendererDuomar::PicaPbrSeamKey(0, 0x1234), 0x1234u);
    EXPECT_EQ(Frelk::RendererDuomar::PicaPbrSeamKey(1, 0), 0x9e3779b97f4a7c15u);
    // The product wraps modulo 2 to the 64th before the version is mixed in.
    EXPECT_EQ(Frelk::RendererDuomar::PicaPbrSeamKey(3, 5), (0x9e3779b97f4a7c15u * 3u) ^ 5u);
    // A hash of 2 to the 32nd moves the low half of the multiplier, 0x7f4a7c15, into the high half
    // and leaves the low half zero, so the version 7 shows up unchanged: 0x7f4a7c1500000007.
    EXPECT_EQ(Frelk::RendererDuomar::PicaPbrSeamKey(0x100000000ull, 7), 0x7f4a7c1500000000ull ^ 7u);
}

TEST(NativePicaDrawSeams, TheStatusIsTheFirstReasonThatApplies) {
    PicaPbrSeamResult ready;
    ready.status = "UV seams ready";
    ready.words.assign(7, {});
    ready.triangle_count = 1;
    PicaPbrSeamResult refused;
    refused.status = "Unavailable: the vertex program has no texture coordinate";
    // These facts raise no objection, so the answer is the text of the result they point to. The
    // rows below differ from them in order to reach one particular reason.
    const NativePicaSeamFacts all{true, 0.5f, 2, true, &ready};
    struct Case {
        const char* name;
        NativePicaSeamFacts facts;
        std::string status;
    };
    // The rows also fix the order of the checks. The first has every shortcoming at once and must
    // name the primitive IDs. The "no channels" row has no loaded map either, yet must name the
    // channels, so the count is tested before the maps. Once a result is present its own text is
    // passed on, with or without seam data.
    const std::vector<Case> cases = {
        {"no primitive ids",
         {false, 0.0f, 0, false, nullptr},
         "Unavailable: GPU fragment primitive IDs are not supported"},
        {"zero strength", {true, 0.0f, 2, true, &ready}, "Inactive: seam strength is zero"},
        {"no channels", {true, 0.5f, 0, false, &ready}, "Inactive: no seam channels selected"},
        {"no loaded map", {true, 0.5f, 2, false, &ready}, "Inactive: selected channels have no loaded auxiliary maps"},
        {"resolved", all, "UV seams ready"},
        {"resolved without data", {true, 0.5f, 2, true, &refused}, refused.status},
        {"not resolved",
         {true, 0.5f, 2, true, nullptr},
         "Unavailable: native geometry or shader contract is incompatible"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NativePicaSeamStatus(c.facts), c.status) << c.name;
    }
}

TEST(NativePicaDrawSeams, AnEmptyDrawHasNoSeamsAndTheBuildersAnswerNothingWithoutTheirInputs) {
    Frelk::RendererDuomar::PicaPbrSeamCache cache;
    const PicaPbrSeamResult& result = cache.Resolve({}, {}, 0, {}, 1, false, 42);
    EXPECT_FALSE(result.HasData());
    EXPECT_EQ(result.status, "UV seam softening requires typed affine texture coordinates");
    // A lookup that ends in a refusal still counts as one resolve.
    EXPECT_EQ(cache.ResolveCount(), 1u);

    const Wexor::Renderer::VavarePbrMaterial* none = nullptr;
    // All four low mask bits are set, so it is the null material that leaves the builder with no
    // block.
    EXPECT_FALSE(Frelk::RendererDuomar::BuildPicaPbrUniforms({none, 0xf, {}}).has_value());
    const Frelk::RendererDuomar::PicaVertexShaderHookLayout hooks{};
    const Frelk::RendererDuomar::PicaNativeLightBinding lights{};
    EXPECT_FALSE(Frelk::RendererDuomar::BuildPicaSurfaceLightingUniforms({&hooks, 0, {}, &lights}).has_value());

    // The hooks stand in for the builders and are gone when reset.
    Frelk::RendererDuomar::SetPicaPbrUniformsBuilderForTesting([](const auto& request) {
        Frelk::RendererDuomar::PicaPbrUniforms pbr;
        // The replacement copies the mask into the block. Finding 0x5 there later proves that the
        // request reached the replacement, because the real builder gives nothing for a null
        // material.
        pbr.block[0] = request.mapMask;
        return pbr;
    });
    const auto pbr = Frelk::RendererDuomar::BuildPicaPbrUniforms({none, 0x5, {}});
    ASSERT_TRUE(pbr.has_value());
    EXPECT_EQ(pbr->block[0], 0x5);
    // An empty function brings the real builder back, which the next line shows with the request
    // that has just succeeded. Without this the replacement would answer later calls in the same
    // process.
    Frelk::RendererDuomar::SetPicaPbrUniformsBuilderForTesting({});
    EXPECT_FALSE(Frelk::RendererDuomar::BuildPicaPbrUniforms({none, 0x5, {}}).has_value());
    Frelk::RendererDuomar::SetPicaSurfaceLightingUniformsBuilderForTesting(
        [](const auto&) { return Frelk::RendererDuomar::PicaSurfaceLightingUniforms{}; });
    // This is the request that was refused above, so the replacement is called before the real
    // builder can turn the inputs down.
    EXPECT_TRUE(Frelk::RendererDuomar::BuildPicaSurfaceLightingUniforms({&hooks, 0, {}, &lights}).has_value());
    Frelk::RendererDuomar::SetPicaSurfaceLightingUniformsBuilderForTesting({});
}

TEST(NativePicaDrawRecords, AlphaTestedOpaqueNeedsDepthAlphaTestColourNoTranslucentBlendAndMultisampling) {
    Frelk::RendererDuomar::PicaDrawView base;
    base.depthTestEnabled = true;
    base.alphaTestEnabled = true;
    base.depthWriteEnabled = true;
    base.colorWriteMask = 0xf;
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing; one
        // with a capture would not convert.
        void (*change)(Frelk::RendererDuomar::PicaDrawView&);
        std::uint32_t samples;
        bool expected;
    };
    // Mask 0x8 writes alpha alone and fails, while 0x4 still writes one colour channel and passes,
    // so one channel out of three is enough. Turning blending on is harmless while the factors
    // keep their defaults; only the changed colour factors make the draw translucent.
    const std::vector<Case> cases = {
        {"all on, 4 samples", [](auto&) {}, 4, true},
        {"single-sampled", [](auto&) {}, 1, false},
        {"no depth test", [](auto& d) { d.depthTestEnabled = false; }, 4, false},
        {"no alpha test", [](auto& d) { d.alphaTestEnabled = false; }, 4, false},
        {"no depth write", [](auto& d) { d.depthWriteEnabled = false; }, 4, false},
        {"alpha only written", [](auto& d) { d.colorWriteMask = 0x8; }, 4, false},
        {"blue only written", [](auto& d) { d.colorWriteMask = 0x4; }, 4, true},
        {"pass-through blend", [](auto& d) { d.blendEnabled = true; }, 4, true},
        {"source-alpha blend",
         [](auto& d) {
             d.blendEnabled = true;
             d.blendSourceColor = 6;
             d.blendDestinationColor = 7;
         },
         4, false},
    };
    for (const Case& c : cases) {
        Frelk::RendererDuomar::PicaDrawView draw = base;
        c.change(draw);
        EXPECT_EQ(Frelk::NativePicaAlphaTestedOpaque(draw, c.samples), c.expected) << c.name;
    }
    Frelk::RendererDuomar::PicaDrawView draw = base;
    draw.drawId = 9;
    draw.indexed = true;
    draw.colorPhysicalAddress = 0x18000000;
    // The draw still meets the base conditions, so with 4 samples the record's flag must be true.
    // The 36 is the element count supplied by the caller, not read from the draw.
    const Frelk::WexorVulkanNativePicaDrawRecord record = Frelk::DescribeNativePicaDrawRecord(draw, 36, 4);
    EXPECT_EQ(record.drawId, 9u);
    EXPECT_EQ(record.elementCount, 36u);
    EXPECT_TRUE(record.indexed);
    EXPECT_EQ(record.colorPhysicalAddress, 0x18000000u);
    EXPECT_TRUE(record.alphaTestedOpaque);
}

}  // namespace
