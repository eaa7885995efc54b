#pragma once

// The two content identities of a sampled texture: the resource identity of its whole payload and the
// identity of its base level, which texture caches key on. A binding whose content lives on the GPU (it
// carries copy references) has neither. Pure apart from the binding it completes.

#include <string>

#include "runtime/pica/plan/WexorPicaVulkanDrawPlan.h"

namespace WexorNativeGame {

// Completes `binding`'s identities, keeping those already valid: the payload's canonical hash when the
// resource identity is missing, then the base level's hash (the resource identity when the base level is
// the whole payload). A binding with copy references gets both cleared and succeeds. False, with
// "native PICA texture identity has no payload" or "native PICA texture base mip is truncated", when the
// binding has no bytes or fewer than its base level needs.
bool ResolveWexorPicaTextureContentIdentity(WexorPicaVulkanTextureBinding& binding, std::string* error = nullptr);

}  // namespace WexorNativeGame
