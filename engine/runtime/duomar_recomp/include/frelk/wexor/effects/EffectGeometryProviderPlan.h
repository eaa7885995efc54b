#pragma once
// What the renderer knows of a geometry provider (the interactive grass pass) from the compiled PICA
// extension graph: the effect resources it reads, the stage it runs at, the scene capabilities its reads
// need published, and whether its geometry is produced and exported. The plan judges each frame's
// published scene inputs and each attempt to run the provider; the ledger counts those answers for the
// diagnostics. Pure values, rebuilt with the graph and reset every frame.
#include <array>
#include <cstdint>
#include <string_view>

#include "frelk/wexor/effects/EffectGraph.h"
#include "frelk/wexor/effects/ExtensionScenePublicationTable.h"
#include "frelk/wexor/effects/PicaGeometryProviderAuthorization.h"

namespace Frelk::Wexor {

// Answers of ResolveInputs and ResolveInvocation.
inline constexpr std::uint8_t kEffectGeometryAccepted = 0;
inline constexpr std::uint8_t kEffectGeometryPlanInvalid = 1;        // the plan or its authorization
inline constexpr std::uint8_t kEffectGeometryWrongStage = 2;         // the invocation's stage is not the plan's
inline constexpr std::uint8_t kEffectGeometryKindOneRefused = 3;     // kind 1 where the plan's stage is not 6
inline constexpr std::uint8_t kEffectGeometrySceneFrameMissing = 4;  // capability 0 is not published
inline constexpr std::uint8_t kEffectGeometryCapabilityMissing = 5;  // another required capability is not
inline constexpr std::uint8_t kEffectGeometryPublicationsInvalid = 6;
inline constexpr std::uint8_t kEffectGeometryRequirementMismatch = 7;  // a bad or repeated requirement, or a version
inline constexpr std::uint8_t kEffectGeometryNotReady = 8;  // the stage matches but the invocation is not ready

struct EffectGeometryProviderDecision {
    std::uint8_t code = kEffectGeometryPlanInvalid;

    bool Accepted() const { return code == kEffectGeometryAccepted; }
    friend bool operator==(const EffectGeometryProviderDecision&, const EffectGeometryProviderDecision&) = default;
};

// Who asks the provider to run: 0 the scene's own draw path (every caller in this renderer); kind 1 may run
// only where the provider's own stage is the scene stage 6.
using EffectGeometryProviderInvocationKind = std::uint8_t;
inline constexpr EffectGeometryProviderInvocationKind kEffectGeometryInvocationScene = 0;
inline constexpr EffectGeometryProviderInvocationKind kEffectGeometryInvocationKindOne = 1;
inline constexpr Renderer::ExtensionStage kEffectGeometryProviderStage = 6;

struct EffectGeometryProviderInputs {
    Renderer::ExtensionScenePublicationTableView publications;
};

struct EffectGeometryProviderInvocation {
    EffectGeometryProviderInvocationKind kind = kEffectGeometryInvocationScene;
    Renderer::ExtensionStage stage = kEffectGeometryProviderStage;
    Renderer::ExtensionScenePublicationTableView publications;
    bool ready = false;  // the provider knows the target it would draw into
};

// 0 drawn now, 1 drawn earlier in the frame, 2 nothing drawn (also every refused invocation), 3 failed.
using EffectGeometryProviderExecutionOutcome = std::uint8_t;

struct EffectGeometryProviderPlan {
    std::uint64_t readMask = 0;  // bit r: the pass reads (Read or ReadWrite) resource r below 64
    RendererDuomar::PicaGeometryProviderAuthorizationPlan authorization;
    bool producesGeometry = false;  // the pass writes ExtensionGeometry
    bool exportsGeometry = false;   // the graph exports ExtensionGeometry
    bool valid = false;

    bool Valid() const { return valid; }
    Renderer::ExtensionStage Stage() const { return authorization.Stage(); }
    bool Requires(EffectResource resource) const;
    bool ProducesExtensionGeometry() const { return producesGeometry; }
    bool ExportsExtensionGeometry() const { return exportsGeometry; }
    EffectGeometryProviderDecision ResolveInputs(const EffectGeometryProviderInputs& inputs) const;
    EffectGeometryProviderDecision ResolveInvocation(const EffectGeometryProviderInvocation& invocation) const;
};

// Invalid (stage 6) for a graph with an error, a missing pass, a pass that is not a geometry provider, one
// that writes anything beside ExtensionGeometry, or a graph that does not export it. A valid plan requires
// the draw stream when the pass reads SceneFrame, and the semantic view and camera when it reads SceneView.
EffectGeometryProviderPlan BuildEffectGeometryProviderPlan(const CompiledEffectGraph& graph, std::string_view passName);

// The ledger's counters, copied out.
struct EffectGeometryProviderExecutionSummary {
    std::uint8_t valid = 0;
    std::uint8_t stage = kEffectGeometryProviderStage;
    std::uint32_t inspections = 0;
    std::uint32_t acceptedSources = 0;
    std::uint32_t invocations = 0;  // kind 0
    std::uint32_t kindOneInvocations = 0;
    std::array<std::uint32_t, 4> outcomes{};  // by outcome 0 to 3
    std::uint32_t capabilityRejections = 0;   // decisions 4 to 8
    std::uint32_t otherRejections = 0;        // decisions 1 to 3

    friend bool operator==(const EffectGeometryProviderExecutionSummary&,
                           const EffectGeometryProviderExecutionSummary&) = default;
};

class EffectGeometryProviderExecutionLedger {
public:
    // Starts a frame against the plan: its validity and stage, every counter zero.
    void Reset(const EffectGeometryProviderPlan& plan);
    // One source draw judged with ResolveInputs; `accepted` that the provider took it.
    void RecordSourceInspection(const EffectGeometryProviderDecision& decision, bool accepted);
    // One attempt to run the provider; a refused one counts as outcome 2, an outcome above 3 not at all.
    void RecordInvocation(EffectGeometryProviderInvocationKind kind, const EffectGeometryProviderDecision& decision,
                          EffectGeometryProviderExecutionOutcome outcome);
    EffectGeometryProviderExecutionSummary Summary() const { return summary_; }

private:
    void CountRejection(const EffectGeometryProviderDecision& decision);

    EffectGeometryProviderExecutionSummary summary_;
};

}  // namespace Frelk::Wexor
