/*
 * Decides whether a geometry provider pass may run and tallies what happened.
 * BuildEffectGeometryProviderPlan turns a compiled pass into a plan by checking its reads and
 * writes and asking the renderer for an authorization. The plan then answers for inputs alone or
 * for a whole invocation, translating the renderer's statuses into this module's decision codes.
 * The ledger is reset from a plan and counts those decisions and the execution outcomes.
 */
#include "frelk/wexor/effects/EffectGeometryProviderPlan.h"

#include <span>

#include "frelk/wexor/effects/PicaSceneCapabilityIdentity.h"

namespace Frelk::Wexor {
namespace {

using AuthorizationStatus = RendererDuomar::PicaGeometryProviderAuthorizationStatus;

std::uint8_t CapabilityFailureCode(const Renderer::ExtensionSceneCapabilityResolution& result) {
    using Status = Renderer::ExtensionSceneCapabilityStatus;
    switch (result.status) {
        case Status::InvalidTable:
            return kEffectGeometryPublicationsInvalid;
        case Status::NotPublished:
            // Only a missing resolved draw stream is reported as a missing scene frame; any other
            // unpublished capability gets the general code.
            return result.capability == PicaSceneCapabilityIdentity(PicaSceneCapability::ResolvedDrawStream)
                       ? kEffectGeometrySceneFrameMissing
                       : kEffectGeometryCapabilityMissing;
        case Status::InvalidRequirement:
        case Status::VersionOutOfRange:
            return kEffectGeometryRequirementMismatch;
        case Status::Satisfied:
            break;
    }
    return kEffectGeometryPlanInvalid;  // a capability failure without a cause: not ours to accept
}

std::uint8_t DecisionCode(const RendererDuomar::PicaGeometryProviderInputResolution& answer) {
    switch (answer.status) {
        case AuthorizationStatus::Accepted:
            return kEffectGeometryAccepted;
        case AuthorizationStatus::WrongStage:
            return kEffectGeometryWrongStage;
        case AuthorizationStatus::CapabilityFailure:
            return CapabilityFailureCode(answer.capabilities);
        case AuthorizationStatus::NotReady:
            return kEffectGeometryNotReady;
        // Leaves the switch for the same answer that a status outside this list would get.
        case AuthorizationStatus::InvalidPlan:
            break;
    }
    return kEffectGeometryPlanInvalid;
}

// Relies on the numeric order of the codes: whatever lies between these two, ends included, is
// counted as a capability rejection, so a new code's value decides its counter.
bool IsCapabilityRejection(std::uint8_t code) {
    return code >= kEffectGeometrySceneFrameMissing && code <= kEffectGeometryNotReady;
}

}  // namespace

bool EffectGeometryProviderPlan::Requires(EffectResource resource) const {
    const auto bit = static_cast<std::uint32_t>(resource);
    // The bound keeps the shift defined; resources numbered 64 or more have no bit and are never
    // required.
    return bit < 64 && (readMask >> bit & 1u) != 0;
}

EffectGeometryProviderDecision EffectGeometryProviderPlan::ResolveInputs(
    const EffectGeometryProviderInputs& inputs) const {
    if (!valid) {
        return {kEffectGeometryPlanInvalid};
    }
    return {DecisionCode(authorization.ResolveInputs(inputs.publications))};
}

EffectGeometryProviderDecision EffectGeometryProviderPlan::ResolveInvocation(
    const EffectGeometryProviderInvocation& invocation) const {
    if (!valid) {
        return {kEffectGeometryPlanInvalid};
    }
    const RendererDuomar::PicaGeometryProviderInputResolution answer =
        authorization.ResolveInvocation(invocation.publications, invocation.stage, invocation.ready);
    // The kind-one refusal replaces only an Accepted or NotReady answer. A wrong stage, capability
    // failure or invalid plan keeps its own code, so the more basic cause is what gets reported.
    const bool judged =
        answer.status == AuthorizationStatus::Accepted || answer.status == AuthorizationStatus::NotReady;
    if (judged && invocation.kind == kEffectGeometryInvocationKindOne && Stage() != kEffectGeometryProviderStage) {
        return {kEffectGeometryKindOneRefused};
    }
    return {DecisionCode(answer)};
}

EffectGeometryProviderPlan BuildEffectGeometryProviderPlan(const CompiledEffectGraph& graph,
                                                           std::string_view passName) {
    EffectGeometryProviderPlan plan;
    // A graph that carries an error is not searched, so it ends like an unknown pass name.
    const CompiledEffectPass* pass = graph.error.empty() ? graph.FindPass(passName) : nullptr;
    if (pass == nullptr || pass->kind != EffectPassKind::GeometryProvider) {
        return plan;
    }
    bool writesOther = false;
    for (const EffectResourceUse& use : pass->uses) {
        const auto bit = static_cast<std::uint32_t>(use.resource);
        // ReadWrite lands in both halves of this loop: it sets a read bit here and counts as a
        // write below.
        if (use.access != EffectResourceAccess::Write && bit < 64) {
            plan.readMask |= std::uint64_t{1} << bit;
        }
        if (use.access != EffectResourceAccess::Read) {
            (use.resource == EffectResource::ExtensionGeometry ? plan.producesGeometry : writesOther) = true;
        }
    }
    plan.exportsGeometry = graph.ExportsResource(EffectResource::ExtensionGeometry);
    // The pass must write ExtensionGeometry and nothing else, and the graph must export it. A plan
    // returned here still carries its readMask and flags, but was never authorized.
    if (!plan.producesGeometry || writesOther || !plan.exportsGeometry) {
        return plan;
    }
    const auto scene = RendererDuomar::BuildPicaGeometryProviderSceneRequirements();
    std::array<Renderer::ExtensionSceneCapabilityRequirement, RendererDuomar::kPicaGeometryProviderMaxRequirements>
        required{};
    // Requirements are packed from the front according to what the pass reads. SceneFrame adds one
    // and SceneView two, so reading both gives 3, SceneView alone fills slots 0 and 1, and neither
    // passes an empty span.
    std::size_t count = 0;
    if (plan.Requires(EffectResource::SceneFrame)) {
        required[count++] = scene[0];
    }
    if (plan.Requires(EffectResource::SceneView)) {
        required[count++] = scene[1];
        required[count++] = scene[2];
    }
    plan.authorization =
        RendererDuomar::BuildPicaGeometryProviderAuthorizationPlan(pass->stage, std::span(required).first(count));
    plan.valid = plan.authorization.Valid();
    return plan;
}

// Starts a new tally, discarding all earlier counts; the stage is copied even when the plan is
// invalid.
void EffectGeometryProviderExecutionLedger::Reset(const EffectGeometryProviderPlan& plan) {
    summary_ = {};
    summary_.valid = plan.Valid() ? 1 : 0;
    summary_.stage = plan.Stage();
}

void EffectGeometryProviderExecutionLedger::CountRejection(const EffectGeometryProviderDecision& decision) {
    ++(IsCapabilityRejection(decision.code) ? summary_.capabilityRejections : summary_.otherRejections);
}

// An accepted decision whose source was not accepted raises only the inspection count, neither an
// acceptance nor a rejection.
void EffectGeometryProviderExecutionLedger::RecordSourceInspection(const EffectGeometryProviderDecision& decision,
                                                                   bool accepted) {
    ++summary_.inspections;
    if (decision.Accepted()) {
        summary_.acceptedSources += accepted ? 1 : 0;
        return;
    }
    CountRejection(decision);
}

void EffectGeometryProviderExecutionLedger::RecordInvocation(EffectGeometryProviderInvocationKind kind,
                                                             const EffectGeometryProviderDecision& decision,
                                                             EffectGeometryProviderExecutionOutcome outcome) {
    // Refused invocations are counted here too, so these totals cover attempts and not just runs.
    ++(kind == kEffectGeometryInvocationKindOne ? summary_.kindOneInvocations : summary_.invocations);
    if (!decision.Accepted()) {
        CountRejection(decision);
        // A refused decision always goes to slot 2, whatever outcome the caller passed.
        ++summary_.outcomes[2];
        return;
    }
    // An outcome past the end of the array is dropped, though its invocation has already been
    // counted.
    if (outcome < summary_.outcomes.size()) {
        ++summary_.outcomes[outcome];
    }
}

}  // namespace Frelk::Wexor
