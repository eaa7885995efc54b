// The PICA dynamic rendering scope: begin and end through NRI or Vulkan, and the global barrier around each
// rendering.

#include "frelk/wexor/nri/PicaDynamicRenderingScope.h"

#include <cstdlib>
#include <cstring>

#include "frelk/wexor/nri/NriInteropContext.h"
#include "platform/nri/NRI.h"

namespace Frelk::Wexor {
namespace {

// Doubles as the initial reason, so a scope that was never set up, or was shut down, reports
// itself unavailable.
constexpr const char* kNotInitialized = "PICA dynamic rendering is not initialized";
constexpr std::uint32_t kGeometryGuideAttachment = 6;  // unsigned integer: cannot be averaged

// Every access a command before or after a PICA rendering may make.
constexpr nri::AccessBits kEveryAccess =
    nri::Access::INDEX_BUFFER | nri::Access::VERTEX_BUFFER | nri::Access::CONSTANT_BUFFER |
    nri::Access::ARGUMENT_BUFFER | nri::Access::COLOR_ATTACHMENT_READ | nri::Access::COLOR_ATTACHMENT_WRITE |
    nri::Access::DEPTH_STENCIL_ATTACHMENT_READ | nri::Access::DEPTH_STENCIL_ATTACHMENT_WRITE |
    nri::Access::INPUT_ATTACHMENT | nri::Access::SHADER_RESOURCE | nri::Access::SHADER_RESOURCE_STORAGE |
    nri::Access::COPY_SOURCE | nri::Access::COPY_DESTINATION | nri::Access::RESOLVE_SOURCE |
    nri::Access::RESOLVE_DESTINATION | nri::Access::CLEAR_STORAGE;
// The narrow side of each barrier: earlier work is made visible to these accesses before a
// rendering, and these are made visible to later work after it.
constexpr nri::AccessBits kAttachmentAccess = nri::Access::COLOR_ATTACHMENT_READ | nri::Access::COLOR_ATTACHMENT_WRITE |
                                              nri::Access::DEPTH_STENCIL_ATTACHMENT_READ |
                                              nri::Access::DEPTH_STENCIL_ATTACHMENT_WRITE;
constexpr nri::StageBits kAttachmentStages = nri::Stage::COLOR_ATTACHMENT | nri::Stage::DEPTH_STENCIL_ATTACHMENT;
// Pins the masks to fixed numbers, so a change to NRI's access or stage bits, or to the lists
// above, stops the build instead of quietly altering what the barriers cover.
static_assert(kEveryAccess == 0x7D85EF && kAttachmentAccess == 0x1E0 && kAttachmentStages == 0x300);

// Just the exact text "0" switches a feature off; an unset variable, "00" or "false" leaves it on.
bool SwitchedOff(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && std::strcmp(value, "0") == 0;
}

// Covers the combined formats. VK_FORMAT_D32_SFLOAT, for example, gives false, and
// BeginThroughVulkan then binds no stencil attachment, since a view without a stencil aspect may
// not serve as one.
bool HasStencil(VkFormat format) {
    return format == VK_FORMAT_D16_UNORM_S8_UINT || format == VK_FORMAT_D24_UNORM_S8_UINT ||
           format == VK_FORMAT_D32_SFLOAT_S8_UINT;
}

nri::ResolveOp DepthResolveOp(VkResolveModeFlagBits mode) {
    switch (mode) {
        case VK_RESOLVE_MODE_MIN_BIT:
            return nri::ResolveOp::MIN;
        case VK_RESOLVE_MODE_MAX_BIT:
            return nri::ResolveOp::MAX;
        default:
            return nri::ResolveOp::AVERAGE;
    }
}

}  // namespace

// State behind the scope. The reason string acts as the availability flag: Acceptable refuses
// while it holds text. Shutdown resets the scope by assigning a fresh Impl, so a new field needs a
// default value that means "not set up".
struct PicaDynamicRenderingScope::Impl {
    PFN_vkCmdBeginRenderingKHR beginRendering = nullptr;
    PFN_vkCmdEndRenderingKHR endRendering = nullptr;
    // Borrowed and possibly null. It must outlive an initialized scope, because Begin and End call
    // through it; null leaves both NRI flags false.
    NriInteropContext* interop = nullptr;
    VkFormat depthFormat = VK_FORMAT_UNDEFINED;
    VkResolveModeFlagBits depthResolveMode = VK_RESOLVE_MODE_NONE;
    // True from a successful Begin to its End. A second Begin in between is refused, as renderings
    // cannot nest.
    bool active = false;
    bool activeOwnedByNri = false;
    // Independent of nriBarriers: this flag decides who may open the rendering, the other who
    // records the barriers. With this one off and the other on, NRI barriers surround a Vulkan
    // rendering.
    bool nriScope = false;
    bool nriBarriers = false;
    // Runs up during one Begin and End pair and is copied to the next field by End, so readers see
    // 0 while a rendering is open.
    std::uint32_t nriGlobalBarrierCount = 0;
    std::uint32_t lastNriGlobalBarrierCount = 0;
    std::string reason = kNotInitialized;

    bool Acceptable(VkCommandBuffer commandBuffer, const PicaDynamicRenderingTarget& target) const;
    bool NriTargetComplete(const PicaDynamicRenderingTarget& target) const;
    bool BeginThroughNri(std::uint32_t frameSlot, const PicaDynamicRenderingTarget& target);
    void BeginThroughVulkan(std::uint32_t frameSlot, VkCommandBuffer commandBuffer,
                            const PicaDynamicRenderingTarget& target);
    // Through NRI when allowed and the slot has a wrapped command buffer, else as a Vulkan memory barrier.
    void Barrier(std::uint32_t frameSlot, VkCommandBuffer commandBuffer, bool begin);
};

// Checks what the Vulkan path needs before any command is recorded, since that path is the
// fallback and has no failure result of its own. Image handles and formats are left to
// NriTargetComplete.
bool PicaDynamicRenderingScope::Impl::Acceptable(VkCommandBuffer commandBuffer,
                                                 const PicaDynamicRenderingTarget& target) const {
    const std::uint32_t count = target.colorAttachmentCount;
    if (!reason.empty() || beginRendering == nullptr || endRendering == nullptr || commandBuffer == VK_NULL_HANDLE ||
        active || target.width == 0 || target.height == 0 || target.depthView == VK_NULL_HANDLE || count == 0 ||
        count > kPicaDynamicRenderingMaxColorAttachments) {
        return false;
    }
    const bool multisampled = target.sampleCount != VK_SAMPLE_COUNT_1_BIT;
    for (std::uint32_t i = 0; i < count; ++i) {
        // With multisampling every colour needs a second view to resolve into: 3 colours at 4
        // samples take 6 non-null colour views.
        if (target.colorViews[i] == VK_NULL_HANDLE || (multisampled && target.colorResolveViews[i] == VK_NULL_HANDLE)) {
            return false;
        }
    }
    // Depth is resolved too, so a multisampled target is refused when Initialize was given
    // VK_RESOLVE_MODE_NONE or the depth resolve view is null. A single-sampled target needs
    // neither.
    return !multisampled || (depthResolveMode != VK_RESOLVE_MODE_NONE && target.depthResolveView != VK_NULL_HANDLE);
}

// The NRI path starts from images and formats, which the Vulkan path does not read from the
// target. A gap here is no error: Begin then records through Vulkan with the views Acceptable has
// checked.
bool PicaDynamicRenderingScope::Impl::NriTargetComplete(const PicaDynamicRenderingTarget& target) const {
    const bool multisampled = target.sampleCount != VK_SAMPLE_COUNT_1_BIT;
    if (target.depthImage == VK_NULL_HANDLE || target.depthFormat == VK_FORMAT_UNDEFINED ||
        (multisampled && target.depthResolveImage == VK_NULL_HANDLE)) {
        return false;
    }
    for (std::uint32_t i = 0; i < target.colorAttachmentCount; ++i) {
        if (target.colorImages[i] == VK_NULL_HANDLE || target.colorFormats[i] == VK_FORMAT_UNDEFINED ||
            (multisampled && target.colorResolveImages[i] == VK_NULL_HANDLE)) {
            return false;
        }
    }
    return true;
}

// Prepares all attachments before it records a barrier or opens the rendering, so Begin can still
// take the Vulkan path after a false result. Recording anything above the last check would break
// that fallback.
bool PicaDynamicRenderingScope::Impl::BeginThroughNri(std::uint32_t frameSlot,
                                                      const PicaDynamicRenderingTarget& target) {
    const nri::CoreInterface* core = NriInteropAccess::Core(*interop);
    nri::CommandBuffer* nriCommandBuffer = NriInteropAccess::CommandBuffer(*interop, frameSlot);
    if (core == nullptr || nriCommandBuffer == nullptr) {
        return false;
    }
    const bool multisampled = target.sampleCount != VK_SAMPLE_COUNT_1_BIT;
    // Wraps the image at the target's size and fetches its attachment view. A failed wrap gives
    // null, which is handled below just like a missing view.
    const auto view = [&](VkImage image, VkFormat format, VkImageUsageFlags usage, VkSampleCountFlagBits samples,
                          bool depth) -> nri::Descriptor* {
        if (!interop->WrapTexture(image, format, VK_IMAGE_TYPE_2D, usage, target.width, target.height, 1, 1, samples)) {
            return nullptr;
        }
        return depth ? NriInteropAccess::DepthAttachmentView(*interop, image)
                     : NriInteropAccess::ColorAttachmentView(*interop, image);
    };
    std::array<nri::AttachmentDesc, kPicaDynamicRenderingMaxColorAttachments> colors{};
    for (std::uint32_t i = 0; i < target.colorAttachmentCount; ++i) {
        colors[i].descriptor = view(target.colorImages[i], target.colorFormats[i], VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
                                    target.sampleCount, false);
        // The resolve image is single-sampled whatever the source has, hence the sample count of
        // one.
        if (multisampled) {
            colors[i].resolveDst = view(target.colorResolveImages[i], target.colorFormats[i],
                                        VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, VK_SAMPLE_COUNT_1_BIT, false);
        }
        if (colors[i].descriptor == nullptr || (multisampled && colors[i].resolveDst == nullptr)) {
            return false;
        }
        // Load and store keep what the images already hold, so drawing can be split over several
        // renderings; no clear happens here.
        colors[i].loadOp = nri::LoadOp::LOAD;
        colors[i].storeOp = nri::StoreOp::STORE;
        colors[i].resolveOp = nri::ResolveOp::AVERAGE;
    }
    // The stand-in's depth view covers the stencil aspect of a format that has one, so the view also
    // serves as the stencil attachment.
    nri::AttachmentDesc depth{};
    depth.descriptor = view(target.depthImage, target.depthFormat, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT,
                            target.sampleCount, true);
    if (multisampled) {
        depth.resolveDst = view(target.depthResolveImage, target.depthFormat,
                                VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, VK_SAMPLE_COUNT_1_BIT, true);
        depth.resolveOp = DepthResolveOp(depthResolveMode);
    }
    if (depth.descriptor == nullptr || (multisampled && depth.resolveDst == nullptr)) {
        return false;
    }
    depth.loadOp = nri::LoadOp::LOAD;
    depth.storeOp = nri::StoreOp::STORE;

    Barrier(frameSlot, VK_NULL_HANDLE, true);
    nri::RenderingDesc rendering;
    rendering.colors = colors.data();
    rendering.colorNum = target.colorAttachmentCount;
    rendering.depthStencil = &depth;
    core->CmdBeginRendering(*nriCommandBuffer, rendering);
    // Set once the begin command is recorded; the failing returns above leave both flags
    // untouched.
    active = true;
    activeOwnedByNri = true;
    return true;
}

// The fallback, and the path taken when NRI is absent or switched off. It uses views, size and
// resolve settings unchecked because Acceptable has already passed them.
void PicaDynamicRenderingScope::Impl::BeginThroughVulkan(std::uint32_t frameSlot, VkCommandBuffer commandBuffer,
                                                         const PicaDynamicRenderingTarget& target) {
    const bool multisampled = target.sampleCount != VK_SAMPLE_COUNT_1_BIT;
    std::array<VkRenderingAttachmentInfoKHR, kPicaDynamicRenderingMaxColorAttachments> colors{};
    for (std::uint32_t i = 0; i < target.colorAttachmentCount; ++i) {
        VkRenderingAttachmentInfoKHR& color = colors[i];
        color.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO_KHR;
        color.imageView = target.colorViews[i];
        color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        color.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        // A single-sampled target keeps the zeroed fields, which mean VK_RESOLVE_MODE_NONE and no
        // resolve view.
        if (multisampled) {
            // Vulkan accepts only sample zero when resolving integer colour formats, so attachment
            // 6 is set apart from the averaged ones.
            color.resolveMode =
                i == kGeometryGuideAttachment ? VK_RESOLVE_MODE_SAMPLE_ZERO_BIT : VK_RESOLVE_MODE_AVERAGE_BIT;
            color.resolveImageView = target.colorResolveViews[i];
            color.resolveImageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        }
    }
    VkRenderingAttachmentInfoKHR depth{};
    depth.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO_KHR;
    depth.imageView = target.depthView;
    depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    depth.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    depth.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    if (multisampled) {
        depth.resolveMode = depthResolveMode;
        depth.resolveImageView = target.depthResolveView;
        depth.resolveImageLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    }
    VkRenderingInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_RENDERING_INFO_KHR;
    info.renderArea = {{0, 0}, {target.width, target.height}};
    // Vulkan requires a non-zero layer count when viewMask is zero.
    info.layerCount = 1;
    info.viewMask = 0;
    info.colorAttachmentCount = target.colorAttachmentCount;
    info.pColorAttachments = colors.data();
    info.pDepthAttachment = &depth;
    // Depth and stencil share one structure, as Vulkan wants the same view for both when both are
    // bound. The test goes by the format given to Initialize, not the one in the target.
    info.pStencilAttachment = HasStencil(depthFormat) ? &depth : nullptr;
    // Recorded before the rendering opens, because a barrier of this reach is not allowed inside
    // one.
    Barrier(frameSlot, commandBuffer, true);
    beginRendering(commandBuffer, &info);
    active = true;
    activeOwnedByNri = false;
}

// Orders a rendering against other GPU work; begin selects the direction. No image layout changes
// here, so the attachments must already be in their attachment layouts when Begin is called.
void PicaDynamicRenderingScope::Impl::Barrier(std::uint32_t frameSlot, VkCommandBuffer commandBuffer, bool begin) {
    if (nriBarriers && interop != nullptr && NriInteropAccess::CommandBuffer(*interop, frameSlot) != nullptr) {
        const nri::AccessStage every{kEveryAccess, nri::Stage::ALL};
        const nri::AccessStage attachments{kAttachmentAccess, kAttachmentStages};
        if (NriInteropAccess::CmdGlobalBarrier(*interop, frameSlot, begin ? every : attachments,
                                               begin ? attachments : every)) {
            // Counts barriers that NRI reports as recorded: a pair recorded through NRI ends at 2,
            // a pair recorded through Vulkan at 0.
            ++nriGlobalBarrierCount;
        }
        return;
    }
    if (commandBuffer == VK_NULL_HANDLE) {
        return;
    }
    VkMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    VkPipelineStageFlags sourceStages = 0;
    VkPipelineStageFlags destinationStages = 0;
    const VkAccessFlags attachmentAccess = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT |
                                           VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
                                           VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    if (begin) {
        // These two bits with ALL_COMMANDS stand for any access, so callers need not say what ran
        // before.
        barrier.srcAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
        barrier.dstAccessMask = attachmentAccess;
        sourceStages = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
        // Depth is first touched in the early tests and colour at output. Vertex work of the new
        // rendering is not held back by this barrier.
        destinationStages = VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    } else {
        // Only writes have to be made available; for reads the stage order alone is enough.
        barrier.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
        // Depth can still be written in the late tests, while colour writes and resolves belong to
        // colour output, so both stages must finish first.
        sourceStages = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
        destinationStages = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
    }
    vkCmdPipelineBarrier(commandBuffer, sourceStages, destinationStages, 0, 1, &barrier, 0, nullptr, 0, nullptr);
}

PicaDynamicRenderingScope::PicaDynamicRenderingScope() : impl_(std::make_unique<Impl>()) {}

PicaDynamicRenderingScope::~PicaDynamicRenderingScope() {
    Shutdown();
}

// Starts with Shutdown, so it can be repeated, and a failed attempt leaves the scope unavailable
// even if it worked before. Fields are filled in once all checks have passed.
bool PicaDynamicRenderingScope::Initialize(VkDevice device, NriInteropContext* interop, VkFormat depthFormat,
                                           VkResolveModeFlagBits depthResolveMode, bool dynamicRendering) {
    Shutdown();
    Impl& impl = *impl_;
    if (!dynamicRendering) {
        impl.reason = "VK_KHR_dynamic_rendering is unavailable";
        return false;
    }
    if (device == VK_NULL_HANDLE || depthFormat == VK_FORMAT_UNDEFINED) {
        impl.reason = "PICA dynamic rendering received an invalid device";
        return false;
    }
    // The dynamicRendering flag does not replace this lookup: vkGetDeviceProcAddr gives null when
    // the extension was not enabled on the device.
    const auto begin =
        reinterpret_cast<PFN_vkCmdBeginRenderingKHR>(vkGetDeviceProcAddr(device, "vkCmdBeginRenderingKHR"));
    const auto end = reinterpret_cast<PFN_vkCmdEndRenderingKHR>(vkGetDeviceProcAddr(device, "vkCmdEndRenderingKHR"));
    if (begin == nullptr || end == nullptr) {
        impl.reason = "VK_KHR_dynamic_rendering commands are unavailable";
        return false;
    }
    impl.beginRendering = begin;
    impl.endRendering = end;
    impl.depthFormat = depthFormat;
    impl.depthResolveMode = depthResolveMode;
    impl.interop = interop;
    const bool interopReady = interop != nullptr && interop->Available();
    // Missing NRI is not an error. The environment variables are read here, so changing them later
    // has no effect until the next Initialize.
    impl.nriScope =
        interopReady && interop->DynamicRenderingAvailable() && !SwitchedOff("WEXOR_GRAPHICS_NRI_PICA_SCOPE");
    impl.nriBarriers = interopReady && !SwitchedOff("WEXOR_GRAPHICS_NRI_PICA_BARRIERS");
    impl.reason.clear();
    return true;
}

// False means nothing was recorded. True means a rendering is open, through whichever API took it,
// and End must follow before the next Begin.
bool PicaDynamicRenderingScope::Begin(std::uint32_t frameSlot, VkCommandBuffer commandBuffer,
                                      const PicaDynamicRenderingTarget& target) {
    Impl& impl = *impl_;
    if (!impl.Acceptable(commandBuffer, target)) {
        return false;
    }
    // Reset after the check, so a Begin refused during an open rendering leaves that rendering's
    // count alone.
    impl.nriGlobalBarrierCount = 0;
    impl.lastNriGlobalBarrierCount = 0;
    // nriScope must be tested first: it implies a non-null interop, which BeginThroughNri
    // dereferences unchecked.
    if (impl.nriScope && impl.NriTargetComplete(target) && impl.BeginThroughNri(frameSlot, target)) {
        return true;
    }
    impl.BeginThroughVulkan(frameSlot, commandBuffer, target);
    return true;
}

// Has no effect without an open rendering. Pass the slot and command buffer given to Begin, since
// the end command and its barrier are recorded into them.
void PicaDynamicRenderingScope::End(std::uint32_t frameSlot, VkCommandBuffer commandBuffer) {
    Impl& impl = *impl_;
    if (!impl.active) {
        return;
    }
    bool ended = false;
    if (impl.activeOwnedByNri) {
        const nri::CoreInterface* core = NriInteropAccess::Core(*impl.interop);
        nri::CommandBuffer* nriCommandBuffer = NriInteropAccess::CommandBuffer(*impl.interop, frameSlot);
        if (core != nullptr && nriCommandBuffer != nullptr) {
            core->CmdEndRendering(*nriCommandBuffer);
            ended = true;
        }
    }
    // Also reached when NRI opened the rendering but its core table or command buffer cannot be
    // obtained now.
    if (!ended && commandBuffer != VK_NULL_HANDLE) {
        impl.endRendering(commandBuffer);
    }
    impl.Barrier(frameSlot, commandBuffer, false);
    impl.lastNriGlobalBarrierCount = impl.nriGlobalBarrierCount;
    impl.active = false;
    impl.activeOwnedByNri = false;
}

// Records nothing, so an open rendering must be closed with End first.
void PicaDynamicRenderingScope::Shutdown() {
    *impl_ = Impl{};
}

bool PicaDynamicRenderingScope::Available() const {
    return impl_->reason.empty() && impl_->beginRendering != nullptr && impl_->endRendering != nullptr;
}

bool PicaDynamicRenderingScope::Active() const {
    return impl_->active;
}

bool PicaDynamicRenderingScope::ActiveOwnedByNri() const {
    return impl_->active && impl_->activeOwnedByNri;
}

std::uint32_t PicaDynamicRenderingScope::LastNriGlobalBarrierCount() const {
    return impl_->lastNriGlobalBarrierCount;
}

const std::string& PicaDynamicRenderingScope::UnavailableReason() const {
    return impl_->reason;
}

// A null argument keeps the current entry point. The call is ignored while the scope is
// unavailable, and the next Initialize or Shutdown undoes it.
void PicaDynamicRenderingScope::ReplaceRenderingEntryPoints(PFN_vkCmdBeginRenderingKHR begin,
                                                            PFN_vkCmdEndRenderingKHR end) {
    if (!Available()) {
        return;
    }
    if (begin != nullptr) {
        impl_->beginRendering = begin;
    }
    if (end != nullptr) {
        impl_->endRendering = end;
    }
}

}  // namespace Frelk::Wexor
