/*
 * Holds what a pass keeps between calls and declares the helpers that configuring and recording
 * share. Buffers and their sets come first, then output variants over them, and recording picks a
 * set by history index, filter step or current variant. The owning handles give their Vulkan
 * objects to retire when dropped. History, query and variant indices are plain members without a
 * lock, so calls on one pass must not overlap.
 */
#pragma once
// The state behind DiffuseGiPass and the steps its operations share: the buffers, sets and output variants
// of one configuration, the placeholder image, the history and the timestamp ring.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "frelk/wexor/gi/DiffuseGiPass.h"
#include "frelk/wexor/gi/plan/PassFrameSchedule.h"
#include "frelk/wexor/gi/temporal/TemporalHistoryState.h"
#include "frelk/wexor/gi/pass/PassHandle.h"

namespace Frelk::Renderer::DiffuseGi {

inline constexpr std::uint32_t kPassTimingSlots = 4;
// Query 0 opens a recording, so at most 31 dispatches are timed.
inline constexpr std::uint32_t kPassTimingQueries = 32;
// The descriptor pool is sized for exactly this many variants, so raising it means recounting the
// pool sizes.
inline constexpr std::uint32_t kPassMaxVariants = 4;

struct PassBufferSlot {
    PassHandle<VkBuffer> buffer;
    PassHandle<VkDeviceMemory> memory;
    // The size asked for, which is also the range bound for storage; allocationSize is what the
    // driver required.
    std::uint64_t size = 0;
    std::uint64_t allocationSize = 0;
};

// One set of output images and the output and upsample sets over it, per colour source (accumulated, filter
// ping, filter pong).
struct PassOutputVariant {
    PassOutputs outputs;
    std::array<VkDescriptorSet, 3> output{};
    // Stays null at a work scale of 1.
    std::array<VkDescriptorSet, 3> upsample{};
};

struct PassTimingSlot {
    PassHandle<VkQueryPool> pool;
    std::array<PassKernel, kPassTimingQueries> kernels{};  // the kernel each query followed
    std::uint32_t queries = 0;
    // Set once a recording has filled the slot, cleared when the slot is reused.
    bool pending = false;
};

struct DiffuseGiPass::Impl {
    PassRetire retire;  // first: every owner below hands its handle to it
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkPhysicalDeviceLimits limits{};
    VkPhysicalDeviceMemoryProperties memory{};
    std::shared_ptr<const DiffuseGiKernels> kernels;
    std::array<PassBufferSlot, kPassResourceCount> buffers;
    PassHandle<VkDescriptorPool> pool;
    VkDescriptorSet gatherSet = VK_NULL_HANDLE;
    VkDescriptorSet packSet = VK_NULL_HANDLE;
    // Picked by historyIndex; the two differ only in swapping the history buffers.
    std::array<VkDescriptorSet, 2> temporalSets{};
    // Null when the filter buffers were not created.
    std::array<VkDescriptorSet, 3> filterSets{};
    std::vector<PassOutputVariant> variants;
    // Index into variants; OutputStep and OutputSet use it unchecked.
    std::uint32_t variant = 0;
    PassHandle<VkImage> placeholderImage;
    PassHandle<VkDeviceMemory> placeholderMemory;
    PassHandle<VkImageView> placeholderView;
    bool placeholderReady = false;  // transitioned to the general layout
    bool initialized = false;
    bool configured = false;
    // Guards RepublishOutputs, which needs the buffers of an earlier Execute.
    bool hasFrame = false;
    PassExtent extent;
    PassSettings settings;
    PassInputLayout inputs;
    PassResourcePlan plan;
    PassParameterLayout parameterLayout;
    TemporalHistoryState history;
    std::uint32_t historyIndex = 0;
    PassFramePlan lastFrame;
    PassStats stats;
    std::string reason = "not initialized";
    bool timing = false;
    bool timingActive = false;
    // Next free query of the current slot, and so its query count when the recording ends.
    std::uint32_t nextQuery = 0;
    std::uint32_t timingSlot = 0;
    std::array<PassTimingSlot, kPassTimingSlots> timingSlots;
    PassKernelTimings timings;

    Impl();
    ~Impl();

    bool KernelsReady() const;
    bool Fail(std::string message, bool counted);
    void Reset();  // the first step of every Initialize
    bool Adopt(const PassDevice& device, std::shared_ptr<const DiffuseGiKernels> kernels);

    // Resources (DiffuseGiPassResources.cpp); the creating steps throw the check's texts.
    std::uint32_t MemoryType(std::uint32_t allowed) const;
    PassHandle<VkDeviceMemory> Allocate(const VkMemoryRequirements& requirements, const char* step);
    void CreateBuffer(PassResourceId id, std::uint64_t bytes);
    void CreatePlaceholder();
    // Drops the variants too, so AddVariant has to follow it.
    void RebuildSets();
    void AddVariant(const PassOutputs& outputs);
    int FindVariant(const PassOutputs& outputs) const;
    void ReleaseResources();
    void DestroyTiming();
    VkDescriptorBufferInfo BufferInfo(PassResourceId id) const;

    // Recording (DiffuseGiPassRecording.cpp).
    const char* RecordingCheck(VkCommandBuffer commandBuffer) const;
    bool HasAccessibility() const;
    void MemoryBarrier(VkCommandBuffer commandBuffer, VkPipelineStageFlags srcStage, VkPipelineStageFlags dstStage,
                       VkAccessFlags srcAccess, VkAccessFlags dstAccess, PassBarrierRecord& record) const;
    void UploadBarrierBefore(VkCommandBuffer commandBuffer, PassBarrierRecord& record) const;
    void UploadBarrierAfter(VkCommandBuffer commandBuffer, PassBarrierRecord& record) const;
    // A null offset means the set has no dynamic uniform.
    void Dispatch(VkCommandBuffer commandBuffer, PassKernel kernel, VkDescriptorSet set, const std::uint32_t* offset,
                  std::uint32_t groupsX, std::uint32_t groupsY, PassBarrierRecord& record);
    void OutputStep(VkCommandBuffer commandBuffer, PassKernel kernel, VkDescriptorSet set, std::uint32_t offset,
                    PassImageState& illuminationState, PassImageState& accessibilityState,
                    const PassOutputAccess& access, PassBarrierRecord& record);
    VkDescriptorSet OutputSet(PassColourSource source) const;
    std::uint32_t OutputOffset() const;
    void BeginTiming(VkCommandBuffer commandBuffer);
    void EndTiming();
};

}  // namespace Frelk::Renderer::DiffuseGi
