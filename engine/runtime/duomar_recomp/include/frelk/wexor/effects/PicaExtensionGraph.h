#pragma once
// The PICA extension effect graph as the renderer's frame start uses it: the eleven feature requests a
// frame asks of the PICA scene, the eleven extension passes, the compiled graph with its auxiliary
// attachment mask, the barrier, schedule and geometry-provider plans of a named pass, and the per-frame
// execution ledger of the geometry provider.
//
// The graph compiler is not part of this build yet. Until it is, compiling turns on the passes the
// requests name and lists them, ordered by stage, with the stage, contract kind, fallback stage and
// resource uses each pass declares; every pass's barrier and geometry plans are valid, no auxiliary
// attachment is asked for and no graph carries a message. Graphs with other contents are made by hand
// (tests build them to exercise the contracts).
// Pure values, no GPU objects; nothing here fails.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frelk/wexor/effects/CompiledEffectPass.h"
#include "frelk/wexor/effects/EffectPassBarrierPlan.h"
#include "frelk/wexor/effects/ExtensionPassSchedule.h"
#include "frelk/wexor/effects/ExtensionScenePublicationTable.h"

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

// A compiled graph: which passes it holds (as bits and as the ordered list of compiled passes), which of
// them have their barrier and geometry plans, the auxiliary PICA attachments it asks for and its binding
// count. A non-empty message marks the graph invalid.
struct CompiledEffectGraph {
    std::string message;
    std::uint16_t enabledPasses = 0;  // bit per PicaExtensionPass
    std::uint16_t plannedPasses = 0;  // bit per pass whose barrier and geometry plans compiled
    std::uint8_t auxiliaryAttachmentMask = 0;
    std::uint32_t declaredBindingCount = 0;
    std::vector<CompiledEffectPass> passes;  // in execution order

    std::uint32_t DeclaredBindingCount() const { return declaredBindingCount; }
    // The first compiled pass whose name equals the given one byte for byte, or null.
    const CompiledEffectPass* FindPass(std::string_view name) const;
};

CompiledEffectGraph BuildPicaExtensionGraph(const RendererDuomar::PicaAttachmentFeatureRequests& requests);

// Whether the compiled graph holds a pass of that name (always false above 10).
bool PicaExtensionPassEnabled(const CompiledEffectGraph& graph, PicaExtensionPass pass);

// The plans of one named pass of a compiled graph; valid when the graph compiled that pass's plans.
// Decision codes of ResolveInputs: 0 the inputs are accepted.
inline constexpr std::uint32_t kEffectGeometryInputsAccepted = 0;
inline constexpr std::uint32_t kEffectGeometryPlanInvalid = 1;
inline constexpr std::uint32_t kEffectGeometryInputsInvalid = 2;

struct EffectGeometryProviderPlan {
    bool valid = false;
    bool Valid() const { return valid; }
    // Whether the provider may inspect sources with these published scene inputs: a valid plan and a
    // well-formed publication table. The capability-by-capability authorization joins with the graph
    // compiler; until then a well-formed table is enough.
    std::uint32_t ResolveInputs(const Renderer::ExtensionScenePublicationTableView& inputs) const {
        if (!valid) {
            return kEffectGeometryPlanInvalid;
        }
        return inputs.Valid() ? kEffectGeometryInputsAccepted : kEffectGeometryInputsInvalid;
    }
};

EffectPassBarrierPlan BuildEffectPassBarrierPlan(const CompiledEffectGraph& graph, std::string_view passName);
// A process-wide hook that edits every barrier plan BuildEffectPassBarrierPlan returns, as the graph compiler
// will fill them; null (the default) for none. For tests only: set it before the renderer runs, clear it after.
using EffectPassBarrierPlanTestHook = void (*)(EffectPassBarrierPlan& plan, const CompiledEffectGraph& graph,
                                               std::string_view passName);
void SetEffectPassBarrierPlanTestHook(EffectPassBarrierPlanTestHook hook);
// Where the named pass runs: empty when the graph carries a message, holds no pass of that name, or the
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
    EffectGeometryProviderLedgerSummary Summary() const { return summary_; }

private:
    EffectGeometryProviderLedgerSummary summary_;
};

}  // namespace Frelk::Wexor
