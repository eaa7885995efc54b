#pragma once
// The work the composition schedule placed at a draw's anchors, kept by the backend: before a draw, the
// directional and point shadow maps of the draw's target, interactive grass over the terrain drawn so far
// and, before the first UI draw of a target, the commit of the finished 3D scene (composed with its
// screen-space effects when any are on), its snapshot and the world debug lines; at a target's end (a
// display transfer, a copy of the scene) the shadow maps and grass the schedule left there. A dependency
// flush renders for copies and runs none of the before-draw work.
//
// Each shadow map is rendered at most once per sequence and target in a frame, and grass is prepared at
// most once per target and frame; the sets that say so are the draw recorder's, emptied at each frame
// start. The part drives the effect passes and reads the schedule, plans and scene views it is given at
// construction; the frame, the render passes, the camera, the scene composition and the display image of
// the snapshot it asks of the backend through NativePicaDrawAnchorHost. Render thread only.
//
// The backend holds it rather than the recorder: the passes, plans and scene views it drives are the
// backend's, and the display transfer and the scene copy run its end-of-target work as well as the draw
// path.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "frelk/backends/vulkan/NativePicaRenderTarget.h"
#include "frelk/backends/vulkan/SceneViewRuntime.h"

namespace Frelk::Renderer {
class ExtensionPassSchedulePlan;
}  // namespace Frelk::Renderer

namespace Frelk::RendererDuomar {
class PicaCompositionSchedule;
struct PicaCompositionStageAnchor;
struct PicaDrawView;
struct PicaEnvironmentLighting;
}  // namespace Frelk::RendererDuomar

namespace Frelk::Wexor {
class EffectGeometryProviderExecutionLedger;
class InteractiveGrassPass;
class NativeSceneView;
class NriDirectionalShadowPass;
class NriPicaDisplayCopyPass;
class PicaSceneFrame;
class PicaScenePublicationAdapter;
class WorldDebugLinePass;
struct EffectGeometryProviderPlan;
struct EffectPassBarrierPlan;
struct GraphicsSettings;
}  // namespace Frelk::Wexor

namespace Frelk {

class WexorVulkanDiagnostics;
class WexorVulkanGpuProfiler;
struct FrameEffectsState;
struct GpuTextureCopySourceImport;
struct NativePicaDisplayImage;
struct NativePicaTargetEndDispatch;

// The frame the anchors' work records in: the slot, its command buffer, the frame's number and the
// temporal frame counter the directional map's jitter sequence follows.
struct NativePicaDrawAnchorFrame {
    std::uint32_t frameSlot = 0;
    std::uint32_t frameNumber = 0;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    std::uint64_t temporalFrameCounter = 0;
};

// What the anchors' work asks of the renderer around it. The backend implements it.
class NativePicaDrawAnchorHost {
public:
    virtual ~NativePicaDrawAnchorHost() = default;
    virtual NativePicaDrawAnchorFrame DrawAnchorFrame() const = 0;
    // The perspective camera of the target's scene, if one was published.
    virtual std::optional<Wexor::PicaPerspectiveCameraState> SamplePerspective(
        const NativePicaRenderTarget* target) const = 0;
    // Opens the target's render pass on the frame's command buffer; ends the open native pass and the
    // legacy API's pass; the attachment bits of the open pass.
    virtual void BeginNativePicaRenderPass(NativePicaRenderTarget& target) = 0;
    virtual void EndNativePicaRenderPass() = 0;
    virtual void EndLegacyRenderPassForNativePica() = 0;
    virtual std::uint8_t ActivePicaAttachmentRequirements() const = 0;
    // The target's scene composed by the display effect graph up to the UI draw of `anchor`.
    virtual bool ComposeNativePicaSceneForCopy(NativePicaRenderTarget& target, std::uint64_t drawId,
                                               GpuTextureCopySourceImport& source, std::string* error,
                                               const RendererDuomar::PicaCompositionStageAnchor* anchor) = 0;
    // The before-UI snapshot image of the target, made at the target's extent when missing.
    virtual NativePicaDisplayImage& NativePicaSceneBeforeUiSnapshot(const NativePicaRenderTarget& target) = 0;
    // The next content serial of the targets, taken by a colour write.
    virtual std::uint64_t NextNativePicaContentSerial() = 0;
};

// The effect passes the anchors drive, the schedule, plans and scene state they read and the draw
// recorder's sets they keep; all outlive the part.
struct NativePicaDrawAnchorPasses {
    Wexor::NriDirectionalShadowPass& directionalShadows;
    Wexor::InteractiveGrassPass& interactiveGrass;
    Wexor::WorldDebugLinePass& worldDebugLines;
    Wexor::NriPicaDisplayCopyPass& displayCopies;
    const RendererDuomar::PicaCompositionSchedule& compositionSchedule;
    const Renderer::ExtensionPassSchedulePlan& directionalShadowSchedulePlan;
    const Renderer::ExtensionPassSchedulePlan& pointShadowSchedulePlan;
    const Wexor::EffectPassBarrierPlan& directionalShadowBarrierPlan;
    const Wexor::EffectPassBarrierPlan& pointShadowBarrierPlan;
    const Wexor::EffectGeometryProviderPlan& geometryProviderPlan;
    Wexor::EffectGeometryProviderExecutionLedger& geometryProviderLedger;
    Wexor::PicaSceneFrame& mainSceneFrame;
    Wexor::PicaSceneFrame& casterSceneFrame;
    Wexor::NativeSceneView& mainSceneView;
    Wexor::NativeSceneView& casterSceneView;
    Wexor::PicaScenePublicationAdapter& scenePublication;
    const RendererDuomar::PicaEnvironmentLighting& environmentLighting;
    const Wexor::GraphicsSettings& renderingSettings;
    const FrameEffectsState& frameEffects;
    WexorVulkanDiagnostics& diagnostics;
    WexorVulkanGpuProfiler& gpuProfiler;
    // The targets that received a grass-source draw this frame, and those grass was attempted for.
    const std::set<NativePicaRenderTargetKey>& grassSourceTargets;
    std::set<NativePicaRenderTargetKey>& grassAttemptedTargets;
    // The draw recorder's (sequence, target) pairs whose maps were rendered this frame, the targets grass
    // blades were drawn into and whether any were.
    std::set<std::pair<std::uint64_t, NativePicaRenderTargetKey>>& renderedDirectionalShadowMaps;
    std::set<std::pair<std::uint64_t, NativePicaRenderTargetKey>>& renderedPointShadowMaps;
    std::set<NativePicaRenderTargetKey>& grassDrawnTargets;
    bool& grassDrawnThisFrame;
};

class NativePicaDrawAnchors {
public:
    explicit NativePicaDrawAnchors(const NativePicaDrawAnchorPasses& passes) : passes_(passes) {}
    NativePicaDrawAnchors(const NativePicaDrawAnchors&) = delete;
    NativePicaDrawAnchors& operator=(const NativePicaDrawAnchors&) = delete;

    // What the frame, passes, camera and composition are asked of; it outlives the part. Every call needs it.
    void Attach(NativePicaDrawAnchorHost& host) { host_ = &host; }

    // Runs the anchors due before this draw (shadow maps, interactive grass, the pre-UI commit and snapshot,
    // world debug lines); with the diagnostics on, adds the milliseconds spent on shadows and on grass.
    void ExecuteNativePicaBeforeDrawAnchors(NativePicaRenderTarget& target, const RendererDuomar::PicaDrawView& draw,
                                            double& shadowMs, double& grassMs);
    // The work the schedule placed at a display transfer's target (draw id 0), and the work of a dispatch
    // resolved for a copy of the target's scene.
    void RunNativePicaTargetEndWork(NativePicaRenderTarget& target);
    void RunNativePicaTargetEndDispatch(NativePicaRenderTarget& target, const NativePicaTargetEndDispatch& dispatch);

    // The shadow maps and the interactive grass at an anchor the schedule placed (invocation kind 0 for
    // every caller). Nothing is rendered (false) while their passes have no pipelines.
    bool TryRenderDirectionalShadowMap(NativePicaRenderTarget& target, const Wexor::GraphicsSettings& settings,
                                       const RendererDuomar::PicaCompositionStageAnchor& anchor);
    bool TryRenderPointShadowMaps(NativePicaRenderTarget& target, const Wexor::GraphicsSettings& settings,
                                  const RendererDuomar::PicaCompositionStageAnchor& anchor);
    bool TryRenderInteractiveGrass(NativePicaRenderTarget& target, const Wexor::GraphicsSettings& settings,
                                   std::uint8_t invocationKind);

private:
    // The pre-UI work at a before-UI anchor: the scene commit (composed and copied over the target when
    // effects need it) and the snapshot of the committed scene; then the world debug lines.
    void CommitNativePicaSceneBeforeUi(NativePicaRenderTarget& target,
                                       const RendererDuomar::PicaCompositionStageAnchor& anchor);
    void SnapshotNativePicaSceneBeforeUi(NativePicaRenderTarget& target);
    void TryRenderWorldDebugLines(NativePicaRenderTarget& target);
    // What a rendered directional map reported: its casters, the light it chose, the virtual pages and
    // keyframes.
    void RecordNativePicaDirectionalShadowDiagnostics();
    // The grass steps from ending the target's pass to closing the "grass" GPU scope; `prepared` tells
    // whether the grass pass readied blades.
    bool PrepareAndDrawInteractiveGrass(NativePicaRenderTarget& target, const Wexor::GraphicsSettings& settings,
                                        const Wexor::PicaPerspectiveCameraState& camera, bool& prepared);

    NativePicaDrawAnchorPasses passes_;
    NativePicaDrawAnchorHost* host_ = nullptr;
};

}  // namespace Frelk
