// The GPU objects of one configuration of the diffuse GI pass: its buffers, the placeholder image, the
// descriptor pool with the seven buffer sets and the output variants, and their release.
#include <span>
#include <stdexcept>

#include "frelk/backends/vulkan/VulkanChoiceRules.h"
#include "frelk/wexor/gi/DiffuseGiKernelLayouts.h"
#include "frelk/wexor/gi/pass/DiffuseGiPassImpl.h"
#include "frelk/wexor/gi/pass/PassVulkanCheck.h"

namespace Frelk::Renderer::DiffuseGi {

namespace {

using R = PassResourceId;

// The seven buffer sets and four complete output variants, exactly.
constexpr std::uint32_t kPoolSets = 31;
// The gather and pack sets and the two temporal sets each hold one block at a fixed offset.
constexpr std::uint32_t kPoolUniform = 4;
// One in the gather set, one in each of the three filter sets, and one in each of the six sets of
// four variants: 1 + 3 + 24 = 28.
constexpr std::uint32_t kPoolDynamicUniform = 28;
// Gather 12, pack 14, temporal 2 x 12 and filter 3 x 6 make 68. A variant adds 3 output sets of 2
// and 3 upsample sets of 5, which is 21, so four add 84 and the total is 152.
constexpr std::uint32_t kPoolStorage = 152;
// Two images in each of the six sets of a variant: 2 x 6 x 4 = 48.
constexpr std::uint32_t kPoolImages = 48;

// One binding of a set: a block of the parameters buffer (at a fixed offset, or at 0 for a dynamic
// uniform), a storage buffer over its whole size, or a storage image.
struct Binding {
    enum class Kind { Block, Storage, Image } kind = Kind::Storage;
    R resource = R::Placeholder;
    std::uint32_t offset = 0;
    std::uint32_t range = 0;
    VkImageView view = VK_NULL_HANDLE;
};

// An offset fixed here is baked into the set, so new parameter offsets need RebuildSets. For a
// dynamic uniform the offset given at the dispatch is added to 0.
Binding Block(std::uint32_t offset, std::uint32_t range) {
    return {Binding::Kind::Block, R::Parameters, offset, range, VK_NULL_HANDLE};
}
// The range of 0 is not used; WriteSet asks BufferInfo for the buffer and its size.
Binding Storage(R resource) {
    return {Binding::Kind::Storage, resource, 0, 0, VK_NULL_HANDLE};
}
Binding Image(VkImageView view) {
    return {Binding::Kind::Image, R::None, 0, 0, view};
}

}  // namespace

// Device-local first, else the first allowed type.
std::uint32_t DiffuseGiPass::Impl::MemoryType(std::uint32_t allowed) const {
    // The helper throws when nothing matches, so the empty catch simply leads to the second try.
    // No property is asked for there, and if that fails too, the error gets a text that names the
    // pass.
    try {
        return VulkanRules::FindMemoryType(memory, allowed, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    } catch (const std::runtime_error&) {
    }
    try {
        return VulkanRules::FindMemoryType(memory, allowed, 0);
    } catch (const std::runtime_error&) {
        throw std::runtime_error("no memory type for a diffuse GI resource");
    }
}

// Each resource gets its own allocation, bound at offset 0, so no alignment has to be worked out.
// A throwing check leaves nothing to free, because the handle is made only after success.
PassHandle<VkDeviceMemory> DiffuseGiPass::Impl::Allocate(const VkMemoryRequirements& requirements, const char* step) {
    VkMemoryAllocateInfo allocation{};
    allocation.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocation.allocationSize = requirements.size;
    allocation.memoryTypeIndex = MemoryType(requirements.memoryTypeBits);
    VkDeviceMemory raw = VK_NULL_HANDLE;
    CallChecked(step, [&] { return vkAllocateMemory(device, &allocation, nullptr, &raw); });
    return PassHandle<VkDeviceMemory>(raw, retire);
}

// Keeps the new objects in local handles until the memory is bound. If a step throws, they are
// released on the way out and the slot keeps what it had.
void DiffuseGiPass::Impl::CreateBuffer(PassResourceId id, std::uint64_t bytes) {
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = bytes;
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT |
                 (id == R::Parameters ? VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT : VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer raw = VK_NULL_HANDLE;
    CallChecked("diffuse GI buffer creation", [&] { return vkCreateBuffer(device, &info, nullptr, &raw); });
    PassHandle<VkBuffer> buffer(raw, retire);
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(device, raw, &requirements);
    PassHandle<VkDeviceMemory> bufferMemory = Allocate(requirements, "diffuse GI memory allocation");
    CallChecked("diffuse GI memory binding", [&] { return vkBindBufferMemory(device, raw, bufferMemory.Get(), 0); });
    PassBufferSlot& slot = buffers[static_cast<std::size_t>(id)];
    slot.buffer = std::move(buffer);
    slot.memory = std::move(bufferMemory);
    slot.size = bytes;
    slot.allocationSize = requirements.size;
}

// Makes the 1 x 1 image that is bound where a kernel expects an accessibility image and the caller
// gave none. An existing one is kept, so a repeated call changes nothing.
void DiffuseGiPass::Impl::CreatePlaceholder() {
    if (placeholderImage.Get() != VK_NULL_HANDLE) {
        return;
    }
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = VK_FORMAT_R32_SFLOAT;
    info.extent = {1, 1, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = VK_IMAGE_USAGE_STORAGE_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkImage rawImage = VK_NULL_HANDLE;
    CallChecked("diffuse GI placeholder image", [&] { return vkCreateImage(device, &info, nullptr, &rawImage); });
    PassHandle<VkImage> image(rawImage, retire);
    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(device, rawImage, &requirements);
    PassHandle<VkDeviceMemory> imageMemory = Allocate(requirements, "diffuse GI placeholder memory");
    CallChecked("diffuse GI placeholder binding",
                [&] { return vkBindImageMemory(device, rawImage, imageMemory.Get(), 0); });
    VkImageViewCreateInfo viewInfo{};
    viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    viewInfo.image = rawImage;
    viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
    viewInfo.format = VK_FORMAT_R32_SFLOAT;
    viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VkImageView rawView = VK_NULL_HANDLE;
    CallChecked("diffuse GI placeholder view", [&] { return vkCreateImageView(device, &viewInfo, nullptr, &rawView); });
    // The view goes before the image and the image before its memory, whichever way they are let go of.
    placeholderMemory = std::move(imageMemory);
    placeholderImage = std::move(image);
    placeholderView = PassHandle<VkImageView>(rawView, retire);
    // A new image starts in the undefined layout; OutputStep moves it to the general layout the
    // first time it runs without an accessibility image.
    placeholderReady = false;
}

VkDescriptorBufferInfo DiffuseGiPass::Impl::BufferInfo(PassResourceId id) const {
    const PassBufferSlot* slot = &buffers[static_cast<std::size_t>(id)];
    // A resource this configuration did not create is bound as the placeholder buffer, so the
    // binding is still filled. The placeholder buffer therefore has to exist before sets are
    // written.
    if (slot->buffer.Get() == VK_NULL_HANDLE) {
        slot = &buffers[static_cast<std::size_t>(R::Placeholder)];
    }
    return {slot->buffer.Get(), 0, slot->size};
}

namespace {

// Allocates one set of the layout and writes its bindings in one update: buffers first, then images.
VkDescriptorSet WriteSet(const DiffuseGiPass::Impl& s, std::uint32_t layoutIndex,
                         std::span<const VkDescriptorType> types, std::span<const Binding> bindings) {
    // The table and the bindings must have the same length and order, since the position gives
    // both the binding number and the type. A set the pool cannot supply makes the check throw.
    VkDescriptorSetAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    info.descriptorPool = s.pool.Get();
    info.descriptorSetCount = 1;
    info.pSetLayouts = &s.kernels->setLayouts[layoutIndex];
    VkDescriptorSet set = VK_NULL_HANDLE;
    CallChecked("diffuse GI descriptor set", [&] { return vkAllocateDescriptorSets(s.device, &info, &set); });
    // Sized up front and not grown later, because the writes keep pointers into both vectors until
    // vkUpdateDescriptorSets has run.
    std::vector<VkDescriptorBufferInfo> bufferInfos(bindings.size());
    std::vector<VkDescriptorImageInfo> imageInfos(bindings.size());
    std::vector<VkWriteDescriptorSet> writes;
    writes.reserve(bindings.size());
    for (const bool images : {false, true}) {
        for (std::uint32_t b = 0; b < bindings.size(); ++b) {
            const Binding& binding = bindings[b];
            if ((binding.kind == Binding::Kind::Image) != images) {
                continue;
            }
            VkWriteDescriptorSet write{};
            write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            write.dstSet = set;
            write.dstBinding = b;
            write.descriptorCount = 1;
            write.descriptorType = types[b];
            if (binding.kind == Binding::Kind::Image) {
                // The layout named here must be the real one at the dispatch; OutputStep or its
                // caller sees to that. A storage image needs no sampler.
                imageInfos[b] = {VK_NULL_HANDLE, binding.view, VK_IMAGE_LAYOUT_GENERAL};
                write.pImageInfo = &imageInfos[b];
            } else if (binding.kind == Binding::Kind::Block) {
                const PassBufferSlot& parameters = s.buffers[static_cast<std::size_t>(R::Parameters)];
                bufferInfos[b] = {parameters.buffer.Get(), binding.offset, binding.range};
                write.pBufferInfo = &bufferInfos[b];
            } else {
                bufferInfos[b] = s.BufferInfo(binding.resource);
                write.pBufferInfo = &bufferInfos[b];
            }
            writes.push_back(write);
        }
    }
    vkUpdateDescriptorSets(s.device, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);
    return set;
}

// Taking both arrays with one N turns a table and a binding list of different lengths into a
// compile error.
template <std::size_t N>
VkDescriptorSet WriteSet(const DiffuseGiPass::Impl& s, std::uint32_t layoutIndex,
                         const std::array<VkDescriptorType, N>& types, const std::array<Binding, N>& bindings) {
    return WriteSet(s, layoutIndex, std::span<const VkDescriptorType>(types), std::span<const Binding>(bindings));
}

}  // namespace

void DiffuseGiPass::Impl::RebuildSets() {
    // Dropping the pool frees its sets together, so the stored handles are cleared with it and the
    // variants, whose sets came from the same pool, are forgotten. The buffers must exist by now;
    // AddVariant comes after.
    pool.Reset();
    gatherSet = VK_NULL_HANDLE;
    packSet = VK_NULL_HANDLE;
    temporalSets = {};
    filterSets = {};
    variants.clear();
    variant = 0;
    stats.variants = 0;

    const std::array<VkDescriptorPoolSize, 4> sizes = {
        {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, kPoolUniform},
         {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, kPoolDynamicUniform},
         {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, kPoolStorage},
         {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, kPoolImages}}};
    VkDescriptorPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    // No flag for freeing single sets is given, so a set stays allocated until the pool goes.
    info.maxSets = kPoolSets;
    info.poolSizeCount = static_cast<std::uint32_t>(sizes.size());
    info.pPoolSizes = sizes.data();
    VkDescriptorPool raw = VK_NULL_HANDLE;
    CallChecked("diffuse GI descriptor pool", [&] { return vkCreateDescriptorPool(device, &info, nullptr, &raw); });
    pool = PassHandle<VkDescriptorPool>(raw, retire);

    const PassParameterLayout& p = parameterLayout;
    const Binding none = Storage(R::Placeholder);
    gatherSet = WriteSet(
        *this, 0, kGatherTypes,
        std::array<Binding, 14>{Block(p.gather, 176), Storage(R::Depth), Storage(R::Class), Storage(R::Radiance),
                                Storage(R::Normal), Storage(R::RawJA), Storage(R::GatherAux), Block(0, 240),
                                Storage(R::HierarchyCells), none, none, none, none, Storage(R::ShadingNormal)});
    packSet =
        WriteSet(*this, 1, kPackTypes,
                 std::array<Binding, 15>{Block(p.gather, 176), Storage(R::Depth), Storage(R::Class),
                                         Storage(R::Radiance), Storage(R::Normal), Storage(R::RawJA),
                                         Storage(R::GatherAux), Storage(R::ReceiverGeometry), none, none, none, none,
                                         none, Storage(R::ShadingNormal), Storage(R::ReceiverShadingNormals)});
    // The two sets bind HistoryA and HistoryB in opposite order, so flipping historyIndex swaps
    // their roles without touching a descriptor.
    for (std::uint32_t k = 0; k < 2; ++k) {
        temporalSets[k] = WriteSet(
            *this, 2, kTemporalTypes,
            std::array<Binding, 13>{
                Block(p.temporal, 224), Storage(R::RawJA), Storage(R::ReceiverGeometry), Storage(R::Motion),
                Storage(R::PreviousPosition), Storage(R::SurfaceId), Storage(k == 0 ? R::HistoryA : R::HistoryB),
                Storage(k == 0 ? R::HistoryB : R::HistoryA), Storage(R::AccumulatedJA), Storage(R::Variance),
                Storage(R::TemporalDiagnostics), Storage(R::TemporalDiagnostics2), Storage(R::ReceiverShadingNormals)});
    }
    // Without filter buffers these sets stay null, so the schedule must hold no filter dispatch
    // then.
    if (buffers[static_cast<std::size_t>(R::FilterPing)].buffer.Get() != VK_NULL_HANDLE) {
        // Each row is the input colour and variance, then the output pair. Rows 0 and 2 both end
        // in ping, which row 1 takes as input, and row 1 feeds row 2, so steps after the first can
        // alternate.
        constexpr std::array<std::array<R, 4>, 3> kFilterIo = {{
            {R::AccumulatedJA, R::Variance, R::FilterPing, R::FilterPingVariance},
            {R::FilterPing, R::FilterPingVariance, R::FilterPong, R::FilterPongVariance},
            {R::FilterPong, R::FilterPongVariance, R::FilterPing, R::FilterPingVariance},
        }};
        for (std::uint32_t j = 0; j < 3; ++j) {
            const auto& io = kFilterIo[j];
            filterSets[j] = WriteSet(
                *this, 3, kFilterTypes,
                std::array<Binding, 7>{Block(0, 80), Storage(R::ReceiverGeometry), Storage(io[0]), Storage(io[1]),
                                       Storage(io[2]), Storage(io[3]), Storage(R::ReceiverShadingNormals)});
        }
    }
}

// Needs a pool from RebuildSets with room left. The entry joins the list only when its sets are
// written, so a throw leaves the list unchanged, though sets already allocated stay in the pool.
void DiffuseGiPass::Impl::AddVariant(const PassOutputs& outputs) {
    PassOutputVariant added;
    added.outputs = outputs;
    // Without an accessibility image the placeholder view is bound, so CreatePlaceholder must have
    // run before.
    const VkImageView accessibility =
        outputs.accessibilityImage != VK_NULL_HANDLE ? outputs.accessibilityView : placeholderView.Get();
    constexpr std::array<R, 3> kColour = {R::AccumulatedJA, R::FilterPing, R::FilterPong};
    for (std::uint32_t source = 0; source < 3; ++source) {
        // A colour buffer that does not exist is replaced by the accumulated one, so the three
        // sets can be written even without filter buffers.
        const R colour = buffers[static_cast<std::size_t>(kColour[source])].buffer.Get() != VK_NULL_HANDLE
                             ? kColour[source]
                             : R::AccumulatedJA;
        added.output[source] =
            WriteSet(*this, 4, kOutputTypes,
                     std::array<Binding, 5>{Block(0, 48), Storage(colour), Storage(R::ReceiverGeometry),
                                            Image(outputs.illuminationView), Image(accessibility)});
        if (extent.workScale > 1) {
            added.upsample[source] =
                WriteSet(*this, 5, kUpsampleTypes,
                         std::array<Binding, 8>{Block(0, 112), Storage(colour), Storage(R::ReceiverGeometry),
                                                Storage(R::OutputGuide), Storage(R::ReceiverShadingNormals),
                                                Storage(R::OutputShadingGuide), Image(outputs.illuminationView),
                                                Image(accessibility)});
        }
    }
    variants.push_back(added);
    stats.variants = static_cast<std::uint32_t>(variants.size());
}

int DiffuseGiPass::Impl::FindVariant(const PassOutputs& outputs) const {
    for (std::size_t i = 0; i < variants.size(); ++i) {
        const PassOutputs& v = variants[i].outputs;
        // All four handles must match, because the sets were written with these views; a new view
        // of the same image therefore needs a new variant.
        if (v.illuminationImage == outputs.illuminationImage && v.illuminationView == outputs.illuminationView &&
            v.accessibilityImage == outputs.accessibilityImage && v.accessibilityView == outputs.accessibilityView) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Returns the pass to its unconfigured state, after which RecordingCheck refuses to record. The
// history, the kernels and the timing pools are left alone.
void DiffuseGiPass::Impl::ReleaseResources() {
    pool.Reset();
    gatherSet = VK_NULL_HANDLE;
    packSet = VK_NULL_HANDLE;
    temporalSets = {};
    filterSets = {};
    variants.clear();
    variant = 0;
    for (PassBufferSlot& slot : buffers) {
        slot = {};
    }
    placeholderView.Reset();
    placeholderImage.Reset();
    placeholderMemory.Reset();
    placeholderReady = false;
    configured = false;
    hasFrame = false;
    stats.variants = 0;
    stats.bytes = 0;
    stats.allocatedBytes = 0;
}

// BeginTiming makes the pools again when next needed, and with pending cleared no old result is
// read from them. The last timings stay as they are.
void DiffuseGiPass::Impl::DestroyTiming() {
    for (PassTimingSlot& slot : timingSlots) {
        slot.pool.Reset();
        slot.queries = 0;
        slot.pending = false;
    }
    timingSlot = 0;
    timingActive = false;
}

}  // namespace Frelk::Renderer::DiffuseGi
