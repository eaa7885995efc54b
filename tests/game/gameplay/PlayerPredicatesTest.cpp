// The player's questions and setters: each condition of the cutscene test, the idle animation's three ways
// to the alternative, the lock-on's two paths and every branch of the vertical swim velocity.

#include "game/gameplay/PlayerPredicates.h"

#include <bit>

#include <gtest/gtest.h>

namespace {

using namespace wexor::gameplay;

// These tests build small state structs by hand, call one player predicate or setter on each, and
// compare the answer, and for the mutators also the fields left behind. Most tests walk a table of
// cases whose rows sit on both sides of a limit, and stream the row's name or held value into the
// failure message. States are filled by position, so a row's meaning depends on the field order of
// the struct it initialises. Constants are passed in as arguments, which lets the tests use round
// numbers that are easy to work by hand.
TEST(PlayerPredicates, EquipmentByHeldAction) {
    struct Case {
        std::int8_t held;
        int explosive;
        bool grapplet, two_handed;
    };
    // The rows cover both edges of each range: 18 and 19 give explosive indexes 0 and 1, while 17
    // and 20 give -1. Held values 16 and 17 are the grapplet, and -1 matches nothing.
    const Case cases[] = {{18, 0, false, false}, {19, 1, false, false},  {20, -1, false, false}, {17, -1, true, false},
                          {16, -1, true, false}, {15, -1, false, false}, {5, -1, false, true},   {7, -1, false, true},
                          {8, -1, false, false}, {-1, -1, false, false}};
    for (const Case& c : cases) {
        PlayerEquipmentState state{c.held, 0, false};
        EXPECT_EQ(PlayerGetExplosiveHeld(state), c.explosive) << int{c.held};
        EXPECT_EQ(PlayerHoldsGrapplet(state), c.grapplet) << int{c.held};
        EXPECT_EQ(PlayerHasFreeGrappletHand(state), c.grapplet) << int{c.held};
        // Only the flag changes here, so a grapplet that counted as free a moment ago must now be
        // refused.
        state.flag = true;
        EXPECT_FALSE(PlayerHasFreeGrappletHand(state)) << int{c.held};
        EXPECT_EQ(PlayerHoldsTwoHandedWeapon(state), c.two_handed) << int{c.held};
    }
    // Just bit 3 of the second field gets through: all bits set gives 8, and clearing that one bit
    // gives 0.
    EXPECT_EQ(PlayerItemInHandMask({0, 0xFFFFFFFFu, false}), 8u);
    EXPECT_EQ(PlayerItemInHandMask({0, 0xFFFFFFF7u, false}), 0u);
}

TEST(PlayerPredicates, RuntimeFlagAndCutsceneAction) {
    // Bits 0 and 10 start set so that a setter overwriting the whole word would show: 0x401
    // becomes 0x601 and then returns to 0x401.
    std::uint32_t flags = 0x401u;
    PlayerSetRuntimeFlag200(flags, true);
    EXPECT_EQ(flags, 0x601u);
    PlayerSetRuntimeFlag200(flags, false);
    EXPECT_EQ(flags, 0x401u);
    PlayerCutsceneActionState action;
    // The value comes before the action in the argument list, but the two are checked in separate
    // fields, so swapping them would fail.
    PlayerSetCutsceneAction(action, 0xDEADBEEFu, 0x36, true);
    EXPECT_EQ(action.action, 0x36);
    EXPECT_EQ(action.value, 0xDEADBEEFu);
    EXPECT_TRUE(action.flag);
}

TEST(PlayerPredicates, CutsceneModeEachCondition) {
    const PlayerCutsceneModeConstants constants{0x30000000u};
    struct Case {
        const char* name;
        PlayerCutsceneModeState state;
        bool expected;
    };
    // Fields left out of a row are zero, so each true row has a single reason to be true. The b6
    // rows fix an inclusive range of 21 to 26, which counts only while h10 is nonzero; 0x8000
    // shows that its top bit alone is enough.
    const Case cases[] = {
        {"none", {}, false},
        {"mask", {0x10000000u}, true},
        {"outside the mask", {0x40000000u}, false},
        {"b4", {0, 1}, true},
        {"b8 20", {0, 0, 0, 0, 0, 20}, true},
        {"b8 21", {0, 0, 0, 0, 0, 21}, false},
        {"flag bit 0", {1u}, true},
        {"b5 negative", {0, 0, -1}, true},
        {"b5 positive", {0, 0, 127}, false},
        {"b6 26 with h10", {0, 0, 0, 26, 0, 0, 1}, true},
        {"b6 21 with h10", {0, 0, 0, 21, 0, 0, 0x8000}, true},
        {"b6 26 without h10", {0, 0, 0, 26}, false},
        {"b6 20 with h10", {0, 0, 0, 20, 0, 0, 1}, false},
        {"b6 27 with h10", {0, 0, 0, 27, 0, 0, 1}, false},
        {"b7 4", {0, 0, 0, 0, 4}, true},
        {"b7 3", {0, 0, 0, 0, 3}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlayerInCutsceneMode(c.state, constants), c.expected) << c.name;
    }
}

TEST(PlayerPredicates, HeightAndIdleAnimation) {
    // Bit 23 picks the base, 20 instead of 10, and the second field picks the addend: 2 when it is
    // zero, 1 otherwise. So bit 23 with a 1 gives 20 + 1 = 21.
    const PlayerHeightConstants heights{10.0f, 20.0f, 1.0f, 2.0f};
    EXPECT_EQ(PlayerGetHeight({0, 0}, heights), 12.0f);
    EXPECT_EQ(PlayerGetHeight({0, 3}, heights), 11.0f);
    EXPECT_EQ(PlayerGetHeight({1u << 23, 0}, heights), 22.0f);
    EXPECT_EQ(PlayerGetHeight({1u << 23, 1}, heights), 21.0f);

    struct Case {
        const char* name;
        PlayerIdleAnimationState state;
        int expected;
    };
    // Without flag 0x200 the alternative needs b4 equal to 1, b5 above 80 and flag 0x400 clear,
    // all together. The row with -100 depends on b5 being signed, since the same byte read as
    // unsigned would be 156 and pass.
    const Case cases[] = {
        {"flag 0x200", {0x200u, 0, 0}, 2},
        {"flag 0x200 beats 0x400", {0x600u, 1, 100}, 2},
        {"b4 1 and b5 81", {0, 1, 81}, 2},
        {"b4 1 and b5 127", {0, 1, 127}, 2},
        {"b5 80", {0, 1, 80}, 1},
        {"b5 negative", {0, 1, -100}, 1},
        {"flag 0x400 set", {0x400u, 1, 90}, 1},
        {"b4 2", {0, 2, 90}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlayerSelectIdleAnimation(c.state, 1, 2), c.expected) << c.name;
    }
}

TEST(PlayerPredicates, HostileLockOnPaths) {
    struct Case {
        const char* name;
        PlayerLockOnState state;
        bool result;
        std::uint32_t flags;
        std::uint16_t destination;
    };
    // Locking needs both hostile bits of 0x5 and sets bit 4, turning 0x1 into 0x11. A failed lock
    // clears bit 4, and copies source 7 over destination 9 only if that bit was set before and the
    // value equals the 3.0 passed in. The last two rows each break one of those conditions and
    // keep 9.
    const Case cases[] = {
        {"locked", {0x1u, 1, 0x5u, 3.0f, 7, 9}, true, 0x11u, 9},
        {"one hostile bit", {0x10u, 1, 0x4u, 3.0f, 7, 9}, false, 0x0u, 7},
        {"mode 0", {0x10u, 0, 0x5u, 3.0f, 7, 9}, false, 0x0u, 7},
        {"value differs", {0x10u, 0, 0x5u, 2.0f, 7, 9}, false, 0x0u, 9},
        {"bit 4 already clear", {0x0u, 0, 0x5u, 3.0f, 7, 9}, false, 0x0u, 9},
    };
    for (const Case& c : cases) {
        PlayerLockOnState state = c.state;
        EXPECT_EQ(PlayerUpdateHostileLockOn(state, 3.0f), c.result) << c.name;
        EXPECT_EQ(state.flags, c.flags) << c.name;
        EXPECT_EQ(state.destination, c.destination) << c.name;
        EXPECT_EQ(state.source, 7) << c.name;
    }
}

PlayerSwimVerticalConstants SwimConstants() {
    PlayerSwimVerticalConstants constants;
    // C0 limit, C1 zero, C2 threshold offset, C3 drag, C4 buoyancy, C5/C6 surface speeds, C7, C8, C9.
    const float values[10] = {4.0f, 0.0f, -10.0f, 0.5f, 1.0f, 2.0f, 3.0f, 0.25f, -6.0f, -1.0f};
    for (int i = 0; i < 10; ++i) {
        constants.c[i] = values[i];
    }
    // C10 is held as the integer bit pattern of a float, like the state's depth_bits, so it needs
    // a bit cast; a numeric conversion would store 100 itself. For non-negative floats these
    // patterns sort in the same order as the values.
    constants.c10 = std::bit_cast<std::int32_t>(100.0f);
    return constants;
}

TEST(PlayerPredicates, SwimVerticalVelocityBranches) {
    const PlayerSwimVerticalConstants constants = SwimConstants();
    struct Case {
        const char* name;
        float velocity, depth, reference;
        std::uint32_t mode, w20;
        std::uint8_t b28;
        float expected_velocity;
        std::uint32_t expected_flags;
    };
    // The limit test uses the sign of a product, not a plain clamp. In the deep row, 1 - 3.9 × 0.5
    // = -0.95 gives n = 2.95, and -0.95 × (2.95 - 4) is positive, so the result is 4. In the last
    // row, -1 - 5.5 × 0.25 = -2.375 gives n = -7.875, beyond -6, so the result is -6.
    const Case cases[] = {
        // Below the threshold, rising: acceleration = C4 - v × C3.
        {"deep rising", 2.0f, 0.0f, 50.0f, 0, 0, 0, 2.0f + (1.0f - 2.0f * 0.5f), 0},
        // Below the threshold, sinking (threshold = reference + C2): acceleration = C4 - C1.
        {"deep sinking", -1.0f, 30.0f, 50.0f, 0, 0, 0, -1.0f + 1.0f, 0},
        // Sinking moves the threshold down: depth 45 is no longer below 40.
        {"sinking past the offset", -1.0f, 45.0f, 50.0f, 0, 0, 0, -1.0f + (-1.0f + -1.0f * 0.25f), 0},
        // Limit reached: acceleration × (n - limit) > 0 gives the limit.
        {"deep at the limit", 3.9f, 0.0f, 50.0f, 0, 0, 0, 4.0f, 0},
        // At the surface with b28 and v ≥ C5: acceleration = C7.
        {"surface fast", 2.0f, 60.0f, 50.0f, 0, 0, 1, 2.25f, 0},
        // Mode 52 raises the speed needed to C6.
        {"surface mode 52", 2.0f, 60.0f, 50.0f, 52, 0, 1, 2.0f + -1.0f, 0},
        // w20's bit 7 sends it to the sinking branch.
        {"surface w20 bit 7", 2.0f, 60.0f, 50.0f, 0, 0x80u, 1, 2.0f + -1.0f, 0},
        // Sinking branch with v < C1 adds v × C7; a depth above C10 sets flag 0x400.
        {"sinking deep depth", -1.0f, 200.0f, 50.0f, 0, 0, 0, -1.0f + (-1.0f + -1.0f * 0.25f), 0x400u},
        // Limit C8 in the sinking branch.
        {"sinking at the limit", -5.5f, 60.0f, 50.0f, 0, 0, 0, -6.0f, 0},
    };
    for (const Case& c : cases) {
        PlayerSwimVerticalState state;
        state.velocity = c.velocity;
        // A nonzero start makes the later check for 0 prove that the update clears gravity in each
        // branch.
        state.gravity = 9.0f;
        state.depth_bits = std::bit_cast<std::uint32_t>(c.depth);
        state.reference = c.reference;
        state.mode = c.mode;
        state.w20 = c.w20;
        state.b28 = c.b28;
        PlayerUpdateSwimVerticalVelocity(state, constants);
        EXPECT_FLOAT_EQ(state.velocity, c.expected_velocity) << c.name;
        EXPECT_EQ(state.gravity, 0.0f) << c.name;
        EXPECT_EQ(state.flags, c.expected_flags) << c.name;
    }
}

}  // namespace
