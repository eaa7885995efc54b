/*
 * Checks whether a geometry provider may run, given the scene capabilities published for the
 * frame. BuildPicaGeometryProviderAuthorizationPlan fixes a stage and a list of requirements,
 * ResolveInputs tests the published table against that list, and ResolveInvocation adds the stage
 * and readiness tests. A plan that failed validation stays invalid and is refused by both.
 */
#include "frelk/wexor/effects/PicaGeometryProviderAuthorization.h"

#include <algorithm>

#include "frelk/wexor/effects/PicaSceneCapabilityIdentity.h"

namespace Frelk::RendererDuomar {
PicaGeometryProviderInputResolution PicaGeometryProviderAuthorizationPlan::ResolveInputs(
    const Renderer::ExtensionScenePublicationTableView& inputs) const {
    using Status = PicaGeometryProviderAuthorizationStatus;
    if (!valid_) {
        // An unbuilt plan resolved nothing: its resolution says so with status 1 and nothing else.
        PicaGeometryProviderInputResolution unbuilt{Status::InvalidPlan, {}};
        unbuilt.capabilities.status = static_cast<Renderer::ExtensionSceneCapabilityStatus>(1);
        return unbuilt;
    }
    const Renderer::ExtensionSceneCapabilityResolution capabilities =
        Renderer::ResolveExtensionSceneCapabilities(inputs, Requirements());
    // Besides the status, the index must have reached the requirement count, so a result that
    // stopped early is not accepted.
    const bool satisfied = capabilities.status == Renderer::ExtensionSceneCapabilityStatus::Satisfied &&
                           capabilities.index == capabilities.requirementCount;
    // The capability details are returned on failure too, so the caller can see what the resolver
    // reported.
    return {satisfied ? Status::Accepted : Status::CapabilityFailure, capabilities};
}

PicaGeometryProviderInputResolution PicaGeometryProviderAuthorizationPlan::ResolveInvocation(
    const Renderer::ExtensionScenePublicationTableView& inputs, Renderer::ExtensionStage stage, bool ready) const {
    using Status = PicaGeometryProviderAuthorizationStatus;
    PicaGeometryProviderInputResolution answer = ResolveInputs(inputs);
    if (answer.status != Status::Accepted) {
        return answer;
    }
    // Missing capabilities take precedence over a wrong stage, and that over not being ready. Only
    // the status is replaced; the capability details stay those of the successful check.
    if (stage != stage_) {
        answer.status = Status::WrongStage;
    } else if (!ready) {
        answer.status = Status::NotReady;
    }
    return answer;
}

PicaGeometryProviderAuthorizationPlan BuildPicaGeometryProviderAuthorizationPlan(
    Renderer::ExtensionStage stage, std::span<const Renderer::ExtensionSceneCapabilityRequirement> requirements) {
    PicaGeometryProviderAuthorizationPlan plan;
    // The size limit protects the copy into the fixed array below. An empty list is allowed and
    // gives a valid plan that requires nothing.
    if (stage > Renderer::kMaxExtensionStage || requirements.size() > kPicaGeometryProviderMaxRequirements) {
        return plan;
    }
    for (std::size_t i = 0; i < requirements.size(); ++i) {
        if (!requirements[i].Valid()) {
            return plan;
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (requirements[j].capability == requirements[i].capability) {
                return plan;
            }
        }
    }
    // The plan's members are written only after the checks have passed, so an early return hands
    // back an untouched, invalid plan.
    plan.stage_ = stage;
    std::copy(requirements.begin(), requirements.end(), plan.requirements_.begin());
    plan.count_ = requirements.size();
    plan.valid_ = true;
    return plan;
}

// Lists each capability once, because the plan builder refuses a list that repeats one.
std::array<Renderer::ExtensionSceneCapabilityRequirement, kPicaGeometryProviderMaxRequirements>
BuildPicaGeometryProviderSceneRequirements() {
    using Wexor::PicaSceneCapability;
    return {{{Wexor::PicaSceneCapabilityIdentity(PicaSceneCapability::ResolvedDrawStream), 9, 9},
             {Wexor::PicaSceneCapabilityIdentity(PicaSceneCapability::SemanticSceneView), 1, 1},
             {Wexor::PicaSceneCapabilityIdentity(PicaSceneCapability::PerspectiveCamera), 3, 3}}};
}

}  // namespace Frelk::RendererDuomar
