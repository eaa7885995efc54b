#pragma once
// The state only the phases of a native PICA draw use, kept over the run by the part NativePicaDrawRecorder:
// the geometry cache of persistent PICA geometry (its GPU copies and the caches built from them) with the
// buffers of evicted entries per frame slot, the surface lighting block each slot last received, the
// camera view shared by consecutive draws, the shadow maps rendered this frame, the draw path's counters
// with the command recording phase that counts into them (NativePicaDrawCommandRecording), the water side
// path (NativePicaDrawWater), the surface lighting and texture phases (NativePicaDrawLighting,
// NativePicaDrawTextures), the geometry and target phases (NativePicaDrawGeometryPhase,
// NativePicaDrawTargetMapping), the targets grass was drawn into this frame and the grass surfaces' state,
// the composition schedule in force with what each publication of a sequence rebuilds, the sequence-draw
// preparation over it (NativePicaSequencePreparation), the scene-records phase over the same state
// (NativePicaDrawSceneRecords), and the draws skipped for guest states.
//
// The part runs the draw submission's steps and phases over this state, places the draws' geometry for
// the GPU and publishes the frames' composition sequences, asking the backend through
// NativePicaDrawSubmissionHost for what they need of it; it releases the geometry cache's buffers. An
// evicted entry's buffers wait on the list of the slot whose frame recorded the eviction, because draws
// recorded earlier in that frame may still read them, and go when that slot starts again; at shutdown and
// when the geometry is dropped whole the GPU is idle and everything goes at once. Render thread only.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "frelk/backends/vulkan/BufferAllocation.h"
#include "frelk/backends/vulkan/NativePicaGrassSurface.h"
#include "frelk/backends/vulkan/NativePicaRenderTarget.h"
#include "frelk/backends/vulkan/NativePicaSurfaceLightingViewCache.h"
#include "frelk/backends/vulkan/PicaGuestStateRefusal.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawCommandRecording.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawGeometryPhase.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawLighting.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawSceneRecords.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawTargetMapping.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawTextures.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawWater.h"
#include "frelk/backends/vulkan/draw/NativePicaGeometryPlacement.h"
#include "frelk/backends/vulkan/draw/NativePicaSequencePreparation.h"
#include "frelk/wexor/shadows/PicaCompositionSchedule.h"
#include "frelk/wexor/shadows/PicaGiInstance.h"
#include "frelk/wexor/shadows/PicaPbrSeamCache.h"
#include "frelk/wexor/shadows/PicaShadowCasterAnchor.h"
#include "frelk/wexor/shadows/VirtualShadowCaster.h"

namespace Frelk::RendererDuomar {
struct PicaShadowCasterCache;
struct PicaSurfaceCalibrationTrace;
struct PicaSurfaceLightingUniforms;
struct PicaTemporalHistory;
}  // namespace Frelk::RendererDuomar

namespace Frelk {

class VulkanReleaseQueue;
class WexorVulkanDiagnostics;
struct NativePicaDrawContext;
struct NativePicaDrawCpuPhases;
struct NativePicaDrawPipeline;
struct NativePicaDrawShaderInputs;
struct NativePicaDrawShaders;

namespace Wexor {
class NriInteropContext;
class PicaAotShaderPack;
class PicaSceneFrame;
struct EffectsSettings;
struct PicaShaderPipelineResult;
}  // namespace Wexor

// What the draw path keeps per persistent PICA geometry (keyed by the geometry's identity): its GPU
// copy and the caches built from it. The vertex buffer holds one copy of the prepared payload per frame
// slot (slot s at s x slotBytes), indices included, so a slot never overwrites bytes the other slot's
// frame may still read; each slot remembers the version and layout last copied into its half, so an
// unchanged geometry is uploaded once per slot. The index buffer stays null while the indices travel
// in the payload.
struct NativePicaGeometryCacheEntry {
    BufferAllocation vertexBuffer;
    BufferAllocation indexBuffer;
    RendererDuomar::PicaPbrSeamCache seamCache;
    std::shared_ptr<RendererDuomar::PicaShadowCasterCache> casterCache;  // made by the caster builder
    RendererDuomar::PicaGiGeometryCache giCache;                         // the world instance's mesh
    std::uint64_t slotBytes = 0;
    std::array<std::uint64_t, 2> contentVersions{};
    std::array<std::uint64_t, 2> layoutHashes{};
    std::uint64_t lastUsedFrame = 0;
};

// What the draw submission did over the run.
struct NativePicaDrawSubmissionCounts {
    std::uint64_t projectedShadowSkips = 0;
    std::uint64_t projectedShadowSkipVertices = 0;
    std::uint64_t phasedDraws = 0;  // draws that went through every phase
    // Texture look-up times, taken only while the diagnostics sink is on.
    double copiedTextureLookupMs = 0.0;             // texture lookups of GPU-produced copies
    double decodedTextureLookupMs = 0.0;            // every other texture lookup
    std::uint64_t sharedSurfaceLightingBlocks = 0;  // surface lighting ranges reused, not copied
    std::uint64_t recordedDraws = 0;                // draws put into the command buffer (per draw, not rectangle)
    std::uint64_t emptyScissorDraws = 0;            // recorded draws left without a rectangle
    std::uint64_t emptyViewportDraws = 0;           // draws whose mapped viewport has no area
    std::uint64_t sceneDepthWritingDraws = 0;
    std::uint64_t unpipelinedDraws = 0;      // draws that reached recording without a pipeline
    std::uint64_t countedDraws = 0;          // draws through the after-draw accounting, outline coverage twice
    std::uint64_t outlineCoverageDraws = 0;  // recorded draws drawn first with an outline coverage pipeline
};

// The last surface lighting block a frame slot's uniform buffer received, so that a run of draws with the
// same lighting uploads it once.
struct SharedSurfaceLightingRange {
    VkBuffer buffer = VK_NULL_HANDLE;
    std::uint32_t frameNumber = 0;
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> bytes;
};

// What the draw submission's steps read of the backend's frame: the effects settings in force and the frame
// start's native-fidelity and temporal-history choices.
struct NativePicaDrawSubmissionFrame {
    const Wexor::EffectsSettings* effects = nullptr;
    bool nativeFidelity = false;
    bool temporalHistory = false;
};

// Whether the directional- and point-shadow lighting passes run (their barrier plans are valid and the
// compiled extension graph holds them); only effect classification asks, once per draw.
struct NativePicaDrawShadowPasses {
    bool directional = false;
    bool point = false;
};

// The frame a geometry is placed in: the slot being recorded and the frame's number, the slot's transient
// geometry arena with the bytes the frame used of it, and the slot's list of buffers released once its
// fence has passed again (an outgrown persistent geometry buffer waits there).
struct NativePicaGeometryPlacementFrame {
    std::uint32_t frameSlot = 0;
    std::uint32_t frameNumber = 0;
    BufferAllocation* vertexArena = nullptr;
    std::uint64_t* vertexBytesUsed = nullptr;
    std::vector<BufferAllocation>* retiredBuffers = nullptr;
};

// The frame a composition sequence is published in: whether one is recorded, its number and slot, whether
// the grass provider plan is valid (the sequence's draw positions are listed for it) and whether the frame
// start wants temporal history (the motion history is prepared for the sequence).
struct NativePicaSequencePublicationFrame {
    bool frameActive = false;
    std::uint32_t frameNumber = 0;
    std::uint32_t frameSlot = 0;
    bool geometryProvider = false;
    bool temporalHistory = false;
};

// What the draw submission's steps ask of the backend: its frame and shadow passes, the shader pack draws are checked
// against, the draw's target with the anchors placed before it, and the pipelines part's shader and
// pipeline phases over the backend's frame and preparation mode.
class NativePicaDrawSubmissionHost {
public:
    virtual ~NativePicaDrawSubmissionHost() = default;
    virtual NativePicaDrawSubmissionFrame DrawSubmissionFrame() const = 0;
    virtual NativePicaDrawShadowPasses DrawShadowPasses() const = 0;
    virtual const Wexor::PicaAotShaderPack& AotShaderPack() const = 0;
    virtual NativePicaRenderTarget& GetOrCreateNativePicaRenderTarget(const RendererDuomar::PicaDrawView& view,
                                                                      std::uint32_t width, std::uint32_t height) = 0;
    virtual void ExecuteNativePicaBeforeDrawAnchors(NativePicaRenderTarget& target,
                                                    const RendererDuomar::PicaDrawView& draw, double& shadowMs,
                                                    double& grassMs) = 0;
    virtual NativePicaDrawShaders ResolveNativePicaDrawShaders(const RendererDuomar::PicaDrawView& view,
                                                               const NativePicaDrawShaderInputs& inputs) = 0;
    virtual void SelectNativePicaDrawPipelineInto(const RendererDuomar::PicaDrawView& view,
                                                  const NativePicaDrawShaders& shaders,
                                                  const NativePicaDrawShaderInputs& inputs,
                                                  std::optional<NativePicaDrawPipeline>& chosen) = 0;
    // The surface-calibration trace's look at one recorded draw (the backend's, which keeps the trace).
    virtual void TraceSurfaceCalibrationDraw(const RendererDuomar::PicaDrawView& view,
                                             const Wexor::PicaShaderPipelineResult& result,
                                             const RendererDuomar::PicaSurfaceLightingUniforms* surfaceUniforms,
                                             bool candidate, bool authoredAppearance, bool isolated, bool perspective,
                                             bool uber) = 0;
    // The frames a geometry placement and a sequence publication work in, and a buffer made on the device
    // (persistent geometry's; throws what the backend's buffer maker throws).
    virtual NativePicaGeometryPlacementFrame GeometryPlacementFrame() = 0;
    virtual NativePicaSequencePublicationFrame SequencePublicationFrame() const = 0;
    virtual BufferAllocation CreateBuffer(VkDeviceSize size, VkBufferUsageFlags usage, VkMemoryPropertyFlags properties,
                                          bool map) = 0;
};

class NativePicaDrawRecorder {
public:
    // The geometry buffers are destroyed on the queue's device; the interop context drops its wrapper of
    // each buffer first. Both outlive the part.
    NativePicaDrawRecorder(VulkanReleaseQueue& releaseQueue, Wexor::NriInteropContext& interop)
        : releaseQueue_(releaseQueue), interop_(interop) {}
    NativePicaDrawRecorder(const NativePicaDrawRecorder&) = delete;
    NativePicaDrawRecorder& operator=(const NativePicaDrawRecorder&) = delete;

    // Forgets the cached geometry `identity` (nothing when it is not cached); its buffers go to the list of
    // `frameSlot`, the slot being recorded.
    void RetireNativePicaGeometry(std::uint64_t identity, std::uint32_t frameSlot);
    // Destroys what the slot of `frame` retired; that slot's fence has signalled.
    void ReleaseRetiredNativePicaGeometryBuffers(std::uint32_t frame);
    // Destroys every cached entry's buffers at once and empties the cache; the GPU must be idle.
    void DestroyNativePicaGeometryBuffers();
    // Destroys what every slot retired at once; the GPU must be idle.
    void DestroyRetiredNativePicaGeometryBuffers();

    // The submission steps' host, the diagnostics they count into, the surface-calibration trace they
    // count skips into, and the motion history and caster scene frame a sequence publication prepares; all
    // outlive the part.
    void Attach(NativePicaDrawSubmissionHost& host, WexorVulkanDiagnostics& diagnostics,
                RendererDuomar::PicaSurfaceCalibrationTrace& surfaceCalibrationTrace,
                RendererDuomar::PicaTemporalHistory& temporalHistory, Wexor::PicaSceneFrame& casterSceneFrame) {
        host_ = &host;
        diagnostics_ = &diagnostics;
        surfaceCalibrationTrace_ = &surfaceCalibrationTrace;
        temporalHistory_ = &temporalHistory;
        casterSceneFrame_ = &casterSceneFrame;
    }

    // Puts a resolved geometry into its persistent slot buffer or the slot's transient geometry arena
    // (shared with the legacy draws' use counter); raises the guest-state refusal "native PICA transient
    // geometry arena exhausted", leaving the arena unchanged, when the transient bytes do not fit
    // (draw/gfx_vulkan_pica_geometry.cpp).
    NativePicaGeometryPlacement PlaceNativePicaGeometry(const Wexor::PicaGeometryResolveResult& result,
                                                        NativePicaDrawCpuPhases* timings = nullptr);

    // The draw submission's steps and phases (draw/gfx_vulkan_pica_draw.cpp), run by the backend's draw
    // entry inside RunPicaDrawEntry. Guest states the path cannot draw raise PicaGuestStateRefusal.
    // A scheduled draw: the entry checks, the projected-shadow skip, then the phases in their order.
    bool SubmitScheduledNativePicaDraw(const RendererDuomar::PicaDrawView& draw);
    // Consumes the draw's schedule entry; a disagreement with the schedule is not the guest's doing and
    // throws a plain error.
    void ConsumeNativePicaDrawSchedule(const RendererDuomar::PicaDrawView& draw);
    void CheckNativePicaDrawEntry(const RendererDuomar::PicaDrawView& draw) const;
    bool SkipsNativeProjectedShadow(const RendererDuomar::PicaDrawView& draw) const;
    void SkipNativeProjectedShadow(const RendererDuomar::PicaDrawView& draw);
    // The anchors before a refused draw's target still run, unless the target cannot be made.
    void RunRefusedNativePicaDrawAnchors(const RendererDuomar::PicaDrawView& draw);
    // Phase 1, effect classification, with the water side path.
    void ClassifyNativePicaDrawEffects(NativePicaDrawContext& context);
    // Phases 2 and 3 are the lighting and texture parts'; after the geometry, the lighting part builds the
    // directional receiver binding.
    // Phase 4: shader pipeline request, resolution and program.
    void RunNativePicaDrawShaderPhase(NativePicaDrawContext& context);
    // Phase 6: the pipeline to bind, exact or uber.
    void RunNativePicaDrawPipelinePhase(NativePicaDrawContext& context);

    // Puts `sequence` in force as the schedule its draws are checked against and rebuilds the per-sequence
    // state: the draw positions (listed only when `listDrawPositions`), the mask-mode surface counts, the
    // prepared shadow casters, and the shadow caster records pruned as of `frame`. Throws, changing
    // nothing, while the schedule in force is unfinished or has the same identity, or when the sequence
    // does not compile. Returns whether the sequence is an empty presentation, which has nothing to anchor,
    // prepare or track.
    bool PublishCompositionSequence(const RendererDuomar::PicaCompositionSequenceView& sequence, bool listDrawPositions,
                                    std::uint64_t frame);
    // Publishes `sequence` in the current frame (throwing outside one), the draw positions listed while the
    // grass provider plan is valid and the sequence is a presentation; a non-empty sequence then has the
    // motion history prepared for it when the frame wants temporal history (a target presented twice in
    // one host frame is reported once) and begins the caster scene frame. The schedule's counts go to the
    // diagnostics either way.
    void PublishCompositionSequence(const RendererDuomar::PicaCompositionSequenceView& sequence);
    // The guard of every native PICA draw entry point: runs the body and answers its result; a guest-state
    // refusal skips the draw instead (true, counted, its message logged once), still consuming the
    // draw's schedule entry when `scheduled` is given and the body had not; any other exception answers
    // false with its message.
    bool RunPicaDrawEntry(const RendererDuomar::PicaCompositionDrawReference* scheduled, std::string* error,
                          const std::function<bool()>& body);
    // The shadow caster record of geometry `key` as drawn by `identity` in draw `drawId` of `frame`, or
    // null when it cannot be told apart.
    RendererDuomar::PicaShadowCasterAnchor* ShadowCasterAnchor(std::uint64_t key,
                                                               const RendererDuomar::PicaTemporalIdentity& identity,
                                                               std::uint64_t drawId, std::uint64_t frame);

    // Persistent geometry by identity, and per frame slot the buffers of entries evicted while that slot's
    // frame was recorded.
    std::unordered_map<std::uint64_t, NativePicaGeometryCacheEntry> nativePicaGeometryCache_;
    std::array<std::vector<BufferAllocation>, 2> retiredGeometryBuffers_;
    std::array<SharedSurfaceLightingRange, 2> sharedSurfaceLighting_{};
    // Shared by consecutive draws with the same camera matrix.
    NativePicaSurfaceLightingViewCache surfaceLightingViewCache_;
    // The (sequence, target) pairs whose directional and point maps were rendered this frame.
    std::set<std::pair<std::uint64_t, NativePicaRenderTargetKey>> renderedDirectionalShadowMaps_;
    std::set<std::pair<std::uint64_t, NativePicaRenderTargetKey>> renderedPointShadowMaps_;
    NativePicaDrawSubmissionCounts picaDrawCounts_;
    // The command recording phase, counting into the counters above.
    NativePicaDrawCommandRecording commandRecording_{picaDrawCounts_};
    // The water side path, over the geometry entries' caches and the camera view above.
    NativePicaDrawWater water_{nativePicaGeometryCache_, surfaceLightingViewCache_};
    // The surface lighting phase, over the camera view and the water side path above.
    NativePicaDrawLighting lighting_{surfaceLightingViewCache_, water_};
    // The targets grass blades were drawn into this frame, and whether any were.
    std::set<NativePicaRenderTargetKey> grassDrawnTargets_;
    bool grassDrawnThisFrame_ = false;
    // The surface counts of the draw path's source mode, emptied at every frame start; the grass geometry
    // and the per-draw memo of grass surface outcomes, kept across frames.
    NativePicaGrassSurfaceCounts sourceSurfaceCounts_;
    Wexor::GrassGeometryRegistry grassGeometryRegistry_{2048};
    Wexor::GrassDrawMemo grassDrawMemo_;
    // The composition schedule in force (a dependency flush renders without guides) and what each
    // publication rebuilds: the draw positions grass preparation reads, the surface counts of its mask
    // mode and the prepared shadow casters, all emptied in place so their buckets survive; the shadow
    // caster records, pruned every 600 frames; the draws skipped for guest states.
    RendererDuomar::PicaCompositionSchedule compositionSchedule_;
    std::unordered_map<std::uint64_t, std::uint64_t> sequenceDrawPositions_;
    std::unordered_map<std::uint64_t, std::uint32_t> maskSurfaceCounts_;
    std::unordered_map<std::uint64_t, RendererDuomar::VirtualShadowCaster> preparedShadowCasters_;
    RendererDuomar::PicaShadowCasterAnchors shadowCasterAnchors_;
    std::uint64_t nextShadowCasterPruneFrame_ = 0;
    NativePicaDrawSkips skippedPicaDraws_;
    // The sequence-draw preparation, over the schedule, draw positions, geometry entries, shadow caster
    // records and prepared casters above.
    NativePicaSequencePreparation sequencePreparation_{compositionSchedule_, sequenceDrawPositions_,
                                                       nativePicaGeometryCache_, shadowCasterAnchors_,
                                                       preparedShadowCasters_};
    // The texture phase, over the draw counters and the schedule above.
    NativePicaDrawTextures textures_{picaDrawCounts_, compositionSchedule_};
    // The geometry, uniform and descriptor phase, over the geometry entries, the shared surface lighting
    // blocks and the counters above; the target and pass phase, over the schedule and that phase.
    NativePicaDrawGeometryPhase geometryPhase_{nativePicaGeometryCache_, sharedSurfaceLighting_, picaDrawCounts_};
    NativePicaDrawTargetMapping targetMapping_{compositionSchedule_, geometryPhase_};
    // The scene-records phase, over the schedule, draw positions, prepared casters, geometry entries,
    // shadow caster records, water part and grass surfaces' state above.
    NativePicaDrawSceneRecords sceneRecords_{compositionSchedule_,   sequenceDrawPositions_,
                                             preparedShadowCasters_, nativePicaGeometryCache_,
                                             shadowCasterAnchors_,   water_,
                                             sourceSurfaceCounts_,   maskSurfaceCounts_,
                                             grassGeometryRegistry_, grassDrawMemo_};

private:
    VulkanReleaseQueue& releaseQueue_;
    Wexor::NriInteropContext& interop_;
    NativePicaDrawSubmissionHost* host_ = nullptr;
    WexorVulkanDiagnostics* diagnostics_ = nullptr;
    RendererDuomar::PicaSurfaceCalibrationTrace* surfaceCalibrationTrace_ = nullptr;
    RendererDuomar::PicaTemporalHistory* temporalHistory_ = nullptr;
    Wexor::PicaSceneFrame* casterSceneFrame_ = nullptr;
};

}  // namespace Frelk
