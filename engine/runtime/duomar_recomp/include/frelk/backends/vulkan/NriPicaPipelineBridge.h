#pragma once
// Creates the PICA graphics pipelines through NRI on the renderer's own device and keeps what goes with
// them: the one pipeline layout of every PICA pipeline (set 0 from the descriptor contract, 32 bytes of
// root constants), the NRI pipeline cache, the per-frame descriptor pools of owned draws, the NRI wrappers
// of Vulkan pipelines bound through NRI command buffers, the creation statistics and the creation trace.
//
// CreatePipeline and PreparePipeline may run on preparation workers while the render thread creates too;
// they touch shared state only under the statistics lock or the cache lock, never both at once. Everything
// else belongs to the render thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "frelk/backends/vulkan/NriPicaGraphicsPipelineDesc.h"
#include "frelk/backends/vulkan/NriPicaInterop.h"
#include "frelk/backends/vulkan/NriPicaOwnedDrawDesc.h"

namespace Frelk::RendererDuomar {

// The keys under which the renderer reports them, in this order: initial_cache_bytes, creation_attempts,
// created, owned_reuses, creation_nanoseconds, creation_failures, library_fallbacks, pipeline_tasks,
// pipeline_created, pipeline_completions.
struct NriPicaPipelineStatistics {
    std::uint64_t initialCacheBytes = 0;
    std::uint64_t creationAttempts = 0;
    std::uint64_t created = 0;
    std::uint64_t ownedReuses = 0;
    std::uint64_t creationNanoseconds = 0;
    std::uint64_t creationFailures = 0;
    std::uint64_t libraryFallbacks = 0;
    std::uint64_t pipelineTasks = 0;
    std::uint64_t pipelinesCreated = 0;
    std::uint64_t pipelineCompletions = 0;
};

class PicaPreparationQueue;

// Names one renderer pipeline record's owned pipeline; 0 is never an id.
using NriPicaPipelineId = std::uint64_t;

// Answers of the owned-pipeline requests, polls and completions.
inline constexpr std::uint32_t kNriPicaPipelineReady = 0;
inline constexpr std::uint32_t kNriPicaPipelinePending = 1;
inline constexpr std::uint32_t kNriPicaPipelineFailed = 2;  // or absent

// A pool asks for 11 samplers and 11 textures per set, counted in u32.
inline constexpr std::uint32_t kNriPicaMaxDescriptorSetsPerPool = 0xFFFFFFFFu / 11u;

nri::CompareFunc ToNriCompare(VkCompareOp op);
nri::StencilDesc ToNriStencilDesc(const VkStencilOpState& state);
nri::LogicFunc ToNriLogic(VkLogicOp op);

// KESTROWE_NRI_PIPELINE_TRACE set with a first character '1', read once per process.
bool NriPicaPipelineTraceEnabled();
// 64-bit FNV-1a over the words' little-endian bytes.
std::uint64_t NriPicaTraceProgramHash(std::span<const std::uint32_t> words);

class NriPicaPipelineBridge {
public:
    NriPicaPipelineBridge();
    ~NriPicaPipelineBridge();
    NriPicaPipelineBridge(const NriPicaPipelineBridge&) = delete;
    NriPicaPipelineBridge& operator=(const NriPicaPipelineBridge&) = delete;

    bool Initialize(NriPicaInterop& interop, const NriPicaExecutionConfig& config);
    // Only the first call after Initialize does work; every call answers whether a cache exists.
    bool InitializePipelineCache(std::span<const std::byte> bytes);
    nri::PipelineCache* PipelineCache() const;
    // Meant for moments without creations (start-up, shutdown); empty when there is nothing to store.
    std::vector<std::uint8_t> GetPipelineCacheData() const;

    // Asked before every device creation; false fails the creation as a failing device would. Replaceable
    // so that such a device can be shown; set while no creation runs. Shutdown forgets it.
    using CreationGate = std::function<bool(const NriPicaGraphicsPipelineDesc&)>;
    void SetCreationGate(CreationGate gate);

    // Null when refused or failed; refusals leave the statistics alone.
    nri::Pipeline* CreatePipeline(const NriPicaGraphicsPipelineDesc& desc, NriPicaPipelineFactory factory);
    // Creates the pipeline and destroys it at once, so only the pipeline cache keeps the work.
    bool PreparePipeline(const NriPicaGraphicsPipelineDesc& desc, NriPicaPipelineFactory factory);

    // Binds a Vulkan pipeline on the frame slot's NRI command buffer, wrapping it once.
    bool Bind(std::uint32_t frameSlot, VkPipeline pipeline);
    // Called before the Vulkan pipeline is destroyed.
    void Drop(VkPipeline pipeline);
    std::size_t WrappedPipelineCount() const;

    bool Available() const;
    const std::string& UnavailableReason() const;
    bool DescriptorLayoutOwnedByNri() const;
    bool DescriptorsOwnedByNri() const;
    bool OwnedDrawsEnabled() const;
    NriPicaPipelineStatistics PipelineStatistics() const;

    // Owned pipelines: one NRI pipeline per id, shared by every id whose description is equal, whether the
    // equal description arrives while its creation is in flight or after it finished (the device pipeline
    // pool). All on the render thread; only the creations run on the queue's workers.
    bool CreateOwnedPipeline(NriPicaPipelineId id, const NriPicaGraphicsPipelineDesc& desc,
                             NriPicaPipelineFactory factory);
    std::uint32_t RequestOwnedPipeline(NriPicaPipelineId id, const NriPicaGraphicsPipelineDesc& desc,
                                       NriPicaPipelineFactory factory, PicaPreparationQueue& queue);
    // Never waits.
    std::uint32_t PollOwnedPipeline(NriPicaPipelineId id);
    // Waits for the id's creation, running it here when it has not started.
    std::uint32_t CompleteOwnedPipeline(NriPicaPipelineId id);
    // Completes every creation in flight and discards what they made; failed ids are forgotten.
    void CompleteAllPendingPipelines();
    // Called before the renderer destroys the record that owns the id.
    void DropOwned(NriPicaPipelineId id);
    bool OwnedPipelineReady(NriPicaPipelineId id) const;
    // Whether the id's pipeline blends with a constant factor (its draws set the blend constants).
    bool OwnedPipelineUsesConstantBlend(NriPicaPipelineId id) const;
    std::size_t OwnedPipelineCount() const;
    std::size_t PendingOwnedPipelineCount() const;

    // Owned draws, on the frame slot's NRI command buffer inside an NRI-begun rendering: binds the draw's
    // descriptors, pipeline, root constants, vertex buffers and dynamic state and draws. False at the first
    // step that fails; what was recorded before it stays recorded. Never throws.
    bool BindOwnedDraw(const NriPicaOwnedDrawDesc& draw);
    // Draws the geometry of the preceding BindOwnedDraw again with the draw's pipeline, binding nothing else.
    bool DrawBoundGeometry(const NriPicaOwnedDrawDesc& draw);
    // About the last BindOwnedDraw: whether its bytes went through the frame's upload arena, and how many.
    bool LastDrawUploadsOwnedByNri() const;
    std::uint64_t LastDrawUploadedBytes() const;

    // Completes every creation in flight, then forgets every pipeline wrapper and owned pipeline; layout,
    // cache, descriptors and statistics stay.
    void Reset();
    void Shutdown();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace Frelk::RendererDuomar
