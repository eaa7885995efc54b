#pragma once
// The direct push of one actor on one blade root, which the pass adds to the interaction field's bend: the
// field lags behind a fast actor, this does not.
#include <array>
#include <optional>

#include "frelk/wexor/grass/interaction/GrassInteractionBridge.h"
#include "frelk/wexor/settings/records/InteractiveGrassSettings.h"

namespace Frelk::Wexor {

struct GrassCollisionPush {
    std::array<float, 2> push{};  // x, z; at most MaximumBend long
    float strength = 0;
};

// None when the root lies outside the actor's swept collider or above or below it.
std::optional<GrassCollisionPush> ResolveGrassCollision(const std::array<float, 3>& root, float bladeHeight,
                                                        const GrassInteractor& actor,
                                                        const GrassInteractionSettings& settings);

}  // namespace Frelk::Wexor
