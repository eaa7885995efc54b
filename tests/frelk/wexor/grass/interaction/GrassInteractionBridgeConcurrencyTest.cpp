// The presentation thread publishes and selects while the render thread reads the latest actors: every
// read is a whole selection (all actors of one selection number), never a half-written list.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "frelk/wexor/grass/interaction/GrassInteractionBridge.h"

namespace {

using Frelk::Wexor::GrassInteractionBridge;
using Frelk::Wexor::GrassInteractor;

TEST(GrassInteractionBridgeConcurrency, ReadersSeeWholeSelections) {
    GrassInteractionBridge& bridge = GrassInteractionBridge::Instance();
    // The bridge is one shared instance, so it is cleared before and after; otherwise earlier
    // selections would shift the numbers checked at the end.
    bridge.Reset();
    std::atomic<bool> done{false};
    std::thread presentation([&] {
        std::vector<GrassInteractor> actors(8);
        for (std::uint64_t frame = 1; frame <= 2000; ++frame) {
            for (std::size_t i = 0; i < actors.size(); ++i) {
                actors[i].identity = i + 1;
                actors[i].radius = 5;
                actors[i].height = 5;
                actors[i].position = {static_cast<float>(frame), 0, static_cast<float>(i)};
            }
            // Publishing comes before selecting because the sample names this frame as its current
            // source. Each pass selects a different sample and so takes a new number, ending at
            // 2000.
            bridge.PublishFrame(frame, actors);
            Frelk::RendererDuomar::PicaFrameTemporalSample sample;
            sample.previousSource = frame - 1;
            sample.currentSource = frame;
            sample.alpha = 0.5f;
            sample.presentationInterval = 1.0f / 60.0f;
            bridge.SelectSample(sample);
        }
        done = true;
    });
    std::size_t torn = 0;
    while (!done) {
        const std::vector<GrassInteractor> latest = bridge.LatestActors();
        // An empty list is legitimate until the first selection is made.
        if (!latest.empty()) {
            torn += latest.size() == 8u ? 0 : 1;
            for (const GrassInteractor& actor : latest) {
                // The bridge sets frame to the selection number, so two different values in one
                // list mean that two selections were mixed.
                torn += actor.frame == latest.front().frame ? 0 : 1;
            }
        }
    }
    // Joining comes before the final checks, and before the locals captured by reference go away.
    // Destroying a joinable std::thread would terminate the program.
    presentation.join();
    EXPECT_EQ(torn, 0u);
    EXPECT_EQ(bridge.LatestActors().size(), 8u);
    EXPECT_EQ(bridge.LatestActors().front().frame, 2000u);
    bridge.Reset();
}

}  // namespace
