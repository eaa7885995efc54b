#pragma once
// The PICA extension graph: the eleven feature requests a frame asks of the PICA scene, the eleven extension
// passes that run inside the scene and the effect graph built from them, and the schedule plans of a named
// pass (the geometry provider's plan is EffectGeometryProviderPlan's; the barrier plans are built beside their
// type, EffectPassBarrierPlan.h).
// Pure values, no GPU objects; graph faults are reported in the compiled graph's error.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frelk/wexor/effects/EffectGraph.h"
#include "frelk/wexor/effects/EffectPassBarrierPlan.h"
#include "frelk/wexor/effects/ExtensionPassSchedule.h"

namespace Frelk::RendererDuomar {

// The effect passes a frame asks of the PICA scene, in the order the effect graph is keyed by. `normals`
// asks for the outline geometry guide alone and `contactShadows` for the auxiliary input and output of the
// directional shadow passes (only with directional shadows).
struct PicaAttachmentFeatureRequests {
    bool directionalShadows = false;
    bool ambientOcclusion = false;
    bool toonOutlines = false;
    bool reflections = false;
    bool motionVectors = false;
    bool interactiveGrass = false;
    bool globalIllumination = false;
    bool pointShadows = false;
    bool normals = false;
    bool screenSpaceGlobalIllumination = false;
    bool contactShadows = false;

    bool operator==(const PicaAttachmentFeatureRequests&) const = default;
};

}  // namespace Frelk::RendererDuomar

namespace Frelk::Wexor {

enum class PicaExtensionPass : std::uint8_t {
    PicaAuxiliaryOutputs = 0,
    DirectionalShadowLighting = 1,
    DirectionalShadowMap = 2,
    AmbientOcclusion = 3,
    Reflections = 4,
    TemporalReconstruction = 5,
    InteractiveGrass = 6,
    ToonOutline = 7,
    SceneDistanceField = 8,
    PointShadowLighting = 9,
    PointShadowMap = 10,
};

inline constexpr std::uint32_t kPicaExtensionPassCount = 11;

// The pass's name; empty above 10.
std::string_view PicaExtensionPassName(PicaExtensionPass pass);

// Builds the graph of the passes the requests turn on and compiles it.
CompiledEffectGraph BuildPicaExtensionGraph(const RendererDuomar::PicaAttachmentFeatureRequests& requests);

// Whether the compiled graph holds a pass of that name (always false above 10).
bool PicaExtensionPassEnabled(const CompiledEffectGraph& graph, PicaExtensionPass pass);

enum class DirectionalShadowPlanStatus : std::uint8_t {
    Disabled = 0,
    InvalidCamera = 1,
    InvalidLightDirection = 2,
    Ready = 3,
};

// "disabled", "invalid_camera", "invalid_light_direction", "ready"; "unknown" for any other value.
std::string_view DirectionalShadowPlanStatusName(DirectionalShadowPlanStatus status);

// The plans of one named pass of a compiled graph; valid when the graph compiled that pass.
// Where the named pass runs: empty when the graph carries an error, holds no pass of that name, or the
// pass's contract kind is not the one asked for; else the plan of the pass's stable id, stage and fallback.
Renderer::ExtensionPassSchedulePlan BuildPicaEffectPassSchedulePlan(const CompiledEffectGraph& graph,
                                                                    std::string_view passName,
                                                                    Renderer::ExtensionContractKind kind);

}  // namespace Frelk::Wexor
