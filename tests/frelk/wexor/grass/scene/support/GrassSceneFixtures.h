#pragma once
// Small grass scenes for the scene bridge: flat world-space quads (two triangles on a plane of constant
// y) as grass sources and overlays, and footprints obtained the way the settings panel obtains them,
// through the real bridge: sources and overlays published, their overlay sets prepared, and the observed
// masks polled until the measurement job has delivered them.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/scene/GrassSceneBridge.h"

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

// Prepares each source's overlay set until the observed masks hold `expected` footprints, one source at
// a time (the bridge measures one at a time); fails the test rather than wait past 30 seconds.
inline std::vector<GrassOverlayFootprint> MeasureGrassFootprints(GrassSceneBridge& bridge,
                                                                 const std::vector<GrassSceneMesh>& sources,
                                                                 const std::vector<std::size_t>& expected) {
    std::vector<GrassOverlayFootprint> observed = bridge.ObservedMasks();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        while (true) {
            bridge.OverlaysFor(sources[i]);
            observed = bridge.ObservedMasks();
            if (observed.size() >= expected[i]) {
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the mask measurement of source " << i << " did not arrive";
                return observed;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return observed;
}

// A scene in which the bridge observes the wanted footprints: per footprint one source with the wanted
// source texture and one overlay with the wanted mask texture, supported flag and mode, a square of the
// wanted area on the source (beside it, covering nothing, for an area of 0), in a composition sequence
// of its own. The bridge is cleared first; the other fields of the wanted footprints are the
// measurement's to fill. Returns the observed masks once every covering pair is measured.
inline std::vector<GrassOverlayFootprint> ObserveGrassFootprints(GrassSceneBridge& bridge,
                                                                 const std::vector<GrassOverlayFootprint>& wanted) {
    bridge.Clear();
    std::vector<GrassSceneMesh> sources;
    std::vector<std::size_t> expected;
    std::size_t covering = 0;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const GrassOverlayFootprint& footprint = wanted[i];
        const float side = static_cast<float>(std::sqrt(std::max(footprint.area, 0.0)));
        const float sourceSide = side + 10.0f;
        GrassSceneMesh source = GrassQuadMesh(2 * i + 1, 0.0f, 0.0f, sourceSide, sourceSide);
        source.observed_texture = footprint.source.Rgba8Hash;
        source.width = footprint.source.Width;
        source.height = footprint.source.Height;
        source.sequence = i;
        const float offset = footprint.area > 0.0 ? 5.0f : sourceSide + 10.0f;
        GrassSceneMesh overlay =
            GrassOverlayQuad(2 * i + 2, offset, offset, offset + std::max(side, 1.0f), offset + std::max(side, 1.0f));
        overlay.observed_texture = footprint.mask.Rgba8Hash;
        overlay.width = footprint.mask.Width;
        overlay.height = footprint.mask.Height;
        overlay.sequence = i;
        overlay.overlay_alpha->supported = footprint.supported;
        overlay.overlay_alpha->rule.Mode = footprint.mode;
        bridge.Publish(source);
        bridge.Publish(overlay);
        if (footprint.area > 0.0) {
            sources.push_back(source);
            expected.push_back(++covering);
        }
    }
    return MeasureGrassFootprints(bridge, sources, expected);
}

}  // namespace Frelk::Wexor::Testing
