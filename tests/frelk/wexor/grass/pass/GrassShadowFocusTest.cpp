// The shadow grid's focus: which actors are the hero and the horse, and which of the frame's draws widen
// their boxes.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/pass/GrassShadowFocus.h"
#include "frelk/wexor/scene/PicaSceneRecords.h"

namespace Frelk::Wexor {
namespace {

using RendererDuomar::PicaResolvedDrawRecord;
using RendererDuomar::PicaResolvedDrawStreamView;
using RendererDuomar::ShadowBounds;

// The room and colour target the resolver is asked for. Box uses both by default, so a case that
// wants a draw left out changes one of them.
constexpr std::uint64_t kRoom = 3;
constexpr std::uint32_t kTarget = 0x18000000;

// Kind 0 is the hero and kind 2 a horse in the cases below; kind 1 is neither, as actor 22 shows
// by standing nearest to the hero without being chosen. The previous position equals the current
// one, so the actor has not moved.
GrassInteractor Actor(std::uint8_t kind, std::uint64_t identity, std::array<float, 3> position) {
    GrassInteractor actor;
    actor.kind = kind;
    actor.identity = identity;
    actor.position = position;
    actor.previous = position;
    return actor;
}

// A box of half size 1 around x = `at`, drawn for `identity`.
PicaResolvedDrawRecord Box(std::uint64_t identity, float at, std::uint64_t room = kRoom, std::uint32_t target = kTarget,
                           bool actorGeometry = true, bool valid = true) {
    // The identity is what ties a draw to an actor. The last two flags switch off actor geometry
    // or valid bounds, and either one alone takes the box out of the merge.
    PicaResolvedDrawRecord draw;
    draw.nativeActorGeometry = actorGeometry;
    draw.nativeActorIdentity = identity;
    draw.shadowCaster.bounds = {{at - 1.0f, 0.0f, -1.0f}, {at + 1.0f, 2.0f, 1.0f}, valid};
    draw.resolvedRenderTargetState.namespaceId = room;
    draw.resolvedRenderTargetState.colorPhysicalAddress = target;
    return draw;
}

// Uses the same y and z extents as Box, so Bounds(49, 51) is exactly the box of a draw at x = 50,
// and a union along x needs no other change.
ShadowBounds Bounds(float minX, float maxX) {
    return {{minX, 0.0f, -1.0f}, {maxX, 2.0f, 1.0f}, true};
}

// Each case gives the actors, the draws and the two boxes wanted; an empty box means nothing was
// found. Draws with identity 0 stand in the cases without a hero, so a missing hero must not be
// looked up as identity 0.
TEST(GrassShadowFocusTest, ChoosesHeroAndHorseAndMergesTheirBoxesInThisTarget) {
    struct Case {
        std::string what;
        std::vector<GrassInteractor> actors;
        std::vector<PicaResolvedDrawRecord> draws;
        ShadowBounds hero;
        ShadowBounds horse;
    };
    // In the second case horse 20 is 30 above the hero and horse 21 is 20 to the side. A distance
    // that ignored height would make horse 20 the nearest at 0; with height, 21 wins by 20 to 30.
    // In the merging case the boxes at 0, 10, -3 and 5 span -4 to 11.
    const std::vector<Case> cases{
        {"the smallest hero identity",
         {Actor(0, 9, {0, 0, 0}), Actor(0, 4, {50, 0, 0})},
         {Box(9, 0.0f), Box(4, 50.0f)},
         Bounds(49, 51),
         {}},
        {"the nearest horse, in three dimensions",
         {Actor(0, 1, {0, 0, 0}), Actor(2, 20, {0, 30, 0}), Actor(2, 21, {20, 0, 0}), Actor(1, 22, {1, 0, 0})},
         {Box(20, 10.0f), Box(21, 20.0f), Box(22, 1.0f)},
         {},
         Bounds(19, 21)},
        {"equally near horses go to the smaller identity",
         {Actor(2, 31, {0, 0, 5}), Actor(0, 1, {0, 0, 0}), Actor(2, 30, {5, 0, 0})},
         {Box(31, 1.0f), Box(30, 2.0f)},
         {},
         Bounds(1, 3)},
        {"without a hero: no hero box, the smallest horse identity",
         {Actor(2, 41, {0, 0, 0}), Actor(2, 40, {900, 0, 0})},
         {Box(0, 0.0f), Box(41, 5.0f), Box(40, 7.0f)},
         {},
         Bounds(6, 8)},
        {"boxes of another room, another target, no actor geometry or no bounds are ignored",
         {Actor(0, 1, {0, 0, 0})},
         {Box(1, 10.0f, kRoom + 1), Box(1, 20.0f, kRoom, kTarget + 0x1000), Box(1, 30.0f, kRoom, kTarget, false),
          Box(1, 40.0f, kRoom, kTarget, true, false)},
         {},
         {}},
        {"several boxes of one actor merge into their union",
         {Actor(0, 1, {0, 0, 0}), Actor(2, 2, {1, 0, 0})},
         {Box(1, 0.0f), Box(2, 100.0f), Box(1, 10.0f), Box(1, -3.0f), Box(1, 5.0f)},
         Bounds(-4, 11),
         Bounds(99, 101)},
        {"no actors", {}, {Box(0, 0.0f)}, {}, {}},
    };
    for (const Case& c : cases) {
        // The view borrows the case's draws, so they have to outlive the call.
        const PicaResolvedDrawStreamView stream{.frameId = 12, .draws = c.draws.data(), .drawCount = c.draws.size()};
        const std::array<ShadowBounds, 2> focus = ResolveShadowFocus(c.actors, stream, kRoom, kTarget);
        EXPECT_EQ(focus[0], c.hero) << c.what;
        EXPECT_EQ(focus[1], c.horse) << c.what;
    }
    // A hero exists here, but the stream holds no draws, so both boxes stay empty.
    const std::vector<GrassInteractor> hero{Actor(0, 1, {0, 0, 0})};
    EXPECT_EQ(ResolveShadowFocus(hero, PicaResolvedDrawStreamView{}, kRoom, kTarget), (std::array<ShadowBounds, 2>{}))
        << "an empty stream";
}

}  // namespace
}  // namespace Frelk::Wexor
