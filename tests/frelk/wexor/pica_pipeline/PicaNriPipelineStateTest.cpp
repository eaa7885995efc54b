// The NRI pipeline state of a PICA draw: depth, stencil, blend and logic state, the guide attachments'
// blends and write masks, the attachment count and cull rows, over draw views built by named setters.
#include "frelk/wexor/pica_pipeline/PicaNriPipelineState.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/frelk/support/PicaDrawViewBuilder.h"

namespace wexor::test {
namespace {

using Frelk::RendererDuomar::NativeBlendState;
using Frelk::RendererDuomar::NriPicaGraphicsPipelineDesc;
using Frelk::RendererDuomar::PicaAttachmentRequirements;
using Frelk::Wexor::BuildPicaNriPipelineState;
using Frelk::Wexor::PicaFragmentInstrumentationOutputLayout;

// Compare code 4, which the conversion turns into VK_COMPARE_OP_LESS. PICA and Vulkan number these
// functions differently, so the raw code must not be read as a Vulkan value.
constexpr std::uint8_t kLess = 4;

// The defaults describe the plain case: one sample, an empty output layout, neither reactive mask
// nor outline only, and requirement bits 0x3f, which give seven colour attachments. A test names
// only what it varies. The kept-description test repeats these defaults by hand, so a change here
// has to be made there too.
NriPicaGraphicsPipelineDesc Build(const PicaDrawViewBuilder& builder,
                                  VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT,
                                  const PicaFragmentInstrumentationOutputLayout& layout = {}, bool reactive = false,
                                  bool outlineOnly = false, PicaAttachmentRequirements requirements = {0x3f}) {
    return BuildPicaNriPipelineState(builder.View(), layout, requirements, samples, VK_FORMAT_D32_SFLOAT, reactive,
                                     outlineOnly);
}

// The thrown message, or "" when the state was built.
std::string FailureOf(const PicaDrawViewBuilder& builder) {
    try {
        Build(builder);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

// An opaque draw that tests and writes depth and writes all four channels.
PicaDrawViewBuilder OpaqueDraw() {
    // Together with an alpha test and several samples, this draw meets the conditions of alpha to
    // coverage; the tests below switch them off one at a time.
    PicaDrawViewBuilder builder;
    builder.ColorWriteMask(0xF).DepthTest(true, kLess).DepthWrite(true);
    return builder;
}

// Uses the same factors for colour and alpha and leaves both equations at their defaults. The
// tests pass 1, 0 (one, zero) for a pass-through and 6, 7 (source alpha, one minus source alpha)
// for an alpha blend.
NativeBlendState BlendOf(std::uint8_t source, std::uint8_t dest) {
    NativeBlendState blend;
    blend.enabled = 1;
    blend.source_rgb = source;
    blend.dest_rgb = dest;
    blend.source_alpha = source;
    blend.dest_alpha = dest;
    return blend;
}

TEST(PicaNriPipelineState, DepthStateFollowsTheDrawAndAWriteWithoutTestComparesAlways) {
    struct Case {
        const char* name;
        bool test;
        bool write;
        bool wantTest;
        VkCompareOp wantCompare;
    };
    // Vulkan writes no depth while the depth test is disabled, so a draw that writes without
    // testing needs the test on with a comparison that always passes. With neither, the comparison
    // is ALWAYS too, although the draw carries kLess: the draw's own code counts only while its
    // test is on.
    const Case cases[] = {
        {"test and write", true, true, true, VK_COMPARE_OP_LESS},
        {"test only", true, false, true, VK_COMPARE_OP_LESS},
        {"write without test", false, true, true, VK_COMPARE_OP_ALWAYS},
        {"neither", false, false, false, VK_COMPARE_OP_ALWAYS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PicaDrawViewBuilder builder;
        builder.DepthTest(c.test, kLess).DepthWrite(c.write);
        const NriPicaGraphicsPipelineDesc desc = Build(builder);
        EXPECT_EQ(desc.depthTest, c.wantTest);
        EXPECT_EQ(desc.depthWrite, c.write);
        EXPECT_EQ(desc.depthCompareOp, c.wantCompare);
    }
}

TEST(PicaNriPipelineState, InvalidCodesFailInConversionOrderEvenWhereTheirTestIsOff) {
    struct Case {
        const char* name;
        PicaDrawViewBuilder builder;
        std::string message;
    };
    // The blend is disabled, yet factor code 15, the first past the table, must still be refused.
    NativeBlendState badFactor = BlendOf(1, 0);
    badFactor.enabled = 0;
    badFactor.dest_alpha = 15;
    NativeBlendState badEquation = badFactor;  // an invalid equation and an invalid factor
    badEquation.equation_alpha = 5;
    // Rows with two faults fix the order of the conversions, since the message belongs to
    // whichever comes first: depth compare, stencil, blend equation, blend factor, topology, logic
    // operation. Reordering the conversions would change the reported message without changing the
    // state of a valid draw.
    std::vector<Case> cases;
    // Unlike the stencil and blend codes below, the depth compare code is not converted while its
    // test is off, so 9 passes unnoticed.
    cases.push_back({"depth compare invalid with depth off", PicaDrawViewBuilder().DepthTest(false, 9), ""});
    cases.push_back({"depth compare invalid with depth on", PicaDrawViewBuilder().DepthTest(true, 8),
                     "invalid native PICA compare function"});
    // Stencil codes are converted whether or not the stencil test is on, so a bad one fails even
    // in a draw that would not use it.
    cases.push_back({"stencil action invalid with stencil off",
                     PicaDrawViewBuilder().StencilTest(false).StencilActions(0, 0, 8),
                     "invalid native PICA stencil action"});
    cases.push_back({"stencil compare invalid with stencil off",
                     PicaDrawViewBuilder().StencilTest(false).StencilCompare(8, 0, 0xFF),
                     "invalid native PICA compare function"});
    cases.push_back({"blend factor invalid with blending off", PicaDrawViewBuilder().Blend(badFactor),
                     "invalid native PICA blend factor"});
    cases.push_back({"blend equation before factor", PicaDrawViewBuilder().Blend(badEquation),
                     "invalid native PICA blend equation"});
    cases.push_back({"stencil before blend", PicaDrawViewBuilder().StencilActions(9, 0, 0).Blend(badFactor),
                     "invalid native PICA stencil action"});
    cases.push_back({"depth compare before stencil", PicaDrawViewBuilder().DepthTest(true, 8).StencilActions(9, 0, 0),
                     "invalid native PICA compare function"});
    cases.push_back({"factor before topology", PicaDrawViewBuilder().Blend(badFactor).Topology(2),
                     "invalid native PICA blend factor"});
    cases.push_back({"fan", PicaDrawViewBuilder().Topology(2), "native PICA triangle fan requires index expansion"});
    cases.push_back({"topology before logic", PicaDrawViewBuilder().Topology(7).LogicOperation(16),
                     "invalid native PICA topology"});
    cases.push_back({"logic", PicaDrawViewBuilder().LogicOperation(16), "invalid native PICA logic operation"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FailureOf(c.builder), c.message);
    }
}

TEST(PicaNriPipelineState, PassThroughBlendCountsAsOpaqueAndAlphaToCoverageNeedsSamples) {
    struct Case {
        const char* name;
        NativeBlendState blend;
        VkSampleCountFlagBits samples;
        bool coverage;
        bool translucent;
    };
    // Factors one and zero give source * 1 + destination * 0, the source itself, so an enabled
    // blend of this kind is still opaque. It gets alpha to coverage at 4 samples; with one sample
    // there are no further samples to spread the alpha over, and it stays off.
    const Case cases[] = {
        {"blending off at 4 samples", NativeBlendState{}, VK_SAMPLE_COUNT_4_BIT, true, false},
        {"pass-through at 4 samples", BlendOf(1, 0), VK_SAMPLE_COUNT_4_BIT, true, false},
        {"pass-through at 1 sample", BlendOf(1, 0), VK_SAMPLE_COUNT_1_BIT, false, false},
        {"alpha blend at 4 samples", BlendOf(6, 7), VK_SAMPLE_COUNT_4_BIT, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PicaDrawViewBuilder builder = OpaqueDraw();
        builder.Blend(c.blend).AlphaTest(true);
        EXPECT_EQ(Build(builder, c.samples).alphaToCoverage, c.coverage);
        // Translucency is judged from the blend state alone, so the sample count has no part in
        // it.
        EXPECT_EQ(Frelk::Wexor::UsesTranslucentBlend(c.blend), c.translucent);
    }
    // Each other condition of alpha to coverage switched off alone.
    const PicaDrawViewBuilder withoutAlphaTest = OpaqueDraw();
    EXPECT_FALSE(Build(withoutAlphaTest, VK_SAMPLE_COUNT_4_BIT).alphaToCoverage);
    PicaDrawViewBuilder alphaOnly = OpaqueDraw();
    // Mask 0x8 is the alpha channel alone: with no colour channel to write, alpha to coverage
    // stays off despite the alpha test and the depth write.
    alphaOnly.AlphaTest(true).ColorWriteMask(0x8);
    EXPECT_FALSE(Build(alphaOnly, VK_SAMPLE_COUNT_4_BIT).alphaToCoverage);
    PicaDrawViewBuilder noDepthWrite = OpaqueDraw();
    noDepthWrite.AlphaTest(true).DepthWrite(false);
    EXPECT_FALSE(Build(noDepthWrite, VK_SAMPLE_COUNT_4_BIT).alphaToCoverage);
    // A pass-through state that is not enabled is not translucent either.
    NativeBlendState off = BlendOf(6, 7);
    // Factors 6 and 7 are translucent when enabled, so the enable flag alone decides here.
    off.enabled = 0;
    EXPECT_FALSE(Frelk::Wexor::UsesTranslucentBlend(off));
}

TEST(PicaNriPipelineState, BlendAndLogicOperationOfTheColourAttachment) {
    PicaDrawViewBuilder blended = OpaqueDraw();
    NativeBlendState blend = BlendOf(6, 7);
    // Equation code 4 is the maximum. Only the alpha equation changes, so mixing up the colour and
    // alpha operations would show.
    blend.equation_alpha = 4;
    blended.Blend(blend).LogicOperation(4);
    const NriPicaGraphicsPipelineDesc desc = Build(blended);
    const VkPipelineColorBlendAttachmentState& color = desc.colorBlend[0];
    EXPECT_EQ(color.blendEnable, VK_TRUE);
    EXPECT_EQ(color.srcColorBlendFactor, VK_BLEND_FACTOR_SRC_ALPHA);
    EXPECT_EQ(color.dstColorBlendFactor, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(color.colorBlendOp, VK_BLEND_OP_ADD);
    EXPECT_EQ(color.alphaBlendOp, VK_BLEND_OP_MAX);
    EXPECT_EQ(color.colorWriteMask, 0xFu);
    // Vulkan applies an enabled logic operation in place of blending, so a blended draw must keep
    // it off. The operation is still converted: code 4 gives SET.
    EXPECT_FALSE(desc.logicOpEnable);
    EXPECT_EQ(desc.logicOp, VK_LOGIC_OP_SET);

    PicaDrawViewBuilder unblended = OpaqueDraw();
    // 0x35 & 0xF = 0x5, red and blue; the bits above the low four name no colour channel in
    // Vulkan.
    unblended.LogicOperation(11).ColorWriteMask(0x35);
    const NriPicaGraphicsPipelineDesc logic = Build(unblended);
    EXPECT_TRUE(logic.logicOpEnable);
    EXPECT_EQ(logic.logicOp, VK_LOGIC_OP_XOR);
    EXPECT_EQ(logic.colorBlend[0].colorWriteMask, 0x5u);  // the low four bits only
}

TEST(PicaNriPipelineState, ShadowModeTurnsOffBlendingColourWritesLogicAndTheGuides) {
    PicaDrawViewBuilder builder = OpaqueDraw();
    // Mode 3 is the shadow mode. The draw asks for blending and, through OpaqueDraw, for all four
    // channels, so the mode must be what turns them off.
    builder.FragmentOperationMode(3).Blend(BlendOf(6, 7));
    NriPicaGraphicsPipelineDesc desc = Build(builder);
    EXPECT_EQ(desc.colorBlend[0].blendEnable, VK_FALSE);
    EXPECT_EQ(desc.colorBlend[0].colorWriteMask, 0u);
    EXPECT_FALSE(desc.logicOpEnable);
    for (const std::size_t guide : {1, 2, 3}) {
        EXPECT_EQ(desc.colorBlend[guide].colorWriteMask, 0u) << "guide " << guide;
    }
    // Blending alone already keeps the logic operation off. Removing the blend takes that reason
    // away and leaves the shadow mode to do it.
    builder.Blend(NativeBlendState{});
    EXPECT_FALSE(Build(builder).logicOpEnable);
    // Out of shadow mode the same draw fills the guides.
    builder.FragmentOperationMode(0);
    desc = Build(builder);
    for (const std::size_t guide : {1, 2, 3}) {
        EXPECT_EQ(desc.colorBlend[guide].colorWriteMask, 0xFu) << "guide " << guide;
    }
}

TEST(PicaNriPipelineState, AttachmentCountFollowsTheRequirementsAndEveryFormatIsFilled) {
    // Pairs of requirement bits and attachment count. Without bits the colour attachment stands
    // alone. A single low bit already brings the count to seven, not two, and 0x40 brings it to
    // eight with or without the low bits.
    const std::vector<std::pair<std::uint8_t, std::uint32_t>> cases = {
        {0, 1}, {0x01, 7}, {0x3f, 7}, {0x40, 8}, {0x7f, 8}};
    // All eight formats are set whatever the count is, so it is colorAttachmentCount that tells
    // how many are in use.
    const std::vector<VkFormat> formats = {
        VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM,    VK_FORMAT_R16G16B16A16_SFLOAT,
        VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R32G32B32A32_UINT, VK_FORMAT_R16G16B16A16_UNORM};
    for (const auto& [flags, count] : cases) {
        const NriPicaGraphicsPipelineDesc desc = Build(OpaqueDraw(), VK_SAMPLE_COUNT_1_BIT, {}, false, false, {flags});
        EXPECT_EQ(desc.colorAttachmentCount, count) << "requirements " << int(flags);
        EXPECT_EQ(std::vector<VkFormat>(desc.colorFormats.begin(), desc.colorFormats.end()), formats);
        EXPECT_EQ(desc.depthFormat, VK_FORMAT_D32_SFLOAT);
    }
}

TEST(PicaNriPipelineState, CullModeAndFrontFace) {
    struct Case {
        std::uint8_t cull;
        bool flipped;
        VkCullModeFlags mode;
        VkFrontFace front;
    };
    // Codes 1 and 2 both cull the back face of an unflipped draw and differ in which winding
    // counts as the front. For a flipped framebuffer the culled face changes from back to front
    // while frontFace stays as it was; changing both would cancel out. With code 0 the flip has no
    // effect.
    const Case cases[] = {
        {0, false, VK_CULL_MODE_NONE, VK_FRONT_FACE_COUNTER_CLOCKWISE},
        {0, true, VK_CULL_MODE_NONE, VK_FRONT_FACE_COUNTER_CLOCKWISE},
        {1, false, VK_CULL_MODE_BACK_BIT, VK_FRONT_FACE_COUNTER_CLOCKWISE},
        {1, true, VK_CULL_MODE_FRONT_BIT, VK_FRONT_FACE_COUNTER_CLOCKWISE},
        {2, false, VK_CULL_MODE_BACK_BIT, VK_FRONT_FACE_CLOCKWISE},
        {2, true, VK_CULL_MODE_FRONT_BIT, VK_FRONT_FACE_CLOCKWISE},
    };
    for (const Case& c : cases) {
        PicaDrawViewBuilder builder;
        builder.CullMode(c.cull).FramebufferFlipped(c.flipped).Topology(1);
        const NriPicaGraphicsPipelineDesc desc = Build(builder);
        EXPECT_EQ(desc.cullMode, c.mode) << "cull " << int(c.cull) << " flipped " << c.flipped;
        EXPECT_EQ(desc.frontFace, c.front) << "cull " << int(c.cull) << " flipped " << c.flipped;
        EXPECT_EQ(desc.topology, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP);
    }
}

TEST(PicaNriPipelineState, StencilStateIsCopiedToBothFaces) {
    PicaDrawViewBuilder builder = OpaqueDraw();
    // StencilCompare takes function, reference and compare mask; StencilActions takes the actions
    // for stencil fail, depth fail and pass. The three actions differ, and so do 0x80, 0x7F and
    // 0x0F, so swapped members would show.
    builder.StencilTest(true).StencilCompare(2, 0x80, 0x7F).StencilActions(1, 2, 6).StencilWriteMask(0x0F);
    const NriPicaGraphicsPipelineDesc desc = Build(builder);
    EXPECT_TRUE(desc.stencilEnable);
    // The draw carries one stencil state while Vulkan holds one per face. If the back kept its
    // defaults, the stencil result would depend on the winding of a triangle.
    for (const VkStencilOpState& face : {desc.stencilFront, desc.stencilBack}) {
        EXPECT_EQ(face.failOp, VK_STENCIL_OP_ZERO);
        EXPECT_EQ(face.depthFailOp, VK_STENCIL_OP_REPLACE);
        EXPECT_EQ(face.passOp, VK_STENCIL_OP_INCREMENT_AND_WRAP);
        EXPECT_EQ(face.compareOp, VK_COMPARE_OP_EQUAL);
        EXPECT_EQ(face.compareMask, 0x7Fu);
        EXPECT_EQ(face.writeMask, 0x0Fu);
        EXPECT_EQ(face.reference, 0x80u);
    }
}

// Sets the five flags under which an opaque draw writes all its attachments. Slots 1 to 3 are open
// to such a draw even with an empty layout, as the shadow mode test shows once the mode is back at
// 0.
PicaFragmentInstrumentationOutputLayout EveryGuideWritten() {
    PicaFragmentInstrumentationOutputLayout layout;
    layout.writes_ambient_guide = 1;
    layout.writes_fog_guide = 1;
    layout.writes_outline_geometry_guide = 1;
    layout.writes_face_normal_guide = 1;
    layout.writes_diffuse_albedo_guide = 1;
    return layout;
}

TEST(PicaNriPipelineState, GuideWriteMasksFollowTheOutputLayout) {
    PicaFragmentInstrumentationOutputLayout layout = EveryGuideWritten();
    NriPicaGraphicsPipelineDesc desc = Build(OpaqueDraw(), VK_SAMPLE_COUNT_1_BIT, layout);
    const std::vector<VkColorComponentFlags> masks = {0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF};
    for (std::size_t slot = 0; slot < 8; ++slot) {
        EXPECT_EQ(desc.colorBlend[slot].colorWriteMask, masks[slot]) << "slot " << slot;
        EXPECT_EQ(desc.colorBlend[slot].blendEnable, VK_FALSE) << "slot " << slot;
    }
    layout.writes_face_normal_guide = 0;
    // 0x9 is red and alpha. Clearing the face normal flag takes only green and blue from slot 6,
    // so the mask of one slot can depend on more than this flag.
    EXPECT_EQ(Build(OpaqueDraw(), VK_SAMPLE_COUNT_1_BIT, layout).colorBlend[6].colorWriteMask, 0x9u);
    // A translucent draw (no depth write) leaves the guides it does not overlay alone.
    PicaDrawViewBuilder translucent = OpaqueDraw();
    translucent.DepthWrite(false).Blend(BlendOf(6, 7));
    desc = Build(translucent, VK_SAMPLE_COUNT_1_BIT, {});
    for (std::size_t slot = 1; slot < 8; ++slot) {
        EXPECT_EQ(desc.colorBlend[slot].colorWriteMask, 0u) << "slot " << slot;
    }
}

TEST(PicaNriPipelineState, OverlaysWriteAlphaOnlyBlendedWithTheDrawsDestinationFactor) {
    PicaDrawViewBuilder translucent = OpaqueDraw();
    translucent.DepthWrite(false).Blend(BlendOf(6, 7));
    for (const bool blendedOverlay : {false, true}) {
        SCOPED_TRACE(blendedOverlay ? "blended overlay" : "plain overlay");
        PicaFragmentInstrumentationOutputLayout layout;
        layout.scene_domain_blended_overlay = blendedOverlay ? 1 : 0;
        layout.scene_domain_normal_overlay = 1;
        layout.scene_domain_ambient_overlay = 1;
        layout.scene_domain_albedo_overlay = 1;
        const NriPicaGraphicsPipelineDesc desc = Build(translucent, VK_SAMPLE_COUNT_1_BIT, layout);
        // The three overlay flags open slots 1, 4 and 7. Only alpha is written, so the colour that
        // an earlier draw left there is kept.
        for (const std::size_t slot : {1, 4, 7}) {
            const VkPipelineColorBlendAttachmentState& overlay = desc.colorBlend[slot];
            EXPECT_EQ(overlay.colorWriteMask, VK_COLOR_COMPONENT_A_BIT) << "slot " << slot;
            EXPECT_EQ(overlay.blendEnable, blendedOverlay ? VK_TRUE : VK_FALSE) << "slot " << slot;
            // Source factor zero and destination factor one minus source alpha scale the stored
            // alpha: 1.0 under a source alpha of 0.25 becomes 0 + 1.0 * 0.75 = 0.75. That
            // destination factor is the draw's own code 7. The zero colour factors have no effect,
            // since the mask leaves colour out.
            if (blendedOverlay) {
                EXPECT_EQ(overlay.srcColorBlendFactor, VK_BLEND_FACTOR_ZERO);
                EXPECT_EQ(overlay.dstColorBlendFactor, VK_BLEND_FACTOR_ZERO);
                EXPECT_EQ(overlay.srcAlphaBlendFactor, VK_BLEND_FACTOR_ZERO);
                EXPECT_EQ(overlay.dstAlphaBlendFactor, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA);
                EXPECT_EQ(overlay.alphaBlendOp, VK_BLEND_OP_ADD);
            }
        }
    }
    PicaFragmentInstrumentationOutputLayout depthOverlay;
    depthOverlay.scene_domain_transparent_depth_overlay = 1;
    const VkPipelineColorBlendAttachmentState depth =
        Build(translucent, VK_SAMPLE_COUNT_1_BIT, depthOverlay).colorBlend[3];
    EXPECT_EQ(depth.blendEnable, VK_TRUE);
    EXPECT_EQ(depth.alphaBlendOp, VK_BLEND_OP_MAX);
    EXPECT_EQ(depth.srcColorBlendFactor, VK_BLEND_FACTOR_ZERO);
    EXPECT_EQ(depth.colorWriteMask, 0u);
}

TEST(PicaNriPipelineState, ReactiveMaskKeepsTheLargestAlphaOfTheMaterialGuide) {
    const NriPicaGraphicsPipelineDesc opaque = Build(OpaqueDraw(), VK_SAMPLE_COUNT_1_BIT, {}, true);
    // Factors one and zero replace the colour just as an unblended write would, while MAX keeps
    // the larger alpha: 0.3 drawn over 0.7 leaves 0.7. Vulkan ignores the factors for MAX.
    EXPECT_EQ(opaque.colorBlend[2].blendEnable, VK_TRUE);
    EXPECT_EQ(opaque.colorBlend[2].alphaBlendOp, VK_BLEND_OP_MAX);
    EXPECT_EQ(opaque.colorBlend[2].srcColorBlendFactor, VK_BLEND_FACTOR_ONE);
    EXPECT_EQ(opaque.colorBlend[2].dstColorBlendFactor, VK_BLEND_FACTOR_ZERO);
    EXPECT_EQ(opaque.colorBlend[2].colorWriteMask, 0xFu);
    PicaDrawViewBuilder translucent = OpaqueDraw();
    // Blending is off in both draws, so the missing depth write alone makes the difference: the
    // slot then takes alpha only, and the colour already stored there remains.
    translucent.DepthWrite(false);
    EXPECT_EQ(Build(translucent, VK_SAMPLE_COUNT_1_BIT, {}, true).colorBlend[2].colorWriteMask,
              VK_COLOR_COMPONENT_A_BIT);
}

TEST(PicaNriPipelineState, OutlineOcclusionOnlyLeavesOneChannelTheMaxBlendedAlphaOfLocationThree) {
    PicaDrawViewBuilder builder = OpaqueDraw();
    // Asks for the opposite of the expected result: stencil replace with a full write mask,
    // blending, and the depth test and write of OpaqueDraw. The guides, an overlay and the
    // reactive mask are requested as well, and outline only has to override them all.
    builder.StencilTest(true).StencilActions(2, 2, 2).StencilWriteMask(0xFF).Blend(BlendOf(6, 7));
    PicaFragmentInstrumentationOutputLayout layout = EveryGuideWritten();
    layout.scene_domain_normal_overlay = 1;
    const NriPicaGraphicsPipelineDesc desc = Build(builder, VK_SAMPLE_COUNT_4_BIT, layout, true, true);
    // Sums the open channels over all eight slots, so one extra channel fails the test even in a
    // slot that is not looked at singly.
    std::uint32_t writable = 0;
    for (std::size_t slot = 0; slot < 8; ++slot) {
        writable += static_cast<std::uint32_t>(__builtin_popcount(desc.colorBlend[slot].colorWriteMask));
    }
    EXPECT_EQ(writable, 1u);
    EXPECT_EQ(desc.colorBlend[3].colorWriteMask, VK_COLOR_COMPONENT_A_BIT);
    EXPECT_EQ(desc.colorBlend[3].blendEnable, VK_TRUE);
    EXPECT_EQ(desc.colorBlend[3].alphaBlendOp, VK_BLEND_OP_MAX);
    EXPECT_FALSE(desc.depthTest);
    EXPECT_FALSE(desc.depthWrite);
    // The depth compare code is still converted, so LESS remains; it has no effect while depthTest
    // is false.
    EXPECT_EQ(desc.depthCompareOp, VK_COMPARE_OP_LESS);
    // Keep actions and a zero write mask each leave the stencil buffer unchanged, in place of the
    // draw's replace action and 0xFF mask.
    EXPECT_EQ(desc.stencilFront.writeMask, 0u);
    EXPECT_EQ(desc.stencilFront.passOp, VK_STENCIL_OP_KEEP);
    EXPECT_EQ(desc.stencilBack.failOp, VK_STENCIL_OP_KEEP);
}

// Every fixed-function member of two descriptions, bytewise: the blend and stencil states are all 4-byte
// members without padding.
void ExpectSameState(const NriPicaGraphicsPipelineDesc& got, const NriPicaGraphicsPipelineDesc& want) {
    EXPECT_EQ(got.topology, want.topology);
    EXPECT_EQ(got.cullMode, want.cullMode);
    EXPECT_EQ(got.frontFace, want.frontFace);
    EXPECT_EQ(got.sampleCount, want.sampleCount);
    EXPECT_EQ(got.alphaToCoverage, want.alphaToCoverage);
    EXPECT_EQ(got.depthTest, want.depthTest);
    EXPECT_EQ(got.depthWrite, want.depthWrite);
    EXPECT_EQ(got.depthCompareOp, want.depthCompareOp);
    EXPECT_EQ(got.stencilEnable, want.stencilEnable);
    // The Vulkan structs have no operator==, hence the comparison of bytes. A mismatch tells that
    // a state differs but not in which member.
    EXPECT_EQ(std::memcmp(&got.stencilFront, &want.stencilFront, sizeof(VkStencilOpState)), 0);
    EXPECT_EQ(std::memcmp(&got.stencilBack, &want.stencilBack, sizeof(VkStencilOpState)), 0);
    for (std::size_t slot = 0; slot < got.colorBlend.size(); ++slot) {
        EXPECT_EQ(std::memcmp(&got.colorBlend[slot], &want.colorBlend[slot], sizeof(got.colorBlend[slot])), 0)
            << "slot " << slot;
    }
    EXPECT_EQ(got.logicOpEnable, want.logicOpEnable);
    EXPECT_EQ(got.logicOp, want.logicOp);
    EXPECT_EQ(got.colorFormats, want.colorFormats);
    EXPECT_EQ(got.colorAttachmentCount, want.colorAttachmentCount);
    EXPECT_EQ(got.depthFormat, want.depthFormat);
}

// A kept description written over with another draw's state ends up exactly as a new one would, whatever
// the draw before it left there (blending, stencil, overlays, reactive mask, outline only, 4 samples); a
// draw with an invalid code throws and leaves it as it was; the spans and storage stay the caller's.
TEST(PicaNriPipelineState, AKeptDescriptionIsWrittenWhole) {
    // These settings move the state away from what the plain draws need, so a member that is not
    // written again keeps a value ExpectSameState can tell apart.
    PicaDrawViewBuilder busy = OpaqueDraw();
    busy.StencilTest(true).StencilCompare(3, 7, 0x0F).StencilActions(1, 2, 3).StencilWriteMask(0xF0);
    busy.Blend(BlendOf(6, 7)).AlphaTest(true).CullMode(2).FramebufferFlipped(true).LogicOperation(5);
    PicaFragmentInstrumentationOutputLayout busyLayout = EveryGuideWritten();
    busyLayout.scene_domain_blended_overlay = 1;
    busyLayout.scene_domain_normal_overlay = 1;
    busyLayout.scene_domain_ambient_overlay = 1;
    busyLayout.scene_domain_albedo_overlay = 1;
    busyLayout.scene_domain_transparent_depth_overlay = 1;
    PicaDrawViewBuilder shadow = OpaqueDraw();
    shadow.FragmentOperationMode(3);
    PicaDrawViewBuilder translucent = OpaqueDraw();
    translucent.DepthWrite(false).Blend(BlendOf(6, 7));
    const PicaDrawViewBuilder opaque = OpaqueDraw();
    // Must outlive the descriptions below, whose vertexSpirv refers to this storage.
    const std::vector<std::uint32_t> words = {1, 2, 3};
    const PicaDrawViewBuilder* const draws[] = {&opaque, &translucent, &shadow, &busy};
    // Each of the two earlier states is followed by all four draws, which include the same draw
    // again: eight pairs.
    for (const PicaDrawViewBuilder* before : {&busy, &shadow}) {
        for (const PicaDrawViewBuilder* draw : draws) {
            // The earlier state uses the far end of the options: 4 samples, every overlay,
            // reactive mask, outline only and 0x7f for eight attachments. The rewrite has to bring
            // all of this back to the plain case.
            NriPicaGraphicsPipelineDesc kept = Build(*before, VK_SAMPLE_COUNT_4_BIT, busyLayout, true, true, {0x7f});
            kept.vertexSpirv = words;
            // These arguments equal the defaults of Build; otherwise the fresh description
            // compared below would describe a different pipeline.
            Frelk::Wexor::BuildPicaNriPipelineStateInto(draw->View(), {}, {0x3f}, VK_SAMPLE_COUNT_1_BIT,
                                                        VK_FORMAT_D32_SFLOAT, false, false, kept);
            ExpectSameState(kept, Build(*draw));
            EXPECT_EQ(kept.vertexSpirv.data(), words.data());
        }
    }
    NriPicaGraphicsPipelineDesc kept = Build(busy);
    // The logic operation is converted last, so the conversions before it have succeeded when code
    // 16 throws, and a writer that stored results as it went would leave traces. Requirement bits
    // of 0 and the D16 format would show as a count of 1 instead of 7 and another depthFormat. The
    // temporary builder lives until the call ends, so its view stays valid throughout.
    EXPECT_THROW(
        Frelk::Wexor::BuildPicaNriPipelineStateInto(PicaDrawViewBuilder().LogicOperation(16).View(), {}, {0},
                                                    VK_SAMPLE_COUNT_1_BIT, VK_FORMAT_D16_UNORM, false, false, kept),
        std::runtime_error);
    ExpectSameState(kept, Build(busy));
}

}  // namespace
}  // namespace wexor::test
