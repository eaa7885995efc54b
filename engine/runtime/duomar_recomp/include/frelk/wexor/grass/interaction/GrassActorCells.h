#pragma once
// A coarse 2-D grid over the actors' swept collision boxes listing, per cell, the actors that can touch
// it, so that the GPU tests each blade root only against nearby actors. An empty grid (width and height
// 0) means every root tests every actor.
#include <cstdint>
#include <span>
#include <vector>

#include "frelk/wexor/grass/interaction/GrassInteractionBridge.h"

namespace Frelk::Wexor {

struct GrassActorCells {
    float originX = 0;
    float originZ = 0;
    float inverseCellSize = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // width x height + 1 prefix-sum offsets (the last the total), then the actor indices of every cell,
    // cell after cell; the indices of a cell are words [offset of the cell, offset of the next) of that list.
    std::vector<std::uint32_t> words;
};

inline constexpr std::uint32_t kMaximumGrassActorCellsPerSide = 64;
inline constexpr std::size_t kMaximumGrassCellActors = 1u << 20;

GrassActorCells BuildGrassActorCells(std::span<const GrassInteractor> actors, float radiusMultiplier);

}  // namespace Frelk::Wexor
