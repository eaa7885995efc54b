// The actor-visibility arithmetic: the game's culling classes and the widened, deepened ones, the choice of
// extended actors, the light budget and the light-pool reading, the Obj_Mure2 distance scalar and the fade.

#include "game/hooks/actors/ActorCulling.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "tests/game/support/GuestImageBuilder.h"

namespace {

using WexorNativeGame::ActorCullingClass;
using WexorNativeGame::ActorCullingSample;
using WexorNativeGame::ActorCullingVolume;
using WexorNativeGame::ActorExtensionCandidate;

// Checks the visibility calculations against tables of hand-worked inputs, mostly placed just on
// either side of a limit. The culling tests vary a sample around one visible reference, first by
// the game's rule and then with a deepened and widened volume. The selection tests fill a
// candidate list, let the function mark it in place and read the marks back. Light usage is the
// one calculation that reads guest memory, so its test builds a record in an image; the others
// work on plain values.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// x, y, depth, w, forward, scale, downward.
constexpr ActorCullingSample kCentred{0.0f, 0.0f, 100.0f, 1.0f, 1000.0f, 10.0f, 5.0f};

// Returns a copy of the visible reference with a single field replaced, so a changed class can
// only come from that field. The member pointer lets one loop go through all seven fields.
ActorCullingSample With(float ActorCullingSample::*field, float value) {
    ActorCullingSample sample = kCentred;
    sample.*field = value;
    return sample;
}

TEST(ActorCulling, TheGamesOwnTestSortsActorsIntoItsThreeClasses) {
    // The limits are exclusive. With scale 10 and w 1, x = 10.9 exceeds the scale by 0.9 and is
    // visible, while 11.0 exceeds it by exactly 1 and is outside. Downwards the smaller value 5
    // counts instead of the scale, so y = -6 is already outside. In depth, 1000 + 10 = 1010 is the
    // first value that is Beyond.
    const struct {
        const char* name;
        ActorCullingSample sample;
        ActorCullingClass expected;
    } cases[] = {
        {"centred", kCentred, ActorCullingClass::Visible},
        {"at the side, w below 1 counts as 1",
         {10.9f, 0.0f, 100.0f, 0.5f, 1000.0f, 10.0f, 5.0f},
         ActorCullingClass::Visible},
        {"past the side", {11.0f, 0.0f, 100.0f, 1.0f, 1000.0f, 10.0f, 5.0f}, ActorCullingClass::Outside},
        {"w scales the sides", {11.8f, 0.0f, 100.0f, 2.0f, 1000.0f, 10.0f, 5.0f}, ActorCullingClass::Visible},
        {"below the bottom", {0.0f, -6.0f, 100.0f, 1.0f, 1000.0f, 10.0f, 5.0f}, ActorCullingClass::Outside},
        {"above the top", {0.0f, 11.0f, 100.0f, 1.0f, 1000.0f, 10.0f, 5.0f}, ActorCullingClass::Outside},
        {"behind the camera", {0.0f, 0.0f, -10.0f, 1.0f, 1000.0f, 10.0f, 5.0f}, ActorCullingClass::Outside},
        {"at forward + scale", {0.0f, 0.0f, 1010.0f, 1.0f, 1000.0f, 10.0f, 5.0f}, ActorCullingClass::Beyond},
        {"just inside forward + scale", {0.0f, 0.0f, 1009.0f, 1.0f, 1000.0f, 10.0f, 5.0f}, ActorCullingClass::Visible},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WexorNativeGame::ClassifyNativeActorCulling(c.sample), c.expected) << c.name;
    }
    // Every field that is not finite makes the actor outside, before the forward test.
    for (float ActorCullingSample::*field :
         {&ActorCullingSample::x, &ActorCullingSample::y, &ActorCullingSample::depth, &ActorCullingSample::w,
          &ActorCullingSample::forward, &ActorCullingSample::scale, &ActorCullingSample::downward}) {
        // NaN and both infinities are tried because they fail in different ways: an infinite depth
        // would pass for a merely distant actor, and every ordered comparison with NaN is false.
        for (float bad : {kNaN, kInf, -kInf}) {
            EXPECT_EQ(WexorNativeGame::ClassifyNativeActorCulling(With(field, bad)), ActorCullingClass::Outside);
            EXPECT_EQ(WexorNativeGame::ClassifyExtendedActorCulling(With(field, bad), {5.0f, 2.0f, 2.0f}),
                      ActorCullingClass::Outside);
        }
    }
}

TEST(ActorCulling, TheExtendedTestDeepensByTheFactorAndWidensBothWays) {
    const struct {
        const char* name;
        ActorCullingSample sample;
        // The three values are the depth factor, the sideways widening and the vertical widening.
        // The scale is added after deepening: forward 400 gives 5 × 1400 + 10 = 7010, forward 500
        // gives 5 × 500 + 10 = 2510. At factor 1 the extra 1000 must not apply, so the limit stays
        // 410 and a depth of 1100 is Beyond. For the sides, x = 11.5 exceeds the scale by 1.5,
        // which is too much for a margin of 1 but fits in 1.6.
        ActorCullingVolume volume;
        ActorCullingClass expected;
    } cases[] = {
        // Forward below 500 reaches factor × (forward + 1000), at or above 500 factor × forward.
        {"short forward, deepened",
         {0.0f, 0.0f, 7005.0f, 1.0f, 400.0f, 10.0f, 5.0f},
         {5.0f, 1.0f, 1.0f},
         ActorCullingClass::Visible},
        {"short forward, past the deepened limit",
         {0.0f, 0.0f, 7010.0f, 1.0f, 400.0f, 10.0f, 5.0f},
         {5.0f, 1.0f, 1.0f},
         ActorCullingClass::Beyond},
        {"long forward, deepened",
         {0.0f, 0.0f, 2505.0f, 1.0f, 500.0f, 10.0f, 5.0f},
         {5.0f, 1.0f, 1.0f},
         ActorCullingClass::Visible},
        {"long forward, past the deepened limit",
         {0.0f, 0.0f, 2510.0f, 1.0f, 500.0f, 10.0f, 5.0f},
         {5.0f, 1.0f, 1.0f},
         ActorCullingClass::Beyond},
        {"factor 1 keeps the game's limit",
         {0.0f, 0.0f, 1100.0f, 1.0f, 400.0f, 10.0f, 5.0f},
         {1.0f, 1.0f, 1.0f},
         ActorCullingClass::Beyond},
        {"a factor below 1 counts as 1",
         {0.0f, 0.0f, 405.0f, 1.0f, 400.0f, 10.0f, 5.0f},
         {0.2f, 1.0f, 1.0f},
         ActorCullingClass::Visible},
        {"a NaN factor counts as 1",
         {0.0f, 0.0f, 1100.0f, 1.0f, 400.0f, 10.0f, 5.0f},
         {kNaN, 1.0f, 1.0f},
         ActorCullingClass::Beyond},
        {"a negative forward never shortens the limit",
         {0.0f, 0.0f, 4000.0f, 1.0f, -600.0f, 10.0f, 5.0f},
         {5.0f, 1.0f, 1.0f},
         ActorCullingClass::Beyond},
        {"widened sideways",
         {11.5f, 0.0f, 100.0f, 1.0f, 1000.0f, 10.0f, 5.0f},
         {1.0f, 1.6f, 1.0f},
         ActorCullingClass::Visible},
        {"widened upwards",
         {0.0f, 11.5f, 100.0f, 1.0f, 1000.0f, 10.0f, 5.0f},
         {1.0f, 1.0f, 1.6f},
         ActorCullingClass::Visible},
        {"widened downwards",
         {0.0f, -6.5f, 100.0f, 1.0f, 1000.0f, 10.0f, 5.0f},
         {1.0f, 1.0f, 1.6f},
         ActorCullingClass::Visible},
        {"a widening below 1 counts as 1",
         {10.5f, 0.0f, 100.0f, 1.0f, 1000.0f, 10.0f, 5.0f},
         {1.0f, 0.5f, 0.5f},
         ActorCullingClass::Visible},
        {"a NaN widening counts as 1",
         {11.5f, 0.0f, 100.0f, 1.0f, 1000.0f, 10.0f, 5.0f},
         {1.0f, kNaN, kNaN},
         ActorCullingClass::Outside},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WexorNativeGame::ClassifyExtendedActorCulling(c.sample, c.volume), c.expected) << c.name;
    }
}

TEST(ActorCulling, SelectionTakesRetainedThenNearestThenSmallerKeyAndAtMost32) {
    std::vector<ActorExtensionCandidate> candidates;
    // The candidates start out marked as selected, so the function has to clear the marks of those
    // it turns down. The next test starts from unmarked ones.
    for (std::uint64_t index = 0; index < 40; ++index) {
        // Scores 40 down to 1, keys 1000 down to 961.
        candidates.push_back({1000 - index, static_cast<float>(40 - index), false, true});
    }
    // By score alone these two would be the last choices, so their selection shows that retained
    // actors go before nearer ones.
    candidates[0].retained = true;  // score 40, the farthest
    candidates[1].retained = true;  // score 39
    // A NaN or negative score rules a candidate out altogether. Their former scores, 10 and 9,
    // would have been selected, so a missing check would show.
    candidates[30].score = kNaN;    // would be among the nearest
    candidates[31].score = -1.0f;
    candidates[20].score = 25.0f;  // ties with candidate 15
    WexorNativeGame::SelectActorExtensions(candidates);

    std::size_t selected = 0;
    for (const ActorExtensionCandidate& candidate : candidates) {
        selected += candidate.selected ? 1 : 0;
    }
    EXPECT_EQ(selected, 32u);
    EXPECT_TRUE(candidates[0].selected);
    EXPECT_TRUE(candidates[1].selected);
    EXPECT_FALSE(candidates[30].selected);
    EXPECT_FALSE(candidates[31].selected);
    // 38 eligible: the two retained, then the 30 nearest of the other 36 (scores 1 to 8, 11 to 19, 21 to 38 and
    // a second 25): those up to score 32.
    for (std::size_t index = 2; index < 40; ++index) {
        if (index == 30 || index == 31) {
            continue;
        }
        // The retained two leave 30 places: 8 candidates score 1 to 8, 9 score 11 to 19, and 13
        // score 21 to 32 with 25 counted twice. That makes 30, so 32 is the last score to get in.
        const float score = candidates[index].score;
        EXPECT_EQ(candidates[index].selected, score <= 32.0f) << "score " << score;
    }
}

TEST(ActorCulling, SelectionBreaksAScoreTieAtTheLimitByTheSmallerUnsignedKey) {
    std::vector<ActorExtensionCandidate> candidates;
    // These 31 nearer candidates leave a single place for the two that tie at score 2.
    for (std::uint64_t index = 0; index < 31; ++index) {
        candidates.push_back({index + 1, 1.0f, false, false});
    }
    candidates.push_back({0xFFFFFFFFFFFF0000ull, 2.0f, false, false});
    // The smaller key is added last, so deciding by input order would pick the wrong one.
    candidates.push_back({0x8000000000000000ull, 2.0f, false, false});
    WexorNativeGame::SelectActorExtensions(candidates);
    EXPECT_FALSE(candidates[31].selected);
    EXPECT_TRUE(candidates[32].selected);
}

TEST(ActorCulling, TheLightBudgetHoldsItsReserveInThePoolAndTheOverflow) {
    // The sum of used and reserve may reach 116 without the overflow and 2164 with it, which is
    // 2048 more. So 112 + 4 is allowed and 113 + 4 is not. The reserve counts even when nothing is
    // used: 0 + 117 is refused.
    const struct {
        std::uint32_t used;
        std::uint32_t reserve;
        bool overflow;
        bool allowed;
    } cases[] = {
        {116, 0, false, true},  {117, 0, false, false}, {112, 4, false, true},         {113, 4, false, false},
        {2164, 0, true, true},  {2165, 0, true, false}, {117, 0, true, true},          {2160, 4, true, true},
        {2161, 4, true, false}, {0, 117, false, false}, {0xFFFFFFFFu, 0, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WexorNativeGame::ActorLightBudgetAllows(c.used, c.reserve, c.overflow), c.allowed)
            << c.used << " used, reserve " << c.reserve << ", overflow " << c.overflow;
    }
}

TEST(ActorCulling, LightUsageIsReadFromThePoolOrTheOverflowRegionAndNothingElse) {
    WexorTestSupport::GuestImageBuilder image;
    const std::uint32_t record = image.Allocate(16);
    // This word is the pool's size and the two after it hold its start, so the pool ends at
    // 0x5656A0 + 0x4000 = 0x5696A0. The word at +12 is the current pointer, which each case
    // replaces.
    image.Write32(record, 0x4000);
    image.Write32(record + 4, 0x5656A0);
    image.Write32(record + 8, 0x5656A0);
    const struct {
        // The pointer moves down from the end in steps of 128 bytes. 0x565720 lies 0x3F80 below
        // the end, which is 127 lights, and the pool's start gives 128. The overflow region counts
        // on from there: 0x613FF80 is one step below 0x6140000 and gives 129.
        std::uint32_t pointer;
        // Empty when the pointer lies outside both regions or between two steps: 0x6100040 is
        // inside the overflow region but only 64 bytes past a step.
        std::optional<std::uint32_t> usage;
    } cases[] = {
        {0x5696A0, 0u},
        {0x565720, 127u},
        {0x5656A0, 128u},
        {0x6140000, 128u},
        {0x6100000, 128u + 2048u},
        {0x613FF80, 129u},
        {0x5696C0, std::nullopt},
        {0x565620, std::nullopt},
        {0x5696A4, std::nullopt},
        {0x6100040, std::nullopt},
        {0x6140080, std::nullopt},
        {0, std::nullopt},
    };
    for (const auto& c : cases) {
        image.Write32(record + 12, c.pointer);
        EXPECT_EQ(WexorNativeGame::ReadLightUsage(image.Memory(), record), c.usage) << std::hex << c.pointer;
    }
    // Puts back a pointer that reads as 0 lights, so the word changed next is the only reason for
    // the refusal.
    image.Write32(record + 12, 0x5696A0);
    image.Write32(record + 8, 0x5656A4);  // not the game's record
    EXPECT_EQ(WexorNativeGame::ReadLightUsage(image.Memory(), record), std::nullopt);
    EXPECT_EQ(WexorNativeGame::ReadLightUsage(image.Memory(), 0x20000000), std::nullopt);  // unmapped
    // The record would begin 8 bytes before the end of the 32-bit address space, so its later
    // words have no valid address.
    EXPECT_EQ(WexorNativeGame::ReadLightUsage(image.Memory(), 0xFFFFFFF8u), std::nullopt);
}

TEST(ActorCulling, ObjMure2ScalarGrowsWithTheWideningAwayFromTheViewAxis) {
    // Widening 2 divides x by 2 before the distance is squared: 30² + 40² = 2500 becomes 15² + 40²
    // = 1825, and the base grows by 2500 / 1825, so 4 becomes about 5.48. An actor on the z axis
    // would gain nothing. Extension sets the base to 25 rather than multiplying it, as bases 1 and
    // 4 show. At the origin the ratio would be 0 / 0, so the base is returned as it is.
    const struct {
        const char* name;
        bool allowed;
        float base;
        float x;
        float z;
        float widening;
        float expected;
    } cases[] = {
        {"no widening keeps base 1", false, 1.0f, 30.0f, 40.0f, 1.0f, 1.0f},
        {"extension raises the base to 25", true, 1.0f, 30.0f, 40.0f, 1.0f, 25.0f},
        {"a base of 4 too", true, 4.0f, 30.0f, 40.0f, 1.0f, 25.0f},
        {"widening 2 on base 4", false, 4.0f, 30.0f, 40.0f, 2.0f, 4.0f * 2500.0f / 1825.0f},
        {"both", true, 1.0f, 30.0f, 40.0f, 2.0f, 25.0f * 2500.0f / 1825.0f},
        {"a widening below 1 counts as 1", false, 4.0f, 30.0f, 40.0f, 0.5f, 4.0f},
        {"at the origin", false, 4.0f, 0.0f, 0.0f, 2.0f, 4.0f},
        {"an infinite position", false, 4.0f, kInf, 40.0f, 2.0f, 4.0f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(WexorNativeGame::ObjMure2DistanceScalar(c.allowed, c.base, c.x, c.z, c.widening), c.expected)
            << c.name;
    }
    // A NaN base is passed on and not replaced by 25. It needs isnan because NaN never compares
    // equal, not even to itself.
    EXPECT_TRUE(std::isnan(WexorNativeGame::ObjMure2DistanceScalar(true, kNaN, 30.0f, 40.0f, 2.0f)));
}

TEST(ActorCulling, OnlyAnActorBeyondTheForwardDistanceKeepsAFadeOneStepLower) {
    // The first argument is the culling class as a number. For 2 the fade drops by one and stops
    // at 0 without wrapping; for 0 and 1 it is cleared at once, even from 255.
    EXPECT_EQ(WexorNativeGame::NativeCulledActorFade(2, 10), 9);
    EXPECT_EQ(WexorNativeGame::NativeCulledActorFade(2, 1), 0);
    EXPECT_EQ(WexorNativeGame::NativeCulledActorFade(2, 0), 0);
    EXPECT_EQ(WexorNativeGame::NativeCulledActorFade(1, 10), 0);
    EXPECT_EQ(WexorNativeGame::NativeCulledActorFade(0, 255), 0);
}

}  // namespace
