// The render targets in savestates: colour, depth and stencil are stored at the guest's framebuffer size,
// so a state saved at one internal render scale loads at another; a list stored at an internal size
// (with its guides) loads at the scale it was saved at. The restore checks the whole list before it
// creates any target, and gives every restored target a fresh content serial.
#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/PicaTextureCacheSnapshotValidation.h"
#include "frelk/backends/vulkan/core/VulkanPicaSceneSteps.h"
#include "frelk/interfaces/PicaStateSnapshotChecks.h"
#include "frelk/wexor/Upscalers.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "runtime/pica/framebuffer/PicaGuestExtentResample.h"

namespace Frelk {

namespace {

using RendererDuomar::PicaRenderTargetColorSnapshot;
using RendererDuomar::ResamplePicaNearest;
using RendererDuomar::ResamplePicaRgba8;

// Moves render target contents between GPU images and savestate records. Capture waits for the
// device, reads each target back and shrinks or grows it to its guest size; restore picks a render
// scale, checks every record and then uploads into newly made targets. Both run only at an idle
// frame boundary with one sample per pixel, and both turn exceptions into a false result with an
// error text. A renderScalePermille of 0 marks a guest-sized record and steers restore down its
// resampling path.
constexpr VkImageLayout kAttachmentLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
constexpr VkPipelineStageFlags kAttachmentStage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
constexpr VkAccessFlags kAttachmentAccess = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
// Shadow storage is read and written by shaders, so it uses this mask with the GENERAL layout
// instead of the attachment state above.
constexpr VkAccessFlags kStorageAccess = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;

void StoreError(std::string* error, const std::string& text) {
    if (error != nullptr) {
        *error = text;
    }
}

// The internal scale the settings ask for: the upscaler's render size, else the render-scale setting.
float WantedRenderScale(const Wexor::GraphicsSettings& settings) {
    if (settings.AA.Mode == Wexor::AntiAliasingMode::Upscaler) {
        // The factor is output size over render size, so its inverse is the scale: a factor of 1.5
        // gives about 0.667. The clamp keeps an upscaler from rendering below a third or above
        // full size.
        return std::clamp(1.0f / Wexor::UpscalerScalingFactor(settings.AA.Upscaler.Quality), 1.0f / 3.0f, 1.0f);
    }
    // std::clamp hands a NaN straight through, because both of its comparisons are false, so
    // non-finite settings are caught first.
    if (!std::isfinite(settings.RenderScale)) {
        return 1.0f;
    }
    return std::clamp(settings.RenderScale, 1.0f / 3.0f, 2.0f);
}

// Scales are stored and compared as whole thousandths: 2/3 becomes 667. The largest wanted scale,
// 2.0, becomes 2000 and fits 16 bits.
std::uint16_t Permille(float scale) {
    return static_cast<std::uint16_t>(std::lround(scale * 1000.0f));
}

// Everything a restore decodes, beyond the record checks, with the sides of a state file bounded before
// anything is sized from them.
bool ColorSnapshotRestores(const PicaRenderTargetColorSnapshot& s, bool guestSized, std::uint32_t maxImageSide) {
    if (!RendererDuomar::CheckPicaRenderTargetColorSnapshot(s, nullptr)) {
        return false;
    }
    // Zero and oversized sides are refused before the pixel count is formed, and the image sides
    // are held to the device's own limit.
    if (s.colorPhysicalAddress == 0 || s.framebufferWidth == 0 || s.framebufferHeight == 0 ||
        s.framebufferWidth > kPicaMaxFramebufferSide || s.framebufferHeight > kPicaMaxFramebufferSide ||
        s.imageWidth == 0 || s.imageHeight == 0 || s.imageWidth > maxImageSide || s.imageHeight > maxImageSide ||
        s.sampleCount != 1) {
        return false;
    }
    // Widened before the multiplication so that the product cannot wrap in 32 bits. A 400x240
    // image gives 96000 pixels, hence 384000 colour bytes and 96000 depth values; stencil may be
    // empty or hold 96000 bytes.
    const std::uint64_t pixels = std::uint64_t{s.imageWidth} * s.imageHeight;
    if (s.colorRgba8.size() != pixels * 4 || s.depth.size() != pixels ||
        (!s.stencil.empty() && s.stencil.size() != pixels)) {
        return false;
    }
    // A guest-sized record must have equal image and framebuffer sides and carry no guides, since
    // restore fills those with neutral values.
    if (guestSized) {
        return s.imageWidth == s.framebufferWidth && s.imageHeight == s.framebufferHeight && s.normalGuide.empty() &&
               s.materialGuide.empty() && s.rigidMotionGuide.empty() && s.ambientGuide.empty() &&
               s.shadowStorage.empty();
    }
    // An internal-sized record must bring every guide and the shadow storage at full length: four
    // bytes a pixel, but eight for rigid motion.
    return s.normalGuide.size() == pixels * 4 && s.materialGuide.size() == pixels * 4 &&
           s.ambientGuide.size() == pixels * 4 && s.shadowStorage.size() == pixels * 4 &&
           s.rigidMotionGuide.size() == pixels * 8;
}

VkClearColorValue ClearFloat(float r, float g, float b, float a) {
    VkClearColorValue value{};
    value.float32[0] = r;
    value.float32[1] = g;
    value.float32[2] = b;
    value.float32[3] = a;
    return value;
}

}  // namespace

bool GfxRenderingAPIVulkan::CapturePicaColorTargets(std::vector<PicaRenderTargetColorSnapshot>& targets,
                                                    std::string* error) {
    // Old entries go first, and a failure clears the list again, so the caller gets either the
    // complete list or an empty one.
    targets.clear();
    try {
        if (!picaSceneSteps_->AtIdleFrameBoundary()) {
            throw std::runtime_error("native PICA color capture requires an idle frame boundary");
        }
        if (frameSettings_.sampleCount_ != 1) {
            throw std::runtime_error("native PICA color capture does not yet support multisampled targets");
        }
        // Queued presents finish before the device is waited on, so no earlier submission is still
        // writing an image while it is read back.
        WaitForAllPresents();
        CheckNativeVk(vkDeviceWaitIdle(device_), "vkDeviceWaitIdle(native PICA color capture)");
        for (const auto& [key, target] : nativePicaTargets_.nativePicaRenderTargets_) {
            if (target.color.image == VK_NULL_HANDLE) {
                continue;
            }
            PicaRenderTargetColorSnapshot& s = targets.emplace_back();
            s.renderTargetNamespace = key.namespaceId;
            s.colorPhysicalAddress = key.colorAddress;
            s.depthPhysicalAddress = key.depthAddress;
            s.framebufferWidth = key.width;
            s.framebufferHeight = key.height;
            s.framebufferColorFormat = key.colorFormat;
            s.framebufferDepthFormat = key.depthFormat;
            // Zero is the mark of a guest-sized record; restore tests it on the first entry and
            // requires it of all the others.
            s.renderScalePermille = 0;
            s.imageWidth = key.width;
            s.imageHeight = key.height;
            s.sampleCount = 1;
            s.wBuffering = target.usesWBufferDepth;
            // Serials are not saved, only whether the committed scene matches the content. Content
            // 7 with commit 7 is resolved, content 7 with commit 5 is not, and a commit of 0 never
            // is.
            s.sceneEffectsResolved =
                target.committedSceneSerial != 0 && target.committedSceneSerial == target.contentSerial;
            const std::vector<std::uint8_t> color =
                CaptureNativePicaImageBytes(target.color.image, target.width, target.height, 4, kAttachmentLayout,
                                            kAttachmentStage, kAttachmentAccess, 0);
            // An 800x480 target with a 400x240 key is stored as 400x240, which makes the record
            // independent of the render scale.
            s.colorRgba8 = ResamplePicaRgba8(color, target.width, target.height, key.width, key.height);
            if (target.depth.image != VK_NULL_HANDLE) {
                std::vector<float> depth;
                std::vector<std::uint8_t> stencil;
                CaptureNativePicaDepthStencilImage(target.depth.image, target.width, target.height, depth, stencil);
                // Depth and stencil take the nearest texel: a blend across an edge would give a
                // depth that belongs to neither surface, and stencil values are bit patterns that
                // cannot be averaged.
                s.depth = ResamplePicaNearest(std::span<const float>(depth), target.width, target.height, key.width,
                                              key.height);
                if (!stencil.empty()) {
                    s.stencil = ResamplePicaNearest(std::span<const std::uint8_t>(stencil), target.width, target.height,
                                                    key.width, key.height);
                }
            }
        }
    } catch (const std::exception& failure) {
        targets.clear();
        StoreError(error, failure.what());
        return false;
    }
    return true;
}

bool GfxRenderingAPIVulkan::RestorePicaColorTargets(std::span<const PicaRenderTargetColorSnapshot> targets,
                                                    std::string* error) {
    try {
        if (!picaSceneSteps_->AtIdleFrameBoundary()) {
            throw std::runtime_error("native PICA color restore requires an idle frame boundary");
        }
        // With no targets present, each target fetched below is made for its record instead of
        // being found with an extent and contents of its own.
        if (!nativePicaTargets_.nativePicaRenderTargets_.empty()) {
            throw std::runtime_error("native PICA color restore requires reset renderer state");
        }
        if (frameSettings_.sampleCount_ != 1) {
            throw std::runtime_error("native PICA color restore does not yet support multisampled targets");
        }
        // The first record decides the kind of the whole list; the check loop refuses any record
        // that differs. An empty list counts as not guest-sized and keeps the current scale.
        const bool guestSized = !targets.empty() && targets.front().renderScalePermille == 0;
        const float wanted = WantedRenderScale(frameSettings_.SettingsRuntime().SnapshotForRendering().settings);
        float scale = frameSettings_.appliedResolutionScale_;
        if (guestSized) {
            scale = wanted;
        } else if (!targets.empty()) {
            const std::uint16_t saved = targets.front().renderScalePermille;
            // The saved value is rounded, so when it matches the wanted scale the exact one is
            // used: 667 with a wanted 2/3 gives 2/3, not 0.667. A saved 500 with the same setting
            // gives 0.5, whatever the settings ask for.
            scale = saved == Permille(wanted) ? wanted : static_cast<float>(saved) / 1000.0f;
        }
        // Half a thousandth is the rounding step of the saved scale, so smaller differences are
        // noise. Skipping them avoids a full target reset and a device wait.
        if (scale > 0.0f && std::fabs(scale - frameSettings_.appliedResolutionScale_) > 0.0005f) {
            ApplyInternalResolutionScale(scale);
        }
        // Read after the scale may have changed, so the records are compared with the scale the
        // targets will really be made at.
        const std::uint16_t expected = guestSized ? 0 : Permille(frameSettings_.appliedResolutionScale_);
        VkPhysicalDeviceProperties properties{};
        vkGetPhysicalDeviceProperties(vulkanDevice_.PhysicalDevice(), &properties);
        std::set<std::tuple<std::uint64_t, std::uint32_t, std::uint32_t, std::uint16_t, std::uint16_t, std::uint8_t,
                            std::uint8_t, std::uint16_t>>
            keys;
        for (const PicaRenderTargetColorSnapshot& s : targets) {
            if (s.renderScalePermille != expected) {
                throw std::runtime_error("native PICA color snapshots were saved at different render scales (" +
                                         std::to_string(s.renderScalePermille) + " and " + std::to_string(expected) +
                                         "/1000)");
            }
            // The set holds the identity of each record. Two records with the same identity would
            // land in one target, the second overwriting the first, so a failed insert rejects the
            // list.
            if (!ColorSnapshotRestores(s, guestSized, properties.limits.maxImageDimension2D) ||
                !keys.emplace(s.renderTargetNamespace, s.colorPhysicalAddress, s.depthPhysicalAddress,
                              s.framebufferWidth, s.framebufferHeight, s.framebufferColorFormat,
                              s.framebufferDepthFormat, s.renderScalePermille)
                     .second) {
                throw std::runtime_error("native PICA color snapshot is incompatible");
            }
        }
        // A separate loop, so that a bad last record is found before the first target is made.
        for (const PicaRenderTargetColorSnapshot& s : targets) {
            picaSceneSteps_->RestoreNativePicaColorTarget(s, guestSized);
        }
    } catch (const std::exception& failure) {
        StoreError(error, failure.what());
        return false;
    }
    return true;
}

// Rebuilds one target from a checked record: finds its identity, creates it, gives it a serial,
// then fills its images. It throws on failure, which RestorePicaColorTargets catches, and it
// relies on that caller's size checks for the buffers it uploads.
void GfxRenderingAPIVulkan::PicaSceneSteps::RestoreNativePicaColorTarget(const PicaRenderTargetColorSnapshot& s,
                                                                         bool guestSized) {
    RendererDuomar::PicaDrawView view;
    view.namespaceId = s.renderTargetNamespace;
    view.colorPhysicalAddress = s.colorPhysicalAddress;
    view.depthPhysicalAddress = s.depthPhysicalAddress;
    view.framebufferWidth = s.framebufferWidth;
    view.framebufferHeight = s.framebufferHeight;
    view.colorFormat = s.framebufferColorFormat;
    view.depthFormat = s.framebufferDepthFormat;
    // A guest-sized record passes no image size and accepts the extent the target is given; an
    // internal-sized one asks for its saved extent.
    NativePicaRenderTarget& target =
        guestSized ? backend_.GetOrCreateNativePicaRenderTarget(view, 0, 0)
                   : backend_.GetOrCreateNativePicaRenderTarget(view, s.imageWidth, s.imageHeight);
    // Internal-sized bytes are uploaded without resampling, so a target of another extent would
    // not match the buffer lengths.
    if (!guestSized && (target.width != s.imageWidth || target.height != s.imageHeight)) {
        throw std::runtime_error("native PICA color snapshot render extent changed");
    }
    const std::uint64_t serial = ++backend_.nativePicaTargets_.contentSerialCounter_;
    target.contentSerial = serial;
    // Equal serials are what capture reads as resolved, and 0 as unresolved, so the saved flag
    // survives another save.
    target.committedSceneSerial = s.sceneEffectsResolved ? serial : 0;
    const std::uint32_t width = target.width;
    const std::uint32_t height = target.height;
    const auto restoreAttachment = [&](VkImage image, std::uint32_t bytesPerTexel,
                                       std::span<const std::uint8_t> bytes) {
        // Optional images that this target does not have are skipped.
        if (image != VK_NULL_HANDLE) {
            backend_.RestoreNativePicaImageBytes(image, width, height, bytesPerTexel, bytes, kAttachmentLayout,
                                                 kAttachmentStage, kAttachmentAccess, kAttachmentLayout,
                                                 kAttachmentStage, kAttachmentAccess);
        }
    };
    const VkImage shadow = target.shadowStorage.image;
    if (guestSized) {
        // The reverse of the capture step: a 400x240 record fills an 800x480 target by resampling.
        restoreAttachment(target.color.image, 4,
                          ResamplePicaRgba8(s.colorRgba8, s.imageWidth, s.imageHeight, width, height));
        if (target.HasBaseGuides()) {
            // No guide was saved: the neutral values a fresh target starts with.
            const std::pair<VkImage, VkClearColorValue> guides[] = {
                {target.normalGuide.image, ClearFloat(128.0f / 255.0f, 128.0f / 255.0f, 1.0f, 0.0f)},
                {target.materialGuide.image, ClearFloat(0, 0, 0, 0)},
                {target.rigidMotionGuide.image, ClearFloat(0, 0, 0, 0)},
                {target.ambientGuide.image, ClearFloat(1, 1, 1, 0)}};
            for (const auto& [image, value] : guides) {
                if (image != VK_NULL_HANDLE) {
                    backend_.ClearNativePicaColorImage(image, value, kAttachmentLayout, kAttachmentStage,
                                                       kAttachmentAccess);
                }
            }
        }
        if (shadow != VK_NULL_HANDLE) {
            VkClearColorValue empty{};
            // The value is written through the union's integer member, so the bits reach the clear
            // as they stand and not as a converted float.
            empty.uint32[0] = 0xFFFFFFFFu;
            backend_.ClearNativePicaColorImage(shadow, empty, VK_IMAGE_LAYOUT_GENERAL,
                                               VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, kStorageAccess);
        }
        if (target.depth.image != VK_NULL_HANDLE) {
            const std::vector<float> depth =
                ResamplePicaNearest(std::span<const float>(s.depth), s.imageWidth, s.imageHeight, width, height);
            // A record without stencil passes an empty list on instead of resampling nothing.
            const std::vector<std::uint8_t> stencil =
                s.stencil.empty() ? std::vector<std::uint8_t>{}
                                  : ResamplePicaNearest(std::span<const std::uint8_t>(s.stencil), s.imageWidth,
                                                        s.imageHeight, width, height);
            backend_.RestoreNativePicaDepthStencilImage(target.depth.image, width, height, depth, stencil);
        }
    } else {
        restoreAttachment(target.color.image, 4, s.colorRgba8);
        // The saved guides go back byte for byte, so this path keeps what the guest-sized path has
        // to replace with neutral values.
        if (target.HasBaseGuides()) {
            restoreAttachment(target.normalGuide.image, 4, s.normalGuide);
            restoreAttachment(target.materialGuide.image, 4, s.materialGuide);
            restoreAttachment(target.rigidMotionGuide.image, 8, s.rigidMotionGuide);
            restoreAttachment(target.ambientGuide.image, 4, s.ambientGuide);
        }
        if (shadow != VK_NULL_HANDLE) {
            backend_.RestoreNativePicaImageBytes(shadow, s.imageWidth, s.imageHeight, 4, s.shadowStorage,
                                                 VK_IMAGE_LAYOUT_GENERAL, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                                                 kStorageAccess, VK_IMAGE_LAYOUT_GENERAL,
                                                 VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, kStorageAccess);
        }
        if (target.depth.image != VK_NULL_HANDLE) {
            backend_.RestoreNativePicaDepthStencilImage(target.depth.image, s.imageWidth, s.imageHeight, s.depth,
                                                        s.stencil);
        }
    }
    // Depth values mean different things with and without W-buffering, so the flag must travel
    // with the depth just restored.
    target.usesWBufferDepth = s.wBuffering;
}

}  // namespace Frelk
