#pragma once
// What the colour-chain compute passes share: the device objects every one of them builds the same way
// (format check, layout from a binding list, pipeline through the pass-shader compiler, clamp-to-edge
// sampler), the output binding contract, and the destruction of those objects in one order. The helpers
// throw the message the pass hands them, so a pass's Initialize and Configure turn every failure into its
// reason inside one try block. Render thread only.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "frelk/wexor/effects/EffectPassBarrierPlan.h"
#include "frelk/wexor/effects/EffectResource.h"
#include "frelk/wexor/nri/ResourceState.h"
#include "platform/nri/NRI.h"

namespace Frelk::Wexor {

class NriInteropContext;
struct NriEffectGraphTransientImageBinding;

// The optimal-tiling features of a format; tests swap the device's answer for their own.
using EffectPassFormatQuery = VkFormatProperties (*)(VkPhysicalDevice, VkFormat);
// Null restores the device's own query.
void SetEffectPassFormatQueryForTesting(EffectPassFormatQuery query);

// Whether the format offers every one of `features` with optimal tiling (through the query above).
bool EffectPassFormatHas(VkPhysicalDevice physicalDevice, VkFormat format, VkFormatFeatureFlags features);

// Throws `message` unless the format is a storage image (and a sampled one when asked) with optimal tiling.
void RequireEffectPassStorageFormat(VkPhysicalDevice physicalDevice, VkFormat format, bool sampled,
                                    const char* message);

// The Configure contract of a pass output: the pass's resource and format, both views, a non-zero extent,
// sampled and storage usage, a slot, and trackers that match the mip count.
bool EffectPassOutputBindingHolds(const NriEffectGraphTransientImageBinding& binding, EffectResource resource,
                                  VkFormat format);

// The usable plan entry of `resource`, or null.
const EffectPassOutputBarrier* UsableEffectPassEntry(const EffectPassBarrierPlan& plan, EffectResource resource);

// The device objects one pass records with, and the fields every pass reports through.
struct EffectPassDeviceObjects {
    VkDevice device = VK_NULL_HANDLE;
    NriInteropContext* context = nullptr;
    // A copy: the context clears its table when it shuts down, and the pass may be shut down after.
    std::optional<nri::CoreInterface> core;
    nri::PipelineLayout* layout = nullptr;
    nri::Pipeline* pipeline = nullptr;
    nri::Descriptor* sampler = nullptr;

    // Stores the device and context and answers the context's availability (its reason into `reason`).
    bool Begin(VkDevice vkDevice, NriInteropContext& interop, std::string& reason);
    // Takes the NRI device and core of the context; throws `message` when either is missing.
    nri::Device& RequireDevice(const char* message);
    // One range per binding in binding order, compute stage only, root constants when `constantBytes` is
    // not 0, the GLSL binding numbers used unchanged.
    void CreateLayout(std::span<const nri::DescriptorType> bindings, std::uint32_t constantBytes, const char* message);
    // Resolves the compute shader through the context's pass-shader compiler (its failure text becomes the
    // reason) and creates the pipeline with the lent pipeline cache.
    void CreatePipeline(const std::string& source, const char* shaderName, const char* message);
    // Clamp-to-edge on every axis, no anisotropy or comparison, level 0 only; nearest unless `linear`.
    void CreateSampler(bool linear, const char* message);
    // Creates a pool holding `sets` sets of `layout`'s set 0 and allocates them into `out`.
    nri::DescriptorPool* CreatePool(std::uint32_t sets, std::uint32_t textures, std::uint32_t storageTextures,
                                    std::uint32_t samplers, std::uint32_t constantBuffers, nri::DescriptorSet** out,
                                    const char* poolMessage, const char* allocationMessage);
    void DestroyPool(nri::DescriptorPool*& pool);
    // Records the pass's one compute stage: pool, layout, pipeline, set 0, the push block (none when
    // `constantBytes` is 0) and one dispatch of 8 x 8 groups over the extent.
    void RecordDispatch(nri::CommandBuffer& commandBuffer, nri::DescriptorPool& pool, nri::DescriptorSet& set,
                        const void* constants, std::uint32_t constantBytes, std::uint32_t width,
                        std::uint32_t height) const;
    // Destroys sampler, pipeline and layout in that order (pools and buffers go first, by the pass).
    void Destroy();
};

// Records one barrier moving `image` to `access` on its tracker; counts and commits it when recorded.
bool RecordEffectPassGraphTransition(NriInteropContext& context, std::uint32_t frameSlot, VkImage image,
                                     ResourceStateTracker& tracker, ResourceAccess access,
                                     EffectPassBarrierExecution& execution);

// One graph output of a pass that moves several images in one barrier batch.
struct EffectPassGraphOutput {
    VkImage image = VK_NULL_HANDLE;
    ResourceStateTracker* tracker = nullptr;
    ResourceAccess access{};
};

// Records one batch moving every output to its access; counts and commits all of them only when the batch
// was recorded, so the trackers always say what the command buffer holds.
bool RecordEffectPassGraphTransitions(NriInteropContext& context, std::uint32_t frameSlot,
                                      std::span<const EffectPassGraphOutput> outputs,
                                      EffectPassBarrierExecution& execution);

}  // namespace Frelk::Wexor
