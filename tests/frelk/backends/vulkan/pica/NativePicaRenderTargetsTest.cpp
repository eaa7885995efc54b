// The native PICA render targets: the key and extent rules as pure functions, and on lavapipe (validation
// on, any message fails) the targets the backend makes, their initial contents on both creation paths, the
// guides they grow, and the pass draws render inside.
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frelk/backends/vulkan/NativePicaRenderTarget.h"
#include "frelk/interfaces/PicaDrawView.h"
#include "tests/frelk/vulkan/support/NativePicaFrameHarness.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::VulkanBackendProbe;
using Probe = Frelk::VulkanBackendProbe;
using testing::Each;

TEST(NativePicaRenderTargetRules, ExtentsFollowTheScreenTheScaleAndTheRotatedTopScreen) {
    struct Case {
        std::uint16_t width, height;
        VkExtent2D screen;
        float scale;
        VkExtent2D expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {480, 400, {1920, 1080}, 1.0f, {1080, 1920}},  // rotated: its width along the screen's height
        {480, 400, {640, 300}, 1.0f, {600, 640}},      // a short screen counts twice its height
        {480, 400, {0, 0}, 1.0f, {480, 400}},          // no swapchain: the buffer's own size
        {480, 400, {1920, 0}, 1.0f, {480, 400}},
        {400, 240, {1920, 1080}, nan, {400, 240}},
        {400, 240, {1920, 1080}, inf, {400, 240}},
        {400, 240, {1920, 1080}, 0.2f, {133, 80}},  // below a third: a third
        {400, 240, {1920, 1080}, 5.0f, {800, 480}},
        {400, 240, {1920, 1080}, 1.5f, {600, 360}},
        {1, 1, {1920, 1080}, 1.0f / 3.0f, {1, 1}},  // rounds to 0, kept at 1
        {3, 3, {1920, 1080}, 0.5f, {2, 2}},         // 1.5 rounds away from zero
        {480, 400, {1920, 1080}, 0.5f, {540, 960}},
    };
    for (const Case& c : cases) {
        const VkExtent2D extent = Frelk::DeriveNativePicaTargetExtent(c.width, c.height, c.screen, c.scale);
        EXPECT_EQ(extent.width, c.expected.width) << c.width << "x" << c.height << " scale " << c.scale;
        EXPECT_EQ(extent.height, c.expected.height) << c.width << "x" << c.height << " scale " << c.scale;
    }
}

TEST(NativePicaRenderTargetRules, PermilleRoundsHalvesAwayFromZeroAndKeysOrderByMember) {
    EXPECT_EQ(Frelk::NativePicaRenderScalePermille(1.0f), 1000);
    EXPECT_EQ(Frelk::NativePicaRenderScalePermille(1.0f / 3.0f), 333);
    EXPECT_EQ(Frelk::NativePicaRenderScalePermille(1.5005f), 1501);
    EXPECT_EQ(Frelk::NativePicaRenderScalePermille(std::numeric_limits<float>::quiet_NaN()), 1000);
    EXPECT_EQ(Frelk::NativePicaRenderScalePermille(-1.0f), 0);
    EXPECT_EQ(Frelk::NativePicaRenderScalePermille(1e9f), 65535);

    Frelk::NativePicaRenderTargetKey a;
    Frelk::NativePicaRenderTargetKey b;
    a.namespaceId = 1;
    a.colorAddress = 0x20000000;
    b.namespaceId = 2;
    b.colorAddress = 0x10000000;
    EXPECT_LT(a, b);  // the namespace decides before the address
    b.namespaceId = 1;
    EXPECT_GT(a, b);
    b = a;
    b.renderScalePermille = 999;
    EXPECT_GT(a, b);
}

// The kept permille against the plain rounding, over a run of scales that repeat, alternate and differ only
// in bits that compare equal (the zeros) or never do (the NaNs), then over random scales and bit patterns.
TEST(NativePicaRenderTargetRules, KeptPermilleAgreesWithThePlainRounding) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> scales = {1.0f,    1.0f,        0.5f,    0.5f,       1.0f,    nan,        -nan,
                                 nan,     inf,         -inf,    0.0f,       -0.0f,   0.0f,       1e-45f,
                                 -1e-45f, 1.0f / 3.0f, 1.5005f, 1.5004999f, 0.0005f, 0.0004999f, -1.0f,
                                 65.535f, 65.5355f,    1e9f,    2.0f,       1.0f};
    std::mt19937 random(7);
    std::uniform_real_distribution<float> usual(0.0f, 4.0f);
    for (int i = 0; i < 2000; ++i) {
        const float value = i % 2 == 0 ? usual(random) : std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        scales.push_back(value);
        scales.push_back(i % 3 == 0 ? scales[scales.size() - 3] : value);
    }
    Frelk::RendererDuomar::PicaDrawView view;
    view.namespaceId = 3;
    view.colorPhysicalAddress = 0x18000000;
    view.framebufferWidth = 400;
    view.framebufferHeight = 240;
    Frelk::NativePicaRenderScalePermilleMemo kept;
    for (std::size_t i = 0; i < scales.size(); ++i) {
        const float scale = scales[i];
        ASSERT_EQ(kept.Permille(scale), Frelk::NativePicaRenderScalePermille(scale))
            << "scale " << scale << " (bits " << std::bit_cast<std::uint32_t>(scale) << ") at " << i;
        ASSERT_EQ(Frelk::MakeNativePicaRenderTargetKey(view, scale, kept),
                  Frelk::MakeNativePicaRenderTargetKey(view, scale))
            << "scale " << scale << " at " << i;
    }
}

class NativePicaRenderTargetsTest : public NativePicaFrameTest {
protected:
    void ExpectInitialContents(const Target& target, bool guides);
};

// The initial contents every single-sample image reads back with.
void NativePicaRenderTargetsTest::ExpectInitialContents(const Target& target, bool guides) {
    const std::uint32_t w = target.width;
    const std::uint32_t h = target.height;
    const auto unorm = [](std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
        return std::uint32_t{r} | std::uint32_t{g} << 8 | std::uint32_t{b} << 16 | std::uint32_t{a} << 24;
    };
    constexpr VkImageLayout kAttachment = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    EXPECT_THAT(ReadTexels(target.color, w, h, kAttachment, false), Each(0u));
    const std::vector<std::uint32_t> shadow = ReadTexels(target.shadowStorage, w, h, VK_IMAGE_LAYOUT_GENERAL, true);
    for (std::size_t i = 0; i < shadow.size(); i += 4) {
        ASSERT_EQ(shadow[i], 0xFFFFFFFFu) << "texel " << i / 4;
    }
    const std::vector<std::uint32_t> depth =
        ReadTexels(target.depth, w, h, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, false, true);
    for (const std::uint32_t texel : depth) {
        ASSERT_EQ(texel & 0xFFu, 0xFFu);  // depth 1.0
    }
    if (!guides) {
        EXPECT_EQ(target.normalGuide.image, VK_NULL_HANDLE);
        return;
    }
    EXPECT_THAT(ReadTexels(target.normalGuide, w, h, kAttachment, false), Each(unorm(128, 128, 255, 0)));
    EXPECT_THAT(ReadTexels(target.materialGuide, w, h, kAttachment, false), Each(0u));
    EXPECT_THAT(ReadTexels(target.rigidMotionGuide, w, h, kAttachment, false), Each(0u));
    EXPECT_THAT(ReadTexels(target.ambientGuide, w, h, kAttachment, false), Each(unorm(255, 255, 255, 0)));
    EXPECT_THAT(ReadTexels(target.fogGuide, w, h, kAttachment, false), Each(unorm(0, 0, 0, 255)));
    const std::vector<std::uint32_t> outline = ReadTexels(target.outlineGeometryGuide, w, h, kAttachment, true);
    for (std::size_t i = 0; i < outline.size(); i += 4) {
        ASSERT_EQ(outline[i], 0u);
        ASSERT_EQ(outline[i + 3], 0x3F800000u);
    }
}

// Run twice: through the NRI render-target owner and init pass, and with both switched off (the CTest
// entry with WEXOR_GRAPHICS_NRI_PICA_RENDER_TARGETS "0").
TEST_F(NativePicaRenderTargetsTest, NewTargetsStartWithTheirInitialContents) {
    Backend& vulkan = Start();
    const bool nriExpected = std::string(std::getenv("WEXOR_GRAPHICS_NRI_PICA_RENDER_TARGETS") != nullptr
                                             ? std::getenv("WEXOR_GRAPHICS_NRI_PICA_RENDER_TARGETS")
                                             : "") != "0";
    EXPECT_EQ(Probe::NriRenderTargetsAvailable(vulkan), nriExpected);

    // Without guides, made outside a frame: immediate clears.
    Target& plain = Probe::GetOrCreateNativePicaTarget(vulkan, TargetView(2, 0x18000000, 16, 8));
    EXPECT_EQ(plain.nriOwned, nriExpected);
    EXPECT_EQ(plain.attachmentSet, 0);
    EXPECT_NE(plain.baseFramebuffer, VK_NULL_HANDLE);
    EXPECT_EQ(plain.guidedFramebuffer, VK_NULL_HANDLE);
    ExpectInitialContents(plain, false);

    // With guides (the albedo bit never reaches creation), made inside a frame: the NRI init pass when
    // it is there.
    Probe::SetAttachmentRequirements(vulkan, 0x7f);
    OpenFrame(0);
    Target& guided = Probe::GetOrCreateNativePicaTarget(vulkan, TargetView(2, 0x18100000, 16, 8));
    CloseFrame();
    EXPECT_EQ(guided.attachmentSet, 0x3f);
    EXPECT_EQ(guided.diffuseAlbedoGuide.image, VK_NULL_HANDLE);
    EXPECT_NE(guided.guidedFramebuffer, VK_NULL_HANDLE);
    ExpectInitialContents(guided, true);
    ASSERT_TRUE(vulkan.SceneSurfaces().Find({2, 0x18100000, 12}).has_value());
    EXPECT_EQ(vulkan.SceneSurfaces().Find({2, 0x18100000, 0})->generation, guided.colorSurfaceGeneration);
    Finish();
}

TEST_F(NativePicaRenderTargetsTest, KeysNamespacesAndExtentsOfTargets) {
    Backend& vulkan = Start();
    Probe::SetSwapchainExtent(vulkan, {64, 40});
    Target& top = Probe::GetOrCreateNativePicaTarget(vulkan, TargetView(2, 0x18000000, 480, 400));
    EXPECT_EQ(top.width, 80u);  // 2 × 40 along the screen's height
    EXPECT_EQ(top.height, 64u);
    // The same key with another requested extent: the old target with its old extent.
    Target& again = Probe::GetOrCreateNativePicaTarget(vulkan, TargetView(2, 0x18000000, 480, 400), 32, 32);
    EXPECT_EQ(&again, &top);
    EXPECT_EQ(again.width, 80u);
    // Another namespace: a target of its own with surfaces of its own.
    Target& other = Probe::GetOrCreateNativePicaTarget(vulkan, TargetView(1, 0x18000000, 480, 400));
    EXPECT_NE(&other, &top);
    EXPECT_EQ(Probe::NativePicaTargets(vulkan).size(), 2u);
    const auto surfaceOfTwo = vulkan.SceneSurfaces().Find({2, 0x18000000, 0});
    const auto surfaceOfOne = vulkan.SceneSurfaces().Find({1, 0x18000000, 0});
    ASSERT_TRUE(surfaceOfTwo && surfaceOfOne);
    EXPECT_EQ(surfaceOfTwo->image, top.color.image);
    EXPECT_EQ(surfaceOfOne->image, other.color.image);
    // A different render scale is a different key.
    Probe::SetRenderScale(vulkan, 0.5f);
    Target& half = Probe::GetOrCreateNativePicaTarget(vulkan, TargetView(2, 0x18000000, 8, 8));
    EXPECT_EQ(half.key.renderScalePermille, 500);
    EXPECT_EQ(half.width, 4u);
    // Destroying one retires its surfaces and leaves a default record.
    Probe::DestroyNativePicaTarget(vulkan, other);
    EXPECT_FALSE(vulkan.SceneSurfaces().Find({1, 0x18000000, 0}).has_value());
    EXPECT_EQ(other.color.image, VK_NULL_HANDLE);
    EXPECT_EQ(other.key.renderScalePermille, 1000);
    Finish();
}

}  // namespace
}  // namespace wexor::test::vulkan
