// The call-sequence replacements through the typed dispatcher, with the game's callees simulated: the
// game-state frame counter, the record initializer, the actor update record, the lock-on release, the
// audio request callback and the dyna interaction reset, with their failures.

#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/hooks/NativeGameplayHooks.h"
#include "game/hooks/typed/WexorTypedGameplayStats.h"
#include "tests/game/support/GuestImageBuilder.h"
#include "tests/game/support/GuestRoutineDriver.h"

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::MemoryBus;
using namespace WexorNativeGame;
using WexorTestSupport::GuestImageBuilder;
using WexorTestSupport::GuestRoutineDriver;

// Adapts the typed dispatcher to the routine driver's callback signature. The user pointer has to
// be the fixture's context, and the bus is downcast with no check, so whatever drives this must
// pass a NativeA32Memory.
bool TypedCallback(std::uint32_t pc, GuestState& guest, MemoryBus& bus, ExecutionResult* result, std::uint32_t,
                   std::uint32_t* executed, void* user) {
    return ExecuteWexorTypedGameplay(pc, guest, static_cast<NativeA32Memory&>(bus), result,
                                     *static_cast<const WexorTypedGameplayContext*>(user), executed);
}

// Stack pushes land below this address, so tests can read a pushed pair back at kStack - 8 and
// kStack - 4.
constexpr std::uint32_t kStack = GuestImageBuilder::kStackTop - 0x200;
constexpr std::uint32_t kRecord = GuestImageBuilder::kHeapBase + 0x2000;

// Seeds each register with its own pattern, 0xB0000000 plus its number, so a saved register can be
// recognised by value: 0xB0000004 on the stack is R4, and a return to 0xB000000E went through the
// seeded LR. SP is the exception, since it must point at the real stack.
class TypedCallSequences : public ::testing::Test {
protected:
    TypedCallSequences() : driver(image.Memory()) {
        // The counters live outside the fixture, so they are cleared here to let each test expect
        // exact counts.
        ResetWexorTypedGameplayStats();
        context.update_rate = 2.0f;
        for (std::uint32_t i = 0; i < 16; ++i) {
            guest.r[i] = 0xB0000000 + i;
        }
        guest.r[13] = kStack;
        // Condition flags clear, Q set and System mode in the low bits. A compare may change just
        // the top four bits, so Z and C set later must give 0x6800001F.
        guest.cpsr = 0x0800001F;
    }

    bool Call(std::uint32_t pc) {
        result = ExecutionResult{};
        blocks = 0;
        guest.r[15] = pc;
        return ExecuteWexorTypedGameplay(pc, guest, image.Memory(), &result, context, &blocks);
    }

    // The 0xEE start value keeps a failed read from passing for the zero that many of the tests
    // expect.
    std::uint8_t Read8(std::uint32_t address) {
        std::uint8_t value = 0xEE;
        EXPECT_TRUE(image.Memory().ReadFast(address, &value));
        return value;
    }

    // Must stay declared before the driver, whose constructor takes this image's memory; members
    // are built in declaration order.
    GuestImageBuilder image;
    GuestRoutineDriver driver;
    WexorTypedGameplayContext context;
    GuestState guest{};
    ExecutionResult result;
    std::uint32_t blocks = 0;
};

TEST_F(TypedCallSequences, TheGameStateFrameCounterAdvancesOncePerMainCall) {
    constexpr std::uint32_t kMain = 0x00360000;
    image.Write32(kRecord + 4, kMain);
    image.Write32(kRecord + 0xF8, 41);
    std::vector<std::uint32_t> seen;
    // Reads the counter through R4, which proves that the update has moved the record there before
    // it calls out.
    driver.AddRoutine(kMain, [&](GuestState& g, NativeA32Memory&) { seen.push_back(image.Read32(g.r[4] + 0xF8)); });
    for (int frame = 0; frame < 3; ++frame) {
        // R0 is loaded again for each frame because the previous run returned the counter in it.
        guest.r[0] = kRecord;
        guest.r[4] = 0x4444;
        ASSERT_TRUE(driver.Run(TypedCallback, &context, 0x417014, guest).returned);
        EXPECT_EQ(guest.r[0], 42u + frame);
        EXPECT_EQ(guest.r[4], 0x4444u);
        EXPECT_EQ(guest.r[13], kStack);
    }
    // Main sees the counter before it is advanced: 41 on the first frame, while the update then
    // returns 42.
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{41, 42, 43}));
    EXPECT_EQ(image.Read32(kRecord + 0xF8), 44u);
    const auto stats = GetWexorTypedGameplayStats();
    EXPECT_EQ(stats.game_state_main_dispatches, 3u);
    EXPECT_EQ(stats.game_state_update_dispatches, 3u);
    EXPECT_EQ(stats.game_state_update_returns, 3u);
}

TEST_F(TypedCallSequences, TheRecordInitializerClearsTheTailAndHandsTheFillToTheGuest) {
    image.Write32(kRecord + 0x48, 0x11111111);
    image.Write32(kRecord + 0x4C, 0x22222222);
    guest.r[0] = kRecord;
    guest.r[4] = 0x4444;
    std::uint32_t fillLength = 0;
    driver.AddRoutine(0x343280, [&](GuestState& g, NativeA32Memory&) { fillLength = g.r[1]; });
    ASSERT_TRUE(driver.Run(TypedCallback, &context, 0x2FFA20, guest).returned);
    // 72 is 0x48, so the guest's fill ends exactly where the two words cleared by the typed code
    // begin.
    EXPECT_EQ(fillLength, 72u);
    EXPECT_EQ(image.Read32(kRecord + 0x48), 0u);
    EXPECT_EQ(image.Read32(kRecord + 0x4C), 0u);
    EXPECT_EQ(guest.r[0], kRecord);
    EXPECT_EQ(guest.r[4], 0x4444u);
    EXPECT_EQ(guest.r[13], kStack);
    EXPECT_EQ(GetWexorTypedGameplayStats().record_initializer_returns, 1u);
}

TEST_F(TypedCallSequences, WholeFunctionsReturnToLrWithTheirStores) {
    // The bits of 1.0f, placed in the code region because the initializer loads its constant from
    // there and stores it at +4, +8 and +0xC.
    image.WriteCodeWord(0x47C960, 0x3F800000);
    // A non-zero background makes both kinds of error visible: a missing clear at +0x18 and a
    // stray store at +0x10, which has to keep the pattern.
    for (std::uint32_t offset = 0; offset < 0x40; offset += 4) {
        image.Write32(kRecord + offset, 0xCCCCCCCC);
    }
    guest.r[0] = kRecord;
    guest.r[14] = 0x00401000;
    ASSERT_TRUE(Call(0x47C938));
    EXPECT_EQ(result.pc, 0x00401000u);
    EXPECT_EQ(result.detail, 0x47C938u);
    EXPECT_EQ(image.Read32(kRecord + 0x18), 0u);
    EXPECT_EQ(image.Read32(kRecord + 4), 0x3F800000u);
    EXPECT_EQ(image.Read32(kRecord + 8), 0x3F800000u);
    EXPECT_EQ(image.Read32(kRecord + 0xC), 0x3F800000u);
    EXPECT_EQ(image.Read32(kRecord + 0x10), 0xCCCCCCCCu);
    EXPECT_EQ(guest.vfp[0], 0x3F800000u);
    EXPECT_EQ(guest.r[1], 0u);

    ASSERT_TRUE(Call(0x47CCDC));
    EXPECT_EQ(image.Read32(kRecord + 4), 0x3F800000u & 0xFFFF0000u);
    EXPECT_EQ(image.Read32(kRecord + 0xC), 0x3F800000u & 0xFFFF0000u);

    const std::uint32_t player = GuestImageBuilder::kHeapBase + 0x10000;
    image.Write32(player + 0x16F8, 0x08005000);
    // 0x12345 already contains bit 0x2000, so the release has a bit to clear and must leave
    // 0x10345 both in memory and in R1.
    image.Write32(player + 0x1714, 0x00012345 | 0x2000);
    guest.r[0] = player;
    ASSERT_TRUE(Call(0x334354));
    EXPECT_EQ(image.Read32(player + 0x16F8), 0u);
    EXPECT_EQ(image.Read32(player + 0x1714), 0x00012345u & ~0x2000u);
    // Both offsets exceed the 12-bit immediate of an ARM load, so the player's base is advanced by
    // 0x1000 and R0 ends with that address.
    EXPECT_EQ(guest.r[0], player + 0x1000);
    EXPECT_EQ(guest.r[1], 0x00012345u & ~0x2000u);
    const auto stats = GetWexorTypedGameplayStats();
    EXPECT_EQ(stats.actor_update_record_initialize_calls, 1u);
    EXPECT_EQ(stats.actor_update_record_clear_calls, 1u);
    EXPECT_EQ(stats.player_release_lock_on_calls, 1u);
    EXPECT_EQ(stats.player_calls, 1u);
    // The record's initialize and clear count as actor calls; the lock-on release counts as a
    // player call instead.
    EXPECT_EQ(stats.actor_calls, 2u);
}

TEST_F(TypedCallSequences, FailuresCountTheirKindAndLeaveTheRegisters) {
    // The code region can be read but not written by the guest, so a handler gets past its loads
    // and fails on its store. The address 0x20000000 is unmapped and fails on the first load.
    const std::uint32_t readOnly = GuestImageBuilder::kCodeBase + 0x2000;
    struct Case {
        const char* name;
        std::uint32_t pc;
        std::uint32_t r0;
        bool readFailure;
    };
    const std::vector<Case> cases = {
        {"lock-on, unmapped player", 0x334354, 0x20000000, true},
        {"lock-on, read-only player", 0x334354, readOnly, false},
        {"update record, read-only", 0x47CCDC, readOnly, false},
        {"game state, unmapped", 0x417014, 0x20000000, true},
        {"record initializer, read-only", 0x2FFA20, readOnly, false},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the expected counts below are plain zeros and ones rather than
        // running totals.
        ResetWexorTypedGameplayStats();
        guest.r[0] = c.r0;
        const GuestState before = guest;
        EXPECT_FALSE(Call(c.pc)) << c.name;
        // Call put the entry address into R15 after the snapshot was taken, so it is put back
        // before the states are compared byte by byte.
        guest.r[15] = before.r[15];
        EXPECT_EQ(std::memcmp(&before, &guest, sizeof(GuestState)), 0) << c.name;
        const auto stats = GetWexorTypedGameplayStats();
        // A refusal counts one fallback and one failure of a single kind, so the read and write
        // expectations are opposites.
        EXPECT_EQ(stats.retained_aot_fallbacks, 1u) << c.name;
        EXPECT_EQ(stats.read_failures, c.readFailure ? 1u : 0u) << c.name;
        EXPECT_EQ(stats.write_failures, c.readFailure ? 0u : 1u) << c.name;
    }
    // The record initializer wrote nothing: both targets are tested before the first store.
    EXPECT_EQ(image.Read32(kStack - 8), 0u);
}

TEST_F(TypedCallSequences, TheAudioCallbackComparesMinusOneForANullRequest) {
    constexpr std::uint32_t kGlobals = GuestImageBuilder::kGlobalsBase + 0x100;
    // The callback loads the address of its globals from this literal, so it has to be in place
    // before the run.
    image.WriteCodeWord(0x465368, kGlobals);
    // Equal to -1, the value compared for a null request, so the routine goes on to the status
    // query instead of straight to the cleanup.
    image.Write32(kGlobals + 40, 0xFFFFFFFF);
    image.Write8(kGlobals + 4, 0x77);
    guest.r[0] = GuestImageBuilder::kHeapBase + 0x3000;  // the reference slot; its request word stays 0
    driver.AddRoutine(0x481580, [&](GuestState& g, NativeA32Memory&) { g.r[0] = 3; });
    driver.AddRoutine(0x30EDE0);
    // The acquire stores a non-zero word at [SP], so the status query runs.
    driver.AddRoutine(0x30EE14, [&](GuestState& g, NativeA32Memory&) { image.Write32(g.r[0], 1); });
    // Kept for two uses: checking that R5 is restored, and restarting the routine from identical
    // registers in the second half.
    const GuestState entry = guest;
    ASSERT_TRUE(driver.Run(TypedCallback, &context, 0x465304, guest).returned);
    std::vector<std::uint32_t> visited;
    for (const auto& visit : driver.Visits()) {
        visited.push_back(visit.pc);
    }
    // The order matters: the request is acquired, its status queried, and the cleanup comes last.
    EXPECT_EQ(visited, (std::vector<std::uint32_t>{0x30EE14, 0x481580, 0x30EDE0}));
    EXPECT_EQ(Read8(kGlobals + 4), 0u);  // status 3 <= 12 clears the byte
    EXPECT_EQ(guest.r[3], 1u);           // R3 was pushed only to reserve the slot the acquire writes
    EXPECT_EQ(guest.r[5], entry.r[5]);
    EXPECT_EQ(guest.r[13], kStack);
    const auto stats = GetWexorTypedGameplayStats();
    EXPECT_EQ(stats.audio_request_status_query_dispatches, 1u);
    EXPECT_EQ(stats.audio_request_callback_returns, 1u);

    // The compare itself: R0 = -1 against the G + 40 word, flags as CMP leaves them.
    ResetWexorTypedGameplayStats();
    guest = entry;
    // Without the driver this stops at the call to the acquire routine, with the frame already
    // pushed.
    ASSERT_TRUE(Call(0x465304));
    // Takes the place of the acquire, leaving a null request at [SP] before the routine is resumed
    // behind that call.
    image.Write32(guest.r[13], 0);
    image.Write32(kGlobals + 40, 5);
    ASSERT_TRUE(Call(0x465318));
    EXPECT_EQ(guest.r[0], guest.r[13]);  // not equal: straight to the cleanup with R0 = SP
    EXPECT_EQ(guest.r[1], 5u);
    EXPECT_EQ(guest.cpsr >> 28, 0b1010u);  // -1 - 5: negative, no borrow
    EXPECT_EQ(result.pc, 0x30EDE0u);
}

TEST_F(TypedCallSequences, TheDynaResetFindsItsTargetOrScansAllFifty) {
    constexpr std::uint32_t kContext = GuestImageBuilder::kHeapBase + 0x20000;
    constexpr std::uint32_t kFlags = GuestImageBuilder::kHeapBase + 0x30000;
    constexpr std::uint32_t kTarget = GuestImageBuilder::kHeapBase + 0x38000;
    // Sets up entry 7 so that it passes each test of the scan. The tables differ in stride:
    // halfwords for the flags and the states, 108 bytes for the entries, whose target pointer lies
    // 0x54 bytes in (0xAEC - 0xA98).
    image.Write16(kFlags + 0x151C + 2 * 7, 1);
    image.Write16(kContext + 0x2004 + 2 * 7, 5);  // low bits 1
    image.Write32(kContext + 0xAEC + 108 * 7, kTarget);
    image.Write8(kTarget + 0x1B8, 0x99);
    guest.r[0] = kContext;
    guest.r[1] = kFlags;
    guest.r[2] = kTarget;
    guest.r[14] = 0x00402000;
    ASSERT_TRUE(Call(0x47AF24));
    EXPECT_EQ(result.pc, 0x00402000u);
    // The detail address tells the outcomes apart, 0x483CA4 for a match and 0x47AFAC for a scan
    // that found nothing; both return to the same caller.
    EXPECT_EQ(result.detail, 0x483CA4u);
    EXPECT_EQ(Read8(kTarget + 0x1B8), 0u);
    EXPECT_EQ(guest.r[0], kTarget);
    EXPECT_EQ(guest.r[1], 0u);
    EXPECT_EQ(guest.r[2], kContext + 0xA98 + 108 * 7);
    EXPECT_EQ(guest.r[3], 7u);
    EXPECT_EQ(guest.r[12], kTarget);
    EXPECT_EQ(guest.r[14], 0x00402000u);
    // Z and C come from a compare that found equality; Q and the mode bits are those of the
    // fixture.
    EXPECT_EQ(guest.cpsr, 0x6800001Fu);
    EXPECT_EQ(image.Read32(kStack - 8), 0xB0000004u);
    EXPECT_EQ(image.Read32(kStack - 4), 0x00402000u);

    // Another target: every entry is examined and none matches.
    image.Write32(kStack - 8, 0);
    // The match overwrote R0 to R3, so the arguments are loaded again.
    guest.r[0] = kContext;
    guest.r[1] = kFlags;
    guest.r[2] = kTarget + 4;
    guest.r[4] = 0x4444;
    guest.r[14] = 0x00402000;
    ASSERT_TRUE(Call(0x47AF24));
    EXPECT_EQ(result.detail, 0x47AFACu);
    // One past the last index, 49, as the loop leaves it.
    EXPECT_EQ(guest.r[3], 50u);
    EXPECT_EQ(guest.r[1], kFlags);
    EXPECT_EQ(guest.r[2], 0u);  // the last flags value read
    // The scan uses R14 as its table base here, so the return address has to be recovered from the
    // pushed word.
    EXPECT_EQ(guest.r[14], kContext + 0xA98);
    EXPECT_EQ(guest.r[15], 0x00402000u);
    EXPECT_EQ(image.Read32(kStack - 8), 0x4444u);  // pushed in both outcomes
    const auto stats = GetWexorTypedGameplayStats();
    EXPECT_EQ(stats.dyna_interaction_reset_matches, 1u);
    EXPECT_EQ(stats.dyna_interaction_reset_misses, 1u);
}

}  // namespace

namespace {

TEST_F(TypedCallSequences, ThePauseAlphaStepsBothValuesThroughTheGuestsStepRoutine) {
    constexpr std::uint32_t kObject = GuestImageBuilder::kHeapBase + 0x5000;
    constexpr std::uint32_t kRateObject = GuestImageBuilder::kHeapBase + 0x6000;
    constexpr std::uint32_t kHolder = GuestImageBuilder::kGlobalsBase + 0x200;
    // Two indirections lead to the rate: the literal gives the holder, the holder gives the
    // object, and its halfword at 0x110 is the 2 that multiplies the steps.
    image.WriteCodeWord(0x4796A4, kHolder);
    image.Write32(kHolder, kRateObject);
    image.Write16(kRateObject + 0x110, 2);
    image.WriteCodeWord(0x4796A8, 0x41200000);  // 10.0, the start value
    image.WriteCodeWord(0x4796B4, 0x40600000);  // 3.5: first step toward 255
    image.WriteCodeWord(0x4796B8, 0x3FA00000);  // 1.25: second step toward 255
    image.Write8(kObject + 0x11, 1);            // the delay runs out now
    // It counts down to 1 in this call and is still non-zero, which selects 255 as the target.
    image.Write8(kObject + 0x10, 2);            // the flag stays set: target 255
    guest.r[1] = kObject;
    // S16 and S17 are callee-saved in the ARM calling convention, so the routine has to restore
    // them however it uses them.
    guest.vfp[16] = 0x11111111;
    guest.vfp[17] = 0x22222222;
    const GuestState entry = guest;
    struct StepCall {
        std::uint32_t r0, r1, r2, lr;
    };
    std::vector<StepCall> steps;
    driver.AddRoutine(0x3695F8, [](GuestState& g, NativeA32Memory&) { g.r[0] = 0; });  // not paused
    // Records its arguments and changes nothing. The LR is kept because it tells an ordinary call
    // from a tail call.
    driver.AddRoutine(0x372AA8, [&](GuestState& g, NativeA32Memory&) {
        steps.push_back({g.r[0], g.r[1], g.r[2], g.r[14]});
    });
    ASSERT_TRUE(driver.Run(TypedCallback, &context, 0x47955C, guest).returned);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].r0, kObject + 0x12);
    EXPECT_EQ(steps[0].r1, 255u);
    EXPECT_EQ(steps[0].r2, 17u);  // 10 + 2 x 3.5
    EXPECT_EQ(steps[0].lr, 0x479660u);
    EXPECT_EQ(steps[1].r0, kObject + 0x14);
    EXPECT_EQ(steps[1].r1, 255u);
    EXPECT_EQ(steps[1].r2, 12u);  // 10 + 2 x 1.25, toward zero
    // The second step is a tail call: the frame is already popped, and the step routine returns
    // directly to the original caller.
    EXPECT_EQ(steps[1].lr, GuestRoutineDriver::kSentinelReturn);
    EXPECT_EQ(Read8(kObject + 0x11), 0u);
    EXPECT_EQ(Read8(kObject + 0x10), 1u);
    EXPECT_EQ(guest.vfp[16], entry.vfp[16]);
    EXPECT_EQ(guest.vfp[17], entry.vfp[17]);
    EXPECT_EQ(guest.r[4], entry.r[4]);
    EXPECT_EQ(guest.r[5], entry.r[5]);
    EXPECT_EQ(guest.r[13], kStack);
    const auto stats = GetWexorTypedGameplayStats();
    EXPECT_EQ(stats.pause_ui_alpha_pause_state_dispatches, 1u);
    EXPECT_EQ(stats.pause_ui_alpha_first_step_dispatches, 1u);
    EXPECT_EQ(stats.pause_ui_alpha_tail_step_dispatches, 1u);
    // One for each of the three dispatches: the pause query, the first step and the tail step.
    EXPECT_EQ(stats.actor_calls, 3u);
}

TEST_F(TypedCallSequences, APausedOrDelayedAlphaReturnsAndAReadOnlyByteFailsWhole) {
    constexpr std::uint32_t kObject = GuestImageBuilder::kHeapBase + 0x5000;
    guest.r[1] = kObject;
    // Runs the entry alone, up to the call of the pause query. The snapshot that follows therefore
    // has the frame pushed, and both halves of the test resume from that point.
    ASSERT_TRUE(Call(0x47955C));
    const GuestState framed = guest;
    // A delay of 3 counts down to 2 and returns through the pop.
    image.Write8(kObject + 0x11, 3);
    // The pause query's answer, not paused, which the continuation at 0x47956C expects in R0.
    guest.r[0] = 0;
    ASSERT_TRUE(Call(0x47956C));
    EXPECT_EQ(result.detail, 0x4796A0u);
    EXPECT_EQ(result.pc, 0xB000000Eu);  // the caller's return address, saved by the entry
    EXPECT_EQ(Read8(kObject + 0x11), 2u);
    EXPECT_EQ(guest.r[0], 2u);
    EXPECT_EQ(guest.r[13], kStack);
    EXPECT_EQ(guest.cpsr >> 28, 0b0010u);  // 3 - 1: carry only

    // The object in read-only memory: the decrement's byte cannot be planned, nothing changes.
    ResetWexorTypedGameplayStats();
    guest = framed;
    // Past the entry the object is addressed through R4, so replacing R4 is enough to move it into
    // read-only memory.
    guest.r[4] = GuestImageBuilder::kCodeBase + 0x3000;
    // The guest is little-endian, so this word at +0x10 puts 5 into the byte at +0x11 and zero
    // into the byte at +0x10.
    image.WriteCodeWord(GuestImageBuilder::kCodeBase + 0x3010, 0x00000500);  // delay byte 5
    guest.r[0] = 0;
    const GuestState before = guest;
    EXPECT_FALSE(Call(0x47956C));
    guest.r[15] = before.r[15];
    EXPECT_EQ(std::memcmp(&before, &guest, sizeof(GuestState)), 0);
    EXPECT_EQ(GetWexorTypedGameplayStats().write_failures, 1u);
}

}  // namespace
