/*
 * Holds what compute effect passes have in common: format checks, validation of output bindings,
 * creation of NRI objects, dispatch recording and state transitions. A pass calls Begin, then
 * RequireDevice, which fills the function table that the creation and recording methods go
 * through, then CreateLayout ahead of the pipeline and the descriptor pools that depend on it.
 * Creation failures are thrown with the caller's message, while the transition helpers report
 * failure by returning false. Pools belong to the caller and have to be destroyed before the
 * shared objects are.
 */
#include "frelk/wexor/passes/EffectPassKit.h"

#include <array>
#include <exception>
#include <stdexcept>
#include <vector>

#include "frelk/wexor/nri/NriEffectGraphTransientImageArena.h"
#include "frelk/wexor/nri/NriInteropContext.h"

namespace Frelk::Wexor {

namespace {

VkFormatProperties DeviceFormatQuery(VkPhysicalDevice physicalDevice, VkFormat format) {
    VkFormatProperties properties{};
    vkGetPhysicalDeviceFormatProperties(physicalDevice, format, &properties);
    return properties;
}

// Process-wide and unsynchronised, so it should be swapped only while no other thread is checking
// formats.
EffectPassFormatQuery formatQuery = &DeviceFormatQuery;

constexpr std::uint32_t kSampledAndStorage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;

}  // namespace

// Passing null restores the real device query.
void SetEffectPassFormatQueryForTesting(EffectPassFormatQuery query) {
    formatQuery = query != nullptr ? query : &DeviceFormatQuery;
}

// All requested bits must be present, not just one of them, and only optimal tiling is considered.
bool EffectPassFormatHas(VkPhysicalDevice physicalDevice, VkFormat format, VkFormatFeatureFlags features) {
    return (formatQuery(physicalDevice, format).optimalTilingFeatures & features) == features;
}

void RequireEffectPassStorageFormat(VkPhysicalDevice physicalDevice, VkFormat format, bool sampled,
                                    const char* message) {
    const VkFormatFeatureFlags needed =
        VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT |
        (sampled ? VkFormatFeatureFlags{VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT} : VkFormatFeatureFlags{0});
    if (!EffectPassFormatHas(physicalDevice, format, needed)) {
        throw std::runtime_error(message);
    }
}

// Accepts a binding only if it is for the expected resource and format, has its image and both
// views, and can be sampled as well as written as storage.
bool EffectPassOutputBindingHolds(const NriEffectGraphTransientImageBinding& b, EffectResource resource,
                                  VkFormat format) {
    // State is tracked in exactly one way: a single-mip image has one tracker and no array, and a
    // mipped image has an array with one tracker per mip. With mipCount 5, the count must be 5 and
    // stateTracker must be null.
    const bool trackers =
        b.mipCount == 1
            ? b.stateTracker != nullptr && b.mipStateTrackers == nullptr && b.mipStateTrackerCount == 0
            : b.stateTracker == nullptr && b.mipStateTrackers != nullptr && b.mipStateTrackerCount == b.mipCount;
    return resource != EffectResource::None && b.resource == resource && b.texture.image != VK_NULL_HANDLE &&
           b.texture.shaderResourceView != VK_NULL_HANDLE && b.texture.storageView != VK_NULL_HANDLE &&
           b.format == format && b.width != 0 && b.height != 0 && b.mipCount != 0 && b.layerCount != 0 &&
           (b.usage & kSampledAndStorage) == kSampledAndStorage && b.slotIndex != kEffectTransientNoSlot && trackers;
}

// Returns null for an invalid plan, for a resource it does not list and for an entry whose write
// access is still the default value, so callers need just one null check.
const EffectPassOutputBarrier* UsableEffectPassEntry(const EffectPassBarrierPlan& plan, EffectResource resource) {
    const EffectPassOutputBarrier* entry = plan.Valid() ? plan.Find(resource) : nullptr;
    if (entry == nullptr || entry->resource == EffectResource::None || entry->writeAccess == ResourceAccess{}) {
        return nullptr;
    }
    return entry;
}

// The context is kept as a pointer and used by later calls, so it has to outlive this object. It
// is stored even when interop is unavailable and false is returned.
bool EffectPassDeviceObjects::Begin(VkDevice vkDevice, NriInteropContext& interop, std::string& reason) {
    device = vkDevice;
    context = &interop;
    if (!interop.Available()) {
        reason = interop.UnavailableReason();
        return false;
    }
    return true;
}

nri::Device& EffectPassDeviceObjects::RequireDevice(const char* message) {
    const nri::CoreInterface* table = NriInteropAccess::Core(*context);
    nri::Device* nriDevice = NriInteropAccess::Device(*context);
    if (table == nullptr || nriDevice == nullptr) {
        throw std::runtime_error(message);
    }
    // The table is copied into core, and the other methods dereference core without checking it,
    // so this has to succeed before any of them creates or records something.
    core = *table;
    return *nriDevice;
}

// The position in bindings becomes the binding number: the third entry is binding 2 in set 0. The
// shader has to declare its resources in the same order. Zero constantBytes leaves root constants
// out of the layout altogether.
void EffectPassDeviceObjects::CreateLayout(std::span<const nri::DescriptorType> bindings, std::uint32_t constantBytes,
                                           const char* message) {
    std::vector<nri::DescriptorRangeDesc> ranges;
    for (std::uint32_t i = 0; i < bindings.size(); ++i) {
        ranges.push_back({i, 1, bindings[i], nri::Stage::COMPUTE_SHADER});
    }
    const nri::DescriptorSetDesc set{0, ranges.data(), static_cast<std::uint32_t>(ranges.size())};
    const nri::RootConstantDesc constants{0, constantBytes, nri::Stage::COMPUTE_SHADER};
    nri::PipelineLayoutDesc desc;
    desc.rootConstants = constantBytes != 0 ? &constants : nullptr;
    desc.rootConstantNum = constantBytes != 0 ? 1 : 0;
    desc.descriptorSets = &set;
    desc.descriptorSetNum = 1;
    desc.shaderStages = nri::Stage::COMPUTE_SHADER;
    desc.ignoreGlobalSPIRVOffsets = true;
    if (core->CreatePipelineLayout(*NriInteropAccess::Device(*context), desc, layout) != nri::Result::SUCCESS) {
        layout = nullptr;
        throw std::runtime_error(message);
    }
}

// Needs the layout from CreateLayout. Empty SPIR-V counts as a failure and is caught before the
// driver is asked for a pipeline.
void EffectPassDeviceObjects::CreatePipeline(const std::string& source, const char* shaderName, const char* message) {
    const std::vector<std::uint32_t> spirv =
        context->passShaderCompiler.Resolve(source, Renderer::SpirvStage::Compute, shaderName, {});
    nri::ComputePipelineDesc desc;
    desc.pipelineLayout = layout;
    desc.shader.bytecode = spirv.data();
    desc.shader.size = spirv.size() * sizeof(std::uint32_t);
    desc.pipelineCache = NriInteropAccess::PipelineCache(*context);
    if (spirv.empty() ||
        core->CreateComputePipeline(*NriInteropAccess::Device(*context), desc, pipeline) != nri::Result::SUCCESS) {
        pipeline = nullptr;
        throw std::runtime_error(message);
    }
}

void EffectPassDeviceObjects::CreateSampler(bool linear, const char* message) {
    nri::SamplerDesc desc;
    desc.minification = linear ? nri::Filter::LINEAR : nri::Filter::NEAREST;
    desc.magnification = desc.minification;
    desc.mip = nri::Filter::NEAREST;
    desc.u = nri::AddressMode::CLAMP_TO_EDGE;
    desc.v = nri::AddressMode::CLAMP_TO_EDGE;
    desc.w = nri::AddressMode::CLAMP_TO_EDGE;
    // With both limits at zero, sampling stays on the first mip of the view.
    desc.mipMin = 0.0f;
    desc.mipMax = 0.0f;
    if (core->CreateSampler(*NriInteropAccess::Device(*context), desc, sampler) != nri::Result::SUCCESS) {
        sampler = nullptr;
        throw std::runtime_error(message);
    }
}

// The resource counts are per set, so 3 textures and 2 sets reserve 6 texture descriptors. out
// must have room for sets pointers, which are valid only as long as the returned pool. The caller
// owns that pool and gives it back through DestroyPool.
nri::DescriptorPool* EffectPassDeviceObjects::CreatePool(std::uint32_t sets, std::uint32_t textures,
                                                         std::uint32_t storageTextures, std::uint32_t samplers,
                                                         std::uint32_t constantBuffers, nri::DescriptorSet** out,
                                                         const char* poolMessage, const char* allocationMessage) {
    nri::DescriptorPoolDesc desc;
    desc.descriptorSetMaxNum = sets;
    desc.textureMaxNum = textures * sets;
    desc.storageTextureMaxNum = storageTextures * sets;
    desc.samplerMaxNum = samplers * sets;
    desc.constantBufferMaxNum = constantBuffers * sets;
    nri::DescriptorPool* pool = nullptr;
    if (core->CreateDescriptorPool(*NriInteropAccess::Device(*context), desc, pool) != nri::Result::SUCCESS) {
        throw std::runtime_error(poolMessage);
    }
    // From here on the pool exists, so each failure path destroys it before throwing.
    if (core->AllocateDescriptorSets(*pool, *layout, 0, out, sets) != nri::Result::SUCCESS) {
        core->DestroyDescriptorPool(pool);
        throw std::runtime_error(allocationMessage);
    }
    for (std::uint32_t i = 0; i < sets; ++i) {
        if (out[i] == nullptr) {
            core->DestroyDescriptorPool(pool);
            throw std::runtime_error(allocationMessage);
        }
    }
    return pool;
}

// Call this before Destroy. Once Destroy has emptied core, this method merely nulls the pointer
// and the pool itself is not released.
void EffectPassDeviceObjects::DestroyPool(nri::DescriptorPool*& pool) {
    if (core.has_value() && pool != nullptr) {
        core->DestroyDescriptorPool(pool);
    }
    pool = nullptr;
}

// The layout is set before the descriptor set and the constants, which are interpreted through it.
// Width and height are in pixels and the shader's groups are taken to be 8x8, rounded up: 1080
// rows give 135 groups and 1081 give 136.
void EffectPassDeviceObjects::RecordDispatch(nri::CommandBuffer& commandBuffer, nri::DescriptorPool& pool,
                                             nri::DescriptorSet& set, const void* constants,
                                             std::uint32_t constantBytes, std::uint32_t width,
                                             std::uint32_t height) const {
    core->CmdSetDescriptorPool(commandBuffer, pool);
    core->CmdSetPipelineLayout(commandBuffer, nri::BindPoint::COMPUTE, *layout);
    core->CmdSetPipeline(commandBuffer, *pipeline);
    core->CmdSetDescriptorSet(commandBuffer, 0, set);
    if (constantBytes != 0) {
        core->CmdSetRootConstants(commandBuffer, 0, constants, constantBytes);
    }
    core->CmdDispatch(commandBuffer, {(width + 7) / 8, (height + 7) / 8, 1});
}

// Resetting the whole object also drops the device, the context and the function table, so it can
// be called twice, and reuse has to start again from Begin.
void EffectPassDeviceObjects::Destroy() {
    if (core.has_value()) {
        core->DestroyDescriptor(sampler);
        core->DestroyPipeline(pipeline);
        core->DestroyPipelineLayout(layout);
    }
    *this = {};
}

// The tracker is committed only after the barrier was recorded. On failure it still describes the
// state the image is really in, and the execution log gains no entry.
bool RecordEffectPassGraphTransition(NriInteropContext& context, std::uint32_t frameSlot, VkImage image,
                                     ResourceStateTracker& tracker, ResourceAccess access,
                                     EffectPassBarrierExecution& execution) {
    const ResourceTransition transition = tracker.PlanTransition(reinterpret_cast<std::uint64_t>(image), {access, 0});
    if (!NriInteropAccess::CmdTextureBarrier(context, frameSlot, image, transition, 0, 1)) {
        return false;
    }
    execution.RecordGraphTransition(transition);
    tracker.Commit(transition);
    return true;
}

// Records the transitions of up to four outputs in one barrier call; a larger span is refused
// before anything is planned.
bool RecordEffectPassGraphTransitions(NriInteropContext& context, std::uint32_t frameSlot,
                                      std::span<const EffectPassGraphOutput> outputs,
                                      EffectPassBarrierExecution& execution) {
    constexpr std::size_t kMostOutputs = 4;
    if (outputs.size() > kMostOutputs) {
        return false;
    }
    std::array<NriTextureTransitionDesc, kMostOutputs> batch{};
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        batch[i].image = outputs[i].image;
        // All transitions are planned before any is committed, so each output needs its own
        // tracker; a second entry on the same one would be planned from the old state.
        batch[i].transition = outputs[i].tracker->PlanTransition(reinterpret_cast<std::uint64_t>(outputs[i].image),
                                                                 {outputs[i].access, 0});
    }
    if (!NriInteropAccess::CmdTextureBarriers(context, frameSlot, batch.data(),
                                              static_cast<std::uint32_t>(outputs.size()))) {
        return false;
    }
    // Reached only once the whole batch is recorded, so the trackers move on together or not at
    // all.
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        execution.RecordGraphTransition(batch[i].transition);
        outputs[i].tracker->Commit(batch[i].transition);
    }
    return true;
}

}  // namespace Frelk::Wexor
