#pragma once
// Small grass meshes for the scene bridge's tests and benchmark: flat world-space quads and grids (on a
// plane of constant y) as grass sources and overlays.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "frelk/wexor/grass/scene/GrassSceneMesh.h"

namespace Frelk::Wexor::Testing {

// The rectangle [x0, x1] × [z0, z1] at height y, uv 0..1 across it, under its own surface key and
// geometry id, its observed texture final.
inline GrassSceneMesh GrassQuadMesh(std::uint64_t surfaceKey, float x0, float z0, float x1, float z1, float y = 0.0f) {
    GrassSceneMesh mesh;
    mesh.surface_key = surfaceKey;
    mesh.geometry = surfaceKey;
    mesh.content_hash = surfaceKey * 31;
    mesh.source_version = 1;
    mesh.frame = 1;
    mesh.room = 7;
    mesh.color_target = 0x18000000;
    mesh.observed_texture_final = true;
    mesh.width = 16;
    mesh.height = 16;
    mesh.model_matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    auto vertices = std::make_shared<std::vector<GrassSourceVertex>>(4);
    const std::array<std::array<float, 2>, 4> corners{{{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}}};
    const std::array<std::array<float, 2>, 4> uvs{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    for (std::size_t i = 0; i < 4; ++i) {
        (*vertices)[i].position = {corners[i][0], y, corners[i][1]};
        (*vertices)[i].extra = {0, 1, 0};
        (*vertices)[i].uv = uvs[i];
    }
    mesh.vertices = std::move(vertices);
    mesh.indices = std::make_shared<const std::vector<std::uint32_t>>(std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3});
    return mesh;
}

// The same quad as an opaque overlay (neither translucent nor alpha-tested: it covers fully where it
// lies), drawn after the sources of its sequence.
inline GrassSceneMesh GrassOverlayQuad(std::uint64_t surfaceKey, float x0, float z0, float x1, float z1,
                                       float y = 0.1f) {
    GrassSceneMesh mesh = GrassQuadMesh(surfaceKey, x0, z0, x1, z1, y);
    mesh.overlay_alpha = std::make_shared<GrassOverlayAlpha>();
    mesh.overlay_alpha->version = surfaceKey;
    mesh.order = 100;
    return mesh;
}

// The square [0, side]² cut into cells² cells of two triangles each at height y, uv 0..1 across it.
inline GrassSceneMesh GrassGridMesh(std::uint64_t surfaceKey, float side, std::uint32_t cells, float y = 0.0f) {
    GrassSceneMesh mesh = GrassQuadMesh(surfaceKey, 0, 0, side, side, y);
    auto vertices = std::make_shared<std::vector<GrassSourceVertex>>();
    auto indices = std::make_shared<std::vector<std::uint32_t>>();
    for (std::uint32_t z = 0; z <= cells; ++z) {
        for (std::uint32_t x = 0; x <= cells; ++x) {
            const float u = static_cast<float>(x) / static_cast<float>(cells);
            const float v = static_cast<float>(z) / static_cast<float>(cells);
            GrassSourceVertex vertex;
            vertex.position = {side * u, y, side * v};
            vertex.extra = {0, 1, 0};
            vertex.uv = {u, v};
            vertices->push_back(vertex);
        }
    }
    for (std::uint32_t z = 0; z < cells; ++z) {
        for (std::uint32_t x = 0; x < cells; ++x) {
            const std::uint32_t a = z * (cells + 1) + x;
            indices->insert(indices->end(), {a, a + 1, a + cells + 2, a, a + cells + 2, a + cells + 1});
        }
    }
    mesh.vertices = std::move(vertices);
    mesh.indices = std::move(indices);
    return mesh;
}

}  // namespace Frelk::Wexor::Testing
