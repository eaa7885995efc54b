// The display graph part's display images over a headless lavapipe device, without the renderer, with the
// validation layer on (every message fails the test, objects left alive at the device's end included): an
// image replaced while a frame is recorded survives a command that still uses it until its own slot is
// released, one replaced outside a frame goes at once, every release forgets the image's tracked state,
// and the shutdown release leaves no map, retire list or device object behind. The effect outputs' scene
// surfaces: an entry that takes another key retires the surface it published before, its release retires
// what it published once, and the other entries keep theirs. The global-illumination status the part keeps
// goes to the settings runtime it is handed only when it changes.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/NativePicaFrameEffectCache.h"
#include "frelk/backends/vulkan/NativePicaRenderTarget.h"
#include "frelk/backends/vulkan/SceneSurfaceRegistry.h"
#include "frelk/backends/vulkan/display/NativePicaDisplayGraph.h"
#include "frelk/backends/vulkan/display/NativePicaDisplayGraphCall.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/nri/NriPicaDisplayCopyPass.h"
#include "frelk/wexor/nri/NriPicaTextureImageOwner.h"
#include "frelk/wexor/nri/ResourceState.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "tests/frelk/vulkan/support/HeadlessLavapipeDevice.h"
#include "tests/frelk/vulkan/support/HeadlessVulkanObjects.h"
#include "tests/support/Isolated.h"
#include "tests/support/vulkan/LoadedLibraries.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::NativePicaDisplayImage;
using Frelk::NativePicaDisplayImageKey;
using Frelk::Wexor::ResourceAccess;

constexpr NativePicaDisplayImageKey kOutput{2, 0x1F000000};
constexpr NativePicaDisplayImageKey kOtherOutput{1, 0x1F000000};
constexpr NativePicaDisplayImageKey kSnapshot{2, 0x18000000};

std::uint64_t Id(VkImage image) {
    return reinterpret_cast<std::uint64_t>(image);
}

class NativePicaDisplayGraphLavapipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_ISOLATED("frelk_vulkan_native_pica_display_graph_part");
        librariesBefore_ = LoadedLibraries();
        device_.emplace();
        PinLibrariesLoadedSince(librariesBefore_);
        ASSERT_TRUE(device_->Valid());
        releaseQueue_.Bind(device_->Device());
        graph_.emplace(releaseQueue_, displayImageOwner_, displayCopies_, resourceStates_, interop_, sceneSurfaces_);
        commands_.emplace(*device_);
    }

    // The part's shutdown release, then the test's objects, then the device: the layer reports what is left.
    void TearDown() override {
        if (!device_) {
            return;
        }
        vkDeviceWaitIdle(device_->Device());
        if (graph_) {
            graph_->DestroyNativePicaDisplayImages();
        }
        releaseQueue_.DestroyAll();
        graph_.reset();
        commands_.reset();
        PinLibrariesLoadedSince(librariesBefore_);
        device_.reset();
    }

    // An image with its own memory, as the backend makes one when the NRI display image owner is
    // unavailable, tracked as last written by a copy.
    NativePicaDisplayImage MakeImage(std::uint32_t width, std::uint32_t height) {
        const HeadlessImage made =
            MakeHeadlessImage(*device_, VK_FORMAT_R8G8B8A8_UNORM, {width, height},
                              VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, VK_IMAGE_ASPECT_COLOR_BIT);
        NativePicaDisplayImage image;
        image.extent = {width, height};
        image.image = {made.image, made.memory, made.view};
        image.hasContent = true;
        resourceStates_.Transition(Id(made.image), {ResourceAccess::CopyDestination, 0});
        return image;
    }

    bool Tracked(VkImage image) const { return resourceStates_.Find(Id(image)).has_value(); }

    // Clears the image on the GPU: a command that uses it, so a destroyed handle is a validation message.
    void Use(VkImage image) {
        commands_->Submit([&](VkCommandBuffer commandBuffer) { RecordHeadlessClear(commandBuffer, image); });
    }

    std::optional<HeadlessLavapipeDevice> device_;
    std::optional<HeadlessCommands> commands_;
    Frelk::VulkanReleaseQueue releaseQueue_;
    Frelk::Wexor::NriPicaTextureImageOwner displayImageOwner_;
    Frelk::Wexor::NriPicaDisplayCopyPass displayCopies_;
    Frelk::Wexor::ResourceStateTracker resourceStates_;
    Frelk::Wexor::NriInteropContext interop_;
    std::vector<Frelk::Wexor::SceneSurfaceKey> retiredSurfaces_;
    Frelk::Wexor::SceneSurfaceRegistry sceneSurfaces_{
        [this](const Frelk::Wexor::SceneSurface& surface) { retiredSurfaces_.push_back(surface.key); }};
    std::optional<Frelk::NativePicaDisplayGraph> graph_;
    std::set<std::string> librariesBefore_;
};

TEST_F(NativePicaDisplayGraphLavapipeTest, AnImageReplacedInAFrameLivesUntilItsSlotIsReleased) {
    Frelk::NativePicaDisplayImageMap& images = graph_->nativePicaDisplayImages_;
    images.emplace(kOutput, MakeImage(16, 8));
    images.emplace(kOtherOutput, MakeImage(16, 8));
    const VkImage replaced = images.at(kOutput).image.image;

    // Slot 3 is slot 1 of the two frames in flight.
    graph_->ReplaceNativePicaDisplayImage(images, kOutput, /*frameActive=*/true, 3);
    EXPECT_FALSE(images.contains(kOutput));
    EXPECT_TRUE(images.contains(kOtherOutput)) << "only the replaced key leaves the map";
    ASSERT_EQ(graph_->retiredDisplayImages_[1].size(), 1u);
    EXPECT_TRUE(graph_->retiredDisplayImages_[0].empty());
    EXPECT_EQ(graph_->retiredDisplayImages_[1][0].image.image, replaced);
    EXPECT_TRUE(Tracked(replaced)) << "a retired image keeps its state for the frame still reading it";

    Use(replaced);  // the recorded frame still uses it
    graph_->ReleaseRetiredNativePicaDisplayImages(0);
    EXPECT_EQ(graph_->retiredDisplayImages_[1].size(), 1u) << "the other slot's start releases nothing of it";
    Use(replaced);

    graph_->ReleaseRetiredNativePicaDisplayImages(1);
    EXPECT_TRUE(graph_->retiredDisplayImages_[1].empty());
    EXPECT_FALSE(Tracked(replaced));
    EXPECT_TRUE(Tracked(images.at(kOtherOutput).image.image));
}

TEST_F(NativePicaDisplayGraphLavapipeTest, OutsideAFrameAReplacedImageGoesAtOnceAndAMissingKeyChangesNothing) {
    Frelk::NativePicaDisplayImageMap& images = graph_->sceneBeforeUiSnapshots_;
    images.emplace(kSnapshot, MakeImage(32, 16));
    const VkImage replaced = images.at(kSnapshot).image.image;

    graph_->ReplaceNativePicaDisplayImage(images, kOutput, /*frameActive=*/false, 0);
    EXPECT_TRUE(images.contains(kSnapshot));
    EXPECT_TRUE(Tracked(replaced));

    graph_->ReplaceNativePicaDisplayImage(images, kSnapshot, /*frameActive=*/false, 1);
    EXPECT_TRUE(images.empty());
    EXPECT_TRUE(graph_->retiredDisplayImages_[0].empty());
    EXPECT_TRUE(graph_->retiredDisplayImages_[1].empty());
    EXPECT_FALSE(Tracked(replaced));
}

TEST_F(NativePicaDisplayGraphLavapipeTest, ADestroyedRecordIsZeroedAndDestroyingItAgainDoesNothing) {
    NativePicaDisplayImage image = MakeImage(8, 8);
    image.compositionSequenceId = 7;
    image.sceneBeforeUiCopied = true;
    const VkImage handle = image.image.image;

    graph_->DestroyNativePicaDisplayImage(image);
    EXPECT_EQ(image.image.image, VK_NULL_HANDLE);
    EXPECT_EQ(image.image.view, VK_NULL_HANDLE);
    EXPECT_EQ(image.image.memory, VK_NULL_HANDLE);
    EXPECT_EQ(image.extent.width, 0u);
    EXPECT_FALSE(image.hasContent);
    EXPECT_EQ(image.compositionSequenceId, 0u);
    EXPECT_FALSE(image.sceneBeforeUiCopied);
    EXPECT_FALSE(Tracked(handle));
    graph_->DestroyNativePicaDisplayImage(image);
}

TEST_F(NativePicaDisplayGraphLavapipeTest, TheBeforeUiReleaseKeepsTheOutputsAndTheShutdownReleaseLeavesNothing) {
    graph_->nativePicaDisplayImages_.emplace(kOutput, MakeImage(16, 8));
    graph_->sceneBeforeUiSnapshots_.emplace(kSnapshot, MakeImage(16, 8));
    graph_->sceneBeforeUiDisplayImages_.emplace(kOutput, MakeImage(16, 8));
    graph_->retiredDisplayImages_[0].push_back(MakeImage(4, 4));
    graph_->retiredDisplayImages_[1].push_back(MakeImage(4, 4));

    graph_->DestroyNativePicaSceneBeforeUiImages();
    EXPECT_TRUE(graph_->sceneBeforeUiSnapshots_.empty());
    EXPECT_TRUE(graph_->sceneBeforeUiDisplayImages_.empty());
    EXPECT_EQ(graph_->nativePicaDisplayImages_.size(), 1u);
    EXPECT_EQ(graph_->retiredDisplayImages_[0].size(), 1u);

    graph_->DestroyNativePicaDisplayImages();
    EXPECT_TRUE(graph_->nativePicaDisplayImages_.empty());
    EXPECT_TRUE(graph_->retiredDisplayImages_[0].empty());
    EXPECT_TRUE(graph_->retiredDisplayImages_[1].empty());
    EXPECT_EQ(releaseQueue_.Pending(), 0u) << "everything went at once, nothing waits for a frame slot";
    // The device's end in TearDown reports any image, view or memory the release missed.
}

// The publications of one call's outputs, as the anti-aliasing and scene passes make them: TAA's entry
// moves from one target to another, the working colour's entry stays on the first.
TEST_F(NativePicaDisplayGraphLavapipeTest, AnEffectSurfaceEntryRetiresWhatItPublishedBeforeAndItsReleaseRetiresItOnce) {
    using Frelk::Wexor::SceneSurfaceKey;
    Frelk::NativePicaDisplayImageMap& images = graph_->nativePicaDisplayImages_;
    images.emplace(kOutput, MakeImage(16, 8));
    images.emplace(kOtherOutput, MakeImage(32, 16));
    const VkImage taaImage = images.at(kOutput).image.image;
    const VkImage workingImage = images.at(kOtherOutput).image.image;

    Frelk::RendererDuomar::PicaDisplayTransferView view;
    view.namespaceId = 2;
    view.outputAddress = kOutput.second;
    Frelk::NativePicaDisplayGraphCall call(view, images.at(kOutput), nullptr, nullptr, false);
    Frelk::NativePicaRenderTarget first;
    first.key.namespaceId = 2;
    first.key.colorAddress = 0x18000000;
    Frelk::NativePicaRenderTarget second;
    second.key.namespaceId = 2;
    second.key.colorAddress = 0x18100000;
    const SceneSurfaceKey firstTaa{2, 0x18000000, 10};
    const SceneSurfaceKey secondTaa{2, 0x18100000, 10};
    const SceneSurfaceKey firstWorking{2, 0x18000000, 7};
    const auto published = [&](const SceneSurfaceKey& key) { return sceneSurfaces_.Find(key); };

    call.preparedTarget = &first;
    graph_->PublishNativePicaEffectSurface(call, Frelk::WorkingColorSurface, 7, workingImage, {32, 16});
    graph_->PublishNativePicaEffectSurface(call, Frelk::TaaSurface, 10, taaImage, {16, 8});
    ASSERT_TRUE(published(firstTaa).has_value());
    EXPECT_EQ(published(firstTaa)->image, taaImage);
    EXPECT_EQ(published(firstTaa)->width, 16u);
    EXPECT_EQ(published(firstTaa)->format, static_cast<std::uint32_t>(VK_FORMAT_R16G16B16A16_SFLOAT));
    graph_->PublishNativePicaEffectSurface(call, Frelk::TaaSurface, 10, taaImage, {16, 8});
    EXPECT_TRUE(retiredSurfaces_.empty()) << "the same key published again retires nothing";

    call.preparedTarget = &second;
    graph_->PublishNativePicaEffectSurface(call, Frelk::TaaSurface, 10, taaImage, {16, 8});
    ASSERT_EQ(retiredSurfaces_.size(), 1u);
    EXPECT_EQ(retiredSurfaces_[0], firstTaa);
    EXPECT_FALSE(published(firstTaa).has_value()) << "a reader must not find the entry's earlier surface";
    EXPECT_TRUE(published(secondTaa).has_value());
    EXPECT_TRUE(published(firstWorking).has_value()) << "another entry keeps its surface";

    // The screen-resource release retires each entry; a second release and an entry never published do
    // nothing.
    for (int release = 0; release < 2; ++release) {
        graph_->RetireNativePicaEffectSurface(Frelk::TaaSurface);
        graph_->RetireNativePicaEffectSurface(Frelk::MotionSurface);
    }
    ASSERT_EQ(retiredSurfaces_.size(), 2u);
    EXPECT_EQ(retiredSurfaces_[1], secondTaa);
    EXPECT_FALSE(published(secondTaa).has_value());
    const Frelk::NativePicaEffectSurfacePublication& taa = graph_->effectSurfaces_[Frelk::TaaSurface];
    EXPECT_FALSE(taa.published);
    ASSERT_TRUE(taa.key.has_value()) << "the key stays for the next publication";
    EXPECT_EQ(*taa.key, secondTaa);
    EXPECT_FALSE(graph_->effectSurfaces_[Frelk::MotionSurface].published);
    EXPECT_TRUE(graph_->effectSurfaces_[Frelk::WorkingColorSurface].published);
    EXPECT_TRUE(published(firstWorking).has_value());

    // Published again after the release, the entry's surface is found again and nothing more is retired.
    graph_->PublishNativePicaEffectSurface(call, Frelk::TaaSurface, 10, taaImage, {16, 8});
    EXPECT_TRUE(published(secondTaa).has_value());
    EXPECT_EQ(retiredSurfaces_.size(), 2u);
}

// The status is the part's: a status someone else gave the runtime since stays until the part's own
// changes, and a change of mode is published at once. No mode here asks the screen-space provider, so the
// part needs no passes attached.
TEST_F(NativePicaDisplayGraphLavapipeTest, TheGlobalIlluminationStatusIsPublishedOnlyWhenItChanges) {
    using Frelk::Wexor::GlobalIlluminationMode;
    using Frelk::Wexor::GraphicsSettingsRuntime;
    const auto runtime = std::make_unique<GraphicsSettingsRuntime>([](const char*) -> const char* { return nullptr; },
                                                                   [] { return std::uint64_t{0}; }, nullptr);
    const Frelk::Wexor::GlobalIlluminationProviderStatus other{GlobalIlluminationMode::BrixelizerGI, true, "other"};
    const auto expect = [&](GlobalIlluminationMode mode, bool ready, const std::string& reason) {
        const Frelk::Wexor::GlobalIlluminationProviderStatus status = runtime->GlobalIlluminationStatus();
        EXPECT_EQ(status.mode, mode);
        EXPECT_EQ(status.ready, ready);
        EXPECT_EQ(status.reason, reason);
    };
    runtime->PublishGlobalIlluminationStatus(other);
    graph_->PublishGlobalIlluminationStatus(GlobalIlluminationMode::Off, *runtime);
    expect(GlobalIlluminationMode::Off, false, "");  // the first status is always published

    runtime->PublishGlobalIlluminationStatus(other);
    graph_->PublishGlobalIlluminationStatus(GlobalIlluminationMode::Off, *runtime);
    expect(GlobalIlluminationMode::BrixelizerGI, true, "other");  // unchanged: not published again

    graph_->PublishGlobalIlluminationStatus(GlobalIlluminationMode::BrixelizerGI, *runtime);
    expect(GlobalIlluminationMode::BrixelizerGI, false, "");
    graph_->PublishGlobalIlluminationStatus(GlobalIlluminationMode::Off, *runtime);
    expect(GlobalIlluminationMode::Off, false, "");
}

}  // namespace
}  // namespace wexor::test::vulkan
