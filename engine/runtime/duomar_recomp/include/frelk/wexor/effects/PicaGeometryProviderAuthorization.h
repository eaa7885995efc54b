#pragma once
// Whether a PICA geometry provider may run: the extension stage it was compiled for and the scene
// capabilities (with the versions it understands) it needs published before it reads the scene. A
// fixed-size value (at most three requirements); pure.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "frelk/wexor/effects/ExtensionPassSchedule.h"
#include "frelk/wexor/effects/ExtensionScenePublicationTable.h"
#include "frelk/wexor/effects/extension/ExtensionSceneCapabilities.h"

namespace Frelk::RendererDuomar {

inline constexpr std::size_t kPicaGeometryProviderMaxRequirements = 3;
// The stage of an authorization that was not built; also the scene stage the providers run at.
inline constexpr Renderer::ExtensionStage kPicaGeometryProviderUnbuiltStage = 6;

enum class PicaGeometryProviderAuthorizationStatus : std::uint8_t {
    Accepted = 0,
    InvalidPlan = 1,
    WrongStage = 2,
    CapabilityFailure = 3,  // `capabilities` says which requirement failed and why
    NotReady = 4,
};

// What ResolveInputs and ResolveInvocation answer; `capabilities` is the resolution of the requirements
// (status 1 and zeros for an invalid plan).
struct PicaGeometryProviderInputResolution {
    PicaGeometryProviderAuthorizationStatus status = PicaGeometryProviderAuthorizationStatus::InvalidPlan;
    Renderer::ExtensionSceneCapabilityResolution capabilities;
};

class PicaGeometryProviderAuthorizationPlan {
public:
    // Invalid plans (stage 6, no requirements) answer status 1 to everything.
    PicaGeometryProviderInputResolution ResolveInputs(const Renderer::ExtensionScenePublicationTableView& inputs) const;
    // As ResolveInputs; once the capabilities pass, 2 for another stage, 0 when ready, else 4.
    PicaGeometryProviderInputResolution ResolveInvocation(const Renderer::ExtensionScenePublicationTableView& inputs,
                                                          Renderer::ExtensionStage stage, bool ready) const;

    bool Valid() const { return valid_; }
    Renderer::ExtensionStage Stage() const { return stage_; }
    std::span<const Renderer::ExtensionSceneCapabilityRequirement> Requirements() const {
        return std::span(requirements_).first(count_);
    }

private:
    friend PicaGeometryProviderAuthorizationPlan BuildPicaGeometryProviderAuthorizationPlan(
        Renderer::ExtensionStage, std::span<const Renderer::ExtensionSceneCapabilityRequirement>);

    Renderer::ExtensionStage stage_ = kPicaGeometryProviderUnbuiltStage;
    std::array<Renderer::ExtensionSceneCapabilityRequirement, kPicaGeometryProviderMaxRequirements> requirements_{};
    std::size_t count_ = 0;
    bool valid_ = false;
};

// Invalid when the stage is above 10, more than three requirements are given, one is invalid or two name
// the same capability.
PicaGeometryProviderAuthorizationPlan BuildPicaGeometryProviderAuthorizationPlan(
    Renderer::ExtensionStage stage, std::span<const Renderer::ExtensionSceneCapabilityRequirement> requirements);

// What a geometry provider may need of the scene, in this order: the draw stream (version 9), the semantic
// view (version 1) and the perspective camera (version 3), each at exactly that version.
std::array<Renderer::ExtensionSceneCapabilityRequirement, kPicaGeometryProviderMaxRequirements>
BuildPicaGeometryProviderSceneRequirements();

}  // namespace Frelk::RendererDuomar
