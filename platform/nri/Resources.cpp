// Committed buffers and textures: one dedicated allocation each in the memory the location names, host
// memory mapped for the object's life. Every image also gets transfer usage, so it can be copied,
// uploaded to and storage-cleared.
#include <new>

#include "platform/nri/NriObjects.h"

namespace nri {
namespace {

// Memory property wishes per location: required flags, then preferred ones.
struct MemoryWish {
    // A memory type lacking one of the required flags is passed over; missing preferred flags only
    // make it a second choice.
    VkMemoryPropertyFlags required;
    VkMemoryPropertyFlags preferred;
};

// Uploads and readbacks require coherent memory, which lets UnmapBuffer do nothing: no flush or
// invalidate is made here. Readback also prefers cached memory, where host reads are much faster.
// Device memory requires nothing, so where no device-local type fits, another permitted type can
// still serve.
MemoryWish WishFor(MemoryLocation location) {
    switch (location) {
        case MemoryLocation::HOST_UPLOAD:
            return {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, 0};
        case MemoryLocation::HOST_READBACK:
            return {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                    VK_MEMORY_PROPERTY_HOST_CACHED_BIT};
        case MemoryLocation::DEVICE:
        default:
            return {0, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT};
    }
}

// Returns the first permitted type with both required and preferred flags, else the first with the
// required ones. If typeBits is 0b0110, type 1 has only the required flags and type 2 has both,
// index becomes 1 and then 2. Without a match it returns false and leaves index as it was.
bool FindMemoryType(const Device& device, std::uint32_t typeBits, MemoryWish wish, std::uint32_t& index) {
    const VkPhysicalDeviceMemoryProperties& memory = device.memory;
    bool found = false;
    for (std::uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
        const VkMemoryPropertyFlags flags = memory.memoryTypes[i].propertyFlags;
        // Bit i of typeBits says whether the resource may live in memory type i. The flags are
        // compared with the whole wish, since a type that is visible but not coherent must not
        // pass.
        if ((typeBits & (1u << i)) == 0 || (flags & wish.required) != wish.required) {
            continue;
        }
        if ((flags & wish.preferred) == wish.preferred) {
            index = i;
            return true;
        }
        // Only the first fallback is kept, because Vulkan orders otherwise equal types with the
        // faster ones earlier.
        if (!found) {
            index = i;
            found = true;
        }
    }
    return found;
}

// One dedicated allocation for the requirements; null on failure.
VkDeviceMemory AllocateDedicated(const Device& device, const VkMemoryRequirements& requirements,
                                 MemoryLocation location, VkImage image, VkBuffer buffer,
                                 std::uint32_t* chosenType = nullptr) {
    std::uint32_t typeIndex = 0;
    if (!FindMemoryType(device, requirements.memoryTypeBits, WishFor(location), typeIndex)) {
        return VK_NULL_HANDLE;
    }
    // A dedicated allocation names either the image or the buffer, and the callers pass a null
    // handle for the other, as Vulkan demands. The structure is chained by address, so it must
    // outlive vkAllocateMemory.
    VkMemoryDedicatedAllocateInfo dedicated =
        VkStruct<VkMemoryDedicatedAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_DEDICATED_ALLOCATE_INFO);
    dedicated.image = image;
    dedicated.buffer = buffer;
    VkMemoryAllocateInfo info = VkStruct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    info.pNext = &dedicated;
    info.allocationSize = requirements.size;
    info.memoryTypeIndex = typeIndex;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    if (vkAllocateMemory(device.device, &info, nullptr, &memory) != VK_SUCCESS) {
        return VK_NULL_HANDLE;
    }
    // Written only on success. Textures leave the pointer out, while buffers store the type.
    if (chosenType != nullptr) {
        *chosenType = typeIndex;
    }
    return memory;
}

// Transfer use in both directions is added whatever was asked, so a usage of 0 still gives a
// buffer that can be copied from and to.
VkBufferUsageFlags ToVkBufferUsage(BufferUsageBits usage) {
    VkBufferUsageFlags flags = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    // Read-only and writable shader access both become a Vulkan storage buffer.
    if ((usage & (BufferUsage::SHADER_RESOURCE | BufferUsage::SHADER_RESOURCE_STORAGE)) != 0) {
        flags |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    }
    if ((usage & BufferUsage::VERTEX_BUFFER) != 0) {
        flags |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    }
    if ((usage & BufferUsage::INDEX_BUFFER) != 0) {
        flags |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
    }
    if ((usage & BufferUsage::CONSTANT_BUFFER) != 0) {
        flags |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    }
    if ((usage & BufferUsage::ARGUMENT_BUFFER) != 0) {
        flags |= VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;
    }
    return flags;
}

// Starts from the transfer flags, then adds one Vulkan flag per usage bit. Bits not tested here
// add nothing.
VkImageUsageFlags ToVkImageUsage(TextureUsageBits usage) {
    VkImageUsageFlags flags = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if ((usage & TextureUsage::SHADER_RESOURCE) != 0) {
        flags |= VK_IMAGE_USAGE_SAMPLED_BIT;
    }
    if ((usage & TextureUsage::SHADER_RESOURCE_STORAGE) != 0) {
        flags |= VK_IMAGE_USAGE_STORAGE_BIT;
    }
    if ((usage & TextureUsage::COLOR_ATTACHMENT) != 0) {
        flags |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    }
    if ((usage & TextureUsage::DEPTH_STENCIL_ATTACHMENT) != 0) {
        flags |= VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    }
    if ((usage & TextureUsage::INPUT_ATTACHMENT) != 0) {
        flags |= VK_IMAGE_USAGE_INPUT_ATTACHMENT_BIT;
    }
    return flags;
}

VkImageType ToVkImageType(TextureType type) {
    switch (type) {
        case TextureType::TEXTURE_1D:
            return VK_IMAGE_TYPE_1D;
        case TextureType::TEXTURE_3D:
            return VK_IMAGE_TYPE_3D;
        case TextureType::TEXTURE_2D:
        default:
            return VK_IMAGE_TYPE_2D;
    }
}

// Accepts null. It does not wait for the GPU, so the caller must make sure that no pending work
// still uses the buffer. CreateCommittedBuffer also uses it to undo a half-made buffer, which is
// why memory may still be null.
void DestroyBuffer(Buffer* buffer) {
    if (buffer == nullptr) {
        return;
    }
    // For a buffer that is not owned, only the wrapper is deleted and the Vulkan handles are left
    // alone.
    if (buffer->owned) {
        VkDevice device = buffer->device->device;
        vkDestroyBuffer(device, buffer->buffer, nullptr);
        if (buffer->memory != VK_NULL_HANDLE) {
            vkFreeMemory(device, buffer->memory, nullptr);  // also ends the mapping
        }
    }
    delete buffer;
}

// Follows the same rules as DestroyBuffer. The memory needs no test of its own, because
// vkFreeMemory ignores a null handle, as happens when the allocation failed.
void DestroyTexture(Texture* texture) {
    if (texture == nullptr) {
        return;
    }
    if (texture->owned) {
        vkDestroyImage(texture->device->device, texture->image, nullptr);
        vkFreeMemory(texture->device->device, texture->memory, nullptr);
    }
    delete texture;
}

// Creates the Vulkan buffer, allocates and binds its memory, then maps it if the location is on
// the host. The output stays null until all steps have succeeded, so a caller never receives a
// half-made buffer.
Result CreateCommittedBuffer(Device& device, MemoryLocation location, const BufferDesc& desc, Buffer*& buffer) {
    buffer = nullptr;
    if (desc.size == 0) {
        NRI_REFUSE(&device, "CreateCommittedBuffer: the size is 0");
        return Result::INVALID_ARGUMENT;
    }
    auto* made = new (std::nothrow) Buffer{.device = &device};
    if (made == nullptr) {
        return Result::OUT_OF_MEMORY;
    }
    made->size = desc.size;
    made->structureStride = desc.structureStride;
    // Set before the first Vulkan object exists, so that DestroyBuffer releases the handles if a
    // later step fails.
    made->owned = true;
    VkBufferCreateInfo info = VkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    info.size = desc.size;
    info.usage = ToVkBufferUsage(desc.usage);
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    // Nothing but the wrapper exists at this point, so a plain delete is enough.
    if (vkCreateBuffer(device.device, &info, nullptr, &made->buffer) != VK_SUCCESS) {
        delete made;
        return Result::FAILURE;
    }
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(device.device, made->buffer, &requirements);
    made->memory = AllocateDedicated(device, requirements, location, VK_NULL_HANDLE, made->buffer, &made->memoryType);
    bool ok = made->memory != VK_NULL_HANDLE &&
              vkBindBufferMemory(device.device, made->buffer, made->memory, 0) == VK_SUCCESS;
    // Mapped once over its whole range; MapBuffer only adds an offset to this pointer. For DEVICE
    // the pointer is not set, even if the chosen type happens to be host visible.
    if (ok && location != MemoryLocation::DEVICE) {
        ok = vkMapMemory(device.device, made->memory, 0, VK_WHOLE_SIZE, 0, &made->mapped) == VK_SUCCESS;
    }
    if (!ok) {
        DestroyBuffer(made);
        return Result::OUT_OF_MEMORY;
    }
    buffer = made;
    return Result::SUCCESS;
}

// Takes the same steps as CreateCommittedBuffer but never maps the memory, whatever the location.
// The image starts in the undefined layout, so it needs a transition before its first use.
Result CreateCommittedTexture(Device& device, MemoryLocation location, const TextureDesc& desc, Texture*& texture) {
    texture = nullptr;
    const VkFormat format = ToVkFormat(desc.format);
    if (format == VK_FORMAT_UNDEFINED || desc.width == 0 || desc.height == 0 || desc.depth == 0 || desc.mipNum == 0 ||
        desc.layerNum == 0 || desc.sampleNum == 0) {
        NRI_REFUSE(&device, "CreateCommittedTexture: unknown format or a zero extent, mip, layer or sample count");
        return Result::INVALID_ARGUMENT;
    }
    auto* made = new (std::nothrow) Texture{.device = &device};
    if (made == nullptr) {
        return Result::OUT_OF_MEMORY;
    }
    *made = Texture{&device,
                    VK_NULL_HANDLE,
                    VK_NULL_HANDLE,
                    desc.format,
                    format,
                    ToVkImageType(desc.type),
                    ToVkImageUsage(desc.usage),
                    desc.width,
                    desc.height,
                    desc.depth,
                    desc.mipNum,
                    desc.layerNum,
                    desc.sampleNum,
                    true};
    VkImageCreateInfo info = VkStruct<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
    // Six or more layers of equal sides may be viewed as a cube.
    if (made->type == VK_IMAGE_TYPE_2D && desc.layerNum >= 6 && desc.width == desc.height && desc.sampleNum == 1) {
        info.flags |= VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
    }
    info.imageType = made->type;
    info.format = format;
    info.extent = {desc.width, desc.height, desc.depth};
    info.mipLevels = desc.mipNum;
    info.arrayLayers = desc.layerNum;
    // Vulkan's sample flags have the value of their count, for example 4 for four samples, so the
    // cast is valid only for a power of two that Vulkan defines.
    info.samples = static_cast<VkSampleCountFlagBits>(desc.sampleNum);
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = made->usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (vkCreateImage(device.device, &info, nullptr, &made->image) != VK_SUCCESS) {
        delete made;
        return Result::FAILURE;
    }
    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(device.device, made->image, &requirements);
    // The requirements are known only once the image exists, so the order is create, query,
    // allocate, bind.
    made->memory = AllocateDedicated(device, requirements, location, made->image, VK_NULL_HANDLE);
    if (made->memory == VK_NULL_HANDLE ||
        vkBindImageMemory(device.device, made->image, made->memory, 0) != VK_SUCCESS) {
        DestroyTexture(made);
        return Result::OUT_OF_MEMORY;
    }
    texture = made;
    return Result::SUCCESS;
}

// Hands out a pointer into the lasting mapping and changes no state, so calls may overlap or
// repeat. The pointer is valid until the buffer is destroyed.
void* MapBuffer(Buffer& buffer, std::uint64_t offset, std::uint64_t size) {
    if (buffer.mapped == nullptr) {
        NRI_REFUSE(buffer.device, "MapBuffer: the buffer is not in host memory");
        return nullptr;
    }
    // Subtracting after the offset check avoids the overflow that offset + size could have. In a
    // 256-byte buffer, offset 200 leaves 56 bytes, so size 60 is refused. Size 0 skips the length
    // test and asks for no particular range.
    if (offset > buffer.size || (size != 0 && size > buffer.size - offset)) {
        NRI_REFUSE(buffer.device, "MapBuffer: the range lies outside the buffer");
        return nullptr;
    }
    return static_cast<std::uint8_t*>(buffer.mapped) + offset;
}

// Host memory is coherent and stays mapped, so ending a use needs no Vulkan call.
void UnmapBuffer(Buffer&) {}

// Deletes only the wrapper; no Vulkan call is made for the handle inside it.
void DestroyCommandBuffer(CommandBuffer* commandBuffer) {
    delete commandBuffer;
}

// On 64-bit platforms Vulkan handles are pointers, so they convert to const void* and keep their
// full value as an integer.
std::uint64_t Handle(const void* handle) {
    return reinterpret_cast<std::uint64_t>(handle);
}

std::uint64_t GetTextureNativeObject(const Texture* texture) {
    return texture != nullptr ? Handle(texture->image) : 0;
}
std::uint64_t GetBufferNativeObject(const Buffer* buffer) {
    return buffer != nullptr ? Handle(buffer->buffer) : 0;
}
std::uint64_t GetCommandBufferNativeObject(const CommandBuffer* commandBuffer) {
    return commandBuffer != nullptr ? Handle(commandBuffer->commandBuffer) : 0;
}
// A descriptor may stand for a sampler, an image view or a buffer. The first handle set, in that
// order, is returned, and the buffer handle is the last resort, giving 0 if that is null too.
std::uint64_t GetDescriptorNativeObject(const Descriptor* descriptor) {
    if (descriptor == nullptr) {
        return 0;
    }
    if (descriptor->sampler != VK_NULL_HANDLE) {
        return Handle(descriptor->sampler);
    }
    if (descriptor->view != VK_NULL_HANDLE) {
        return Handle(descriptor->view);
    }
    return Handle(descriptor->bufferInfo.buffer);
}

}  // namespace

// Fills only the resource entries and leaves the other members of the table untouched.
void FillResourceCalls(CoreInterface& core) {
    core.CreateCommittedBuffer = CreateCommittedBuffer;
    core.CreateCommittedTexture = CreateCommittedTexture;
    core.MapBuffer = MapBuffer;
    core.UnmapBuffer = UnmapBuffer;
    core.DestroyBuffer = DestroyBuffer;
    core.DestroyTexture = DestroyTexture;
    core.DestroyCommandBuffer = DestroyCommandBuffer;
    core.GetTextureNativeObject = GetTextureNativeObject;
    core.GetBufferNativeObject = GetBufferNativeObject;
    core.GetCommandBufferNativeObject = GetCommandBufferNativeObject;
    core.GetDescriptorNativeObject = GetDescriptorNativeObject;
}

}  // namespace nri
