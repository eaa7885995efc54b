// Memory fills and render-target clears on lavapipe (validation on, any message fails), read back from
// the target's images: the decoded colour and depth of fills, the shadow storage cleared with the colour,
// partial covers left pending and dropped at the next frame start or target reset, a fill that waits for
// its target's first draw, the later of two fills of one range, incomplete fills skipped and counted, the
// guides a fill and a target clear reset or keep, and the black bars of a letterboxed picture. Run twice:
// through the NRI clear pass and with it switched off (WEXOR_GRAPHICS_NRI_PICA_MEMORY_FILL_CLEARS "0"), so
// the Vulkan commands take every clear. The test fill's switch has entries of its own (one per value).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frelk/backends/vulkan/draw/NativePicaDrawContext.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "runtime/pica/shaders/PicaShaderSourceIdentity.h"
#include "tests/frelk/vulkan/support/NativePicaFixtureShaders.h"
#include "tests/frelk/vulkan/support/NativePicaFrameHarness.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"

namespace wexor::test::vulkan {
namespace {

using Probe = Frelk::VulkanBackendProbe;
using Frelk::NativePicaRect;
using Frelk::RendererDuomar::PicaDrawView;
using Frelk::RendererDuomar::PicaMemoryFillView;
using testing::Each;

constexpr VkImageLayout kAttachment = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
constexpr VkImageLayout kDepthAttachment = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
constexpr std::uint16_t k16 = 0x001;
constexpr std::uint16_t k32 = 0x201;

std::uint32_t Unorm(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return std::uint32_t{r} | std::uint32_t{g} << 8 | std::uint32_t{b} << 16 | std::uint32_t{a} << 24;
}

// Every texel within one step of the expected bytes: the device rounds a float to UNORM8 either way.
testing::AssertionResult AllNear(const std::vector<std::uint32_t>& texels, std::uint32_t expected) {
    for (std::size_t i = 0; i < texels.size(); ++i) {
        for (int shift = 0; shift < 32; shift += 8) {
            const int got = static_cast<int>((texels[i] >> shift) & 0xFF);
            const int want = static_cast<int>((expected >> shift) & 0xFF);
            if (std::abs(got - want) > 1) {
                return testing::AssertionFailure()
                       << "texel " << i << " is 0x" << std::hex << texels[i] << ", expected about 0x" << expected;
            }
        }
    }
    return testing::AssertionSuccess();
}

std::uint8_t Byte(float unit) {
    return static_cast<std::uint8_t>(unit * 255.0f + 0.5f);
}

bool NriClearsExpected() {
    const char* value = std::getenv("WEXOR_GRAPHICS_NRI_PICA_MEMORY_FILL_CLEARS");
    return value == nullptr || std::strcmp(value, "0") != 0;
}

class NativePicaMemoryFillsTest : public NativePicaFrameTest {
protected:
    void TearDown() override {
        vulkan_.reset();
        runtime_.reset();
        NativePicaFrameTest::TearDown();
    }

    // A frame begun by hand on the slot, its command buffer wrapped for NRI as the frame start does.
    void Open(Backend& vulkan, std::uint32_t slot) {
        OpenFrame(slot);
        ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(vulkan, slot));
    }

    static PicaDrawView View(std::uint32_t colorAddress, std::uint8_t colorFormat, std::uint8_t depthFormat) {
        PicaDrawView view = TargetView(2, colorAddress, 8, 8);
        view.colorFormat = colorFormat;
        view.depthFormat = depthFormat;
        return view;
    }

    static bool Submit(Backend& vulkan, const PicaMemoryFillView& fill) {
        std::string error;
        const bool submitted = vulkan.SubmitPicaMemoryFill(fill, &error);
        EXPECT_EQ(error, "");
        return submitted;
    }

    std::vector<std::uint32_t> Color(const Target& target) {
        return ReadTexels(target.color, target.width, target.height, kAttachment, false);
    }
    std::vector<std::uint32_t> Depth(const Target& target) {
        return ReadTexels(target.depth, target.width, target.height, kDepthAttachment, false, true);
    }
    // Word 0 of every texel of the shadow storage.
    std::vector<std::uint32_t> Shadow(const Target& target) {
        const std::vector<std::uint32_t> words =
            ReadTexels(target.shadowStorage, target.width, target.height, VK_IMAGE_LAYOUT_GENERAL, true);
        std::vector<std::uint32_t> first;
        for (std::size_t i = 0; i < words.size(); i += 4) {
            first.push_back(words[i]);
        }
        return first;
    }
    static std::uint32_t DepthByte(const std::vector<std::uint32_t>& texels) {
        for (const std::uint32_t texel : texels) {
            if ((texel & 0xFF) != (texels.front() & 0xFF)) {
                return 0xFFFFFFFF;  // not one value
            }
        }
        return texels.front() & 0xFF;
    }

    // The real frame cycle over a fresh settings runtime of the window's size.
    Backend& StartCycle() {
        runtime_ = std::make_unique<Frelk::Wexor::GraphicsSettingsRuntime>(
            [](const char*) -> const char* { return nullptr; }, [] { return std::uint64_t{1000}; }, nullptr);
        Frelk::Wexor::GraphicsSettings settings = runtime_->Snapshot();
        settings.Output.Width = 640;
        settings.Output.Height = 480;
        runtime_->Apply(settings, false);
        Backend& vulkan = MakeVulkanBackend();
        Probe::SetSettingsRuntime(vulkan, runtime_.get());
        vulkan.Init();
        return vulkan;
    }

    std::unique_ptr<Frelk::Wexor::GraphicsSettingsRuntime> runtime_;
};

TEST_F(NativePicaMemoryFillsTest, FillsClearTheColourShadowAndDepthTheyCoverWhole) {
    Backend& vulkan = Start();
    EXPECT_EQ(Probe::MemoryFillClearsAvailable(vulkan), NriClearsExpected());
    Open(vulkan, 0);
    Target& rgba8 = Probe::GetOrCreateNativePicaTarget(vulkan, View(0x18000000, 0, 3));
    Target& rgb565 = Probe::GetOrCreateNativePicaTarget(vulkan, View(0x19000000, 2, 3));
    Target& d24s8 = Probe::GetOrCreateNativePicaTarget(vulkan, View(0x1A000000, 0, 3));
    Target& d16 = Probe::GetOrCreateNativePicaTarget(vulkan, View(0x1B000000, 0, 0));
    const std::uint64_t serial = Probe::ContentSerialCounter(vulkan);
    const std::uint64_t depthSerial = d24s8.contentSerial;
    // 8 x 8 pixels: 256 colour bytes at four a pixel, 128 at two; the depth lies 0x100000 above.
    // The colour whole and the depth in part: colour (and shadow storage) only.
    EXPECT_TRUE(Submit(vulkan, {2, 0x18000000, 0x18100000 + 16, 0x1234, k16}));
    EXPECT_TRUE(Submit(vulkan, {2, 0x19000000, 0x19000000 + 128, 0x1234, k16}));
    EXPECT_TRUE(Submit(vulkan, {2, 0x1A100000, 0x1A100000 + 256, 0x00800000, k32}));
    EXPECT_TRUE(Submit(vulkan, {2, 0x1B100000, 0x1B100000 + 128, 0x8000, k16}));
    EXPECT_TRUE(vulkan.PendingPicaMemoryFills().empty());
    const bool owned = Probe::RenderingOwnedByNri(vulkan);
    CloseFrame();
    EXPECT_EQ(rgba8.contentSerial, serial + 1);
    EXPECT_EQ(rgb565.contentSerial, serial + 2);
    EXPECT_EQ(d24s8.contentSerial, depthSerial);  // a depth clear is no new colour content

    EXPECT_TRUE(AllNear(Color(rgba8), Unorm(0x12, 0x34, 0x12, 0x34)));
    EXPECT_THAT(Shadow(rgba8), Each(0x12341234u));
    EXPECT_EQ(DepthByte(Depth(rgba8)), 0xFFu);
    EXPECT_TRUE(AllNear(Color(rgb565), Unorm(Byte(2 / 31.f), Byte(17 / 63.f), Byte(20 / 31.f), 255)));
    EXPECT_THAT(Color(d24s8), Each(0u));
    EXPECT_THAT(Shadow(d24s8), Each(0xFFFFFFFFu));
    EXPECT_NEAR(DepthByte(Depth(d24s8)), 128, 1);
    EXPECT_NEAR(DepthByte(Depth(d16)), 128, 1);

    // 0xFFFFFF in 32 bits on D24S8: depth 1.0 (and stencil 0 where the device's format has stencil).
    Open(vulkan, 1);
    EXPECT_TRUE(Submit(vulkan, {2, 0x1A100000, 0x1A100000 + 256, 0x00FFFFFF, k32}));
    CloseFrame();
    EXPECT_EQ(DepthByte(Depth(d24s8)), 0xFFu);

    const Frelk::NativePicaMemoryFillCounts counts = vulkan.PicaMemoryFillCounts();
    EXPECT_EQ(counts.accepted, 5u);
    EXPECT_EQ(counts.applied, 5u);
    EXPECT_EQ(counts.colorClears, 2u);
    EXPECT_EQ(counts.depthClears, 3u);
    const Frelk::WexorVulkanFrameDiagnostics recorded = Probe::TakeDiagnosticsFrame(vulkan);
    EXPECT_EQ(recorded.memory_fill_count, 5u);
    EXPECT_EQ(recorded.nri_pica_memory_fill_shadow_clear_count, NriClearsExpected() ? 2u : 0u);
    EXPECT_EQ(recorded.nri_pica_memory_fill_clear_barrier_count, NriClearsExpected() ? 4u : 0u);
    EXPECT_EQ(recorded.nri_pica_memory_fill_attachment_clear_count, NriClearsExpected() && owned ? 5u : 0u);
    EXPECT_EQ(recorded.nri_pica_memory_fill_clears_owned, NriClearsExpected());
    if (NriClearsExpected()) {
        EXPECT_TRUE(owned) << "the NRI attachment clear needs an NRI-owned rendering scope";
    }
    Finish();
}

TEST_F(NativePicaMemoryFillsTest, IncompleteFillsAreSkippedAndCountedAndNoFrameFails) {
    Backend& vulkan = Start();
    std::string error;
    EXPECT_FALSE(vulkan.SubmitPicaMemoryFill({2, 0x18000000, 0x18000100, 0, k16}, &error));
    EXPECT_EQ(error, "native PICA memory fill is incomplete");
    EXPECT_FALSE(vulkan.SubmitPicaMemoryFill({2, 0x18000000, 0x18000100, 0, k16}, nullptr));

    Open(vulkan, 0);
    Target& target = Probe::GetOrCreateNativePicaTarget(vulkan, View(0x18000000, 0, 3));
    for (const PicaMemoryFillView& fill :
         {PicaMemoryFillView{2, 0, 0x18000100, 0x1234, k16}, PicaMemoryFillView{2, 0x18000100, 0x18000100, 0x1234, k16},
          PicaMemoryFillView{2, 0x18000100, 0x18000000, 0x1234, k16},
          PicaMemoryFillView{2, 0x18000000, 0x18000100, 0x1234, 0x200}}) {
        EXPECT_TRUE(Submit(vulkan, fill));
    }
    EXPECT_TRUE(vulkan.PendingPicaMemoryFills().empty());
    EXPECT_EQ(vulkan.SkippedPicaMemoryFills().total, 4u);
    EXPECT_EQ(vulkan.SkippedPicaMemoryFills().byMessage.at("native PICA memory fill is incomplete"), 4u);
    EXPECT_EQ(vulkan.PicaMemoryFillCounts().accepted, 0u);
    CloseFrame();
    EXPECT_THAT(Color(target), Each(0u));
    Finish();
}

// Through the real frame cycle: what no target took in one frame is gone at the next frame start, so a
// target made later at the address keeps its contents.
TEST_F(NativePicaMemoryFillsTest, PendingFillsExpireAtTheNextFrameStartAndAtATargetReset) {
    Backend& vulkan = StartCycle();
    vulkan.StartFrame();
    ASSERT_TRUE(vulkan.HasActiveFrame());
    Target& target = Probe::GetOrCreateNativePicaTarget(vulkan, View(0x18000000, 0, 3));
    EXPECT_TRUE(Submit(vulkan, {2, 0x18000004, 0x18000100, 0xFFFFFFFF, k32}));  // misses the first pixel
    EXPECT_TRUE(Submit(vulkan, {2, 0x1C000000, 0x1C000100, 0xFFFFFFFF, k32}));  // no target there yet
    EXPECT_TRUE(Submit(vulkan, {3, 0x18000000, 0x18000100, 0xFFFFFFFF, k32}));  // another namespace
    EXPECT_EQ(vulkan.PendingPicaMemoryFills().size(), 3u);
    vulkan.EndFrame();
    vulkan.FinishRender();
    EXPECT_THAT(Color(target), Each(0u));

    vulkan.StartFrame();
    ASSERT_TRUE(vulkan.HasActiveFrame());
    EXPECT_TRUE(vulkan.PendingPicaMemoryFills().empty());
    EXPECT_EQ(vulkan.PicaMemoryFillCounts().expired, 3u);
    Target& later = Probe::GetOrCreateNativePicaTarget(vulkan, View(0x1C000000, 0, 3));
    EXPECT_TRUE(Submit(vulkan, {2, 0x1D000000, 0x1D000100, 0xFFFFFFFF, k32}));
    vulkan.EndFrame();
    vulkan.FinishRender();
    EXPECT_THAT(Color(later), Each(0u));

    EXPECT_EQ(vulkan.PendingPicaMemoryFills().size(), 1u);
    Probe::ResetNativePicaRenderTargets(vulkan);
    EXPECT_TRUE(vulkan.PendingPicaMemoryFills().empty());
    EXPECT_EQ(vulkan.PicaMemoryFillCounts().expired, 4u);
    EXPECT_EQ(vulkan.PicaMemoryFillCounts().applied, 0u);
    Finish();
}

// Two fills of one range before the target exists leave one, with the later value, which the first draw
// into the target applies as its pass opens (the draw itself covers no pixel).
TEST_F(NativePicaMemoryFillsTest, AFillBeforeItsTargetAppliesAtTheFirstDrawWithTheLaterValue) {
    Backend& vulkan = Start();
    Open(vulkan, 0);
    EXPECT_TRUE(Submit(vulkan, {2, 0x18300000, 0x18300000 + 400 * 240 * 4, 0x11223344, k32}));
    EXPECT_TRUE(Submit(vulkan, {2, 0x18300000, 0x18300000 + 400 * 240 * 4, 0x55667788, k32}));
    ASSERT_EQ(vulkan.PendingPicaMemoryFills().size(), 1u);
    EXPECT_EQ(vulkan.PendingPicaMemoryFills()[0].value, 0x55667788u);
    EXPECT_TRUE(Probe::NativePicaTargets(vulkan).empty());

    std::vector<std::uint8_t> vertexBytes(72);
    const std::vector<Frelk::RendererDuomar::PicaVertexBindingView> bindings = {{0, 12, false, vertexBytes}};
    const std::vector<Frelk::RendererDuomar::PicaVertexAttributeView> attributes = {{0, 0, 3, 3, 0}};
    PicaDrawView draw = TargetView(2, 0x18300000, 400, 240);
    draw.colorFormat = 0;
    draw.drawId = 1;
    draw.domain = 1;
    draw.layer = 1;
    draw.provenance = 1;
    draw.vertexShaderSource = kNativePicaFixtureVertex;
    draw.fragmentShaderSource = kNativePicaFixtureFragment;
    draw.vertexSourceIdentity = Frelk::RendererDuomar::ComputePicaShaderSourceIdentity(draw.vertexShaderSource);
    draw.fragmentSourceIdentity = Frelk::RendererDuomar::ComputePicaShaderSourceIdentity(draw.fragmentShaderSource);
    draw.vertexShaderKey = draw.vertexSourceIdentity.source_id;
    draw.fragmentShaderKey = draw.fragmentSourceIdentity.source_id;
    draw.colorWriteMask = 0xf;
    draw.viewportWidth = 400.0f;
    draw.viewportHeight = 240.0f;
    draw.vertexCount = 3;
    draw.vertexBindings = bindings;
    draw.vertexAttributes = attributes;
    std::string error;
    ASSERT_TRUE(vulkan.SubmitPicaDraw(draw, &error)) << error;
    EXPECT_EQ(vulkan.PicaDrawSubmissionCounts().phasedDraws, 1u);
    EXPECT_TRUE(vulkan.PendingPicaMemoryFills().empty());
    EXPECT_EQ(vulkan.PicaMemoryFillCounts().accepted, 2u);
    EXPECT_EQ(vulkan.PicaMemoryFillCounts().applied, 1u);
    CloseFrame();
    ASSERT_EQ(Probe::NativePicaTargets(vulkan).size(), 1u);
    const Target& target = Probe::NativePicaTargets(vulkan).begin()->second;
    EXPECT_TRUE(AllNear(Color(target), Unorm(0x55, 0x66, 0x77, 0x88)));
    EXPECT_THAT(Shadow(target), Each(0x55667788u));
    Finish();
}

// Values the guides cannot hold after any clear, written straight into the open pass.
void PaintGuides(VkCommandBuffer commandBuffer, const Frelk::NativePicaRenderTarget& target, bool albedo) {
    std::vector<VkClearAttachment> clears;
    const auto color = [&clears](std::uint32_t attachment, float r, float g, float b, float a) {
        VkClearAttachment clear{};
        clear.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
        clear.colorAttachment = attachment;
        clear.clearValue.color.float32[0] = r;
        clear.clearValue.color.float32[1] = g;
        clear.clearValue.color.float32[2] = b;
        clear.clearValue.color.float32[3] = a;
        clears.push_back(clear);
    };
    color(0, 1, 1, 1, 1);
    color(1, 0, 0, 0, 1);
    color(2, 1, 1, 1, 1);
    color(3, 1, 1, 1, 1);
    color(4, 0, 1, 0, 1);
    color(5, 1, 0, 0, 0);
    VkClearAttachment outline{};
    outline.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    outline.colorAttachment = 6;
    outline.clearValue.color.uint32[0] = 7;
    outline.clearValue.color.uint32[1] = 8;
    outline.clearValue.color.uint32[2] = 9;
    outline.clearValue.color.uint32[3] = 10;
    clears.push_back(outline);
    if (albedo) {
        color(7, 1, 0, 1, 1);
    }
    VkClearAttachment depth{};
    depth.aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT;
    depth.clearValue.depthStencil = {0.25f, 0};
    clears.push_back(depth);
    const VkClearRect rect{{{0, 0}, {target.width, target.height}}, 0, 1};
    vkCmdClearAttachments(commandBuffer, static_cast<std::uint32_t>(clears.size()), clears.data(), 1, &rect);
}

TEST_F(NativePicaMemoryFillsTest, ATargetClearKeepsAmbientFogOutlineAndAlbedoWhereAFillResetsEveryGuide) {
    for (const bool dynamic : {true, false}) {
        SCOPED_TRACE(dynamic ? "dynamic rendering" : "render passes");
        Backend& vulkan = Start();
        if (!dynamic) {
            Probe::DropDynamicRendering(vulkan);
        }
        std::string error;
        EXPECT_FALSE(vulkan.ClearPicaRenderTarget(2, 0x18000000, &error));
        EXPECT_EQ(error, "native PICA render-target clear is incomplete");
        Probe::SetAttachmentRequirements(vulkan, 0x7f);
        Open(vulkan, 0);
        error.clear();
        EXPECT_FALSE(vulkan.ClearPicaRenderTarget(2, 0, &error));
        EXPECT_EQ(error, "native PICA render-target clear is incomplete");
        EXPECT_TRUE(vulkan.ClearPicaRenderTarget(2, 0x1F000000, &error)) << "no target there: nothing to do";

        Target& cleared = Probe::GetOrCreateNativePicaTarget(vulkan, View(0x18000000, 0, 3));
        Target& filled = Probe::GetOrCreateNativePicaTarget(vulkan, View(0x19000000, 0, 3));
        Target& other = Probe::GetOrCreateNativePicaTarget(vulkan, TargetView(5, 0x18000000, 8, 8));
        for (Target* target : {&cleared, &filled, &other}) {
            Probe::BeginNativePicaPass(vulkan, *target);
            PaintGuides(Probe::FrameCommandBuffer(vulkan, 0), *target, dynamic);
        }
        // The shadow storage of the cleared target is filled first, so that its clear shows.
        EXPECT_TRUE(Submit(vulkan, {2, 0x18000000, 0x18000100, 0x1234, k16}));
        Probe::BeginNativePicaPass(vulkan, cleared);
        PaintGuides(Probe::FrameCommandBuffer(vulkan, 0), cleared, dynamic);
        const std::uint64_t serial = Probe::ContentSerialCounter(vulkan);
        EXPECT_TRUE(vulkan.ClearPicaRenderTarget(2, 0x18000000, &error)) << error;
        EXPECT_EQ(cleared.contentSerial, serial + 1);
        EXPECT_TRUE(Submit(vulkan, {2, 0x19000000, 0x19000100, 0x11223344, k32}));
        CloseFrame();

        const std::uint32_t w = 8;
        const std::uint32_t h = 8;
        EXPECT_THAT(Color(cleared), Each(0u));
        EXPECT_THAT(ReadTexels(cleared.normalGuide, w, h, kAttachment, false), Each(Unorm(128, 128, 255, 0)));
        EXPECT_THAT(ReadTexels(cleared.materialGuide, w, h, kAttachment, false), Each(0u));
        EXPECT_THAT(ReadTexels(cleared.rigidMotionGuide, w, h, kAttachment, false), Each(0u));
        EXPECT_THAT(ReadTexels(cleared.ambientGuide, w, h, kAttachment, false), Each(Unorm(0, 255, 0, 255)));
        EXPECT_THAT(ReadTexels(cleared.fogGuide, w, h, kAttachment, false), Each(Unorm(255, 0, 0, 0)));
        const std::vector<std::uint32_t> outline = ReadTexels(cleared.outlineGeometryGuide, w, h, kAttachment, true);
        EXPECT_EQ((std::vector<std::uint32_t>(outline.begin(), outline.begin() + 4)),
                  (std::vector<std::uint32_t>{7, 8, 9, 10}));
        if (dynamic) {
            EXPECT_THAT(ReadTexels(cleared.diffuseAlbedoGuide, w, h, kAttachment, false),
                        Each(Unorm(255, 0, 255, 255)));
        }
        EXPECT_EQ(DepthByte(Depth(cleared)), 0xFFu);
        EXPECT_THAT(Shadow(cleared), Each(0xFFFFFFFFu));

        // A fill's colour clear resets every guide the pass carries to a new target's values.
        EXPECT_TRUE(AllNear(Color(filled), Unorm(0x11, 0x22, 0x33, 0x44)));
        EXPECT_THAT(ReadTexels(filled.normalGuide, w, h, kAttachment, false), Each(Unorm(128, 128, 255, 0)));
        EXPECT_THAT(ReadTexels(filled.materialGuide, w, h, kAttachment, false), Each(0u));
        EXPECT_THAT(ReadTexels(filled.rigidMotionGuide, w, h, kAttachment, false), Each(0u));
        EXPECT_THAT(ReadTexels(filled.ambientGuide, w, h, kAttachment, false), Each(Unorm(255, 255, 255, 0)));
        EXPECT_THAT(ReadTexels(filled.fogGuide, w, h, kAttachment, false), Each(Unorm(0, 0, 0, 255)));
        const std::vector<std::uint32_t> filledOutline =
            ReadTexels(filled.outlineGeometryGuide, w, h, kAttachment, true);
        EXPECT_EQ((std::vector<std::uint32_t>(filledOutline.begin(), filledOutline.begin() + 4)),
                  (std::vector<std::uint32_t>{0, 0, 0, 0x3F800000u}));
        if (dynamic) {
            EXPECT_THAT(ReadTexels(filled.diffuseAlbedoGuide, w, h, kAttachment, false), Each(0u));
        }
        EXPECT_NEAR(DepthByte(Depth(filled)), 64, 1) << "a colour fill leaves the depth";

        // Another namespace at the same address is not cleared.
        EXPECT_THAT(Color(other), Each(Unorm(255, 255, 255, 255)));
        Finish();
        vulkan_.reset();
    }
}

TEST_F(NativePicaMemoryFillsTest, PictureBarsArePaintedBlackInsideTheOpenPass) {
    Backend& vulkan = Start();
    Open(vulkan, 0);
    Target& target = Probe::GetOrCreateNativePicaTarget(vulkan, View(0x18000000, 0, 3));
    EXPECT_TRUE(Submit(vulkan, {2, 0x18000000, 0x18000100, 0xFFFFFFFF, k32}));
    Probe::BeginNativePicaPass(vulkan, target);
    Probe::PaintNativePicaPictureBars(vulkan, target, {});
    const std::vector<NativePicaRect> bars = {{0, 0, 8, 2}, {0, 6, 8, 2}, {0, 2, 1, 4}, {7, 2, 0, 4}};
    Probe::PaintNativePicaPictureBars(vulkan, target, bars);  // the empty fourth bar is left out
    CloseFrame();
    const std::vector<std::uint32_t> texels = Color(target);
    for (std::uint32_t y = 0; y < 8; ++y) {
        for (std::uint32_t x = 0; x < 8; ++x) {
            const bool bar = y < 2 || y >= 6 || x == 0;
            EXPECT_EQ(texels[y * 8 + x], bar ? Unorm(0, 0, 0, 255) : 0xFFFFFFFFu) << x << "," << y;
        }
    }
    Finish();
}

// Its own entries, one per value of WEXOR_GRAPHICS_TEST_PICA_MEMORY_FILL (read once per process): only
// exactly "1" gives the first target that takes fills one all-ones clear of colour and depth.
class NativePicaMemoryFillSwitchTest : public NativePicaMemoryFillsTest {};

TEST_F(NativePicaMemoryFillSwitchTest, OnlyExactlyOneQueuesTheTestFill) {
    const char* value = std::getenv("WEXOR_GRAPHICS_TEST_PICA_MEMORY_FILL");
    const bool expected = value != nullptr && std::strcmp(value, "1") == 0;
    Backend& vulkan = Start();
    Open(vulkan, 0);
    Target& first = Probe::GetOrCreateNativePicaTarget(vulkan, View(0x18000000, 0, 0));
    // A depth fill to 0.25: the test fill, queued behind it as the fill walks the target, overrides it.
    EXPECT_TRUE(Submit(vulkan, {2, 0x18100000, 0x18100000 + 128, 0x4000, k16}));
    Target& second = Probe::GetOrCreateNativePicaTarget(vulkan, View(0x19000000, 0, 0));
    // A fill that covers nothing walks both targets; the second gets no test fill of its own.
    EXPECT_TRUE(Submit(vulkan, {2, 0x1F000000, 0x1F000100, 0, k16}));
    CloseFrame();
    EXPECT_EQ(vulkan.PicaMemoryFillCounts().applied, expected ? 2u : 1u);
    EXPECT_EQ(Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::memory_fill_count),
              expected ? 3u : 2u);
    EXPECT_EQ(vulkan.PendingPicaMemoryFills().size(), 1u);
    EXPECT_EQ(DepthByte(Depth(first)), expected ? 0xFFu : 64u);
    EXPECT_THAT(Color(first), Each(expected ? 0xFFFFFFFFu : 0u));
    EXPECT_THAT(Color(second), Each(0u)) << "at most one test fill per renderer";
    Finish();
}

}  // namespace
}  // namespace wexor::test::vulkan
