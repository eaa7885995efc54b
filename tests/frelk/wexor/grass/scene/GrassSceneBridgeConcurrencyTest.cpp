// The scene bridge used as the renderer and the settings panel use it at once: the render thread
// publishes, prepares overlay sets, outlines and prunes frame after frame while the panel thread asks for
// the observed masks and renews the highlight, with measurement jobs running beside both.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/scene/GrassSceneBridge.h"
#include "tests/frelk/wexor/grass/scene/support/GrassSceneFixtures.h"

namespace Frelk::Wexor {
namespace {

using Testing::GrassOverlayQuad;
using Testing::GrassQuadMesh;

TEST(GrassSceneBridgeConcurrencyTest, ThePanelReadsWhileTheRenderThreadPublishesAndPrunes) {
    GrassSceneBridge bridge;
    std::atomic<bool> rendering{true};
    std::atomic<std::size_t> seen{0};
    std::thread panel([&] {
        const GrassTextureSelector mask{"", 0xA2, 16, 16, 7};
        while (rendering.load()) {
            seen += bridge.ObservedMasks().size();
            bridge.HighlightMask(mask);
            bridge.ActiveHighlight();
            std::this_thread::yield();
        }
    });
    for (std::uint64_t frame = 1; frame <= 300; ++frame) {
        for (std::uint64_t i = 0; i < 4; ++i) {
            GrassSceneMesh source = GrassQuadMesh(10 + i, 20.0f * i, 0, 20.0f * i + 10, 10);
            source.frame = frame;
            source.static_surface = true;
            GrassSceneMesh overlay = GrassOverlayQuad(20 + i, 20.0f * i + 2, 2, 20.0f * i + 4, 4);
            overlay.frame = frame;
            overlay.observed_texture = 0xA2;
            overlay.source_version = frame / 7;  // rebuilt now and then
            overlay.overlay_alpha->sampler = [](GrassOverlayAlpha&) {};
            bridge.Publish(source);
            bridge.Publish(overlay);
            bridge.OverlaysFor(source);
            bridge.MaskHighlight({frame, source.room, source.color_target});
        }
        bridge.Match({"", 0, 16, 16, 7}, nullptr);
        if (frame > 3) {
            bridge.PruneBeforeFrame(frame - 2);
        }
        std::this_thread::yield();
    }
    rendering = false;
    panel.join();
    // Whatever the panel saw meanwhile, the bridge still measures a new pair on request.
    GrassSceneMesh source = GrassQuadMesh(100, 500, 0, 510, 10);
    source.frame = 301;
    GrassSceneMesh overlay = GrassOverlayQuad(101, 502, 2, 504, 4);
    overlay.frame = 301;
    bridge.Publish(source);
    bridge.Publish(overlay);
    EXPECT_GE(Testing::MeasureGrassFootprints(bridge, {source}, {1}).size(), 1u);
}

}  // namespace
}  // namespace Frelk::Wexor
