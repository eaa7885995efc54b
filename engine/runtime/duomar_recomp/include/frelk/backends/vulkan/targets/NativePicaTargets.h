#pragma once
// The native PICA render targets' state: every target by its key (an entry's address stays valid until it
// is destroyed), the open pass's target and attachment bits, and the targets' two classic render passes:
// base (one RGBA8 colour attachment) and guided (colour and the six base guides), each with a depth
// attachment of the device's depth format. Every attachment loads and stores and stays in its attachment
// layout; under MSAA every attachment has a single-sample resolve copy after depth, and depth resolves into
// the last one with the device's depth resolve mode.
//
// The part makes targets (their images, framebuffers, first contents and guides), publishes their images,
// records the clears of its images into a command buffer it is given, and opens and closes the one pass
// draws render inside on the frame's command buffer. The backend decides when a target is needed and with
// which key and extent, and hands each call the frame it records in (NativePicaTargetFrame). The device
// images, immediate command buffers and the end of the backend's other render pass come through the port
// NativePicaTargetHost. A release forgets the images in the
// display copy pass, the resource state tracker and the NRI interop context, retires the target's scene surfaces and
// destroys its framebuffers, views, images and memory at once through the release queue (images of the NRI
// render-target owner go back to it): the caller has made sure the GPU no longer uses the target.
//
// The part also turns the console's memory fills into clears of the targets they cover (pending until such
// a target's pass opens in the frame, expired at the next frame start or target reset), clears targets on
// request and paints the bars beside a letterboxed picture, each through its NRI clear pass when that takes
// the clear, else through Vulkan commands on the frame's command buffer; every colour write takes the next
// content serial.
//
// Attach gives the device the render passes, framebuffers and guides are made on and its memory types;
// Detach forgets them once the passes are destroyed. Destroying needs no frame in flight that uses the
// passes and may be called again. Render thread only; failures throw std::runtime_error naming the call.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "frelk/backends/vulkan/NativePicaDeviceImages.h"
#include "frelk/backends/vulkan/NativePicaRenderTarget.h"
#include "frelk/backends/vulkan/PicaGuestStateRefusal.h"
#include "frelk/backends/vulkan/targets/NativePicaMemoryFill.h"
#include "frelk/wexor/nri/NriPicaMemoryFillClearPass.h"

namespace Frelk {

class VulkanReleaseQueue;
struct NativePicaRect;
class WexorVulkanDiagnostics;
class WexorVulkanGpuProfiler;

namespace Wexor {
class NriInteropContext;
class NriPicaDisplayCopyPass;
class NriPicaRenderTargetInitPass;
class NriPicaRenderTargetOwner;
class PicaDynamicRenderingScope;
class ResourceStateTracker;
class SceneSurfaceRegistry;
}  // namespace Wexor

// What the targets need of the backend that owns the device: images with device memory and views,
// immediate command buffers and the end of its own render pass, which must be closed before a target's
// images are cleared or its pass opens.
class NativePicaTargetHost : public NativePicaDeviceImages {
public:
    virtual VkCommandBuffer BeginImmediateCommands() = 0;
    virtual void EndImmediateCommands(VkCommandBuffer commandBuffer) = 0;
    virtual void EndLegacyRenderPassForNativePica() = 0;
};

// What the targets record with and report to; all of it outlives the part.
struct NativePicaTargetPasses {
    WexorVulkanDiagnostics& diagnostics;
    WexorVulkanGpuProfiler& gpuProfiler;
    Wexor::PicaDynamicRenderingScope& dynamicRendering;
    Wexor::NriPicaRenderTargetInitPass& renderTargetInit;
    NativePicaTargetHost& host;
};

// The frame a call records in: the slot's command buffer (used only while `frameActive`, or while the pass
// is open), the attachments the frame's effects need of a target, and the device's target settings.
struct NativePicaTargetFrame {
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    std::uint32_t frameSlot = 0;
    bool frameActive = false;
    std::uint8_t attachmentRequirements = 0;
    std::uint32_t sampleCount = 1;
    VkFormat depthFormat = VK_FORMAT_UNDEFINED;
    float resolutionScale = 1.0f;
    VkExtent2D swapchainExtent{};
};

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

    // `physicalDevice` is needed only to make targets (its storage atomics are checked first).
    void Attach(VkDevice device, const VkPhysicalDeviceMemoryProperties& memoryProperties,
                VkPhysicalDevice physicalDevice = VK_NULL_HANDLE) {
        device_ = device;
        memoryProperties_ = memoryProperties;
        physicalDevice_ = physicalDevice;
    }
    void Detach() {
        device_ = VK_NULL_HANDLE;
        memoryProperties_ = {};
        physicalDevice_ = VK_NULL_HANDLE;
    }
    // Needed before a target is made or a pass opened.
    void Attach(const NativePicaTargetPasses& passes) { passes_.emplace(passes); }

    // The target of `key`, made at `extent` when missing (its images, a framebuffer for its attachments and
    // its first contents, then published); an existing one keeps its extent and grows the guides the frame
    // needs. A target whose making fails is released before the exception leaves. Render thread only, as is
    // BeginNativePicaRenderPass; failures of both throw std::runtime_error.
    NativePicaRenderTarget& GetOrCreateNativePicaRenderTarget(const NativePicaTargetFrame& frame,
                                                              const NativePicaRenderTargetKey& key, VkExtent2D extent);
    // The same, with the extent asked of `extentOf` only when the key has no target yet: an existing target
    // keeps the extent it was made with, so deriving one is spent on new targets only.
    template <class ExtentOf>
    NativePicaRenderTarget& GetOrCreateNativePicaRenderTargetLazily(const NativePicaTargetFrame& frame,
                                                                    const NativePicaRenderTargetKey& key,
                                                                    ExtentOf&& extentOf) {
        // A draw mostly renders into the target the draw before it did: that target is tried before the map.
        NativePicaRenderTarget* found = lastLookedUpTarget_ != nullptr && lastLookedUpKey_ == key
                                            ? lastLookedUpTarget_
                                            : FindNativePicaRenderTarget(key);
        NativePicaRenderTarget& target =
            found != nullptr ? *found : GetOrCreateNativePicaRenderTarget(frame, key, extentOf());
        lastLookedUpKey_ = key;
        lastLookedUpTarget_ = &target;
        return found != nullptr ? ReuseNativePicaRenderTarget(frame, target) : target;
    }
    // Grows the guides the frame needs (the six base guides together, the diffuse albedo guide alone) and
    // clears them, closing the open pass first.
    void PrepareNativePicaTargetAttachments(const NativePicaTargetFrame& frame, NativePicaRenderTarget& target);
    // Opens the one pass draws render inside on the frame's command buffer, unless it is already open on
    // the target with the same attachments; an open pass on another target or set is closed first.
    void BeginNativePicaRenderPass(const NativePicaTargetFrame& frame, NativePicaRenderTarget& target);
    // Closes the open pass, if any, on the frame's command buffer.
    void EndNativePicaRenderPass(const NativePicaTargetFrame& frame);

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
    // Whether BeginNativePicaRenderPass would do nothing at all for a frame needing `attachmentRequirements`:
    // the guides those need are there and need no clear, and the pass is open on the target with that set.
    // Nearly every draw renders where the draw before it did, and then the caller need not build the frame.
    bool NativePicaRenderPassReadyOn(const NativePicaRenderTarget& target, std::uint8_t attachmentRequirements) const {
        const bool guidesReady =
            attachmentRequirements == 0 || (target.HasBaseGuides() && !target.guidesNeedClear &&
                                            ((attachmentRequirements & kNativePicaDiffuseAlbedoGuide) == 0 ||
                                             target.diffuseAlbedoGuide.image != VK_NULL_HANDLE));
        return guidesReady && NativePicaRenderPassOpenOn(target, attachmentRequirements);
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

    // Memory fills and render-target clears (gfx_vulkan_pica_memory_fill.cpp): the backend's calls of the
    // same names, in the frame it hands over. Outside an active frame a fill answers false ("native PICA
    // memory fill is incomplete"), as does a clear ("native PICA render-target clear is incomplete"); an
    // incomplete fill is skipped and counted. A complete fill waits in the pending list (one entry per range
    // and namespace, the later one kept) and clears the first target whose whole colour or depth buffer it
    // covers, at once or right after a draw opens that target's pass. A clear resets the targets of the
    // namespace and colour address. Failures throw std::runtime_error, which the two entry points turn into
    // their error string.
    bool SubmitPicaMemoryFill(const NativePicaTargetFrame& frame, const RendererDuomar::PicaMemoryFillView& fill,
                              std::string* error);
    bool ClearPicaRenderTarget(const NativePicaTargetFrame& frame, unsigned long long viewId, unsigned int colorAddress,
                               std::string* error);
    void ApplyPendingNativePicaMemoryFills(const NativePicaTargetFrame& frame, NativePicaRenderTarget& target);
    // Whether the call above may do anything at all: a fill is pending, or the test fill is still to be
    // queued. When not, it touches neither the target nor the frame, which a caller need not build then.
    bool NativePicaMemoryFillsMayApply() const {
        return !pendingMemoryFills_.empty() || (!memoryFillSmokeQueued_ && NativePicaMemoryFillSmokeRequested());
    }
    // Paints the bars beside a letterboxed picture black, inside the pass the draw opened on the target.
    void PaintNativePicaPictureBars(const NativePicaTargetFrame& frame, NativePicaRenderTarget& target,
                                    std::span<const NativePicaRect> bars);
    // Drops every pending fill, counted as expired: a stale fill must not clear a target made later at its
    // address.
    void ExpirePendingNativePicaMemoryFills();

    // The first target in key order whose colour is at `colorAddress` in `namespaceId`; null when none.
    NativePicaRenderTarget* FindNativePicaTargetByColour(std::uint64_t namespaceId, std::uint32_t colorAddress);
    const NativePicaRenderTarget* FindNativePicaTargetByColour(std::uint64_t namespaceId,
                                                               std::uint32_t colorAddress) const;
    // Whether that first target has resolved its whole scene (its committed scene is its content); false for
    // address 0 and when there is no such target.
    bool NativePicaSceneFullyResolvedForTarget(std::uint64_t namespaceId, std::uint32_t colorAddress) const;

    // The target of `key`; null when none.
    NativePicaRenderTarget* FindNativePicaRenderTarget(const NativePicaRenderTargetKey& key);

    std::map<NativePicaRenderTargetKey, NativePicaRenderTarget> nativePicaRenderTargets_;
    // The target the lazy look-up answered last, and its key; a map node stays put until the map is
    // cleared, which forgets it.
    NativePicaRenderTargetKey lastLookedUpKey_{};
    NativePicaRenderTarget* lastLookedUpTarget_ = nullptr;
    // The permille the backend keys its targets' render scale with, kept for the scale it was last asked.
    NativePicaRenderScalePermilleMemo renderScalePermilles_;
    bool nativePicaRenderPassOpen_ = false;
    NativePicaRenderTarget* activeNativePicaTarget_ = nullptr;
    std::uint8_t activeNativePicaAttachmentSet_ = 0;
    // The content serial counter of the targets (every write of a target's colour takes the next value).
    std::uint64_t contentSerialCounter_ = 0;
    // The memory fills waiting for a target they cover, in arrival order, whether the test fill was queued,
    // and what happened to the fills of the run.
    std::vector<RendererDuomar::PicaMemoryFillView> pendingMemoryFills_;
    bool memoryFillSmokeQueued_ = false;
    NativePicaMemoryFillCounts memoryFillCounts_;
    NativePicaDrawSkips skippedPicaMemoryFills_;
    // The NRI clear pass the fills, clears and bars try first; the backend initialises it and shuts it down
    // with its other NRI passes.
    Wexor::NriPicaMemoryFillClearPass memoryFillClears_;

private:
    VulkanReleaseQueue& releaseQueue_;
    Wexor::NriPicaDisplayCopyPass& displayCopies_;
    Wexor::ResourceStateTracker& resourceStates_;
    Wexor::SceneSurfaceRegistry& sceneSurfaces_;
    Wexor::NriInteropContext& interop_;
    Wexor::NriPicaRenderTargetOwner& renderTargetOwner_;
    // An existing target asked for again: its extent recorded, its attachments grown for the frame.
    NativePicaRenderTarget& ReuseNativePicaRenderTarget(const NativePicaTargetFrame& frame,
                                                        NativePicaRenderTarget& target);
    void CreateNativePicaTargetImages(const NativePicaTargetFrame& frame, NativePicaRenderTarget& target);
    void InitializeNativePicaTargetContents(const NativePicaTargetFrame& frame, NativePicaRenderTarget& target);
    void ClearNativePicaTargetImages(const NativePicaTargetFrame& frame, NativePicaRenderTarget& target,
                                     bool multisampled);
    void PrepareNativePicaBaseGuides(const NativePicaTargetFrame& frame, NativePicaRenderTarget& target);
    void PrepareNativePicaDiffuseAlbedoGuide(const NativePicaTargetFrame& frame, NativePicaRenderTarget& target,
                                             bool force);
    void ClearNativePicaGuideImages(const NativePicaTargetFrame& frame,
                                    std::span<const std::pair<VkImage, VkClearColorValue>> images);
    void RecordNativePicaRenderPassBegin(const NativePicaTargetFrame& frame, NativePicaRenderTarget& target);
    NativePicaTargetPasses& Passes();
    void QueueNativePicaMemoryFill(const RendererDuomar::PicaMemoryFillView& fill);
    void ApplyNativePicaMemoryFill(const NativePicaTargetFrame& frame, NativePicaRenderTarget& target,
                                   const RendererDuomar::PicaMemoryFillView& fill, NativePicaFillHit hit);
    // True when the NRI clear pass recorded the clear.
    bool ClearNativePicaShadowStorage(const NativePicaTargetFrame& frame, NativePicaRenderTarget& target,
                                      std::uint32_t word, bool throughNri);
    bool ClearNativePicaFillAttachments(const NativePicaTargetFrame& frame, NativePicaRenderTarget& target,
                                        const NativePicaFillClearValues& values, NativePicaFillHit hit);
    static bool NativePicaDepthClearHasStencil(const NativePicaTargetFrame& frame,
                                               const NativePicaRenderTarget& target);
    static void RecordNativePicaAttachmentClears(const NativePicaTargetFrame& frame,
                                                 const NativePicaRenderTarget& target,
                                                 std::span<const VkClearAttachment> clears);

    VkDevice device_ = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice_ = VK_NULL_HANDLE;
    VkPhysicalDeviceMemoryProperties memoryProperties_{};
    std::optional<NativePicaTargetPasses> passes_;
    VkRenderPass guidedRenderPass_ = VK_NULL_HANDLE;
    VkRenderPass baseRenderPass_ = VK_NULL_HANDLE;
};

}  // namespace Frelk
