#pragma once
// The PICA extension graph: the eleven feature requests a frame asks of the PICA scene, the eleven extension
// passes that run inside the scene and the effect graph built from them, the barrier, schedule and
// geometry-provider plans of a named pass, and the per-frame execution ledger of the geometry provider.
// The geometry-provider plan is valid when the graph compiled the named pass; the barrier plans are built
// beside their type (EffectPassBarrierPlan.h).
// Pure values, no GPU objects; graph faults are reported in the compiled graph's error.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frelk/wexor/effects/EffectGraph.h"
#include "frelk/wexor/effects/EffectPassBarrierPlan.h"
#include "frelk/wexor/effects/ExtensionPassSchedule.h"
#include "frelk/wexor/effects/ExtensionScenePublicationTable.h"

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
// Decision codes of ResolveInputs and ResolveInvocation: 0 the provider may run.
inline constexpr std::uint32_t kEffectGeometryInputsAccepted = 0;
inline constexpr std::uint32_t kEffectGeometryPlanInvalid = 1;
inline constexpr std::uint32_t kEffectGeometryInputsInvalid = 2;
inline constexpr std::uint32_t kEffectGeometryInvocationStageRefused = 3;

// Who asks the geometry provider to run: 0 the draw stream (every caller of the renderer); kind 1 runs
// only where the provider's own stage is the scene stage 6.
using EffectGeometryProviderInvocationKind = std::uint8_t;
inline constexpr Renderer::ExtensionStage kEffectGeometryProviderStage = 6;

struct EffectGeometryProviderInvocation {
    EffectGeometryProviderInvocationKind kind = 0;
    Renderer::ExtensionStage stage = kEffectGeometryProviderStage;
    Renderer::ExtensionScenePublicationTableView publications;
    // The target received a grass-source draw this frame.
    bool history = false;
};

struct EffectGeometryProviderDecision {
    std::uint32_t code = kEffectGeometryPlanInvalid;
};

// 0 drawn now, 1 drawn earlier in the frame, 2 nothing drawn, 3 the provider failed.
using EffectGeometryProviderExecutionOutcome = std::uint8_t;

struct EffectGeometryProviderPlan {
    bool valid = false;
    Renderer::ExtensionStage stage = kEffectGeometryProviderStage;
    // Bit r: the provider reads effect resource r.
    std::uint64_t requiredResources = 0;

    bool Valid() const { return valid; }
    bool Requires(EffectResource resource) const {
        const auto bit = static_cast<std::uint32_t>(resource);
        return bit < 64 && (requiredResources >> bit & 1u) != 0;
    }
    // Whether the provider may inspect sources with these published scene inputs: a valid plan and a
    // well-formed publication table. The capability-by-capability authorization joins with the graph
    // compiler; until then a well-formed table is enough.
    std::uint32_t ResolveInputs(const Renderer::ExtensionScenePublicationTableView& inputs) const {
        if (!valid) {
            return kEffectGeometryPlanInvalid;
        }
        return inputs.Valid() ? kEffectGeometryInputsAccepted : kEffectGeometryInputsInvalid;
    }
    // Whether the provider may run for this invocation: kind 1 only at the scene stage, then the inputs as
    // ResolveInputs judges them.
    EffectGeometryProviderDecision ResolveInvocation(const EffectGeometryProviderInvocation& invocation) const {
        if (valid && invocation.kind == 1 && stage != kEffectGeometryProviderStage) {
            return {kEffectGeometryInvocationStageRefused};
        }
        return {ResolveInputs(invocation.publications)};
    }
};

// Where the named pass runs: empty when the graph carries an error, holds no pass of that name, or the
// pass's contract kind is not the one asked for; else the plan of the pass's stable id, stage and fallback.
Renderer::ExtensionPassSchedulePlan BuildPicaEffectPassSchedulePlan(const CompiledEffectGraph& graph,
                                                                    std::string_view passName,
                                                                    Renderer::ExtensionContractKind kind);
EffectGeometryProviderPlan BuildEffectGeometryProviderPlan(const CompiledEffectGraph& graph, std::string_view passName);

// What the geometry provider ran this frame against its plan.
struct EffectGeometryProviderLedgerSummary {
    bool planned = false;
    std::uint32_t executions = 0;
    // Sources the draw path inspected for the provider: with accepted inputs, published or not; refused.
    std::uint32_t publishedSources = 0;
    std::uint32_t unpublishedSources = 0;
    std::uint32_t refusedSources = 0;
    // Invocations of the provider: by kind (kind 1 apart), refused by the plan (capability refusals,
    // codes 4 to 8, apart), and the outcomes of the allowed ones (outcome 2 counts with the refusals).
    std::uint32_t invocations = 0;
    std::uint32_t kindOneInvocations = 0;
    std::uint32_t capabilityRefusals = 0;
    std::uint32_t otherRefusals = 0;
    std::uint32_t drawnNow = 0;
    std::uint32_t drawnEarlier = 0;
    std::uint32_t failed = 0;
};

class EffectGeometryProviderExecutionLedger {
public:
    // Starts a frame against the plan: nothing executed yet.
    void Reset(const EffectGeometryProviderPlan& plan) { summary_ = {plan.Valid(), 0}; }
    void RecordExecution() { ++summary_.executions; }
    void RecordSourceInspection(std::uint32_t decision, bool published) {
        ++(decision != kEffectGeometryInputsAccepted ? summary_.refusedSources
           : published                               ? summary_.publishedSources
                                                     : summary_.unpublishedSources);
    }
    void RecordInvocation(EffectGeometryProviderInvocationKind kind, const EffectGeometryProviderDecision& decision,
                          EffectGeometryProviderExecutionOutcome outcome);
    EffectGeometryProviderLedgerSummary Summary() const { return summary_; }

private:
    EffectGeometryProviderLedgerSummary summary_;
};

}  // namespace Frelk::Wexor
