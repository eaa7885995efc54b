/*
 * Records clears of PICA render targets into the command buffer of a frame slot. The shadow image
 * is cleared as a storage image between two barriers, while colour and depth are cleared as
 * attachments inside a rendering scope that NRI has already begun. Initialize must succeed first,
 * and every clear starts by asking Available, which treats an empty reason_ as ready. The pass
 * keeps a plain pointer to the interop context, so the context has to outlive its use here. A
 * clear that cannot be recorded returns false.
 */
#include "frelk/wexor/nri/NriPicaMemoryFillClearPass.h"

#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/nri/NriPicaSwitch.h"
#include "frelk/wexor/nri/NriStorageClearBinding.h"
#include "platform/nri/NRI.h"

namespace Frelk::Wexor {

namespace {

constexpr const char* kNotInitialized = "NRI PICA memory-fill clear is not initialized";
// These are the same usage bits that NriPicaRenderTargetImages.cpp gives the shadow slot, so both
// places describe the image alike when they wrap it.
constexpr std::uint32_t kShadowUsage =
    VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;

// The clear values of colour attachments 1 to 7, the same the render-target initialisation writes. Location
// 6 is an unsigned-integer image: its alpha receives the bit pattern of the float 1.0.
constexpr float kGuideClearValues[7][4] = {
    {0.5f, 0.5f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 0.0f},
    {0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f},
};

// Copies through the float member without converting. An unsigned-integer attachment therefore
// receives the raw bits, and 1.0f arrives as 0x3F800000.
nri::ClearValue ColorValue(const float (&values)[4]) {
    nri::ClearValue value{};
    for (int c = 0; c < 4; ++c) {
        value.color.f[c] = values[c];
    }
    return value;
}

nri::ClearValue ColorValue(const std::array<float, 4>& values) {
    nri::ClearValue value{};
    for (int c = 0; c < 4; ++c) {
        value.color.f[c] = values[c];
    }
    return value;
}

// The cast turns a negative origin into a very large number, so one comparison rejects both ends:
// -1 becomes 0xFFFFFFFF. Accepted origins run from 0 to 32767 and sizes from 1 to 65535.
bool RectInBounds(const NriPicaClearRect& rect) {
    return rect.width != 0 && rect.height != 0 && static_cast<std::uint32_t>(rect.x) < 0x8000u &&
           static_cast<std::uint32_t>(rect.y) < 0x8000u && rect.width < 0x10000u && rect.height < 0x10000u;
}

}  // namespace

NriPicaMemoryFillClearPass::NriPicaMemoryFillClearPass() : reason_(kNotInitialized) {}

NriPicaMemoryFillClearPass::~NriPicaMemoryFillClearPass() {
    Shutdown();
}

// Starts from Shutdown, so calling it again drops the earlier binding. Each failing step replaces
// the default reason with its own before returning.
bool NriPicaMemoryFillClearPass::Initialize(NriInteropContext& context) {
    Shutdown();
    if (NriPicaSwitchedOff("WEXOR_GRAPHICS_NRI_PICA_MEMORY_FILL_CLEARS")) {
        reason_ = "NRI PICA memory-fill clears disabled by environment";
        return false;
    }
    if (!context.Available()) {
        reason_ = context.UnavailableReason();
        return false;
    }
    context_ = &context;
    core_ = NriInteropAccess::Core(context);
    if (core_ == nullptr) {
        reason_ = "NRI PICA memory-fill clear core is unavailable";
        return false;
    }
    storageClear_ = std::make_unique<NriStorageClearBinding>();
    if (!storageClear_->Initialize(context)) {
        reason_ = storageClear_->UnavailableReason();
        return false;
    }
    // Cleared last, because Available reads an empty reason_ as ready and the early returns above
    // must leave their text in place.
    reason_.clear();
    return true;
}

void NriPicaMemoryFillClearPass::Shutdown() {
    context_ = nullptr;
    core_ = nullptr;
    storageClear_.reset();
    lastShadowBarrierCount_ = 0;
    reason_ = kNotInitialized;
}

// Asks the context again on each call, so a context that becomes unavailable after Initialize also
// stops the clears.
bool NriPicaMemoryFillClearPass::Available() const {
    return reason_.empty() && context_ != nullptr && core_ != nullptr && context_->Available();
}

// The image must be in shader-storage access on entry and is back in it after success. A false
// return can come after the first barrier has been recorded, and the barrier count then stays 0.
bool NriPicaMemoryFillClearPass::ClearShadow(const NriPicaShadowClearDesc& desc) {
    lastShadowBarrierCount_ = 0;
    if (!Available() || desc.image == VK_NULL_HANDLE || desc.width == 0 || desc.height == 0 ||
        NriInteropAccess::CommandBuffer(*context_, desc.frameSlot) == nullptr) {
        return false;
    }
    if (!context_->WrapTexture(desc.image, VK_FORMAT_R32_UINT, VK_IMAGE_TYPE_2D, kShadowUsage, desc.width, desc.height,
                               1, 1, VK_SAMPLE_COUNT_1_BIT) ||
        NriInteropAccess::TextureView(*context_, desc.image, true) == nullptr) {
        return false;
    }
    const auto id = reinterpret_cast<std::uint64_t>(desc.image);
    ResourceStateTracker tracker;
    // The tracker is local and knows no history, so the entry state is seeded by hand. The first
    // barrier is planned from this state, which must match the real one.
    tracker.Commit({id, {}, {ResourceAccess::ShaderStorage, 0}});
    const ResourceTransition toClear = tracker.PlanTransition(id, {ResourceAccess::StorageClear, 0});
    if (!NriInteropAccess::CmdTextureBarrier(*context_, desc.frameSlot, desc.image, toClear)) {
        return false;
    }
    tracker.Commit(toClear);
    if (!storageClear_->ClearUint32(desc.frameSlot, desc.image, desc.value)) {
        return false;
    }
    // Planned from the committed clear state, this barrier makes the cleared value visible to
    // later shader access and restores the state the next call seeds.
    const ResourceTransition toStorage = tracker.PlanTransition(id, {ResourceAccess::ShaderStorage, 0});
    if (!NriInteropAccess::CmdTextureBarrier(*context_, desc.frameSlot, desc.image, toStorage)) {
        return false;
    }
    tracker.Commit(toStorage);
    lastShadowBarrierCount_ = 2;
    return true;
}

// Clears whole attachments from the origin. Attachment clears are legal only inside a rendering
// scope, hence the renderingOwnedByNri condition.
bool NriPicaMemoryFillClearPass::ClearAttachments(const NriPicaAttachmentClearDesc& desc) {
    if (!Available() || desc.width == 0 || desc.height == 0 || !(desc.clearColor || desc.clearDepth) ||
        !desc.renderingOwnedByNri) {
        return false;
    }
    nri::CommandBuffer* commandBuffer = NriInteropAccess::CommandBuffer(*context_, desc.frameSlot);
    if (commandBuffer == nullptr) {
        return false;
    }
    // One entry more than the colour limit leaves room for depth, which is appended after the
    // colours.
    std::array<nri::ClearAttachmentDesc, nri::MAX_COLOR_ATTACHMENTS + 1> clears{};
    std::uint32_t count = 0;
    if (desc.clearColor) {
        const std::uint32_t colors = RendererDuomar::PicaColorAttachmentCount(desc.attachments);
        for (std::uint32_t index = 0; index < colors; ++index) {
            nri::ClearAttachmentDesc& clear = clears[count++];
            // Attachment 0 takes the caller's colour and the others take fixed values shifted by
            // one: index 4 reads entry 3, which is {1, 1, 1, 0}.
            clear.value = index == 0 ? ColorValue(desc.color) : ColorValue(kGuideClearValues[index - 1]);
            clear.planes = nri::Plane::COLOR;
            clear.colorAttachmentIndex = static_cast<std::uint8_t>(index);
        }
    }
    if (desc.clearDepth) {
        nri::ClearAttachmentDesc& clear = clears[count++];
        clear.value.depthStencil = {desc.depth, desc.stencil};
        // The stencil plane is named only when the format has one; otherwise the stencil value
        // above has no effect.
        clear.planes =
            desc.hasStencil ? static_cast<nri::PlaneBits>(nri::Plane::DEPTH | nri::Plane::STENCIL) : nri::Plane::DEPTH;
    }
    const nri::Rect rect{0, 0, desc.width & 0xFFFFu, desc.height & 0xFFFFu};
    core_->CmdClearAttachments(*commandBuffer, clears.data(), count, &rect, 1);
    return true;
}

// Touches colour attachment 0 alone, so the guide attachments and depth keep their contents.
bool NriPicaMemoryFillClearPass::ClearColorRects(const NriPicaColorRectsClearDesc& desc) {
    if (!Available() || desc.rectCount == 0 || desc.rectCount > desc.rects.size() || !desc.renderingOwnedByNri) {
        return false;
    }
    std::array<nri::Rect, 4> rects{};
    for (std::uint32_t i = 0; i < desc.rectCount; ++i) {
        const NriPicaClearRect& rect = desc.rects[i];
        // All rectangles are checked before the command is recorded, so one bad rectangle rejects
        // the whole call and nothing is partly cleared.
        if (!RectInBounds(rect)) {
            return false;
        }
        rects[i] = {rect.x, rect.y, rect.width, rect.height};
    }
    nri::CommandBuffer* commandBuffer = NriInteropAccess::CommandBuffer(*context_, desc.frameSlot);
    if (commandBuffer == nullptr) {
        return false;
    }
    nri::ClearAttachmentDesc clear;
    clear.value = ColorValue(desc.color);
    clear.planes = nri::Plane::COLOR;
    clear.colorAttachmentIndex = 0;
    core_->CmdClearAttachments(*commandBuffer, &clear, 1, rects.data(), desc.rectCount);
    return true;
}

}  // namespace Frelk::Wexor
