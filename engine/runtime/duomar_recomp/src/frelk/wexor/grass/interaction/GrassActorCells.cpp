/*
 * Builds a square-celled XZ grid that lists, per cell, the actors whose swept footprint may touch
 * it. The actors' boxes fix the grid's size, then the same cell walk runs twice, first to count
 * and then to fill. The words array holds cellCount + 1 offsets followed by the actor indices, the
 * offsets being relative to the start of that list. An empty result is returned when the input
 * cannot be gridded.
 */
#include "frelk/wexor/grass/interaction/GrassActorCells.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Frelk::Wexor {

namespace {

struct Box {
    float x0, z0, x1, z1;
};

}  // namespace

GrassActorCells BuildGrassActorCells(std::span<const GrassInteractor> actors, float radiusMultiplier) {
    if (actors.empty() || actors.size() >= kMaximumGrassCellActors) {
        return {};
    }
    std::vector<Box> boxes;
    boxes.reserve(actors.size());
    float minX = std::numeric_limits<float>::infinity();
    float minZ = minX;
    float maxX = -minX;
    float maxZ = -minX;
    for (const GrassInteractor& a : actors) {
        const float r = std::max(a.radius * radiusMultiplier, 0.01f);
        // Spans the previous and current positions, so a fast actor also covers the cells it
        // crossed.
        const Box box{std::min(a.previous[0], a.position[0]) - r, std::min(a.previous[2], a.position[2]) - r,
                      std::max(a.previous[0], a.position[0]) + r, std::max(a.previous[2], a.position[2]) + r};
        const bool finite = std::isfinite(r) && std::isfinite(box.x0) && std::isfinite(box.z0) &&
                            std::isfinite(box.x1) && std::isfinite(box.z1) && std::isfinite(a.position[0]) &&
                            std::isfinite(a.position[1]) && std::isfinite(a.position[2]);
        // One non-finite actor drops the whole grid. A NaN radius reaches this test because
        // std::max then returns its first operand.
        if (!finite) {
            return {};
        }
        boxes.push_back(box);
        minX = std::min(minX, box.x0);
        minZ = std::min(minZ, box.z0);
        maxX = std::max(maxX, box.x1);
        maxZ = std::max(maxZ, box.z1);
    }
    const float cellSize = std::max(maxX - minX, maxZ - minZ) / 60.0f;
    // At large coordinates the 0.01 radius floor can vanish in float rounding and leave no extent.
    if (!(cellSize > 0.0f) || !std::isfinite(cellSize)) {
        return {};
    }
    GrassActorCells cells;
    cells.originX = minX - cellSize;
    cells.originZ = minZ - cellSize;
    cells.inverseCellSize = 1.0f / cellSize;
    // A border cell is added around the actors: an extent of 600 gives cells of 10, an origin 10
    // below the minimum and a width of floor(61) + 2 = 63.
    const double width = std::floor((static_cast<double>(maxX) - cells.originX) * cells.inverseCellSize) + 2.0;
    const double height = std::floor((static_cast<double>(maxZ) - cells.originZ) * cells.inverseCellSize) + 2.0;
    if (!(width >= 1.0 && width <= kMaximumGrassActorCellsPerSide && height >= 1.0 &&
          height <= kMaximumGrassActorCellsPerSide)) {
        return {};
    }
    cells.width = static_cast<std::uint32_t>(width);
    cells.height = static_cast<std::uint32_t>(height);
    // Both passes must use this same walk, or the fill would not match the counted slots. The
    // range is one cell wider on each side than the box and is clamped to the grid.
    const auto cover = [&](const Box& box, auto&& visit) {
        const auto index = [&](float p, float origin, std::uint32_t size, int widen) {
            const double cell = std::floor((static_cast<double>(p) - origin) * cells.inverseCellSize) + widen;
            return static_cast<std::uint32_t>(std::clamp(cell, 0.0, static_cast<double>(size - 1)));
        };
        const std::uint32_t x0 = index(box.x0, cells.originX, cells.width, -1);
        const std::uint32_t x1 = index(box.x1, cells.originX, cells.width, 1);
        const std::uint32_t z0 = index(box.z0, cells.originZ, cells.height, -1);
        const std::uint32_t z1 = index(box.z1, cells.originZ, cells.height, 1);
        for (std::uint32_t z = z0; z <= z1; ++z) {
            for (std::uint32_t x = x0; x <= x1; ++x) {
                visit(z * cells.width + x);
            }
        }
    };
    const std::size_t cellCount = static_cast<std::size_t>(cells.width) * cells.height;
    std::vector<std::uint32_t> counts(cellCount, 0);
    for (const Box& box : boxes) {
        cover(box, [&](std::uint32_t cell) { ++counts[cell]; });
    }
    cells.words.resize(cellCount + 1);
    std::uint32_t total = 0;
    // Exclusive prefix sum: counts 2, 0, 1 give offsets 0, 2, 2, 3, so an empty cell starts and
    // ends at the same offset.
    for (std::size_t cell = 0; cell < cellCount; ++cell) {
        cells.words[cell] = total;
        total += counts[cell];
    }
    cells.words[cellCount] = total;
    cells.words.resize(cellCount + 1 + total);
    // Advancing a copy keeps the stored offsets intact. Actors are visited in ascending order, so
    // each cell's list is ascending too.
    std::vector<std::uint32_t> cursor(cells.words.begin(),
                                      cells.words.begin() + static_cast<std::ptrdiff_t>(cellCount));
    const std::size_t listStart = cellCount + 1;
    for (std::uint32_t actor = 0; actor < boxes.size(); ++actor) {
        cover(boxes[actor], [&](std::uint32_t cell) { cells.words[listStart + cursor[cell]++] = actor; });
    }
    return cells;
}

}  // namespace Frelk::Wexor
