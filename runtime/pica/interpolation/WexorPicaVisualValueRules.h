#pragma once

// The rules the transition analysis and the sampler share about which values of two matched draws may be
// compared and blended: whether a draw skins its vertices, whether its program has the recognised model
// layout, which vertex attributes carry blendable values (not bone indices, texture coordinates or
// unsigned bytes) and where an attribute's bytes lie inside its binding. One place, so that a value the
// analysis flags as changed is exactly a value the sampler can move.

#include <cstddef>
#include <cstdint>

#include "runtime/pica/plan/WexorPicaVulkanDrawPlan.h"

namespace WexorNativeGame {

// 0 per vertex, 1 per instance, as `WexorPicaVulkanVertexBinding::inputRate`.
enum class WexorPicaVertexInputRate : std::uint8_t {
    PerVertex = 0,
    PerInstance = 1,
};

// The program's skeleton layout is valid and the draw's boolean uniform enabling it is set.
bool WexorPicaDrawSkinned(const WexorPicaVulkanDrawPlan& plan);

// The program's base-matrix group is {4, 1} and its palette group {20, 10}: the game's skinned model layout.
bool WexorPicaHasSkinnedLayout(const WexorPicaVulkanDrawPlan& plan);

// Unsigned-byte attributes, the bone index input of a valid skeleton layout and the program's
// texture-coordinate inputs hold indices and coordinates, never blendable motion.
bool WexorPicaAttributeIsBlendable(const WexorPicaVulkanDrawPlan& plan,
                                   const WexorPicaVulkanVertexAttribute& attribute);

// The first binding with this binding number, or null.
const WexorPicaVulkanVertexBinding* FindWexorPicaVertexBinding(const WexorPicaVulkanDrawPlan& plan,
                                                               std::uint8_t binding);

// Bytes per component of an attribute format (0 signed byte, 1 unsigned byte, 2 signed short, 3 float).
std::size_t WexorPicaAttributeElementSize(std::uint8_t format);

// The bindings hold the same data: one shared buffer, equal content identities at one address, or equal bytes.
bool SameWexorPicaVertexBindingData(const WexorPicaVulkanVertexBinding& a, const WexorPicaVulkanVertexBinding& b);

// The attribute's bytes fit each record of a binding of this stride: offset <= stride and
// element size x component count <= stride - offset, with a non-zero stride.
bool WexorPicaAttributeFitsStride(const WexorPicaVulkanVertexAttribute& attribute, std::uint16_t stride);

}  // namespace WexorNativeGame
