// The edges of single timer blocks (zero and wrapping countdowns, the random routine entered only on ticks,
// the frozen actor's skipped update, state transitions, clamps and saturation) and the guards and failures
// that leave the guest as it was. Steps come from the real gameplay clock at 60 Hz: its first step lies
// between logical frames, its second completes one.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/timing/NativeFrameRateContract.h"
#include "game/timing/NativeGameplayClock.h"
#include "game/hooks/NativeGameplayHooks.h"
#include "game/hooks/typed/WexorTypedGameplayStats.h"
#include "tests/game/hooks/typed/support/TimerBlockFixture.h"

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using namespace WexorNativeGame;
using namespace WexorTestSupport;

constexpr std::uint32_t kN = 0x80000000u;
constexpr std::uint32_t kZ = 0x40000000u;
constexpr std::uint32_t kC = 0x20000000u;
constexpr std::uint32_t kNzcv = 0xF0000000u;

class TypedTimerBlockEdges : public ::testing::Test {
protected:
    TypedTimerBlockEdges()
        : betweenClock(ResolveNativeFrameRateContract(60u, 0u)), tickClock(ResolveNativeFrameRateContract(60u, 0u)) {
        ResetWexorTypedGameplayStats();
        betweenClock.Advance();
        tickClock.Advance();
        tickClock.Advance();
        EXPECT_FALSE(betweenClock.Context().crossed_logical_frame);
        EXPECT_TRUE(tickClock.Context().crossed_logical_frame);
        guest = TimerBlockFixture::BaseRegisters();
    }

    bool Run(std::uint32_t pc, bool tick) {
        const WexorTypedGameplayContext context{1.0f, tick ? &tickClock.Context() : &betweenClock.Context()};
        result = ExecutionResult{};
        return ExecuteWexorTypedGameplay(pc, guest, f.image.Memory(), &result, context, nullptr);
    }
    bool RunAt(float rate, std::uint32_t pc) {
        const WexorTypedGameplayContext context{rate, nullptr};
        result = ExecutionResult{};
        return ExecuteWexorTypedGameplay(pc, guest, f.image.Memory(), &result, context, nullptr);
    }
    std::uint32_t Flags() const { return guest.cpsr & kNzcv; }
    std::uint64_t Count(std::string_view name) const { return Counter(GetWexorTypedGameplayStats(), name); }

    // A decline: false, the registers as they were, one fallback and no failure.
    void ExpectDecline(std::uint32_t pc, bool tick, const std::string& what) {
        ResetWexorTypedGameplayStats();
        const GuestState entry = guest;
        EXPECT_FALSE(Run(pc, tick)) << what;
        EXPECT_EQ(std::memcmp(&entry, &guest, sizeof guest), 0) << what;
        const auto stats = GetWexorTypedGameplayStats();
        EXPECT_EQ(stats.retained_aot_fallbacks, 1u) << what;
        EXPECT_EQ(stats.read_failures + stats.write_failures + stats.calls, 0u) << what;
    }

    void ArmSign(std::uint32_t offset) {
        guest.r[4] = f.object;
        guest.r[5] = f.object + 0x100;
        guest.r[0] = Sext16(f.Get(offset, 2));
        TimerBlockFixture::SetFlags(guest, CmpFlags(guest.r[0], 0));
    }

    NativeGameplayClock betweenClock;
    NativeGameplayClock tickClock;
    TimerBlockFixture f;
    GuestState guest{};
    ExecutionResult result;
};

TEST_F(TypedTimerBlockEdges, ACameraModeCountdownAtZeroWrapsOnATickExceptAtTheSignedGatedSite) {
    struct Site {
        std::uint32_t entry, resume, base, check, checkOffset, field;
    };
    const std::vector<Site> sites = {
        {0x2029C4, 0x2029CC, 4, 5, 32, 0x3A}, {0x2033E4, 0x2033EC, 4, 5, 36, 0x30},
        {0x234E38, 0x234E40, 4, 5, 48, 0x4A}, {0x235508, 0x235510, 4, 6, 28, 0x1C},
        {0x236CB8, 0x236CC0, 4, 5, 52, 0x4A}, {0x2378FC, 0x237904, 6, 4, 48, 0x4C},
        {0x23A268, 0x23A270, 4, 5, 36, 0x4C}, {0x23A340, 0x23A2BC, 4, 5, 36, 0x4E},
        {0x23A45C, 0x23A464, 4, 5, 36, 0x3E}, {0x23D3FC, 0x23D404, 4, 5, 28, 0x24},
        {0x25CB84, 0x25CB8C, 4, 5, 36, 0x2C}, {0x275F28, 0x275F30, 4, 5, 40, 0x40},
    };
    for (const Site& s : sites) {
        const std::string name = std::to_string(s.entry);
        f.Put(s.field, 0, 2);
        guest = TimerBlockFixture::BaseRegisters();
        guest.r[s.base] = f.object;
        guest.r[s.check] = f.object + s.checkOffset;
        guest.r[0] = 0;
        TimerBlockFixture::SetFlags(guest, kZ | kC);
        if (s.entry == 0x23A268) {
            ExpectDecline(s.entry, true, name);
            EXPECT_EQ(f.Get(s.field, 2), 0u);
            // Non-zero with Z set is refused as well; non-zero with Z clear runs.
            f.Put(s.field, 0xFFF0, 2);
            guest.r[0] = 0xFFFFFFF0;
            ExpectDecline(s.entry, true, name + " with Z");
            TimerBlockFixture::SetFlags(guest, kN | kC);
            ASSERT_TRUE(Run(s.entry, true));
            EXPECT_EQ(f.Get(s.field, 2), 0xFFEFu);
            EXPECT_EQ(guest.r[0], 0xFFFFFFEFu);
            continue;
        }
        ASSERT_TRUE(Run(s.entry, true)) << name;
        EXPECT_EQ(f.Get(s.field, 2), 0xFFFFu) << name;
        EXPECT_EQ(guest.r[0], 0xFFFFFFFFu) << name;
        EXPECT_EQ(Flags(), kZ | kC) << name;  // kept
        EXPECT_EQ(guest.r[15], s.resume) << name;
    }
}

TEST_F(TypedTimerBlockEdges, CameraModeSiteGuardsDeclineAndItsFieldPast4GiBIsAReadFailure) {
    auto arm = [&](std::uint32_t base) {
        guest = TimerBlockFixture::BaseRegisters();
        guest.r[4] = base;
        guest.r[5] = base + 32;
        guest.r[0] = 5;
    };
    f.Put(0x3A, 5, 2);
    arm(f.object);
    guest.r[5] += 4;
    ExpectDecline(0x2029C4, true, "check register off by 4");
    arm(f.object);
    guest.r[0] = 6;
    ExpectDecline(0x2029C4, true, "R0 is not the field");
    arm(0);
    guest.r[5] = 32;
    ExpectDecline(0x2029C4, true, "null base");
    arm(0xFFFFFFF0);
    guest.r[5] = 0x10;  // base + 32 wrapped
    ExpectDecline(0x2029C4, true, "base + check offset past 2^32");
    // The unsigned sites compare R0 with the zero-extended halfword, the signed one sign-extended.
    f.Put(0x3A, 0x8000, 2);
    arm(f.object);
    guest.r[0] = 0xFFFF8000;
    ExpectDecline(0x2029C4, true, "unsigned site with a sign-extended R0");
    f.Put(0x4C, 0x8000, 2);
    guest = TimerBlockFixture::BaseRegisters();
    guest.r[4] = f.object;
    guest.r[5] = f.object + 36;
    guest.r[0] = 0x8000;
    ExpectDecline(0x23A268, true, "signed site with a zero-extended R0");
    guest.r[0] = 0xFFFF8000;
    ASSERT_TRUE(Run(0x23A268, true));
    EXPECT_EQ(f.Get(0x4C, 2), 0x7FFFu);
    // base + 32 fits, base + 0x3A + 2 does not: the read fails.
    arm(0xFFFFFFD0);
    ResetWexorTypedGameplayStats();
    EXPECT_FALSE(Run(0x2029C4, true));
    EXPECT_EQ(Count("read_failures"), 1u);
    EXPECT_EQ(Count("retained_aot_fallbacks"), 1u);
}

TEST_F(TypedTimerBlockEdges, MemberGuardsDeclineOnWrongRegistersFlagsAndAddressesPast4GiB) {
    f.Put(0x1B2, 9, 2);
    ArmSign(0x1B2);
    TimerBlockFixture::SetFlags(guest, CmpFlags(9, 10));
    ExpectDecline(0x22C31C, true, "state-0 flags of another compare");
    ArmSign(0x1B2);
    guest.r[5] += 0x100;
    ExpectDecline(0x22C31C, true, "state-0 R5");
    // The phase byte's address passes 2^32: a guard, not a read.
    guest.r[4] = 0xFFFFFF00;
    guest.r[0] = 0;
    ExpectDecline(0x22C2C4, true, "phase past 2^32");
    guest.r[4] = 0xFFFFDE00;
    guest.r[6] = 0xFFFFFE00;
    ExpectDecline(0x250C30, true, "damage run past 2^32");
    // An unmapped object is a read failure.
    guest.r[4] = 0x30000000;
    guest.r[6] = 0x30002000;
    ResetWexorTypedGameplayStats();
    EXPECT_FALSE(Run(0x250C30, true));
    EXPECT_EQ(Count("read_failures"), 1u);
    // Registers of the camera's global blocks.
    guest = TimerBlockFixture::BaseRegisters();
    guest.r[4] = f.object;
    guest.r[5] = f.object + 0x100;
    guest.r[7] = 0x516E98;
    ExpectDecline(0x2D86F0, true, "floor miss R7");
    f.PutAt(0x516EC4, 0, 4);
    guest.r[7] = 0x516E9C;
    guest.r[8] = 0x3200;
    guest.r[1] = 0;
    ExpectDecline(0x2D89D0, true, "interface delay at 0");
    // The water distortion timer must be running.
    f.Put(0x198, 0, 2);
    guest.r[5] = f.object;
    guest.r[4] = f.object + 0x100;
    guest.r[6] = f.object + 0x168;
    ExpectDecline(0x2D0A80, true, "water distortion at 0");
}

TEST_F(TypedTimerBlockEdges, TheInteractionCooldownAtZeroIsAlwaysReady) {
    for (bool tick : {false, true}) {
        ResetWexorTypedGameplayStats();
        f.Put(0x1F5, 0, 1);
        guest = TimerBlockFixture::BaseRegisters();
        guest.r[4] = f.object;
        guest.r[5] = f.object + 0x100;
        guest.r[0] = 0;
        TimerBlockFixture::SetFlags(guest, kZ | kC);
        ASSERT_TRUE(Run(0x22C374, tick));
        EXPECT_EQ(guest.r[15], 0x22C380u);
        EXPECT_EQ(f.Get(0x1F5, 1), 0u);
        EXPECT_EQ(Count("enkanban_interaction_cooldown_ready_passes"), 1u);
        EXPECT_EQ(Count("enkanban_interaction_cooldown_blocked_passes"), 0u);
    }
}

TEST_F(TypedTimerBlockEdges, TheBlinkWrapEntersTheRandomRoutineOnlyOnATickAndItsReturnStoresThePause) {
    f.Put(0x2B8, 0, 2);
    f.Put(0x2BA, 3, 2);  // the last of four frames
    auto arm = [&] {
        guest = TimerBlockFixture::BaseRegisters();
        guest.r[4] = f.object;
        guest.r[11] = f.object + 0x200;
    };
    arm();
    ASSERT_TRUE(Run(0x1B6028, false));
    EXPECT_EQ(guest.r[15], 0x1B6130u);
    EXPECT_EQ(f.Get(0x2BA, 2), 3u);
    EXPECT_EQ(Count("enqo_blink_intermediate_holds"), 1u);
    arm();
    ASSERT_TRUE(Run(0x1B6028, true));
    EXPECT_EQ(guest.r[15], 0x3702C8u);
    EXPECT_EQ(result.pc, 0x3702C8u);
    EXPECT_EQ(guest.r[14], 0x1B6074u);
    EXPECT_EQ(guest.r[0], 30u);
    EXPECT_EQ(guest.r[1], 30u);
    EXPECT_EQ(Flags(), kZ | kC);
    EXPECT_EQ(f.Get(0x2BA, 2), 0u);
    EXPECT_EQ(Count("enqo_blink_rng_dispatches"), 1u);
    EXPECT_EQ(Count("enqo_blink_sequence_advances"), 1u);
    EXPECT_EQ(Count("enqo_blink_timer_advances"), 0u);
    // The random routine returns a scripted value; the return block keeps its low halfword as the pause.
    guest.r[0] = 0xABCD0042;
    guest.r[15] = 0x1B6074;
    ASSERT_TRUE(RunAt(1.0f, 0x1B6074));
    EXPECT_EQ(f.Get(0x2B8, 2), 0x42u);
    EXPECT_EQ(guest.r[15], 0x1B6130u);
    EXPECT_EQ(Count("enqo_blink_rng_returns"), 1u);
    // A frame index that moved on makes the return decline.
    f.Put(0x2BA, 1, 2);
    ResetWexorTypedGameplayStats();
    EXPECT_FALSE(RunAt(1.0f, 0x1B6074));
    EXPECT_EQ(Count("retained_aot_fallbacks"), 1u);
    // A run-out countdown moves the index on: R0 is the new index, compared with the frame count.
    f.Put(0x2B8, 1, 2);
    f.Put(0x2BA, 0, 2);
    arm();
    ASSERT_TRUE(Run(0x1B6028, true));
    EXPECT_EQ(guest.r[0], 1u);
    EXPECT_EQ(Flags(), CmpFlags(1, 4));
    EXPECT_EQ(f.Get(0x2B8, 2), 0u);
}

TEST_F(TypedTimerBlockEdges, TheRandomTurnTimerRefillsThroughTheRandomRoutineOnlyOnATick) {
    f.Put(0x2, 1, 2);
    guest.r[4] = f.object;
    guest.r[3] = 1;
    ASSERT_TRUE(Run(0x25344C, true));
    EXPECT_EQ(guest.r[15], 0x253460u);  // reached zero: the refresh block
    EXPECT_EQ(guest.r[3], 0u);
    EXPECT_EQ(Flags(), kZ | kC);
    ASSERT_TRUE(Run(0x253460, false));
    EXPECT_EQ(guest.r[15], 0x2534A0u);
    ASSERT_TRUE(Run(0x253460, true));
    EXPECT_EQ(guest.r[15], 0x3702C8u);
    EXPECT_EQ(guest.r[14], 0x253468u);
    EXPECT_EQ(Count("random_turn_timer_rng_dispatches"), 1u);
    EXPECT_EQ(Count("random_turn_timer_rng_intermediate_suppressions"), 1u);
    // A timer that is not zero is the decrement block's.
    f.Put(0x2, 4, 2);
    ExpectDecline(0x253460, true, "refresh with a running timer");
}

TEST_F(TypedTimerBlockEdges, AFrozenActorSkipsItsUpdateUntilTheTimerRunsOut) {
    f.Put(0x118, 1, 2);
    auto step = [&](bool tick) {
        guest = TimerBlockFixture::BaseRegisters();
        guest.r[4] = f.object;
        guest.r[0] = f.object + 0x100;
        EXPECT_TRUE(Run(0x461730, tick));
    };
    step(false);
    EXPECT_EQ(guest.r[15], 0x4617C4u);
    EXPECT_EQ(f.Get(0x118, 2), 1u);
    step(true);
    EXPECT_EQ(guest.r[15], 0x461750u);
    EXPECT_EQ(f.Get(0x118, 2), 0u);
    EXPECT_EQ(Flags(), kZ);
    step(false);
    EXPECT_EQ(guest.r[15], 0x461750u);
    EXPECT_EQ(Flags(), kZ | kC);
    EXPECT_EQ(Count("actor_update_all_instance_freeze_gate_skips"), 1u);
    EXPECT_EQ(Count("actor_update_all_instance_freeze_gate_passes"), 2u);
}

TEST_F(TypedTimerBlockEdges, TheWeaponTipBlockDeclinesUnderTrapEnablesAndVectorModes) {
    f.Put(0x229, 4, 1);
    for (std::uint32_t bits : {0x100u, 0x200u, 0x1000u, 0x8000u, 0x10000u, 0x40000u, 0x100000u, 0x200000u}) {
        guest = TimerBlockFixture::BaseRegisters();
        guest.r[0] = f.object;
        guest.r[1] = 4;
        guest.r[2] = kWeaponTipTarget;
        guest.fpscr = bits;
        ExpectDecline(0x313C48, true, "fpscr " + std::to_string(bits));
        EXPECT_EQ(f.Get(0x229, 1), 4u);
    }
    // Rounding mode and flush-to-zero are the arithmetic's own controls.
    guest.fpscr = 0x01C00000;
    ASSERT_TRUE(Run(0x313C48, true));
    EXPECT_EQ(f.Get(0x229, 1), 5u);
    EXPECT_EQ(f.GetAt(kWeaponTipTarget, 4), guest.vfp[0]);  // S0 stored at R2
    EXPECT_EQ(guest.r[15], 0x313C74u);
    // A combo below 3, a pointer in the low page and a combo that is not R1 decline.
    guest = TimerBlockFixture::BaseRegisters();
    guest.r[0] = f.object;
    guest.r[1] = 2;
    guest.r[2] = kWeaponTipTarget;
    ExpectDecline(0x313C48, true, "combo 2");
    guest.r[1] = 4;
    ExpectDecline(0x313C48, true, "combo is not R1");
    guest.r[0] = 0x1FFF;
    guest.r[1] = 5;
    ExpectDecline(0x313C48, true, "low pointer");
}

TEST_F(TypedTimerBlockEdges, OutOfTheWaterTheTimerIsZeroOnEveryStep) {
    for (bool tick : {false, true}) {
        ResetWexorTypedGameplayStats();
        f.Put(0x2224, 300, 2);
        guest = TimerBlockFixture::BaseRegisters();
        guest.r[4] = f.object;
        guest.r[7] = f.object + 0x2200;
        ASSERT_TRUE(Run(0x252038, tick));
        EXPECT_EQ(f.Get(0x2224, 2), 0u);
        EXPECT_EQ(guest.r[0], 0u);
        EXPECT_EQ(guest.r[15], 0x252064u);
        EXPECT_EQ(Count("underwater_timer_reset_block_calls"), 1u);
        EXPECT_EQ(Count("underwater_timer_logical_advances") + Count("underwater_timer_intermediate_holds"), 0u);
    }
    // The increment block stops at 450.
    f.Put(0x2224, 450, 2);
    guest.r[0] = 450;
    guest.r[1] = 450;
    ExpectDecline(0x25205C, true, "underwater at 450");
}

TEST_F(TypedTimerBlockEdges, TheOscillatorIntegratesWholeGameFramesAndStopsOnTheGround) {
    struct Axis {
        std::uint32_t entry, exit, position, velocity, direction;
        std::string_view counter;
    };
    for (const Axis& axis : {Axis{0x22CA9C, 0x22CB38, 0x1C0, 0x1C6, 0x1CC, "enkanban_oscillator_x_block_calls"},
                             Axis{0x22CB48, 0x22CBB4, 0x1C4, 0x1CA, 0x1CD, "enkanban_oscillator_y_block_calls"}}) {
        auto arm = [&](std::int16_t position, std::int16_t velocity, std::uint8_t direction, bool ground) {
            f.Put(axis.position, static_cast<std::uint16_t>(position), 2);
            f.Put(axis.velocity, static_cast<std::uint16_t>(velocity), 2);
            f.Put(axis.direction, direction, 1);
            f.Put(0x1AC, 1, 1);
            f.Put(0x090, ground ? 0x8001 : 0x8000, 2);
            guest = TimerBlockFixture::BaseRegisters();
            guest.r[4] = f.object;
            guest.r[5] = f.object + 0x100;
            guest.r[7] = 0;
            guest.r[0] = Sext16(static_cast<std::uint16_t>(position));
            guest.r[1] = static_cast<std::uint16_t>(velocity);
            guest.r[2] = 0xFFFFFC00;
            guest.r[6] = ground ? 1 : 0;
            TimerBlockFixture::SetFlags(guest, CmpFlags(direction, 0));
        };
        // At 30 Hz a step is one game frame (rate 0.5 × update rate 2): the game's own frame,
        // position += velocity, then velocity += -3072, raised to the minimum -1024.
        ResetWexorTypedGameplayStats();
        arm(100, 2000, 1, false);
        ASSERT_TRUE(RunAt(2.0f, axis.entry));
        EXPECT_EQ(guest.r[15], axis.exit);
        EXPECT_EQ(f.Get(axis.position, 2), 2100u);
        EXPECT_EQ(f.Get(axis.velocity, 2), 0xFC00u);
        EXPECT_EQ(guest.r[0], Sext16(static_cast<std::uint16_t>(-1072)));
        EXPECT_EQ(Flags(), CmpFlags(Sext16(static_cast<std::uint16_t>(-1072)), 0xFFFFFC00));
        EXPECT_EQ(Count(axis.counter), 1u);
        EXPECT_EQ(Count("enkanban_oscillator_velocity_clamps"), 1u);
        EXPECT_EQ(Count("enkanban_oscillator_rate_adjusted_steps"), 0u);
        // Direction 0 swings the other way.
        arm(100, 50, 0, false);
        ASSERT_TRUE(RunAt(2.0f, axis.entry));
        EXPECT_EQ(f.Get(axis.position, 2), 50u);
        // On the ground a swing back through zero stops the piece.
        arm(100, -2000, 1, true);
        ASSERT_TRUE(RunAt(2.0f, axis.entry));
        EXPECT_EQ(f.Get(axis.position, 2), 0u);
        EXPECT_EQ(f.Get(axis.velocity, 2), 0u);
        EXPECT_EQ(guest.r[0], Sext16(static_cast<std::uint16_t>(-1900)));
        EXPECT_EQ(Flags(), CmpFlags(1, 0));
        EXPECT_EQ(Count("enkanban_oscillator_ground_resets"), 1u);
        // At 60 Hz a step is half a frame.
        arm(0, 1000, 1, false);
        ASSERT_TRUE(RunAt(1.0f, axis.entry));
        EXPECT_EQ(Count("enkanban_oscillator_rate_adjusted_steps"), 1u);
        EXPECT_EQ(Count("enkanban_oscillator_axis_block_calls"), 4u);
        // A piece that is not swinging is not this block's.
        arm(100, 2000, 1, false);
        f.Put(0x1AC, 3, 1);
        ResetWexorTypedGameplayStats();
        EXPECT_FALSE(RunAt(2.0f, axis.entry));
        EXPECT_EQ(Count("retained_aot_fallbacks"), 1u);
    }
}

TEST_F(TypedTimerBlockEdges, CountdownsEndInTheirTransitions) {
    // The piece's lifetime: reaching zero and found at zero both move it to state 3.
    for (std::uint16_t lifetime : {1, 0}) {
        ResetWexorTypedGameplayStats();
        f.Put(0x1AA, lifetime, 2);
        f.Put(0x1AC, 2, 1);
        guest = TimerBlockFixture::BaseRegisters();
        ArmSign(0x1AA);
        ASSERT_TRUE(Run(0x22CF00, true));
        EXPECT_EQ(f.Get(0x1AA, 2), 0u);
        EXPECT_EQ(f.Get(0x1AC, 1), 3u);
        EXPECT_EQ(guest.r[0], 3u);
        EXPECT_EQ(Flags(), kZ | kC);
        EXPECT_EQ(Count("enkanban_piece_lifetime_state_transitions"), 1u);
        EXPECT_EQ(Count(lifetime == 1 ? "enkanban_piece_lifetime_zero_crossing_transitions"
                                      : "enkanban_piece_lifetime_existing_zero_transitions"),
                  1u);
    }
    // The actor flag countdown's last frame clears bit 0 of the flags word.
    f.Put(0x1F2, 2, 2);
    f.Put(0x004, 0x00000107, 4);
    guest = TimerBlockFixture::BaseRegisters();
    ArmSign(0x1F2);
    ASSERT_TRUE(Run(0x22C32C, true));
    EXPECT_EQ(f.Get(0x1F2, 2), 1u);
    EXPECT_EQ(f.Get(0x004, 4), 0x00000106u);
    EXPECT_EQ(guest.r[0], 1u);
    EXPECT_EQ(Flags(), kZ | kC);
    EXPECT_EQ(Count("enkanban_actor_flag_clears"), 1u);
    // The special-5 timer: zero on a tick leaves the mode, a negative one is not counted.
    f.Put(0x1C, 0, 2);
    guest = TimerBlockFixture::BaseRegisters();
    guest.r[4] = f.object;
    guest.r[7] = f.object + 0x1C;
    guest.r[2] = 0;
    guest.r[0] = 0;
    TimerBlockFixture::SetFlags(guest, kZ | kC);
    ASSERT_TRUE(Run(0x25B6C8, true));
    EXPECT_EQ(guest.r[15], 0x25B6DCu);
    f.Put(0x1C, 0xFFFF, 2);
    guest.r[0] = 0xFFFFFFFF;
    TimerBlockFixture::SetFlags(guest, kN | kC);
    ASSERT_TRUE(Run(0x25B6C8, true));
    EXPECT_EQ(guest.r[15], 0x25B80Cu);
    EXPECT_EQ(f.Get(0x1C, 2), 0xFFFFu);
    EXPECT_EQ(Count("camera_special5_timer_terminal_continues"), 1u);
    // The respawn damage state reaching zero starts its sound.
    f.Put(0x249E, 0xFF, 1);
    guest = TimerBlockFixture::BaseRegisters();
    guest.r[4] = f.object;
    guest.r[6] = f.object + 0x2000;
    guest.r[0] = 0xFFFFFFFF;
    ASSERT_TRUE(Run(0x250B08, true));
    EXPECT_EQ(guest.r[15], 0x250B1Cu);
    EXPECT_EQ(f.Get(0x249E, 1), 0u);
    EXPECT_EQ(Count("respawn_damage_audio_dispatches"), 1u);
    // A state that is not negative is not this block's.
    f.Put(0x249E, 0, 1);
    guest.r[0] = 0;
    ExpectDecline(0x250B08, true, "respawn state 0");
}

TEST_F(TypedTimerBlockEdges, TheDrawGateRampsDownBelowItsThresholdAndClampsAtZero) {
    struct Case {
        std::uint16_t value;
        std::uint16_t written;
        std::uint32_t r1;
        bool clamped;
    };
    for (const Case& c : {Case{100, 35, 35, false}, Case{30, 0, Sext16(static_cast<std::uint16_t>(-35)), true}}) {
        ResetWexorTypedGameplayStats();
        f.Put(0x1EE, 5, 2);
        f.Put(0x1F0, c.value, 2);
        guest = TimerBlockFixture::BaseRegisters();
        ArmSign(0x1EE);
        guest.r[7] = 0;
        ASSERT_TRUE(Run(0x22C93C, true));
        EXPECT_EQ(f.Get(0x1EE, 2), 4u);
        EXPECT_EQ(f.Get(0x1F0, 2), c.written);
        EXPECT_EQ(guest.r[0], 4u);
        EXPECT_EQ(guest.r[1], c.r1);
        EXPECT_EQ(Flags(), CmpFlags(c.r1, 0));
        EXPECT_EQ(Count("enkanban_draw_gate_ramp_decrease_steps"), 1u);
        EXPECT_EQ(Count("enkanban_draw_gate_ramp_clamps"), c.clamped ? 1u : 0u);
    }
    f.Put(0x1EE, 0, 2);
    guest = TimerBlockFixture::BaseRegisters();
    ArmSign(0x1EE);
    guest.r[7] = 0;
    ASSERT_TRUE(Run(0x22C93C, true));
    EXPECT_EQ(Count("enkanban_draw_gate_ramp_inactive_passes"), 1u);
}

TEST_F(TypedTimerBlockEdges, PlayerBlocksLeaveTheirBranchesRegisters) {
    auto armPlayer = [&] {
        guest = TimerBlockFixture::BaseRegisters();
        f.PutAt(kTimerStack + 64, f.object + 0x2400, 4);
        guest.r[4] = f.object;
        guest.r[5] = f.object + 0x1000;
        guest.r[6] = f.object + 0x2000;
        guest.r[10] = 0x00C00000;
    };
    // Common countdowns: both state bits set take the other exit with every flag clear; c2 runs on every step.
    f.Put(0x1710, 0x22000000, 4);
    f.Put(0x249F, 9, 1);
    armPlayer();
    ASSERT_TRUE(Run(0x250B50, false));
    EXPECT_EQ(guest.r[15], 0x250BB4u);
    EXPECT_EQ(Flags(), 0u);
    EXPECT_EQ(guest.r[0], 0x22000000u);
    EXPECT_EQ(f.Get(0x249F, 1), 8u);
    EXPECT_EQ(f.GetAt(kTimerStack + 60, 4), 0x00C0208Cu);
    EXPECT_EQ(Count("fairy_revive_grace_timer_advances"), 1u);
    // Invincibility: an action that holds the timer, a negative timer and a zero timer.
    f.Put(0x2488, 20, 1);
    f.Put(0x1708, 0x00351200, 4);
    armPlayer();
    ASSERT_TRUE(Run(0x250BE4, true));
    EXPECT_EQ(f.Get(0x2488, 1), 20u);
    EXPECT_EQ(guest.r[0], 0x00351200u);
    EXPECT_EQ(guest.r[2], 0x00351200u);
    EXPECT_EQ(Flags(), kZ | kC);
    EXPECT_EQ(Count("invincibility_timer_positive_action_holds"), 1u);
    f.Put(0x2488, 0xFB, 1);  // -5
    armPlayer();
    ASSERT_TRUE(Run(0x250BE4, true));
    EXPECT_EQ(f.Get(0x2488, 1), 0xFCu);
    EXPECT_EQ(guest.r[0], 0xFFFFFFFCu);
    EXPECT_EQ(guest.r[1], 0xFFFFFFFBu);
    EXPECT_EQ(Flags(), kN | kC);
    f.Put(0x2488, 0, 1);
    armPlayer();
    ASSERT_TRUE(Run(0x250BE4, true));
    EXPECT_EQ(guest.r[0], f.object + 0x2400);
    EXPECT_EQ(Flags(), kZ | kC);
    // Damage flicker: the step is R11 clamped to 8..40.
    for (std::uint32_t r11 : {3u, 100u, 0x80000000u, 8u, 40u}) {
        f.Put(0x227B, 0, 1);
        guest = TimerBlockFixture::BaseRegisters();
        guest.r[4] = f.object;
        guest.r[5] = f.object + 0x2000;
        guest.r[11] = r11;
        ASSERT_TRUE(Run(0x4BF6D8, true));
        const std::uint32_t step = static_cast<std::int32_t>(r11) < 8 ? 8 : (r11 > 40 ? 40 : r11);
        EXPECT_EQ(guest.r[11], step) << r11;
        EXPECT_EQ(f.Get(0x227B, 1), step) << r11;
        EXPECT_EQ(Flags(), CmpFlags(r11, static_cast<std::int32_t>(r11) < 8 ? 8 : 40)) << r11;
    }
    // Attention persistence saturates at 254; 255 goes back to 0.
    for (std::uint32_t counter : {253u, 254u, 255u}) {
        ResetWexorTypedGameplayStats();
        f.Put(0x174F, counter, 1);
        guest = TimerBlockFixture::BaseRegisters();
        guest.r[4] = f.object;
        guest.r[5] = f.object + 0x1000;
        ASSERT_TRUE(Run(0x25101C, true));
        EXPECT_EQ(f.Get(0x174F, 1), counter == 255 ? 0u : 254u);
        EXPECT_EQ(Flags(), CmpFlags((counter + 1) & 0xFF, 254));
        EXPECT_EQ(Count("attention_persistence_saturation_holds"), counter == 254 ? 1u : 0u);
    }
    // Melee: a timer at 0 clears the combo on any step.
    f.Put(0x2228, 0, 1);
    f.Put(0x2229, 6, 1);
    guest = TimerBlockFixture::BaseRegisters();
    guest.r[4] = f.object;
    guest.r[6] = f.object + 0x2000;
    guest.r[7] = f.object + 0x2200;
    ASSERT_TRUE(Run(0x2518B4, false));
    EXPECT_EQ(f.Get(0x2229, 1), 0u);
    EXPECT_EQ(Count("melee_action_combo_clears"), 1u);
}

TEST_F(TypedTimerBlockEdges, CommonCountdownsWriteByteByByteSoAnEarlierByteStaysNew) {
    // The player lies across the end of the read-only code image: c0 (0x247E) is in the writable globals,
    // c1 (0x227A) still in the code.
    TimerBlockFixture across(0x004F0000 - 0x2300);
    across.Put(0x247E, 10, 1);
    across.Put(0x227A, 10, 1);
    guest = TimerBlockFixture::BaseRegisters();
    across.PutAt(kTimerStack + 64, across.object + 0x2400, 4);
    guest.r[4] = across.object;
    guest.r[6] = across.object + 0x2000;
    const GuestState entry = guest;
    const WexorTypedGameplayContext context{1.0f, &tickClock.Context()};
    EXPECT_FALSE(ExecuteWexorTypedGameplay(0x250B50, guest, across.image.Memory(), &result, context, nullptr));
    EXPECT_EQ(across.Get(0x247E, 1), 9u);
    EXPECT_EQ(across.Get(0x227A, 1), 10u);
    EXPECT_EQ(std::memcmp(&entry, &guest, sizeof guest), 0);
    EXPECT_EQ(Count("write_failures"), 1u);
    // Blocks that write two fields test both first: the draw gate writes its value (here writable) before
    // its countdown (here read-only), and with the countdown read-only writes nothing.
    TimerBlockFixture gate(0x004F0000 - 0x1F0);
    gate.Put(0x1EE, 100, 2);
    gate.Put(0x1F0, 10, 2);
    guest = TimerBlockFixture::BaseRegisters();
    guest.r[4] = gate.object;
    guest.r[5] = gate.object + 0x100;
    guest.r[7] = 0;
    guest.r[0] = 100;
    TimerBlockFixture::SetFlags(guest, CmpFlags(100, 0));
    EXPECT_FALSE(ExecuteWexorTypedGameplay(0x22C93C, guest, gate.image.Memory(), &result, context, nullptr));
    EXPECT_EQ(gate.Get(0x1F0, 2), 10u);
    EXPECT_EQ(gate.Get(0x1EE, 2), 100u);
    EXPECT_EQ(Count("write_failures"), 2u);
}

}  // namespace
