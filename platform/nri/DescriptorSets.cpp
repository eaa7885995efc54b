// Pipeline layouts (register space = set number, register = binding, one root-constant range = push
// constants), descriptor pools that count what they hand out, and the sets they allocate.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include "platform/nri/NriObjects.h"

namespace nri {
namespace {

// The Vulkan descriptor type of a range kind; false for the kinds the stand-in refuses (mutable).
bool ToVkDescriptorType(DescriptorType type, VkDescriptorType& vkType) {
    // The four buffer types share one Vulkan type, so Counter and the pool sizes in
    // CreateDescriptorPool have to lump them together as well. On false, vkType is left as it was.
    switch (type) {
        case DescriptorType::SAMPLER:
            vkType = VK_DESCRIPTOR_TYPE_SAMPLER;
            return true;
        case DescriptorType::CONSTANT_BUFFER:
            vkType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
            return true;
        case DescriptorType::TEXTURE:
            vkType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
            return true;
        case DescriptorType::STORAGE_TEXTURE:
            vkType = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
            return true;
        case DescriptorType::BUFFER:
        case DescriptorType::STORAGE_BUFFER:
        case DescriptorType::STRUCTURED_BUFFER:
        case DescriptorType::STORAGE_STRUCTURED_BUFFER:
            vkType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
            return true;
        default:
            return false;
    }
}

// Which descriptor kinds a range of each type takes.
bool KindFitsRange(DescriptorKind kind, DescriptorType type) {
    // Read-only buffer ranges also take storage buffer descriptors, but a storage range does not
    // take a read-only one. Texture ranges are strict both ways, because ShaderLayoutOf picks the
    // image layout from the descriptor's kind.
    switch (type) {
        case DescriptorType::SAMPLER:
            return kind == DescriptorKind::SAMPLER;
        case DescriptorType::CONSTANT_BUFFER:
            return kind == DescriptorKind::CONSTANT_BUFFER;
        case DescriptorType::TEXTURE:
            return kind == DescriptorKind::TEXTURE;
        case DescriptorType::STORAGE_TEXTURE:
            return kind == DescriptorKind::STORAGE_TEXTURE;
        case DescriptorType::BUFFER:
        case DescriptorType::STRUCTURED_BUFFER:
            return kind == DescriptorKind::BUFFER || kind == DescriptorKind::STORAGE_BUFFER;
        case DescriptorType::STORAGE_BUFFER:
        case DescriptorType::STORAGE_STRUCTURED_BUFFER:
            return kind == DescriptorKind::STORAGE_BUFFER;
        default:
            return false;
    }
}

// The pool counter a range of this type draws from.
std::uint32_t& Counter(DescriptorPoolDesc& counts, DescriptorType type) {
    // Returning a reference lets Reserve add to the right field directly. The default covers the
    // buffer types, which draw on one shared count just as they share one Vulkan type.
    switch (type) {
        case DescriptorType::SAMPLER:
            return counts.samplerMaxNum;
        case DescriptorType::CONSTANT_BUFFER:
            return counts.constantBufferMaxNum;
        case DescriptorType::TEXTURE:
            return counts.textureMaxNum;
        case DescriptorType::STORAGE_TEXTURE:
            return counts.storageTextureMaxNum;
        default:
            return counts.bufferMaxNum;
    }
}

// CreatePipelineLayout also calls this to drop a layout that failed midway. At that point there
// may be no VkPipelineLayout yet, which is fine because Vulkan's destroy calls ignore a null
// handle.
void DestroyPipelineLayout(PipelineLayout* layout) {
    if (layout == nullptr) {
        return;
    }
    VkDevice device = layout->device->device;
    layout->libraries.Clear(device, vkDestroyPipeline, nullptr);
    vkDestroyPipelineLayout(device, layout->layout, nullptr);
    for (VkDescriptorSetLayout setLayout : layout->setLayouts) {
        vkDestroyDescriptorSetLayout(device, setLayout, nullptr);
    }
    delete layout;
}

// One Vulkan set layout from a set description (empty for a set number no description names).
bool CreateSetLayout(const Device& device, const DescriptorSetDesc* set, VkDescriptorSetLayout& setLayout) {
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    // A null set skips the loop and leaves no bindings, which is valid in Vulkan and produces the
    // empty layout that fills a gap in the numbering.
    for (std::uint32_t r = 0; set != nullptr && r < set->rangeNum; ++r) {
        const DescriptorRangeDesc& range = set->ranges[r];
        VkDescriptorSetLayoutBinding binding{};
        binding.binding = range.baseRegisterIndex;
        binding.descriptorCount = range.descriptorNum;
        binding.stageFlags = ToVkShaderStages(range.shaderStages);
        // The result needs no test, since CheckLayoutDesc has already refused any type that has no
        // Vulkan counterpart.
        ToVkDescriptorType(range.descriptorType, binding.descriptorType);
        bindings.push_back(binding);
    }
    VkDescriptorSetLayoutCreateInfo info =
        VkStruct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    info.bindingCount = static_cast<std::uint32_t>(bindings.size());
    info.pBindings = bindings.data();
    return vkCreateDescriptorSetLayout(device.device, &info, nullptr, &setLayout) == VK_SUCCESS;
}

// Returns the first refusal text, or null when the description can be built. CreatePipelineLayout
// and CreateSetLayout read the arrays without further tests, so they depend on this having passed.
const char* CheckLayoutDesc(const PipelineLayoutDesc& desc) {
    if (desc.rootConstantNum > 1 || (desc.rootConstantNum == 1 && desc.rootConstants == nullptr)) {
        return "CreatePipelineLayout: at most one root-constant range";
    }
    if (desc.descriptorSetNum != 0 && desc.descriptorSets == nullptr) {
        return "CreatePipelineLayout: descriptor sets are missing";
    }
    for (std::uint32_t s = 0; s < desc.descriptorSetNum; ++s) {
        const DescriptorSetDesc& set = desc.descriptorSets[s];
        // Register spaces must be unique because each one becomes a Vulkan set number: two
        // descriptions with the same space would compete for one set layout.
        for (std::uint32_t t = 0; t < s; ++t) {
            if (desc.descriptorSets[t].registerSpace == set.registerSpace) {
                return "CreatePipelineLayout: two sets share a register space";
            }
        }
        if (set.rangeNum != 0 && set.ranges == nullptr) {
            return "CreatePipelineLayout: descriptor ranges are missing";
        }
        for (std::uint32_t r = 0; r < set.rangeNum; ++r) {
            // The conversion is run just for its result; the Vulkan type it finds is thrown away
            // here and worked out again when the set layout is built.
            VkDescriptorType ignored{};
            if (!ToVkDescriptorType(set.ranges[r].descriptorType, ignored)) {
                return "CreatePipelineLayout: the mutable descriptor type is not supported";
            }
            if (set.ranges[r].descriptorNum == 0) {
                return "CreatePipelineLayout: a descriptor range is empty";
            }
        }
    }
    return nullptr;
}

// The out pointer is cleared first and set at the very end, so on any failure the caller holds
// null and whatever was built has been released.
Result CreatePipelineLayout(Device& device, const PipelineLayoutDesc& desc, PipelineLayout*& layout) {
    layout = nullptr;
    if (const char* refusal = CheckLayoutDesc(desc)) {
        NRI_REFUSE(&device, refusal);
        return Result::INVALID_ARGUMENT;
    }
    auto* made = new (std::nothrow) PipelineLayout{.device = &device};
    if (made == nullptr) {
        return Result::OUT_OF_MEMORY;
    }
    std::uint32_t setCount = 0;
    for (std::uint32_t s = 0; s < desc.descriptorSetNum; ++s) {
        const DescriptorSetDesc& set = desc.descriptorSets[s];
        setCount = std::max(setCount, set.registerSpace + 1);
        // The ranges are copied, so the caller's description may go away after this call. Shared
        // ownership lets each descriptor set keep its ranges even after the pipeline layout is
        // destroyed, and UpdateDescriptorRanges reads them from the set.
        made->sets.push_back({set.registerSpace, std::make_shared<const std::vector<DescriptorRangeDesc>>(
                                                     set.ranges, set.ranges + set.rangeNum)});
    }
    // Vulkan numbers set layouts without gaps. With register spaces 0 and 2, setCount is 3, and
    // number 1 finds no description and gets an empty layout. As a result setLayouts is indexed by
    // register space, whereas sets is indexed by description order.
    for (std::uint32_t number = 0; number < setCount; ++number) {
        const DescriptorSetDesc* set = nullptr;
        for (std::uint32_t s = 0; s < desc.descriptorSetNum; ++s) {
            set = desc.descriptorSets[s].registerSpace == number ? &desc.descriptorSets[s] : set;
        }
        VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
        if (!CreateSetLayout(device, set, setLayout)) {
            DestroyPipelineLayout(made);
            return Result::FAILURE;
        }
        made->setLayouts.push_back(setLayout);
    }
    // Declared outside the branch because the create info points at it until
    // vkCreatePipelineLayout returns. Without root constants the range count is 0 and it is not
    // read.
    VkPushConstantRange pushConstants{};
    if (desc.rootConstantNum == 1) {
        // Size and stages are kept for CmdSetRootConstants, which checks updates against the size
        // and has to push with the stages the range was declared with.
        made->rootConstantNum = 1;
        made->rootConstantSize = desc.rootConstants[0].size;
        made->rootConstantStages = ToVkShaderStages(desc.rootConstants[0].shaderStages);
        pushConstants = {made->rootConstantStages, 0, made->rootConstantSize};
    }
    VkPipelineLayoutCreateInfo info =
        VkStruct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    info.setLayoutCount = static_cast<std::uint32_t>(made->setLayouts.size());
    info.pSetLayouts = made->setLayouts.data();
    info.pushConstantRangeCount = made->rootConstantNum;
    info.pPushConstantRanges = &pushConstants;
    if (vkCreatePipelineLayout(device.device, &info, nullptr, &made->layout) != VK_SUCCESS) {
        DestroyPipelineLayout(made);
        return Result::FAILURE;
    }
    layout = made;
    return Result::SUCCESS;
}

// Deletes the wrapper objects only; the Vulkan sets go with the pool's reset or destruction, which
// both callers do first. Clearing the counts makes the full capacity available again.
void FreeSets(DescriptorPool& pool) {
    for (DescriptorSet* set : pool.sets) {
        delete set;
    }
    pool.sets.clear();
    pool.used = {};
}

void DestroyDescriptorPool(DescriptorPool* pool) {
    if (pool == nullptr) {
        return;
    }
    vkDestroyDescriptorPool(pool->device->device, pool->pool, nullptr);
    FreeSets(*pool);
    delete pool;
}

Result CreateDescriptorPool(Device& device, const DescriptorPoolDesc& desc, DescriptorPool*& pool) {
    pool = nullptr;
    // Vulkan requires maxSets to be above 0, so a pool without sets is refused before anything is
    // allocated.
    if (desc.descriptorSetMaxNum == 0) {
        NRI_REFUSE(&device, "CreateDescriptorPool: the pool holds no sets");
        return Result::INVALID_ARGUMENT;
    }
    std::vector<VkDescriptorPoolSize> sizes;
    // Kinds with a count of 0 are left out, because a Vulkan pool size must hold at least one
    // descriptor.
    const auto add = [&sizes](VkDescriptorType type, std::uint32_t count) {
        if (count != 0) {
            sizes.push_back({type, count});
        }
    };
    add(VK_DESCRIPTOR_TYPE_SAMPLER, desc.samplerMaxNum);
    add(VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, desc.constantBufferMaxNum);
    add(VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, desc.textureMaxNum);
    add(VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, desc.storageTextureMaxNum);
    add(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, desc.bufferMaxNum);
    auto* made = new (std::nothrow) DescriptorPool{.device = &device};
    if (made == nullptr) {
        return Result::OUT_OF_MEMORY;
    }
    // The full description is kept as the limits that Reserve compares against; it has the same
    // fields as the running counts in used.
    made->capacity = desc;
    VkDescriptorPoolCreateInfo info =
        VkStruct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
    info.maxSets = desc.descriptorSetMaxNum;
    info.poolSizeCount = static_cast<std::uint32_t>(sizes.size());
    info.pPoolSizes = sizes.data();
    if (vkCreateDescriptorPool(device.device, &info, nullptr, &made->pool) != VK_SUCCESS) {
        delete made;
        return Result::FAILURE;
    }
    pool = made;
    return Result::SUCCESS;
}

// Every DescriptorSet pointer handed out by this pool dangles afterwards, so callers must allocate
// anew. The GPU must also have finished with the sets, as Vulkan demands for a pool reset.
void ResetDescriptorPool(DescriptorPool& pool) {
    vkResetDescriptorPool(pool.device->device, pool.pool, 0);
    FreeSets(pool);
}

// The counts `instanceNum` sets of the layout's set would add; false when the pool cannot hold them.
bool Reserve(DescriptorPool& pool, const DescriptorSetLayoutInfo& set, std::uint32_t instanceNum) {
    // The new totals are built in a copy and stored only if all of them fit, so a failed
    // reservation leaves the pool's counts alone. For example, 2 sets with a range of 3 textures
    // add 2 to the set count and 6 to the texture count; with 4 textures left, nothing is taken.
    DescriptorPoolDesc wanted = pool.used;
    wanted.descriptorSetMaxNum += instanceNum;
    for (const DescriptorRangeDesc& range : *set.ranges) {
        Counter(wanted, range.descriptorType) += range.descriptorNum * instanceNum;
    }
    DescriptorPoolDesc& capacity = pool.capacity;
    if (wanted.descriptorSetMaxNum > capacity.descriptorSetMaxNum || wanted.samplerMaxNum > capacity.samplerMaxNum ||
        wanted.constantBufferMaxNum > capacity.constantBufferMaxNum || wanted.textureMaxNum > capacity.textureMaxNum ||
        wanted.storageTextureMaxNum > capacity.storageTextureMaxNum || wanted.bufferMaxNum > capacity.bufferMaxNum) {
        return false;
    }
    pool.used = wanted;
    return true;
}

// The counts are reserved for all instances before the first one is made, so a request that cannot
// fit fails without touching Vulkan.
Result AllocateDescriptorSets(DescriptorPool& pool, const PipelineLayout& layout, std::uint32_t setIndex,
                              DescriptorSet** sets, std::uint32_t instanceNum) {
    if (sets == nullptr || setIndex >= layout.sets.size()) {
        NRI_REFUSE(pool.device, "AllocateDescriptorSets: the set index lies outside the layout");
        return Result::INVALID_ARGUMENT;
    }
    // Clearing the array first means that after a failure the entries not made are null. Those
    // made before the failure stay filled in and remain valid until the pool is reset or
    // destroyed.
    std::fill(sets, sets + instanceNum, nullptr);
    const DescriptorSetLayoutInfo& info = layout.sets[setIndex];
    const DescriptorPoolDesc usedBefore = pool.used;
    if (!Reserve(pool, info, instanceNum)) {
        return Result::OUT_OF_MEMORY;  // an exhausted pool is an ordinary outcome, not a refused call
    }
    VkDescriptorSetAllocateInfo allocate =
        VkStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
    allocate.descriptorPool = pool.pool;
    allocate.descriptorSetCount = 1;
    // The set layout is looked up by register space, not by setIndex, because setLayouts also
    // holds the empty layouts for unused numbers.
    allocate.pSetLayouts = &layout.setLayouts[info.registerSpace];
    for (std::uint32_t i = 0; i < instanceNum; ++i) {
        auto* made = new (std::nothrow) DescriptorSet{&pool, VK_NULL_HANDLE, info.registerSpace, info.ranges};
        if (made == nullptr || vkAllocateDescriptorSets(pool.device->device, &allocate, &made->set) != VK_SUCCESS) {
            // Sets made so far stay in the pool's list and are freed with it; the counts are restored only
            // for the ones not made.
            delete made;
            pool.used = usedBefore;
            // If the third of 3 sets fails, i is 2: the counts return to their earlier value and
            // then grow by the 2 sets that exist. This cannot fail, since the larger request
            // fitted from the same starting point.
            Reserve(pool, info, i);
            return Result::OUT_OF_MEMORY;
        }
        // The pool owns the wrapper from here on, and FreeSets deletes it; the caller just borrows
        // the pointer.
        pool.sets.push_back(made);
        sets[i] = made;
    }
    return Result::SUCCESS;
}

// A descriptor records the layout the image will have when the shader reads it, so a barrier must
// bring a storage texture to general and a sampled one to shader-read-only before use.
VkImageLayout ShaderLayoutOf(DescriptorKind kind) {
    return kind == DescriptorKind::STORAGE_TEXTURE ? VK_IMAGE_LAYOUT_GENERAL : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
}

// The Vulkan writes of one update call. Updates of up to kInline descriptors (a PICA draw writes 31) are
// built on the stack; larger ones in vectors.
class DescriptorWrites {
public:
    static constexpr std::uint32_t kInline = 64;

    // One total sizes all three arrays. That is enough, because an update without descriptors adds
    // no write, so neither the writes nor the image or buffer entries can outnumber the
    // descriptors. The arrays must not grow later, since the writes hold pointers into them.
    explicit DescriptorWrites(std::uint32_t total) {
        if (total > kInline) {
            spillWrites_.resize(total);
            spillImages_.resize(total);
            spillBuffers_.resize(total);
            writes_ = spillWrites_.data();
            images_ = spillImages_.data();
            buffers_ = spillBuffers_.data();
        }
    }

    // Checks one range's update and adds its write; the refusal text when the update is unlike the range.
    const char* Add(VkDescriptorSet set, const DescriptorRangeDesc& range, const DescriptorRangeUpdateDesc& update) {
        // A range of 8 with baseDescriptor 6 takes up to 2 descriptors. Testing the base first
        // keeps the subtraction from wrapping. A base of 8 passes with a count of 0, and the early
        // return below then adds nothing.
        if (update.baseDescriptor > range.descriptorNum ||
            update.descriptorNum > range.descriptorNum - update.baseDescriptor ||
            (update.descriptorNum != 0 && update.descriptors == nullptr)) {
            return "UpdateDescriptorRanges: the descriptors lie outside the range";
        }
        if (update.descriptorNum == 0) {
            return nullptr;
        }
        VkDescriptorType type = VK_DESCRIPTOR_TYPE_SAMPLER;
        ToVkDescriptorType(range.descriptorType, type);
        const bool buffer = type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER || type == VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        // Both positions are remembered before the loop, because the write must point at the first
        // entry of this update, not at the next free one.
        VkDescriptorBufferInfo* const firstBuffer = buffers_ + bufferCount_;
        VkDescriptorImageInfo* const firstImage = images_ + imageCount_;
        for (std::uint32_t d = 0; d < update.descriptorNum; ++d) {
            const Descriptor* descriptor = update.descriptors[d];
            // A refusal from inside the loop may leave entries behind that no write points to. The
            // caller then drops the whole object without calling Submit, so they are not used.
            if (descriptor == nullptr) {
                return "UpdateDescriptorRanges: a descriptor is null";
            }
            if (!KindFitsRange(descriptor->kind, range.descriptorType)) {
                return "UpdateDescriptorRanges: the descriptor's kind is unlike its range";
            }
            if (buffer) {
                buffers_[bufferCount_++] = descriptor->bufferInfo;
            } else {
                // Vulkan reads just the fields that matter for the descriptor type: a sampler
                // range ignores the view and layout, and an image range ignores the sampler.
                images_[imageCount_++] = {descriptor->sampler, descriptor->view, ShaderLayoutOf(descriptor->kind)};
            }
        }
        VkWriteDescriptorSet& write = writes_[writeCount_++];
        write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        write.pNext = nullptr;
        write.dstSet = set;
        write.dstBinding = range.baseRegisterIndex;
        // The update fills consecutive array elements of one binding starting here, so base 2 with
        // 3 descriptors changes elements 2, 3 and 4 and leaves the rest as they were.
        write.dstArrayElement = update.baseDescriptor;
        write.descriptorCount = update.descriptorNum;
        write.descriptorType = type;
        write.pImageInfo = buffer ? nullptr : firstImage;
        write.pBufferInfo = buffer ? firstBuffer : nullptr;
        write.pTexelBufferView = nullptr;
        return nullptr;
    }

    // All writes go out in a single Vulkan call. If no update named any descriptor, the count is 0
    // and the call changes nothing.
    void Submit(VkDevice device) const { vkUpdateDescriptorSets(device, writeCount_, writes_, 0, nullptr); }

private:
    // Left uninitialised: only what Add wrote is read.
    VkWriteDescriptorSet inlineWrites_[kInline];
    VkDescriptorImageInfo inlineImages_[kInline];
    VkDescriptorBufferInfo inlineBuffers_[kInline];
    std::vector<VkWriteDescriptorSet> spillWrites_;
    std::vector<VkDescriptorImageInfo> spillImages_;
    std::vector<VkDescriptorBufferInfo> spillBuffers_;
    // These point into the object itself unless the constructor moves them to the vectors, so an
    // instance has to be used where it was built: a copy would still point at the arrays of the
    // first one.
    VkWriteDescriptorSet* writes_ = inlineWrites_;
    VkDescriptorImageInfo* images_ = inlineImages_;
    VkDescriptorBufferInfo* buffers_ = inlineBuffers_;
    std::uint32_t writeCount_ = 0;
    std::uint32_t imageCount_ = 0;
    std::uint32_t bufferCount_ = 0;
};

// Checks every update while building its writes and writes nothing unless all pass, so a refused call
// leaves the set as it was.
void UpdateDescriptorRanges(DescriptorSet& set, std::uint32_t baseRange, std::uint32_t rangeNum,
                            const DescriptorRangeUpdateDesc* updates) {
    Device* device = set.pool->device;
    // updates[r] belongs to range baseRange + r in the order of the layout's description; it is
    // not matched by register number.
    const std::vector<DescriptorRangeDesc>& ranges = *set.ranges;
    if (updates == nullptr || baseRange > ranges.size() || rangeNum > ranges.size() - baseRange) {
        NRI_REFUSE(device, "UpdateDescriptorRanges: the range lies outside the set");
        return;
    }
    // Every update's count is bounded by its range's, so the total is bounded by the layout's.
    std::uint64_t total = 0;
    for (std::uint32_t r = 0; r < rangeNum; ++r) {
        // An update larger than its range is counted here at the range's size. Add refuses it
        // before storing anything, so the total still covers all that gets written.
        total += std::min(updates[r].descriptorNum, ranges[baseRange + r].descriptorNum);
    }
    DescriptorWrites writes(static_cast<std::uint32_t>(std::min<std::uint64_t>(total, UINT32_MAX)));
    for (std::uint32_t r = 0; r < rangeNum; ++r) {
        // Add only gathers writes in memory, so returning here leaves the Vulkan set untouched
        // even when earlier ranges had passed.
        if (const char* refusal = writes.Add(set.set, ranges[baseRange + r], updates[r])) {
            NRI_REFUSE(device, refusal);
            return;
        }
    }
    writes.Submit(device->device);
}

}  // namespace

// These functions have internal linkage, so callers get at them through the table alone. Expected
// order of use is layout, pool, sets, then updates, as each step takes the result of an earlier
// one.
void FillDescriptorSetCalls(CoreInterface& core) {
    core.CreatePipelineLayout = CreatePipelineLayout;
    core.DestroyPipelineLayout = DestroyPipelineLayout;
    core.CreateDescriptorPool = CreateDescriptorPool;
    core.ResetDescriptorPool = ResetDescriptorPool;
    core.DestroyDescriptorPool = DestroyDescriptorPool;
    core.AllocateDescriptorSets = AllocateDescriptorSets;
    core.UpdateDescriptorRanges = UpdateDescriptorRanges;
}

}  // namespace nri
