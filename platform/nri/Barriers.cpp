// Barriers: global and texture barriers of one call recorded as one synchronisation2 pipeline barrier.
// A texture barrier without a texture or image refuses the whole call, so nothing half-done is recorded.
#include <array>

#include "platform/nri/NriObjects.h"

namespace nri {
namespace {

// The limit counts each kind on its own: with 8 global and 9 texture barriers, the globals still
// convert on the stack while the textures go to the scratch vector.
constexpr std::uint32_t kStackBarriers = 8;

// The result is cut down to the aspects the format has, so DEPTH and STENCIL together on a
// depth-only format give depth alone, and COLOR on that format gives 0. CheckTextures refuses a
// mask of 0, since a Vulkan barrier must name at least one aspect.
VkImageAspectFlags AspectOfPlanes(const Texture& texture, PlaneBits planes) {
    const VkImageAspectFlags all = AspectOf(texture.vkFormat);
    if (planes == Plane::ALL) {
        return all;
    }
    VkImageAspectFlags aspect = 0;
    aspect |= (planes & Plane::COLOR) != 0 ? VK_IMAGE_ASPECT_COLOR_BIT : 0;
    aspect |= (planes & Plane::DEPTH) != 0 ? VK_IMAGE_ASPECT_DEPTH_BIT : 0;
    aspect |= (planes & Plane::STENCIL) != 0 ? VK_IMAGE_ASPECT_STENCIL_BIT : 0;
    return aspect & all;
}

// Returns the refusal text for the first bad barrier, or null when they all pass.
// ToVkTextureBarrier dereferences the texture unchecked, so this has to run before any conversion.
const char* CheckTextures(const BarrierGroupDesc& barriers) {
    if (barriers.textureNum != 0 && barriers.textures == nullptr) {
        return "CmdBarrier: the texture barriers are missing";
    }
    for (std::uint32_t i = 0; i < barriers.textureNum; ++i) {
        const TextureBarrierDesc& barrier = barriers.textures[i];
        if (barrier.texture == nullptr || barrier.texture->image == VK_NULL_HANDLE) {
            return "CmdBarrier: a texture barrier names no texture with an image";
        }
        const Texture& texture = *barrier.texture;
        // The offset tests come first so that the subtractions below cannot drop under 1. With 5
        // mips and a mipOffset of 3, a mipNum of 2 passes and 3 is refused. Comparing the count
        // with what is left, instead of adding offset and count, also leaves no sum that could
        // overflow.
        if (barrier.mipOffset >= texture.mipNum || barrier.layerOffset >= texture.layerNum ||
            barrier.mipNum > texture.mipNum - barrier.mipOffset ||
            barrier.layerNum > texture.layerNum - barrier.layerOffset || AspectOfPlanes(texture, barrier.planes) == 0) {
            return "CmdBarrier: a texture barrier's range lies outside its texture";
        }
    }
    return nullptr;
}

VkImageMemoryBarrier2 ToVkTextureBarrier(const TextureBarrierDesc& barrier) {
    const Texture& texture = *barrier.texture;
    VkImageMemoryBarrier2 result = VkStruct<VkImageMemoryBarrier2>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2);
    result.srcStageMask = ToVkStages(barrier.before.stages);
    result.srcAccessMask = ToVkAccess(barrier.before.access);
    result.dstStageMask = ToVkStages(barrier.after.stages);
    result.dstAccessMask = ToVkAccess(barrier.after.access);
    result.oldLayout = ToVkLayout(barrier.before.layout);
    result.newLayout = ToVkLayout(barrier.after.layout);
    // Ignoring both queue families means the barrier transfers no queue ownership; it orders work
    // and changes the layout within the queue that runs it.
    result.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    result.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    result.image = texture.image;
    result.subresourceRange.aspectMask = AspectOfPlanes(texture, barrier.planes);
    result.subresourceRange.baseMipLevel = barrier.mipOffset;
    result.subresourceRange.levelCount =
        barrier.mipNum == REMAINING ? VK_REMAINING_MIP_LEVELS : static_cast<std::uint32_t>(barrier.mipNum);
    result.subresourceRange.baseArrayLayer = barrier.layerOffset;
    result.subresourceRange.layerCount =
        barrier.layerNum == REMAINING ? VK_REMAINING_ARRAY_LAYERS : static_cast<std::uint32_t>(barrier.layerNum);
    return result;
}

}  // namespace

void CmdBarrier(CommandBuffer& commandBuffer, const BarrierGroupDesc& barriers) {
    if (commandBuffer.commandBuffer == VK_NULL_HANDLE) {
        NRI_REFUSE(commandBuffer.device, "CmdBarrier: no command buffer is wrapped");
        return;
    }
    if (barriers.globalNum != 0 && barriers.globals == nullptr) {
        NRI_REFUSE(commandBuffer.device, "CmdBarrier: the global barriers are missing");
        return;
    }
    if (const char* refusal = CheckTextures(barriers)) {
        NRI_REFUSE(commandBuffer.device, refusal);
        return;
    }
    // An empty call records nothing, yet it is tested after the checks, so it is still refused
    // when no command buffer is wrapped.
    if (barriers.globalNum == 0 && barriers.textureNum == 0) {
        return;
    }
    // Most calls hold a handful of barriers: those convert into arrays on the stack, so recording costs no
    // allocation even in a command buffer wrapped this frame; larger calls use the command buffer's scratch.
    std::array<VkMemoryBarrier2, kStackBarriers> globalStack;
    std::array<VkImageMemoryBarrier2, kStackBarriers> textureStack;
    VkMemoryBarrier2* globals = globalStack.data();
    VkImageMemoryBarrier2* textures = textureStack.data();
    if (barriers.globalNum > kStackBarriers) {
        // The pointer is taken after the resize, which may move the storage. Old contents do not
        // matter, because the loop below overwrites each entry that is handed to Vulkan.
        commandBuffer.globalScratch.resize(barriers.globalNum);
        globals = commandBuffer.globalScratch.data();
    }
    if (barriers.textureNum > kStackBarriers) {
        commandBuffer.textureScratch.resize(barriers.textureNum);
        textures = commandBuffer.textureScratch.data();
    }
    for (std::uint32_t i = 0; i < barriers.globalNum; ++i) {
        const GlobalBarrierDesc& barrier = barriers.globals[i];
        VkMemoryBarrier2 global = VkStruct<VkMemoryBarrier2>(VK_STRUCTURE_TYPE_MEMORY_BARRIER_2);
        global.srcStageMask = ToVkStages(barrier.before.stages);
        global.srcAccessMask = ToVkAccess(barrier.before.access);
        global.dstStageMask = ToVkStages(barrier.after.stages);
        global.dstAccessMask = ToVkAccess(barrier.after.access);
        globals[i] = global;
    }
    for (std::uint32_t i = 0; i < barriers.textureNum; ++i) {
        textures[i] = ToVkTextureBarrier(barriers.textures[i]);
    }
    // Vulkan reads both arrays during the call, so stack storage lives long enough. The barriers
    // of one dependency are not ordered among themselves: two successive transitions of the same
    // subresource need two calls.
    VkDependencyInfo dependency = VkStruct<VkDependencyInfo>(VK_STRUCTURE_TYPE_DEPENDENCY_INFO);
    dependency.memoryBarrierCount = barriers.globalNum;
    dependency.pMemoryBarriers = globals;
    dependency.imageMemoryBarrierCount = barriers.textureNum;
    dependency.pImageMemoryBarriers = textures;
    commandBuffer.device->cmdPipelineBarrier2(commandBuffer.commandBuffer, &dependency);
}

}  // namespace nri
