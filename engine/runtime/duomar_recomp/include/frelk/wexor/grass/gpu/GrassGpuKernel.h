#pragma once
// The device objects the grass compute kernels share the shape of: one descriptor set of storage buffers
// at bindings 0..n-1 with one compute push block, a pool of the two sets (one per slot parity) of each
// invocation, and compute pipelines made from resolved SPIR-V. Each function throws std::runtime_error
// with the component's own message for the failed step; what it created before stays with the caller.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace Frelk::Wexor {

// What a failed step says; each GPU component names its own objects.
struct GrassGpuKernelMessages {
    const char* setLayout = nullptr;
    const char* pool = nullptr;
    const char* sets = nullptr;
    const char* pipelineLayout = nullptr;
    const char* shader = nullptr;
    const char* pipeline = nullptr;
};

// The set layout of `bindings` compute storage buffers and the pipeline layout over it with a push block
// of `pushBytes`; each handle is stored as soon as it exists.
void CreateGrassStorageLayouts(VkDevice device, std::uint32_t bindings, std::uint32_t pushBytes,
                               const GrassGpuKernelMessages& messages, VkDescriptorSetLayout& setLayout,
                               VkPipelineLayout& pipelineLayout);

// A pool holding exactly the two sets of one invocation.
VkDescriptorPool CreateGrassSetPairPool(VkDevice device, std::uint32_t bindings,
                                        const GrassGpuKernelMessages& messages);

// The invocation's two sets, for slot parities 0 and 1.
std::array<VkDescriptorSet, 2> AllocateGrassSetPair(VkDevice device, VkDescriptorPool pool,
                                                    VkDescriptorSetLayout setLayout,
                                                    const GrassGpuKernelMessages& messages);

// Points binding i of `set` at the whole of buffers[i].
void WriteGrassStorageSet(VkDevice device, VkDescriptorSet set, std::span<const VkBuffer> buffers);

// Destroys, at shutdown with the device idle, the pipelines, the pipeline layout, the pools (and so their
// sets) and the set layout, and leaves every handle null and the pool list empty.
void DestroyGrassKernel(VkDevice device, std::span<VkPipeline> pipelines, VkPipelineLayout& pipelineLayout,
                        std::vector<VkDescriptorPool>& pools, VkDescriptorSetLayout& setLayout);

// The compute pipeline of `words` (entry "main") over `layout`; its shader module is gone on return.
VkPipeline CreateGrassComputePipeline(VkDevice device, const std::vector<std::uint32_t>& words, VkPipelineLayout layout,
                                      VkPipelineCache pipelineCache, const GrassGpuKernelMessages& messages);

}  // namespace Frelk::Wexor
