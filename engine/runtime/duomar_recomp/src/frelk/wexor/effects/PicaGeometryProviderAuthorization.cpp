#include "frelk/wexor/effects/PicaGeometryProviderAuthorization.h"

#include <algorithm>

#include "frelk/wexor/effects/PicaSceneCapabilityIdentity.h"

namespace Frelk::RendererDuomar {
PicaGeometryProviderAuthorization PicaGeometryProviderAuthorizationPlan::ResolveInputs(
    const Renderer::ExtensionScenePublicationTableView& inputs) const {
    using Status = PicaGeometryProviderAuthorizationStatus;
    if (!valid_) {
        return {Status::InvalidPlan, {}};
    }
    const Renderer::ExtensionSceneCapabilityResolution capability =
        Renderer::ResolveExtensionSceneCapabilities(inputs, Requirements());
    if (capability.status != Renderer::ExtensionSceneCapabilityStatus::Satisfied) {
        return {Status::CapabilityFailure, capability};
    }
    return {Status::Accepted, capability};
}

PicaGeometryProviderAuthorization PicaGeometryProviderAuthorizationPlan::ResolveInvocation(
    const Renderer::ExtensionScenePublicationTableView& inputs, Renderer::ExtensionStage stage, bool ready) const {
    using Status = PicaGeometryProviderAuthorizationStatus;
    PicaGeometryProviderAuthorization answer = ResolveInputs(inputs);
    if (answer.status != Status::Accepted) {
        return answer;
    }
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
    plan.stage_ = stage;
    std::copy(requirements.begin(), requirements.end(), plan.requirements_.begin());
    plan.count_ = requirements.size();
    plan.valid_ = true;
    return plan;
}

std::array<Renderer::ExtensionSceneCapabilityRequirement, kPicaGeometryProviderMaxRequirements>
BuildPicaGeometryProviderSceneRequirements() {
    using Wexor::PicaSceneCapability;
    return {{{Wexor::PicaSceneCapabilityIdentity(PicaSceneCapability::DrawStream), 9, 9},
             {Wexor::PicaSceneCapabilityIdentity(PicaSceneCapability::SemanticView), 1, 1},
             {Wexor::PicaSceneCapabilityIdentity(PicaSceneCapability::PerspectiveCamera), 3, 3}}};
}

}  // namespace Frelk::RendererDuomar
