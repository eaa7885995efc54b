/*
 * Projects water triangles from above onto a square grid whose texels hold height, foam and the
 * height's slopes along x and z. The bounds of both triangle kinds fix the grid first; then
 * surfaces write heights and slopes, and steep triangles add foam to water near their foot. Foam
 * has to come after all surfaces because it reads the finished heights. The typical levels and the
 * height range and extent are measured last, from the filled texels, where a NaN height means no
 * water.
 */
#include "frelk/backends/vulkan/PicaWaterMap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>

namespace Frelk {

using RendererDuomar::PicaWaterMap;
using RendererDuomar::PicaWaterTriangles;
using Triangle = PicaWaterTriangles::Triangle;

namespace {

constexpr float kMargin = 18.0f;  // border around the water, and the reach of landing foam
constexpr float kMinCellSize = 4.0f;
constexpr std::int64_t kLast = kPicaWaterMapSize - 1;
constexpr std::size_t kMaxLevels = 16;

// One non-finite coordinate drops the whole triangle. The bounds and the later passes share this
// test, so a triangle that could spoil the grid's origin or size is not drawn either.
bool Finite(const Triangle& triangle) {
    for (const auto& vertex : triangle) {
        for (const float value : vertex) {
            if (!std::isfinite(value)) {
                return false;
            }
        }
    }
    return true;
}

// floor(value) as a cell number, saturated so that a far-away coordinate stays a defined integer.
std::int64_t FloorCell(float value) {
    const double floored = std::floor(static_cast<double>(value));
    // Written as a negation so that NaN, which fails every ordered comparison, also takes this
    // branch instead of reaching the integer cast.
    if (!(floored > -1e15)) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return floored < 1e15 ? static_cast<std::int64_t>(floored) : std::numeric_limits<std::int32_t>::max();
}

// Both ends are inclusive, so one cell has first equal to last, and the default range is empty.
struct CellRange {
    std::int64_t first = 0;
    std::int64_t last = -1;
    bool Empty() const { return last < first; }
};

// Clamps the interval to the grid. With origin 0 and cells of 4 units, 10 to 21 covers cells 2 to
// 5; an interval wholly outside ends up with last below first, which Empty reports.
CellRange Cells(float low, float high, float origin, float cellSize) {
    return {std::max<std::int64_t>(FloorCell((low - origin) / cellSize), 0),
            std::min<std::int64_t>(FloorCell((high - origin) / cellSize), kLast)};
}

template <typename Visit>
void ForEachTriangle(std::span<const PicaWaterTriangles* const> draws, bool surface, Visit visit) {
    for (const PicaWaterTriangles* draw : draws) {
        if (draw == nullptr) {
            continue;
        }
        for (const Triangle& triangle : surface ? draw->surfaceTriangles : draw->steepTriangles) {
            if (Finite(triangle)) {
                visit(triangle);
            }
        }
    }
}

// Fills the cells whose centres the triangle covers. Here g is twice the signed area seen from
// above; the slopes and weights are divided by it, so either winding works. A triangle that is
// nearly edge-on from above is skipped, as the division would blow up.
void RasteriseSurface(const Triangle& t, PicaWaterMap& map) {
    const float x0 = t[0][0], y0 = t[0][1], z0 = t[0][2];
    const float x1 = t[1][0], y1 = t[1][1], z1 = t[1][2];
    const float x2 = t[2][0], y2 = t[2][1], z2 = t[2][2];
    const CellRange columns = Cells(std::min({x0, x1, x2}), std::max({x0, x1, x2}), map.originX, map.cellSize);
    const CellRange rows = Cells(std::min({z0, z1, z2}), std::max({z0, z1, z2}), map.originZ, map.cellSize);
    const float g = (x1 - x0) * (z2 - z0) - (x2 - x0) * (z1 - z0);
    if (columns.Empty() || rows.Empty() || std::fabs(g) < 1e-6f) {
        return;
    }
    // Slopes of the triangle's plane, in height per unit of x and z. For corners (0,0,0), (4,2,0)
    // and (0,0,4), g is 16, sx is 4 * 2 / 16 = 0.5 and sz is 0.
    const float sx = ((z2 - z0) * (y1 - y0) - (z1 - z0) * (y2 - y0)) / g;
    const float sz = ((x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)) / g;
    for (std::int64_t j = rows.first; j <= rows.last; ++j) {
        const float pz = map.originZ + (static_cast<float>(j) + 0.5f) * map.cellSize;
        for (std::int64_t i = columns.first; i <= columns.last; ++i) {
            const float px = map.originX + (static_cast<float>(i) + 0.5f) * map.cellSize;
            const float w1 = ((px - x0) * (z2 - z0) - (x2 - x0) * (pz - z0)) / g;
            const float w2 = ((x1 - x0) * (pz - z0) - (px - x0) * (z1 - z0)) / g;
            const float w0 = 1.0f - w1 - w2;
            // The small tolerance keeps a centre lying on an edge shared by two triangles from
            // being lost by both through rounding.
            if (w0 < -1e-4f || w1 < -1e-4f || w2 < -1e-4f) {
                continue;
            }
            const float h = w0 * y0 + w1 * y1 + w2 * y2;
            std::array<float, 4>& texel = map.texels[static_cast<std::size_t>(j * kPicaWaterMapSize + i)];
            // The highest surface wins whatever the drawing order, and its slopes replace the old
            // ones with it. NaN needs its own test because a comparison with it is false.
            if (std::isnan(texel[0]) || texel[0] < h) {
                texel[0] = h;
                texel[2] = sx;
                texel[3] = sz;
            }
        }
    }
}

// Works on the triangle's bounding box, not its outline: a vertical triangle is only a line from
// above but still has a box to measure distance from.
void AddLandingFoam(const Triangle& t, PicaWaterMap& map) {
    const float bx0 = std::min({t[0][0], t[1][0], t[2][0]}), bx1 = std::max({t[0][0], t[1][0], t[2][0]});
    const float bz0 = std::min({t[0][2], t[1][2], t[2][2]}), bz1 = std::max({t[0][2], t[1][2], t[2][2]});
    const float low = std::min({t[0][1], t[1][1], t[2][1]}), high = std::max({t[0][1], t[1][1], t[2][1]});
    const CellRange columns = Cells(bx0 - kMargin, bx1 + kMargin, map.originX, map.cellSize);
    const CellRange rows = Cells(bz0 - kMargin, bz1 + kMargin, map.originZ, map.cellSize);
    if (columns.Empty() || rows.Empty()) {
        return;
    }
    for (std::int64_t j = rows.first; j <= rows.last; ++j) {
        const float pz = map.originZ + (static_cast<float>(j) + 0.5f) * map.cellSize;
        for (std::int64_t i = columns.first; i <= columns.last; ++i) {
            std::array<float, 4>& texel = map.texels[static_cast<std::size_t>(j * kPicaWaterMapSize + i)];
            const float height = texel[0];
            // Foam lands only on water from 60 below the triangle's lowest point to 3 above it,
            // and at least 5 below its highest. For a triangle from 10 to 100 that is -50 to 13;
            // for one from 10 to 16 the top limit drops to 11.
            if (std::isnan(height) || height < low - 60.0f || height > low + 3.0f || height > high - 5.0f) {
                continue;
            }
            const float px = map.originX + (static_cast<float>(i) + 0.5f) * map.cellSize;
            // Distance to the box is zero along an axis while the centre is within its sides. Foam
            // is therefore 1 over the box, 0.5 at 9 units away and 0 from 18 on.
            const float dx = std::max({bx0 - px, 0.0f, px - bx1});
            const float dz = std::max({bz0 - pz, 0.0f, pz - bz1});
            const float foam = 1.0f - std::min(std::sqrt(dx * dx + dz * dz) / kMargin, 1.0f);
            // Overlapping triangles keep the strongest foam instead of adding up, so the value
            // stays within 0 to 1 and does not depend on order.
            texel[1] = std::max(texel[1], foam);
        }
    }
}

// Heights binned by 2 units, neighbouring bins whose means lie within 2 units grouped, and the means of
// the 16 largest groups kept in ascending order.
std::vector<float> TypicalLevels(const PicaWaterMap& map) {
    // The map's ascending keys matter: the grouping below compares each bin only with the group
    // before it.
    std::map<std::int64_t, std::pair<double, std::uint64_t>> bins;
    for (const std::array<float, 4>& texel : map.texels) {
        if (!std::isnan(texel[0])) {
            auto& bin = bins[FloorCell(texel[0] * 0.5f)];
            bin.first += texel[0];
            ++bin.second;
        }
    }
    struct Group {
        double sum = 0.0;
        std::uint64_t count = 0;
    };
    std::vector<Group> groups;
    for (const auto& [key, bin] : bins) {
        const double mean = bin.first / static_cast<double>(bin.second);
        // The comparison is with the group's mean so far, weighted by texels, not with its last
        // bin. Equally filled bins with means 1, 3 and 5 give a group at 2 and a separate one at
        // 5, which stops a long slope from merging into one level.
        if (!groups.empty() && mean - groups.back().sum / static_cast<double>(groups.back().count) <= 2.0) {
            groups.back().sum += bin.first;
            groups.back().count += bin.second;
        } else {
            groups.push_back({bin.first, bin.second});
        }
    }
    // Groups of equal size keep their ascending order, so the lower ones survive when the limit
    // cuts some off.
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.count > b.count; });
    std::vector<float> levels;
    for (std::size_t i = 0; i < std::min(groups.size(), kMaxLevels); ++i) {
        levels.push_back(static_cast<float>(groups[i].sum / static_cast<double>(groups[i].count)));
    }
    std::sort(levels.begin(), levels.end());
    return levels;
}

void MeasureRangeAndExtent(PicaWaterMap& map) {
    bool any = false;
    for (std::uint32_t j = 0; j < map.size; ++j) {
        for (std::uint32_t i = 0; i < map.size; ++i) {
            const std::array<float, 4>& texel = map.texels[std::size_t{j} * map.size + i];
            if (std::isnan(texel[0])) {
                continue;
            }
            // The stored height belongs to the cell's centre; this is how far the plane can rise
            // or fall towards a corner. Cells of 4 units with slopes 0.5 and -0.25 allow 2 * 0.75
            // = 1.5 either way.
            const float allowance = map.cellSize * 0.5f * (std::fabs(texel[2]) + std::fabs(texel[3]));
            const float cornerX = map.originX + static_cast<float>(i) * map.cellSize;
            const float cornerZ = map.originZ + static_cast<float>(j) * map.cellSize;
            // The first water texel seeds all limits, so the fields' earlier values cannot leak
            // into the result.
            if (!any) {
                map.lowestHeight = texel[0] - allowance;
                map.highestHeight = texel[0] + allowance;
                map.extentMinX = map.extentMaxX = cornerX;
                map.extentMinZ = map.extentMaxZ = cornerZ;
                map.extentMaxX += map.cellSize;
                map.extentMaxZ += map.cellSize;
                any = true;
                continue;
            }
            map.lowestHeight = std::min(map.lowestHeight, texel[0] - allowance);
            map.highestHeight = std::max(map.highestHeight, texel[0] + allowance);
            map.extentMinX = std::min(map.extentMinX, cornerX);
            map.extentMinZ = std::min(map.extentMinZ, cornerZ);
            map.extentMaxX = std::max(map.extentMaxX, cornerX + map.cellSize);
            map.extentMaxZ = std::max(map.extentMaxZ, cornerZ + map.cellSize);
        }
    }
    // No levels means no texel holds water, for example with steep triangles alone or surfaces
    // that miss every cell centre. This relies on the levels having been computed first.
    if (map.levels.empty()) {
        map.lowestHeight = map.highestHeight = 0.0f;
        map.extentMinX = map.extentMinZ = map.extentMaxX = map.extentMaxZ = 0.0f;
    }
}

}  // namespace

PicaWaterMap BuildPicaWaterMap(std::span<const PicaWaterTriangles* const> draws) {
    float minX = std::numeric_limits<float>::max(), maxX = std::numeric_limits<float>::lowest();
    float minZ = minX, maxZ = maxX;
    const auto widen = [&](const Triangle& triangle) {
        for (const auto& vertex : triangle) {
            minX = std::min(minX, vertex[0]);
            maxX = std::max(maxX, vertex[0]);
            minZ = std::min(minZ, vertex[2]);
            maxZ = std::max(maxZ, vertex[2]);
        }
    };
    ForEachTriangle(draws, true, widen);
    ForEachTriangle(draws, false, widen);
    PicaWaterMap map;
    // The limits are still crossed, so there was no finite triangle; the map is returned without
    // texels.
    if (maxX < minX) {
        return map;
    }
    map.size = kPicaWaterMapSize;
    map.originX = minX - kMargin;
    map.originZ = minZ - kMargin;
    // Cells are square, sized by the longer side plus a margin at both ends. For small water the
    // minimum size makes the grid larger than needed, and the excess lies on the high side because
    // the origin is fixed at the low corner.
    map.cellSize = std::max((std::max(maxX - minX, maxZ - minZ) + 2.0f * kMargin) / kPicaWaterMapSize, kMinCellSize);
    map.texels.assign(std::size_t{kPicaWaterMapSize} * kPicaWaterMapSize,
                      {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 0.0f});
    ForEachTriangle(draws, true, [&](const Triangle& triangle) { RasteriseSurface(triangle, map); });
    ForEachTriangle(draws, false, [&](const Triangle& triangle) { AddLandingFoam(triangle, map); });
    map.levels = TypicalLevels(map);
    MeasureRangeAndExtent(map);
    return map;
}

}  // namespace Frelk
