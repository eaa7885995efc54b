#pragma once
// The render target and render pass of a native PICA draw, kept by the draw recorder: the target with its
// before-draw anchors and the jitter (phase 5), then the pass opened or kept with the storage writes the
// draw samples made visible, the NRI ownership the pass demands, the descriptor set of a plain draw,
// whole-target UI promotion, the viewport and scissor mapped onto the target, the content serials, the
// draw's own picture and its bars, and the push constants (phase 8).
//
// The part reads the recorder's schedule in force (a dependency flush renders unjittered) and writes a
// plain draw's descriptors through the recorder's geometry phase. The targets, the pass, the anchors, the
// scene publication and history, the frame's viewport and scissor, and the footprint check of derived
// textures it asks of the backend through NativePicaDrawTargetHost. Render thread only.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "frelk/backends/vulkan/draw/NativePicaDrawPlacement.h"

namespace Frelk::RendererDuomar {
class PicaCompositionSchedule;
struct PicaDrawView;
}  // namespace Frelk::RendererDuomar

namespace Frelk {

namespace Wexor {
class NriPicaPipelineBridge;
class PicaDynamicRenderingScope;
class PicaSceneFrame;
}  // namespace Wexor

class NativePicaDrawGeometryPhase;
class WexorVulkanDiagnostics;
struct NativePicaDrawContext;
struct NativePicaRect;
struct NativePicaRenderTarget;
struct TextureRecord;

// The frame the phase records in: the current slot's command buffer, and the frame's jitter in target
// pixels with whether it is on.
struct NativePicaDrawTargetFrame {
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    bool jitterEnabled = false;
    std::array<float, 2> jitter{};
};

// What the phase asks of the renderer around it. The backend implements it.
class NativePicaDrawTargetHost {
public:
    virtual ~NativePicaDrawTargetHost() = default;
    virtual NativePicaDrawTargetFrame DrawTargetFrame() = 0;
    // The records phase's steps around the target: the scene publication before it is looked up, the
    // temporal history once it is.
    virtual void PublishNativePicaDrawScene(NativePicaDrawContext& context) = 0;
    virtual void TrackNativePicaDrawHistory(NativePicaDrawContext& context) = 0;
    // The draw's render target, and the anchors the schedule placed before the draw (adding the
    // milliseconds spent on shadows and on grass).
    virtual NativePicaRenderTarget& GetOrCreateNativePicaRenderTarget(const RendererDuomar::PicaDrawView& view,
                                                                      std::uint32_t width, std::uint32_t height) = 0;
    virtual void ExecuteNativePicaBeforeDrawAnchors(NativePicaRenderTarget& target,
                                                    const RendererDuomar::PicaDrawView& draw, double& shadowMs,
                                                    double& grassMs) = 0;
    // The target's pass ended, opened, and the memory fills that reach the target once it is open.
    virtual void EndNativePicaRenderPass() = 0;
    virtual void BeginNativePicaRenderPass(NativePicaRenderTarget& target) = 0;
    virtual void ApplyPendingNativePicaMemoryFills(NativePicaRenderTarget& target) = 0;
    // The extent of the screen the picture is fitted to, the content serials advanced for a draw of
    // `domain`, and the bars painted beside a letterboxed picture.
    virtual VkExtent2D NativePicaScreenExtent() const = 0;
    virtual void AdvanceNativePicaContentSerials(NativePicaRenderTarget& target, std::uint8_t domain) = 0;
    virtual void PaintNativePicaPictureBars(NativePicaRenderTarget& target, std::span<const NativePicaRect> bars) = 0;
    // The frame's viewport (x, y, width, height over depth 0 to 1) and scissor the draw records with.
    virtual void SetNativePicaDrawViewport(const std::array<float, 4>& viewport) = 0;
    virtual void SetNativePicaDrawScissor(const VkRect2D& scissor) = 0;
    // Whether the draw samples the derived texture only inside what its copies own, and the texture an
    // unbound unit samples.
    virtual bool SampledFootprintInsideOwnedRect(const RendererDuomar::PicaDrawView& drawView,
                                                 const TextureRecord& record) const = 0;
    virtual const TextureRecord& FallbackTexture() const = 0;
};

class NativePicaDrawTargetMapping {
public:
    // The recorder's schedule in force and its geometry phase; both outlive the part.
    NativePicaDrawTargetMapping(const RendererDuomar::PicaCompositionSchedule& schedule,
                                NativePicaDrawGeometryPhase& geometry)
        : schedule_(schedule), geometry_(geometry) {}
    NativePicaDrawTargetMapping(const NativePicaDrawTargetMapping&) = delete;
    NativePicaDrawTargetMapping& operator=(const NativePicaDrawTargetMapping&) = delete;

    // What the targets, pass and frame are asked of; the counters the phase reports to; the rendering scope
    // that tells whether NRI owns the pass; the bridge that tells whether a draw can be NRI-owned; and the
    // main scene frame that tells whether a target holds scene draws. All outlive the part; every call needs
    // them.
    void Attach(NativePicaDrawTargetHost& host, WexorVulkanDiagnostics& diagnostics,
                const Wexor::PicaDynamicRenderingScope& dynamicRendering,
                const Wexor::NriPicaPipelineBridge& pipelineBridge, const Wexor::PicaSceneFrame& mainSceneFrame) {
        host_ = &host;
        diagnostics_ = &diagnostics;
        dynamicRendering_ = &dynamicRendering;
        pipelineBridge_ = &pipelineBridge;
        mainSceneFrame_ = &mainSceneFrame;
    }

    // Phase 5: the scene published, the target looked up with its anchors run, the jitter, the history.
    void PrepareNativePicaDrawTarget(NativePicaDrawContext& context);
    // Phase 8: the pass opened (throws when NRI owns the pass and the draw cannot be owned, or the target
    // has no shadow storage), the descriptors of a plain draw, the whole-target UI promotion and the mapping.
    void BeginNativePicaDrawPass(NativePicaDrawContext& context);
    // The message of a draw NRI cannot own inside an NRI-owned pass.
    std::string NativePicaOwnershipMessage(const NativePicaDrawContext& context) const;

private:
    void ClassifyNativePicaWholeTargetUi(NativePicaDrawContext& context);
    void MapNativePicaDrawOntoTarget(NativePicaDrawContext& context);
    // Whether every texture the draw samples is a derived one it samples only inside what its copies own.
    bool DrawsItsOwnPicture(const NativePicaDrawContext& context) const;

    const RendererDuomar::PicaCompositionSchedule& schedule_;
    NativePicaDrawGeometryPhase& geometry_;
    NativePicaDrawTargetHost* host_ = nullptr;
    WexorVulkanDiagnostics* diagnostics_ = nullptr;
    const Wexor::PicaDynamicRenderingScope* dynamicRendering_ = nullptr;
    const Wexor::NriPicaPipelineBridge* pipelineBridge_ = nullptr;
    const Wexor::PicaSceneFrame* mainSceneFrame_ = nullptr;
    // The last draw's place on its target, taken again by a draw of the same inputs.
    NativePicaDrawPlacementMemo placement_;
};

}  // namespace Frelk
