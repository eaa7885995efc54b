/*
 * Routes what the renderer reports into two places: run-level members, which the inline Set
 * functions overwrite at any time, and the record in open_, which exists between BeginFrame and
 * EndFrame. The inline Record functions test open_ and forward unchanged arguments to a private
 * InFrame counterpart that fills the record. Closed records wait in frames_, where GPU timings
 * that arrive later are matched to them by frame number and from where Flush writes them.
 * Presentation transactions can happen while no frame is open, so they collect in pending counters
 * until a record exists to take them.
 */
#pragma once
// The renderer's opt-in diagnostics: one record per rendered frame plus a few run-level facts, the newest
// frames kept up to a limit and written as one JSON document. Without a configured path every operation
// does nothing, so the renderer calls it unconditionally; callers test Enabled before gathering
// expensive per-draw arguments. Everything runs on the render thread and takes no lock.
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "frelk/backends/vulkan/diagnostics/WexorVulkanFrameDiagnostics.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanGpuTimings.h"

namespace Frelk::Wexor {
// These types appear below only as reference parameters, so a declaration is enough and their
// headers stay out of the includers. A data member of one of them would need its full definition
// here.
struct RendererValidationSnapshot;
struct PicaSceneFrameStats;
struct EffectGeometryProviderExecutionSummary;
struct DisplayEffectExecutionSummary;
struct EffectResourceBindingValidation;
struct EffectPhysicalPlanSummary;
struct EffectTransientAllocationSummary;
}  // namespace Frelk::Wexor

namespace Frelk::RendererDuomar {
// Declared in their own namespace, since a declaration placed in Frelk would name a different type
// and the Record functions would then take the wrong one.
struct PicaCompositionScheduleStats;
struct VirtualShadowPageStatistics;
// The fixed underlying type makes the enum complete without its enumerators, so
// RecordPicaDisplayComposition can take it by value. The definition elsewhere must use the same
// underlying type, or the two declarations conflict.
enum class PicaCompositionDomain : std::uint8_t;
}  // namespace Frelk::RendererDuomar

namespace Frelk {

// A default-constructed configuration is disabled, because its path is empty.
struct WexorVulkanDiagnosticsConfig {
    std::string path;  // empty: disabled
    // A limit of 0 switches the diagnostics off just as an empty path does; it does not mean
    // unlimited.
    std::uint64_t max_frames = 240;
    std::uint64_t flush_interval = 0;  // 0: never periodically

    // WEXOR_VULKAN_DIAGNOSTICS_PATH, _MAX_FRAMES and _FLUSH_INTERVAL; rejected numbers keep the default.
    static WexorVulkanDiagnosticsConfig FromEnvironment();
    // Both conditions are needed: a path of "out.json" with the default limit of 240 is enabled,
    // the same path with a limit of 0 is not, and neither is an empty path with any limit.
    bool Enabled() const { return !path.empty() && max_frames > 0; }
};

// Holds zeros and false until SetVulkanAdapter is called. An adapter_index of 0 is also a valid
// first index, so it does not tell whether an adapter was reported.
struct WexorVulkanAdapterDiagnostics {
    std::uint32_t adapter_count = 0;
    std::uint32_t adapter_index = 0;
    std::uint32_t vendor_id = 0;
    std::uint32_t device_id = 0;
    std::uint32_t graphics_queue_family = 0;
    std::uint32_t present_queue_family = 0;
    std::uint32_t graphics_queue_count = 0;
    std::uint32_t requested_graphics_queue_count = 0;
    std::uint32_t present_queue_index = 0;
    bool async_present_supported = false;
    bool nri_swapchain_queue_eligible = false;
};

// X(name, type): the provider record's fields in order, named by their JSON keys.
#define WEXOR_D3D12_NGX_PROVIDER_FIELDS(X) \
    X(adapter_matched, bool)               \
    X(device_ready, bool)                  \
    X(nri_ready, bool)                     \
    X(dlss_feature_ready, bool)            \
    X(dlss_contract_resources_ready, bool) \
    X(dlss_evaluate_ready, bool)           \
    X(external_memory_ready, bool)         \
    X(shared_fence_ready, bool)            \
    X(zero_copy_interop_ready, bool)       \
    X(vendor_id, std::uint32_t)            \
    X(device_id, std::uint32_t)            \
    X(probe_input_width, std::uint32_t)    \
    X(probe_input_height, std::uint32_t)   \
    X(probe_output_width, std::uint32_t)   \
    X(probe_output_height, std::uint32_t)  \
    X(adapter_name, std::string)           \
    X(detail, std::string)                 \
    X(frame_bridge_ready, bool)            \
    X(frame_dispatch_requested, bool)      \
    X(frame_dispatch_count, std::uint64_t)

// The members come from the field list above, so a row added there adds a member here, at the same
// position. Other code can expand the same list to visit the fields without keeping a second copy
// of their names.
struct WexorD3d12NgxProviderDiagnostics {
// The braces value-initialise whatever type the row gives: a bool starts false, a number 0 and a
// string empty. Without them the bools and integers of a default-initialised record would hold
// indeterminate values.
#define WEXOR_DECLARE_NGX_FIELD(name, type) type name{};
    // The list gives the name first and the type second, and the helper swaps them: X(vendor_id,
    // std::uint32_t) becomes "std::uint32_t vendor_id{};". The helper is undefined right after, so
    // its name does not leak into includers.
    WEXOR_D3D12_NGX_PROVIDER_FIELDS(WEXOR_DECLARE_NGX_FIELD)
#undef WEXOR_DECLARE_NGX_FIELD
};

// Why presentation does or does not go through the NRI swapchain.
enum class WexorVulkanPresentationFallbackReason : std::uint8_t {
    // Also the initial value of fallbackReason_, so it covers a run in which no fallback was ever
    // reported. The written-out numbers keep a reason's value fixed when another one is inserted
    // between them.
    None = 0,
    SurfaceCapabilitiesUnavailable = 1,
    SeparateQueueFamilies = 2,
    NriSwapchainInitFailed = 3,
    NriSwapchainCreateFailed = 4,
};

// The requested and the swapchain size are separate fields, so a record can show that the two
// differ, for example 1920 x 1080 requested against a swapchain of 1280 x 720.
struct WexorVulkanPresentationStateDiagnostics {
    bool settings_applied = false;
    // Carried as a bare number; this header gives its values no names.
    std::uint8_t window_mode = 0;
    std::uint32_t requested_width = 0;
    std::uint32_t requested_height = 0;
    std::uint32_t swapchain_width = 0;
    std::uint32_t swapchain_height = 0;
    // Starts true, the same default as FrameState::vsync.
    bool vsync = true;

    // Compares the fields one by one in declaration order, and a field added later joins the
    // comparison by itself. Two states that differ in settings_applied alone are therefore
    // unequal, even with equal sizes.
    bool operator==(const WexorVulkanPresentationStateDiagnostics&) const = default;
};

// SetNriPipelineStatistics fills this by position. The four fields share one type, so reordering
// them here without changing that function would still compile and would file the numbers under
// the wrong names.
struct WexorVulkanNriPipelineStatistics {
    std::uint64_t initial_cache_bytes = 0;
    std::uint64_t creation_attempts = 0;
    std::uint64_t created = 0;
    std::uint64_t creation_nanoseconds = 0;
};

// A frame's record passes through two holders: open_ while it is being filled, then frames_ once
// closed. Run-level members belong to neither and survive from frame to frame. There is no
// locking, so a call from another thread would race with the render thread on open_ and frames_.
class WexorVulkanDiagnostics {
public:
    // Explicit, so a bare configuration is never silently converted into a diagnostics object.
    explicit WexorVulkanDiagnostics(WexorVulkanDiagnosticsConfig config);

    // Worked out from the current configuration at each call, so a reload that changes the
    // configuration shows in the next answer; a caller that caches the result would miss it.
    bool Enabled() const { return config_.Enabled(); }
    // Refers to the live member: a later reload changes what a kept reference shows.
    const WexorVulkanDiagnosticsConfig& Config() const { return config_; }
    // Adopts the environment's configuration only when it is enabled: a reload never switches the sink off.
    void ReloadFromEnvironment();

    // Replaces the whole record, with no test for an open frame or for Enabled, so the adapter can
    // be reported during device setup, before the first frame. Fields the caller leaves at their
    // defaults overwrite earlier values.
    void SetVulkanAdapter(const WexorVulkanAdapterDiagnostics& adapter) { adapter_ = adapter; }
    // Taken by value, so a caller that no longer needs its record can move the two strings in
    // instead of copying them.
    void SetD3d12NgxProvider(WexorD3d12NgxProviderDiagnostics provider);
    // Reason and detail are replaced together, so a detail never remains from an earlier reason.
    // Reporting None with an empty detail returns both to their initial state.
    void SetVulkanPresentationFallback(WexorVulkanPresentationFallbackReason reason, std::string detail) {
        fallbackReason_ = reason;
        fallbackDetail_ = std::move(detail);
    }
    // Keeps the latest state only; an earlier one is overwritten, not queued.
    void SetPresentationState(const WexorVulkanPresentationStateDiagnostics& state) { presentationState_ = state; }
    // Takes totals, not increments: after calls with 5 and then 7 creation attempts the stored
    // count is 7, not 12.
    void SetNriPipelineStatistics(std::uint64_t initialCacheBytes, std::uint64_t creationAttempts,
                                  std::uint64_t created, std::uint64_t creationNanoseconds) {
        // Positional: the order must follow the member order of WexorVulkanNriPipelineStatistics.
        pipelineStatistics_ = {initialCacheBytes, creationAttempts, created, creationNanoseconds};
    }
    // Counted between frames, into the next frame's presentation counters; needs no open frame.
    void RecordPresentationTransaction(std::uint8_t kind, bool succeeded, bool rolledBack);

    // Must come before the frame's draws are reported: while open_ is empty the inline Record
    // functions return without keeping anything for later.
    void BeginFrame(std::uint64_t frameNumber);
    // Marks the point where the record stops being open and joins the retained ones, so per-draw
    // calls made between it and the next BeginFrame are dropped.
    void EndFrame();
    // Writes the retained (closed) frames; the open frame is never written.
    void Flush() const;
    // Newest first among the retained frames; the open frame is not searched.
    void SetGpuTimings(std::uint64_t frameNumber, const WexorVulkanGpuTimings& timings);
    const WexorVulkanFrameDiagnostics* FindFrame(std::uint64_t frameNumber) const;
    // Exposes the live container, which changes as frames close. In a deque, appending at the back
    // leaves references to existing records valid but invalidates iterators, and a reference dies
    // when its own record is removed.
    const std::deque<WexorVulkanFrameDiagnostics>& Frames() const { return frames_; }
    // Not the same as Enabled: between two frames an enabled object still answers false.
    bool FrameOpen() const { return open_.has_value(); }
    // This and the next accessors, apart from the reason, which is returned by value, refer to
    // live members; copy the result to compare it with a later state.
    const WexorD3d12NgxProviderDiagnostics& D3d12NgxProvider() const { return ngxProvider_; }
    const WexorVulkanAdapterDiagnostics& Adapter() const { return adapter_; }
    WexorVulkanPresentationFallbackReason PresentationFallbackReason() const { return fallbackReason_; }
    // The string is replaced in place by the next SetVulkanPresentationFallback, so a pointer
    // taken from its c_str() must not be kept across that call.
    const std::string& PresentationFallbackDetail() const { return fallbackDetail_; }

    // Draws, shaders and validation.
    void RecordRendererValidation(const Wexor::RendererValidationSnapshot& snapshot);
    // The caller's arguments are evaluated before the test inside runs, so without an open frame
    // only the recording is saved, not the work of computing them.
    void RecordNativePicaDraw(std::uint64_t submissionId, std::uint64_t renderTargetNamespace,
                              std::uint32_t vertexCount, bool indexed, std::uint32_t colorPhysicalAddress,
                              std::uint32_t depthPhysicalAddress, std::uint16_t framebufferWidth,
                              std::uint16_t framebufferHeight, float depthRange, float nearPlane, bool depthTest,
                              bool depthWrite, bool alphaTest, bool alphaToCoverage) {
        // Tests the open record rather than Enabled, because an enabled object between frames has
        // no record to write into either.
        if (open_) {
            // The two physical addresses share a type, as do the two framebuffer sizes, the two
            // floats and the four trailing flags. A swap within one of these groups compiles
            // unnoticed, so the order has to be checked by eye against the counterpart.
            RecordNativePicaDrawInFrame(submissionId, renderTargetNamespace, vertexCount, indexed, colorPhysicalAddress,
                                        depthPhysicalAddress, framebufferWidth, framebufferHeight, depthRange,
                                        nearPlane, depthTest, depthWrite, alphaTest, alphaToCoverage);
        }
    }
    // The timings are passed on by reference, so nothing is copied when no frame is open.
    void RecordNativePicaCpuTimings(const WexorVulkanNativePicaCpuTimings& timings) {
        if (open_) {
            RecordNativePicaCpuTimingsInFrame(timings);
        }
    }
    // Declared without an inline test, as are the other Record functions that have no InFrame
    // counterpart: the call is made even when no frame is open.
    void RecordNativePicaDynamicRendering(bool nriOwnedScope);
    void RecordPicaShaderProfile(bool nativeFidelity);
    void RecordPicaAttachmentContract(std::uint32_t colorAttachments, std::uint32_t auxiliaryOutputMask);
    void RecordPicaPipelinePrewarm(std::uint32_t pipelineCacheEntries, std::uint32_t manifestEntries, bool enabled,
                                   std::uint32_t created, std::uint32_t reused, std::uint32_t skipped);
    // Flags and counts alternate in the list, and bool and std::uint32_t convert to each other
    // implicitly, so even a flag passed in place of a count can compile.
    void RecordPicaShaderSelection(bool canonical, bool instrumentationRequested,
                                   std::uint32_t canonicalShaderCacheEntries,
                                   std::uint32_t instrumentationShaderCacheEntries, bool directFragmentHook,
                                   bool temporalVertexProgram, bool directTemporalVertexProgram,
                                   std::uint32_t outputAudits, std::uint32_t outputContractRejects,
                                   std::uint32_t compatibilityAnalyses, std::uint32_t typedContractRejects) {
        if (open_) {
            RecordPicaShaderSelectionInFrame(canonical, instrumentationRequested, canonicalShaderCacheEntries,
                                             instrumentationShaderCacheEntries, directFragmentHook,
                                             temporalVertexProgram, directTemporalVertexProgram, outputAudits,
                                             outputContractRejects, compatibilityAnalyses, typedContractRejects);
        }
    }

    // NRI ownership of the draw path and its resources.
    void RecordNriPicaGlobalBarriers(std::uint32_t barriers);
    // A false bound is forwarded too: the branch asks whether a frame is open, not whether the
    // bind succeeded, so failed binds also reach the counterpart.
    void RecordNriPicaPipelineBind(bool bound) {
        if (open_) {
            RecordNriPicaPipelineBindInFrame(bound);
        }
    }
    void RecordNriPicaShaderContract(bool applied, bool descriptorLayoutOwned);
    // Call it for pipelines that are not owned as well; the flag tells the two cases apart.
    void RecordNriPicaOwnedPipeline(bool owned) {
        if (open_) {
            RecordNriPicaOwnedPipelineInFrame(owned);
        }
    }
    // The ownership flags are separate, so a draw may be owned while its uploads are not. The byte
    // count is forwarded whatever the flags say, which leaves it to the counterpart to decide how
    // the bytes are counted.
    void RecordNriPicaOwnedDraw(bool owned, bool descriptorsOwned, bool uploadsOwned, std::uint64_t uploadBytes) {
        if (open_) {
            RecordNriPicaOwnedDrawInFrame(owned, descriptorsOwned, uploadsOwned, uploadBytes);
        }
    }
    void RecordNriPicaTextureUpload(bool owned, std::uint64_t bytes);
    void RecordNriPicaTextureImage(bool owned);
    void RecordNriPicaDisplayImage(bool owned);
    void RecordNriPicaRenderTarget(bool owned, std::uint32_t imageCount);
    void RecordNriPicaRenderTargetInitialization(bool owned, std::uint32_t imageCount, std::uint32_t barriers);
    void RecordNriPicaDisplayCopy(bool owned, std::uint32_t barriers);
    void RecordNriPicaMemoryFillClear(bool shadowClear, bool attachmentClear, std::uint32_t barriers);

    // Composition, scene frame, transfers and resolution.
    void RecordPicaCompositionSchedule(const RendererDuomar::PicaCompositionScheduleStats& stats);
    // Meant for both outcomes: a draw that did not consume the schedule is reported with false
    // rather than left out.
    void RecordPicaCompositionScheduleDraw(bool consumed) {
        if (open_) {
            RecordPicaCompositionScheduleDrawInFrame(consumed);
        }
    }
    void RecordPicaDisplayComposition(RendererDuomar::PicaCompositionDomain domain, bool sceneResolved);
    void RecordPicaSceneFrame(const Wexor::PicaSceneFrameStats& stats);
    void RecordDisplayTransfer(bool scanout, std::uint32_t spatialAntiAliasingMode, std::uint32_t msaaSamples);
    void RecordMemoryFill();
    void RecordOverlay();
    void RecordRenderResolution(float internalResolutionScale, std::uint32_t outputWidth, std::uint32_t outputHeight,
                                std::uint32_t internalTargetWidth, std::uint32_t internalTargetHeight);

    // Effect graph.
    void RecordEffectGraph(std::uint32_t passes, std::uint32_t resources, std::uint32_t declaredBindings,
                           std::uint32_t declaredBarriers);
    void RecordEffectGraphGuideImageBarriers(std::uint32_t barriers);
    void RecordEffectGraphInternalImageTransitions(std::uint32_t declared, std::uint32_t executed,
                                                   std::uint32_t providerDeclared, std::uint32_t providerExecuted);
    void RecordEffectGeometryProvider(const Wexor::EffectGeometryProviderExecutionSummary& summary);
    void RecordDisplayEffectGraphExecution(const Wexor::DisplayEffectExecutionSummary& summary);
    void RecordDisplayEffectGraphBindings(const Wexor::EffectResourceBindingValidation& reads, bool bindingFallback);
    void RecordDisplayEffectPhysicalPlan(const Wexor::EffectPhysicalPlanSummary& summary);
    void RecordEffectTransientImageArena(const Wexor::EffectTransientAllocationSummary& summary, bool configured,
                                         std::uint32_t allocatedSlots, bool reusedConfiguration);

    // Shadows.
    void RecordNriDirectionalShadow(std::uint32_t casters, bool nativeLight, std::uint32_t alphaCasterDraws);
    void RecordNriDirectionalShadowAttempt(std::uint32_t queuedCasters, std::uint32_t queuedNativeLights,
                                           std::uint32_t executionStage);
    void RecordNriDirectionalShadowLightSelection(std::uint32_t candidates, std::uint32_t clusters,
                                                  float geometryWeight, float directionX, float directionY,
                                                  float directionZ);
    void RecordNriVirtualShadowPages(const RendererDuomar::VirtualShadowPageStatistics& statistics,
                                     std::uint32_t updatedPages, std::uint64_t atlasBytes);
    // The direction is a reference to an array of exactly three floats: a pointer or an array of
    // another length does not compile, unlike the three loose floats of
    // RecordNriDirectionalShadowLightSelection.
    void RecordNriVirtualShadowKeyframes(std::uint32_t displayedLayouts, float weight, std::uint32_t constructionPages,
                                         std::uint32_t constructionBudget, bool cut, bool rotation,
                                         const float (&direction)[3], float lagDegrees, bool unboundedConstruction);
    // The conditions are independent flags instead of one reason code, so several can hold for the
    // same draw. All seven are bools, so the argument order is the one thing that keeps them
    // apart.
    void RecordNriDirectionalShadowReceiver(bool eligible, bool lightingAvailable, bool lightingEnabled,
                                            bool ambientOnly, bool directUnmatched, bool directMatched,
                                            bool historyBound) {
        if (open_) {
            RecordNriDirectionalShadowReceiverInFrame(eligible, lightingAvailable, lightingEnabled, ambientOnly,
                                                      directUnmatched, directMatched, historyBound);
        }
    }
    void RecordNriDirectionalShadowGraphTransitions(std::uint32_t declared, std::uint32_t executed);
    void RecordNriDirectionalShadowSchedule(bool authorized, bool duplicate, bool surfaceEnd);
    void RecordNriDirectionalShadowPreparation(bool caster, bool transient);
    void RecordNriDirectionalShadowPreparedAlpha(bool accepted);
    void RecordNriDirectionalShadowPreparedReuse();
    void RecordNriDirectionalShadowPreparedMap(bool beforeOpaque);
    void RecordNriPointShadowMap(bool rendered, std::uint32_t candidateLights, std::uint32_t lights,
                                 std::uint32_t renderedLights, std::uint32_t casterDraws,
                                 std::uint32_t alphaCasterDraws);
    // A draw without the point shadow map bound is reported with false, so bound and unbound draws
    // can be told apart.
    void RecordNriPointShadowReceiver(bool bound) {
        if (open_) {
            RecordNriPointShadowReceiverInFrame(bound);
        }
    }

    // Ambient occlusion, Hi-Z and reflections.
    void RecordAmbientOcclusionPass(bool outputNriOwned, bool normalGuide);
    void RecordAmbientOcclusionAmbientGuideDraw(bool rgbGuide);
    void RecordAmbientOcclusionAmbientComposite();
    void RecordHiZPass(std::uint32_t mipCount, std::uint32_t depthConvention, bool outputOwned, bool computeOwned,
                       bool barriersOwned);
    void RecordHiZReflection(bool filtered, std::uint32_t debugView, bool wrapped, bool outputsOwned, bool computeOwned,
                             bool barriersOwned);
    void RecordReflectionMaterialDraw(bool calibrated, bool profiled, bool noSpecularTev, bool unsupported);
    void RecordReflectionTextureUsage(std::uint64_t textureHash, std::uint16_t width, std::uint16_t height,
                                      std::uint8_t mapperSlot, bool profiled, std::uint32_t ruleId,
                                      std::uint8_t profile, float reflectivity, float roughness);
    void RecordLinearWorkingColor(bool sourceSrgb, bool outputOwned, bool computeOwned, bool barriersOwned);
    void RecordFidelityFxSssr(bool wrapped, bool outputOwned, bool historyValid, bool linearInput);
    // The string is built by the caller before the call, possibly with an allocation, even if
    // nothing will be recorded; this is a case for testing Enabled first.
    void RecordFidelityFxSssrFallback(std::string reason);
    void RecordReflectionIbl(bool profileUpdate, bool picaDerived, std::uint32_t environmentMipCount,
                             bool environmentOwned, bool brdfOwned, bool computeOwned, bool barriersOwned);
    void RecordReflectionMaterialResolve(bool outputOwned, bool computeOwned, bool barriersOwned);

    // Anti-aliasing, temporal passes and upscalers.
    void RecordSmaa1x(bool outputsOwned, bool lookupsOwned, bool computeOwned, bool barriersOwned,
                      bool lookupUploadOwned);
    void RecordTemporalHistory(bool valid, bool cameraCut, std::uint32_t resetReason);
    void RecordMotionVectors(bool ran, bool historyValid, bool wrapped, bool outputsOwned, bool computeOwned,
                             bool barriersOwned);
    void RecordTemporalAa(bool ran, bool historyValid, bool wrapped, bool historyOwned, bool computeOwned,
                          bool barriersOwned);
    void RecordSceneCompositePass(bool outputOwned, bool computeOwned, bool barriersOwned);
    void RecordMxaoTemporal(bool ran, bool historyValid);
    void RecordBeforeUiAntiAliasing(bool applied, bool unavailable);
    void RecordNisUpscale(bool dispatched, std::uint32_t inputWidth, std::uint32_t inputHeight,
                          std::uint32_t outputWidth, std::uint32_t outputHeight);
    void RecordFsrUpscale(bool dispatched, bool historyReset, std::uint32_t inputWidth, std::uint32_t inputHeight,
                          std::uint32_t outputWidth, std::uint32_t outputHeight);
    void RecordDlssUpscale(bool dispatched, bool historyReset, std::uint32_t inputWidth, std::uint32_t inputHeight,
                           std::uint32_t outputWidth, std::uint32_t outputHeight);
    void RecordUpscalerGuides(bool resampled, std::uint32_t guideWidth, std::uint32_t guideHeight);
    // Also updates three run-level provider fields without an open frame.
    void RecordD3d12NgxFrame(bool requested, bool contractReady, bool prepared, bool splitSubmitted, bool queued,
                             bool outputAcquired, std::uint64_t dispatchCount);
    void RecordUpscalerOutputOwnership(bool upscalerRan, bool outputOwned, bool barriersOwned);

    // Temporal draws, guides and motion.
    void RecordTemporalCorrespondence(std::uint32_t matchReason, std::uint32_t motionProvenance) {
        if (open_) {
            RecordTemporalCorrespondenceInFrame(matchReason, motionProvenance);
        }
    }
    // The four properties are passed as they are, with no check that they exclude each other; a
    // draw may set several of them or none.
    void RecordTemporalDraw(bool rigid, bool exact, bool deformed, bool repeatedIdentity) {
        if (open_) {
            RecordTemporalDrawInFrame(rigid, exact, deformed, repeatedIdentity);
        }
    }
    void RecordReactiveWorldDraw();
    void RecordGrassMotion(std::uint32_t blades);
    void RecordNormalGuideDraw(bool typed, bool aoReliefApplied);
    // An untextured relief draw is reported with false instead of being skipped.
    void RecordAoReliefDraw(bool textured) {
        if (open_) {
            RecordAoReliefDrawInFrame(textured);
        }
    }

    // UI, scanout and swapchain.
    void RecordToonDraw(bool materialToon) {
        if (open_) {
            RecordToonDrawInFrame(materialToon);
        }
    }
    void RecordOutlineOcclusionDraw();
    void RecordSceneBeforeUi(bool snapshot, bool transfer);
    void RecordNativeUiOverlay();
    void RecordWholeTargetUiDraw(bool screenContent);
    void RecordOwnPictureDraw(std::uint32_t barRectangles);
    void RecordPictureOverlayDraw();
    void RecordNriScanout(bool nriOwned, bool pipelineOwned, bool descriptorsOwned, bool scopeOwned);
    void RecordLinearScanout(bool srgbEncode);
    void RecordNriSwapchainAcquire(bool acquired, std::uint32_t imageCount, bool synchronizationOwned,
                                   bool presentWorkerBypassed);
    void RecordNriSwapchainPresent(bool presented);

private:
    // The per-draw operations, past their inline test for an open frame: a run without diagnostics pays one
    // branch per call.
    void RecordPicaCompositionScheduleDrawInFrame(bool consumed);
    // Requires open_ to hold a record, as the other InFrame functions do; the inline wrapper of
    // the same name establishes that. A new caller must make the same test first, since
    // dereferencing an empty optional is undefined behaviour.
    void RecordPicaShaderSelectionInFrame(bool canonical, bool instrumentationRequested,
                                          std::uint32_t canonicalShaderCacheEntries,
                                          std::uint32_t instrumentationShaderCacheEntries, bool directFragmentHook,
                                          bool temporalVertexProgram, bool directTemporalVertexProgram,
                                          std::uint32_t outputAudits, std::uint32_t outputContractRejects,
                                          std::uint32_t compatibilityAnalyses, std::uint32_t typedContractRejects);
    void RecordToonDrawInFrame(bool materialToon);
    void RecordNriPointShadowReceiverInFrame(bool bound);
    void RecordNriDirectionalShadowReceiverInFrame(bool eligible, bool lightingAvailable, bool lightingEnabled,
                                                   bool ambientOnly, bool directUnmatched, bool directMatched,
                                                   bool historyBound);
    void RecordTemporalCorrespondenceInFrame(std::uint32_t matchReason, std::uint32_t motionProvenance);
    void RecordTemporalDrawInFrame(bool rigid, bool exact, bool deformed, bool repeatedIdentity);
    void RecordAoReliefDrawInFrame(bool textured);
    void RecordNriPicaPipelineBindInFrame(bool bound);
    void RecordNriPicaOwnedPipelineInFrame(bool owned);
    void RecordNriPicaOwnedDrawInFrame(bool owned, bool descriptorsOwned, bool uploadsOwned, std::uint64_t uploadBytes);
    // Repeats the parameter list of RecordNativePicaDraw; a parameter added to one has to be added
    // to the other and to the forwarding call between them.
    void RecordNativePicaDrawInFrame(std::uint64_t submissionId, std::uint64_t renderTargetNamespace,
                                     std::uint32_t vertexCount, bool indexed, std::uint32_t colorPhysicalAddress,
                                     std::uint32_t depthPhysicalAddress, std::uint16_t framebufferWidth,
                                     std::uint16_t framebufferHeight, float depthRange, float nearPlane, bool depthTest,
                                     bool depthWrite, bool alphaTest, bool alphaToCoverage);
    void RecordNativePicaCpuTimingsInFrame(const WexorVulkanNativePicaCpuTimings& timings);
    // Turns the optional into a pointer, so an out-of-line Record function can fetch the record
    // and test for an open frame in one step. The pointer refers to storage inside open_ and must
    // not be kept past the end of the frame.
    WexorVulkanFrameDiagnostics* Open() { return open_ ? &*open_ : nullptr; }

    // Not const, because ReloadFromEnvironment may replace it during the run.
    WexorVulkanDiagnosticsConfig config_;
    // A deque, since records enter at one end and the oldest leave at the other: with the default
    // limit of 240, the 241st closed frame leaves frames 2 to 241.
    std::deque<WexorVulkanFrameDiagnostics> frames_;
    // Kept apart from frames_, so a flush in the middle of a frame cannot pick up a half-filled
    // record. Being empty is what marks the time between frames; there is no separate flag to keep
    // in step.
    std::optional<WexorVulkanFrameDiagnostics> open_;
    // From the steady clock, so a change of the system time during a frame cannot distort a
    // duration measured from it. The initial value is the clock's epoch, not a real opening time,
    // so it means something only once a frame has been opened.
    std::chrono::steady_clock::time_point openedAt_{};
    WexorVulkanAdapterDiagnostics adapter_;
    WexorVulkanNriPipelineStatistics pipelineStatistics_;
    // Has two writers: SetD3d12NgxProvider, and RecordD3d12NgxFrame for the three fields it keeps
    // current during the run.
    WexorD3d12NgxProviderDiagnostics ngxProvider_;
    WexorVulkanPresentationFallbackReason fallbackReason_ = WexorVulkanPresentationFallbackReason::None;
    std::string fallbackDetail_;
    WexorVulkanPresentationStateDiagnostics presentationState_;
    // These three counters hold transactions until a frame can take them: a count of 2 reached
    // between frames 10 and 11 belongs to frame 11. They have to return to zero when handed over,
    // or frame 12 would report the same transactions again.
    std::uint32_t pendingApplies_ = 0;
    std::uint32_t pendingRollbacks_ = 0;
    std::uint32_t pendingApplyFailures_ = 0;
    // Matters only with a nonzero flush_interval, as 0 means there are no periodic writes to count
    // towards.
    std::uint64_t framesSinceWrite_ = 0;
    // Mutable because Flush is const, yet has to remember across calls that a failed write was
    // already reported.
    mutable bool warnedWriteFailure_ = false;
};

}  // namespace Frelk
