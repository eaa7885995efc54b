// The camera quake callbacks, the return from the shake function and the cutscene frame advance through
// the typed dispatcher over a synthetic guest image: every type's factors and countdown on a tick, the
// game's seed advanced once per random, the cache reused between ticks at 60 Hz and missed when the
// request changed, the refusals, the chain callback → shake function → 0x4788DC with the flags of the
// return's compare checked against qemu-arm, and the cutscene frame on ticks and between them.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/gameplay/CutsceneFrames.h"
#include "game/gameplay/TimeContext.h"
#include "game/hooks/NativeGameplayHooks.h"
#include "game/hooks/typed/WexorTypedGameplayStats.h"
#include "game/hooks/typed/WexorTypedGameplayTransientState.h"
#include "tests/game/support/GuestImageBuilder.h"
#include "tests/guest/support/QemuA32.h"

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using namespace WexorNativeGame;
using WexorTestSupport::GuestImageBuilder;

constexpr std::uint32_t kCaller = 0x00200404;
// Start of four request records of 36 bytes each, so a valid request address is this plus 0, 36,
// 72 or 108.
constexpr std::uint32_t kTable = 0x5A543C;
// The generator's seed word; the bits of the last random float are kept in the word after it.
constexpr std::uint32_t kSeed = 0x50C0C4;
constexpr std::uint32_t kSp = GuestImageBuilder::kStackTop - 0x200;
// The game's generator from seed 0 (see the gameplay tests): the first two seeds, floats and float bits.
constexpr std::uint32_t kSeed1 = 0x3C6EF35F;
constexpr std::uint32_t kSeed2 = 0x47502932;
// The float bits follow from the seed: 0x3C6EF35F >> 9 is 0x1E3779, and adding the exponent of
// 1.0, 0x3F800000, gives 0x3F9E3779.
constexpr std::uint32_t kBits1 = 0x3F9E3779;
constexpr std::uint32_t kBits2 = 0x3FA3A814;

// The bits encode a float from 1 up to but not including 2, so taking away 1 gives the random in
// [0, 1). For kBits1 that is about 0.236.
float Random(std::uint32_t bits) {
    return std::bit_cast<float>(bits) - 1.0f;
}

// The tick flag is passed in and not derived from the frames, so the caller has to keep them
// consistent: 10.5 to 11 is a 60 Hz step that ends on a tick, 11 to 11.5 one that doesn't, and 10
// to 11 a 30 Hz step.
wexor::gameplay::TimeContext Time(double previous, double current, bool tick) {
    wexor::gameplay::TimeContext t;
    t.previous_logical_frame = previous;
    t.current_logical_frame = current;
    t.crossed_logical_frame = tick;
    return t;
}

// Shared base of the camera and cutscene fixtures. Tests set registers and time, dispatch one
// entry through Call, then read the outcome from the guest state, the image and the counters.
class TypedCamera : public ::testing::Test {
protected:
    TypedCamera() {
        ResetWexorTypedGameplayStats();
        context.update_rate = 1.0f;
        // The context holds a pointer, so assigning to the member time is enough to change what
        // the next Call sees. Setting the pointer to null models a missing time context.
        context.time = &time;
        time = Time(10, 11, true);
        guest.r[13] = kSp;
        guest.r[14] = kCaller;
        output = image.Allocate(32);
        // The angle table: entry e holds the sine e/256 without deltas.
        const std::uint32_t table = image.Allocate(16 * 256);
        for (std::uint32_t e = 0; e < 256; ++e) {
            // Multiples of 1/256 are exact in a float, so the factors can be compared for equality
            // without a tolerance.
            image.WriteFloat(table + 16 * e, static_cast<float>(e) / 256);
        }
        // The lookup reaches the table through this literal.
        image.WriteCodeWord(0x2CFCDC, table);
        image.WriteCodeWord(0x2CFCD8, std::bit_cast<std::uint32_t>(1.0f));
    }

    // Request slot `slot`: type, countdown, maximum 8, speed 256 (offset = 256 × countdown).
    std::uint32_t Request(std::uint32_t slot, std::uint8_t type, std::int16_t countdown) {
        const std::uint32_t at = kTable + 36 * slot;
        image.Write16(at, 0x1234);
        image.Write16(at + 2, 8);
        // Differs from slot to slot. The cache test later changes this word to make a request look
        // different from the one seen on the tick.
        image.Write32(at + 4, 0xABCD0000u + slot);
        image.Write8(at + 8, type);
        image.Write16(at + 24, 256);
        image.Write16(at + 28, static_cast<std::uint16_t>(countdown));
        return at;
    }
    // Loads the whole word and keeps its low half, which on the little-endian guest is the
    // halfword at +28, then restores the sign.
    std::int16_t Countdown(std::uint32_t request) {
        return static_cast<std::int16_t>(image.Read32(request + 28) & 0xFFFF);
    }

    bool Call(std::uint32_t pc, std::uint32_t r0, std::uint32_t r1) {
        guest.r[0] = r0;
        guest.r[1] = r1;
        return Call(pc);
    }
    // Takes the snapshot after the arguments are in place and leaves R15 alone, so after a refusal
    // the whole state, PC included, must match it.
    bool Call(std::uint32_t pc) {
        result = ExecutionResult{};
        blocks = 0;
        before = guest;
        return ExecuteWexorTypedGameplay(pc, guest, image.Memory(), &result, context, &blocks);
    }
    float S(int i) const { return std::bit_cast<float>(guest.vfp[i]); }
    // Compares with the registers at the start of the latest Call. It says nothing about guest
    // memory, which tests check on their own.
    bool Unchanged() const { return std::memcmp(&before, &guest, sizeof(GuestState)) == 0; }

    GuestImageBuilder image;
    wexor::gameplay::TimeContext time;
    WexorTypedGameplayContext context;
    GuestState guest{};
    GuestState before{};
    ExecutionResult result;
    std::uint32_t blocks = 0;
    std::uint32_t output = 0;
};

TEST_F(TypedCamera, EachQuakeTypesFactorsAndCountdownOnATick) {
    // Offsets 256 × 4 = 1024 (sine 4/256) and, for type 6, (3 + 500) × 256 = 0xF700 (sine 247/256).
    const float x = 4.0f / 256;
    // 503 × 256 is 0x1F700, which is cut to 16 bits; the high byte of the angle, 0xF7 or 247,
    // picks the table entry.
    const float x6 = 247.0f / 256;
    const float r0 = Random(kBits1);
    const float r1 = Random(kBits2);
    struct Case {
        std::uint32_t pc;
        std::uint8_t type;
        float first, second;
        std::uint8_t randoms;
        std::uint32_t result;
    };
    // The randoms column drives the seed checks below. Type 6 is the one whose return value is 1;
    // the others return the countdown that remains, 3.
    const Case cases[] = {
        {0x111CB0, 5, x, x, 0, 3},
        {0x1344F0, 3, x * 0.5f, x * 0.5f, 0, 3},  // t / maximum = 4 / 8
        {0x144EE8, 2, r0, r0 * r1, 2, 3},
        {0x150CFC, 6, x6, x6 * r0, 1, 1},
        {0x15F25C, 4, r0 * 0.5f, r0 * 0.5f * r1, 2, 3},
        {0x15F2CC, 1, x, x * r0, 1, 3},
    };
    std::uint64_t randoms = 0;
    for (const Case& c : cases) {
        // Each case starts the generator again from seed 0, so its first draw is r0 and its second
        // r1 whatever ran before it.
        image.Write32(kSeed, 0);
        image.Write32(kSeed + 4, 0);
        const std::uint32_t request = Request(1, c.type, 4);
        ASSERT_TRUE(Call(c.pc, request, output)) << int{c.type};
        EXPECT_EQ(guest.r[15], 0x369D44u) << int{c.type};
        EXPECT_EQ(result.pc, 0x369D44u);
        EXPECT_EQ(result.detail, c.pc);
        // LR is set so that the shake function returns to 0x4788DC, where the typed code picks up
        // the pending result.
        EXPECT_EQ(guest.r[14], 0x4788DCu);
        EXPECT_EQ(S(0), c.first) << int{c.type};
        EXPECT_EQ(S(1), c.second) << int{c.type};
        EXPECT_EQ(Countdown(request), 3) << int{c.type};
        // The seed advances once per random; the last float's bits are kept beside it.
        EXPECT_EQ(image.Read32(kSeed), c.randoms == 0 ? 0 : c.randoms == 1 ? kSeed1 : kSeed2) << int{c.type};
        EXPECT_EQ(image.Read32(kSeed + 4), c.randoms == 0 ? 0 : c.randoms == 1 ? kBits1 : kBits2) << int{c.type};
        randoms += c.randoms;
        // The callback leaves its result here for the return at 0x4788DC, which consumes it. This
        // record is what links the two separate dispatches.
        const auto& pending = WexorTypedGameplayTransient().pending_camera_quake_return;
        EXPECT_TRUE(pending.pending);
        EXPECT_EQ(pending.request_address, request);
        EXPECT_EQ(pending.result, c.result);
        // The shake function returns to 0x4788DC: r0 = the result, compared with zero.
        guest.r[0] = 0xDEAD;
        ASSERT_TRUE(Call(0x4788DC)) << int{c.type};
        EXPECT_EQ(guest.r[0], c.result);
        EXPECT_EQ(guest.r[15], 0x478904u);
        EXPECT_EQ(result.detail, 0x4788DCu);
        EXPECT_FALSE(WexorTypedGameplayTransient().pending_camera_quake_return.pending);
    }
    // Nothing pending: the block at 0x4788DC runs itself, uncounted.
    EXPECT_FALSE(Call(0x4788DC));
    const WexorTypedGameplayStats stats = GetWexorTypedGameplayStats();
    EXPECT_EQ(stats.camera_quake_callback_calls, 6u);
    EXPECT_EQ(stats.camera_quake_logical_advances, 6u);
    EXPECT_EQ(stats.camera_quake_helper_dispatches, 6u);
    EXPECT_EQ(stats.camera_quake_return_dispatches, 6u);
    EXPECT_EQ(stats.camera_quake_random_samples, randoms);
    EXPECT_EQ(stats.camera_calls, 6u);
    // Six and not twelve: the returns at 0x4788DC have their own counter and add nothing to the
    // call totals.
    EXPECT_EQ(stats.calls, 6u);
    EXPECT_EQ(stats.retained_aot_fallbacks, 0u);
}

TEST_F(TypedCamera, At60HzTheStepBetweenTicksReusesTheTicksFactors) {
    image.Write32(kSeed, 0);
    const std::uint32_t request = Request(2, 1, 4);
    time = Time(10.5, 11, true);
    ASSERT_TRUE(Call(0x15F2CC, request, output));
    const float first = S(0);
    const float second = S(1);
    EXPECT_EQ(Countdown(request), 3);
    ASSERT_TRUE(Call(0x4788DC));
    // Between ticks: the same factors, no random drawn, the countdown held, the result t.
    time = Time(11, 11.5, false);
    // Cleared so that the old factors left in the registers can't pass for a reuse of the cache.
    guest.vfp[0] = guest.vfp[1] = 0;
    ASSERT_TRUE(Call(0x15F2CC, request, output));
    EXPECT_EQ(guest.r[15], 0x369D44u);
    EXPECT_EQ(S(0), first);
    EXPECT_EQ(S(1), second);
    EXPECT_EQ(Countdown(request), 3);
    // Still the first seed: a reuse that drew a random would have advanced it to kSeed2.
    EXPECT_EQ(image.Read32(kSeed), kSeed1);
    // The remaining countdown after the tick is 3, and a step between ticks returns it without
    // lowering it.
    EXPECT_EQ(WexorTypedGameplayTransient().pending_camera_quake_return.result, 3u);
    ASSERT_TRUE(Call(0x4788DC));
    // A request that changed since the tick is a miss: no factors, the return completes at once.
    image.Write32(request + 4, 0x55555555);
    ASSERT_TRUE(Call(0x15F2CC, request, output));
    EXPECT_EQ(guest.r[15], 0x478904u);
    EXPECT_EQ(guest.r[0], 3u);
    EXPECT_EQ(result.detail, 0x15F2CCu);
    EXPECT_FALSE(WexorTypedGameplayTransient().pending_camera_quake_return.pending);
    const WexorTypedGameplayStats stats = GetWexorTypedGameplayStats();
    EXPECT_EQ(stats.camera_quake_signal_reuses, 1u);
    EXPECT_EQ(stats.camera_quake_signal_cache_misses, 1u);
    // The reuse and the miss both count as holds, since neither step was a tick.
    EXPECT_EQ(stats.camera_quake_intermediate_holds, 2u);
    EXPECT_EQ(stats.camera_quake_logical_advances, 1u);
    // The tick and the reuse entered the shake function; the miss bypassed it.
    EXPECT_EQ(stats.camera_quake_helper_dispatches, 2u);
    EXPECT_EQ(stats.camera_quake_random_samples, 1u);
    // At 30 Hz every step ticks: the cache is refilled each time and the seed advances each time.
    time = Time(10, 11, true);
    // Three ticks take the countdown from 3 to 0. The last starts at 1, so it is still active and
    // still draws its random, which makes four with the first tick's.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Call(0x15F2CC, request, output));
        ASSERT_TRUE(Call(0x4788DC));
    }
    EXPECT_EQ(Countdown(request), 0);
    EXPECT_EQ(GetWexorTypedGameplayStats().camera_quake_random_samples, 4u);
    // The cache is indexed by request slot, and this request was built in slot 2.
    EXPECT_EQ(WexorTypedGameplayTransient().camera_quake_cache[2].next_countdown, 0);
    // After a reset the cache is empty and nothing is pending.
    ResetWexorTypedGameplayTransientState();
    for (const auto& entry : WexorTypedGameplayTransient().camera_quake_cache) {
        EXPECT_FALSE(entry.valid);
    }
}

TEST_F(TypedCamera, QuakeRequestsOutsideTheContractAreRefused) {
    const std::uint32_t request = Request(0, 1, 4);
    struct Case {
        const char* what;
        std::uint32_t pc, r0, r1;
    };
    // Each case breaks a single condition. An offset of 18 lies inside the table but is no
    // multiple of the 36-byte record size, and 4 × 36 is the first address past its end.
    const std::vector<Case> cases = {
        {"18 bytes into the table", 0x15F2CC, kTable + 18, output},
        {"past the fourth request", 0x15F2CC, kTable + 4 * 36, output},
        {"no output record", 0x15F2CC, request, 0},
        {"a read-only output record", 0x15F2CC, request, GuestImageBuilder::kCodeBase + 0x100},
        {"another type's entry", 0x144EE8, request, output},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Call(c.pc, c.r0, c.r1)) << c.what;
        EXPECT_TRUE(Unchanged()) << c.what;
        EXPECT_EQ(Countdown(request), 4) << c.what;
    }
    context.time = nullptr;
    EXPECT_FALSE(Call(0x15F2CC, request, output));
    WexorTypedGameplayStats stats = GetWexorTypedGameplayStats();
    // Five table cases and the missing time context.
    EXPECT_EQ(stats.camera_quake_failures, 6u);
    EXPECT_EQ(stats.retained_aot_fallbacks, 6u);
    // All six refusals count as read failures, including the one with a read-only output record.
    EXPECT_EQ(stats.read_failures, 6u);
    EXPECT_EQ(stats.camera_quake_callback_calls, 0u);
    EXPECT_FALSE(WexorTypedGameplayTransient().pending_camera_quake_return.pending);
    // A countdown run out is inactive: no shake, the return completes at once with 0 (Z and C set).
    context.time = &time;
    Request(0, 1, 0);
    // N and V start out set, so the expected 0x60000000 proves that all four flags were written
    // and not just Z and C added.
    guest.cpsr = 0x90000000;
    ASSERT_TRUE(Call(0x15F2CC, request, output));
    EXPECT_EQ(guest.r[15], 0x4788E4u);
    EXPECT_EQ(guest.r[0], 0u);
    EXPECT_EQ(guest.cpsr, 0x60000000u);
    EXPECT_EQ(Countdown(request), 0);
    stats = GetWexorTypedGameplayStats();
    EXPECT_EQ(stats.camera_quake_callback_calls, 1u);
    EXPECT_EQ(stats.camera_quake_helper_dispatches, 0u);
    // An inactive request counts neither as an advance nor as a hold, though it does count as a
    // callback call.
    EXPECT_EQ(stats.camera_quake_logical_advances + stats.camera_quake_intermediate_holds, 0u);
}

TEST_F(TypedCamera, TheChainThroughTheShakeFunctionAndTheReturnsFlagsAgainstQemu) {
    // The callback enters the shake function, a stand-in fills the output record and returns to LR.
    image.Write32(kSeed, 0);
    const std::uint32_t request = Request(3, 6, 4);
    ASSERT_TRUE(Call(0x150CFC, request, output));
    ASSERT_EQ(guest.r[15], 0x369D44u);
    // Plays the part of the shake function, which finds the output record in R1 and the two
    // factors in s0 and s1.
    for (std::uint32_t i = 0; i < 8; ++i) {
        image.Write32(guest.r[1] + 4 * i, guest.vfp[i % 2]);
    }
    guest.r[0] = 0x1111;
    // Returns through LR as the real function would, so the next dispatch goes wherever the
    // callback pointed it.
    guest.r[15] = guest.r[14];
    ASSERT_TRUE(Call(guest.r[15]));
    EXPECT_EQ(guest.r[0], 1u);  // type 6's result
    EXPECT_EQ(guest.r[15], 0x478904u);
    EXPECT_EQ(image.Read32(output + 4), before.vfp[1]);

    // The compare with zero leaves the flags qemu's CMP leaves, the other CPSR bits kept.
    std::string missing;
    // Without the tools this test fails rather than skips, naming what is absent.
    ASSERT_TRUE(wexor::test::QemuA32ToolsAvailable(&missing)) << "needs " << missing;
    // Covers zero, both signs and the edges around bit 31. Subtracting zero never borrows or
    // overflows, so CMP sets C and clears V for each word; N and Z are what vary.
    const std::uint32_t words[] = {0, 1, 3, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    std::vector<wexor::test::QemuA32Case> cases;
    std::vector<std::uint32_t> flags;
    for (const std::uint32_t word : words) {
        // Filled in by hand so that arbitrary results reach the return, which the callbacks could
        // not produce with these requests.
        MutableWexorTypedGameplayTransientState().pending_camera_quake_return = {true, request, word};
        guest.cpsr = 0x9800001Fu;  // N, V and Q set, mode bits below
        ASSERT_TRUE(Call(0x4788DC));
        EXPECT_EQ(guest.r[15], word == 0 ? 0x4788E4u : 0x478904u);
        EXPECT_EQ(guest.cpsr & 0x0FFFFFFFu, 0x0800001Fu) << word;
        flags.push_back(guest.cpsr & 0xF0000000u);
        wexor::test::QemuA32Case c;
        c.snippet = "    cmp r0, #0\n";
        c.initial.r[0] = word;
        c.initial.cpsr = 0x98000000u;
        cases.push_back(c);
    }
    std::vector<wexor::test::QemuA32Outcome> outcomes;
    std::string error;
    ASSERT_TRUE(wexor::test::RunQemuA32(cases, {}, &outcomes, &error)) << error;
    ASSERT_EQ(outcomes.size(), flags.size());
    for (std::size_t i = 0; i < flags.size(); ++i) {
        EXPECT_EQ(flags[i], outcomes[i].final.cpsr & 0xF0000000u) << std::hex << words[i];
    }
}

// Adds a cutscene state and a play context, with the registers and stack as the frame-advance
// block at 0x322054 finds them.
class TypedCutsceneFrame : public TypedCamera {
protected:
    TypedCutsceneFrame() {
        state = image.Allocate(64);
        play = image.Allocate(0x2400);
        image.Write16(state + 32, 7);
        image.Write32(play + 0x229C, 0x00C0FFEE);
        // Six marked words for the block's pop: five go to R4 through R8 and the last to LR, which
        // moves SP up by 24.
        for (std::uint32_t i = 0; i < 6; ++i) {
            image.Write32(kSp + 4 * i, 0xB0000000u + i);
        }
        guest.r[4] = state;
        guest.r[7] = play;
        // The block requires R5 to be the play context plus 0x2000 and refuses any other pairing.
        guest.r[5] = play + 0x2000;
    }
    std::uint16_t Frame() { return static_cast<std::uint16_t>(image.Read32(state + 32)); }

    std::uint32_t state = 0;
    std::uint32_t play = 0;
};

TEST_F(TypedCutsceneFrame, OnATickTheFrameAdvancesIntoTheCommandFunction) {
    time = Time(10.5, 11, true);
    ASSERT_TRUE(Call(0x322054));
    // The frame was 7, and a tick adds one before the command function is entered.
    EXPECT_EQ(Frame(), 8);
    EXPECT_EQ(guest.r[15], 0x2C5BA0u);
    EXPECT_EQ(result.detail, 0x322054u);
    EXPECT_EQ(guest.r[0], play);
    EXPECT_EQ(guest.r[1], state);
    EXPECT_EQ(guest.r[2], 0x00C0FFEEu);
    for (std::uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(guest.r[4 + i], 0xB0000000u + i);
    }
    EXPECT_EQ(guest.r[14], 0xB0000005u);
    EXPECT_EQ(guest.r[13], kSp + 24);
    EXPECT_EQ(guest.r[3], before.r[3]);
    // Between ticks the frame holds and the block's loop continues.
    guest = before;
    time = Time(11, 11.5, false);
    ASSERT_TRUE(Call(0x322054));
    EXPECT_EQ(Frame(), 8);
    EXPECT_EQ(guest.r[15], 0x321FB8u);
    // The branch target is the one register a hold changes, so with R15 put back the state must
    // equal the snapshot.
    guest.r[15] = before.r[15];
    EXPECT_TRUE(Unchanged());
    // At 30 Hz every step advances.
    time = Time(10, 11, true);
    for (int i = 0; i < 3; ++i) {
        // Each advance pops the frame, so the registers are put back first. Call takes its
        // snapshot from these same values, which keeps it usable for the next round.
        guest = before;
        ASSERT_TRUE(Call(0x322054));
    }
    // The hold left 8, and three more ticks make 11.
    EXPECT_EQ(Frame(), 11);
    const WexorTypedGameplayStats stats = GetWexorTypedGameplayStats();
    EXPECT_EQ(stats.cutscene_normal_frame_block_calls, 5u);
    EXPECT_EQ(stats.cutscene_calls, 5u);
    EXPECT_EQ(stats.calls, 5u);
    EXPECT_EQ(stats.cutscene_logical_frame_advances, 4u);
    EXPECT_EQ(stats.cutscene_command_dispatches, 4u);
    EXPECT_EQ(stats.cutscene_intermediate_holds, 1u);
}

TEST_F(TypedCutsceneFrame, RefusalsLeaveTheRegistersAndTheFrame) {
    const GuestState start = guest;
    struct Case {
        const char* what;
        std::uint32_t r4, r5, r7;
        bool withTime;
    };
    // The case without a play context pairs R7 = 0 with R5 = 0x2000, so the relation between the
    // two still holds and the null pointer itself has to cause the refusal.
    const std::vector<Case> cases = {
        {"no time context", state, play + 0x2000, play, false},
        {"no cutscene state", 0, play + 0x2000, play, true},
        {"no play context", state, 0x2000, 0, true},
        {"r5 is not the play context + 0x2000", state, play, play, true},
    };
    for (const Case& c : cases) {
        guest = start;
        guest.r[4] = c.r4;
        guest.r[5] = c.r5;
        guest.r[7] = c.r7;
        context.time = c.withTime ? &time : nullptr;
        EXPECT_FALSE(Call(0x322054)) << c.what;
        EXPECT_TRUE(Unchanged()) << c.what;
    }
    context.time = &time;
    // A state in read-only memory: the tick's frame cannot be written.
    guest = start;
    guest.r[4] = GuestImageBuilder::kCodeBase + 0x200;
    EXPECT_FALSE(Call(0x322054));
    EXPECT_TRUE(Unchanged());
    // A stack that cannot be read.
    guest = start;
    guest.r[13] = 0x30000000;
    EXPECT_FALSE(Call(0x322054));
    EXPECT_TRUE(Unchanged());
    // The failed stack read came on a tick as well, so the frame must not be stored until the
    // pop's words have been read.
    EXPECT_EQ(Frame(), 7);
    const WexorTypedGameplayStats stats = GetWexorTypedGameplayStats();
    // Four broken preconditions and two memory failures; the preconditions count a fallback but
    // neither a read nor a write failure.
    EXPECT_EQ(stats.retained_aot_fallbacks, 6u);
    EXPECT_EQ(stats.write_failures, 1u);
    EXPECT_EQ(stats.read_failures, 1u);
    EXPECT_EQ(stats.cutscene_calls, 0u);
}

// Adds a camera whose timer is 7 and a time between ticks, the condition under which the typed
// code replaces the guest's whole timer with a fractional one.
class TypedWaterDistortion : public TypedCamera {
protected:
    TypedWaterDistortion() {
        camera = image.Allocate(0x200);
        image.Write16(camera + 0x198, 7);
        guest.r[4] = camera;
        // The handlers check that R5 is the camera plus 0x100 before they use R4.
        guest.r[5] = camera + 0x100;
        // The timer sampled 0.3 into the frame: (float)(7 − 0.3).
        time = Time(10, 10.3, false);
        // Literals for the two flag entries: l is read by the one at 0x2D8E70, w by the one at
        // 0x2D8FB4. The distinct values reveal a load that ends up in the wrong register.
        const float l[] = {1.5f, 0.1f};
        const float w[] = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 0.3f};
        for (std::uint32_t i = 0; i < 2; ++i) {
            image.WriteCodeWord(0x2D8FA0 + 4 * i, std::bit_cast<std::uint32_t>(l[i]));
        }
        for (std::uint32_t i = 0; i < 7; ++i) {
            image.WriteCodeWord(0x2D9370 + 4 * i, std::bit_cast<std::uint32_t>(w[i]));
        }
        for (std::uint32_t i = 0; i < 32; ++i) {
            // Each register gets its own value, so a copy from the wrong source shows up. Most of
            // the values are inexact, which makes the products depend on the rounding mode.
            guest.vfp[i] = std::bit_cast<std::uint32_t>(100.0f + 0.1f * static_cast<float>(i));
        }
    }

    std::uint32_t camera = 0;
};

TEST_F(TypedWaterDistortion, TheThreeImagesAreTheGuestsVfpArithmeticUnderEachRoundingMode) {
    std::string missing;
    ASSERT_TRUE(wexor::test::QemuA32ToolsAvailable(&missing)) << "needs " << missing;
    // The subtraction is done in double and narrowed once, before the guest's rounding mode comes
    // into play; qemu receives the finished value.
    const std::uint32_t e = std::bit_cast<std::uint32_t>(static_cast<float>(7.0 - 0.3));
    // Pairs an entry with the arithmetic of its block. The snippet has no loads: their results are
    // placed in qemu's initial registers instead.
    struct Entry {
        std::uint32_t pc;
        std::uint32_t r1;
        std::string snippet;
        std::vector<int> singles;  // the VFP registers the image sets
    };
    const std::vector<Entry> entries = {
        {0x2D8E70,
         4,
         "    vmov.f32 s26, s16\n    vmov.f32 s18, s19\n    vmov.f32 s19, s16\n    vmov.f32 s20, s16\n"
         "    vmov.f32 s21, s16\n    vmov.f32 s22, s16\n    vmul.f32 s16, s2, s1\n    mov r0, #7\n",
         {0, 1, 2, 16, 18, 19, 20, 21, 22, 26}},
        {0x2D8FB4,
         8,
         "    vmov.f32 s20, s16\n    vmov.f32 s21, s16\n    vmov.f32 s22, s16\n    vmul.f32 s16, s2, s1\n"
         "    mov r0, #7\n",
         {0, 1, 2, 16, 18, 19, 20, 21, 22, 23, 24, 26}},
        {0x2D9120,
         0,
         "    vmov.f32 s4, s1\n    vcvt.f32.s32 s3, s2\n    vmov s2, r0\n    vcvt.f32.s32 s2, s2\n"
         "    vmov s1, r2\n    vdiv.f32 s16, s1, s2\n    vmul.f32 s24, s3, s4\n    mov r1, #7\n",
         {1, 2, 16, 24}},
    };
    std::vector<wexor::test::QemuA32Case> cases;
    std::vector<GuestState> natives;
    std::vector<const Entry*> of;
    const GuestState start = guest;
    for (const Entry& entry : entries) {
        // The four values of the rounding field in FPSCR bits 22 and 23: nearest, toward plus
        // infinity, toward minus infinity and toward zero.
        for (std::uint32_t mode = 0; mode < 4; ++mode) {
            guest = start;
            guest.r[1] = entry.r1;
            // Floats of this size are 4 apart, so 33554435 lies between 33554432 and 33554436 and
            // the rounding mode decides which one results.
            guest.r[0] = 33554435;              // not a float: the conversion rounds
            guest.vfp[2] = 16777219;            // an integer in s2 for the custom entry
            guest.fpscr = (mode << 22) | 0x10;  // a flag already set stays set
            ASSERT_TRUE(Call(entry.pc)) << std::hex << entry.pc << " " << mode;
            // The three entries rejoin the guest code at the same address.
            EXPECT_EQ(guest.r[15], 0x2D9140u);
            EXPECT_EQ(result.detail, entry.pc);
            natives.push_back(guest);
            of.push_back(&entry);
            // qemu starts from the registers the block's loads would have left.
            wexor::test::QemuA32Case c;
            c.snippet = entry.snippet;
            // Stops before R15, since qemu runs the snippet at an address of its own.
            for (std::uint32_t i = 0; i < 15; ++i) {
                c.initial.r[i] = before.r[i];
            }
            for (std::uint32_t i = 0; i < 32; ++i) {
                c.initial.s[i] = before.vfp[i];
            }
            c.initial.fpscr = before.fpscr;
            // The custom entry's snippet takes the timer from R2 as raw float bits; the other two
            // get it in s2 below.
            c.initial.r[2] = e;
            if (entry.pc == 0x2D8E70) {
                c.initial.s[0] = std::bit_cast<std::uint32_t>(1.5f);
                c.initial.s[1] = std::bit_cast<std::uint32_t>(0.1f);
                c.initial.s[2] = e;
            } else if (entry.pc == 0x2D8FB4) {
                const float w[] = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 0.3f};
                // Each pair is a VFP register and the index of its literal in w, so s18 starts
                // with w[3], which is 3.5.
                const std::pair<int, int> loads[] = {{0, 1}, {1, 6}, {18, 3}, {19, 4}, {23, 2}, {24, 5}, {26, 0}};
                for (const auto& [reg, index] : loads) {
                    c.initial.s[reg] = std::bit_cast<std::uint32_t>(w[index]);
                }
                c.initial.s[2] = e;
            }
            cases.push_back(c);
        }
    }
    std::vector<wexor::test::QemuA32Outcome> outcomes;
    std::string error;
    ASSERT_TRUE(wexor::test::RunQemuA32(cases, {}, &outcomes, &error)) << error;
    ASSERT_EQ(outcomes.size(), natives.size());
    for (std::size_t i = 0; i < natives.size(); ++i) {
        const auto& expected = outcomes[i].final;
        const Entry& entry = *of[i];
        // Registers outside this list aren't compared, because the two sides need not agree on
        // them.
        for (const int reg : entry.singles) {
            EXPECT_EQ(natives[i].vfp[reg], expected.s[reg])
                << std::hex << entry.pc << " s" << std::dec << reg << " " << i;
        }
        EXPECT_EQ(natives[i].fpscr, expected.fpscr) << std::hex << entry.pc << " " << i;
        // The whole timer, 7, ends in R1 for the custom entry and in R0 for the other two.
        const int timerRegister = entry.pc == 0x2D9120 ? 1 : 0;
        EXPECT_EQ(natives[i].r[timerRegister], expected.r[timerRegister]) << std::hex << entry.pc;
    }
    const WexorTypedGameplayStats stats = GetWexorTypedGameplayStats();
    // Three entries under four rounding modes each.
    EXPECT_EQ(stats.camera_water_distortion_fractional_samples, 12u);
    EXPECT_EQ(stats.camera_water_distortion_flag4_samples, 4u);
    EXPECT_EQ(stats.camera_water_distortion_flag8_samples, 4u);
    EXPECT_EQ(stats.camera_water_distortion_custom_samples, 4u);
    EXPECT_EQ(stats.camera_calls, 12u);
}

TEST_F(TypedWaterDistortion, RefusalsTicksAndWholeTimers) {
    const GuestState start = guest;
    struct Case {
        const char* what;
        std::uint32_t pc, r1, r4, r5;
        bool withTime;
        std::int16_t timer;
        bool counted, readFailure;
    };
    // The unmapped case keeps R5 at R4 + 0x100, so it passes that check and fails on the timer's
    // load.
    const std::uint32_t unmapped = 0x30000000;
    const std::vector<Case> cases = {
        {"no time context", 0x2D9120, 0, camera, camera + 0x100, false, 7, true, false},
        {"r5 is not the camera + 0x100", 0x2D9120, 0, camera, camera + 0x104, true, 7, true, false},
        {"a timer run out", 0x2D9120, 0, camera, camera + 0x100, true, 0, true, false},
        {"an unreadable timer", 0x2D9120, 0, unmapped, unmapped + 0x100, true, 7, true, true},
        {"flag 4 clear", 0x2D8E70, 8, camera, camera + 0x100, true, 7, true, false},
        {"flags 4 and 8 both set", 0x2D8FB4, 0xC, camera, camera + 0x100, true, 7, true, false},
    };
    // Running totals, since the counters are not reset between cases.
    std::uint64_t failures = 0;
    std::uint64_t reads = 0;
    for (const Case& c : cases) {
        guest = start;
        guest.r[1] = c.r1;
        guest.r[4] = c.r4;
        guest.r[5] = c.r5;
        context.time = c.withTime ? &time : nullptr;
        // Written for each case because the one with a run-out timer sets it to 0, which would
        // otherwise carry over to those after it.
        image.Write16(camera + 0x198, static_cast<std::uint16_t>(c.timer));
        EXPECT_FALSE(Call(c.pc)) << c.what;
        EXPECT_TRUE(Unchanged()) << c.what;
        failures += c.counted ? 1 : 0;
        reads += c.readFailure ? 1 : 0;
        const WexorTypedGameplayStats stats = GetWexorTypedGameplayStats();
        EXPECT_EQ(stats.camera_water_distortion_sample_failures, failures) << c.what;
        EXPECT_EQ(stats.retained_aot_fallbacks, failures) << c.what;
        EXPECT_EQ(stats.read_failures, reads) << c.what;
    }
    // On a tick, and where the sample is the whole timer, the guest block runs uncounted.
    context.time = &time;
    image.Write16(camera + 0x198, 7);
    // The first time is a tick; the second has no fraction, so the sample equals the stored timer.
    // Neither leaves anything for the typed code to change.
    for (const wexor::gameplay::TimeContext t : {Time(10.5, 11, true), Time(10, 10, false)}) {
        time = t;
        guest = start;
        EXPECT_FALSE(Call(0x2D9120));
        EXPECT_TRUE(Unchanged());
    }
    // Declining is not a failure: the call returns false, but the fallback count stays where the
    // refusals left it.
    EXPECT_EQ(GetWexorTypedGameplayStats().retained_aot_fallbacks, failures);
    EXPECT_EQ(GetWexorTypedGameplayStats().camera_calls, 0u);
}

class TypedCutsceneCue : public TypedCamera {
protected:
    TypedCutsceneCue() {
        play = image.Allocate(0x8000);
        cue = image.Allocate(36);
        // The whole frame, 30. The time context adds the fraction 0.25, so the cue is sampled at
        // 30.25.
        image.Write16(play + 0x22B8, 30);
        // The cue pointers form an array of words, and R2 = 3 selects this one.
        image.Write32(play + 0x22DC + 4 * 3, cue);
        Cue(20, 40);
        // Three of the integers don't fit a float's 24 bits of precision: 16777217, 0x7FFFFFFF and
        // 0xFEFFFFFD, which is -16777219. Their conversions therefore vary with the rounding mode.
        const std::uint32_t values[] = {1, 0xFFFFFFFE, 16777217, 0x7FFFFFFF, 0xFEFFFFFD, 12345};
        for (std::uint32_t i = 0; i < 6; ++i) {
            image.Write32(cue + 12 + 4 * i, values[i]);
        }
        time = Time(10, 10.25, false);  // frame 30.25
        for (std::uint32_t i = 0; i < 32; ++i) {
            // Distinct patterns let the saved s16 to s21 be identified in the stack frame.
            guest.vfp[i] = 0x3F000000u + i;
        }
        guest.r[0] = 1;
        guest.r[1] = play;
        guest.r[2] = 3;
        guest.r[3] = 0xCAFE;
        guest.r[4] = 0x44444444;
        guest.r[5] = 0x55555555;
    }
    void Cue(std::uint16_t start, std::uint16_t end) {
        image.Write16(cue + 2, start);
        image.Write16(cue + 4, end);
    }

    std::uint32_t play = 0;
    std::uint32_t cue = 0;
};

TEST_F(TypedCutsceneCue, TheEntryBuildsItsFrameAndTheGuestsConversionsAndCompare) {
    std::string missing;
    ASSERT_TRUE(wexor::test::QemuA32ToolsAvailable(&missing)) << "needs " << missing;
    struct Case {
        std::uint16_t start, end;
        std::uint32_t mode;
    };
    // Besides a normal cue under each rounding mode, this includes one of zero length and one
    // whose end precedes its start, so the final compare yields greater, equal and less.
    const Case cases[] = {{20, 40, 0}, {20, 40, 1}, {20, 40, 2}, {20, 40, 3}, {30, 30, 0}, {40, 20, 3}};
    const GuestState start = guest;
    std::vector<GuestState> natives;
    std::vector<wexor::test::QemuA32Case> references;
    for (const Case& c : cases) {
        guest = start;
        guest.fpscr = c.mode << 22;
        Cue(c.start, c.end);
        ASSERT_TRUE(Call(0x361F00)) << c.start << " " << c.end;
        EXPECT_EQ(guest.r[15], 0x361F7Cu);
        EXPECT_EQ(guest.r[14], 0x361F7Cu);
        EXPECT_EQ(result.detail, 0x361F00u);
        const float weight = wexor::gameplay::InterpolateCutsceneCueWeight(c.start, c.end, 30.25);
        EXPECT_EQ(guest.r[0], std::bit_cast<std::uint32_t>(weight));
        EXPECT_EQ(S(0), weight);
        // Wraps for the reversed cue: 20 - 40 is -20, or 0xFFFFFFEC in the register.
        EXPECT_EQ(guest.r[1], static_cast<std::uint32_t>(c.end - c.start));
        EXPECT_EQ(guest.r[2], 30u);
        EXPECT_EQ(guest.r[3], 0xCAFEu);
        // The first argument moves to R4 and the fourth to R5, which is why the old values of both
        // have to be in the frame.
        EXPECT_EQ(guest.r[4], 1u);
        EXPECT_EQ(guest.r[5], 0xCAFEu);
        // 12 bytes for R4, R5 and LR, 24 for s16 to s21, and 28 more below them.
        EXPECT_EQ(guest.r[13], kSp - 64);
        EXPECT_EQ(S(1), static_cast<float>(c.end) - 30.25f);
        EXPECT_EQ(S(2), 1.0f);
        // The prologue's frame: r4, r5, LR, and s16..s21 below them.
        EXPECT_EQ(image.Read32(kSp - 12), 0x44444444u);
        EXPECT_EQ(image.Read32(kSp - 8), 0x55555555u);
        EXPECT_EQ(image.Read32(kSp - 4), kCaller);
        for (std::uint32_t i = 0; i < 6; ++i) {
            EXPECT_EQ(image.Read32(kSp - 36 + 4 * i), start.vfp[16 + i]);
        }
        natives.push_back(guest);
        wexor::test::QemuA32Case q;
        q.snippet =
            "    vcvt.f32.s32 s16, s16\n    vcvt.f32.s32 s17, s17\n    vcvt.f32.s32 s18, s18\n"
            "    vcvt.f32.s32 s19, s19\n    vcvt.f32.s32 s20, s20\n    vcvt.f32.s32 s21, s21\n"
            "    vcmp.f32 s0, s1\n";
        for (std::uint32_t i = 0; i < 6; ++i) {
            q.initial.s[16 + i] = image.Read32(cue + 12 + 4 * i);
        }
        // The compare is end against start: 40 against 20 sets C alone, equal values set Z and C,
        // and 20 against 40 sets N.
        q.initial.s[0] = std::bit_cast<std::uint32_t>(static_cast<float>(c.end));
        q.initial.s[1] = std::bit_cast<std::uint32_t>(static_cast<float>(c.start));
        q.initial.fpscr = c.mode << 22;
        references.push_back(q);
    }
    std::vector<wexor::test::QemuA32Outcome> outcomes;
    std::string error;
    ASSERT_TRUE(wexor::test::RunQemuA32(references, {}, &outcomes, &error)) << error;
    ASSERT_EQ(outcomes.size(), natives.size());
    for (std::size_t i = 0; i < natives.size(); ++i) {
        for (int r = 16; r < 22; ++r) {
            EXPECT_EQ(natives[i].vfp[r], outcomes[i].final.s[r]) << i << " s" << r;
        }
        // Comparing the whole register covers the rounding mode, the inexact flag raised by the
        // conversions and the condition flags of the compare.
        EXPECT_EQ(natives[i].fpscr, outcomes[i].final.fpscr) << i;
    }
    const WexorTypedGameplayStats stats = GetWexorTypedGameplayStats();
    EXPECT_EQ(stats.cutscene_actor_cue_interpolation_calls, 6u);
    EXPECT_EQ(stats.cutscene_actor_cue_fractional_samples, 6u);
    // Each call counts both as an actor call and as a cutscene call.
    EXPECT_EQ(stats.actor_calls, 6u);
    EXPECT_EQ(stats.cutscene_calls, 6u);
}

TEST_F(TypedCutsceneCue, TheIntegerFrameARunningCutsceneAndRefusals) {
    const GuestState start = guest;
    // On the integer frame, and in a running cutscene that fails the guest's tests, the guest function runs.
    time = Time(10, 10, false);
    EXPECT_FALSE(Call(0x361F00));
    EXPECT_TRUE(Unchanged());
    time = Time(10, 10.25, false);
    image.Write8(play + 0x6028, 1);
    image.Write8(play + 0x101, 2);
    image.Write8(play + 0x6029, 1);
    image.Write32(play + 0x7C60, 5);  // not negative
    EXPECT_FALSE(Call(0x361F00));
    EXPECT_TRUE(Unchanged());
    // Leaving the work to the guest function in these two situations is expected and counts no
    // fallback.
    EXPECT_EQ(GetWexorTypedGameplayStats().retained_aot_fallbacks, 0u);
    // With a negative word the running cutscene passes the guest's tests, and the same registers
    // are now accepted. The bytes stay set, so the refusals below are also made with a cutscene
    // running.
    image.Write32(play + 0x7C60, 0xFFFFFFFF);
    ASSERT_TRUE(Call(0x361F00));
    // Refusals, each leaving the registers.
    struct Case {
        const char* what;
        std::uint32_t r0, r2, sp;
        bool withTime, read, write;
    };
    // Index 4 has no cue pointer, while index 5 gets an unmapped one below: the first is refused
    // without a memory failure, the second counts a failed read. An SP of 60 can't hold the
    // 64-byte frame, which would wrap below address zero.
    const std::vector<Case> cases = {
        {"no time context", 1, 3, kSp, false, false, false},
        {"a zero flag", 0, 3, kSp, true, false, false},
        {"no cue at the index", 1, 4, kSp, true, false, false},
        {"an unmapped cue", 1, 5, kSp, true, true, false},
        {"a stack too low for the frame", 1, 3, 60, true, false, true},
    };
    image.Write32(play + 0x22DC + 4 * 5, 0x30000000);
    std::uint64_t fallbacks = 0, reads = 0, writes = 0;
    for (const Case& c : cases) {
        // The accepted call above changed the registers, so each case begins from the saved state
        // and replaces just the values it tests.
        guest = start;
        guest.r[0] = c.r0;
        guest.r[2] = c.r2;
        guest.r[13] = c.sp;
        context.time = c.withTime ? &time : nullptr;
        EXPECT_FALSE(Call(0x361F00)) << c.what;
        EXPECT_TRUE(Unchanged()) << c.what;
        ++fallbacks;
        reads += c.read ? 1 : 0;
        writes += c.write ? 1 : 0;
        const WexorTypedGameplayStats stats = GetWexorTypedGameplayStats();
        EXPECT_EQ(stats.retained_aot_fallbacks, fallbacks) << c.what;
        EXPECT_EQ(stats.read_failures, reads) << c.what;
        EXPECT_EQ(stats.write_failures, writes) << c.what;
    }
}

}  // namespace
