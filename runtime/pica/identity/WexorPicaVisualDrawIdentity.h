#pragma once

// The three 64-bit identities of a draw plan by which draw matching groups the draws of two visual frames,
// from the most to the least specific: the visual one (what is drawn, where from and with what, absolute
// loader addresses included), the structural one (the same shape: every index byte, layouts and data
// sizes, no addresses) and the pipeline one (what one pipeline could draw). Vertex bytes and uniforms enter
// none of them. The visual frame accumulator stores the visual identity of every draw it cuts into a frame.
//
// Pure functions; nothing fails.

#include <cstdint>
#include <span>
#include <vector>

#include "runtime/pica/plan/WexorPicaVulkanDrawPlan.h"

namespace WexorNativeGame {

std::uint64_t ComputeWexorPicaVisualDrawIdentity(const WexorPicaVulkanDrawPlan& plan);
std::uint64_t ComputeStructuralDrawIdentity(const WexorPicaVulkanDrawPlan& plan);
std::uint64_t ComputePipelineDrawIdentity(const WexorPicaVulkanDrawPlan& plan);

// The visual identity of every plan, in order.
std::vector<std::uint64_t> ComputeWexorPicaVisualDrawIdentities(std::span<const WexorPicaVulkanDrawPlan> plans);

// Asks for the lines of the plan fields the visual identity reads, for a plan a few ahead of the one
// being hashed: plans lie kilobytes apart, too far apart for the hardware prefetcher to follow.
void PrefetchWexorPicaVisualDrawIdentityFields(const WexorPicaVulkanDrawPlan& plan);

}  // namespace WexorNativeGame
