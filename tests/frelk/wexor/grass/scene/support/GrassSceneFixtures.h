#pragma once
// Footprints obtained the way the settings panel obtains them, through the real scene bridge: sources
// and overlays published, their overlay sets prepared, and the observed masks polled until the
// measurement job has delivered them.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/scene/GrassSceneBridge.h"
#include "tests/frelk/wexor/grass/scene/support/GrassSceneMeshes.h"

namespace Frelk::Wexor::Testing {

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
