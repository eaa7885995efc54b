// The legacy rendering API on lavapipe in a real window with the validation layer on: full-screen draws
// of combiner programs read back through ReadSwapchainRgba8 and compared with a CPU evaluation of the
// same formula; the pipeline cache; the draws that are dropped or refused; cached vertex buffers;
// texture levels and samplers; the CPU read-backs and uniform setters. One process (lavapipe.cmake).
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/frelk/support/CombinerIds.h"
#include "tests/frelk/support/CombinerPictureFile.h"
#include "tests/frelk/support/LegacyCombinerCases.h"
#include "tests/frelk/backends/vulkan/legacy/LegacyBackendFixture.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"
#include "tests/support/Isolated.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::VulkanBackendProbe;
using namespace wexor::test::combiner;

// Renders or changes state through a backend that each test builds for itself with Backend(), then
// checks the outcome from two sides: the pixels that Frame() returns, and internal records reached
// through VulkanBackendProbe. Within Frame() the callback's draws land between StartFrame and the
// read-back, so a program has to be loaded before the first draw that needs it. Loaded programs
// outlast a frame, which one test uses to draw again without loading. Expectations on counts, such
// as the number of pipelines or cached buffers, depend on starting from a fresh backend.
class LegacyDrawTest : public LegacyBackendTest {};

TEST_F(LegacyDrawTest, CombinerProgramsDrawWhatTheirFormulaComputes) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_legacy");
    Frelk::GfxRenderingAPIVulkan& vulkan = Backend();
    const std::vector<CombinerDrawCase> cases = CombinerDrawCases();
    vulkan.SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    const char* pictureFolder = std::getenv(kCombinerPictureFolderVariable);
    std::size_t index = 0;
    for (const CombinerDrawCase& c : cases) {
        SCOPED_TRACE(c.name);
        Colour texel = {1.0, 1.0, 1.0, 1.0};
        // A texel alpha of 0 marks a case without a texture of its own. The expected colour is
        // then computed with a white texel, and for a real texel each byte is scaled to 0..1, so
        // 51 becomes 0.2.
        if (c.texel[3] != 0) {
            SolidTexture(vulkan, c.texel);
            for (int k = 0; k < 4; ++k) {
                texel[k] = c.texel[k] / 255.0;
            }
        } else {
            // Selecting a new id with nothing uploaded replaces the previous case's texture in
            // slot 0, so its texel can't carry over into this draw.
            vulkan.SelectTexture(0, vulkan.NewTexture());
        }
        const Picture picture = Frame(vulkan, [&] {
            vulkan.CreateAndLoadNewShader(c.id0, c.id1);
            Draw(vulkan, FullScreen(c.vertexExtra));
        });
        // Has to be an ASSERT: PixelsOtherThan returns 0 for an empty picture, so a failed
        // read-back would otherwise pass the comparison below. The full size is 640 * 480 * 4 =
        // 1,228,800 bytes.
        ASSERT_EQ(picture.pixels.size(), std::size_t{640} * 480 * 4);
        EXPECT_EQ(picture.PixelsOtherThan(c.expected(texel, c.vertexExtra), c.compareAlpha), 0u);
        if (pictureFolder != nullptr) {
            // The OpenGL backend's test compares its own draws with these (a process of its own).
            CombinerPicture out{picture.width, picture.height, picture.pixels};
            // The written picture is in red, green, blue order, so red and blue trade places when
            // the swapchain is BGRA; for an RGBA swapchain the loop ends before its first step.
            for (std::size_t i = 0; picture.bgra && i + 3 < out.rgba.size(); i += 4) {
                std::swap(out.rgba[i], out.rgba[i + 2]);
            }
            EXPECT_TRUE(WriteCombinerPicture(pictureFolder, index, out)) << pictureFolder;
        }
        // Advances for each case, so the number passed to WriteCombinerPicture is the case's
        // position in CombinerDrawCases().
        ++index;
    }
}

TEST_F(LegacyDrawTest, PipelinesAreSharedAcrossBlendConstantsAndSplitByDecalMode) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_legacy");
    Frelk::GfxRenderingAPIVulkan& vulkan = Backend();
    Frame(vulkan, [&] {
        vulkan.CreateAndLoadNewShader(0, 0);
        Frelk::RendererDuomar::NativeBlendState blend;
        blend.enabled = 1;
        blend.source_rgb = 10;  // constant colour
        // Two draws that differ in nothing but the blend constant, 0.25 and then 0.75. One
        // pipeline afterwards shows that the constant is no part of what tells pipelines apart.
        for (const float constant : {0.25f, 0.75f}) {
            blend.constant_color[0] = constant;
            EXPECT_TRUE(vulkan.SetNativeBlendState(blend));
            Draw(vulkan, FullScreen({}));
        }
        EXPECT_EQ(VulkanBackendProbe::LegacyPipelineCount(vulkan), 1u);
        // The program and blend state stay as they were, so the second pipeline can come from the
        // decal mode alone.
        vulkan.SetZmodeDecal(true);
        Draw(vulkan, FullScreen({}));
        EXPECT_EQ(VulkanBackendProbe::LegacyPipelineCount(vulkan), 2u);
    });
}

TEST_F(LegacyDrawTest, DrawsAreRefusedOnAStrideMismatchAndDroppedOffscreen) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_legacy");
    Frelk::GfxRenderingAPIVulkan& vulkan = Backend();
    vulkan.SetClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    // Turns the outcome into text: the exception's message if the draw is refused, "drawn" if it
    // goes through. The triangle count is fixed at 1, so the floats are divided over 3 vertices.
    const auto drawMessage = [&](std::vector<float> floats) {
        try {
            vulkan.DrawTriangles(floats.data(), floats.size(), 1);
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
        return std::string("drawn");
    };
    const Picture picture = Frame(vulkan, [&] {
        vulkan.CreateAndLoadNewShader(0, kFog);  // position and fog colour: 8 floats
        // 30 floats over 3 vertices make 10 per vertex, where the program takes 8.
        EXPECT_EQ(drawMessage(std::vector<float>(30, 0.0f)),
                  "WEXOR Vulkan packed vertex stride mismatch at draw 0: shader=0/2, packed=10 floats, pipeline=8 "
                  "floats");
        // 25 / 3 is 8 with 1 left over, so the message shows 8 on both sides and it is the
        // remainder that gets the draw refused. The draw number is now 1 because the refused draw
        // before it was counted too.
        EXPECT_EQ(drawMessage(std::vector<float>(25, 0.0f)),
                  "WEXOR Vulkan packed vertex stride mismatch at draw 1: shader=0/2, packed=8 floats, pipeline=8 "
                  "floats");
        // While framebuffer 5 is the target, the white full-screen draw must leave no trace: the
        // picture has to keep the blue clear colour. The target goes back to 0 before the frame
        // ends.
        vulkan.StartDrawToFramebuffer(5, 1.0f);
        vulkan.CreateAndLoadNewShader(Cycle(0, {0, 0, 0, 12, 0, 0, 0, 0}), 0);  // white
        Draw(vulkan, FullScreen({}));
        vulkan.StartDrawToFramebuffer(0, 1.0f);
    });
    EXPECT_EQ(picture.PixelsOtherThan({0.0, 0.0, 1.0, 1.0}, false), 0u);
    // The counterpart to the dropped draw: the white program is still loaded from the previous
    // frame, and the same vertices now cover the window. This shows that the target, not the
    // program or the data, kept the first draw out.
    const Picture drawn = Frame(vulkan, [&] { Draw(vulkan, FullScreen({})); });
    EXPECT_EQ(drawn.PixelsOtherThan({1.0, 1.0, 1.0, 1.0}, false), 0u);
}

TEST_F(LegacyDrawTest, CachedVertexBuffersEvictTheLeastRecentlyUsedAndSkipUnchangedCopies) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_legacy");
    Frelk::GfxRenderingAPIVulkan& vulkan = Backend();
    // One triangle of 3 vertices with 4 floats each, matching a program that takes a position and
    // nothing else.
    const std::vector<float> triangle = {-1, -1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1};
    const auto cached = [&](std::uint64_t id, std::uint64_t tag, const std::vector<float>& floats) {
        return vulkan.DrawTrianglesCached(id, tag, floats.data(), floats.size(), 1);
    };
    std::uint32_t slot = 0;
    // Id 1 is used a frame ahead of the others, which makes it the least recently used entry once
    // the cache is full.
    Frame(vulkan, [&] {
        vulkan.CreateAndLoadNewShader(0, 0);
        EXPECT_FALSE(cached(0, 1, triangle)) << "cache id 0";
        EXPECT_TRUE(cached(1, 1, triangle));
    });
    Frame(vulkan, [&] {
        // The probe looks up cached vertices by frame slot, so the slot of this frame is kept for
        // the checks below.
        slot = vulkan.Frame().frameSlot;
        // Ids 2 to 1024 add 1023 entries to id 1, filling the cache to 1024. Id 1025 then pushes
        // out id 1, while id 2 stays and the count doesn't grow.
        for (std::uint64_t id = 2; id <= 1024; ++id) {
            ASSERT_TRUE(cached(id, 1, triangle));
        }
        EXPECT_EQ(VulkanBackendProbe::CachedVertexBufferCount(vulkan), 1024u);
        EXPECT_TRUE(cached(1025, 1, triangle));
        EXPECT_FALSE(VulkanBackendProbe::HasCachedVertexBuffer(vulkan, 1));
        EXPECT_TRUE(VulkanBackendProbe::HasCachedVertexBuffer(vulkan, 2));
        EXPECT_EQ(VulkanBackendProbe::CachedVertexBufferCount(vulkan), 1024u);

        std::vector<float> moved = triangle;
        moved[0] = 0.5f;
        EXPECT_TRUE(cached(2, 1, moved));  // same tag and counts: nothing copied
        EXPECT_EQ(VulkanBackendProbe::CachedVertexes(vulkan, 2, slot)[0], -1.0f);
        // A new tag with the same number of floats is what brings the changed data in, so a caller
        // that alters vertices in place has to change the tag as well.
        EXPECT_TRUE(cached(2, 2, moved));
        EXPECT_EQ(VulkanBackendProbe::CachedVertexes(vulkan, 2, slot)[0], 0.5f);
    });
    // With no program loaded a cached draw returns false instead of throwing.
    vulkan.UnloadShader(nullptr);
    Frame(vulkan, [&] { EXPECT_FALSE(cached(3, 1, triangle)) << "no program"; });
}

TEST_F(LegacyDrawTest, TextureLevelsUploadInOrderAndSamplersFollowTheSlots) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_legacy");
    Frelk::GfxRenderingAPIVulkan& vulkan = Backend();
    const std::vector<std::uint8_t> level0(4 * 4 * 4, 0x80);
    const std::vector<std::uint8_t> level1(2 * 2 * 4, 0x40);
    const std::vector<std::uint8_t> level2(4, 0x20);
    const std::uint32_t id = vulkan.NewTexture();
    EXPECT_EQ(vulkan.NewTexture(), id + 1);
    vulkan.SelectTexture(0, id);
    EXPECT_FALSE(vulkan.UploadTextureMipLevel(1, level1.data(), 2, 2)) << "no image yet";
    vulkan.UploadTexture(level0.data(), 4, 4);
    // The record is read through a pointer, so the later checks see what each call changed without
    // looking it up again. A 4x4 image has levels of 4, 2 and 1 texels a side, hence 3.
    const auto* record = VulkanBackendProbe::Texture(vulkan, id);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->mipLevels, 3u);
    EXPECT_EQ(record->pixels, level0);

    EXPECT_FALSE(vulkan.UploadTextureMipLevel(2, level2.data(), 1, 1)) << "level 1 comes first";
    // Taken after the refused upload. Each accepted level must then give the texture a different
    // sampler.
    VkSampler sampler = record->sampler;
    EXPECT_TRUE(vulkan.UploadTextureMipLevel(1, level1.data(), 2, 2));
    EXPECT_NE(record->sampler, sampler);
    sampler = record->sampler;
    EXPECT_TRUE(vulkan.UploadTextureMipLevel(2, level2.data(), 1, 1));
    EXPECT_NE(record->sampler, sampler);
    EXPECT_EQ(record->uploadedLevels, 3u);
    EXPECT_FALSE(vulkan.UploadTextureMipLevel(3, level2.data(), 1, 1)) << "beyond the chain";
    // Level 0 is refused here even with the right size; it goes in through UploadTexture.
    EXPECT_FALSE(vulkan.UploadTextureMipLevel(0, level0.data(), 4, 4));

    sampler = record->sampler;
    vulkan.SetSamplerParameters(0, false, 3, 1);
    EXPECT_EQ(record->requestedSampler.wrap_s, 0) << "clamp wins over mirror";
    EXPECT_EQ(record->requestedSampler.wrap_t, 2);
    EXPECT_NE(record->sampler, sampler);
    sampler = record->sampler;
    // Mode 2 is clamp alone and 3 is clamp with mirror. Both come out as wrap 0, so the resolved
    // state equals the one before and the sampler is kept.
    vulkan.SetSamplerParameters(0, false, 2, 1);
    EXPECT_EQ(record->sampler, sampler) << "unchanged state keeps the sampler";
    vulkan.SetSamplerParameters(9, true, 0, 0);  // slots above 7 are ignored
    EXPECT_FALSE(vulkan.SetNativeSamplerParameters(3, {})) << "slot 3 holds no texture";

    // The record is gone from here on, so the pointer to it is not read again.
    vulkan.DeleteTexture(id);
    EXPECT_EQ(VulkanBackendProbe::Texture(vulkan, id), nullptr);
    vulkan.DeleteTexture(id);  // unknown ids do nothing
    EXPECT_EQ(vulkan.GetTextureById(static_cast<int>(id)), nullptr);
}

TEST_F(LegacyDrawTest, ATextureDeletedAfterItsDrawInTheSameFrameStaysUntilTheFrameIsDone) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_legacy");
    Frelk::GfxRenderingAPIVulkan& vulkan = Backend();
    vulkan.SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    const Picture picture = Frame(vulkan, [&] {
        const std::uint32_t id = SolidTexture(vulkan, {200, 100, 50, 255});
        vulkan.CreateAndLoadNewShader(Cycle(0, {8, 0, 1, 0, 0, 0, 0, 0}), 0);
        // Each vertex adds a texture coordinate and a white colour input to its position. The
        // program multiplies texel by input, so the picture should show the texel itself.
        Draw(vulkan, FullScreen({0.5f, 0.5f, 1.0f, 1.0f, 1.0f}));
        // The draw is recorded but the frame isn't finished. The id has to vanish at once, while
        // the image must last long enough for the read-back to show its colour.
        vulkan.DeleteTexture(id);
        EXPECT_EQ(VulkanBackendProbe::Texture(vulkan, id), nullptr);
    });
    EXPECT_EQ(picture.PixelsOtherThan({200 / 255.0, 100 / 255.0, 50 / 255.0, 1.0}, false), 0u);
    // The slot comes round again and releases the objects; the validation log stays empty throughout.
    Frame(vulkan, [] {});
    Frame(vulkan, [] {});
}

TEST_F(LegacyDrawTest, ReadBacksScaleThePresentedImage) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_legacy");
    Frelk::GfxRenderingAPIVulkan& vulkan = Backend();
    vulkan.SetClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    std::vector<std::uint16_t> words(320 * 240, 0);
    vulkan.ReadFramebufferToCPU(0, 320, 240, words.data());
    EXPECT_EQ(words[0], 0) << "no frame rendered yet";

    vulkan.StartFrame();
    vulkan.ReadFramebufferToCPU(0, 320, 240, words.data());
    // 0xF801 is full red in 5-5-5-1 form: 31 << 11 gives 0xF800, and the lowest bit is alpha.
    EXPECT_EQ(std::count(words.begin(), words.end(), 0xF801), 320 * 240);
    std::vector<std::uint8_t> rgb(2 * 2 * 3, 0);
    EXPECT_TRUE(vulkan.ReadFramebufferRgb8ToCPU(2, 2, rgb.data()));
    EXPECT_EQ(rgb, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0}));
    EXPECT_FALSE(vulkan.ReadFramebufferRgb8ToCPU(0, 2, rgb.data()));
    vulkan.FinishRender();

    const Frelk::GfxPixelDepthMap depths = vulkan.GetPixelDepth(0, {{1.0f, 2.0f}, {3.0f, 4.0f}, {5.0f, 6.0f}});
    // Stops on a wrong size, since the loop would check nothing on an empty map.
    ASSERT_EQ(depths.size(), 3u);
    for (const auto& [coordinate, depth] : depths) {
        EXPECT_EQ(depth, 0xFFFF);
    }
}

TEST_F(LegacyDrawTest, FogTablesAreCopiedOncePerTagAndShortTablesRefused) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_legacy");
    Frelk::GfxRenderingAPIVulkan& vulkan = Backend();
    // A reference to the live uniforms, so each check sees the effect of the call just above it.
    const auto& uniforms = VulkanBackendProbe::DrawUniforms(vulkan);
    std::vector<unsigned int> first(128, 7);
    std::vector<unsigned int> second(128, 9);
    EXPECT_TRUE(vulkan.SetWexorPicaFogShaderParameters(first.data(), 128, false, 5));
    // One entry short of 128. The refusal must leave everything alone: the table keeps its 7s and
    // the flip stays 0, although true was passed.
    EXPECT_FALSE(vulkan.SetWexorPicaFogShaderParameters(second.data(), 127, true, 6));
    EXPECT_EQ(uniforms.fogLut[0], 7u);
    EXPECT_EQ(uniforms.fogFlip, 0);
    // The tag guards the table alone; the flip flag is taken over even when the table isn't
    // copied.
    EXPECT_TRUE(vulkan.SetWexorPicaFogShaderParameters(second.data(), 128, true, 5));
    EXPECT_EQ(uniforms.fogLut[127], 7u) << "same tag: not copied again";
    EXPECT_EQ(uniforms.fogFlip, 1);
    EXPECT_TRUE(vulkan.SetWexorPicaFogShaderParameters(second.data(), 128, true, 6));
    EXPECT_EQ(uniforms.fogLut[127], 9u);

    EXPECT_TRUE(vulkan.SetWexorPicaAlphaTestShaderParameters(true, 6, 200));
    EXPECT_EQ(uniforms.alphaTestEnabled, 1);
    EXPECT_EQ(uniforms.alphaTestFunction, 6);
    EXPECT_EQ(uniforms.alphaTestReference, 200);
}

TEST_F(LegacyDrawTest, ProgramsAreMadeOncePerPairAndAFailedBuildLeavesNoEntry) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_legacy");
    Frelk::GfxRenderingAPIVulkan& vulkan = Backend();
    const std::uint64_t id0 = Cycle(0, {8, 0, 1, 0, 0, 0, 0, 0});
    Frelk::ShaderProgram* program = vulkan.CreateAndLoadNewShader(id0, kAlpha);
    EXPECT_EQ(vulkan.LookupShader(id0, kAlpha), program);
    EXPECT_EQ(vulkan.LookupShader(id0, 0), nullptr);
    unsigned char inputs = 0;
    // Starts as the reverse of the expected answer, so a call that wrote nothing would fail both
    // checks.
    bool textures[2] = {false, true};
    vulkan.ShaderGetInfo(program, &inputs, textures);
    EXPECT_EQ(inputs, 1);
    EXPECT_TRUE(textures[0]);
    EXPECT_FALSE(textures[1]);
    // A null program is accepted and resets the input count from 1 to 0.
    vulkan.ShaderGetInfo(nullptr, &inputs, textures);
    EXPECT_EQ(inputs, 0);

    // Mode -4 multiplies by input 1, which a pair without inputs does not declare: the build fails.
    EXPECT_THROW(vulkan.CreateAndLoadNewShader(0, Mode(-4)), std::runtime_error);
    EXPECT_EQ(vulkan.LookupShader(0, Mode(-4)), nullptr);

    // Drops the programs, so the pointer from the first load is not used past this line.
    vulkan.ClearShaderCache();
    EXPECT_EQ(vulkan.LookupShader(id0, kAlpha), nullptr);
}

}  // namespace
}  // namespace wexor::test::vulkan
