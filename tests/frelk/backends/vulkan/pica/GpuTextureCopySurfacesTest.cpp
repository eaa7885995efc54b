// The renderer's GPU copy surfaces on lavapipe (validation on, any message fails), with real NRI-owned
// captures: a texture cache hit on a derived texture marks its surface used, a retirement takes the
// finished surface with its derived texture and its capture, a surface a reader holds survives both
// retirements, the destroy-all waits for the guest's deferred bytes, pins reach the renderer, and a
// target's scene counts as resolved only at a non-zero address with equal serials.
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/gpu_copies/GpuTextureCopyDerivation.h"
#include "tests/frelk/vulkan/support/NativePicaFrameHarness.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"

namespace wexor::test::vulkan {
namespace {

using Probe = Frelk::VulkanBackendProbe;
using Key = Frelk::NativePicaTextureKey;
using Frelk::GpuTextureCopySurface;
using Frelk::RendererDuomar::PicaTextureCopyReference;
using Frelk::RendererDuomar::PicaTextureView;

constexpr std::uint64_t kNamespace = 1;  // the draw namespace the lookups below pass
constexpr std::uint32_t kTexture = 0x18100000;
constexpr std::uint32_t kTarget = 0x18300000;

// These tests follow the lifetime of surfaces rather than their pixels, so the surfaces are
// published with ready-made images and no capture pass runs.
class GpuTextureCopySurfacesTest : public NativePicaFrameTest {
protected:
    // The image is never filled. It belongs to the surface it is put in, and no list is kept here,
    // because retiring or destroying the surface must release it.
    VkImage Capture(Backend& vulkan) {
        Frelk::Wexor::NriOwnedTexture2D texture;
        EXPECT_TRUE(Probe::Interop(vulkan).CreateOwnedTexture2D(8, 8, VK_FORMAT_R8G8B8A8_UNORM, texture, 1, true));
        return texture.image;
    }
    // An 8 x 8 RGBA8 target copied whole to `destination`, captured at its own size; the returned copy
    // holds no token.
    GpuTextureCopySurface Published(Backend& vulkan, std::uint64_t producer, std::uint32_t destination) {
        GpuTextureCopySurface surface;
        surface.targetNamespace = kNamespace;
        surface.producer = producer;
        surface.version = 1;
        surface.destinationAddress = destination;
        surface.sourceAddress = kTarget;
        surface.sourceWidth = 8;
        surface.sourceHeight = 8;
        surface.spans = {{kTarget, destination, 256}};
        surface.internalWidth = 8;
        surface.internalHeight = 8;
        // Both serials start at 30, below every frame a test retires up to. A surface survives a
        // retirement only through a later use, a reader or a pin.
        surface.producerSerial = 30;
        surface.consumerSerial = 30;
        surface.image = Capture(vulkan);
        vulkan.PublishGpuTextureCopySurface(surface);
        surface.token.reset();  // the test's copy is not a reader
        return surface;
    }
};

// Has to equal the key the lookup builds from the same view and namespace, or the record placed in
// the cache by hand would not be found.
Key DerivedKey(const PicaTextureView& view) {
    Key key;
    key.physicalAddress = view.physicalAddress;
    key.sourceWidth = view.width;
    key.sourceHeight = view.height;
    key.nativeFormat = view.format;
    key.copyIdentity = Frelk::GpuTextureCopyReferenceIdentity(view, kNamespace);
    return key;  // content hash 0: the copy covers the whole texture
}

TEST_F(GpuTextureCopySurfacesTest, RetirementsTakeFinishedSurfacesWithTheirTexturesAndSpareHeldOnes) {
    Backend& vulkan = Start();
    OpenFrame(0);
    ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(vulkan, 0));
    const GpuTextureCopySurface sampled = Published(vulkan, 7, kTexture);
    const GpuTextureCopySurface held = Published(vulkan, 8, kTexture + 0x1000);
    // Sharing the stored token is what makes this a reader. It has to be taken from the store,
    // since the copy in `held` has dropped its own.
    const std::shared_ptr<const std::uint64_t> reader = vulkan.GpuTextureCopies().copySurfaces.at(held.key).token;

    const std::vector<PicaTextureCopyReference> references = {{7, 1, kTexture, 256}};
    PicaTextureView view;
    view.width = 8;
    view.height = 8;
    view.physicalAddress = kTexture;
    view.copyReferences = references;
    Frelk::TextureRecord& derived = Probe::CreateGpuCopiedTextureRecord(vulkan, DerivedKey(view), view, 8, 8);
    // Without this link the cache hit could not mark the surface used, and the retirement would
    // not know which texture to drop with it.
    derived.copySurfaceKeys = {sampled.key};
    Probe::SetFrameNumber(vulkan, 40);
    std::string error;
    // The hit moves the sampled surface's consumer serial from 30 to 40. The held surface is not
    // referenced by the view and stays at 30.
    EXPECT_EQ(vulkan.GetOrCreateNativePicaTexture(view, &error, 0, kNamespace, nullptr), &derived) << error;
    EXPECT_EQ(vulkan.GpuTextureCopies().copySurfaces.at(sampled.key).consumerSerial, 40u);

    // A surface is finished once its last use is not later than the given serial. With 39 the
    // sampled one, used in 40, is too recent, and the held one is old enough but has a reader.
    // With 40 only the reader still protects anything.
    vulkan.RetireGpuTextureCopyProducers(39);
    EXPECT_EQ(vulkan.GpuTextureCopies().copySurfaces.size(), 2u) << "the draw of frame 40 still samples it";
    vulkan.RetireGpuTextureCopyProducers(40);
    EXPECT_EQ(vulkan.GpuTextureCopies().copySurfaces.count(sampled.key), 0u);
    EXPECT_EQ(vulkan.GpuTextureCopies().producerRegistry.count({kNamespace, 7, 1}), 0u);
    EXPECT_TRUE(Probe::NativeTextureCache(vulkan).empty()) << "the derived texture left with its surface";
    EXPECT_FALSE(Probe::Interop(vulkan).OwnsTexture(sampled.image));
    // Both the cached texture and the registry entry are gone, so the same view can neither hit
    // the cache nor be derived again.
    EXPECT_EQ(vulkan.GetOrCreateNativePicaTexture(view, &error, 0, kNamespace, nullptr), nullptr);
    EXPECT_EQ(error,
              "raw PICA copy samples cannot be resolved: the producer version is not registered in this namespace");

    vulkan.RetireGpuTextureCopySurfacesForTargetReset();
    EXPECT_EQ(vulkan.GpuTextureCopies().copySurfaces.count(held.key), 1u) << "a reader holds it";
    EXPECT_FALSE(vulkan.GpuTextureCopies().pinnedProducersValid);

    bool resolved = false;
    // The callback captures the flag by reference, so setting it to true further down changes the
    // answer without installing the callback again.
    vulkan.SetPicaPhysicalMemoryAccess(nullptr, nullptr, nullptr, nullptr, [&resolved] { return resolved; });
    // Caught by hand instead of with EXPECT_THROW so that the message can be checked too.
    try {
        vulkan.DestroyGpuTextureCopySurfaces();
        ADD_FAILURE() << "destroyed with unresolved guest bytes";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "cannot retire GPU copies with unresolved guest bytes");
    }
    // The check for deferred bytes comes before any destruction, so the failed call leaves the
    // surface and its image whole and can be repeated.
    EXPECT_EQ(vulkan.GpuTextureCopies().copySurfaces.size(), 1u);
    EXPECT_TRUE(Probe::Interop(vulkan).OwnsTexture(held.image));
    resolved = true;
    // The reader still holds its token here. Unlike the two retirements, destroying everything
    // does not spare held surfaces.
    vulkan.DestroyGpuTextureCopySurfaces();
    EXPECT_TRUE(vulkan.GpuTextureCopies().copySurfaces.empty());
    EXPECT_FALSE(Probe::Interop(vulkan).OwnsTexture(held.image));
    CloseFrame();
    Finish();
}

TEST_F(GpuTextureCopySurfacesTest, PinsReachTheRendererAndSceneResolutionNeedsAnAddress) {
    Backend& vulkan = Start();
    const GpuTextureCopySurface surface = Published(vulkan, 7, kTexture);
    // The pin names version 99 while the surface has version 1, and its address and size are zero.
    // The surface is kept all the same, so the producer decides and not the version or range.
    const std::vector<PicaTextureCopyReference> pins = {{7, 99, 0, 0}};
    std::string error = "untouched";
    EXPECT_TRUE(vulkan.SetPinnedPicaTextureCopies(pins, &error));
    EXPECT_EQ(error, "untouched");
    EXPECT_TRUE(vulkan.GpuTextureCopies().pinnedProducersValid);
    // Serial 100 is far past the surface's last use at 30 and nobody holds its token, so the pin
    // alone keeps it.
    vulkan.RetireGpuTextureCopyProducers(100);
    EXPECT_EQ(vulkan.GpuTextureCopies().copySurfaces.count(surface.key), 1u) << "pinned";
    EXPECT_TRUE(vulkan.SetPinnedPicaTextureCopies({}, &error));
    vulkan.RetireGpuTextureCopyProducers(100);
    EXPECT_TRUE(vulkan.GpuTextureCopies().copySurfaces.empty()) << "a valid empty pin set keeps nothing";

    Target& zero = Probe::GetOrCreateNativePicaTarget(vulkan, TargetView(kNamespace, 0, 64, 32));
    // The serials are equal and non-zero, which leaves address 0 as the only reason for the
    // refusal.
    zero.contentSerial = zero.committedSceneSerial = 5;
    EXPECT_FALSE(vulkan.NativePicaSceneFullyResolvedForTarget(kNamespace, 0));
    Target& target = Probe::GetOrCreateNativePicaTarget(vulkan, TargetView(kNamespace, kTarget, 64, 32));
    EXPECT_FALSE(vulkan.NativePicaSceneFullyResolvedForTarget(kNamespace, kTarget)) << "serials 0";
    // Content newer than the committed scene is unresolved. Raising the committed serial from 5 to
    // 6 makes them equal, and the result turns true.
    target.contentSerial = 6;
    target.committedSceneSerial = 5;
    EXPECT_FALSE(vulkan.NativePicaSceneFullyResolvedForTarget(kNamespace, kTarget));
    target.committedSceneSerial = 6;
    EXPECT_TRUE(vulkan.NativePicaSceneFullyResolvedForTarget(kNamespace, kTarget));
    // The same address in another namespace is a different target, and none was created there.
    EXPECT_FALSE(vulkan.NativePicaSceneFullyResolvedForTarget(kNamespace + 1, kTarget));
    Finish();
}

}  // namespace
}  // namespace wexor::test::vulkan
