// Memory fills and render-target clears of the native PICA path. The game clears its buffers with the
// GPU's memory fill; here the buffers live in native render targets, so a fill that covers a whole colour
// or depth buffer becomes a clear of that target (and of its shadow storage with the colour). A fill may
// come before the draw that makes its target, so fills wait in a pending list until a target they cover
// opens its pass in the same frame; what is still pending at the next frame start or at a target reset is
// dropped and counted as expired, so that a stale fill never clears a target made later at its address.
// Each clear goes through the NRI clear pass when it can take it, else through Vulkan commands.
#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/core/VulkanPicaSceneSteps.h"
#include "frelk/backends/vulkan/draw/VulkanDrawRecorderHost.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawPicture.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/interfaces/PicaRenderBackend.h"

namespace Frelk {

using RendererDuomar::PicaMemoryFillView;

namespace {

constexpr const char* kIncompleteFill = "native PICA memory fill is incomplete";
constexpr const char* kIncompleteClear = "native PICA render-target clear is incomplete";
constexpr std::uint32_t kOutlineClearW = 0x3F800000u;  // the bit pattern of the float 1

VkClearAttachment ColorClear(std::uint32_t attachment, const VkClearColorValue& value) {
    VkClearAttachment clear{};
    clear.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    clear.colorAttachment = attachment;
    clear.clearValue.color = value;
    return clear;
}

VkClearColorValue Float4(float r, float g, float b, float a) {
    VkClearColorValue value{};
    value.float32[0] = r;
    value.float32[1] = g;
    value.float32[2] = b;
    value.float32[3] = a;
    return value;
}

// Guides 1 to 6 at the values a new target starts with; the outline geometry guide is unsigned.
void AppendGuideClears(std::vector<VkClearAttachment>& clears) {
    VkClearColorValue outline{};
    outline.uint32[3] = kOutlineClearW;
    clears.push_back(ColorClear(1, Float4(0.5f, 0.5f, 1.0f, 0.0f)));
    clears.push_back(ColorClear(2, Float4(0, 0, 0, 0)));
    clears.push_back(ColorClear(3, Float4(0, 0, 0, 0)));
    clears.push_back(ColorClear(4, Float4(1.0f, 1.0f, 1.0f, 0.0f)));
    clears.push_back(ColorClear(5, Float4(0, 0, 0, 1.0f)));
    clears.push_back(ColorClear(6, outline));
}

bool FormatHasStencil(VkFormat format) {
    return format == VK_FORMAT_D24_UNORM_S8_UINT || format == VK_FORMAT_D32_SFLOAT_S8_UINT;
}

}  // namespace

// The backend's calls, in the frame it records.
bool GfxRenderingAPIVulkan::SubmitPicaMemoryFill(const PicaMemoryFillView& fill, std::string* error) {
    return nativePicaTargets_.SubmitPicaMemoryFill(picaSceneSteps_->PicaTargetFrame(), fill, error);
}

bool GfxRenderingAPIVulkan::ClearPicaRenderTarget(unsigned long long viewId, unsigned int colorAddress,
                                                  std::string* error) {
    return nativePicaTargets_.ClearPicaRenderTarget(picaSceneSteps_->PicaTargetFrame(), viewId, colorAddress, error);
}

void GfxRenderingAPIVulkan::DrawRecorderHost::ApplyPendingNativePicaMemoryFills(NativePicaRenderTarget& target) {
    // Nearly every draw finds no fill waiting: the frame a fill would be recorded in is built only when one is.
    NativePicaTargets& targets = backend_.nativePicaTargets_;
    if (targets.NativePicaMemoryFillsMayApply()) {
        targets.ApplyPendingNativePicaMemoryFills(backend_.picaSceneSteps_->PicaTargetFrame(), target);
    }
}

void GfxRenderingAPIVulkan::PaintNativePicaPictureBars(NativePicaRenderTarget& target,
                                                       std::span<const NativePicaRect> bars) {
    nativePicaTargets_.PaintNativePicaPictureBars(picaSceneSteps_->PicaTargetFrame(), target, bars);
}

bool NativePicaTargets::SubmitPicaMemoryFill(const NativePicaTargetFrame& frame, const PicaMemoryFillView& fill,
                                             std::string* error) {
    if (!frame.frameActive) {
        return RendererDuomar::RefusePicaOperation(error, kIncompleteFill);
    }
    if (!NativePicaMemoryFillComplete(fill)) {
        // The console would fill nothing (or a range that wraps): skipped, as a draw the path cannot draw is.
        if (skippedPicaMemoryFills_.Count(kIncompleteFill)) {
            spdlog::warn("{} and is skipped (later fills skipped for this reason are counted, not logged)",
                         kIncompleteFill);
        }
        return true;
    }
    try {
        QueueNativePicaMemoryFill(fill);
        for (auto& [key, target] : nativePicaRenderTargets_) {
            ApplyPendingNativePicaMemoryFills(frame, target);
        }
        Passes().diagnostics.RecordMemoryFill();
        return true;
    } catch (const std::exception& failure) {
        if (error != nullptr) {
            *error = failure.what();
        }
        return false;
    }
}

// At most one pending entry per range and namespace: a later fill of the same range replaces it.
void NativePicaTargets::QueueNativePicaMemoryFill(const PicaMemoryFillView& fill) {
    ++memoryFillCounts_.accepted;
    for (PicaMemoryFillView& pending : pendingMemoryFills_) {
        if (pending.startAddress == fill.startAddress && pending.endAddress == fill.endAddress &&
            pending.namespaceId == fill.namespaceId) {
            pending = fill;
            return;
        }
    }
    pendingMemoryFills_.push_back(fill);
}

void NativePicaTargets::ExpirePendingNativePicaMemoryFills() {
    memoryFillCounts_.expired += pendingMemoryFills_.size();
    pendingMemoryFills_.clear();
}

void NativePicaTargets::ApplyPendingNativePicaMemoryFills(const NativePicaTargetFrame& frame,
                                                          NativePicaRenderTarget& target) {
    if (!memoryFillSmokeQueued_ && NativePicaMemoryFillSmokeRequested()) {
        if (const auto smoke = BuildNativePicaMemoryFillSmoke(target.key)) {
            QueueNativePicaMemoryFill(*smoke);
            memoryFillSmokeQueued_ = true;
            Passes().diagnostics.RecordMemoryFill();
        }
    }
    // A fill is consumed by the first target it covers; the rest keep their order.
    for (std::size_t index = 0; index < pendingMemoryFills_.size();) {
        const PicaMemoryFillView fill = pendingMemoryFills_[index];
        const NativePicaFillHit hit = fill.namespaceId == target.key.namespaceId
                                          ? NativePicaMemoryFillHits(fill, target.key)
                                          : NativePicaFillHit{};
        if (!hit.color && !hit.depth) {
            ++index;
            continue;
        }
        ApplyNativePicaMemoryFill(frame, target, fill, hit);
        pendingMemoryFills_.erase(pendingMemoryFills_.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

void NativePicaTargets::ApplyNativePicaMemoryFill(const NativePicaTargetFrame& frame, NativePicaRenderTarget& target,
                                                  const PicaMemoryFillView& fill, NativePicaFillHit hit) {
    bool nriShadow = false;
    std::uint32_t shadowBarriers = 0;
    if (hit.color && target.shadowStorage.image != VK_NULL_HANDLE) {
        nriShadow =
            ClearNativePicaShadowStorage(frame, target, NativePicaFillFirstWord(fill.value, fill.control), true);
        shadowBarriers = memoryFillClears_.LastShadowBarrierCount();
    }
    BeginNativePicaRenderPass(frame, target);
    const NativePicaFillClearValues values =
        DecodeNativePicaFillClear(fill.value, fill.control, target.key.colorFormat, target.key.depthFormat);
    const bool nriAttachments = ClearNativePicaFillAttachments(frame, target, values, hit);
    Passes().diagnostics.RecordNriPicaMemoryFillClear(nriShadow, nriAttachments, shadowBarriers);
    if (hit.color) {
        target.contentSerial = ++contentSerialCounter_;
        ++memoryFillCounts_.colorClears;
    }
    if (hit.depth) {
        ++memoryFillCounts_.depthClears;
    }
    ++memoryFillCounts_.applied;
}

// Outside any pass: the NRI storage clear when asked for and it takes it, else a Vulkan clear between two
// barriers that leave the image where draws expect it (GENERAL, for fragment-shader storage access).
bool NativePicaTargets::ClearNativePicaShadowStorage(const NativePicaTargetFrame& frame, NativePicaRenderTarget& target,
                                                     std::uint32_t word, bool throughNri) {
    EndNativePicaRenderPass(frame);
    Passes().host.EndLegacyRenderPassForNativePica();
    const std::uint32_t slot = frame.frameSlot;
    if (throughNri &&
        memoryFillClears_.ClearShadow({slot, target.shadowStorage.image, target.width, target.height, word})) {
        return true;
    }
    const VkCommandBuffer commandBuffer = frame.commandBuffer;
    VkImageMemoryBarrier barrier = VkStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
    barrier.srcAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.oldLayout = VK_IMAGE_LAYOUT_GENERAL;
    barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = target.shadowStorage.image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                         nullptr, 0, nullptr, 1, &barrier);
    VkClearColorValue value{};
    value.uint32[0] = word;
    vkCmdClearColorImage(commandBuffer, target.shadowStorage.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &value, 1,
                         &barrier.subresourceRange);
    std::swap(barrier.srcAccessMask, barrier.dstAccessMask);
    std::swap(barrier.oldLayout, barrier.newLayout);
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0,
                         nullptr, 0, nullptr, 1, &barrier);
    return false;
}

// The stencil aspect only where both the PICA buffer (D24S8) and the device's depth format have one: a
// clear naming an aspect the image lacks is invalid.
bool NativePicaTargets::NativePicaDepthClearHasStencil(const NativePicaTargetFrame& frame,
                                                       const NativePicaRenderTarget& target) {
    return target.key.depthFormat == 3 && FormatHasStencil(frame.depthFormat);
}

bool NativePicaTargets::ClearNativePicaFillAttachments(const NativePicaTargetFrame& frame,
                                                       NativePicaRenderTarget& target,
                                                       const NativePicaFillClearValues& values, NativePicaFillHit hit) {
    const bool stencil = NativePicaDepthClearHasStencil(frame, target);
    Wexor::PicaDynamicRenderingScope& dynamicRendering = Passes().dynamicRendering;
    Wexor::NriPicaAttachmentClearDesc desc;
    desc.frameSlot = frame.frameSlot;
    desc.width = target.width;
    desc.height = target.height;
    desc.color = values.color;
    desc.depth = values.depth;
    desc.stencil = values.stencil;
    desc.clearColor = hit.color;
    desc.clearDepth = hit.depth;
    desc.hasStencil = stencil;
    desc.renderingOwnedByNri = dynamicRendering.ActiveOwnedByNri();
    desc.attachments = {activeNativePicaAttachmentSet_};
    if (memoryFillClears_.ClearAttachments(desc)) {
        return true;
    }
    std::vector<VkClearAttachment> clears;
    if (hit.color) {
        clears.push_back(ColorClear(0, Float4(values.color[0], values.color[1], values.color[2], values.color[3])));
        if (activeNativePicaAttachmentSet_ != 0) {
            AppendGuideClears(clears);
            // Only dynamic rendering attaches the diffuse albedo guide (the classic guided pass has seven).
            if ((activeNativePicaAttachmentSet_ & kNativePicaDiffuseAlbedoGuide) != 0 && dynamicRendering.Active()) {
                clears.push_back(ColorClear(7, Float4(0, 0, 0, 0)));
            }
        }
    }
    if (hit.depth) {
        VkClearAttachment depth{};
        depth.aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT | (stencil ? VK_IMAGE_ASPECT_STENCIL_BIT : 0);
        depth.clearValue.depthStencil = {values.depth, values.stencil};
        clears.push_back(depth);
    }
    RecordNativePicaAttachmentClears(frame, target, clears);
    return false;
}

void NativePicaTargets::RecordNativePicaAttachmentClears(const NativePicaTargetFrame& frame,
                                                         const NativePicaRenderTarget& target,
                                                         std::span<const VkClearAttachment> clears) {
    if (clears.empty()) {
        return;
    }
    const VkClearRect rect{{{0, 0}, {target.width, target.height}}, 0, 1};
    vkCmdClearAttachments(frame.commandBuffer, static_cast<std::uint32_t>(clears.size()), clears.data(), 1, &rect);
}

bool NativePicaTargets::ClearPicaRenderTarget(const NativePicaTargetFrame& frame, unsigned long long viewId,
                                              unsigned int colorAddress, std::string* error) {
    if (!frame.frameActive) {
        return RendererDuomar::RefusePicaOperation(error, kIncompleteClear);
    }
    Passes().gpuProfiler.Mark(frame.frameSlot, "clear_target", frame.commandBuffer);
    if (colorAddress == 0) {
        return RendererDuomar::RefusePicaOperation(error, kIncompleteClear);
    }
    try {
        for (auto& [key, target] : nativePicaRenderTargets_) {
            if (key.namespaceId != viewId || key.colorAddress != colorAddress) {
                continue;
            }
            if (target.shadowStorage.image != VK_NULL_HANDLE) {
                ClearNativePicaShadowStorage(frame, target, 0xFFFFFFFFu, false);
            }
            BeginNativePicaRenderPass(frame, target);
            // Colour, normal, material and rigid motion start again; the ambient, fog, outline geometry and
            // diffuse albedo guides keep what the scene wrote.
            std::vector<VkClearAttachment> clears{ColorClear(0, Float4(0, 0, 0, 0))};
            if (activeNativePicaAttachmentSet_ != 0) {
                clears.push_back(ColorClear(1, Float4(0.5f, 0.5f, 1.0f, 0.0f)));
                clears.push_back(ColorClear(2, Float4(0, 0, 0, 0)));
                clears.push_back(ColorClear(3, Float4(0, 0, 0, 0)));
            }
            VkClearAttachment depth{};
            depth.aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT |
                               (NativePicaDepthClearHasStencil(frame, target) ? VK_IMAGE_ASPECT_STENCIL_BIT : 0);
            depth.clearValue.depthStencil = {1.0f, 0};
            clears.push_back(depth);
            RecordNativePicaAttachmentClears(frame, target, clears);
            target.contentSerial = ++contentSerialCounter_;
            ++memoryFillCounts_.targetClears;
        }
    } catch (const std::exception& failure) {
        if (error != nullptr) {
            *error = failure.what();
        }
        return false;
    }
    return true;
}

// Paints the bars beside a letterboxed picture black, inside the pass the draw opened on the target.
void NativePicaTargets::PaintNativePicaPictureBars(const NativePicaTargetFrame& frame, NativePicaRenderTarget& target,
                                                   std::span<const NativePicaRect> bars) {
    std::vector<VkClearRect> rects;
    for (const NativePicaRect& bar : bars) {
        if (bar.width != 0 && bar.height != 0) {
            rects.push_back({{{bar.x, bar.y}, {bar.width, bar.height}}, 0, 1});
        }
    }
    if (rects.empty()) {
        return;
    }
    BeginNativePicaRenderPass(frame, target);
    Wexor::NriPicaColorRectsClearDesc desc;
    desc.frameSlot = frame.frameSlot;
    desc.color = {0.0f, 0.0f, 0.0f, 1.0f};
    desc.renderingOwnedByNri = Passes().dynamicRendering.ActiveOwnedByNri();
    if (rects.size() <= desc.rects.size()) {
        for (const VkClearRect& rect : rects) {
            desc.rects[desc.rectCount++] = {rect.rect.offset.x, rect.rect.offset.y, rect.rect.extent.width,
                                            rect.rect.extent.height};
        }
        if (memoryFillClears_.ClearColorRects(desc)) {
            return;
        }
    }
    const VkClearAttachment clear = ColorClear(0, Float4(0, 0, 0, 1.0f));
    vkCmdClearAttachments(frame.commandBuffer, 1, &clear, static_cast<std::uint32_t>(rects.size()), rects.data());
}

}  // namespace Frelk
