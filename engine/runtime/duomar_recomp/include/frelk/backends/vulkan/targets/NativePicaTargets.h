#pragma once
// The native PICA render targets' state: every target by its key (an entry's address stays valid until it
// is destroyed), the open pass's target and attachment bits, and the targets' two classic render passes:
// base (one RGBA8 colour attachment) and guided (colour and the six base guides), each with a depth
// attachment of the device's depth format. Every attachment loads and stores and stays in its attachment
// layout; under MSAA every attachment has a single-sample resolve copy after depth, and depth resolves into
// the last one with the device's depth resolve mode.
//
// The backend makes a target, grows its guides and opens and closes the pass (targets/gfx_vulkan_pica_*.cpp)
// over this state; the part releases targets. A release forgets the images in the display copy pass, the
// resource state tracker and the NRI interop context, retires the target's scene surfaces and destroys its
// framebuffers, views, images and memory at once through the release queue (images of the NRI
// render-target owner go back to it): the caller has made sure the GPU no longer uses the target.
//
// Attach gives the device the render passes are made on; Detach forgets it once the passes are destroyed.
// Destroying needs no frame in flight that uses the passes and may be called again. Render thread only.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <map>
#include <optional>

#include "frelk/backends/vulkan/NativePicaRenderTarget.h"

namespace Frelk {

class VulkanReleaseQueue;

namespace Wexor {
class NriInteropContext;
class NriPicaDisplayCopyPass;
class NriPicaRenderTargetOwner;
class ResourceStateTracker;
class SceneSurfaceRegistry;
}  // namespace Wexor

class NativePicaTargets {
public:
    // What the targets are released through; all of it outlives the part.
    NativePicaTargets(VulkanReleaseQueue& releaseQueue, Wexor::NriPicaDisplayCopyPass& displayCopies,
                      Wexor::ResourceStateTracker& resourceStates, Wexor::SceneSurfaceRegistry& sceneSurfaces,
                      Wexor::NriInteropContext& interop, Wexor::NriPicaRenderTargetOwner& renderTargetOwner)
        : releaseQueue_(releaseQueue),
          displayCopies_(displayCopies),
          resourceStates_(resourceStates),
          sceneSurfaces_(sceneSurfaces),
          interop_(interop),
          renderTargetOwner_(renderTargetOwner) {}
    NativePicaTargets(const NativePicaTargets&) = delete;
    NativePicaTargets& operator=(const NativePicaTargets&) = delete;

    void Attach(VkDevice device) { device_ = device; }
    void Detach() { device_ = VK_NULL_HANDLE; }

    // Makes whichever of the two passes is missing for `sampleCount` samples. Throws std::runtime_error for
    // an undefined depth format, a device without vkCreateRenderPass2 and a failed creation.
    void CreateNativePicaRenderPass(VkFormat depthFormat, std::uint32_t sampleCount,
                                    std::optional<VkResolveModeFlagBits> depthResolveMode);
    void DestroyNativePicaRenderPasses();
    VkRenderPass BaseRenderPass() const { return baseRenderPass_; }
    VkRenderPass GuidedRenderPass() const { return guidedRenderPass_; }

    // Releases every GPU object of the target at once and resets it to an empty record; it may be in the
    // map or not (a target whose creation failed half way).
    void DestroyNativePicaRenderTarget(NativePicaRenderTarget& target);
    // Releases every target of the map and empties it.
    void DestroyNativePicaRenderTargets();

    std::map<NativePicaRenderTargetKey, NativePicaRenderTarget> nativePicaRenderTargets_;
    bool nativePicaRenderPassOpen_ = false;
    NativePicaRenderTarget* activeNativePicaTarget_ = nullptr;
    std::uint8_t activeNativePicaAttachmentSet_ = 0;

private:
    VulkanReleaseQueue& releaseQueue_;
    Wexor::NriPicaDisplayCopyPass& displayCopies_;
    Wexor::ResourceStateTracker& resourceStates_;
    Wexor::SceneSurfaceRegistry& sceneSurfaces_;
    Wexor::NriInteropContext& interop_;
    Wexor::NriPicaRenderTargetOwner& renderTargetOwner_;
    VkDevice device_ = VK_NULL_HANDLE;
    VkRenderPass guidedRenderPass_ = VK_NULL_HANDLE;
    VkRenderPass baseRenderPass_ = VK_NULL_HANDLE;
};

}  // namespace Frelk
