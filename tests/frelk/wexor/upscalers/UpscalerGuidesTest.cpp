/*
 * Checks the host-side helpers behind the upscaler's guide images: which source texels an output
 * texel covers, how jitter is scaled and taken out of motion, and when a descriptor set may be
 * reused. These are plain functions, so the expected values are written out and compared exactly.
 * The last test compiles the generated shader texts, which needs no device either.
 */
#include "frelk/wexor/upscalers/UpscalerGuides.h"

#include <gtest/gtest.h>

#include <array>

#include "frelk/wexor/upscalers/UpscalerShaders.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace {

using Frelk::Wexor::UpscalerDescriptorBinding;

// The low half of the packed value is the first texel and the high half the last, so
// 0x0000000400000002 becomes {2, 4}.
std::pair<std::uint32_t, std::uint32_t> Span(std::uint32_t o, std::uint32_t e, std::uint32_t s) {
    const std::uint64_t packed = Frelk::Wexor::ResolveUpscalerGuideSpan(o, e, s);
    return {static_cast<std::uint32_t>(packed), static_cast<std::uint32_t>(packed >> 32)};
}

TEST(UpscalerGuidesTest, GuideSpans) {
    struct Case {
        std::uint32_t coordinate, outputExtent, sourceExtent, first, last;
    };
    // The first texel is floor(c × source / output) and the last, which is included, is ceil((c +
    // 1) × source / output) - 1. Coordinate 10 of 960 from 1920 gives 20 and 22 - 1 = 21.
    const Case cases[] = {
        {0, 0, 100, 0, 0},                         // no output extent
        {5, 10, 0, 0, 0},                          // no source extent
        {0, 1, 100, 0, 3},                         // a huge footprint is capped at four texels
        {10, 960, 1920, 20, 21}, {7, 8, 8, 7, 7},  // equal sizes: the texel itself
        {1, 3, 7, 2, 4},                           // 7 → 3: texels 2..4 (ceil(14/3) = 5)
        {2, 3, 7, 4, 6},         {3, 4, 2, 1, 1},  // magnification keeps one texel
        {100, 10, 5, 4, 4},                        // outside the extent clamps to the last texel
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Span(c.coordinate, c.outputExtent, c.sourceExtent), std::make_pair(c.first, c.last))
            << c.coordinate << " of " << c.outputExtent << " from " << c.sourceExtent;
    }
}

TEST(UpscalerGuidesTest, JitterAndMotion) {
    EXPECT_TRUE(Frelk::Wexor::UpscalerGuidesNeedResample(960, 540, 1920, 1080));
    EXPECT_FALSE(Frelk::Wexor::UpscalerGuidesNeedResample(960, 540, 960, 540));
    // Each axis is scaled by input over output: 0.5 × 960 / 1920 = 0.25 and -0.25 × 540 / 1080 =
    // -0.125.
    EXPECT_EQ(Frelk::Wexor::UpscalerJitterInInputPixels({0.5f, -0.25f}, 1920, 1080, 960, 540),
              (std::array<float, 2>{0.25f, -0.125f}));
    // One zero extent leaves both components unscaled, even the one whose own extents are valid.
    EXPECT_EQ(Frelk::Wexor::UpscalerJitterInInputPixels({0.5f, -0.25f}, 0, 1080, 960, 540),
              (std::array<float, 2>{0.5f, -0.25f}));
    // The correction is the first jitter minus the second, 0.25 - 0.5 and 0.5 - 0.25, and is then
    // added to the motion's x and y.
    const std::array<float, 2> correction = Frelk::Wexor::UpscalerMotionJitterCorrection({0.25f, 0.5f}, {0.5f, 0.25f});
    EXPECT_EQ(correction, (std::array<float, 2>{-0.25f, 0.25f}));
    EXPECT_EQ(Frelk::Wexor::UpscalerMotionWithoutJitter({1.0f, 2.0f, 0.49f, 7.0f}, correction),
              (std::array<float, 4>{0.75f, 2.25f, 0.49f, 7.0f}));
    // From 0.5 upwards the third component marks motion that must stay as it is; 0.49 above is
    // still corrected.
    for (const float marked : {0.5f, 1.0f}) {
        EXPECT_EQ(Frelk::Wexor::UpscalerMotionWithoutJitter({1.0f, 2.0f, marked, 7.0f}, correction),
                  (std::array<float, 4>{1.0f, 2.0f, marked, 7.0f}));
    }
}

TEST(UpscalerGuidesTest, DescriptorKeys) {
    // These handles are plain numbers with no image behind them, so they may only be copied and
    // compared.
    const auto image = [](std::uint64_t value) { return reinterpret_cast<VkImage>(value); };
    const std::array<UpscalerDescriptorBinding, 2> bindings = {{{image(0x10), 3, false}, {image(0x20), 9, true}}};
    // The flag comes first, then three words for each binding: handle, generation and the
    // binding's own flag, 1 + 2 × 3 = 7 in all.
    EXPECT_EQ(Frelk::Wexor::BuildUpscalerDescriptorKey(true, bindings),
              (std::vector<std::uint64_t>{1, 0x10, 3, 0, 0x20, 9, 1}));
    EXPECT_EQ(Frelk::Wexor::BuildUpscalerDescriptorKey(false, bindings)->front(), 0u);
    // A recreated image reusing the handle gets another generation, hence another key.
    const std::array<UpscalerDescriptorBinding, 2> recreated = {{{image(0x10), 4, false}, {image(0x20), 9, true}}};
    EXPECT_NE(Frelk::Wexor::BuildUpscalerDescriptorKey(true, bindings),
              Frelk::Wexor::BuildUpscalerDescriptorKey(true, recreated));

    // No key is given for an empty list, a null handle or generation 0, and one bad binding is
    // enough to refuse the whole list.
    EXPECT_FALSE(Frelk::Wexor::BuildUpscalerDescriptorKey(true, {}).has_value());
    const std::array<UpscalerDescriptorBinding, 2> nullImage = {{{image(0x10), 3, false}, {VK_NULL_HANDLE, 9, true}}};
    EXPECT_FALSE(Frelk::Wexor::BuildUpscalerDescriptorKey(true, nullImage).has_value());
    const std::array<UpscalerDescriptorBinding, 1> unregistered = {{{image(0x10), 0, false}}};
    EXPECT_FALSE(Frelk::Wexor::BuildUpscalerDescriptorKey(false, unregistered).has_value());
}

TEST(UpscalerGuidesTest, ShadersCompileToValidSpirv) {
    using wexor::test::vulkan::ShaderStage;
    using wexor::test::vulkan::TargetEnvironment;
    // The sources are text built at run time, so the C++ compiler cannot see a GLSL mistake in
    // them.
    const std::pair<std::string, const char*> shaders[] = {
        {Frelk::Wexor::BuildUpscalerGuideResampleShader(), Frelk::Wexor::kUpscalerGuideShaderName},
        {Frelk::Wexor::BuildUpscalerUprightInputShader(), Frelk::Wexor::kUpscalerUprightInputShaderName},
        {Frelk::Wexor::BuildUpscalerUprightOutputShader(), Frelk::Wexor::kUpscalerUprightOutputShaderName},
    };
    for (const auto& [source, name] : shaders) {
        EXPECT_TRUE(wexor::test::vulkan::CompilesToValidSpirv(source, ShaderStage::Compute, name, nullptr,
                                                              TargetEnvironment::Vulkan1_2));
    }
}

}  // namespace
