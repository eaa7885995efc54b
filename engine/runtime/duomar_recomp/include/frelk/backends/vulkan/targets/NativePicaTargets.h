#pragma once
// The native PICA render targets' state: every target by its key (an entry's address stays valid until it
// is destroyed), the open pass's target and attachment bits, and the targets' two classic render passes:
// base (one RGBA8 colour attachment) and guided (colour and the six base guides), each with a depth
// attachment of the device's depth format. Every attachment loads and stores and stays in its attachment
// layout; under MSAA every attachment has a single-sample resolve copy after depth, and depth resolves into
// the last one with the device's depth resolve mode.
//
// The part makes a target's framebuffers, its guides and their memory, publishes its images and records the
// clears of its images into a command buffer it is given; it keeps whether the pass is open and on which
// target. The backend decides when a target is made, which command buffer the clears go to (the frame's or
// an immediate one) and opens and closes the pass (targets/gfx_vulkan_pica_*.cpp). A release forgets the images in the
// display copy pass, the resource state tracker and the NRI interop context, retires the target's scene surfaces and
// destroys its framebuffers, views, images and memory at once through the release queue (images of the NRI
// render-target owner go back to it): the caller has made sure the GPU no longer uses the target.
//
// Attach gives the device the render passes, framebuffers and guides are made on and its memory types;
// Detach forgets them once the passes are destroyed. Destroying needs no frame in flight that uses the
// passes and may be called again. Render thread only; failures throw std::runtime_error naming the call.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>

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

    void Attach(VkDevice device, const VkPhysicalDeviceMemoryProperties& memoryProperties) {
        device_ = device;
        memoryProperties_ = memoryProperties;
    }
    void Detach() {
        device_ = VK_NULL_HANDLE;
        memoryProperties_ = {};
    }

    // Makes whichever of the two passes is missing for `sampleCount` samples. Throws std::runtime_error for
    // an undefined depth format, a device without vkCreateRenderPass2 and a failed creation.
    void CreateNativePicaRenderPass(VkFormat depthFormat, std::uint32_t sampleCount,
                                    std::optional<VkResolveModeFlagBits> depthResolveMode);
    void DestroyNativePicaRenderPasses();
    VkRenderPass BaseRenderPass() const { return baseRenderPass_; }
    VkRenderPass GuidedRenderPass() const { return guidedRenderPass_; }

    // The framebuffer of the base or the guided pass over the target's views at `sampleCount` samples;
    // throws, naming `what`, when that pass is missing or the creation fails.
    VkFramebuffer CreateNativePicaFramebuffer(NativePicaRenderTarget& target, bool base, std::uint32_t sampleCount,
                                              const char* what);
    // The target's base or guided framebuffer, made on first use.
    VkFramebuffer NativePicaFramebuffer(NativePicaRenderTarget& target, bool base, std::uint32_t sampleCount);
    // Publishes the single-sample colour, depth and guides as scene surfaces, records their resting states and
    // wraps them for NRI.
    void PublishNativePicaTargetImages(NativePicaRenderTarget& target, VkFormat depthFormat);
    // Records one barrier into TRANSFER_DST, a clear of every single-sample (or every multisampled) image to
    // its initial contents and one barrier into the resting layouts.
    void ClearNativePicaTargetImages(VkCommandBuffer commandBuffer, NativePicaRenderTarget& target, bool multisampled,
                                     VkFormat depthFormat);
    // An image of the target's extent for a guide (with the NRI interop context when the target's images are
    // NRI's, else with memory of its own), its view, wrapped for NRI.
    void AllocateNativePicaAuxiliaryImage(NativePicaRenderTarget& target, VkFormat format,
                                          VkSampleCountFlagBits samples, VkImage& image, VkDeviceMemory& memory,
                                          VkImageView& view);
    // Makes one guide (and its multisampled twin when `sampleCount` is not 1) when missing, publishing the
    // single-sample image.
    void EnsureNativePicaGuide(NativePicaRenderTarget& target, NativePicaTargetImage& single,
                               NativePicaTargetImage& twin, VkFormat format, std::uint32_t surfaceKind,
                               std::uint32_t sampleCount);
    // Records every listed image going from undefined to its clear value and on into
    // COLOR_ATTACHMENT_OPTIMAL, and tracks it there.
    void ClearNativePicaGuideImages(VkCommandBuffer commandBuffer,
                                    std::span<const std::pair<VkImage, VkClearColorValue>> images);

    // The one pass draws render inside: whether it is open on `target` with `attachmentSet`, and its opening
    // and closing, which the backend records.
    bool NativePicaRenderPassOpenOn(const NativePicaRenderTarget& target, std::uint8_t attachmentSet) const {
        return nativePicaRenderPassOpen_ && activeNativePicaTarget_ == &target &&
               activeNativePicaAttachmentSet_ == attachmentSet;
    }
    void MarkNativePicaRenderPassOpen(NativePicaRenderTarget& target, std::uint8_t attachmentSet) {
        nativePicaRenderPassOpen_ = true;
        activeNativePicaTarget_ = &target;
        activeNativePicaAttachmentSet_ = attachmentSet;
    }
    void MarkNativePicaRenderPassClosed() {
        nativePicaRenderPassOpen_ = false;
        activeNativePicaTarget_ = nullptr;
    }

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
    VkPhysicalDeviceMemoryProperties memoryProperties_{};
    VkRenderPass guidedRenderPass_ = VK_NULL_HANDLE;
    VkRenderPass baseRenderPass_ = VK_NULL_HANDLE;
};

}  // namespace Frelk
