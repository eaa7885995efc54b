#pragma once

// The geometry contract of a built plan: `geometryIdentity` names the layout of its vertex and index data
// (bindings, strides, rates, addresses, lengths, attributes, topology), `geometryContentVersion` the
// contents through the snapshots' content identities, so that two frames drawing the same mesh at the
// same place match by identity and differ by version when the bytes changed. Both are FNV-1a 64 from the
// canonical basis, never 0; `geometryIdentityAvailable` is true only when every binding and the index data
// of an indexed draw have a content identity.

#include <array>
#include <cstddef>
#include <cstdint>

#include "runtime/pica/plan/WexorPicaVulkanDrawPlan.h"

namespace WexorNativeGame {

void FinalizeWexorPicaGeometryContract(WexorPicaVulkanDrawPlan& plan);

// One binding's part of a recorded contract: every member of it that the layout or the content reads.
struct WexorPicaKeptGeometryBinding {
    std::uint32_t physicalAddress = 0;
    std::uint16_t stride = 0;
    std::uint8_t binding = 0;
    std::uint8_t inputRate = 0;
    bool contentIdentityValid = false;
    std::uint64_t size = 0;
    std::uint64_t contentIdentity = 0;
};

// The last contract of one draw, with everything it was computed from but the attribute records: a draw
// built again over the same vertex layout mostly finds the same buffers at the same places, so its layout
// identity (a stream of some hundred bytes, hashed) and its content version are taken over when their
// inputs are equal. A plan with more bindings than it holds leaves it invalid.
struct WexorPicaKeptGeometry {
    static constexpr std::size_t kBindings = 4;
    bool valid = false;
    bool indexed = false;
    bool indicesAre16Bit = false;
    bool indexContentIdentityValid = false;
    std::uint8_t topology = 0;
    std::uint8_t bindingCount = 0;
    std::int32_t baseVertex = 0;
    std::uint32_t vertexCount = 0;
    std::uint32_t indexPhysicalAddress = 0;
    std::uint64_t indexSize = 0;
    std::uint64_t indexContentIdentity = 0;
    std::array<WexorPicaKeptGeometryBinding, kBindings> bindings{};
    // What they gave.
    std::uint64_t layoutIdentity = 0;
    std::uint64_t contentVersion = 0;
    bool available = false;
};

// The same contract as above, taking over what `kept` recorded where its inputs equal the plan's, and
// recording the plan's. `sameAttributes` says that the plan's attribute records are those of the plan last
// given with `kept`; without it the layout identity is always computed.
void FinalizeWexorPicaGeometryContract(WexorPicaVulkanDrawPlan& plan, WexorPicaKeptGeometry& kept, bool sameAttributes);

}  // namespace WexorNativeGame
