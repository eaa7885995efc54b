// The presented screens in savestates: every display image at the guest's size with the render target
// whose depth it shows, and the last scanned-out transfer, so that the first frame after a load shows the
// saved picture again before the game presents anew. The restore needs the colour targets restored first
// (the depth associations name them), checks the whole snapshot before it makes anything, and removes
// everything it made when a later step fails. The backend's overrides check the frame boundary and bring the
// GPU to idle; the display graph part keeps the images and does the rest.
#include <set>
#include <stdexcept>
#include <string>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/core/VulkanPicaSceneSteps.h"
#include "frelk/backends/vulkan/targets/NativePicaTargets.h"
#include "frelk/interfaces/PicaStateSnapshotChecks.h"
#include "runtime/pica/framebuffer/PicaGuestExtentResample.h"

namespace Frelk {

namespace {

using RendererDuomar::PicaDisplayImageColorSnapshot;
using RendererDuomar::PicaDisplayTransferView;
using RendererDuomar::PicaPresentationStateSnapshot;

// Capture reads a display image back from this layout and stage and restore leaves it in them, so
// a restored image is in the state the next capture expects.
constexpr VkImageLayout kShaderRead = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
constexpr VkPipelineStageFlags kFragmentStage = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
// Fills the scale of a record that has no depth target. It keeps 0 out of such a record, since
// DepthTargetKey reads 0 as the scale in force.
constexpr std::uint16_t kNoDepthTargetPermille = 1000;

// Callers may pass a null error pointer; the text is then dropped and the false return alone
// reports the failure.
void StoreError(std::string* error, const char* text) {
    if (error != nullptr) {
        *error = text;
    }
}

// The render target a display image's depth association names; a stored scale of 0 is the scale in force.
NativePicaRenderTargetKey DepthTargetKey(const PicaDisplayImageColorSnapshot& s, std::uint16_t currentPermille) {
    NativePicaRenderTargetKey key;
    key.namespaceId = s.depthTargetNamespace;
    key.colorAddress = s.depthTargetColorPhysicalAddress;
    key.depthAddress = s.depthTargetDepthPhysicalAddress;
    key.width = s.depthTargetFramebufferWidth;
    key.height = s.depthTargetFramebufferHeight;
    key.colorFormat = s.depthTargetFramebufferColorFormat;
    key.depthFormat = s.depthTargetFramebufferDepthFormat;
    // With 2000 in force, a stored 0 becomes 2000 while a stored 1500 stays 1500. Capture writes 0
    // for each image with a depth target, so its snapshots follow a scale changed since the save.
    key.renderScalePermille =
        s.depthTargetRenderScalePermille == 0 ? currentPermille : s.depthTargetRenderScalePermille;
    return key;
}

// Everything the restore decodes of one image, with its sides bounded before anything is sized from them.
bool DisplayImageRestores(const PicaDisplayImageColorSnapshot& s, std::uint32_t maxImageSide) {
    // The sides are bounded here, ahead of the byte count below and of any image created from
    // them. An address of 0 is refused as well.
    if (!RendererDuomar::CheckPicaDisplayImageColorSnapshot(s, nullptr) || s.outputPhysicalAddress == 0 ||
        s.imageWidth == 0 || s.imageHeight == 0 || s.imageWidth > maxImageSide || s.imageHeight > maxImageSide) {
        return false;
    }
    // The first factor is widened so that the whole product is computed in 64 bits: 32768 x 32768
    // x 4 is 2^32, which would wrap to 0 in 32 bits and match an empty pixel vector. A 400 x 240
    // image needs 384000 bytes.
    const std::uint64_t bytes = std::uint64_t{s.imageWidth} * s.imageHeight * 4;
    // An image without a picture must carry no pixels, so stray bytes are refused rather than
    // ignored.
    return s.initialized ? s.colorRgba8.size() == bytes : s.colorRgba8.empty();
}

// A last presentation can be shown again only from an image that holds a picture.
bool LastPresentationRestores(const PicaDisplayTransferView& view,
                              const std::vector<PicaDisplayImageColorSnapshot>& images) {
    if (view.completionId == 0 || view.inputWidth == 0 || view.inputHeight == 0 || view.outputWidth == 0 ||
        view.outputHeight == 0 || view.inputAddress == 0 || view.outputAddress == 0 || view.presentationMode > 1) {
        return false;
    }
    for (const PicaDisplayImageColorSnapshot& image : images) {
        // Namespace and address together form the key of the display image map. The caller has
        // already refused duplicate keys, so the first match is the only one and its flag decides.
        if (image.renderTargetNamespace == view.namespaceId && image.outputPhysicalAddress == view.outputAddress) {
            return image.initialized;
        }
    }
    // A transfer that names no image in the snapshot is refused, since nothing could be shown for
    // it.
    return false;
}

}  // namespace

bool GfxRenderingAPIVulkan::CapturePicaPresentationState(PicaPresentationStateSnapshot& snapshot, std::string* error) {
    snapshot = PicaPresentationStateSnapshot{};
    try {
        if (!picaSceneSteps_->AtIdleFrameBoundary()) {
            throw std::runtime_error("native PICA presentation capture requires an idle frame boundary");
        }
        // Both waits come before the graph reads the images back, and a failed device wait takes
        // the same path as a failed readback.
        WaitForAllPresents();
        CheckNativeVk(vkDeviceWaitIdle(device_), "vkDeviceWaitIdle(native PICA presentation capture)");
        displayGraph_.CapturePicaPresentationState(snapshot);
    } catch (const std::exception& failure) {
        // The graph appends images one at a time, so a throw at the third would leave two behind;
        // the caller gets an empty snapshot instead.
        snapshot = PicaPresentationStateSnapshot{};
        if (error != nullptr) {
            *error = failure.what();
        }
        return false;
    }
    return true;
}

bool GfxRenderingAPIVulkan::RestorePicaPresentationState(const PicaPresentationStateSnapshot& snapshot,
                                                         std::string* error) {
    if (!picaSceneSteps_->AtIdleFrameBoundary()) {
        StoreError(error, "native PICA presentation restore requires an idle frame boundary");
        return false;
    }
    // The scale comes from the settings applied now, not from the snapshot, because the depth
    // targets are looked up under it.
    const std::uint16_t currentPermille = NativePicaRenderScalePermille(frameSettings_.appliedResolutionScale_);
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(vulkanDevice_.PhysicalDevice(), &properties);
    return displayGraph_.RestorePicaPresentationState(snapshot, currentPermille, properties.limits.maxImageDimension2D,
                                                      error);
}

void NativePicaDisplayGraph::CapturePicaPresentationState(PicaPresentationStateSnapshot& snapshot) {
    for (const auto& [key, image] : nativePicaDisplayImages_) {
        PicaDisplayImageColorSnapshot& s = snapshot.displayImages.emplace_back();
        s.renderTargetNamespace = key.first;
        s.outputPhysicalAddress = key.second;
        const VkExtent2D guest = image.guestOutputExtent;
        // The guest size is used only when both sides are known. An 800 x 480 image with a 400 x
        // 240 guest extent is stored as 400 x 240; with a guest extent of 0 x 0 it is stored as
        // 800 x 480.
        const VkExtent2D stored = guest.width != 0 && guest.height != 0 ? guest : image.extent;
        s.imageWidth = stored.width;
        s.imageHeight = stored.height;
        s.initialized = image.hasContent;
        if (image.hasContent) {
            const std::vector<std::uint8_t> pixels =
                passes_->host.CaptureNativePicaImageBytes(image.image.image, image.extent.width, image.extent.height, 4,
                                                          kShaderRead, kFragmentStage, VK_ACCESS_SHADER_READ_BIT, 0);
            // The readback has the image's real size, so it is resampled to the stored size;
            // restore demands exactly width x height x 4 bytes of that size.
            s.colorRgba8 = RendererDuomar::ResamplePicaRgba8(pixels, image.extent.width, image.extent.height,
                                                             stored.width, stored.height);
        }
        const auto association = displayImageSources_.find(key);
        if (association == displayImageSources_.end()) {
            s.depthTargetRenderScalePermille = kNoDepthTargetPermille;
            continue;
        }
        const NativePicaRenderTargetKey& target = association->second;
        s.hasDepthTarget = true;
        s.depthTargetNamespace = target.namespaceId;
        s.depthTargetColorPhysicalAddress = target.colorAddress;
        s.depthTargetDepthPhysicalAddress = target.depthAddress;
        s.depthTargetFramebufferWidth = target.width;
        s.depthTargetFramebufferHeight = target.height;
        s.depthTargetFramebufferColorFormat = target.colorFormat;
        s.depthTargetFramebufferDepthFormat = target.depthFormat;
        s.depthTargetRenderScalePermille = 0;  // the target is restored at whatever scale is in force
    }
    CaptureNativePicaLastPresentation(snapshot);
}

bool NativePicaDisplayGraph::RestorePicaPresentationState(const PicaPresentationStateSnapshot& snapshot,
                                                          std::uint16_t currentPermille, std::uint32_t maxImageSide,
                                                          std::string* error) {
    // The maps must start empty because the failure path below destroys every image in them, which
    // is right only if this restore made them all.
    if (!nativePicaDisplayImages_.empty() || !displayImageSources_.empty() || lastPresentedTransfer_.has_value()) {
        StoreError(error, "native PICA presentation restore requires reset renderer state");
        return false;
    }
    std::set<NativePicaDisplayImageKey> keys;
    for (const PicaDisplayImageColorSnapshot& s : snapshot.displayImages) {
        // The emplace reports false for a key already seen. Two records for one key would
        // otherwise land in the same map entry, the later overwriting the earlier.
        if (!DisplayImageRestores(s, maxImageSide) ||
            !keys.emplace(s.renderTargetNamespace, s.outputPhysicalAddress).second) {
            StoreError(error, "native PICA display image snapshot is incompatible");
            return false;
        }
        // The lookup uses the same key that is stored in displayImageSources_ later, so an
        // association is accepted only if its target exists at the resolved scale.
        if (s.hasDepthTarget &&
            passes_->targets.FindNativePicaRenderTarget(DepthTargetKey(s, currentPermille)) == nullptr) {
            StoreError(error, "native PICA display depth association is unavailable");
            return false;
        }
    }
    // This runs after the loop because it relies on the images having been checked and their keys
    // being unique.
    if (snapshot.persistentScanout.has_value() &&
        !LastPresentationRestores(*snapshot.persistentScanout, snapshot.displayImages)) {
        StoreError(error, "native PICA last presentation snapshot is incompatible");
        return false;
    }
    try {
        RestoreNativePicaDisplayImages(snapshot.displayImages, currentPermille);
    } catch (const std::exception& failure) {
        // Half a presentation would re-present an image without its picture or its depth: none at all.
        for (auto& [key, image] : nativePicaDisplayImages_) {
            // Each image is destroyed while the map still holds it; clearing the map first would
            // lose the entries to destroy.
            DestroyNativePicaDisplayImage(image);
        }
        nativePicaDisplayImages_.clear();
        DestroyNativePicaSceneBeforeUiImages();
        displayImageSources_.clear();
        ForgetNativePicaLastPresentation();
        if (error != nullptr) {
            *error = failure.what();
        }
        return false;
    }
    // The transfer is set last, once its image exists. A snapshot without one leaves
    // persistentScanout_ as it was.
    RestoreNativePicaLastPresentation(snapshot);
    return true;
}

void NativePicaDisplayGraph::RestoreNativePicaDisplayImages(std::span<const PicaDisplayImageColorSnapshot> images,
                                                            std::uint16_t currentPermille) {
    for (const PicaDisplayImageColorSnapshot& s : images) {
        // The image is created at the stored guest size, not at a scaled one, so the saved pixels
        // fit it without resampling.
        NativePicaDisplayImage& image = GetOrCreateNativePicaDisplayImage(
            nativePicaDisplayImages_, {s.renderTargetNamespace, s.outputPhysicalAddress}, {s.imageWidth, s.imageHeight},
            false, 0);
        if (s.initialized) {
            // The undefined old layout lets the previous contents be discarded, which is fine
            // because the upload covers the full image.
            passes_->host.RestoreNativePicaImageBytes(image.image.image, s.imageWidth, s.imageHeight, 4, s.colorRgba8,
                                                      VK_IMAGE_LAYOUT_UNDEFINED, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0,
                                                      kShaderRead, kFragmentStage, VK_ACCESS_SHADER_READ_BIT);
        }
        // The flag is set only after the upload has returned, and an image saved without a picture
        // stays marked as empty.
        image.hasContent = s.initialized;
        // Recording the stored size as the guest extent makes a capture taken right after the
        // restore store the same size again.
        image.guestOutputExtent = {s.imageWidth, s.imageHeight};
        if (s.hasDepthTarget) {
            displayImageSources_[{s.renderTargetNamespace, s.outputPhysicalAddress}] =
                DepthTargetKey(s, currentPermille);
        }
    }
}

}  // namespace Frelk
