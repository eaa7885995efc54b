#pragma once
// Small grass source surfaces for the placement tests: flat grids, single triangles and masks, with the
// vertex and index arrays the borrowed surface points into.
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "frelk/wexor/grass/placement/GrassAnchor.h"
#include "frelk/wexor/grass/placement/GrassSourceSurface.h"
#include "frelk/wexor/grass/textures/GrassTextureSourceCache.h"
#include "frelk/wexor/settings/records/InteractiveGrassSettings.h"

namespace Frelk::Wexor::GrassPlacementFixtures {

struct Mesh {
    std::vector<GrassSourceVertex> vertices;
    std::vector<std::uint32_t> indices;

    GrassSourceSurface Surface(std::uint64_t geometry = 0x1234567890ABCDEFull) const {
        GrassSourceSurface surface;
        surface.geometry = geometry;
        surface.vertices = vertices;
        surface.indices = indices;
        return surface;
    }
};

inline GrassSourceVertex Vertex(float x, float y, float z, float u = 0.0f, float v = 0.0f) {
    GrassSourceVertex vertex;
    vertex.position = {x, y, z};
    vertex.extra = {0.0f, 1.0f, 0.0f};
    vertex.uv = {u, v};
    return vertex;
}

// A cells x cells grid on the ground plane (y = 0) from (0, 0) to (size, size), two triangles per cell
// wound upwards, uv 0..1 across it.
inline Mesh FlatGrid(int cells, float size) {
    Mesh mesh;
    const float step = size / static_cast<float>(cells);  // exact for the sizes used, so cells are equal
    for (int z = 0; z <= cells; ++z) {
        for (int x = 0; x <= cells; ++x) {
            const float u = static_cast<float>(x) / cells;
            const float v = static_cast<float>(z) / cells;
            mesh.vertices.push_back(Vertex(static_cast<float>(x) * step, 0.0f, static_cast<float>(z) * step, u, v));
        }
    }
    const auto at = [&](int x, int z) { return static_cast<std::uint32_t>(z * (cells + 1) + x); };
    for (int z = 0; z < cells; ++z) {
        for (int x = 0; x < cells; ++x) {
            mesh.indices.insert(mesh.indices.end(), {at(x, z), at(x, z + 1), at(x + 1, z)});
            mesh.indices.insert(mesh.indices.end(), {at(x + 1, z), at(x, z + 1), at(x + 1, z + 1)});
        }
    }
    return mesh;
}

// The right triangle with legs 100 and 200 world units: 1 m^2.
inline Mesh SquareMetre() {
    Mesh mesh;
    mesh.vertices = {Vertex(0, 0, 0, 0, 0), Vertex(0, 0, 200, 0, 1), Vertex(100, 0, 0, 1, 0)};
    mesh.indices = {0, 1, 2};
    return mesh;
}

inline GrassScalarMask FullMask(std::uint16_t size = 4) {
    GrassScalarMask mask;
    mask.width = size;
    mask.height = size;
    mask.values.assign(static_cast<std::size_t>(size) * size, 255);
    return mask;
}

// Left half (u < 0.5) empty, right half full.
inline GrassScalarMask HalfMask() {
    GrassScalarMask mask = FullMask(8);
    for (std::size_t y = 0; y < 8; ++y) {
        for (std::size_t x = 0; x < 4; ++x) {
            mask.values[y * 8 + x] = 0;
        }
    }
    return mask;
}

// Rising from 0 on the left to 255 on the right.
inline GrassScalarMask GradientMask() {
    GrassScalarMask mask;
    mask.width = 64;
    mask.height = 1;
    for (int x = 0; x < 64; ++x) {
        mask.values.push_back(static_cast<std::uint8_t>(x * 255 / 63));
    }
    return mask;
}

// A rule that maps mask bytes straight to levels.
inline GrassPlacementRule LinearRule() {
    GrassPlacementRule rule;
    rule.InputBlack = 0.0f;
    return rule;
}

// Every candidate that the mask allows grows: no clustering, no spacing, no randomness left to chance.
inline GrassGenerationSettings Dense(float density) {
    GrassGenerationSettings generation;
    generation.InstancesPerSquareMeter = density;
    generation.MinimumSpacing = 0.0f;
    generation.ClusterStrength = 0.0f;
    return generation;
}

inline bool SameBytes(const std::vector<GrassAnchor>& a, const std::vector<GrassAnchor>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(GrassAnchor)) == 0);
}

// The packed source reference taken apart.
struct SourceReference {
    std::array<std::uint32_t, 3> vertices;
    float w1;
    float w2;
};

inline SourceReference Unpack(std::uint64_t packed) {
    return {{static_cast<std::uint32_t>(packed & 0xFFFF), static_cast<std::uint32_t>((packed >> 16) & 0xFFFF),
             static_cast<std::uint32_t>((packed >> 32) & 0xFFFF)},
            static_cast<float>((packed >> 48) & 0xFF) / 255.0f,
            static_cast<float>((packed >> 56) & 0xFF) / 255.0f};
}

}  // namespace Frelk::Wexor::GrassPlacementFixtures
