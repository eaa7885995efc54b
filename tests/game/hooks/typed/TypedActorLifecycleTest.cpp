// The actor lifecycle chain driven through the typed dispatcher with the game's callbacks simulated: a
// whole destroy in one call, a destroy around a slot's release, the update loop's init call and the
// declines and failures that must leave the guest as it was.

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

// Bridges the driver's callback signature to the typed dispatcher. `user` must point to a
// WexorTypedGameplayContext and `bus` must really be a NativeA32Memory, since both casts are
// unchecked; the fifth argument is ignored.
bool TypedCallback(std::uint32_t pc, GuestState& guest, MemoryBus& bus, ExecutionResult* result, std::uint32_t,
                   std::uint32_t* executed, void* user) {
    return ExecuteWexorTypedGameplay(pc, guest, static_cast<NativeA32Memory&>(bus), result,
                                     *static_cast<const WexorTypedGameplayContext*>(user), executed);
}

constexpr std::uint32_t kActor = GuestImageBuilder::kHeapBase + 0x1000;
// 0x200 bytes below the stack top, so that tests can read a caller's words above SP (SP + 60 in
// the init test) and pushes have room below it.
constexpr std::uint32_t kStack = GuestImageBuilder::kStackTop - 0x200;

class TypedActorLifecycle : public ::testing::Test {
protected:
    TypedActorLifecycle() : driver(image.Memory()) {
        ResetWexorTypedGameplayStats();
        context.update_rate = 1.0f;
        // Each register starts with its own value, R4 as 0xA0000004 for instance, so a lost or
        // swapped restore shows up in the comparisons.
        for (std::uint32_t i = 0; i < 16; ++i) {
            guest.r[i] = 0xA0000000 + i;
        }
        guest.r[0] = kActor;
        guest.r[13] = kStack;
        guest.cpsr = 0x0800001F;  // Q and the mode bits, which no step may touch
    }

    // An object whose method table holds `method` at entry `offset`.
    std::uint32_t ObjectWithMethod(std::uint32_t offset, std::uint32_t method) {
        // Objects lie 0x100 apart with the method table 0x40 into each, so entry offsets must stay
        // below 0xC0 or they run into the next object. The first call gives heap + 0x4000, the
        // second heap + 0x4100.
        const std::uint32_t object = GuestImageBuilder::kHeapBase + 0x4000 + 0x100 * objects++;
        const std::uint32_t table = object + 0x40;
        image.Write32(object, table);
        image.Write32(table + offset, method);
        return object;
    }

    void FillActorFields(std::uint32_t value) {
        for (std::uint32_t offset = 0x134; offset < 0x198; offset += 4) {
            image.Write32(kActor + offset, value);
        }
    }

    // `image` must stay declared before `driver`: members are built in declaration order and the
    // driver is constructed from the image's memory.
    GuestImageBuilder image;
    GuestRoutineDriver driver;
    WexorTypedGameplayContext context;
    GuestState guest{};
    std::uint32_t objects = 0;
};

TEST_F(TypedActorLifecycle, AnActorWithNothingOwnedIsDestroyedInOneCall) {
    // The run changes `guest` in place, so the entry values are copied first for the register
    // checks.
    const GuestState entry = guest;
    const auto outcome = driver.Run(TypedCallback, &context, 0x2D644C, guest);
    ASSERT_TRUE(outcome.returned);
    // With no method to call, the chain has no reason to leave the replacement, and one dispatch
    // reaches the return.
    EXPECT_EQ(outcome.callbackCalls, 1u);
    EXPECT_EQ(guest.r[0], 2u);
    for (std::uint32_t r = 4; r <= 8; ++r) {
        EXPECT_EQ(guest.r[r], entry.r[r]) << r;
    }
    EXPECT_EQ(guest.r[13], kStack);
    // The mask drops N, Z, C and V, which the routine may change, and keeps Q (bit 27) and the
    // mode bits for comparison.
    EXPECT_EQ(guest.cpsr & 0x0FFFFFFFu, 0x0800001Fu);
    EXPECT_EQ(image.Read32(kActor + 0x138), 0u);
    EXPECT_EQ(image.Read32(kActor + 0x194), 0u);
    std::uint8_t lifecycle = 0;
    ASSERT_TRUE(image.Memory().ReadFast(kActor + 0x198, &lifecycle));
    EXPECT_EQ(lifecycle, 2u);
    // The push was written below SP as the guest's STMDB leaves it.
    EXPECT_EQ(image.Read32(kStack - 24), entry.r[4]);
    // The frame is six words, R4 to R8 and LR, 24 bytes in all. The lowest register goes to the
    // lowest address, so R4 is at SP - 24 and LR at SP - 4.
    EXPECT_EQ(image.Read32(kStack - 4), GuestRoutineDriver::kSentinelReturn);
    const auto stats = GetWexorTypedGameplayStats();
    EXPECT_EQ(stats.actor_destroy_returns, 1u);
    EXPECT_EQ(stats.actor_calls, 1u);
    EXPECT_EQ(stats.calls, 1u);
}

TEST_F(TypedActorLifecycle, AnOwnedSlotIsReleasedThroughItsMethodAndTheChainGoesOn) {
    constexpr std::uint32_t kRelease = 0x00300000;
    const std::uint32_t owned = ObjectWithMethod(4, kRelease);
    // Slots are words from +0x17C, so slot 3 is at +0x188.
    image.Write32(kActor + 0x17C + 4 * 3, owned);

    ExecutionResult result;
    std::uint32_t blocks = 0;
    // The dispatcher is called directly here, without the driver, so that the state between the
    // two pieces can be checked. This LR is what the second piece must pop as its return address.
    guest.r[14] = 0x00400000;
    const GuestState entry = guest;
    ASSERT_TRUE(ExecuteWexorTypedGameplay(0x2D644C, guest, image.Memory(), &result, context, &blocks));
    EXPECT_EQ(result.pc, kRelease);
    // The detail is the address of the call itself, and LR is the instruction after it, 0x2D64BC,
    // where the chain is entered again.
    EXPECT_EQ(result.detail, 0x2D64B8u);
    EXPECT_EQ(blocks, 1u);
    EXPECT_EQ(guest.r[15], kRelease);
    EXPECT_EQ(guest.r[14], 0x2D64BCu);
    // R4 carries the slot index and R5 the actor plus four times that index, here 3 and +12. The
    // next piece resumes from this pair, so both must be right when the release is called.
    EXPECT_EQ(guest.r[4], 3u);
    EXPECT_EQ(guest.r[5], kActor + 12);
    EXPECT_EQ(guest.r[0], owned);
    EXPECT_EQ(guest.r[1], kRelease);
    EXPECT_EQ(image.Read32(kActor + 0x17C + 12), owned);  // stored only once released

    // The release returns to the next piece, which clears slot 3 and pops the frame from guest memory.
    ASSERT_TRUE(ExecuteWexorTypedGameplay(0x2D64BC, guest, image.Memory(), &result, context, &blocks));
    EXPECT_EQ(image.Read32(kActor + 0x17C + 12), 0u);
    EXPECT_EQ(result.pc, 0x00400000u);
    EXPECT_EQ(result.detail, 0x2D64ECu);
    EXPECT_EQ(guest.r[15], 0x00400000u);
    EXPECT_EQ(guest.r[13], kStack);
    for (std::uint32_t r = 4; r <= 8; ++r) {
        EXPECT_EQ(guest.r[r], entry.r[r]) << r;
    }
    const auto stats = GetWexorTypedGameplayStats();
    // The two dispatches make one destroy: the first counts the release, the second the return.
    EXPECT_EQ(stats.actor_resource_cleanup_dispatches, 1u);
    EXPECT_EQ(stats.actor_destroy_returns, 1u);
}

TEST_F(TypedActorLifecycle, AWholeDestroyRunsEveryCallbackInTheGuestsOrder) {
    constexpr std::uint32_t kDestroy = 0x00310000;
    constexpr std::uint32_t kContextRelease = 0x00320000;
    constexpr std::uint32_t kSlotRelease = 0x00330000;
    constexpr std::uint32_t kResourceRelease = 0x00340000;
    image.Write32(kActor + 0x138, kDestroy);
    image.Write32(kActor + 0x178, 0x08009000);
    const std::uint32_t holder = ObjectWithMethod(16, kContextRelease);
    // The holder is found through two loads: the code word at 0x2D64F0 gives the address of a
    // global, and the global gives the object whose method sits at table entry 16.
    image.Write32(GuestImageBuilder::kGlobalsBase + 0x10, holder);
    image.WriteCodeWord(0x2D64F0, GuestImageBuilder::kGlobalsBase + 0x10);
    image.Write32(kActor + 0x17C, ObjectWithMethod(4, kSlotRelease));
    // Slots 0 and 5 are the first and last of the six words before +0x194; the empty ones between
    // them must be passed over without a call.
    image.Write32(kActor + 0x17C + 20, ObjectWithMethod(4, kSlotRelease));
    image.Write32(kActor + 0x194, ObjectWithMethod(4, kResourceRelease));
    for (std::uint32_t routine : {kDestroy, kContextRelease, kSlotRelease, kResourceRelease}) {
        driver.AddRoutine(routine);
    }
    const auto outcome = driver.Run(TypedCallback, &context, 0x2D644C, guest);
    ASSERT_TRUE(outcome.returned);
    std::vector<std::uint32_t> visited;
    for (const auto& visit : driver.Visits()) {
        visited.push_back(visit.pc);
    }
    EXPECT_EQ(visited,
              (std::vector<std::uint32_t>{kDestroy, kContextRelease, kSlotRelease, kSlotRelease, kResourceRelease}));
    EXPECT_EQ(driver.Visits()[1].args[1], 0x08009000u);  // R1 = the model context
    // The words from +0x13C to +0x174 are left out of the check; only +0x138 and everything from
    // +0x178 on must be zero.
    for (std::uint32_t offset = 0x138; offset < 0x198; offset += 4) {
        if (offset == 0x138 || offset >= 0x178) {
            EXPECT_EQ(image.Read32(kActor + offset), 0u) << std::hex << offset;
        }
    }
    // One entry at 0x2D644C plus one resumption after each of the five callbacks.
    EXPECT_EQ(GetWexorTypedGameplayStats().actor_calls, 6u);
}

TEST_F(TypedActorLifecycle, TheInitFieldTakesR10OnlyAfterTheInitRoutineReturned) {
    constexpr std::uint32_t kInit = 0x00350000;
    // This piece starts in the middle of the update loop, so the actor comes in R4 and the value
    // to store in R10, not in R0.
    guest.r[4] = kActor;
    guest.r[10] = 0x00001234;
    image.Write32(kActor + 0x134, kInit);
    image.Write32(kStack + 60, 0x08007000);
    ExecutionResult result;
    std::uint32_t blocks = 0;
    ASSERT_TRUE(ExecuteWexorTypedGameplay(0x4615D8, guest, image.Memory(), &result, context, &blocks));
    EXPECT_EQ(result.pc, kInit);
    EXPECT_EQ(guest.r[14], 0x4615E8u);
    // The field still holds the routine's address while the routine runs; R10 replaces it in the
    // second piece.
    EXPECT_EQ(image.Read32(kActor + 0x134), kInit);
    ASSERT_TRUE(ExecuteWexorTypedGameplay(0x4615E8, guest, image.Memory(), &result, context, &blocks));
    // The second piece goes on inside the loop at 0x461698 instead of returning through LR.
    EXPECT_EQ(result.pc, 0x461698u);
    EXPECT_EQ(image.Read32(kActor + 0x134), 0x00001234u);
    const auto stats = GetWexorTypedGameplayStats();
    EXPECT_EQ(stats.actor_init_callback_dispatches, 1u);
    EXPECT_EQ(stats.actor_init_callback_returns, 1u);
}

TEST_F(TypedActorLifecycle, DeclinesAndFailuresLeaveTheGuestAsItWas) {
    struct Case {
        const char* name;
        std::uint32_t pc;
        std::uint32_t actorRegister;  // R0 for the entry, R6 for the return points
        std::uint32_t actor;
        std::uint32_t r5;  // for 0x2D64BC
        // The counter expected to rise by one, or null when the step declines without a failed
        // memory access.
        std::uint64_t WexorTypedGameplayStats::*failure;
    };
    // An actor in the code region can be read but not written, so the step gets as far as its
    // commit before it fails.
    const std::uint32_t readOnlyActor = GuestImageBuilder::kCodeBase + 0x1000;
    // 0xFFFFFF00 + 0x198 would wrap past 32 bits to 0x98. In the mismatch case R4 is 2, so R5
    // would have to be the actor + 8, but it is given as + 4.
    const std::vector<Case> cases = {
        {"null actor", 0x2D644C, 0, 0, 0, nullptr},
        {"actor near the top", 0x2D644C, 0, 0xFFFFFF00, 0, nullptr},
        {"slot register mismatch", 0x2D64BC, 6, kActor, kActor + 4, nullptr},
        {"unmapped actor", 0x2D644C, 0, 0x20000000, 0, &WexorTypedGameplayStats::read_failures},
        {"read-only actor", 0x2D644C, 0, readOnlyActor, 0, &WexorTypedGameplayStats::write_failures},
    };
    for (const Case& c : cases) {
        ResetWexorTypedGameplayStats();
        guest.r[c.actorRegister] = c.actor;
        // Not zero on purpose: a push of R4 that leaked out would leave 2 at SP - 24, where the
        // check below wants 0.
        guest.r[4] = 2;
        guest.r[5] = c.r5;
        const GuestState before = guest;
        ExecutionResult result;
        std::uint32_t blocks = 0;
        EXPECT_FALSE(ExecuteWexorTypedGameplay(c.pc, guest, image.Memory(), &result, context, &blocks)) << c.name;
        EXPECT_EQ(std::memcmp(&before, &guest, sizeof(GuestState)), 0) << c.name;
        EXPECT_EQ(blocks, 0u) << c.name;
        // A transactional step writes nothing before its commit: the push below SP never happened.
        EXPECT_EQ(image.Read32(kStack - 24), 0u) << c.name;
        const auto stats = GetWexorTypedGameplayStats();
        // Every refusal counts as a fallback, including those that also raise a failure counter.
        EXPECT_EQ(stats.retained_aot_fallbacks, 1u) << c.name;
        EXPECT_EQ(stats.read_failures, c.failure == &WexorTypedGameplayStats::read_failures ? 1u : 0u) << c.name;
        EXPECT_EQ(stats.write_failures, c.failure == &WexorTypedGameplayStats::write_failures ? 1u : 0u) << c.name;
        EXPECT_EQ(stats.calls, 0u) << c.name;
        // Later cases start from cleared registers with only SP set, so nothing carries over from
        // the case before.
        guest = GuestState{};
        guest.r[13] = kStack;
    }
}

}  // namespace
