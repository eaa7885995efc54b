#pragma once
// The surface lighting phase of a native PICA draw, kept by the draw recorder: the point-shadow receiver,
// then the surface lighting block with the members the draw path writes itself (reference up, rim,
// global-illumination sources, water members, flow track, water flow ownership) and the drop of a block
// whose camera the directional receivers cannot invert; after the geometry, the directional receiver
// binding. Both receivers are counted in the diagnostics, found or not.
//
// The camera view comes from the recorder's view cache and the water members from its water side path;
// the frame's values and the shadow histories of the effect passes are asked of the backend through
// NativePicaDrawLightingHost. Render thread only.
#include <cstdint>
#include <optional>

namespace Frelk::RendererDuomar {
struct PicaEnvironmentLighting;
struct PicaFrameTemporalSample;
struct PicaSurfaceLightingUniforms;
struct PicaSurfaceShadowReceiverBinding;
}  // namespace Frelk::RendererDuomar

namespace Frelk::Wexor {
struct GraphicsSettings;
struct NriDirectionalShadowHistorySnapshot;
struct PointShadowHistorySnapshot;
}  // namespace Frelk::Wexor

namespace Frelk {

class NativePicaDrawWater;
class NativePicaSurfaceLightingViewCache;
class WexorVulkanDiagnostics;
struct NativePicaDrawContext;

// The frame a draw's lighting is built in: the settings in force, the environment lighting and the main
// scene's temporal sample (none of them null, all outliving the call), the frame's number and whether
// owned draws are on (without them no point-shadow receiver is looked up).
struct NativePicaDrawLightingFrame {
    const Wexor::GraphicsSettings* settings = nullptr;
    const RendererDuomar::PicaEnvironmentLighting* environment = nullptr;
    const RendererDuomar::PicaFrameTemporalSample* temporalSample = nullptr;
    std::uint32_t frameNumber = 0;
    bool ownedDraws = false;
};

// What the lighting phase asks of the renderer around it: the frame, and the latest shadow histories the
// directional shadow pass holds for a draw's target. The backend implements it.
class NativePicaDrawLightingHost {
public:
    virtual ~NativePicaDrawLightingHost() = default;
    virtual NativePicaDrawLightingFrame DrawLightingFrame() const = 0;
    virtual Wexor::PointShadowHistorySnapshot FindLatestPointShadowHistory(std::uint64_t namespaceId,
                                                                           std::uint32_t colorAddress,
                                                                           std::uint64_t frame) const = 0;
    virtual std::optional<Wexor::NriDirectionalShadowHistorySnapshot> FindLatestDirectionalShadowHistory(
        std::uint64_t namespaceId, std::uint32_t colorAddress, std::uint64_t frame) const = 0;
};

class NativePicaDrawLighting {
public:
    // The recorder's camera view cache and its water side path; both outlive the part.
    NativePicaDrawLighting(NativePicaSurfaceLightingViewCache& viewCache, NativePicaDrawWater& water)
        : viewCache_(viewCache), water_(water) {}
    NativePicaDrawLighting(const NativePicaDrawLighting&) = delete;
    NativePicaDrawLighting& operator=(const NativePicaDrawLighting&) = delete;

    // What the frame and histories are asked of and the counters the receivers are reported to; both
    // outlive the part. Every call needs them.
    void Attach(NativePicaDrawLightingHost& host, WexorVulkanDiagnostics& diagnostics) {
        host_ = &host;
        diagnostics_ = &diagnostics;
    }

    // Phase 2: the point-shadow receiver and the surface lighting block.
    void BuildNativePicaDrawSurfaceLighting(NativePicaDrawContext& context);
    // After the geometry: the directional-shadow receiver binding.
    void BuildNativePicaDrawShadowReceiverBinding(NativePicaDrawContext& context);

private:
    void ResolveNativePicaPointShadowReceiver(NativePicaDrawContext& context, const NativePicaDrawLightingFrame& frame);
    void FinishNativePicaSurfaceLightingBlock(NativePicaDrawContext& context,
                                              RendererDuomar::PicaSurfaceLightingUniforms& block,
                                              const RendererDuomar::PicaEnvironmentLighting& environment,
                                              const NativePicaDrawLightingFrame& frame);
    // The binding itself for a draw whose program wants one: none without a usable history, an invertible
    // camera, a surface lighting block, a receiver program or any light.
    std::optional<RendererDuomar::PicaSurfaceShadowReceiverBinding> MakeNativePicaDrawShadowReceiverBinding(
        NativePicaDrawContext& context);

    NativePicaSurfaceLightingViewCache& viewCache_;
    NativePicaDrawWater& water_;
    NativePicaDrawLightingHost* host_ = nullptr;
    WexorVulkanDiagnostics* diagnostics_ = nullptr;
};

}  // namespace Frelk
