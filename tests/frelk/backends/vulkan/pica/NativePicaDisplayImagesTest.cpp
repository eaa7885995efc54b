// Display images and the reconfigurations that destroy render targets, on lavapipe with validation on (any
// message fails): a replaced display image stays alive while the frame that used it may still run, the
// MSAA transaction only rebuilds for a count the device can render, a scale change resets the targets but
// keeps what the display shows, and the effect graph's status lines print once.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frelk/wexor/scene/PicaGeometryRegistry.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "tests/frelk/vulkan/support/LogCapture.h"
#include "tests/frelk/vulkan/support/NativePicaFrameHarness.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"
#include "tests/frelk/vulkan/support/HeadlessVulkanObjects.h"

namespace wexor::test::vulkan {
namespace {

using Probe = Frelk::VulkanBackendProbe;
using Frelk::Wexor::GraphicsCapability;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

bool NriDisplayImagesExpected() {
    const char* value = std::getenv("WEXOR_GRAPHICS_NRI_PICA_DISPLAY_IMAGES");
    return value == nullptr || std::string(value) != "0";
}

// The lines of the text that start with the prefix.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (line.rfind(prefix, 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

class NativePicaDisplayImagesTest : public NativePicaFrameTest {};

// Run twice: through the NRI display image owner, and with it switched off (the CTest entry with
// WEXOR_GRAPHICS_NRI_PICA_DISPLAY_IMAGES "0"), so every image takes the own Vulkan path.
TEST_F(NativePicaDisplayImagesTest, ANewExtentRetiresTheOldImageInAFrameAndDestroysItOutsideOne) {
    Backend& vulkan = Start();
    const bool nri = NriDisplayImagesExpected();
    EXPECT_EQ(Probe::NriDisplayImagesAvailable(vulkan), nri);

    Probe::DisplayImage& first = Probe::GetOrCreateDisplayImage(vulkan, 2, 0x1F000000, 400, 240);
    EXPECT_EQ(first.extent.width, 400u);
    EXPECT_EQ(first.extent.height, 240u);
    EXPECT_EQ(first.nriOwned, nri);
    EXPECT_NE(first.image.image, VK_NULL_HANDLE);
    EXPECT_NE(first.image.view, VK_NULL_HANDLE);
    EXPECT_EQ(first.image.memory == VK_NULL_HANDLE, nri);  // NRI keeps the memory of its own images
    EXPECT_FALSE(first.hasContent);
    EXPECT_EQ(first.guestOutputExtent.width, 0u);
    {
        const Frelk::WexorVulkanFrameDiagnostics counts = Probe::TakeDiagnosticsFrame(vulkan);
        EXPECT_EQ(counts.nri_pica_owned_display_image_count, nri ? 1u : 0u);
        EXPECT_EQ(counts.nri_pica_display_images_owned, nri);
    }
    // The same key and extent: the same record; another namespace: a record of its own.
    EXPECT_EQ(&Probe::GetOrCreateDisplayImage(vulkan, 2, 0x1F000000, 400, 240), &first);
    Probe::DisplayImage& other = Probe::GetOrCreateDisplayImage(vulkan, 1, 0x1F000000, 400, 240);
    EXPECT_NE(other.image.image, first.image.image);

    // In a frame that writes the old image, a new extent retires it into the frame's slot: destroying it
    // before the frame's fence would invalidate the submitted command buffer.
    const VkImage old = first.image.image;
    first.hasContent = true;
    const VkCommandBuffer commandBuffer = OpenFrame(1);
    RecordHeadlessClear(commandBuffer, old);
    Probe::DisplayImage& larger = Probe::GetOrCreateDisplayImage(vulkan, 2, 0x1F000000, 800, 480);
    EXPECT_EQ(larger.extent.width, 800u);
    EXPECT_FALSE(larger.hasContent);
    ASSERT_THAT(Probe::RetiredDisplayImages(vulkan, 1), SizeIs(1));
    EXPECT_EQ(Probe::RetiredDisplayImages(vulkan, 1)[0].image.image, old);
    EXPECT_TRUE(Probe::RetiredDisplayImages(vulkan, 1)[0].hasContent);
    EXPECT_THAT(Probe::RetiredDisplayImages(vulkan, 0), IsEmpty());
    Probe::ReleaseRetiredDisplayImages(vulkan, 2);  // the other slot's turn leaves it alone
    EXPECT_THAT(Probe::RetiredDisplayImages(vulkan, 1), SizeIs(1));
    CloseFrame();
    Probe::ReleaseRetiredDisplayImages(vulkan, 3);  // its own slot comes round again
    EXPECT_THAT(Probe::RetiredDisplayImages(vulkan, 1), IsEmpty());

    // Outside a frame the replaced image goes at once.
    Probe::DisplayImage& smaller = Probe::GetOrCreateDisplayImage(vulkan, 2, 0x1F000000, 200, 120);
    EXPECT_EQ(smaller.extent.width, 200u);
    EXPECT_THAT(Probe::RetiredDisplayImages(vulkan, 0), IsEmpty());
    EXPECT_THAT(Probe::RetiredDisplayImages(vulkan, 1), IsEmpty());
    EXPECT_THAT(Probe::DisplayImages(vulkan), SizeIs(2));

    // The before-UI images live in maps of their own and go together; the transfer outputs stay.
    Probe::GetOrCreateDisplayImage(vulkan, Probe::SceneBeforeUiSnapshots(vulkan), 2, 0x18000000, 64, 32);
    Probe::GetOrCreateDisplayImage(vulkan, Probe::SceneBeforeUiDisplayImages(vulkan), 2, 0x1F000000, 32, 16);
    EXPECT_THAT(Probe::DisplayImages(vulkan), SizeIs(2));
    Probe::DestroySceneBeforeUiImages(vulkan);
    EXPECT_THAT(Probe::SceneBeforeUiSnapshots(vulkan), IsEmpty());
    EXPECT_THAT(Probe::SceneBeforeUiDisplayImages(vulkan), IsEmpty());
    EXPECT_THAT(Probe::DisplayImages(vulkan), SizeIs(2));
    Finish();  // the layer reports any image the shutdown left behind
}

// The own Vulkan path names the display transfer in its failures and leaves no record behind.
TEST_F(NativePicaDisplayImagesTest, AFailedOwnImageThrowsItsCallAndKeepsNoRecord) {
    Backend& vulkan = Start();
    if (NriDisplayImagesExpected()) {
        GTEST_SKIP() << "display images come from the NRI owner in this run";
    }
    Probe::SetImageMemoryAllocator(
        vulkan, [](const VkMemoryAllocateInfo&, VkDeviceMemory*) { return VK_ERROR_OUT_OF_DEVICE_MEMORY; });
    try {
        Probe::GetOrCreateDisplayImage(vulkan, 2, 0x1F000000, 400, 240);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "vkAllocateMemory(native PICA display transfer) failed with VkResult -2");
    }
    EXPECT_THAT(Probe::DisplayImages(vulkan), IsEmpty());
    Probe::SetImageMemoryAllocator(vulkan, nullptr);
    EXPECT_NE(Probe::GetOrCreateDisplayImage(vulkan, 2, 0x1F000000, 400, 240).image.image, VK_NULL_HANDLE);
    Finish();
}

class NativePicaGeometryRetirementTest : public NativePicaFrameTest {};

Frelk::Wexor::PicaPreparedGeometry Geometry(std::uint64_t identity, std::size_t bytes) {
    Frelk::Wexor::PicaPreparedGeometry geometry;
    geometry.identity = identity;
    geometry.contentVersion = 1;
    geometry.layoutHash = 77;
    geometry.payload.assign(bytes, 0x5A);
    return geometry;
}

TEST_F(NativePicaGeometryRetirementTest, EvictedGeometryBuffersLiveUntilTheirSlotReturns) {
    Backend& vulkan = Start();
    const Frelk::Wexor::PicaPreparedGeometry geometry = Geometry(42, 96);
    // A draw recorded in slot 1 binds the geometry's buffer, then the registry evicts it: destroying the
    // buffer before the frame's fence would invalidate the submitted command buffer.
    const VkCommandBuffer commandBuffer = OpenFrame(1);
    const auto placement = Probe::PlaceNativePicaGeometry(vulkan, {.geometry = &geometry, .persistent = true}, nullptr);
    const VkDeviceSize offset = placement.offset;
    vkCmdBindVertexBuffers(commandBuffer, 0, 1, &placement.buffer, &offset);
    Probe::RetireNativePicaGeometry(vulkan, 7);  // not cached: nothing
    EXPECT_THAT(Probe::RetiredGeometryBuffers(vulkan, 1), IsEmpty());
    Probe::RetireNativePicaGeometry(vulkan, 42);
    EXPECT_EQ(Probe::NativeGeometryBufferCount(vulkan), 0u);
    ASSERT_THAT(Probe::RetiredGeometryBuffers(vulkan, 1), SizeIs(1));  // the index buffer is null
    EXPECT_EQ(Probe::RetiredGeometryBuffers(vulkan, 1)[0].buffer, placement.buffer);
    Probe::ReleaseRetiredGeometryBuffers(vulkan, 2);  // the other slot's turn leaves it alone
    EXPECT_THAT(Probe::RetiredGeometryBuffers(vulkan, 1), SizeIs(1));
    CloseFrame();
    Probe::ReleaseRetiredGeometryBuffers(vulkan, 3);
    EXPECT_THAT(Probe::RetiredGeometryBuffers(vulkan, 1), IsEmpty());

    // The state reset destroys the cache and both retire lists at once.
    const Frelk::Wexor::PicaPreparedGeometry kept = Geometry(43, 64);
    const Frelk::Wexor::PicaPreparedGeometry evicted = Geometry(44, 64);
    OpenFrame(0);
    Probe::PlaceNativePicaGeometry(vulkan, {.geometry = &kept, .persistent = true}, nullptr);
    Probe::PlaceNativePicaGeometry(vulkan, {.geometry = &evicted, .persistent = true}, nullptr);
    Probe::RetireNativePicaGeometry(vulkan, 44);
    CloseFrame();
    EXPECT_EQ(Probe::NativeGeometryBufferCount(vulkan), 1u);
    EXPECT_THAT(Probe::RetiredGeometryBuffers(vulkan, 0), SizeIs(1));
    Probe::DestroyNativePicaGeometryResources(vulkan);
    EXPECT_EQ(Probe::NativeGeometryBufferCount(vulkan), 0u);
    EXPECT_THAT(Probe::RetiredGeometryBuffers(vulkan, 0), IsEmpty());
    Finish();  // the layer reports any buffer left behind
}

class NativePicaReconfigurationTest : public NativePicaFrameTest {
protected:
    void TearDown() override {
        vulkan_.reset();
        runtime_.reset();
        NativePicaFrameTest::TearDown();
    }

    Backend& StartWithRuntime() {
        runtime_ = std::make_unique<Frelk::Wexor::GraphicsSettingsRuntime>(
            [](const char*) -> const char* { return nullptr; }, [] { return std::uint64_t{1000}; }, nullptr);
        Backend& vulkan = Start();
        Probe::SetSettingsRuntime(vulkan, runtime_.get());
        return vulkan;
    }

    std::unique_ptr<Frelk::Wexor::GraphicsSettingsRuntime> runtime_;
};

TEST_F(NativePicaReconfigurationTest, CountsTheDeviceCannotRenderGiveOneSampleAndAnUnchangedCountTouchesNothing) {
    Backend& vulkan = Start();
    Target& target = Probe::GetOrCreateNativePicaTarget(vulkan, TargetView(2, 0x18000000, 16, 8));
    const VkImage color = target.color.image;
    const auto passes = Probe::NativeRenderPasses(vulkan);
    struct Case {
        VkSampleCountFlags counts;
        bool depthResolve;
        std::uint32_t requested;
    };
    constexpr VkSampleCountFlags kOneAndFour = VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_4_BIT;
    constexpr VkSampleCountFlags kUpToEight = kOneAndFour | VK_SAMPLE_COUNT_2_BIT | VK_SAMPLE_COUNT_8_BIT;
    const Case cases[] = {
        {kOneAndFour, true, 8},                          // the device lacks 8
        {kOneAndFour, true, 2},                          // and 2
        {kUpToEight, false, 4},                          // no depth resolve: no multisampling at all
        {kUpToEight, false, 8}, {kOneAndFour, true, 1},  // already one sample
    };
    LogCapture log;
    for (const Case& c : cases) {
        Probe::SetDeviceSampleSupport(vulkan, c.counts,
                                      c.depthResolve ? std::optional(VK_RESOLVE_MODE_SAMPLE_ZERO_BIT) : std::nullopt);
        Probe::ApplyNativePicaSampleCount(vulkan, c.requested);
        EXPECT_EQ(Probe::NativeSampleCount(vulkan), 1u) << c.requested;
        ASSERT_THAT(Probe::NativePicaTargets(vulkan), SizeIs(1)) << c.requested;
        EXPECT_EQ(Probe::NativePicaTargets(vulkan).begin()->second.color.image, color) << c.requested;
        EXPECT_EQ(Probe::NativeRenderPasses(vulkan), passes) << c.requested;
    }
    EXPECT_THAT(log.LinesContaining("MSAA changed"), IsEmpty());
    Finish();
}

TEST_F(NativePicaReconfigurationTest, ARealSampleCountChangeRebuildsTargetsPassesAndPipelinesUnderValidation) {
    Backend& vulkan = Start();
    if ((Probe::MsaaSampleCounts(vulkan) & VK_SAMPLE_COUNT_4_BIT) == 0 || !Probe::DepthResolveMode(vulkan)) {
        GTEST_SKIP() << "the device renders no 4-sample targets with depth resolve";
    }
    Target& single = Probe::GetOrCreateNativePicaTarget(vulkan, TargetView(2, 0x18000000, 16, 8));
    EXPECT_EQ(single.msaaColor.image, VK_NULL_HANDLE);
    OpenFrame(0);
    Probe::BeginNativePicaPass(vulkan, single);
    CloseFrame();
    Probe::DisplayImage& shown = Probe::GetOrCreateDisplayImage(vulkan, 2, 0x1F000000, 16, 8);
    shown.hasContent = true;
    Probe::DisplayImageSources(vulkan)[{2, 0x1F000000}] = single.key;

    LogCapture log;
    Probe::ApplyNativePicaSampleCount(vulkan, 4);
    EXPECT_EQ(Probe::NativeSampleCount(vulkan), 4u);
    EXPECT_THAT(Probe::NativePicaTargets(vulkan), IsEmpty());
    EXPECT_THAT(Probe::DisplayImageSources(vulkan), IsEmpty());
    EXPECT_EQ(Probe::NativePicaPipelineCount(vulkan), 0u);
    EXPECT_NE(Probe::NativeRenderPasses(vulkan).first, VK_NULL_HANDLE);
    EXPECT_NE(Probe::NativeRenderPasses(vulkan).second, VK_NULL_HANDLE);
    EXPECT_TRUE(Probe::DisplayImages(vulkan).at({2, 0x1F000000}).hasContent);  // the display keeps its image
    // The grass pass follows the render passes to the new sample count.
    EXPECT_THAT(log.LinesContaining("MSAA"), ElementsAre("info WEXOR Vulkan native PICA MSAA changed to 4 samples"));
    EXPECT_TRUE(Probe::InteractiveGrass(vulkan).Available()) << Probe::InteractiveGrass(vulkan).UnavailableReason();

    // The targets made now are multisampled and render in the rebuilt pass; and back to one sample.
    Target& multisampled = Probe::GetOrCreateNativePicaTarget(vulkan, TargetView(2, 0x18000000, 16, 8));
    EXPECT_NE(multisampled.msaaColor.image, VK_NULL_HANDLE);
    OpenFrame(1);
    Probe::BeginNativePicaPass(vulkan, multisampled);
    CloseFrame();
    Probe::ApplyNativePicaSampleCount(vulkan, 1);
    EXPECT_EQ(Probe::NativeSampleCount(vulkan), 1u);
    EXPECT_THAT(Probe::NativePicaTargets(vulkan), IsEmpty());
    Target& again = Probe::GetOrCreateNativePicaTarget(vulkan, TargetView(2, 0x18000000, 16, 8));
    EXPECT_EQ(again.msaaColor.image, VK_NULL_HANDLE);
    OpenFrame(0);
    Probe::BeginNativePicaPass(vulkan, again);
    CloseFrame();
    Finish();
}

TEST_F(NativePicaReconfigurationTest, AScaleChangeResetsTheTargetsAndKeepsTheDisplayImages) {
    Backend& vulkan = Start();
    Target& target = Probe::GetOrCreateNativePicaTarget(vulkan, TargetView(2, 0x18000000, 16, 8));
    // A texture-cache entry viewing the target's shadow storage must go before the target; one that does
    // not view a target stays.
    VkImageViewCreateInfo viewInfo{};
    viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    viewInfo.image = target.shadowStorage.image;
    viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
    viewInfo.format = VK_FORMAT_R32_UINT;
    viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    Frelk::TextureRecord live;
    ASSERT_EQ(vkCreateImageView(vulkan.Device(), &viewInfo, nullptr, &live.view), VK_SUCCESS);
    live.image = target.shadowStorage.image;
    live.externalImage = true;
    live.liveView = true;
    Probe::NativeTextureCache(vulkan)[{.contentHash = 1}] = std::move(live);
    Probe::NativeTextureCache(vulkan)[{.contentHash = 2}] = Frelk::TextureRecord{};
    Probe::DisplayImage& shown = Probe::GetOrCreateDisplayImage(vulkan, 2, 0x1F000000, 16, 8);
    shown.hasContent = true;
    shown.compositionSceneResolved = true;
    shown.sceneFullyResolved = true;
    shown.compositionSequenceId = 7;
    const VkImage image = shown.image.image;
    Probe::GetOrCreateDisplayImage(vulkan, Probe::SceneBeforeUiSnapshots(vulkan), 2, 0x18000000, 16, 8);
    Probe::GetOrCreateDisplayImage(vulkan, Probe::SceneBeforeUiDisplayImages(vulkan), 2, 0x1F000000, 16, 8);
    Probe::DisplayImageSources(vulkan)[{2, 0x1F000000}] = Probe::NativePicaTargets(vulkan).begin()->first;
    Probe::TransfersWithoutTarget(vulkan).insert({2, 0x18200000});
    Probe::NativeScanoutPresented(vulkan) = true;

    Probe::ApplyInternalResolutionScale(vulkan, 0.5f);
    EXPECT_FLOAT_EQ(Probe::RenderScale(vulkan), 0.5f);
    ASSERT_THAT(Probe::NativeTextureCache(vulkan), SizeIs(1));
    EXPECT_EQ(Probe::NativeTextureCache(vulkan).begin()->first.contentHash, 2u);
    EXPECT_THAT(Probe::NativePicaTargets(vulkan), IsEmpty());
    EXPECT_THAT(Probe::DisplayImageSources(vulkan), IsEmpty());
    EXPECT_THAT(Probe::SceneBeforeUiSnapshots(vulkan), IsEmpty());
    EXPECT_THAT(Probe::SceneBeforeUiDisplayImages(vulkan), IsEmpty());
    EXPECT_THAT(Probe::TransfersWithoutTarget(vulkan), IsEmpty());
    EXPECT_FALSE(Probe::NativeScanoutPresented(vulkan));
    ASSERT_THAT(Probe::DisplayImages(vulkan), SizeIs(1));
    const Probe::DisplayImage& kept = Probe::DisplayImages(vulkan).at({2, 0x1F000000});
    EXPECT_EQ(kept.image.image, image);
    EXPECT_TRUE(kept.hasContent);
    EXPECT_EQ(kept.compositionSequenceId, 7u);
    EXPECT_FALSE(kept.compositionSceneResolved);  // no target holds that scene any more
    EXPECT_FALSE(kept.sceneFullyResolved);
    // Targets made afterwards take the new scale.
    Target& half = Probe::GetOrCreateNativePicaTarget(vulkan, TargetView(2, 0x18000000, 16, 8));
    EXPECT_EQ(half.key.renderScalePermille, 500);
    EXPECT_EQ(half.width, 8u);
    Finish();
}

TEST_F(NativePicaReconfigurationTest, AWindowThatChangesTheTopScreensExtentResetsTheTargets) {
    Backend& vulkan = Start();
    Probe::SetSwapchainExtent(vulkan, {800, 720});
    // Only the 480 by 400 top screen derives its extent from the window: 720 high keeps its 480 wide axis
    // at 720, the window's width along the other.
    const Target& top = Probe::GetOrCreateNativePicaTarget(vulkan, TargetView(2, 0x18000000, 480, 400));
    EXPECT_EQ(top.width, 720u);
    EXPECT_EQ(top.height, 800u);
    Probe::GetOrCreateNativePicaTarget(vulkan, TargetView(2, 0x18400000, 16, 8));
    Probe::DisplayImageSources(vulkan)[{2, 0x1F000000}] = Probe::NativePicaTargets(vulkan).begin()->first;

    Probe::ResizeNativePicaRenderTargets(vulkan);  // the same window: nothing is rebuilt
    EXPECT_THAT(Probe::NativePicaTargets(vulkan), SizeIs(2));
    EXPECT_THAT(Probe::DisplayImageSources(vulkan), SizeIs(1));

    Probe::SetSwapchainExtent(vulkan, {800, 600});
    Probe::ResizeNativePicaRenderTargets(vulkan);
    EXPECT_THAT(Probe::NativePicaTargets(vulkan), IsEmpty());
    EXPECT_THAT(Probe::DisplayImageSources(vulkan), IsEmpty());
    const Target& again = Probe::GetOrCreateNativePicaTarget(vulkan, TargetView(2, 0x18000000, 480, 400));
    EXPECT_EQ(again.width, 600u);
    EXPECT_EQ(again.height, 800u);
    Finish();
}

TEST_F(NativePicaReconfigurationTest, TheGlobalIlluminationStatusPrintsAndPublishesOncePerChange) {
    Backend& vulkan = StartWithRuntime();
    using Mode = Frelk::Wexor::GlobalIlluminationMode;
    testing::internal::CaptureStderr();
    for (int frame = 0; frame < 3; ++frame) {
        Probe::PublishGlobalIlluminationStatus(vulkan, Mode::ScreenSpaceGI);
    }
    const auto published = runtime_->GlobalIlluminationStatus();
    Probe::PublishGlobalIlluminationStatus(vulkan, Mode::Off);  // a change, but only mode 2 prints
    const Frelk::Wexor::GlobalIlluminationProviderStatus off = runtime_->GlobalIlluminationStatus();
    Probe::PublishGlobalIlluminationStatus(vulkan, Mode::ScreenSpaceGI);
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(published.mode, Mode::ScreenSpaceGI);
    EXPECT_FALSE(published.ready);  // the provider is not part of this build
    // Init initialized the provider with the renderer's devices; nothing prepared it yet.
    EXPECT_EQ(published.reason, "pipelines not created");
    EXPECT_EQ(off.mode, Mode::Off);
    EXPECT_TRUE(off.reason.empty());
    const std::string line = "KESTROWE_SCREEN_SPACE_GI ready=0 reason=\"" + published.reason + "\"";
    EXPECT_THAT(LinesStartingWith(err, "KESTROWE_SCREEN_SPACE_GI"), ElementsAre(line, line));
    Finish();
}

TEST_F(NativePicaReconfigurationTest, AFailedXessPrintsOnceAndIsWithdrawnOnEveryCall) {
    Backend& vulkan = StartWithRuntime();
    const std::string reason = "NRI XeSS is unavailable on the Vulkan backend";
    LogCapture log;
    testing::internal::CaptureStderr();
    for (int frame = 0; frame < 3; ++frame) {
        runtime_->SetCapability(GraphicsCapability::UpscalerXess, true, "");  // offered again in between
        Probe::WithdrawFailedUpscaler(vulkan, Frelk::Wexor::UpscalerProvider::XeSS);
        const Frelk::Wexor::GraphicsCapabilityState state =
            runtime_->Capabilities().Get(GraphicsCapability::UpscalerXess);
        EXPECT_FALSE(state.available) << frame;
        EXPECT_EQ(state.reason, reason) << frame;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(LinesStartingWith(err, "KESTROWE_UPSCALER_FALLBACK"),
                ElementsAre("KESTROWE_UPSCALER_FALLBACK provider=XeSS withdrawn=1 reason=\"" + reason + "\""));
    EXPECT_THAT(log.LinesContaining("produced no frame"),
                ElementsAre("warning XeSS produced no frame; the display is shown unscaled (" + reason + ")"));
    Finish();
}

// No upscaler is available on lavapipe: each provider is withdrawn under its own capability with its own
// reason, and each new message prints.
TEST_F(NativePicaReconfigurationTest, EachUnavailableUpscalerIsWithdrawnUnderItsOwnCapability) {
    Backend& vulkan = StartWithRuntime();
    using Frelk::Wexor::UpscalerProvider;
    struct Case {
        UpscalerProvider provider;
        const char* name;
        GraphicsCapability capability;
    };
    const Case cases[] = {
        {UpscalerProvider::NIS, "NIS", GraphicsCapability::UpscalerNis},
        {UpscalerProvider::FSR, "FSR", GraphicsCapability::UpscalerFsr},
        {UpscalerProvider::XeSS, "XeSS", GraphicsCapability::UpscalerXess},
        {UpscalerProvider::DLSS, "DLSS", GraphicsCapability::UpscalerDlss},
    };
    for (const Case& c : cases) {
        runtime_->SetCapability(c.capability, true, "");
    }
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        Probe::WithdrawFailedUpscaler(vulkan, c.provider);
    }
    const std::vector<std::string> lines =
        LinesStartingWith(testing::internal::GetCapturedStderr(), "KESTROWE_UPSCALER_FALLBACK");
    ASSERT_THAT(lines, SizeIs(4));
    const Frelk::Wexor::GraphicsCapabilities capabilities = runtime_->Capabilities();
    for (std::size_t i = 0; i < 4; ++i) {
        const Frelk::Wexor::GraphicsCapabilityState& state = capabilities.Get(cases[i].capability);
        EXPECT_FALSE(state.available) << cases[i].name;
        EXPECT_FALSE(state.reason.empty()) << cases[i].name;
        EXPECT_EQ(lines[i], std::string("KESTROWE_UPSCALER_FALLBACK provider=") + cases[i].name +
                                " withdrawn=1 reason=\"" + state.reason + "\"");
    }
    Finish();
}

}  // namespace
}  // namespace wexor::test::vulkan
