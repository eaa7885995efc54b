#pragma once

// The visual identities of a frame's draws, each taken over from the draw at the same place in the last
// frame when every plan field the identity hashes is equal to that draw's. A game submits the same draws
// frame after frame, so most plans arrive with the fields of the last frame's draw in that place, and
// comparing a few hundred bytes is far cheaper than hashing them byte by byte. The values are exactly those
// of ComputeWexorPicaVisualDrawIdentities: a kept identity is used only for the very bytes it was hashed
// from, and any other plan is hashed anew.
//
// The memo holds at most the draws of the last frame it was asked for (one entry per position, reused in
// place), and is released with its owner.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "runtime/pica/plan/WexorPicaVulkanDrawPlan.h"

namespace WexorNativeGame {

// Every plan field the visual identity reads, packed at fixed places; a plan with more texture units than
// the fixed places hold has none.
inline constexpr std::size_t kWexorPicaVisualIdentityInputBytes = 416;
using WexorPicaVisualIdentityInputs = std::array<std::uint8_t, kWexorPicaVisualIdentityInputBytes>;

// False, leaving inputs unspecified, for a plan whose fields do not fit.
bool GatherWexorPicaVisualIdentityInputs(const WexorPicaVulkanDrawPlan& plan, WexorPicaVisualIdentityInputs& inputs);

class WexorPicaVisualDrawIdentityMemo {
public:
    // The visual identity of every plan, in order.
    std::vector<std::uint64_t> Compute(std::span<const WexorPicaVulkanDrawPlan> plans);

private:
    // Aligned so that an entry spans seven cache lines, not eight.
    struct alignas(64) Entry {
        WexorPicaVisualIdentityInputs inputs{};
        std::uint64_t identity = 0;
        bool valid = false;
    };
    std::vector<Entry> entries_;
};

}  // namespace WexorNativeGame
