#pragma once
// The native PICA display side's state: the display images (display transfer outputs, the scene snapshots
// kept from before the UI was drawn and their display-sized copies), the images replaced while a frame was
// recorded, which target each output shows, the transfers that found no target or were skipped, the
// scanout's presentation flags and last transfers, the causes of dropped display passes already logged,
// what the scene-effect passes keep across frames, and the offscreen canvas of a copy's scene composition.
//
// The part carries out the display transfers (the host ends the open passes and runs the work at the
// target's end) and, over the frame the backend fills, the display graph call: it plans the call, prepares
// its transient images, records the steps every phase shares, the scene passes, the anti-aliasing and
// upscaling, the picture's finish and the scanout or the copy's composition, with the passes the backend
// attaches once, publishes the GI status and withdraws a failed upscaler, and makes (through
// the NRI display image owner, or with their own memory through the host), keeps and releases the display
// images and the effect outputs' scene-surface publications. A release forgets the image in the display copy
// pass, the backend's resource state tracker and, for an image with its own memory, the NRI interop context,
// then hands the handles to the NRI owner or destroys them at once through the release queue: the caller has
// made sure the GPU no longer uses the image. A replaced image a recorded frame may still read waits on that
// frame slot's retire list until the slot starts again. Render thread only.
#include <vulkan/vulkan.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "frelk/backends/vulkan/NativePicaDeviceImages.h"
#include "frelk/backends/vulkan/NativePicaImageCapture.h"
#include "frelk/backends/vulkan/NativePicaFrameEffectCache.h"
#include "frelk/backends/vulkan/NativePicaRenderTarget.h"
#include "frelk/backends/vulkan/PicaGuestStateRefusal.h"
#include "frelk/backends/vulkan/PicaWaterRippleField.h"
#include "frelk/backends/vulkan/SceneSurfaceRegistry.h"
#include "frelk/interfaces/PicaRenderTypes.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/effects/DisplayEffectPlanMemo.h"

namespace Frelk {

struct GpuTextureCopySourceImport;
struct NativePicaDisplayFrame;
struct NativePicaDisplayImage;
class NativePicaTargets;
struct TextureRecord;
class VulkanReleaseQueue;
class WexorVulkanDiagnostics;
class WexorVulkanGpuProfiler;
struct NativePicaDisplayGraphCall;
struct NativePicaScanoutInputs;

namespace RendererDuomar {
class PicaCompositionSchedule;
class SlowStepTrace;
}  // namespace RendererDuomar

namespace Wexor {
class AmbientOcclusionPass;
class BrixelizerGiPass;
class BrixelizerScene;
class CacaoPass;
class FidelityFxSssrPass;
class GraphicsSettingsRuntime;
class HiZDepthPyramidPass;
class HiZReflectionPass;
class LinearSceneColorPass;
class MotionVectorPass;
class MxaoPass;
class NativeSceneView;
class NativeUiOverlayPass;
class NriEffectGraphTransientImageArena;
class NriPicaDisplayCopyPass;
class NriPicaScanoutPass;
class NriPicaTextureImageOwner;
class NriUpscalerPass;
class PicaSceneFrame;
class ReflectionIblPass;
class ReflectionMaterialResolvePass;
class ResourceStateTracker;
class SceneCompositePass;
class ScreenSpaceGiProvider;
class TemporalHistoryManager;
class ScriptedUpscalerGuidePass;
class ScriptedUpscalerPass;
class Smaa1xPass;
class TemporalAaPass;
class UpscalerGuidePass;
struct EffectPassBarrierExecution;
struct EffectResourceBinding;
struct EffectResourceReadSet;
struct EffectTransientImageRequirement;
struct GraphicsSettings;
struct NriPicaScanoutDesc;
struct NriTemporalUpscaleDispatchDesc;
struct ScanoutState;
struct CompiledEffectPass;
struct PicaDisplayTransferPlan;
struct DisplayEffectPassAvailability;
struct DisplayEffectPlan;
struct DisplayEffectPlanInput;
enum class DisplayEffectPass : std::uint8_t;
enum class GlobalIlluminationMode : std::uint8_t;
enum class SceneColorEncoding : std::uint8_t;
enum class UpscalerProvider : std::uint8_t;
}  // namespace Wexor

// What the part makes display images with their own memory through (the backend's device image path), what
// the scanout draws through when the NRI scanout pass is not asked for or declines (the swapchain render
// pass the backend opens, the pipelines part's scanout pipelines drawing in it), and the release of every
// effect pass's image clients before the transient arena changes its configuration; then what a display
// transfer asks of the backend: the main scene view published for a target (may be null) and, for a
// transfer's target (`targetEndWork`), the work the schedule placed at its end (shadow maps, grass), then
// the open native and legacy passes ended; the frame a display graph call records into, which the backend
// fills from its frame state when the call starts; last for a graph call the default scanout pipeline and
// the frame slot's scanout set, and the guides a prepared target grows for the frame; and the pixels of a
// display image a presentation snapshot reads or writes (tight RGBA8 rows, the image left in the layout
// given). The backend implements it.
class NativePicaDisplayHost : public NativePicaDeviceImages, public NativePicaImageCapture {
public:
    virtual void EndNativePicaPassesForDisplay(NativePicaRenderTarget* target, bool targetEndWork) = 0;
    virtual NativePicaDisplayFrame CurrentNativePicaDisplayFrame() = 0;
    virtual VkDescriptorSet PrepareNativePicaScanoutSet() = 0;
    virtual void PrepareNativePicaTargetAttachments(NativePicaRenderTarget& target) = 0;
    virtual void DrawNativePicaScanoutWithOwnPipelines(const NativePicaDisplayGraphCall& call, VkDescriptorSet set,
                                                       const Wexor::ScanoutState& pushConstants,
                                                       const VkViewport& viewport, const VkRect2D& scissor) = 0;
    virtual void ReleaseEffectGraphImageClients() = 0;
    virtual void RestoreNativePicaImageBytes(VkImage image, std::uint32_t width, std::uint32_t height,
                                             std::uint32_t bytesPerTexel, std::span<const std::uint8_t> bytes,
                                             VkImageLayout oldLayout, VkPipelineStageFlags srcStageMask,
                                             VkAccessFlags srcAccessMask, VkImageLayout newLayout,
                                             VkPipelineStageFlags dstStageMask, VkAccessFlags dstAccessMask) = 0;
};

// What the part records with: the backend's diagnostics, GPU profiler, per-frame effect cache, main scene
// view and settings in force, the scene passes it records (motion vectors, Hi-Z pyramid, working colour)
// and the anti-aliasing and upscaling passes (the scripted stand-ins are dispatched to while a test
// scripts them); then what the plan and the resource table read: the frame's drawn scene, the temporal
// histories, and the passes whose availability the plan asks (ambient occlusion, reflections, the GI
// providers, the composite), which it also records ambient occlusion and GI with; and the backend's
// geometry-guide stand-in, read where a pass declares no outline guide; last the pass that lays the game's
// UI again over an upscaled scene, the NRI scanout pass, the arena the transient images come from, the scene
// distance field GI traces, and the host the part makes images, draws the scanout without NRI and releases
// image clients through; last the composition schedule in force and the render targets, which the display
// transfers read. All of it outlives the part.
struct NativePicaDisplayPasses {
    WexorVulkanDiagnostics& diagnostics;
    WexorVulkanGpuProfiler& gpuProfiler;
    NativePicaFrameEffectCache& frameEffectCache;
    Wexor::NativeSceneView& mainSceneView;
    const Wexor::GraphicsSettings& renderingSettings;
    Wexor::MotionVectorPass& motionVectors;
    Wexor::HiZDepthPyramidPass& hiZDepthPyramid;
    Wexor::LinearSceneColorPass& linearSceneColor;
    Wexor::TemporalAaPass& taa;
    Wexor::Smaa1xPass& smaa;
    Wexor::NriUpscalerPass& upscaler;
    Wexor::UpscalerGuidePass& upscalerGuide;
    Wexor::ScriptedUpscalerPass& scriptedUpscaler;
    Wexor::ScriptedUpscalerGuidePass& scriptedUpscalerGuide;
    const Wexor::PicaSceneFrame& mainSceneFrame;
    Wexor::TemporalHistoryManager& temporalHistories;
    Wexor::ScreenSpaceGiProvider& screenSpaceGi;
    Wexor::AmbientOcclusionPass& gtao;
    Wexor::CacaoPass& cacao;
    Wexor::MxaoPass& mxao;
    Wexor::FidelityFxSssrPass& sssr;
    Wexor::HiZReflectionPass& hiZReflection;
    Wexor::ReflectionIblPass& reflectionIbl;
    Wexor::ReflectionMaterialResolvePass& reflectionMaterialResolve;
    Wexor::SceneCompositePass& sceneComposite;
    Wexor::BrixelizerGiPass& brixelizerGi;
    const TextureRecord& geometryGuideFallback;
    Wexor::NativeUiOverlayPass& nativeUiOverlay;
    Wexor::NriPicaScanoutPass& nriScanout;
    Wexor::NriEffectGraphTransientImageArena& transientArena;
    Wexor::BrixelizerScene& brixelizerScene;
    NativePicaDisplayHost& host;
    const RendererDuomar::PicaCompositionSchedule& compositionSchedule;
    NativePicaTargets& targets;
};

// The frame a display graph call or a display transfer records into: its command buffer, frame slot and
// number, whether a frame is recorded, the frame start's camera jitter and whether the frame wants the
// scene's before-UI copies. A graph call's frame also carries what its plan and resource table read of the
// backend's frame: the settings runtime dropped passes are reported to, the composition schedule's
// purpose, the water state water-only reflections look at, the swapchain image the scanout presents to
// (`presentationBound` false when the acquired index has none), the targets' depth format, and the water
// clock and this frame's ripple rings (null when none were made for this frame) the Hi-Z reflections read;
// whether the compiled effect graph enables the scene distance field; last what the scanout reads: the
// window's clear colour, whether FXAA smooths this frame, the targets' sample count and the scanout sampler.
struct NativePicaDisplayFrame {
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    std::uint32_t frameSlot = 0;
    std::uint64_t frameNumber = 0;
    bool frameActive = false;
    bool jitterEnabled = false;
    std::array<float, 2> jitter{};
    bool beforeUiSnapshotWanted = false;
    Wexor::GraphicsSettingsRuntime* settingsRuntime = nullptr;
    std::uint8_t compositionPurpose = 0;
    bool waterReflectionsOnly = false;
    std::uint64_t lastWaterFrame = 0;
    bool presentationBound = false;
    NativePicaTargetImage presentationImage{};
    VkFormat presentationFormat = VK_FORMAT_UNDEFINED;
    VkExtent2D presentationExtent{};
    VkFormat depthFormat = VK_FORMAT_UNDEFINED;
    std::chrono::steady_clock::time_point waterClockStart{};
    const RendererDuomar::PicaWaterRings* waterRings = nullptr;
    bool sceneDistanceFieldEnabled = false;
    std::array<float, 4> clearColor{};
    bool fxaaActive = false;
    std::uint32_t sampleCount = 1;
    VkSampler scanoutSampler = VK_NULL_HANDLE;
};

// The scene surface an effect output of the display graph is published as, with whether it is published now.
struct NativePicaEffectSurfacePublication {
    std::optional<Wexor::SceneSurfaceKey> key;
    bool published = false;
};

// A display transfer's output, or a target's colour kept from before the UI was drawn: an RGBA8 image made
// by the NRI display image owner or with its own memory. A new or destroyed record is all zeros; the
// transfer and composition members are written by the display transfer and the before-UI anchors.
struct NativePicaDisplayImage {
    VkExtent2D extent{};             // what the image was created with
    VkExtent2D guestOutputExtent{};  // the last transfer's output in console pixels
    NativePicaTargetImage image;
    bool hasContent = false;  // a copy has written the image at least once
    bool nriOwned = false;
    std::uint8_t compositionDomain = 0;
    std::uint64_t compositionSequenceId = 0;
    bool compositionSceneResolved = false;
    bool sceneFullyResolved = false;
    bool sceneBeforeUiCopied = false;
};
// (namespaceId, guest address): the output address of a transfer, the colour address of a snapshot.
using NativePicaDisplayImageKey = std::pair<std::uint64_t, std::uint32_t>;
using NativePicaDisplayImageMap = std::map<NativePicaDisplayImageKey, NativePicaDisplayImage>;

class NativePicaDisplayGraph {
public:
    // What the display images are released through; all of it outlives the part.
    // What the display images are released through and the effect outputs are published in; all of it
    // outlives the part.
    NativePicaDisplayGraph(VulkanReleaseQueue& releaseQueue, Wexor::NriPicaTextureImageOwner& displayImageOwner,
                           Wexor::NriPicaDisplayCopyPass& displayCopies, Wexor::ResourceStateTracker& resourceStates,
                           Wexor::NriInteropContext& interop, Wexor::SceneSurfaceRegistry& sceneSurfaces)
        : releaseQueue_(releaseQueue),
          displayImageOwner_(displayImageOwner),
          displayCopies_(displayCopies),
          resourceStates_(resourceStates),
          interop_(interop),
          sceneSurfaces_(sceneSurfaces) {}
    NativePicaDisplayGraph(const NativePicaDisplayGraph&) = delete;
    NativePicaDisplayGraph& operator=(const NativePicaDisplayGraph&) = delete;

    // Hands the part what it records with; the backend does it once, when it is made, before any frame.
    void Attach(const NativePicaDisplayPasses& passes) { passes_.emplace(passes); }

    // The image of `key` in `images` with exactly this extent (gfx_vulkan_pica_display_images.cpp): one of
    // another extent is replaced as below, and a new, uncleared one in the undefined layout takes its place,
    // made by the NRI display image owner or with its own memory through the host. Creation failures throw
    // std::runtime_error.
    NativePicaDisplayImage& GetOrCreateNativePicaDisplayImage(NativePicaDisplayImageMap& images,
                                                              const NativePicaDisplayImageKey& key, VkExtent2D extent,
                                                              bool frameActive, std::uint32_t slot);
    // Takes the image of `key` out of `images` before one of another extent replaces it: onto the retire
    // list of `slot` while a frame is recorded (`frameActive`), otherwise released at once. Nothing when
    // the key has no image.
    void ReplaceNativePicaDisplayImage(NativePicaDisplayImageMap& images, const NativePicaDisplayImageKey& key,
                                       bool frameActive, std::uint32_t slot);
    // Releases the image at once and zeroes the record.
    void DestroyNativePicaDisplayImage(NativePicaDisplayImage& image);
    // The images the frame slot (taken modulo two) retired, now that its frame has finished.
    void ReleaseRetiredNativePicaDisplayImages(std::uint32_t slot);
    // Every before-UI snapshot and its display-sized copy, at once; both maps end empty.
    void DestroyNativePicaSceneBeforeUiImages();
    // Every display image of every map and retire list, at once, at shutdown.
    void DestroyNativePicaDisplayImages();

    // The last presented transfer as the presentation snapshot carries it (gfx_vulkan_pica_last_presentation.cpp):
    // copied into the snapshot's `persistentScanout`; restored from it, where it also becomes the persistent
    // scanout; forgotten (the persistent scanout stays).
    void CaptureNativePicaLastPresentation(RendererDuomar::PicaPresentationStateSnapshot& snapshot) const;
    void RestoreNativePicaLastPresentation(const RendererDuomar::PicaPresentationStateSnapshot& snapshot);
    void ForgetNativePicaLastPresentation();
    // The presented screens in a savestate (display/gfx_vulkan_pica_presentation_snapshots.cpp), the GPU
    // idle: every display image at the guest's size with the render target whose depth it shows, then the
    // last presentation. The restore needs reset display state and the colour targets restored first (the
    // depth associations name them, a stored scale of 0 meaning `currentPermille`), checks the whole
    // snapshot (no image side over `maxImageSide`) before it makes anything and removes everything it made
    // when a later step fails; its refusals and failures are returned in `error` (false). The capture
    // throws std::runtime_error.
    void CapturePicaPresentationState(RendererDuomar::PicaPresentationStateSnapshot& snapshot);
    bool RestorePicaPresentationState(const RendererDuomar::PicaPresentationStateSnapshot& snapshot,
                                      std::uint16_t currentPermille, std::uint32_t maxImageSide, std::string* error);
    void RestoreNativePicaDisplayImages(std::span<const RendererDuomar::PicaDisplayImageColorSnapshot> images,
                                        std::uint16_t currentPermille);

    // A display transfer inside a recorded frame (gfx_vulkan_pica_display_transfer.cpp): a copy request
    // copies the colour of the target at the input address into the display image of the output address;
    // a presentation request runs the host's display graph call on that image. Refusals of the guest's
    // state raise PicaGuestStateRefusal, every other failure std::runtime_error.
    bool RunNativePicaDisplayTransfer(const NativePicaDisplayFrame& frame,
                                      const RendererDuomar::PicaDisplayTransferView& view, std::string* error);
    bool PresentNativePicaDisplayTransfer(const RendererDuomar::PicaDisplayTransferView& view, std::string* error);
    // What the schedule and the targets say of the scene the image shows, and which target the output shows.
    void ResolveNativePicaDisplayComposition(NativePicaDisplayImage& image, const NativePicaRenderTarget& target,
                                             const RendererDuomar::PicaDisplayTransferView& view);
    // A display transfer's copy of the target's colour into the display image by the display copy pass,
    // else by a blit (gfx_vulkan_pica_display_transfer.cpp); true when the pass copied.
    bool CopyNativePicaDisplayTransfer(const NativePicaDisplayFrame& frame, const NativePicaRenderTarget& target,
                                       NativePicaDisplayImage& image, const Wexor::PicaDisplayTransferPlan& plan);
    void BlitNativePicaDisplayTransfer(const NativePicaDisplayFrame& frame, const NativePicaRenderTarget& target,
                                       const NativePicaDisplayImage& image, const Wexor::PicaDisplayTransferPlan& plan);
    // After a transfer's copy by the pass, the display-sized copy of the target's before-UI snapshot beside
    // the output, when the frame wants one and the snapshot holds the target's current content.
    void CopyNativePicaSceneBeforeUi(const NativePicaDisplayFrame& frame, const NativePicaRenderTarget& target,
                                     NativePicaDisplayImage& image, const RendererDuomar::PicaDisplayTransferView& view,
                                     const Wexor::PicaDisplayTransferPlan& plan);
    // Counts a transfer that found no target, with a line for the first few of the run.
    void RecordNativePicaTransferWithoutTarget(const RendererDuomar::PicaDisplayTransferView& view,
                                               std::uint64_t frameNumber);

    // Publishes an effect output as the scene surface of the call's target (entry `index` of the graph's
    // publications, the one published before under another key or kind retired first) and wraps it for NRI.
    void PublishNativePicaEffectSurface(NativePicaDisplayGraphCall& call, std::size_t index, std::uint32_t kind,
                                        VkImage image, VkExtent2D extent);
    // Takes entry `index`'s surface out of the registry, so no reader finds it; its key is kept.
    void RetireNativePicaEffectSurface(std::size_t index);

    // A display graph call over `image` (gfx_vulkan_pica_display_graph.cpp), in the frame the host fills
    // now: the source target, the setup, the scene passes, the anti-aliasing and upscaling, then the scanout
    // or, with a target and an import, the composition of the target's scene for a copy. A failure leaves no
    // guide or target colour sampled and is returned in `error` (false).
    bool ExecuteNativePicaDisplayGraph(const RendererDuomar::PicaDisplayTransferView& view,
                                       NativePicaDisplayImage& image, NativePicaRenderTarget* target,
                                       GpuTextureCopySourceImport* import, std::string* error, bool preUiComposition);
    bool ExecuteNativePicaDisplayGraph(NativePicaDisplayGraphCall& call, std::string* error);
    void RunNativePicaDisplayGraph(NativePicaDisplayGraphCall& call);
    // A call's setup around the host's preparation of the target's attachments
    // (gfx_vulkan_pica_display_graph.cpp): first whether the image shows a composed scene, the before-UI
    // copy of the image's extent, whether anti-aliasing earlier in the frame fits and the plan; then the
    // transient images, whether the prepared target holds every guide, the outline, the resource table, the
    // temporal view and, for a copy composition that reads it, the target's colour out of attachment use.
    void PlanNativePicaDisplayCall(NativePicaDisplayGraphCall& call);
    void PrepareNativePicaDisplayCall(NativePicaDisplayGraphCall& call);
    // The plan of a call's display effects (gfx_vulkan_pica_display_graph.cpp): the planner's input from the
    // call and the frame, the passes refused, the plan with its barrier plans, ledger and needs, counted in
    // the diagnostics; then whether the prepared target holds every guide the Guides pass writes, and the
    // resource table the passes read through (an incomplete binding is fatal).
    void PlanNativePicaDisplayEffects(NativePicaDisplayGraphCall& call);
    bool NativePicaGuidesCovered(const NativePicaDisplayGraphCall& call) const;
    void BindNativePicaDisplayResources(NativePicaDisplayGraphCall& call);
    // The setup's frame inputs, transient images and temporal view (gfx_vulkan_pica_display_graph_setup.cpp):
    // the global illumination sources and readiness (its status published on change), the upscaler's
    // availability, whether water is in view and the reflection mode the plan gets, the source target's
    // water map; then the extents and the transient images the enabled passes need, made by the arena (the
    // host releases the image clients of a configuration it replaces), and the temporal view when the plan
    // asks for temporal inputs.
    void ResolveNativePicaDisplayFrameInputs(NativePicaDisplayGraphCall& call, Wexor::DisplayEffectPlanInput& input);
    void PublishGlobalIlluminationStatus(Wexor::GlobalIlluminationMode mode, Wexor::GraphicsSettingsRuntime& runtime);
    // The display passes this build or frame cannot run, each with its pass's reason, so the plan leaves
    // them out with the settings that asked for them; each pass it left out is logged once per run and its
    // effect's capability marked unavailable with the reason.
    void RefuseUnavailableNativePicaDisplayPasses(const NativePicaDisplayGraphCall& call,
                                                  Wexor::DisplayEffectPassAvailability& availability) const;
    void ReportDroppedNativePicaDisplayPasses(const Wexor::DisplayEffectPlan& plan,
                                              const Wexor::DisplayEffectPassAvailability& availability,
                                              Wexor::GraphicsSettingsRuntime& runtime);
    // Rebuilds the target's water map when this frame's water triangles differ from the map's.
    void RefreshNativePicaWaterMap(NativePicaRenderTarget& target, std::uint64_t frameNumber);
    std::vector<Wexor::EffectTransientImageRequirement> DescribeNativePicaDisplayTransients(
        NativePicaDisplayGraphCall& call) const;
    void PrepareNativePicaDisplayTransients(NativePicaDisplayGraphCall& call);
    void PrepareNativePicaTemporalView(NativePicaDisplayGraphCall& call);

    // The step functions every phase of the graph uses (gfx_vulkan_pica_display_graph_steps.cpp): the
    // outcomes of the scene stages (for the scanout or the composition), whether every planned stage left
    // its output, a pass's declared reads resolved, the guide barriers around the passes, a pass's barrier
    // execution counted, the target colour moved for a copy composition and back, and the call's end
    // (ledger summary, guide attachment barriers, target colour restored).
    void RecordNativePicaSceneStageOutcomes(NativePicaDisplayGraphCall& call, bool scanout);
    bool NativePicaSceneStagesResolved(const NativePicaDisplayGraphCall& call) const;
    Wexor::EffectResourceReadSet ResolveNativePicaPassReads(NativePicaDisplayGraphCall& call,
                                                            Wexor::DisplayEffectPass pass);
    void EmitNativePicaGuideSamplingBarriers(NativePicaDisplayGraphCall& call, Wexor::DisplayEffectPass pass);
    void EmitNativePicaGuideAttachmentBarriers(NativePicaDisplayGraphCall& call);
    void CountNativePicaPassBarriers(const Wexor::EffectPassBarrierExecution& execution);
    void MoveNativePicaCopyTargetColour(NativePicaDisplayGraphCall& call, bool toShaderRead);
    void FinishNativePicaDisplayGraphCall(NativePicaDisplayGraphCall& call);

    // The scene-effect passes of a call on its prepared target, in their order
    // (gfx_vulkan_pica_display_scene_effects*.cpp): the scene distance field (at most one update a frame),
    // motion vectors, then the Hi-Z pyramid and the linear working colour
    // (gfx_vulkan_pica_display_scene_reflections.cpp).
    void RunNativePicaSceneEffects(NativePicaDisplayGraphCall& call);
    void UpdateNativePicaSceneDistanceField(NativePicaDisplayGraphCall& call);
    void RunNativePicaMotionVectors(NativePicaDisplayGraphCall& call);
    void RunNativePicaHiZPyramid(NativePicaDisplayGraphCall& call);
    void RunNativePicaWorkingColor(NativePicaDisplayGraphCall& call);
    // Ambient occlusion (at most one attempt a frame, by the mode's pass) and global illumination (the
    // screen-space provider or the scene one, its output cleared when it cannot run), in the scene effects'
    // order after motion vectors (gfx_vulkan_pica_display_scene_effects.cpp).
    void RunNativePicaAmbientOcclusion(NativePicaDisplayGraphCall& call);
    bool ExecuteNativePicaAmbientOcclusion(NativePicaDisplayGraphCall& call);
    void RunNativePicaGlobalIllumination(NativePicaDisplayGraphCall& call);
    bool ExecuteNativePicaScreenSpaceGi(NativePicaDisplayGraphCall& call);
    bool ExecuteNativePicaSceneGi(NativePicaDisplayGraphCall& call);
    // The reflections, after the Hi-Z pyramid and the working colour
    // (gfx_vulkan_pica_display_scene_reflections.cpp): taken from earlier in the frame, resolved from GI's
    // specular part, or traced in screen space by the provider the settings and passes allow.
    void RunNativePicaReflections(NativePicaDisplayGraphCall& call);
    bool TraceNativePicaScreenSpaceReflections(NativePicaDisplayGraphCall& call, std::uint32_t& provider,
                                               Wexor::SceneColorEncoding& encoding);
    bool ResolveNativePicaSpecularReflections(NativePicaDisplayGraphCall& call);
    // The scene composite, the last scene pass (gfx_vulkan_pica_display_scene_composite.cpp): run when one
    // of its inputs is bound or the outline is on and a later pass of the call reads its output.
    void RunNativePicaSceneComposite(NativePicaDisplayGraphCall& call);
    bool NativePicaSceneCompositeWanted(const NativePicaDisplayGraphCall& call) const;

    // Anti-aliasing and upscaling (gfx_vulkan_pica_display_upscale.cpp): TAA, the upscaler cache, FSR or
    // DLSS with their guides, NIS and SMAA, in this order, each at most once per frame.
    void RunNativePicaAntiAliasing(NativePicaDisplayGraphCall& call, RendererDuomar::SlowStepTrace& trace);
    void RunNativePicaTemporalAa(NativePicaDisplayGraphCall& call);
    void RunNativePicaTemporalUpscaler(NativePicaDisplayGraphCall& call, bool dlss);
    // The dispatch description of the temporal upscaler from its reads, the settings and the scene view.
    void DescribeNativePicaTemporalUpscale(const NativePicaDisplayGraphCall& call, bool dlss,
                                           const Wexor::EffectResourceBinding& colour,
                                           const Wexor::EffectResourceBinding& depth,
                                           const Wexor::EffectResourceBinding& motion,
                                           const Wexor::EffectResourceBinding& reactive,
                                           Wexor::NriTemporalUpscaleDispatchDesc& desc);
    // The diagnostics of a temporal upscale and, when it ran, the call's and the frame's note of it.
    void ReportNativePicaTemporalUpscale(NativePicaDisplayGraphCall& call, bool dlss, bool ran,
                                         const Wexor::NriTemporalUpscaleDispatchDesc& desc);
    bool RecordNativePicaTemporalUpscale(NativePicaDisplayGraphCall& call, Wexor::NriTemporalUpscaleDispatchDesc& desc,
                                         bool dlss);
    bool PrepareNativePicaUpscalerGuides(NativePicaDisplayGraphCall& call, Wexor::NriTemporalUpscaleDispatchDesc& desc);
    void RunNativePicaNis(NativePicaDisplayGraphCall& call);
    void NoteNativePicaUpscale(NativePicaDisplayGraphCall& call, Wexor::DisplayEffectPass pass,
                               Wexor::UpscalerProvider provider, Wexor::SceneColorEncoding encoding);
    void RunNativePicaSmaa(NativePicaDisplayGraphCall& call);
    // Whether the provider can upscale: the stand-in's answer while a test scripts it, else the NRI pass's.
    bool NativePicaUpscalerAvailable(Wexor::UpscalerProvider provider) const;
    // A pre-UI copy composition: TAA and SMAA that ran earlier this frame ran for this copy's target.
    bool NativePicaEarlierAntiAliasingFits(const NativePicaDisplayGraphCall& call) const;

    // After the anti-aliasing and upscaling, for a scanout (gfx_vulkan_pica_display_overlay.cpp): whether
    // the colour shown is already composed, every result of the call bound, the UI overlay over an upscaled
    // scene with resource 21, and the unscaled colour in 21's place (the upscaler withdrawn) when a planned
    // upscaler produced nothing.
    void FinishNativePicaDisplayPicture(NativePicaDisplayGraphCall& call);
    void RebindNativePicaDisplayResults(NativePicaDisplayGraphCall& call);
    void BindNativePicaUpscaledColour(NativePicaDisplayGraphCall& call);
    void ShowNativePicaUnscaledColour(NativePicaDisplayGraphCall& call);
    // The scanout of the display image onto the swapchain image (gfx_vulkan_pica_scanout.cpp), the last
    // phase of a presenting call: the scanout source and inputs bound into the call's scanout set, the
    // policy from the call, the frame and the swapchain, the NRI pass or the host's pipelines, then what it
    // tells the diagnostics of the effects that fed it.
    void ScanOutNativePicaDisplayImage(NativePicaDisplayGraphCall& call);
    void BindNativePicaScanoutInputs(const NativePicaDisplayGraphCall& call, const Wexor::CompiledEffectPass& scanout,
                                     const Wexor::EffectResourceReadSet& reads,
                                     const Wexor::EffectResourceBinding& source, Wexor::NriPicaScanoutDesc& desc);
    void RecordNativePicaScanoutEffects(const NativePicaDisplayGraphCall& call);
    NativePicaScanoutInputs NativePicaScanoutPolicyInputs(const NativePicaDisplayGraphCall& call,
                                                          const Wexor::CompiledEffectPass& scanout,
                                                          const Wexor::EffectResourceBinding& source) const;
    // The copy import's composition, the last phase of a copy's call (gfx_vulkan_pica_scene_composition.cpp):
    // the scene stages' outcomes and the check that each planned stage left its output, then the
    // SceneComposition pass's reads resolved and checked; in composition mode 2 the target's own colour is
    // handed over in the import, otherwise the scanout pass composes the scene offscreen into the canvas
    // (made again, the device idle first, when the target's extent changed). Throws the graph's failure texts.
    void ComposeNativePicaSceneImport(NativePicaDisplayGraphCall& call);
    bool ComposeNativePicaSceneCanvas(NativePicaDisplayGraphCall& call, const Wexor::EffectResourceBinding& source);
    // Hands the canvas back to the NRI interop context at once; the GPU no longer uses it.
    void ReleaseNativePicaSceneCompositionCanvas();
    // An upscaler that produced no frame (gfx_vulkan_effect_graph_status.cpp): printed on a new message, and
    // withdrawn from `runtime` when it is unavailable, on every call.
    void WithdrawFailedUpscaler(Wexor::UpscalerProvider provider, Wexor::GraphicsSettingsRuntime& runtime);

    // The display images: transfer outputs, before-UI snapshots by colour address and their display-sized
    // copies by output address, and per frame slot the replaced images that slot's frame may still read.
    NativePicaDisplayImageMap nativePicaDisplayImages_;
    NativePicaDisplayImageMap sceneBeforeUiSnapshots_;
    NativePicaDisplayImageMap sceneBeforeUiDisplayImages_;
    std::array<std::vector<NativePicaDisplayImage>, 2> retiredDisplayImages_;
    // Kept by the display transfer: the target whose complete scene each output shows, and the transfers
    // (namespaceId, input address) that found no target, with their count over the run.
    std::map<NativePicaDisplayImageKey, NativePicaRenderTargetKey> displayImageSources_;
    std::set<NativePicaDisplayImageKey> transfersWithoutTarget_;
    std::uint64_t transfersWithoutTargetCount_ = 0;
    // The display transfers refused or showing nothing, by reason.
    NativePicaDrawSkips skippedPicaTransfers_;
    // Whether the current frame has scanned out a picture.
    bool scanoutPresented_ = false;
    // The last scanned-out primary transfer, and whether the PICA path has scanned out since start-up or the
    // last reset of the render targets or PICA state; while it has not, the overlay preparation re-presents
    // the persistent scanout so the window keeps the last picture.
    std::optional<RendererDuomar::PicaDisplayTransferView> persistentScanout_;
    bool nativeScanoutPresented_ = false;
    // The causes of the display passes the plans left out (pass, setting and reason), logged once per run.
    std::set<std::tuple<std::uint8_t, std::string, std::string>> reportedDisplayEffectDrops_;
    // The last presented display transfer (valid when engaged): what a savestate keeps of the presentation
    // beside the display images. Kept with the persistent scanout by every primary scanout of a presenting
    // transfer, but unlike it forgotten by the PICA state reset, so a restore finds no stale presentation.
    std::optional<RendererDuomar::PicaDisplayTransferView> lastPresentedTransfer_;
    // The offscreen composition of a copy's scene (an NRI-owned texture), kept until its extent changes.
    Wexor::NriOwnedTexture2D sceneCompositionCanvas_{};
    VkExtent2D sceneCompositionCanvasExtent_{};
    // What the scene-effect passes keep across frames.
    NativePicaSceneEffectHistory sceneEffectHistory_;
    // The scene surfaces the display effect graph publishes for its five outputs.
    std::array<NativePicaEffectSurfacePublication, 5> effectSurfaces_{};
    // The last global-illumination status published (none yet at construction).
    struct PublishedGlobalIlluminationStatus {
        Wexor::GlobalIlluminationMode mode{};  // Off
        bool ready = false;
        std::string reason;
        bool operator==(const PublishedGlobalIlluminationStatus&) const = default;
    };
    std::optional<PublishedGlobalIlluminationStatus> globalIlluminationStatus_;
    // The last upscaler fallback printed ("provider: reason"), so a repeat prints nothing.
    std::string upscalerFallbackMessage_;

private:
    VulkanReleaseQueue& releaseQueue_;
    Wexor::NriPicaTextureImageOwner& displayImageOwner_;
    Wexor::NriPicaDisplayCopyPass& displayCopies_;
    Wexor::ResourceStateTracker& resourceStates_;
    Wexor::NriInteropContext& interop_;
    Wexor::SceneSurfaceRegistry& sceneSurfaces_;
    std::optional<NativePicaDisplayPasses> passes_;
    Wexor::DisplayEffectPlanMemo planMemo_;
};

}  // namespace Frelk
