#pragma once
// The state of the interactive grass pass: its Vulkan objects, the per-frame streaming buffers and
// descriptor sets, the GPU selector and compactor, the placement cache and what the last Prepare readied
// for DrawPrepared. Only the pass and its tests include this.
//
// Per-frame resources exist per frame slot parity so that the CPU writes one slot's while the GPU still
// reads the other's. Several render targets in one frame are several invocations: each takes its own
// descriptor set and its own streaming buffers, so a later target's preparation never rewrites what an
// earlier target's draws read.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "frelk/wexor/grass/cache/GrassStaticPlacementCache.h"
#include "frelk/wexor/grass/gpu/GrassBladeRecords.h"
#include "frelk/wexor/grass/gpu/GrassGpuBuffer.h"
#include "frelk/wexor/grass/gpu/GrassGpuInstanceCompactor.h"
#include "frelk/wexor/grass/gpu/GrassGpuSelector.h"
#include "frelk/wexor/grass/gpu/GrassIndexedTopology.h"
#include "frelk/wexor/grass/gpu/GrassShadowGridPass.h"
#include "frelk/wexor/grass/interaction/GrassInteractionBridge.h"
#include "frelk/wexor/grass/interaction/GrassInteractionField.h"
#include "frelk/wexor/grass/pass/GrassDrawBatch.h"
#include "frelk/wexor/grass/pass/GrassGpuSelectionCheck.h"
#include "frelk/wexor/grass/pass/GrassPreparedPlacement.h"
#include "frelk/wexor/grass/pass/InteractiveGrassPass.h"
#include "frelk/wexor/grass/selection/GrassDrawableClusters.h"
#include "frelk/wexor/grass/selection/GrassMidrangeDraws.h"
#include "frelk/wexor/grass/selection/GrassSelectionKey.h"
#include "frelk/wexor/grass/selection/GrassSelectionWorkers.h"
#include "frelk/wexor/pica_pipeline/PicaSurfaceLightingPass.h"

namespace Frelk::Wexor {

struct GrassRenderTelemetrySnapshot;
enum class GrassRenderStatus : std::uint8_t;

inline constexpr std::uint32_t kGrassAttachmentVariants = 3;  // 1, 7 and 8 colour attachments
inline constexpr std::uint32_t kGrassBladeBindings = 9;
inline constexpr std::uint64_t kGrassStreamingMinimum = 1048576;
inline constexpr std::uint64_t kGrassIndexMinimum = 4096;

// 0 for the colour attachment alone, 2 with the diffuse albedo guide (eight attachments), else 1.
std::uint32_t GrassAttachmentVariant(std::uint8_t attachmentFlags);

struct InteractiveGrassPass::Impl {
    using BufferSlot = GrassGpuBuffer;

    struct DescriptorInvocation {
        VkDescriptorPool pool = VK_NULL_HANDLE;
        VkDescriptorSet set = VK_NULL_HANDLE;
    };
    struct DescriptorFrame {
        std::uint64_t frameId = 0;
        std::uint64_t invocations = 0;
        std::vector<DescriptorInvocation> list;
    };
    // The streaming buffers of one invocation of a frame slot.
    struct StreamingBuffers {
        BufferSlot instances;    // CPU-built instances: vertex binding 0 and binding 2
        BufferSlot environment;  // GrassEnvironmentRecord list, binding 0
        BufferSlot groups;       // mid-range draw ranges, binding 3
        BufferSlot visible;      // visible root list, binding 6
    };
    // What one Prepare leaves for DrawPrepared.
    struct PreparedFrame {
        bool prepared = false;
        VkDescriptorSet set = VK_NULL_HANDLE;
        VkBuffer instances = VK_NULL_HANDLE;
        VkBuffer indirect = VK_NULL_HANDLE;
        std::vector<GrassDrawBatch> batches;
    };

    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkPipelineCache pipelineCache = VK_NULL_HANDLE;
    Renderer::CachedPassShaderCompiler* compiler = nullptr;
    VulkanReleaseQueue* release = nullptr;

    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    std::array<VkDescriptorSet, 2> baseSets{};
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    // [attachment variant][0 explicit depth, 1 raster depth]
    std::array<std::array<VkPipeline, 2>, kGrassAttachmentVariants> pipelines{};
    BufferSlot indexBuffer;
    GrassIndexedTopology topology;
    std::array<std::vector<StreamingBuffers>, 2> streaming;
    std::array<DescriptorFrame, 2> descriptorFrames;
    std::uint64_t lastInvocation = 0;  // of the last AcquireDescriptorSet

    GrassGpuInstanceCompactor compactor;
    GrassGpuSelector selector;
    bool compactorReady = false;
    bool selectorReady = false;
    // Initialised by the frame preparation on the first frame that wants the shadow grid.
    GrassShadowGridPass shadowGrid;
    GrassStaticPlacementCache placements;

    PreparedFrame frame;
    std::string reason = "not initialized";

    // The frame preparation. Lighting pass 0 serves frames without the shadow grid, pass 1 (made for
    // shadowed receivers) frames with it.
    std::array<RendererDuomar::PicaSurfaceLightingPass, 2> lighting;
    GrassInteractionField interaction{64, 1200.0f};
    GrassSelectionCache selectionCache;
    GrassSelectionWorkers selectionWorkers;     // holds the candidate cache; its pool starts on first use
    VkDescriptorSet frameSet = VK_NULL_HANDLE;  // of this frame's invocation, taken at the start of Prepare
    std::uint64_t frameInvocation = 0;

    // Per-frame lists, index-aligned until the unresolved placements are dropped.
    std::vector<GrassEnvironmentRecord> environments;
    std::vector<GrassPreparedPlacement> prepared;
    std::vector<GrassAsyncPlacementRequest> requests;
    std::vector<RendererDuomar::PicaSurfaceLightingRequest> lightingRequests;
    std::vector<std::uint32_t> visibleRoots;
    bool frameShadowGrid = false;

    // The selection's results: they live until the next recomputed selection (the draw batches are
    // frame.batches). The bins and range lists are one placement's scratch; worker outputs are reused.
    GrassSelectionBins bins;
    GrassMidrangeRanges midrangeRanges;
    std::vector<GrassMidrangeDrawRange> midrangeDraws;
    std::vector<GrassWorkerOutput> workerOutputs;
    std::uint64_t selectionGeneration = 0;  // counts recomputed selections; the compactor's visible identity
    std::vector<GrassGpuSelectionSource> gpuSources;
    std::vector<GrassGpuSelectionSlot> gpuSlots;
    GrassGpuSelectionCheck gpuCheck;

    // What makes the static anchor tables: equal lists (byte for byte) and flag mean nothing to rebuild.
    struct ActivePlacement {
        std::uint64_t world = 0;
        std::uint64_t version = 0;
        std::uint64_t anchors = 0;
    };
    static_assert(sizeof(ActivePlacement) == 24);
    std::vector<std::shared_ptr<const GrassWorldPlacement>> activePlacements;
    std::vector<std::uint32_t> firstAnchors;
    std::vector<std::span<const GrassWorldAnchor>> anchorSpans;
    std::uint64_t totalAnchors = 0;
    std::vector<GrassShadowGridPoint> shadowPoints;
    std::vector<GrassShadowGridReference> shadowReferences;
    std::vector<GrassShadowSurface> shadowSurfaces;
    std::vector<ActivePlacement> activeSet;
    bool activeShadowGrid = false;
    std::uint64_t staticGeneration = 0;

    // The wind clock when no visual clock is published.
    std::uint64_t clockSampleId = 0;
    bool clockSampleValid = false;
    std::uint64_t fallbackFrameId = 0;
    bool fallbackFrameValid = false;
    double fallbackSeconds = 0.0;

    struct MotionHistoryRecord {
        std::uint64_t frameId = 0;
        std::array<float, 16> positionToClip{};
        std::array<float, 2> jitter{};
        std::array<float, 3> camera{};
        float windTime = 0.0f;
        std::uint32_t projection = 0;
    };
    std::unordered_map<std::uint64_t, MotionHistoryRecord> motionHistory;

    // Test seam: called inside the guarded part of Prepare, so that a throw reaches its error handling.
    std::function<void()> prepareFaultForTesting;

    // What the selection step reads beyond the frame's lists.
    struct SelectionInputs {
        VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
        const InteractiveGrassSettings& settings;
        std::span<const GrassInteractor> actors;
        const RendererDuomar::PicaResolvedDrawStreamView& drawStream;
        std::uint64_t room = 0;
        std::uint32_t colorTarget = 0;
        std::uint32_t frameSlot = 0;
        std::uint64_t frameId = 0;
        const EffectGeometryProviderPlan& plan;
        const NriDirectionalShadowHistorySnapshot& shadows;
        bool motionVectors = false;
        WexorVulkanGpuProfiler* profiler = nullptr;
    };
    struct SelectionOutcome {
        GrassRenderStatus status{};
        std::uint32_t blades = 0;
        std::uint32_t motionBlades = 0;
    };
    // The second half of Prepare: selection on the CPU or the GPU, the draw batches, the instances, the
    // shadow grid, the uploads and the descriptor set. "drawing" leaves the frame prepared. Throws
    // std::invalid_argument and std::runtime_error, which end the frame with "renderer error".
    SelectionOutcome SelectAndUpload(const SelectionInputs& inputs, GrassRenderTelemetrySnapshot& telemetry);
    // The static anchor of a global root index (below totalAnchors).
    const GrassWorldAnchor& StaticAnchor(std::uint32_t index) const;

    // Drops what ties one frame to the next; the static tables and the placements stay.
    void ResetTemporalState();
    // Drops the per-frame lists and the static anchor tables.
    void ClearFrameState();

    // Keeps `slot` at least `size` bytes: otherwise replaces it with a host-visible, host-coherent,
    // mapped buffer of the next power of two of max(size, minimum) bytes. Throws std::runtime_error.
    void EnsureBuffer(BufferSlot& slot, std::uint64_t size, std::uint32_t usage, std::uint64_t minimum);
    // The descriptor set of the next invocation of (frame slot, frame id); LastInvocation says which.
    VkDescriptorSet AcquireDescriptorSet(std::uint32_t frameSlot, std::uint64_t frameId);
    // The streaming buffers of an invocation of a frame slot, made on first use.
    StreamingBuffers& Streaming(std::uint32_t frameSlot, std::uint64_t invocation);

    void Destroy();

    // Test hook: readies a frame as Prepare would, from CPU-built instances, so that DrawPrepared has
    // something to record. Writes the invocation's environment records and instances, binds the given
    // lighting image at binding 1, the mid-range groups (first root, child count pairs) at binding 3 and
    // the invocation's buffers elsewhere.
    void InstallFrameForTesting(std::uint32_t frameSlot, std::uint64_t frameId,
                                std::span<const GrassEnvironmentRecord> records,
                                std::span<const std::uint32_t> instanceWords, std::span<const GrassDrawBatch> batches,
                                VkImageView lighting, VkSampler sampler,
                                std::span<const std::uint32_t> groupWords = {});
};

}  // namespace Frelk::Wexor
