// Recording of graphics work: dynamic rendering over attachment views, the pipeline's dynamic state,
// vertex and index buffers, draws and clears inside rendering. Every command first checks what it needs;
// a refused command records nothing.
#include <algorithm>
#include <array>
#include <vector>

#include "platform/nri/NriObjects.h"

namespace nri {
namespace {

// Vertex buffers bound by one command: the least number of bindings every Vulkan device offers, twice.
constexpr std::uint32_t kMaxVertexBuffers = 32;

// Tells ResolveMode which colour formats cannot be averaged, since Vulkan allows only sample zero
// when it resolves integer colour. A format outside the list counts as not integer, so an integer
// format newly used as a colour attachment needs its case here.
bool IsIntegerFormat(VkFormat format) {
    switch (format) {
        case VK_FORMAT_R8_UINT:
        case VK_FORMAT_R8_SINT:
        case VK_FORMAT_R8G8_UINT:
        case VK_FORMAT_R8G8_SINT:
        case VK_FORMAT_R8G8B8A8_UINT:
        case VK_FORMAT_R8G8B8A8_SINT:
        case VK_FORMAT_R16_UINT:
        case VK_FORMAT_R16_SINT:
        case VK_FORMAT_R16G16_UINT:
        case VK_FORMAT_R16G16_SINT:
        case VK_FORMAT_R16G16B16A16_UINT:
        case VK_FORMAT_R16G16B16A16_SINT:
        case VK_FORMAT_R32_UINT:
        case VK_FORMAT_R32_SINT:
        case VK_FORMAT_R32G32_UINT:
        case VK_FORMAT_R32G32_SINT:
        case VK_FORMAT_R32G32B32_UINT:
        case VK_FORMAT_R32G32B32_SINT:
        case VK_FORMAT_R32G32B32A32_UINT:
        case VK_FORMAT_R32G32B32A32_SINT:
        case VK_FORMAT_A2B10G10R10_UINT_PACK32:
            return true;
        default:
            return false;
    }
}

// Guards ToVkAttachment and Cover, which dereference the view and its texture without looking
// again. One shared aspect is enough for the view, so a depth-only view passes a depth-or-stencil
// check. A missing resolve target is accepted, but a given one must have exactly the view's
// aspects: a depth-only view cannot resolve into a depth-stencil one.
bool IsAttachment(const AttachmentDesc& attachment, VkImageAspectFlags aspects) {
    const Descriptor* view = attachment.descriptor;
    if (view == nullptr || view->kind != DescriptorKind::ATTACHMENT || view->texture == nullptr ||
        (view->range.aspectMask & aspects) == 0) {
        return false;
    }
    const Descriptor* resolve = attachment.resolveDst;
    return resolve == nullptr || (resolve->kind == DescriptorKind::ATTACHMENT && resolve->texture != nullptr &&
                                  resolve->range.aspectMask == view->range.aspectMask);
}

// Colour averages unless its format is integer; depth (or stencil) takes the asked operation when the
// device resolves that aspect with it, else sample zero.
VkResolveModeFlagBits ResolveMode(const Device& device, ResolveOp op, VkImageAspectFlags aspects, VkFormat format) {
    // Colour does not look at op, so asking for MAX on a colour view still gives the average, or
    // sample zero for an integer format.
    if ((aspects & VK_IMAGE_ASPECT_COLOR_BIT) != 0) {
        return IsIntegerFormat(format) ? VK_RESOLVE_MODE_SAMPLE_ZERO_BIT : VK_RESOLVE_MODE_AVERAGE_BIT;
    }
    const VkResolveModeFlagBits asked = op == ResolveOp::MIN   ? VK_RESOLVE_MODE_MIN_BIT
                                        : op == ResolveOp::MAX ? VK_RESOLVE_MODE_MAX_BIT
                                                               : VK_RESOLVE_MODE_AVERAGE_BIT;
    // A mask with both aspects is judged by its depth side alone. That is why CmdBeginRendering
    // asks again with one aspect at a time for a depth-stencil view.
    const std::uint32_t supported =
        (aspects & VK_IMAGE_ASPECT_DEPTH_BIT) != 0 ? device.depthResolveModes : device.stencilResolveModes;
    // If MAX is asked and the mask holds only sample zero and MIN, the test gives 0 and sample
    // zero is returned, a mode Vulkan requires wherever depth or stencil resolve is offered.
    return (supported & asked) != 0 ? asked : VK_RESOLVE_MODE_SAMPLE_ZERO_BIT;
}

// Expects an attachment that IsAttachment has accepted. The one layout goes to both the view and
// its resolve target, so both images must already be in that layout when the rendering executes;
// nothing here records a transition.
VkRenderingAttachmentInfoKHR ToVkAttachment(const AttachmentDesc& attachment, VkImageLayout layout) {
    VkRenderingAttachmentInfoKHR info =
        VkStruct<VkRenderingAttachmentInfoKHR>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO_KHR);
    const Descriptor& view = *attachment.descriptor;
    info.imageView = view.view;
    info.imageLayout = layout;
    if (attachment.resolveDst != nullptr) {
        info.resolveMode =
            ResolveMode(*view.device, attachment.resolveOp, view.range.aspectMask, view.texture->vkFormat);
        info.resolveImageView = attachment.resolveDst->view;
        info.resolveImageLayout = layout;
    }
    // A load operation other than CLEAR or DONT_CARE falls back to LOAD, and below a store
    // operation other than DONT_CARE falls back to STORE, so an unexpected value keeps the
    // contents instead of dropping them.
    info.loadOp = attachment.loadOp == LoadOp::CLEAR       ? VK_ATTACHMENT_LOAD_OP_CLEAR
                  : attachment.loadOp == LoadOp::DONT_CARE ? VK_ATTACHMENT_LOAD_OP_DONT_CARE
                                                           : VK_ATTACHMENT_LOAD_OP_LOAD;
    info.storeOp =
        attachment.storeOp == StoreOp::DONT_CARE ? VK_ATTACHMENT_STORE_OP_DONT_CARE : VK_ATTACHMENT_STORE_OP_STORE;
    // The Vulkan clear value is a union, so the view's aspect decides which member is written.
    // Colour is copied as raw 32-bit words, which carries float, signed and unsigned values over
    // unchanged. The value is filled in for each load operation, though Vulkan reads it only for
    // CLEAR.
    if ((view.range.aspectMask & VK_IMAGE_ASPECT_COLOR_BIT) != 0) {
        std::copy(std::begin(attachment.clearValue.color.ui), std::end(attachment.clearValue.color.ui),
                  info.clearValue.color.uint32);
    } else {
        info.clearValue.depthStencil = {attachment.clearValue.depthStencil.depth,
                                        attachment.clearValue.depthStencil.stencil};
    }
    return info;
}

// The render area is the largest rectangle every attachment covers at its view's mip.
void Cover(VkExtent2D& area, const Descriptor& view) {
    const std::uint32_t mip = view.range.baseMipLevel;
    // The shift can reach 0 for the short side of a deep mip, while Vulkan mips never shrink below
    // 1: width 1920 at mip 3 gives 240, but height 4 at mip 3 gives 0 and is raised to 1.
    area.width = std::min(area.width, std::max(1u, std::uint32_t{view.texture->width} >> mip));
    area.height = std::min(area.height, std::max(1u, std::uint32_t{view.texture->height} >> mip));
}

// Checks the whole description first, then builds the Vulkan structures on the stack, and touches
// the command buffer's state only after the call is recorded. A refusal therefore leaves rendering
// and renderArea as they were.
void CmdBeginRendering(CommandBuffer& commandBuffer, const RenderingDesc& desc) {
    if (!Recording(commandBuffer, "CmdBeginRendering: no command buffer is wrapped")) {
        return;
    }
    // Rendering cannot be nested, and at least one attachment is needed, because the render area
    // is derived from the attachments alone. The count is checked against the array size and the
    // pointer against null here, so that the loop below may index desc.colors.
    bool valid = commandBuffer.device->cmdBeginRendering != nullptr && !commandBuffer.rendering &&
                 desc.colorNum <= MAX_COLOR_ATTACHMENTS && (desc.colorNum == 0 || desc.colors != nullptr) &&
                 (desc.colorNum != 0 || desc.depthStencil != nullptr);
    // The loop stops at the first bad attachment, and a failed check above keeps it from running
    // at all.
    for (std::uint32_t i = 0; valid && i < desc.colorNum; ++i) {
        valid = IsAttachment(desc.colors[i], VK_IMAGE_ASPECT_COLOR_BIT);
    }
    valid = valid && (desc.depthStencil == nullptr ||
                      IsAttachment(*desc.depthStencil, VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT));
    if (!valid) {
        NRI_REFUSE(commandBuffer.device, "CmdBeginRendering: the attachments are not attachment views of their kind");
        return;
    }
    // The rendering info points into this array and into the two depth and stencil structures
    // below, so they have to stay alive until cmdBeginRendering returns.
    std::array<VkRenderingAttachmentInfoKHR, MAX_COLOR_ATTACHMENTS> colors{};
    // Starts at the largest extent so that each Cover call can only shrink it. A 1920x1080 colour
    // view with a 1024x2048 depth view, both at mip 0, ends as 1024x1080.
    VkExtent2D area{~0u, ~0u};
    for (std::uint32_t i = 0; i < desc.colorNum; ++i) {
        colors[i] = ToVkAttachment(desc.colors[i], VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        Cover(area, *desc.colors[i].descriptor);
    }
    VkRenderingInfoKHR info = VkStruct<VkRenderingInfoKHR>(VK_STRUCTURE_TYPE_RENDERING_INFO_KHR);
    info.layerCount = 1;
    info.colorAttachmentCount = desc.colorNum;
    info.pColorAttachments = colors.data();
    VkRenderingAttachmentInfoKHR depthStencil{};
    VkRenderingAttachmentInfoKHR stencil{};
    if (desc.depthStencil != nullptr) {
        depthStencil = ToVkAttachment(*desc.depthStencil, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
        const Descriptor& view = *desc.depthStencil->descriptor;
        const VkImageAspectFlags aspects = view.range.aspectMask;
        // The two aspects share the view and differ only in what their resolve may use.
        stencil = depthStencil;
        // ToVkAttachment chose the mode from the combined mask, which favours depth, and the
        // stencil copy inherited it. Each aspect is asked for again on its own, so MIN may hold
        // for depth while stencil falls back to sample zero.
        if (desc.depthStencil->resolveDst != nullptr) {
            depthStencil.resolveMode = ResolveMode(*view.device, desc.depthStencil->resolveOp,
                                                   VK_IMAGE_ASPECT_DEPTH_BIT, view.texture->vkFormat);
            stencil.resolveMode = ResolveMode(*view.device, desc.depthStencil->resolveOp, VK_IMAGE_ASPECT_STENCIL_BIT,
                                              view.texture->vkFormat);
        }
        // A null pointer tells Vulkan that the aspect is absent. With a depth-only view the
        // stencil structure is still filled in above but is not handed over.
        info.pDepthAttachment = (aspects & VK_IMAGE_ASPECT_DEPTH_BIT) != 0 ? &depthStencil : nullptr;
        info.pStencilAttachment = (aspects & VK_IMAGE_ASPECT_STENCIL_BIT) != 0 ? &stencil : nullptr;
        Cover(area, *desc.depthStencil->descriptor);
    }
    info.renderArea = {{0, 0}, area};
    commandBuffer.device->cmdBeginRendering(commandBuffer.commandBuffer, &info);
    // The flag blocks a second begin and lets CmdEndRendering and CmdClearAttachments through. The
    // stored area is what CmdClearAttachments clears when it gets no rectangles.
    commandBuffer.rendering = true;
    commandBuffer.renderArea = info.renderArea;
}

// Must pair with a recorded CmdBeginRendering. If that begin was refused, the flag is still false
// and this call is refused too, so no lone end reaches Vulkan. The render area keeps its old
// value, which is harmless because its reader tests the flag first.
void CmdEndRendering(CommandBuffer& commandBuffer) {
    if (!Recording(commandBuffer, "CmdEndRendering: no command buffer is wrapped")) {
        return;
    }
    if (!commandBuffer.rendering) {
        NRI_REFUSE(commandBuffer.device, "CmdEndRendering: no rendering was begun");
        return;
    }
    commandBuffer.device->cmdEndRendering(commandBuffer.commandBuffer);
    commandBuffer.rendering = false;
}

void CmdSetViewports(CommandBuffer& commandBuffer, const Viewport* viewports, std::uint32_t viewportNum) {
    if (!Recording(commandBuffer, "CmdSetViewports: no command buffer is wrapped")) {
        return;
    }
    // The limit of 16 is also the size of the array below; the two have to change together, or the
    // loop would write past its end.
    if (viewports == nullptr || viewportNum == 0 || viewportNum > 16) {
        NRI_REFUSE(commandBuffer.device, "CmdSetViewports: between 1 and 16 viewports are needed");
        return;
    }
    std::array<VkViewport, 16> vkViewports;  // only the first viewportNum are read
    for (std::uint32_t i = 0; i < viewportNum; ++i) {
        // With y 100 and height 720, the bottom-left form becomes y 820 and height -720, covering
        // the same pixels with the y axis reversed.
        const Viewport& v = viewports[i];
        // A bottom-left origin flips y: the viewport starts at its bottom edge and runs upwards.
        vkViewports[i] = v.originBottomLeft
                             ? VkViewport{v.x, v.y + v.height, v.width, -v.height, v.depthMin, v.depthMax}
                             : VkViewport{v.x, v.y, v.width, v.height, v.depthMin, v.depthMax};
    }
    vkCmdSetViewport(commandBuffer.commandBuffer, 0, viewportNum, vkViewports.data());
}

void CmdSetScissors(CommandBuffer& commandBuffer, const Rect* rects, std::uint32_t rectNum) {
    if (!Recording(commandBuffer, "CmdSetScissors: no command buffer is wrapped")) {
        return;
    }
    // As with the viewports, 16 is the capacity of the local array. An empty list is refused
    // because Vulkan needs a count of at least 1.
    if (rects == nullptr || rectNum == 0 || rectNum > 16) {
        NRI_REFUSE(commandBuffer.device, "CmdSetScissors: between 1 and 16 rectangles are needed");
        return;
    }
    std::array<VkRect2D, 16> scissors;  // only the first rectNum are read
    for (std::uint32_t i = 0; i < rectNum; ++i) {
        scissors[i] = {{rects[i].x, rects[i].y}, {rects[i].width, rects[i].height}};
    }
    vkCmdSetScissor(commandBuffer.commandBuffer, 0, rectNum, scissors.data());
}

void CmdSetBlendConstants(CommandBuffer& commandBuffer, const Color& color) {
    if (Recording(commandBuffer, "CmdSetBlendConstants: no command buffer is wrapped")) {
        vkCmdSetBlendConstants(commandBuffer.commandBuffer, color.f);
    }
}

// Vulkan takes one reference value for a face mask, so two different values need one call for each
// face.
void CmdSetStencilReference(CommandBuffer& commandBuffer, std::uint8_t frontRef, std::uint8_t backRef) {
    if (Recording(commandBuffer, "CmdSetStencilReference: no command buffer is wrapped")) {
        vkCmdSetStencilReference(commandBuffer.commandBuffer, VK_STENCIL_FACE_FRONT_BIT, frontRef);
        vkCmdSetStencilReference(commandBuffer.commandBuffer, VK_STENCIL_FACE_BACK_BIT, backRef);
    }
}

// Binds consecutive slots starting at baseSlot, by a short path for one good buffer and a checked
// loop for the rest. An offset must be strictly below the buffer's size, so an offset of 256 into
// 256 bytes is refused, and so is any offset into a buffer of size 0.
void CmdSetVertexBuffers(CommandBuffer& commandBuffer, std::uint32_t baseSlot, const VertexBufferDesc* vertexBuffers,
                         std::uint32_t vertexBufferNum) {
    if (!Recording(commandBuffer, "CmdSetVertexBuffers: no command buffer is wrapped")) {
        return;
    }
    // One buffer, as the owned draws bind each of their streams: nothing to gather.
    if (vertexBufferNum == 1 && vertexBuffers != nullptr && vertexBuffers->buffer != nullptr &&
        vertexBuffers->offset < vertexBuffers->buffer->size) {
        const VkBuffer buffer = vertexBuffers->buffer->buffer;
        const VkDeviceSize offset = vertexBuffers->offset;
        vkCmdBindVertexBuffers(commandBuffer.commandBuffer, baseSlot, 1, &buffer, &offset);
        return;
    }
    // A single buffer that failed the short path's test also arrives here and is refused by the
    // same checks, so the short path needs no refusal of its own.
    bool valid = vertexBuffers != nullptr && vertexBufferNum != 0 && vertexBufferNum <= kMaxVertexBuffers;
    std::array<VkBuffer, kMaxVertexBuffers> buffers;  // only the first vertexBufferNum are read
    std::array<VkDeviceSize, kMaxVertexBuffers> offsets;
    // Entries are gathered before anything is bound. One bad entry refuses the whole command, and
    // no slot is left half updated.
    for (std::uint32_t i = 0; valid && i < vertexBufferNum; ++i) {
        valid = vertexBuffers[i].buffer != nullptr && vertexBuffers[i].offset < vertexBuffers[i].buffer->size;
        if (valid) {
            buffers[i] = vertexBuffers[i].buffer->buffer;
            offsets[i] = vertexBuffers[i].offset;
        }
    }
    if (!valid) {
        NRI_REFUSE(commandBuffer.device, "CmdSetVertexBuffers: a buffer is null or an offset lies outside it");
        return;
    }
    vkCmdBindVertexBuffers(commandBuffer.commandBuffer, baseSlot, vertexBufferNum, buffers.data(), offsets.data());
}

// The offset is in bytes. An index type other than UINT16 is bound as 32-bit.
void CmdSetIndexBuffer(CommandBuffer& commandBuffer, const Buffer& buffer, std::uint64_t offset, IndexType indexType) {
    if (!Recording(commandBuffer, "CmdSetIndexBuffer: no command buffer is wrapped")) {
        return;
    }
    if (buffer.buffer == VK_NULL_HANDLE || offset >= buffer.size) {
        NRI_REFUSE(commandBuffer.device, "CmdSetIndexBuffer: the offset lies outside the buffer");
        return;
    }
    vkCmdBindIndexBuffer(commandBuffer.commandBuffer, buffer.buffer, offset,
                         indexType == IndexType::UINT16 ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32);
}

void CmdDraw(CommandBuffer& commandBuffer, const DrawDesc& draw) {
    if (Recording(commandBuffer, "CmdDraw: no command buffer is wrapped")) {
        vkCmdDraw(commandBuffer.commandBuffer, draw.vertexNum, draw.instanceNum, draw.baseVertex, draw.baseInstance);
    }
}

void CmdDrawIndexed(CommandBuffer& commandBuffer, const DrawIndexedDesc& draw) {
    if (Recording(commandBuffer, "CmdDrawIndexed: no command buffer is wrapped")) {
        // Argument order matters here: Vulkan expects the first index before the value added to
        // each index. With baseIndex 6 and baseVertex 100, an index of 2 read at position 6
        // fetches vertex 102.
        vkCmdDrawIndexed(commandBuffer.commandBuffer, draw.indexNum, draw.instanceNum, draw.baseIndex, draw.baseVertex,
                         draw.baseInstance);
    }
}

// Plane bits other than these three are dropped. A mask with none of them gives 0, which
// CmdClearAttachments refuses.
VkImageAspectFlags AspectsOfPlanes(PlaneBits planes) {
    VkImageAspectFlags aspects = 0;
    aspects |= (planes & Plane::COLOR) != 0 ? VK_IMAGE_ASPECT_COLOR_BIT : 0;
    aspects |= (planes & Plane::DEPTH) != 0 ? VK_IMAGE_ASPECT_DEPTH_BIT : 0;
    aspects |= (planes & Plane::STENCIL) != 0 ? VK_IMAGE_ASPECT_STENCIL_BIT : 0;
    return aspects;
}

// Clears inside the current rendering, applying each clear to each rectangle. No rectangles means
// the whole render area that CmdBeginRendering stored.
void CmdClearAttachments(CommandBuffer& commandBuffer, const ClearAttachmentDesc* clears, std::uint32_t clearNum,
                         const Rect* rects, std::uint32_t rectNum) {
    if (!Recording(commandBuffer, "CmdClearAttachments: no command buffer is wrapped")) {
        return;
    }
    // The upper limit leaves room for one clear per colour attachment and one for depth-stencil,
    // and matches the array below.
    bool valid = commandBuffer.rendering && clears != nullptr && clearNum != 0 &&
                 clearNum <= MAX_COLOR_ATTACHMENTS + 1 && (rectNum == 0 || rects != nullptr);
    std::array<VkClearAttachment, MAX_COLOR_ATTACHMENTS + 1> attachments{};
    // Inside the loop valid may be assigned afresh rather than combined, because the body runs
    // only while it is still true. The first bad entry ends the loop.
    for (std::uint32_t i = 0; valid && i < clearNum; ++i) {
        const ClearAttachmentDesc& clear = clears[i];
        const VkImageAspectFlags aspects = AspectsOfPlanes(clear.planes);
        // A colour clear names one colour attachment; depth and stencil clear the depth-stencil attachment.
        valid = aspects == VK_IMAGE_ASPECT_COLOR_BIT || (aspects != 0 && (aspects & VK_IMAGE_ASPECT_COLOR_BIT) == 0);
        attachments[i].aspectMask = aspects;
        attachments[i].colorAttachment = clear.colorAttachmentIndex;
        if (aspects == VK_IMAGE_ASPECT_COLOR_BIT) {
            std::copy(std::begin(clear.value.color.ui), std::end(clear.value.color.ui),
                      attachments[i].clearValue.color.uint32);
        } else {
            attachments[i].clearValue.depthStencil = {clear.value.depthStencil.depth, clear.value.depthStencil.stencil};
        }
    }
    if (!valid) {
        NRI_REFUSE(commandBuffer.device, "CmdClearAttachments: clears of one plane kind are needed inside rendering");
        return;
    }
    // The vector belongs to the command buffer, so its capacity is reused by later clears instead
    // of being allocated for each one. Its old contents must be dropped first, or earlier
    // rectangles would be cleared again.
    std::vector<VkClearRect>& clearRects = commandBuffer.clearRectScratch;
    clearRects.clear();
    for (std::uint32_t i = 0; i < rectNum; ++i) {
        clearRects.push_back({{{rects[i].x, rects[i].y}, {rects[i].width, rects[i].height}}, 0, 1});
    }
    // Vulkan needs at least one rectangle. Base layer 0 and one layer match the layerCount of 1
    // given when rendering began.
    if (rectNum == 0) {
        clearRects.push_back({commandBuffer.renderArea, 0, 1});
    }
    vkCmdClearAttachments(commandBuffer.commandBuffer, clearNum, attachments.data(),
                          static_cast<std::uint32_t>(clearRects.size()), clearRects.data());
}

}  // namespace

// The functions above have internal linkage, so code elsewhere reaches them through this table. A
// new command needs its entry here as well as its function.
void FillRenderingCalls(CoreInterface& core) {
    core.CmdBeginRendering = CmdBeginRendering;
    core.CmdEndRendering = CmdEndRendering;
    core.CmdSetViewports = CmdSetViewports;
    core.CmdSetScissors = CmdSetScissors;
    core.CmdSetBlendConstants = CmdSetBlendConstants;
    core.CmdSetStencilReference = CmdSetStencilReference;
    core.CmdSetVertexBuffers = CmdSetVertexBuffers;
    core.CmdSetIndexBuffer = CmdSetIndexBuffer;
    core.CmdDraw = CmdDraw;
    core.CmdDrawIndexed = CmdDrawIndexed;
    core.CmdClearAttachments = CmdClearAttachments;
}

}  // namespace nri
