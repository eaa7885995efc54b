/*
 * Runs compute kernels over a list of buffers and images and makes the results readable by the
 * host. AddBuffer and AddImage append to resources_, where the index is the binding number; the
 * first Run builds the descriptor set from that list, so all bindings must be added before it. Run
 * then records the image fill, the dispatches and the image readback into one command buffer,
 * submits it and waits. Upload and the read methods touch only mapped memory, which is why they
 * belong between Runs and need no commands of their own.
 */
#include "tests/frelk/wexor/gi/support/GiComputeRunner.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace wexor::test::gi {

// One binding of the set. For an image, buffer, memory and mapped belong to the readback copy; the
// image's own memory is held by another Resource in imageMemories_, of which only type and memory
// are set.
struct GiComputeRunner::Resource {
    VkDescriptorType type = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize size = 0;
    // Bytes the descriptor covers, which may be less than size so that a dynamic offset can move
    // the window: with size 512 and range 64, offset 256 shows the kernel bytes 256 to 319.
    VkDeviceSize range = 0;
    void* mapped = nullptr;
    // Images: the image, its view, and a host-visible buffer the image is copied into after each run.
    VkImage image = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkFormat format = VK_FORMAT_UNDEFINED;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float fill = 0.0f;
};

namespace {

bool IsImage(VkDescriptorType type) {
    return type == VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
}

std::uint32_t TexelBytes(VkFormat format) {
    return format == VK_FORMAT_R16G16B16A16_SFLOAT ? 8u : 4u;
}

}  // namespace

float RoundToHalf(float value) {
    // The narrowing does the rounding and the widening back is exact: 0.3f becomes 0.300048828125.
    // Values too large for a half become infinity.
    return static_cast<float>(static_cast<_Float16>(value));
}

// Works out the one or two halves that a correct store may leave and compares exactly, with no
// tolerance. For 0.3f the nearest half is 0.300048828125, which lies beyond the value, so
// 0.2998046875 is accepted as well. A NaN never matches.
bool StoredAsHalf(float stored, float value) {
    const float nearest = RoundToHalf(value);
    // A value that is itself a half has a single right answer, so the search for a second
    // neighbour is skipped.
    if (stored == nearest || nearest == value) {
        return stored == nearest;
    }
    // Toward zero: the nearest half, or one step back toward zero when the nearest lies beyond the value.
    auto bits = std::bit_cast<std::uint16_t>(static_cast<_Float16>(value));
    // When the nearest half is already on the zero side, it is also the result of rounding toward
    // zero, and bits stays as it is.
    if (std::fabs(nearest) > std::fabs(value)) {
        // Halves are sign and magnitude, so one less in the bits is one step toward zero for
        // either sign. It also takes infinity to the largest finite half, 65504. The bits cannot
        // be a zero here, since the nearest half is larger in magnitude than the value.
        bits = static_cast<std::uint16_t>(bits - 1);
    }
    return stored == static_cast<float>(std::bit_cast<_Float16>(bits));
}

GiComputeRunner::GiComputeRunner(GiComputeDevice* device) : device_(device) {
    if (device_ == nullptr) {
        // device_ is used everywhere else, whoever owns the device; ownDevice_ only keeps it
        // alive, and is released after the destructor's body has run.
        ownDevice_ = std::make_unique<GiComputeDevice>();
        device_ = ownDevice_.get();
    }
    // With no valid device the command pool stays null and uniformAlignment_ keeps its default;
    // Run then returns false.
    if (!device_->Valid()) {
        return;
    }
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(device_->Lavapipe().PhysicalDevice(), &properties);
    // Dynamic offsets given to Run must be multiples of this, so tests that pack several uniform
    // blocks into one buffer space them by it.
    uniformAlignment_ = properties.limits.minUniformBufferOffsetAlignment;
    VkCommandPoolCreateInfo info{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    info.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    info.queueFamilyIndex = device_->Lavapipe().QueueFamily();
    Fail("vkCreateCommandPool", vkCreateCommandPool(Device(), &info, nullptr, &commandPool_));
}

// Every object of the runner is destroyed here, after the device has finished with it; the layouts and
// pipelines are the device's.
GiComputeRunner::~GiComputeRunner() {
    const VkDevice device = Device();
    if (device == VK_NULL_HANDLE) {
        return;
    }
    vkDeviceWaitIdle(device);
    // The view goes before its image, and the image and buffer before the memory they are bound
    // to. Buffer bindings have a null view and image, which the destroy calls ignore.
    for (const auto& r : resources_) {
        vkDestroyImageView(device, r->view, nullptr);
        vkDestroyImage(device, r->image, nullptr);
        vkDestroyBuffer(device, r->buffer, nullptr);
        vkFreeMemory(device, r->memory, nullptr);
    }
    // Freed only now, because the images bound to this memory were destroyed in the loop above.
    for (const auto& m : imageMemories_) {
        vkFreeMemory(device, m->memory, nullptr);
    }
    vkDestroyCommandPool(device, commandPool_, nullptr);
    // Destroying the pool frees set_ with it.
    vkDestroyDescriptorPool(device, pool_, nullptr);
}

// Called with every result, good or bad: it records a test failure only for something other than
// VK_SUCCESS. The failure is not fatal and control returns to the caller, which must test the
// result itself if it has to stop.
void GiComputeRunner::Fail(const char* step, VkResult result) const {
    EXPECT_EQ(result, VK_SUCCESS) << step;
}

// Returns the first memory type that the resource permits and that has all the wanted flags. Bit i
// of allowed stands for type i: 0b110 leaves types 1 and 2 to choose from. With wanted 0 the first
// permitted type wins. When none fits, the test fails and index 0 is returned.
std::uint32_t GiComputeRunner::MemoryType(std::uint32_t allowed, VkMemoryPropertyFlags wanted) const {
    VkPhysicalDeviceMemoryProperties memory{};
    vkGetPhysicalDeviceMemoryProperties(device_->Lavapipe().PhysicalDevice(), &memory);
    for (std::uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
        if ((allowed & (1u << i)) != 0 && (memory.memoryTypes[i].propertyFlags & wanted) == wanted) {
            return i;
        }
    }
    ADD_FAILURE() << "no memory type with flags " << wanted;
    return 0;
}

// Creates the buffer with its own memory, maps it for the runner's whole life and appends it, so
// the returned number is its place in resources_. Call it before the first Run: the descriptor set
// is built once and would not contain a later binding.
std::uint32_t GiComputeRunner::AddBuffer(VkDescriptorType type, VkDeviceSize size, VkDeviceSize range) {
    auto r = std::make_unique<Resource>();
    r->type = type;
    r->size = size;
    r->range = range == 0 ? size : range;
    const VkDevice device = Device();
    const bool uniform = type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER || type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = size;
    // Transfer destination is needed for image bindings, whose pixels Run copies into this buffer.
    info.usage = (uniform ? VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT : VK_BUFFER_USAGE_STORAGE_BUFFER_BIT) |
                 VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    Fail("vkCreateBuffer", vkCreateBuffer(device, &info, nullptr, &r->buffer));
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(device, r->buffer, &requirements);
    VkMemoryAllocateInfo allocate{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    allocate.allocationSize = requirements.size;
    // Coherent memory lets Upload and the read methods use plain memcpy, without flushing or
    // invalidating mapped ranges.
    allocate.memoryTypeIndex = MemoryType(requirements.memoryTypeBits,
                                          VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    Fail("vkAllocateMemory", vkAllocateMemory(device, &allocate, nullptr, &r->memory));
    Fail("vkBindBufferMemory", vkBindBufferMemory(device, r->buffer, r->memory, 0));
    Fail("vkMapMemory", vkMapMemory(device, r->memory, 0, VK_WHOLE_SIZE, 0, &r->mapped));
    if (r->mapped != nullptr) {
        // Fresh device memory has undefined contents; zeroing it makes bytes that no upload or
        // kernel touches predictable.
        std::memset(r->mapped, 0, size);
    }
    resources_.push_back(std::move(r));
    return static_cast<std::uint32_t>(resources_.size() - 1);
}

// Reuses AddBuffer for the readback copy and the binding number, then turns the entry into an
// image. The image itself is not filled here; it stays in the undefined layout until Run clears it
// to fill.
std::uint32_t GiComputeRunner::AddImage(VkFormat format, std::uint32_t width, std::uint32_t height, float fill) {
    // The readback buffer comes first; the image is added to the same resource.
    const std::uint32_t binding = AddBuffer(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, VkDeviceSize{width} * height * 16);
    Resource& r = *resources_[binding];
    // Changed only after AddBuffer has used the storage buffer type to pick the buffer's usage
    // flags. From here on, CreateSet and Run treat the binding as an image.
    r.type = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    r.format = format;
    r.width = width;
    r.height = height;
    r.fill = fill;
    const VkDevice device = Device();
    VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {width, height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    Fail("vkCreateImage", vkCreateImage(device, &info, nullptr, &r.image));
    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(device, r.image, &requirements);
    VkMemoryAllocateInfo allocate{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    allocate.allocationSize = requirements.size;
    // No flags are asked for, since the host never maps the image and reads the buffer copy
    // instead.
    allocate.memoryTypeIndex = MemoryType(requirements.memoryTypeBits, 0);
    VkDeviceMemory imageMemory = VK_NULL_HANDLE;
    Fail("vkAllocateMemory", vkAllocateMemory(device, &allocate, nullptr, &imageMemory));
    Fail("vkBindImageMemory", vkBindImageMemory(device, r.image, imageMemory, 0));
    // The image's memory lives beside the readback buffer's: a second resource entry owns it.
    auto owner = std::make_unique<Resource>();
    // Marks an entry that is no binding. It goes into imageMemories_, not resources_, so it does
    // not shift the binding numbers.
    owner->type = VK_DESCRIPTOR_TYPE_MAX_ENUM;
    owner->memory = imageMemory;
    VkImageViewCreateInfo view{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    view.image = r.image;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = format;
    view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    Fail("vkCreateImageView", vkCreateImageView(device, &view, nullptr, &r.view));
    imageMemories_.push_back(std::move(owner));
    return binding;
}

// Copies into mapped memory, so the data is seen by the next Run. For an image binding this
// reaches only the readback copy, which Run overwrites. A bad binding or range fails the test and
// returns without copying.
void GiComputeRunner::Upload(std::uint32_t binding, const void* data, std::size_t bytes, std::size_t offset) {
    ASSERT_LT(binding, resources_.size());
    Resource& r = *resources_[binding];
    ASSERT_LE(offset + bytes, r.size) << "binding " << binding;
    std::memcpy(static_cast<std::byte*>(r.mapped) + offset, data, bytes);
}

std::vector<std::byte> GiComputeRunner::ReadBytes(std::uint32_t binding) const {
    // at() throws for an unknown binding; the ASSERT macros used in Upload need a function
    // returning void.
    const Resource& r = *resources_.at(binding);
    const auto* begin = static_cast<const std::byte*>(r.mapped);
    // The whole buffer is returned whatever range is bound, and for an image this includes the
    // tail that the copy leaves unused.
    return std::vector<std::byte>(begin, begin + r.size);
}

// Texel (x, y) starts at (y * width + x) * 4 for rgba16f and at y * width + x for r32f. A 3x2
// image thus gives 24 or 6 floats.
std::vector<float> GiComputeRunner::ReadImage(std::uint32_t binding) const {
    const Resource& r = *resources_.at(binding);
    const std::size_t texels = std::size_t{r.width} * r.height;
    std::vector<float> out;
    if (r.format == VK_FORMAT_R16G16B16A16_SFLOAT) {
        const auto* halves = static_cast<const std::uint16_t*>(r.mapped);
        out.resize(texels * 4);
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i] = static_cast<float>(std::bit_cast<_Float16>(halves[i]));
        }
    } else {
        out.resize(texels);
        std::memcpy(out.data(), r.mapped, texels * sizeof(float));
    }
    return out;
}

// Builds the set from resources_ in binding order: collects the types, gets the shared layout for
// them, allocates the set and writes one descriptor per binding. Run calls it while set_ is null.
bool GiComputeRunner::CreateSet() {
    const VkDevice device = Device();
    std::vector<VkDescriptorPoolSize> sizes;
    types_.clear();
    for (const auto& r : resources_) {
        // types_ outlives this call, because Run passes it to PipelineOf; the pipelines then come
        // from the same cache entry as layout_ and are compatible with the set.
        types_.push_back(r->type);
        // One entry per binding, even when types repeat: Vulkan adds up entries of the same type,
        // so three storage buffers give three entries of one.
        sizes.push_back({r->type, 1});
    }
    layout_ = device_->LayoutOf(types_);
    if (layout_.pipeline == VK_NULL_HANDLE) {
        return false;
    }
    VkDescriptorPoolCreateInfo pool{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    pool.maxSets = 1;
    pool.poolSizeCount = static_cast<std::uint32_t>(sizes.size());
    pool.pPoolSizes = sizes.data();
    VkResult result = vkCreateDescriptorPool(device, &pool, nullptr, &pool_);
    Fail("vkCreateDescriptorPool", result);
    VkDescriptorSetAllocateInfo allocate{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    allocate.descriptorPool = pool_;
    allocate.descriptorSetCount = 1;
    allocate.pSetLayouts = &layout_.set;
    result = vkAllocateDescriptorSets(device, &allocate, &set_);
    Fail("vkAllocateDescriptorSets", result);
    if (result != VK_SUCCESS) {
        return false;
    }
    // Sized in full before the loop, because the writes keep pointers to the elements until
    // vkUpdateDescriptorSets; growing the vectors on the way could move them.
    std::vector<VkDescriptorBufferInfo> bufferInfos(resources_.size());
    std::vector<VkDescriptorImageInfo> imageInfos(resources_.size());
    std::vector<VkWriteDescriptorSet> writes;
    for (std::uint32_t i = 0; i < resources_.size(); ++i) {
        const Resource& r = *resources_[i];
        VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        write.dstSet = set_;
        write.dstBinding = i;
        write.descriptorCount = 1;
        write.descriptorType = r.type;
        if (IsImage(r.type)) {
            // Must name the layout the image has during the dispatches, which Run sets by its
            // barrier before them.
            imageInfos[i] = {VK_NULL_HANDLE, r.view, VK_IMAGE_LAYOUT_GENERAL};
            write.pImageInfo = &imageInfos[i];
        } else {
            // The base offset is 0; for a dynamic binding the offset given with the dispatch is
            // added when the set is bound.
            bufferInfos[i] = {r.buffer, 0, r.range};
            write.pBufferInfo = &bufferInfos[i];
        }
        writes.push_back(write);
    }
    vkUpdateDescriptorSets(device, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);
    return true;
}

// Checks the kernels, gets their pipelines, then records and submits everything as one command
// buffer and blocks until it has finished. On true, the mapped buffers hold the results. Buffers
// keep their contents from one Run to the next, while images start again from their fill value.
bool GiComputeRunner::Run(const std::vector<std::vector<std::uint32_t>>& kernels,
                          const std::vector<GiDispatch>& dispatches) {
    const VkDevice device = Device();
    if (device == VK_NULL_HANDLE || (set_ == VK_NULL_HANDLE && !CreateSet())) {
        return false;
    }
    for (const auto& words : kernels) {
        if (words.empty()) {
            ADD_FAILURE() << "a kernel without SPIR-V";
            return false;
        }
    }
    // Same indices as kernels, so that GiDispatch::kernel selects from it directly. A kernel given
    // twice gets the same cached pipeline.
    std::vector<VkPipeline> pipelines(kernels.size(), VK_NULL_HANDLE);
    bool ok = true;
    for (std::size_t i = 0; i < kernels.size() && ok; ++i) {
        pipelines[i] = device_->PipelineOf(types_, kernels[i]);
        ok = pipelines[i] != VK_NULL_HANDLE;
    }
    VkCommandBuffer commands = VK_NULL_HANDLE;
    if (ok) {
        VkCommandBufferAllocateInfo allocate{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
        allocate.commandPool = commandPool_;
        allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocate.commandBufferCount = 1;
        Fail("vkAllocateCommandBuffers", vkAllocateCommandBuffers(device, &allocate, &commands));
        VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vkBeginCommandBuffer(commands, &begin);
        // Images: each run fills them with the sentinel and hands them to the kernels in the general
        // layout; after the kernels they are copied out from the transfer-source layout.
        for (const auto& r : resources_) {
            if (!IsImage(r->type)) {
                continue;
            }
            VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
            // On the first Run the image has no contents and no earlier access to wait for. Later
            // it is still in the transfer-source layout in which the previous Run's copy left it.
            barrier.srcAccessMask = imagesInitialised_ ? VK_ACCESS_TRANSFER_READ_BIT : 0;
            barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            barrier.oldLayout = imagesInitialised_ ? VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL : VK_IMAGE_LAYOUT_UNDEFINED;
            barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
            barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.image = r->image;
            barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                                 nullptr, 0, nullptr, 1, &barrier);
            // The same value goes to all four channels, and r32f takes the first. A texel that no
            // kernel wrote still reads as fill afterwards.
            const VkClearColorValue clear = {{r->fill, r->fill, r->fill, r->fill}};
            vkCmdClearColorImage(commands, r->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &clear, 1,
                                 &barrier.subresourceRange);
            // The same barrier struct is reused, keeping image and range; without this second
            // transition the kernels would access the image in a layout other than the one in its
            // descriptor.
            barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            barrier.dstAccessMask = VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_SHADER_READ_BIT;
            barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
            barrier.newLayout = VK_IMAGE_LAYOUT_GENERAL;
            vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 0,
                                 nullptr, 0, nullptr, 1, &barrier);
        }
        imagesInitialised_ = true;
        // Covers the buffers: host writes made by Upload become visible to the kernels, for
        // uniform reads as well as storage access.
        VkMemoryBarrier toCompute{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
        toCompute.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT | VK_ACCESS_HOST_WRITE_BIT;
        toCompute.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_UNIFORM_READ_BIT;
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_HOST_BIT,
                             VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 1, &toCompute, 0, nullptr, 0, nullptr);
        for (std::size_t i = 0; i < dispatches.size(); ++i) {
            const GiDispatch& d = dispatches[i];
            // Lets a dispatch read what the one before it wrote. The first needs none, as
            // toCompute already stands before it.
            if (i > 0) {
                VkMemoryBarrier between{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
                between.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
                between.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
                vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                                     VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 1, &between, 0, nullptr, 0, nullptr);
            }
            // at() throws when a dispatch names a kernel that was not given.
            vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, pipelines.at(d.kernel));
            // Vulkan takes the offsets in binding order and requires exactly one for each dynamic
            // binding in the set.
            vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_COMPUTE, layout_.pipeline, 0, 1, &set_,
                                    static_cast<std::uint32_t>(d.dynamicOffsets.size()), d.dynamicOffsets.data());
            // The counts are workgroups, not texels or invocations: with a local size of 8, 3
            // groups cover 24 invocations along that axis.
            vkCmdDispatch(commands, d.groupsX, d.groupsY, 1);
        }
        VkMemoryBarrier after{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
        after.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
        // Host read is for storage buffers, which the read methods take straight from mapped
        // memory; transfer read is for the image copies below.
        after.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_HOST_READ_BIT;
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                             VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &after, 0, nullptr, 0,
                             nullptr);
        for (const auto& r : resources_) {
            if (!IsImage(r->type)) {
                continue;
            }
            VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
            barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
            barrier.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
            barrier.oldLayout = VK_IMAGE_LAYOUT_GENERAL;
            barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
            barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.image = r->image;
            barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                                 nullptr, 0, nullptr, 1, &barrier);
            // Row length and image height stay 0, which means tightly packed rows; ReadImage
            // relies on that when it indexes texels.
            VkBufferImageCopy copy{};
            copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            copy.imageExtent = {r->width, r->height, 1};
            vkCmdCopyImageToBuffer(commands, r->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, r->buffer, 1, &copy);
        }
        // The image copies are written after the barrier for the buffers, so they need their own
        // to become visible to the host.
        VkMemoryBarrier toHost{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
        toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &toHost, 0,
                             nullptr, 0, nullptr);
        vkEndCommandBuffer(commands);
        VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &commands;
        const VkQueue queue = device_->Lavapipe().Queue();
        VkResult result = vkQueueSubmit(queue, 1, &submit, VK_NULL_HANDLE);
        Fail("vkQueueSubmit", result);
        if (result == VK_SUCCESS) {
            // No fence is used: waiting for the queue is what allows the command buffer to be
            // freed below and the mapped memory to be read or refilled on return.
            result = vkQueueWaitIdle(queue);
            Fail("vkQueueWaitIdle", result);
        }
        ok = result == VK_SUCCESS;
        vkFreeCommandBuffers(device, commandPool_, 1, &commands);
    }
    return ok;
}

}  // namespace wexor::test::gi
