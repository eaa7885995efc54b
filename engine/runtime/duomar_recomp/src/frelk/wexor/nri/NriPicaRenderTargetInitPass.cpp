/*
 * Gives newly created PICA render targets their first contents. Execute wraps the images, collects
 * their views, moves them all to clearable states in one batch, clears colour and depth by
 * rendering without draws, and clears the shadow image as storage. Everything that can be checked
 * is checked before the first command is recorded. Initialize has to succeed beforehand, and the
 * context it receives must outlive the pass's use of it. The slot layout and the transition plan
 * come from NriPicaRenderTargetImages.
 */
#include "frelk/wexor/nri/NriPicaRenderTargetInitPass.h"

#include <array>

#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/nri/NriPicaSwitch.h"
#include "frelk/wexor/nri/NriStorageClearBinding.h"
#include "platform/nri/NRI.h"

namespace Frelk::Wexor {

namespace {

constexpr const char* kNotInitialized = "NRI PICA render-target initialization is not initialized";
constexpr std::uint32_t kShadowClearValue = 0xFFFFFFFFu;

using Images = NriPicaRenderTargetImages;

std::uint64_t Id(VkImage image) {
    return reinterpret_cast<std::uint64_t>(image);
}

// The initial colour of attachment location k (0 the PICA colour, 1 to 6 the guides). Location 6 is an
// unsigned-integer image: its alpha word receives the bit pattern of the float 1.0.
nri::Color InitialColor(std::uint32_t location) {
    static constexpr std::array<std::array<float, 4>, 7> kColors = {{
        {0.0f, 0.0f, 0.0f, 0.0f},
        {0.5f, 0.5f, 1.0f, 0.0f},
        {0.0f, 0.0f, 0.0f, 0.0f},
        {0.0f, 0.0f, 0.0f, 0.0f},
        {1.0f, 1.0f, 1.0f, 0.0f},
        {0.0f, 0.0f, 0.0f, 1.0f},
        {0.0f, 0.0f, 0.0f, 1.0f},
    }};
    nri::Color color{};
    for (std::uint32_t i = 0; i < 4; ++i) {
        // A location past the table gets zeros instead of reading out of bounds. The floats are
        // stored as they are, so the integer image at location 6 holds 0x3F800000 in alpha.
        color.f[i] = location < kColors.size() ? kColors[location][i] : 0.0f;
    }
    return color;
}

// The attachment views one clear-by-rendering needs: m colour views from the first colour slot on, and
// the depth view.
struct AttachmentViews {
    std::array<const nri::Descriptor*, nri::MAX_COLOR_ATTACHMENTS> colors{};
    std::uint32_t colorCount = 0;
    const nri::Descriptor* depth = nullptr;
};

// False when a view is missing. Location k sits in slot firstColorSlot + k; location 7 has no slot in this
// set (slot 7 is the shadow image), so eight attachments are never complete.
bool TakeAttachmentViews(NriInteropContext& context, const Images& images, std::uint32_t colorCount,
                         std::uint32_t firstColorSlot, std::uint32_t depthSlot, AttachmentViews& views) {
    views.colorCount = colorCount;
    for (std::uint32_t location = 0; location < colorCount; ++location) {
        if (location > Images::kGuideCount) {
            return false;
        }
        const VkImage image = images[firstColorSlot + location];
        // An empty slot yields a null view without asking the context, and the test below then
        // fails the whole set.
        views.colors[location] =
            image != VK_NULL_HANDLE ? NriInteropAccess::ColorAttachmentView(context, image) : nullptr;
        if (views.colors[location] == nullptr) {
            return false;
        }
    }
    // Depth is mandatory here: an empty depth slot counts as a missing view.
    views.depth = images[depthSlot] != VK_NULL_HANDLE
                      ? NriInteropAccess::DepthAttachmentView(context, images[depthSlot])
                      : nullptr;
    return views.depth != nullptr;
}

// Begins and ends a rendering scope with no draw in between. The CLEAR load operation does the
// writing, and STORE keeps the result after the scope ends. The attachments must already be in
// their attachment states.
void ClearByRendering(const nri::CoreInterface& core, nri::CommandBuffer& commandBuffer, const AttachmentViews& views) {
    std::array<nri::AttachmentDesc, nri::MAX_COLOR_ATTACHMENTS> colors{};
    for (std::uint32_t location = 0; location < views.colorCount; ++location) {
        nri::AttachmentDesc& attachment = colors[location];
        attachment.descriptor = views.colors[location];
        attachment.clearValue.color = InitialColor(location);
        attachment.loadOp = nri::LoadOp::CLEAR;
        attachment.storeOp = nri::StoreOp::STORE;
    }
    nri::AttachmentDesc depth;
    depth.descriptor = views.depth;
    depth.clearValue.depthStencil = {1.0f, 0};
    depth.loadOp = nri::LoadOp::CLEAR;
    depth.storeOp = nri::StoreOp::STORE;
    nri::RenderingDesc rendering;
    rendering.colors = colors.data();
    rendering.colorNum = views.colorCount;
    // The description points at the local depth and colour entries, so they have to live until
    // CmdBeginRendering has read them.
    rendering.depthStencil = &depth;
    core.CmdBeginRendering(commandBuffer, rendering);
    core.CmdEndRendering(commandBuffer);
}

}  // namespace

NriPicaRenderTargetInitPass::NriPicaRenderTargetInitPass() : reason_(kNotInitialized) {}

NriPicaRenderTargetInitPass::~NriPicaRenderTargetInitPass() {
    Shutdown();
}

// Calling it again starts over from Shutdown. On failure the pointers stay null and reason_ tells
// which step refused.
bool NriPicaRenderTargetInitPass::Initialize(NriInteropContext& context) {
    Shutdown();
    if (NriPicaSwitchedOff("WEXOR_GRAPHICS_NRI_PICA_RENDER_TARGET_INITIALIZATION")) {
        reason_ = "NRI PICA render-target initialization disabled by environment";
        return false;
    }
    if (!context.Available()) {
        reason_ = context.UnavailableReason();
        return false;
    }
    core_ = NriInteropAccess::Core(context);
    if (core_ == nullptr) {
        reason_ = "NRI PICA render-target initialization core is unavailable";
        return false;
    }
    storageClear_ = std::make_unique<NriStorageClearBinding>();
    if (!storageClear_->Initialize(context)) {
        reason_ = storageClear_->UnavailableReason();
        // Undoes the partial setup, so a failed call leaves neither a half-built binding nor a
        // core pointer behind.
        storageClear_.reset();
        core_ = nullptr;
        return false;
    }
    // The context is stored after every step has succeeded, and clearing reason_ then completes
    // the conditions that Available tests.
    context_ = &context;
    reason_.clear();
    return true;
}

void NriPicaRenderTargetInitPass::Shutdown() {
    storageClear_.reset();
    context_ = nullptr;
    core_ = nullptr;
    lastBarrierCount_ = 0;
    lastClearedImageCount_ = 0;
    reason_ = kNotInitialized;
}

// Also asks the storage clear binding, because without it the shadow image could not be
// initialized and the target would stay incomplete.
bool NriPicaRenderTargetInitPass::Available() const {
    return reason_.empty() && context_ != nullptr && core_ != nullptr && storageClear_ != nullptr &&
           storageClear_->Available() && context_->Available();
}

// Both counters are zeroed first and set at the very end, so after a failed call they read 0. A
// false return from the barrier batch or a later step can leave commands in the command buffer, so
// the target must then not be taken as initialized.
bool NriPicaRenderTargetInitPass::Execute(const NriPicaRenderTargetInitDesc& desc) {
    lastBarrierCount_ = 0;
    lastClearedImageCount_ = 0;
    // The clears use CmdBeginRendering, hence the need for dynamic rendering. A valid description
    // guarantees the shadow and depth images used below without further null checks.
    if (!Available() || !ValidateNriPicaRenderTargetInitDesc(desc) || !context_->DynamicRenderingAvailable()) {
        return false;
    }
    NriInteropContext& context = *context_;
    nri::CommandBuffer* commandBuffer = NriInteropAccess::CommandBuffer(context, desc.frameSlot);
    if (commandBuffer == nullptr) {
        return false;
    }
    const Images& images = desc.images;
    // Images are wrapped with the format, usage and sample count of their slot before any view is
    // requested, since the views are looked up by image in the same context.
    for (std::uint32_t slot = 0; slot < Images::kSlotCount; ++slot) {
        if (images[slot] == VK_NULL_HANDLE) {
            continue;
        }
        const NriPicaRenderTargetSlotDesc slotDesc =
            DescribeNriPicaRenderTargetSlot(slot, desc.depthFormat, desc.sampleCount);
        if (!context.WrapTexture(images[slot], slotDesc.format, VK_IMAGE_TYPE_2D, slotDesc.usage, desc.width,
                                 desc.height, 1, 1, static_cast<VkSampleCountFlagBits>(slotDesc.sampleCount))) {
            return false;
        }
    }
    const std::uint32_t colorCount = RendererDuomar::PicaColorAttachmentCount(desc.attachments);
    const bool multisampled = desc.sampleCount != 1;
    AttachmentViews single;
    AttachmentViews multi;
    // The multisampled views are taken only when that set exists. Nothing has been recorded so
    // far, so a missing view leaves the command buffer as it was.
    if (!TakeAttachmentViews(context, images, colorCount, Images::kColor, Images::kDepth, single) ||
        NriInteropAccess::TextureView(context, images[Images::kShadow], true) == nullptr ||
        (multisampled && !TakeAttachmentViews(context, images, colorCount, Images::kMultisampledColor,
                                              Images::kMultisampledDepth, multi))) {
        return false;
    }

    // Every image starts untracked (Undefined): a new target has no contents worth keeping.
    ResourceStateTracker tracker;
    const NriPicaRenderTargetInitTransitions plan = PlanNriPicaRenderTargetInitTransitions(images);
    std::array<NriTextureTransitionDesc, Images::kSlotCount> batch{};
    for (std::uint32_t i = 0; i < plan.count; ++i) {
        // The plan skips empty slots, so the image is found through the stored slot. Batch entry i
        // and plan entry i always belong together, which the commit loop below depends on.
        const VkImage image = images[plan.transitions[i].slot];
        batch[i].image = image;
        batch[i].transition = tracker.PlanTransition(Id(image), {plan.transitions[i].after, 0});
        batch[i].mipOffset = 0;
        batch[i].mipCount = 1;
    }
    if (!NriInteropAccess::CmdTextureBarriers(context, desc.frameSlot, batch.data(), plan.count)) {
        return false;
    }
    // The tracker advances only after the barriers are recorded; the later shadow transition is
    // planned from the state committed here.
    for (std::uint32_t i = 0; i < plan.count; ++i) {
        tracker.Commit(batch[i].transition);
    }

    // The two sets need separate scopes because their attachments differ in sample count. Both
    // receive the same initial values.
    ClearByRendering(*core_, *commandBuffer, single);
    if (multisampled) {
        ClearByRendering(*core_, *commandBuffer, multi);
    }
    const VkImage shadow = images[Images::kShadow];
    // Runs after the rendering scopes have ended, as a storage clear is not allowed inside one.
    // The batch above already put the image in StorageClear access.
    if (!storageClear_->ClearUint32(desc.frameSlot, shadow, kShadowClearValue)) {
        return false;
    }
    // Leaves the shadow image in shader-storage access, the state ClearShadow in the memory-fill
    // pass assumes on entry. The colour and depth images stay in their attachment states.
    const ResourceTransition toStorage = tracker.PlanTransition(Id(shadow), {ResourceAccess::ShaderStorage, 0});
    if (!NriInteropAccess::CmdTextureBarrier(context, desc.frameSlot, shadow, toStorage, 0, 1)) {
        return false;
    }
    tracker.Commit(toStorage);
    lastBarrierCount_ = plan.BarrierCount();
    lastClearedImageCount_ = CountNriPicaRenderTargetImages(images);
    return true;
}

}  // namespace Frelk::Wexor
