#pragma once
// The PICA extension effect graph as the renderer's frame start uses it: the eleven feature requests a
// frame asks of the PICA scene, the eleven extension passes, the compiled graph with its auxiliary
// attachment mask, the barrier, schedule and geometry-provider plans of a named pass, and the per-frame
// execution ledger of the geometry provider.
//
// The graph compiler is not part of this build yet. Until it is, compiling turns on the passes the
// requests name, every pass's plans are valid, no auxiliary attachment is asked for and no graph carries
// a message; graphs with other contents are made by hand (tests build them to exercise the contracts).
// Pure values, no GPU objects; nothing here fails.
#include <cstdint>
#include <string>
#include <string_view>

#include "frelk/wexor/effects/EffectPassBarrierPlan.h"

namespace Frelk::RendererDuomar {

// The effect passes a frame asks of the PICA scene, in the order the effect graph is keyed by.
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

// A compiled graph: which passes it holds, which of them have their plans, the auxiliary PICA
// attachments it asks for and its binding count. A non-empty message marks the graph invalid.
struct CompiledEffectGraph {
    std::string message;
    std::uint16_t enabledPasses = 0;  // bit per PicaExtensionPass
    std::uint16_t plannedPasses = 0;  // bit per pass whose barrier, schedule and geometry plans compiled
    std::uint8_t auxiliaryAttachmentMask = 0;
    std::uint32_t declaredBindingCount = 0;

    std::uint32_t DeclaredBindingCount() const { return declaredBindingCount; }
};

CompiledEffectGraph BuildPicaExtensionGraph(const RendererDuomar::PicaAttachmentFeatureRequests& requests);

// Whether the compiled graph holds a pass of that name (always false above 10).
bool PicaExtensionPassEnabled(const CompiledEffectGraph& graph, PicaExtensionPass pass);

// The plans of one named pass of a compiled graph; valid when the graph compiled that pass's plans.
struct EffectPassSchedulePlan {
    bool valid = false;
    bool Valid() const { return valid; }
};
struct EffectGeometryProviderPlan {
    bool valid = false;
    bool Valid() const { return valid; }
};

EffectPassBarrierPlan BuildEffectPassBarrierPlan(const CompiledEffectGraph& graph, std::string_view passName);
EffectPassSchedulePlan BuildPicaEffectPassSchedulePlan(const CompiledEffectGraph& graph, std::string_view passName,
                                                       std::uint32_t executions);
EffectGeometryProviderPlan BuildEffectGeometryProviderPlan(const CompiledEffectGraph& graph, std::string_view passName);

// What the geometry provider ran this frame against its plan.
struct EffectGeometryProviderLedgerSummary {
    bool planned = false;
    std::uint32_t executions = 0;
};

class EffectGeometryProviderExecutionLedger {
public:
    // Starts a frame against the plan: nothing executed yet.
    void Reset(const EffectGeometryProviderPlan& plan) { summary_ = {plan.Valid(), 0}; }
    void RecordExecution() { ++summary_.executions; }
    EffectGeometryProviderLedgerSummary Summary() const { return summary_; }

private:
    EffectGeometryProviderLedgerSummary summary_;
};

}  // namespace Frelk::Wexor
