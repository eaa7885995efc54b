#pragma once

// The geometry contract of a built plan: `geometryIdentity` names the layout of its vertex and index data
// (bindings, strides, rates, addresses, lengths, attributes, topology), `geometryContentVersion` the
// contents through the snapshots' content identities, so that two frames drawing the same mesh at the
// same place match by identity and differ by version when the bytes changed. Both are FNV-1a 64 from the
// canonical basis, never 0; `geometryIdentityAvailable` is true only when every binding and the index data
// of an indexed draw have a content identity.

#include "runtime/pica/plan/WexorPicaVulkanDrawPlan.h"

namespace WexorNativeGame {

void FinalizeWexorPicaGeometryContract(WexorPicaVulkanDrawPlan& plan);

}  // namespace WexorNativeGame
