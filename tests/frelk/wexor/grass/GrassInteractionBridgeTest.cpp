// The interaction bridge's frames: a presented sample selects the actors of the frame it shows, only the
// two newest frames are kept, and a reset forgets everything.

#include <gtest/gtest.h>

#include "frelk/wexor/grass/GrassInteractionBridge.h"

namespace {

using Frelk::Wexor::GrassInteractionBridge;
using Frelk::Wexor::GrassInteractor;

std::vector<GrassInteractor> Actors(std::uint64_t identity) {
    GrassInteractor actor;
    actor.identity = identity;
    return {actor};
}

Frelk::RendererDuomar::PicaFrameTemporalSample Showing(std::uint64_t current) {
    Frelk::RendererDuomar::PicaFrameTemporalSample sample;
    sample.previousSource = current - 1;
    sample.currentSource = current;
    return sample;
}

std::vector<std::uint64_t> Latest(const GrassInteractionBridge& bridge) {
    std::vector<std::uint64_t> ids;
    for (const auto& actor : bridge.LatestActors()) {
        ids.push_back(actor.identity);
    }
    return ids;
}

TEST(GrassInteractionBridge, SelectsTheActorsOfTheShownFrameOfTheTwoNewest) {
    GrassInteractionBridge& bridge = GrassInteractionBridge::Instance();
    bridge.Reset();
    bridge.PublishFrame(1, Actors(10));
    bridge.PublishFrame(2, Actors(20));
    bridge.SelectSample(Showing(1));
    EXPECT_EQ(Latest(bridge), (std::vector<std::uint64_t>{10}));

    bridge.PublishFrame(3, Actors(30));  // frame 1 is dropped
    bridge.SelectSample(Showing(1));
    EXPECT_TRUE(Latest(bridge).empty());
    bridge.PublishFrame(2, Actors(21));  // republished in place
    bridge.SelectSample(Showing(2));
    EXPECT_EQ(Latest(bridge), (std::vector<std::uint64_t>{21}));
    bridge.SelectSample(Showing(3));
    EXPECT_EQ(Latest(bridge), (std::vector<std::uint64_t>{30}));

    bridge.Reset();
    EXPECT_TRUE(Latest(bridge).empty());
    bridge.SelectSample(Showing(3));
    EXPECT_TRUE(Latest(bridge).empty());
}

}  // namespace
