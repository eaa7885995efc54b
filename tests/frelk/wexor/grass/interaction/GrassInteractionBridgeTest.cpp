// The interaction bridge driven by scripted actor walks: which frames it keeps, which colliders it drops,
// and what a selected sample makes of them (interpolation, sweep, velocity, teleports, numbering), plus
// the hero's own path.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "frelk/wexor/grass/interaction/GrassInteractionBridge.h"

namespace {

using Frelk::RendererDuomar::PicaFrameTemporalSample;
using Frelk::Wexor::GrassInteractionBridge;
using Frelk::Wexor::GrassInteractor;

// With the default radius of 10 the teleport distance is max(120, 500) = 500, so the short walks
// in these tests are swept.
GrassInteractor Actor(std::uint64_t identity, float x, float radius = 10.0f) {
    GrassInteractor actor;
    actor.kind = 1;
    actor.identity = identity;
    actor.context = 3;
    actor.position = {x, 0.0f, 0.0f};
    actor.radius = radius;
    actor.height = 20.0f;
    return actor;
}

// An alpha of 1 shows the current frame's position unblended. The default interval of 0.5 s makes
// a velocity twice the distance moved.
PicaFrameTemporalSample Showing(std::uint64_t previous, std::uint64_t current, float alpha = 1.0f,
                                std::uint64_t epoch = 0, float interval = 0.5f) {
    PicaFrameTemporalSample sample;
    sample.schema = 1;
    sample.previousSource = previous;
    sample.currentSource = current;
    sample.continuityEpoch = epoch;
    sample.alpha = alpha;
    sample.presentationInterval = interval;
    sample.multiplier = 1;
    return sample;
}

// The bridge is shared by the whole process, so it is reset on both sides of each test to keep
// frames, numbering and the hero from leaking into the next one.
class GrassInteractionBridgeTest : public testing::Test {
protected:
    void SetUp() override { bridge.Reset(); }
    void TearDown() override { bridge.Reset(); }

    void Publish(std::uint64_t frame, std::vector<GrassInteractor> actors) { bridge.PublishFrame(frame, actors); }
    std::vector<GrassInteractor> Select(const PicaFrameTemporalSample& sample) {
        bridge.SelectSample(sample);
        return bridge.LatestActors();
    }

    GrassInteractionBridge& bridge = GrassInteractionBridge::Instance();
};

TEST_F(GrassInteractionBridgeTest, KeepsTheLastFourFramesIgnoresRepublishedOnesAndRestartsOnARewind) {
    Publish(10, {Actor(1, 0)});
    Publish(10, {Actor(2, 0)});  // ignored: frame 10 is stored
    // Frame 9 was never published. A sample needs only its current frame to be stored in order to
    // give actors.
    auto latest = Select(Showing(9, 10));
    ASSERT_EQ(latest.size(), 1u);
    EXPECT_EQ(latest[0].identity, 1u);

    // A frame number below the newest stored one drops the stored frames and the latest selection,
    // then frame 9 itself is kept as the first of the new run.
    Publish(9, {Actor(3, 0)});  // time went backwards
    EXPECT_TRUE(bridge.LatestActors().empty());
    EXPECT_TRUE(Select(Showing(9, 10)).empty()) << "frame 10 is gone";
    EXPECT_EQ(Select(Showing(8, 9)).size(), 1u);

    // Together with frame 9 this makes five frames, and the store holds four. Each actor's
    // identity equals its frame number, so the checks can tell which frame answered.
    for (std::uint64_t frame = 11; frame <= 14; ++frame) {
        Publish(frame, {Actor(frame, 0)});
    }
    EXPECT_TRUE(Select(Showing(0, 9)).empty()) << "a fifth frame drops the oldest";
    for (std::uint64_t frame = 11; frame <= 14; ++frame) {
        latest = Select(Showing(0, frame));
        ASSERT_EQ(latest.size(), 1u) << frame;
        EXPECT_EQ(latest[0].identity, frame);
    }
}

TEST_F(GrassInteractionBridgeTest, DropsInvalidCollidersAndKeepsTheRest) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<GrassInteractor> actors;
    for (int i = 0; i < 7; ++i) {
        actors.push_back(Actor(static_cast<std::uint64_t>(i + 1), 0));
    }
    // Actors 1 to 5 each get one bad value: a zero, negative, NaN or infinite one. Only the first
    // and the last stay valid, and their order is kept.
    actors[1].radius = 0;
    actors[2].height = -1;
    actors[3].position[2] = nan;
    actors[4].radius = inf;
    actors[5].height = nan;
    Publish(1, actors);
    const auto latest = Select(Showing(0, 1));
    ASSERT_EQ(latest.size(), 2u);
    EXPECT_EQ(latest[0].identity, 1u);
    EXPECT_EQ(latest[1].identity, 7u);
}

TEST_F(GrassInteractionBridgeTest, SelectionInterpolatesSweepsAndNumbers) {
    Publish(1, {Actor(1, 0)});
    Publish(2, {Actor(1, 8)});

    auto latest = Select(Showing(1, 2, 0.25f));
    ASSERT_EQ(latest.size(), 1u);
    EXPECT_EQ(latest[0].position[0], 2.0f) << "a quarter of the way from 0 to 8";
    EXPECT_TRUE(latest[0].teleported) << "first selection: nothing to sweep from";
    EXPECT_EQ(latest[0].previous, latest[0].position);
    EXPECT_EQ(latest[0].frame, 1u);

    // The sweep starts from the position last selected, 2, and not from frame 1's position, 0.
    // That gives (6 - 2) / 0.5 = 8 units per second.
    latest = Select(Showing(1, 2, 0.75f, 0, 0.5f));
    ASSERT_EQ(latest.size(), 1u);
    EXPECT_EQ(latest[0].position[0], 6.0f);
    EXPECT_FALSE(latest[0].teleported);
    EXPECT_EQ(latest[0].previous[0], 2.0f);
    EXPECT_FLOAT_EQ(latest[0].velocity[0], 8.0f) << "4 units over the 0.5 s time scale";
    EXPECT_EQ(latest[0].frame, 2u);

    // A repeated sample must keep its number, because the field stamps once per number. Were it
    // processed again, previous would become 6 and the sweep would be lost.
    const auto again = Select(Showing(1, 2, 0.75f, 0, 0.5f));
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].frame, 2u) << "the same sample twice changes nothing";
    EXPECT_EQ(again[0].previous[0], 2.0f);

    // The actor still moves from 6 to 8, but a zero interval cannot be divided by, so the velocity
    // is 0 while the sweep remains.
    latest = Select(Showing(1, 2, 1.0f, 0, 0.0f));
    EXPECT_EQ(latest[0].velocity[0], 0.0f) << "no time scale, no velocity";
    EXPECT_FALSE(latest[0].teleported);

    // A new epoch or a reset flag: no sweep, no velocity.
    for (const bool reset : {false, true}) {
        // The first pass changes the epoch from 0 to 1. The second keeps epoch 1, so only
        // historyReset can cause the teleport. The alphas differ so that neither pass repeats the
        // sample before it.
        PicaFrameTemporalSample sample = Showing(1, 2, reset ? 0.5f : 0.6f, 1);
        sample.historyReset = reset;
        latest = Select(sample);
        ASSERT_EQ(latest.size(), 1u);
        EXPECT_TRUE(latest[0].teleported) << reset;
        EXPECT_EQ(latest[0].velocity[0], 0.0f);
        EXPECT_EQ(latest[0].previous, latest[0].position);
    }
}

TEST_F(GrassInteractionBridgeTest, AMoveBeyondTheTeleportDistanceIsNotSwept) {
    struct Case {
        float radius, from, to;
        bool teleported;
    };
    // max(12 r, 500): 500 for small actors, 12 r for large ones.
    const Case cases[] = {{10, 0, 499, false}, {10, 0, 501, true}, {50, 0, 599, false}, {50, 0, 601, true}};
    for (const Case& c : cases) {
        bridge.Reset();
        Publish(1, {Actor(1, c.from, c.radius)});
        // This selection supplies the position that the next one sweeps from. Without it the actor
        // would count as teleported in every case.
        Select(Showing(0, 1));
        Publish(2, {Actor(1, c.to, c.radius)});
        const auto latest = Select(Showing(1, 2, 1.0f));
        ASSERT_EQ(latest.size(), 1u);
        EXPECT_EQ(latest[0].teleported, c.teleported) << c.radius << " " << c.to;
        if (c.teleported) {
            EXPECT_EQ(latest[0].velocity[0], 0.0f);
            EXPECT_EQ(latest[0].previous[0], c.to);
        } else {
            EXPECT_EQ(latest[0].previous[0], c.from);
        }
    }
    // Far apart between the two frames a sample blends: no interpolation across the jump.
    bridge.Reset();
    Publish(1, {Actor(1, 0)});
    Publish(2, {Actor(1, 1000)});
    // Blending would give 500, a place the actor never was. A move of 1000 exceeds the limit, so
    // the current frame's position is taken as it is.
    EXPECT_EQ(Select(Showing(1, 2, 0.5f))[0].position[0], 1000.0f);
}

TEST_F(GrassInteractionBridgeTest, ActorsMatchByIdentityAndContext) {
    GrassInteractor other = Actor(1, 0);
    // The position is unchanged, so only the different context can make this actor count as new.
    other.context = 4;
    Publish(1, {Actor(1, 0), Actor(2, 100)});
    Select(Showing(0, 1));
    Publish(2, {other, Actor(2, 108)});
    const auto latest = Select(Showing(1, 2, 1.0f));
    ASSERT_EQ(latest.size(), 2u);
    EXPECT_TRUE(latest[0].teleported) << "same identity in another actor table";
    EXPECT_FALSE(latest[1].teleported);
    EXPECT_EQ(latest[1].previous[0], 100.0f);
}

TEST_F(GrassInteractionBridgeTest, ResetForgetsFramesSelectionNumbersAndTheHero) {
    Publish(1, {Actor(1, 0)});
    Select(Showing(0, 1));
    bridge.PublishTavik({1, 2, 3}, 5, 6, 1);
    bridge.Reset();
    EXPECT_TRUE(bridge.LatestActors().empty());
    EXPECT_FALSE(bridge.LatestTavik().has_value());
    // This selection finds no frame but still uses up number 1, which is why the next one is
    // number 2.
    EXPECT_TRUE(Select(Showing(0, 1)).empty());
    Publish(1, {Actor(1, 0)});
    // The alpha differs from the selection just before, so the sample is not treated as a repeat
    // and the newly published frame is picked up.
    const auto latest = Select(Showing(0, 1, 0.5f));
    ASSERT_EQ(latest.size(), 1u);
    EXPECT_EQ(latest[0].frame, 2u) << "numbering restarted at the reset";
}

TEST_F(GrassInteractionBridgeTest, TheHeroAlonePathTracksJumps) {
    // A zero radius and a negative height are both raised to 0.01, so the hero never has an empty
    // collider.
    bridge.PublishTavik({0, 0, 0}, 0.0f, -1.0f, 5);
    auto hero = bridge.LatestTavik();
    ASSERT_TRUE(hero.has_value());
    EXPECT_TRUE(hero->teleported) << "no record before";
    EXPECT_EQ(hero->radius, 0.01f);
    EXPECT_EQ(hero->height, 0.01f);
    EXPECT_EQ(hero->identity, 1u);
    EXPECT_EQ(hero->kind, 0);

    // This overload takes the velocity from the caller. The 20 checked below is the value passed
    // in, not one derived from the move of 10.
    bridge.PublishTavik({10, 0, 0}, {20, 0, 0}, 10, 10, 6, 1, 0);
    hero = bridge.LatestTavik();
    EXPECT_FALSE(hero->teleported);
    EXPECT_EQ(hero->previous[0], 0.0f);
    EXPECT_EQ(hero->velocity[0], 20.0f);

    // A second record for frame 6 updates the position only. Taking 10 as the new start would cut
    // the first part of the sweep out of that frame.
    bridge.PublishTavik({12, 0, 0}, {20, 0, 0}, 10, 10, 6, 1, 0);
    hero = bridge.LatestTavik();
    EXPECT_EQ(hero->previous[0], 0.0f) << "same frame keeps the sweep";
    EXPECT_EQ(hero->position[0], 12.0f);

    struct Case {
        std::uint64_t frame, identity, context;
        float x;
        bool jump;
    };
    // The cases run in order, each judged against the record before it. Jumps come from a gap (7
    // to 12), a step back (12 to 11), a new identity, a new context, and a move of 530 units (70
    // to 600). The others follow on by one frame and are swept.
    const Case cases[] = {{7, 1, 0, 20, false}, {12, 1, 0, 30, true}, {11, 1, 0, 40, true},  {12, 1, 0, 50, false},
                          {13, 2, 0, 60, true}, {14, 2, 9, 70, true}, {15, 2, 9, 600, true}, {16, 2, 9, 610, false}};
    for (const Case& c : cases) {
        // Read before publishing, since the call replaces the record. A swept hero must start from
        // exactly this position.
        const float before = bridge.LatestTavik()->position[0];
        bridge.PublishTavik({c.x, 0, 0}, {0, 0, 0}, 10, 10, c.frame, c.identity, c.context);
        hero = bridge.LatestTavik();
        EXPECT_EQ(hero->teleported, c.jump) << c.frame;
        EXPECT_EQ(hero->previous[0], c.jump ? c.x : before) << c.frame;
    }
}

}  // namespace
