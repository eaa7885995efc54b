// The native PICA pass on lavapipe (validation on, any message fails: a pass begun twice, an attachment in
// the wrong layout or a framebuffer that does not match its render pass fail the test): guides grown when
// the requirements grow, the dependency flush without guides, the diffuse albedo guide that the classic
// render pass does not attach, MSAA with resolves, what the targets report to the diagnostics, the frame
// end that closes an open pass, and a shutdown with the frame still open.
#include <cstdint>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/frelk/vulkan/support/NativePicaFrameHarness.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"

namespace wexor::test::vulkan {
namespace {

using Probe = Frelk::VulkanBackendProbe;
using testing::Each;

constexpr VkImageLayout kAttachment = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;

std::uint32_t Unorm(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return std::uint32_t{r} | std::uint32_t{g} << 8 | std::uint32_t{b} << 16 | std::uint32_t{a} << 24;
}

class NativePicaRenderPassTest : public NativePicaFrameTest {};

TEST_F(NativePicaRenderPassTest, GrowingRequirementsEndThePassAndAddClearedGuidesToTheSameTarget) {
    for (const bool dynamic : {true, false}) {
        SCOPED_TRACE(dynamic ? "dynamic rendering" : "render passes");
        Backend& vulkan = Start();
        if (!dynamic) {
            Probe::DropDynamicRendering(vulkan);
        }
        OpenFrame(0);
        Target& target = Probe::GetOrCreateNativePicaTarget(vulkan, TargetView(2, 0x18000000, 8, 8));
        Probe::BeginNativePicaPass(vulkan, target);
        Probe::BeginNativePicaPass(vulkan, target);  // same target, same bits: no second begin
        EXPECT_TRUE(Probe::NativePicaPassOpen(vulkan));
        EXPECT_EQ(Probe::ActiveNativePicaAttachmentSet(vulkan), 0);
        EXPECT_EQ(target.normalGuide.image, VK_NULL_HANDLE);

        Probe::SetAttachmentRequirements(vulkan, 0x3f);
        Probe::BeginNativePicaPass(vulkan, target);
        EXPECT_EQ(Probe::ActiveNativePicaTarget(vulkan), &target);
        EXPECT_EQ(Probe::ActiveNativePicaAttachmentSet(vulkan), 0x3f);
        EXPECT_EQ(target.attachmentSet, 0x3f);
        EXPECT_EQ(Probe::NativePicaTargets(vulkan).size(), 1u);
        EXPECT_TRUE(vulkan.SceneSurfaces().Find({2, 0x18000000, 2}).has_value());

        // A dependency flush renders without guides even on a target that has them.
        Probe::SetSchedulePurpose(vulkan, Frelk::RendererDuomar::PicaCompositionPurpose::DependencyFlush);
        Probe::BeginNativePicaPass(vulkan, target);
        EXPECT_EQ(Probe::ActiveNativePicaAttachmentSet(vulkan), 0);
        Probe::SetSchedulePurpose(vulkan, Frelk::RendererDuomar::PicaCompositionPurpose::Presentation);
        Probe::EndNativePicaPass(vulkan);
        Probe::EndNativePicaPass(vulkan);  // nothing open: nothing happens
        CloseFrame();

        EXPECT_THAT(ReadTexels(target.normalGuide, 8, 8, kAttachment, false), Each(Unorm(128, 128, 255, 0)));
        EXPECT_THAT(ReadTexels(target.ambientGuide, 8, 8, kAttachment, false), Each(Unorm(255, 255, 255, 0)));
        EXPECT_THAT(ReadTexels(target.fogGuide, 8, 8, kAttachment, false), Each(Unorm(0, 0, 0, 255)));
        const std::vector<std::uint32_t> outline = ReadTexels(target.outlineGeometryGuide, 8, 8, kAttachment, true);
        EXPECT_EQ(outline[3], 0x3F800000u);
        Finish();
        vulkan_.reset();
    }
}

TEST_F(NativePicaRenderPassTest, TheDiffuseAlbedoGuideIsMadeAndClearedButOnlyDynamicRenderingAttachesIt) {
    for (const bool dynamic : {true, false}) {
        SCOPED_TRACE(dynamic ? "dynamic rendering" : "render passes");
        Backend& vulkan = Start();
        if (!dynamic) {
            Probe::DropDynamicRendering(vulkan);
        }
        Probe::SetAttachmentRequirements(vulkan, 0x7f);
        OpenFrame(0);
        Target& target = Probe::GetOrCreateNativePicaTarget(vulkan, TargetView(2, 0x18000000, 8, 8));
        EXPECT_EQ(target.diffuseAlbedoGuide.image, VK_NULL_HANDLE);  // never made with the target
        EXPECT_EQ(target.attachmentSet, 0x3f);
        Probe::BeginNativePicaPass(vulkan, target);
        EXPECT_NE(target.diffuseAlbedoGuide.image, VK_NULL_HANDLE);
        EXPECT_EQ(target.attachmentSet, 0x7f);
        EXPECT_EQ(Probe::ActiveNativePicaAttachmentSet(vulkan), 0x7f);
        Probe::EndNativePicaPass(vulkan);
        CloseFrame();
        EXPECT_TRUE(vulkan.SceneSurfaces().Find({2, 0x18000000, 13}).has_value());
        EXPECT_THAT(ReadTexels(target.diffuseAlbedoGuide, 8, 8, kAttachment, false), Each(0u));
        Finish();
        vulkan_.reset();
    }
}

TEST_F(NativePicaRenderPassTest, MultisampledTargetsRenderIntoTwinsThatResolveIntoTheirImages) {
    Backend& vulkan = Start();
    ASSERT_NE(Probe::MsaaSampleCounts(vulkan) & VK_SAMPLE_COUNT_4_BIT, 0u);
    Probe::SetNativeSampleCount(vulkan, 4);
    // Integer formats have no multisampled attachments on lavapipe, so the guided variant's twins cannot
    // exist here: the base variant carries the MSAA case (colour and depth, then their resolves).
    Probe::DropDynamicRendering(vulkan);
    OpenFrame(0);
    Target& target = Probe::GetOrCreateNativePicaTarget(vulkan, TargetView(2, 0x18000000, 8, 8));
    EXPECT_NE(target.msaaColor.image, VK_NULL_HANDLE);
    EXPECT_NE(target.msaaDepth.image, VK_NULL_HANDLE);
    EXPECT_EQ(target.msaaNormalGuide.image, VK_NULL_HANDLE);
    Probe::BeginNativePicaPass(vulkan, target);
    Probe::EndNativePicaPass(vulkan);
    CloseFrame();
    EXPECT_THAT(ReadTexels(target.color, 8, 8, kAttachment, false), Each(0u));

    // The guided variant: 16 attachments (seven colours and depth, each with its resolve) wherever the
    // device offers four samples for every guide format.
    bool guidesMultisample = true;
    for (const VkFormat format :
         {VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_R32G32B32A32_UINT}) {
        VkImageFormatProperties properties{};
        const VkResult result = vkGetPhysicalDeviceImageFormatProperties(
            Probe::PhysicalDevice(vulkan), format, VK_IMAGE_TYPE_2D, VK_IMAGE_TILING_OPTIMAL,
            VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, 0, &properties);
        guidesMultisample =
            guidesMultisample && result == VK_SUCCESS && (properties.sampleCounts & VK_SAMPLE_COUNT_4_BIT) != 0;
    }
    if (guidesMultisample) {
        Probe::SetAttachmentRequirements(vulkan, 0x3f);
        OpenFrame(1);
        Target& guided = Probe::GetOrCreateNativePicaTarget(vulkan, TargetView(2, 0x18100000, 8, 8));
        EXPECT_NE(guided.msaaOutlineGeometryGuide.image, VK_NULL_HANDLE);
        Probe::BeginNativePicaPass(vulkan, guided);
        Probe::EndNativePicaPass(vulkan);
        CloseFrame();
    } else {
        RecordProperty("guided_msaa", "skipped: the device has no 4-sample attachments of every guide format");
    }
    Finish();
}

// The diagnostics of the targets: a new target reports the swapchain and its own extent at the render
// scale, and its NRI initialisation when that pass cleared it; a target found again reports the extent it
// was made with, not what the current swapchain would give; guides grown onto an NRI-owned target count
// as one more NRI target use with their six images.
TEST_F(NativePicaRenderPassTest, TargetsReportTheirResolutionInitialisationAndGrownGuides) {
    Backend& vulkan = Start();
    vulkan.StartFrame();
    ASSERT_TRUE(vulkan.HasActiveFrame());
    Probe::OpenDiagnosticsFrame(vulkan, 7);
    Probe::SetRenderScale(vulkan, 0.5f);
    const VkExtent2D swapchain = Probe::SwapchainExtent(vulkan);
    // The 480x400 buffer lies rotated along the screen: its extent follows the swapchain's.
    Target& target = Probe::GetOrCreateNativePicaTarget(vulkan, TargetView(2, 0x18000000, 480, 400));
    const Frelk::WexorVulkanFrameDiagnostics made = Probe::TakeDiagnosticsFrame(vulkan);
    EXPECT_FLOAT_EQ(made.internal_resolution_scale, 0.5f);
    EXPECT_EQ(made.output_width, swapchain.width);
    EXPECT_EQ(made.output_height, swapchain.height);
    EXPECT_EQ(made.internal_target_width, target.width);
    EXPECT_EQ(made.internal_target_height, target.height);
    const bool initialisedByNri = Probe::NriRenderTargetInitAvailable(vulkan);
    EXPECT_EQ(made.nri_pica_render_target_initialization_count, initialisedByNri ? 1u : 0u);
    EXPECT_EQ(made.nri_pica_render_target_initialization_owned, initialisedByNri);
    EXPECT_EQ(made.nri_pica_initialized_render_target_image_count > 0, initialisedByNri);
    EXPECT_EQ(made.nri_pica_render_target_initialization_barrier_count > 0, initialisedByNri);
    EXPECT_EQ(made.nri_pica_owned_render_target_count, target.nriOwned ? 1u : 0u);

    // A smaller swapchain would give a new target 200x160; the one found keeps its own extent.
    Probe::SetSwapchainExtent(vulkan, {320, 200});
    Target& found = Probe::GetOrCreateNativePicaTarget(vulkan, TargetView(2, 0x18000000, 480, 400));
    EXPECT_EQ(&found, &target);
    EXPECT_NE(target.width, 200u);
    Probe::SetSwapchainExtent(vulkan, swapchain);
    Probe::SetAttachmentRequirements(vulkan, 0x3f);
    Probe::BeginNativePicaPass(vulkan, target);
    EXPECT_EQ(target.attachmentSet, 0x3f);
    const Frelk::WexorVulkanFrameDiagnostics again = Probe::TakeDiagnosticsFrame(vulkan);
    EXPECT_EQ(again.output_width, 320u);
    EXPECT_EQ(again.output_height, 200u);
    EXPECT_EQ(again.internal_target_width, target.width);
    EXPECT_EQ(again.internal_target_height, target.height);
    EXPECT_EQ(again.nri_pica_render_target_initialization_count, 0u);
    EXPECT_EQ(again.nri_pica_owned_render_target_count, target.nriOwned ? 1u : 0u);
    EXPECT_EQ(again.nri_pica_owned_render_target_image_count, target.nriOwned ? 6u : 0u);
    vulkan.EndFrame();
    vulkan.FinishRender();
    Finish();
}

TEST_F(NativePicaRenderPassTest, TheFrameEndClosesAnOpenPass) {
    Backend& vulkan = Start();
    for (int frame = 0; frame < 3; ++frame) {
        vulkan.StartFrame();
        ASSERT_TRUE(vulkan.HasActiveFrame());
        Target& target = Probe::GetOrCreateNativePicaTarget(vulkan, TargetView(2, 0x18000000, 8, 8));
        Probe::BeginNativePicaPass(vulkan, target);
        vulkan.EndFrame();
        EXPECT_FALSE(Probe::NativePicaPassOpen(vulkan));
        vulkan.FinishRender();
    }
    Finish();
}

// Shutdown while a frame is open (a caller that stops between StartFrame and EndFrame, as a run that
// ends on an error does): the open pass is ended while its components still exist, the frame is
// abandoned unsubmitted, and the layer sees nothing wrong, whether the pass is a dynamic rendering
// scope, a classic render pass or not begun at all.
TEST_F(NativePicaRenderPassTest, ShutdownWithAnOpenFrameAbandonsItCleanly) {
    struct Case {
        const char* name;
        bool dynamic;
        bool pass;
    };
    for (const Case& c :
         {Case{"dynamic rendering", true, true}, Case{"render pass", false, true}, Case{"no pass", true, false}}) {
        SCOPED_TRACE(c.name);
        Backend& vulkan = Start();
        if (!c.dynamic) {
            Probe::DropDynamicRendering(vulkan);
        }
        vulkan.StartFrame();
        vulkan.EndFrame();
        vulkan.FinishRender();
        vulkan.StartFrame();
        ASSERT_TRUE(vulkan.HasActiveFrame());
        if (c.pass) {
            Target& target = Probe::GetOrCreateNativePicaTarget(vulkan, TargetView(2, 0x18000000, 8, 8));
            Probe::BeginNativePicaPass(vulkan, target);
            ASSERT_TRUE(Probe::NativePicaPassOpen(vulkan));
        }
        vulkan.Shutdown();
        EXPECT_FALSE(vulkan.HasActiveFrame());
        EXPECT_FALSE(Probe::NativePicaPassOpen(vulkan));
        vulkan.Shutdown();  // again, as the destructor does
        EXPECT_THAT(guard_->Check(), testing::IsEmpty());
    }
}

}  // namespace
}  // namespace wexor::test::vulkan
