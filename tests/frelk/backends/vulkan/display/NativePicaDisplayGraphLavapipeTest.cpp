// The display graph part's display images over a headless lavapipe device, without the renderer, with the
// validation layer on (every message fails the test, objects left alive at the device's end included): an
// image replaced while a frame is recorded survives a command that still uses it until its own slot is
// released, one replaced outside a frame goes at once, every release forgets the image's tracked state,
// and the shutdown release leaves no map, retire list or device object behind.
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/display/NativePicaDisplayGraph.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/nri/NriPicaDisplayCopyPass.h"
#include "frelk/wexor/nri/NriPicaTextureImageOwner.h"
#include "frelk/wexor/nri/ResourceState.h"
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
        graph_.emplace(releaseQueue_, displayImageOwner_, displayCopies_, resourceStates_, interop_);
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

}  // namespace
}  // namespace wexor::test::vulkan
