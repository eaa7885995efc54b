// Descriptors: 2D texture views (shader resource, storage, attachments) over a mip and layer range,
// buffer views (constant, structured, raw storage) and samplers.
#include <new>
#include <vector>

#include "platform/nri/NriObjects.h"

namespace nri {
namespace {

struct ViewShape {
    VkImageViewType vkType;
    DescriptorKind kind;
    VkImageUsageFlags neededUsage;
};

ViewShape ShapeOf(Texture2DViewType type) {
    switch (type) {
        case Texture2DViewType::SHADER_RESOURCE_2D_ARRAY:
            return {VK_IMAGE_VIEW_TYPE_2D_ARRAY, DescriptorKind::TEXTURE, VK_IMAGE_USAGE_SAMPLED_BIT};
        case Texture2DViewType::SHADER_RESOURCE_CUBE:
            return {VK_IMAGE_VIEW_TYPE_CUBE, DescriptorKind::TEXTURE, VK_IMAGE_USAGE_SAMPLED_BIT};
        case Texture2DViewType::SHADER_RESOURCE_STORAGE_2D:
            return {VK_IMAGE_VIEW_TYPE_2D, DescriptorKind::STORAGE_TEXTURE, VK_IMAGE_USAGE_STORAGE_BIT};
        case Texture2DViewType::SHADER_RESOURCE_STORAGE_2D_ARRAY:
            return {VK_IMAGE_VIEW_TYPE_2D_ARRAY, DescriptorKind::STORAGE_TEXTURE, VK_IMAGE_USAGE_STORAGE_BIT};
        case Texture2DViewType::COLOR_ATTACHMENT:
            return {VK_IMAGE_VIEW_TYPE_2D, DescriptorKind::ATTACHMENT, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT};
        case Texture2DViewType::DEPTH_STENCIL_ATTACHMENT:
            return {VK_IMAGE_VIEW_TYPE_2D, DescriptorKind::ATTACHMENT, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT};
        case Texture2DViewType::SHADER_RESOURCE_2D:
        default:
            return {VK_IMAGE_VIEW_TYPE_2D, DescriptorKind::TEXTURE, VK_IMAGE_USAGE_SAMPLED_BIT};
    }
}

// The range and Vulkan view type of the view, or false when the range lies outside the texture or does not
// fit the view type: 2D views see one layer, cube views six, storage and attachment views one mip.
// Attachment views over several layers are 2D-array views (layered rendering).
bool ResolveRange(const Texture& texture, const Texture2DViewDesc& desc, const ViewShape& shape,
                  VkImageSubresourceRange& range, VkImageViewType& type) {
    if (desc.mipOffset >= texture.mipNum || desc.layerOffset >= texture.layerNum) {
        return false;
    }
    const std::uint32_t mips = desc.mipNum == REMAINING ? texture.mipNum - desc.mipOffset : desc.mipNum;
    const std::uint32_t layers = desc.layerNum == REMAINING ? texture.layerNum - desc.layerOffset : desc.layerNum;
    if (desc.mipOffset + mips > texture.mipNum || desc.layerOffset + layers > texture.layerNum) {
        return false;
    }
    type = shape.vkType;
    if (shape.kind == DescriptorKind::ATTACHMENT && layers > 1) {
        type = VK_IMAGE_VIEW_TYPE_2D_ARRAY;
    } else if (type == VK_IMAGE_VIEW_TYPE_2D && layers != 1) {
        return false;
    }
    if ((type == VK_IMAGE_VIEW_TYPE_CUBE && layers != 6) || (shape.kind != DescriptorKind::TEXTURE && mips != 1)) {
        return false;
    }
    range = {AspectOf(texture.vkFormat), desc.mipOffset, mips, desc.layerOffset, layers};
    return true;
}

Result CreateTexture2DView(const Texture2DViewDesc& desc, Descriptor*& view) {
    view = nullptr;
    if (desc.texture == nullptr || desc.texture->image == VK_NULL_HANDLE) {
        return Result::INVALID_ARGUMENT;  // no device to report through
    }
    const Texture& texture = *desc.texture;
    Device* device = texture.device;
    const ViewShape shape = ShapeOf(desc.viewType);
    VkImageSubresourceRange range{};
    VkImageViewType type = shape.vkType;
    if (desc.viewType >= Texture2DViewType::MAX_NUM || !ResolveRange(texture, desc, shape, range, type)) {
        NRI_REFUSE(device, "CreateTexture2DView: the mip or layer range does not fit the texture or the view type");
        return Result::INVALID_ARGUMENT;
    }
    if ((texture.usage & shape.neededUsage) == 0) {
        NRI_REFUSE(device, "CreateTexture2DView: the texture was not made for this kind of view");
        return Result::INVALID_ARGUMENT;
    }
    const VkFormat format = desc.format == Format::UNKNOWN ? texture.vkFormat : ToVkFormat(desc.format);
    VkImageViewCreateInfo info = VkStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    info.image = texture.image;
    info.viewType = type;
    info.format = format;
    info.subresourceRange = range;
    auto* made = new (std::nothrow) Descriptor{.device = device, .kind = shape.kind};
    if (made == nullptr) {
        return Result::OUT_OF_MEMORY;
    }
    made->texture = &texture;
    made->range = range;
    if (vkCreateImageView(device->device, &info, nullptr, &made->view) != VK_SUCCESS) {
        delete made;
        return Result::FAILURE;
    }
    view = made;
    return Result::SUCCESS;
}

// Owned draws make several buffer views per draw and destroy them all at the next frame; recycling their
// records keeps the allocator out of that path. Under AddressSanitizer every record is freed, so a use
// after destruction is still caught there.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kRecycledBufferViews = 0;
#else
constexpr std::size_t kRecycledBufferViews = 16384;
#endif

// True once the thread's record list is gone (its exit has begun): views destroyed later, by objects that
// outlive the list, are freed. Trivially destructible, so it can be read until the thread ends.
thread_local bool freeBufferViewsClosed = false;

// The records of buffer views the thread destroyed, for the next views it makes. A view is made and
// destroyed by the thousand per frame, nearly always on one thread: a list of the thread's own needs no
// lock, where one list per device took a lock twice per view. A record belongs to no device (a creation
// writes every member), so records may outlive the device they served; the thread's exit frees them.
class FreeBufferViews {
public:
    FreeBufferViews() = default;
    FreeBufferViews(const FreeBufferViews&) = delete;
    FreeBufferViews& operator=(const FreeBufferViews&) = delete;
    ~FreeBufferViews() {
        freeBufferViewsClosed = true;
        for (Descriptor* record : records_) {
            delete record;
        }
    }

    // Null when the thread has no record to give.
    Descriptor* Take() {
        if (records_.empty()) {
            return nullptr;
        }
        Descriptor* record = records_.back();
        records_.pop_back();
        return record;
    }
    // False when the record is to be freed: the list is full or cannot grow.
    bool Keep(Descriptor* record) {
        if (records_.size() >= kRecycledBufferViews) {
            return false;
        }
        try {
            records_.push_back(record);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

private:
    std::vector<Descriptor*> records_;
};

thread_local FreeBufferViews freeBufferViews;

Descriptor* RecycledBufferView() {
    return kRecycledBufferViews == 0 || freeBufferViewsClosed ? nullptr : freeBufferViews.Take();
}

bool RecycleBufferView(Descriptor* descriptor) {
    const bool bufferKind = descriptor->kind == DescriptorKind::CONSTANT_BUFFER ||
                            descriptor->kind == DescriptorKind::BUFFER ||
                            descriptor->kind == DescriptorKind::STORAGE_BUFFER;
    if (kRecycledBufferViews == 0 || !bufferKind || freeBufferViewsClosed) {
        return false;
    }
    return freeBufferViews.Keep(descriptor);
}

Result CreateBufferView(const BufferViewDesc& desc, Descriptor*& view) {
    view = nullptr;
    if (desc.buffer == nullptr) {
        return Result::INVALID_ARGUMENT;
    }
    const Buffer& buffer = *desc.buffer;
    if (desc.viewType >= BufferViewType::MAX_NUM || desc.offset >= buffer.size ||
        (desc.size != 0 && desc.size > buffer.size - desc.offset)) {
        NRI_REFUSE(buffer.device, "CreateBufferView: the range lies outside the buffer");
        return Result::INVALID_ARGUMENT;
    }
    const DescriptorKind kind = desc.viewType == BufferViewType::CONSTANT          ? DescriptorKind::CONSTANT_BUFFER
                                : desc.viewType == BufferViewType::SHADER_RESOURCE ? DescriptorKind::BUFFER
                                                                                   : DescriptorKind::STORAGE_BUFFER;
    Descriptor* made = RecycledBufferView();
    if (made == nullptr) {
        made = new (std::nothrow) Descriptor;
    }
    if (made == nullptr) {
        return Result::OUT_OF_MEMORY;
    }
    *made = Descriptor{.device = buffer.device, .kind = kind};
    made->bufferInfo = {buffer.buffer, desc.offset, desc.size == 0 ? buffer.size - desc.offset : desc.size};
    view = made;
    return Result::SUCCESS;
}

VkSamplerAddressMode ToVkAddressMode(AddressMode mode) {
    switch (mode) {
        case AddressMode::MIRRORED_REPEAT:
            return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
        case AddressMode::CLAMP_TO_EDGE:
            return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        case AddressMode::CLAMP_TO_BORDER:
            return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
        case AddressMode::REPEAT:
        default:
            return VK_SAMPLER_ADDRESS_MODE_REPEAT;
    }
}

VkBorderColor ToVkBorderColor(BorderColor color, bool integer) {
    switch (color) {
        case BorderColor::OPAQUE_BLACK:
            return integer ? VK_BORDER_COLOR_INT_OPAQUE_BLACK : VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK;
        case BorderColor::OPAQUE_WHITE:
            return integer ? VK_BORDER_COLOR_INT_OPAQUE_WHITE : VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE;
        case BorderColor::TRANSPARENT_BLACK:
        default:
            return integer ? VK_BORDER_COLOR_INT_TRANSPARENT_BLACK : VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    }
}

VkFilter ToVkFilter(Filter filter) {
    return filter == Filter::LINEAR ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
}

Result CreateSampler(Device& device, const SamplerDesc& desc, Descriptor*& sampler) {
    sampler = nullptr;
    if (desc.compareFunc >= CompareFunc::MAX_NUM || desc.mipMin > desc.mipMax) {
        NRI_REFUSE(&device, "CreateSampler: unknown compare function or a mip range that ends before it starts");
        return Result::INVALID_ARGUMENT;
    }
    VkSamplerCreateInfo info = VkStruct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    info.magFilter = ToVkFilter(desc.magnification);
    info.minFilter = ToVkFilter(desc.minification);
    info.mipmapMode = desc.mip == Filter::LINEAR ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = ToVkAddressMode(desc.u);
    info.addressModeV = ToVkAddressMode(desc.v);
    info.addressModeW = ToVkAddressMode(desc.w);
    info.mipLodBias = desc.mipBias;
    info.compareEnable = desc.compareFunc != CompareFunc::NONE ? VK_TRUE : VK_FALSE;
    info.compareOp = ToVkCompareOp(desc.compareFunc);
    info.minLod = desc.mipMin;
    info.maxLod = desc.mipMax;
    info.borderColor = ToVkBorderColor(desc.borderColor, desc.isInteger);
    auto* made = new (std::nothrow) Descriptor{.device = &device, .kind = DescriptorKind::SAMPLER};
    if (made == nullptr) {
        return Result::OUT_OF_MEMORY;
    }
    if (vkCreateSampler(device.device, &info, nullptr, &made->sampler) != VK_SUCCESS) {
        delete made;
        return Result::FAILURE;
    }
    sampler = made;
    return Result::SUCCESS;
}

void DestroyDescriptor(Descriptor* descriptor) {
    if (descriptor == nullptr) {
        return;
    }
    if (RecycleBufferView(descriptor)) {
        return;
    }
    if (descriptor->view != VK_NULL_HANDLE) {
        vkDestroyImageView(descriptor->device->device, descriptor->view, nullptr);
    }
    if (descriptor->sampler != VK_NULL_HANDLE) {
        vkDestroySampler(descriptor->device->device, descriptor->sampler, nullptr);
    }
    delete descriptor;
}

}  // namespace

void FillDescriptorCalls(CoreInterface& core) {
    core.CreateTexture2DView = CreateTexture2DView;
    core.CreateBufferView = CreateBufferView;
    core.CreateSampler = CreateSampler;
    core.DestroyDescriptor = DestroyDescriptor;
}

}  // namespace nri
