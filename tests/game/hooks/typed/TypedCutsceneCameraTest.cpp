// The cutscene camera bindings through the typed dispatcher over a synthetic guest image: the apply-frame
// observer accepting and rejecting the actor camera's and the main camera's animations (each check once)
// and counting the priming camera, the main camera's fractional sample only between the bound frame and the
// next with a failed revalidation dropping the binding, and the actor camera's advance block replaced
// between ticks with every one of its checks dropping the binding.

#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/gameplay/TimeContext.h"
#include "game/hooks/NativeGameplayHooks.h"
#include "game/hooks/typed/WexorTypedGameplayStats.h"
#include "game/hooks/typed/WexorTypedGameplayTransientState.h"
#include "tests/game/support/GuestImageBuilder.h"

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using namespace WexorNativeGame;
using WexorTestSupport::GuestImageBuilder;

// Compared with the camera address in r2, this selects the actor camera's binding. It is also the
// base of the sample slot at +0xD0 that the block tests read.
constexpr std::uint32_t kActorCamera = 0x59BB20;
// Guest word holding the current cutscene frame. The main camera's bind needs it to equal the
// frame in r1, whereas the actor camera is checked against the word 12 bytes before its own
// record.
constexpr std::uint32_t kFrameWord = 0x51B310;

wexor::gameplay::TimeContext Time(double current, bool tick) {
    wexor::gameplay::TimeContext t;
    t.previous_logical_frame = current - 0.25;
    t.current_logical_frame = current;
    t.crossed_logical_frame = tick;
    return t;
}

// Builds one guest image in which both cameras can bind at frame 5, so a test only has to spoil
// the one thing it checks. Both camera records point at the same defaults and record list, so a
// change inside those blocks reaches both.
class TypedCutsceneCamera : public ::testing::Test {
protected:
    TypedCutsceneCamera() {
        ResetWexorTypedGameplayStats();
        context.update_rate = 1.0f;
        // The context keeps a pointer to the `time` member, so assigning to `time` later in a test
        // changes what the next call sees without touching the context.
        context.time = &time;
        time = Time(10.25, false);
        guest.r[13] = GuestImageBuilder::kStackTop - 0x100;
        guest.r[14] = 0x00200404;
        // The animation: defaults (frame limit 100, scalar 60) and one scalar record over a linear channel
        // from 10 at frame 0 to 20 at frame 10.
        defaults = image.Allocate(72);
        image.Write32(defaults + 12, 100);
        // Offset 0x44 is 68, so this float fills the last four bytes of the 72-byte block.
        image.WriteFloat(defaults + 0x44, 60);
        const std::uint32_t channel = image.Allocate(32);
        image.Write8(channel, 1);
        // Two keys of eight bytes each, a frame and then a value, start at +16 and end exactly at
        // byte 32. Frame 5.25 therefore samples as 10 + (20 - 10) * 5.25 / 10 = 15.25, the value
        // the tests expect.
        image.Write32(channel + 4, 2);
        image.Write32(channel + 16, 0);
        image.WriteFloat(channel + 20, 10);
        image.Write32(channel + 24, 10);
        image.WriteFloat(channel + 28, 20);
        list = image.Allocate(16);
        const std::uint32_t record = image.Allocate(16);
        image.Write32(list + 4, 1);
        // The list stores its record as a distance from the start of the list, not as an address.
        image.Write32(list + 8, record - list);
        image.Write8(record + 4, 8);
        // The channel is found through a signed 16-bit distance from the record, so the two
        // allocations must lie within 32 KB of each other. The distance may be negative.
        image.Write16(record + 8, static_cast<std::uint16_t>(static_cast<std::int16_t>(channel - record)));
        // The actor camera's animation record inside its owner, with the frame and the binding id before it.
        actorOwner = image.Allocate(0x1000);
        // Seen from the owner, the frame is at 0xF18, the binding id at 0xF1C, the defaults
        // pointer at 0xF24 and the list pointer at 0xF28. Later tests use these offsets for the
        // words written here relative to the record.
        actorRecord = actorOwner + 0xF24;
        image.Write32(actorRecord, defaults);
        image.Write32(actorRecord + 4, list);
        image.Write32(actorRecord - 12, 5);
        image.Write32(actorRecord - 8, 3);
        // The main camera inside its owner: the saved word at camera − 0x90, the busy byte at camera + 0x3CFC.
        mainOwner = image.Allocate(0x8000);
        mainCamera = mainOwner + 0x232C;
        // The bind requires a nonzero word here and remembers it; sampling later compares it
        // again. The busy byte is left as allocated and has to read zero for a bind to succeed.
        image.Write32(mainCamera - 0x90, 0xAAAA0001);
        mainRecord = image.Allocate(8);
        image.Write32(mainRecord, defaults);
        image.Write32(mainRecord + 4, list);
        image.Write32(kFrameWord, 5);
    }

    // Runs the dispatcher once at `pc` and returns true only when the typed code took the place of
    // the guest block. The result and block count are cleared first, so they describe this call
    // alone, while guest registers, memory and statistics carry over from earlier calls.
    bool Call(std::uint32_t pc) {
        result = ExecutionResult{};
        blocks = 0;
        before = guest;
        return ExecuteWexorTypedGameplay(pc, guest, image.Memory(), &result, context, &blocks);
    }
    // Passes the arguments as the guest would, in r0 to r2, and leaves them there. A test that
    // needs particular registers afterwards has to set them again.
    void Observe(std::uint32_t record, std::uint32_t frame, std::uint32_t camera) {
        guest.r[0] = record;
        guest.r[1] = frame;
        guest.r[2] = camera;
        EXPECT_FALSE(Call(0x33CB90));  // an observer never replaces the block
    }
    float F(std::uint32_t address) { return std::bit_cast<float>(image.Read32(address)); }
    const WexorTypedGameplayTransientState& Transient() { return WexorTypedGameplayTransient(); }

    GuestImageBuilder image;
    wexor::gameplay::TimeContext time;
    WexorTypedGameplayContext context;
    GuestState guest{};
    GuestState before{};
    ExecutionResult result;
    std::uint32_t blocks = 0;
    std::uint32_t defaults = 0, list = 0;
    std::uint32_t actorOwner = 0, actorRecord = 0;
    std::uint32_t mainOwner = 0, mainCamera = 0, mainRecord = 0;
};

TEST_F(TypedCutsceneCamera, TheObserverBindsTheActorCameraOrRejectsIt) {
    Observe(actorRecord, 5, kActorCamera);
    const auto& actor = Transient().actor_cutscene_camera;
    ASSERT_TRUE(actor.bound);
    EXPECT_EQ(actor.actor_binding_id, 3);
    // The owner is derived by subtracting 0xF24 from the record address, which is why a record at
    // 0xF24 itself is refused: its owner would be address zero.
    EXPECT_EQ(actor.owner, actorOwner);
    EXPECT_TRUE(actor.active);
    EXPECT_EQ(actor.defaults, defaults);
    EXPECT_EQ(actor.record_list, list);
    EXPECT_EQ(actor.frame, 5u);
    struct Case {
        const char* what;
        std::function<void()> spoil;
        std::uint32_t record, frame;
    };
    // The first two cases leave memory alone and vary only the arguments. The last uses an address
    // that is not zero, so it is refused because the defaults cannot be read, not because the
    // pointer is missing.
    const std::vector<Case> cases = {
        {"a record at or below 0xF24", [] {}, 0xF24, 5},
        {"another frame than the record's", [] {}, actorRecord, 6},
        {"a negative binding id", [&] { image.Write32(actorRecord - 8, 0xFFFFFFFF); }, actorRecord, 5},
        {"no defaults", [&] { image.Write32(actorRecord, 0); }, actorRecord, 5},
        {"no record list", [&] { image.Write32(actorRecord + 4, 0); }, actorRecord, 5},
        {"unmapped defaults", [&] { image.Write32(actorRecord, 0x30000000); }, actorRecord, 5},
    };
    std::uint64_t rejected = 0;
    // Each round repairs the record and makes a good bind first. Finding the camera unbound
    // afterwards then proves that the refused observation cleared an existing binding rather than
    // merely failing to create one.
    for (const Case& c : cases) {
        image.Write32(actorRecord, defaults);
        image.Write32(actorRecord + 4, list);
        image.Write32(actorRecord - 8, 3);
        Observe(actorRecord, 5, kActorCamera);
        ASSERT_TRUE(Transient().actor_cutscene_camera.bound);
        c.spoil();
        Observe(c.record, c.frame, kActorCamera);
        EXPECT_FALSE(Transient().actor_cutscene_camera.bound) << c.what;
        EXPECT_EQ(Transient().actor_cutscene_camera.actor_binding_id, -1) << c.what;
        // The expected total grows by one per case, so a refusal counted twice or not at all fails
        // at the case that caused it.
        EXPECT_EQ(GetWexorTypedGameplayStats().actor_cutscene_camera_rejected_observations, ++rejected) << c.what;
    }
    // One bind at the top and one before each of the six cases make seven; refused observations
    // are not included.
    EXPECT_EQ(GetWexorTypedGameplayStats().actor_cutscene_camera_binding_observations, 7u);
    Observe(actorRecord, 5, 0x59B964);
    EXPECT_EQ(GetWexorTypedGameplayStats().actor_cutscene_camera_priming_observations, 1u);
    // Observing is not counted as a call, whether it binds, refuses or only primes.
    EXPECT_EQ(GetWexorTypedGameplayStats().calls, 0u);
}

TEST_F(TypedCutsceneCamera, TheObserverBindsTheMainCameraWithItsFiveChecks) {
    Observe(mainRecord, 5, mainCamera);
    const auto& main = Transient().main_cutscene_camera;
    ASSERT_TRUE(main.bound);
    EXPECT_EQ(main.camera_address, mainCamera);
    // The owner lies 0x232C below the camera address passed in r2, not below the record as it does
    // for the actor camera.
    EXPECT_EQ(main.owner, mainOwner);
    EXPECT_EQ(main.saved_word, 0xAAAA0001u);
    EXPECT_EQ(main.frame, 5u);
    struct Case {
        const char* what;
        std::function<void()> spoil;
        std::function<void()> mend;
    };
    const std::vector<Case> cases = {
        {"no defaults", [&] { image.Write32(mainRecord, 0); }, [&] { image.Write32(mainRecord, defaults); }},
        {"no saved word", [&] { image.Write32(mainCamera - 0x90, 0); },
         [&] { image.Write32(mainCamera - 0x90, 0xAAAA0001); }},
        {"a busy owner", [&] { image.Write8(mainCamera + 0x3CFC, 1); }, [&] { image.Write8(mainCamera + 0x3CFC, 0); }},
        {"another cutscene frame", [&] { image.Write32(kFrameWord, 6); }, [&] { image.Write32(kFrameWord, 5); }},
        {"an unmapped record list", [&] { image.Write32(mainRecord + 4, 0x30000000); },
         [&] { image.Write32(mainRecord + 4, list); }},
    };
    std::uint64_t rejected = 0;
    // Each case is mended before the next one, so a single check is broken at a time. Without
    // that, an earlier fault could cause the later refusals and hide a missing check.
    for (const Case& c : cases) {
        c.spoil();
        Observe(mainRecord, 5, mainCamera);
        EXPECT_EQ(GetWexorTypedGameplayStats().cutscene_camera_rejected_observations, ++rejected) << c.what;
        c.mend();
    }
    // A camera too low to have an owner below it.
    Observe(mainRecord, 5, 0x2000);
    EXPECT_EQ(GetWexorTypedGameplayStats().cutscene_camera_rejected_observations, rejected + 1);
    EXPECT_EQ(GetWexorTypedGameplayStats().cutscene_camera_binding_observations, 1u);
}

TEST_F(TypedCutsceneCamera, TheMainCameraIsSampledOnlyBetweenTheBoundFrameAndTheNext) {
    Observe(mainRecord, 5, mainCamera);
    // The camera the guest animates names the bound camera as its owner and runs its animation.
    const std::uint32_t viewer = image.Allocate(0x200);
    image.Write32(viewer + 0x16C, mainCamera);
    image.Write16(viewer + 0x174, 4);
    guest.r[0] = viewer;
    // The sample is written, yet the call returns false: the guest's own block still runs after
    // it.
    EXPECT_FALSE(Call(0x200118));
    EXPECT_FLOAT_EQ(F(mainCamera + 0xD0), 15.25f);  // frame 5.25 on the channel from 10 to 20
    WexorTypedGameplayStats stats = GetWexorTypedGameplayStats();
    EXPECT_EQ(stats.cutscene_camera_fractional_samples, 1u);
    EXPECT_EQ(stats.cutscene_camera_curve_samples, 1u);
    EXPECT_EQ(stats.cutscene_calls, 1u);
    // On a tick, on the whole frame, or for a camera that does not run the animation: nothing.
    image.WriteFloat(mainCamera + 0xD0, 0);
    for (const auto& t : {Time(11, true), Time(11, false)}) {
        time = t;
        EXPECT_FALSE(Call(0x200118));
    }
    // The time goes back to a fraction so that the halfword at +0x174 is the only reason left to
    // skip the sample.
    time = Time(10.25, false);
    image.Write16(viewer + 0x174, 0);
    EXPECT_FALSE(Call(0x200118));
    EXPECT_EQ(F(mainCamera + 0xD0), 0.0f);
    // Skipping is not a failure and leaves the binding in place, which the next step depends on.
    EXPECT_EQ(GetWexorTypedGameplayStats().cutscene_camera_sample_failures, 0u);
    // A revalidation that fails (the owner's word changed) drops the binding.
    image.Write16(viewer + 0x174, 4);
    image.Write32(mainCamera - 0x90, 0xBBBB0002);
    EXPECT_FALSE(Call(0x200118));
    EXPECT_FALSE(Transient().main_cutscene_camera.bound);
    EXPECT_EQ(GetWexorTypedGameplayStats().cutscene_camera_sample_failures, 1u);
    // With the binding gone there is nothing to revalidate, so the same bad word is not counted a
    // second time.
    EXPECT_FALSE(Call(0x200118));
    EXPECT_EQ(GetWexorTypedGameplayStats().cutscene_camera_sample_failures, 1u);
    EXPECT_EQ(F(mainCamera + 0xD0), 0.0f);
}

// Adds the registers and objects that the actor camera's advance block expects on entry, on top of
// the animation and owner built by the base fixture.
class TypedActorCameraBlock : public TypedCutsceneCamera {
protected:
    TypedActorCameraBlock() {
        base = image.Allocate(0x2100);
        cameraObject = image.Allocate(0x200);
        image.Write32(actorOwner + 0xF18, 6);
        image.Write32(actorOwner + 0xF1C, 3);
        // The halfword at 0xA64 is an index into the table of camera pointers at 0xA54. Index 1
        // selects the entry at 0xA54 + 4, which must hold the same object as r8.
        image.Write16(base + 0xA64, 1);
        image.Write32(base + 0xA54 + 4, cameraObject);
        image.Write32(cameraObject + 0x16C, kActorCamera);
        image.Write16(cameraObject + 0x174, 4);
        guest.r[4] = actorOwner;
        guest.r[6] = base;
        // r5 and r7 must keep these fixed distances from r6; the replacement checks both before it
        // writes.
        guest.r[5] = base + 0xA00;
        guest.r[7] = base + 0x20AC;
        guest.r[8] = cameraObject;
        // Taken once all registers are set, so a test can return to a valid block entry after a
        // call or a spoiled register.
        start = guest;
    }
    // The guest applies frame 5 (the word at owner + 0xF18 is that frame), then advances the word to 6.
    void Bind() {
        // The word has to be 5 while observing, because the bind compares it with r1, and 6
        // afterwards, because the block expects the bound frame plus one.
        image.Write32(actorOwner + 0xF18, 5);
        Observe(actorRecord, 5, kActorCamera);
        image.Write32(actorOwner + 0xF18, 6);
        // Undoes the arguments left in r0 to r2 as well as any register spoiled by an earlier
        // case.
        guest = start;
    }

    std::uint32_t base = 0;
    std::uint32_t cameraObject = 0;
    GuestState start{};
};

TEST_F(TypedActorCameraBlock, BetweenTicksTheBlockWritesTheSampleAndContinues) {
    Bind();
    ASSERT_TRUE(Call(0x1E0474));
    // Execution resumes 0x6C bytes past the block's entry, so the guest does not run the replaced
    // instructions. The result reports the same continuation, with the entry address in `detail`.
    EXPECT_EQ(guest.r[15], 0x1E04E0u);
    EXPECT_EQ(result.pc, 0x1E04E0u);
    EXPECT_EQ(result.detail, 0x1E0474u);
    EXPECT_EQ(blocks, 1u);
    EXPECT_FLOAT_EQ(F(kActorCamera + 0xD0), 15.25f);
    const WexorTypedGameplayStats stats = GetWexorTypedGameplayStats();
    EXPECT_EQ(stats.actor_cutscene_camera_intermediate_holds, 1u);
    EXPECT_EQ(stats.actor_cutscene_camera_fractional_samples, 1u);
    EXPECT_EQ(stats.actor_cutscene_camera_curve_samples, 1u);
    EXPECT_EQ(stats.cutscene_calls, 1u);
    EXPECT_EQ(stats.calls, 1u);
    // On a tick, on the whole frame and without a binding the guest block runs, uncounted.
    for (const auto& t : {Time(11, true), Time(11, false)}) {
        time = t;
        // The replaced call moved r15, so the registers are put back before the block is entered
        // again.
        guest = start;
        EXPECT_FALSE(Call(0x1E0474));
    }
    time = Time(10.25, false);
    // A fractional time with valid registers leaves the missing binding as the only reason for the
    // guest block to run. That is not counted as a sample failure.
    ResetWexorTypedGameplayTransientState();
    EXPECT_FALSE(Call(0x1E0474));
    EXPECT_EQ(GetWexorTypedGameplayStats().actor_cutscene_camera_sample_failures, 0u);
    EXPECT_EQ(GetWexorTypedGameplayStats().calls, 1u);
}

TEST_F(TypedActorCameraBlock, EachMismatchDropsTheBinding) {
    struct Case {
        const char* what;
        std::function<void()> spoil;
    };
    // Most spoiled values are plausible ones, so only the intended comparison can refuse them.
    // With the limit at 5, for example, the next frame 6 is still the bound one plus one but too
    // high. The substituted record list is a mapped, nonzero address that merely differs from the
    // bound one. Camera index 4 would read its pointer at 0xA54 + 16 = 0xA64, the index halfword
    // itself.
    const std::vector<Case> cases = {
        {"r4 is not the owner", [&] { guest.r[4] += 4; }},
        {"r5 is not r6 + 0xA00", [&] { guest.r[5] += 4; }},
        {"r7 is not r6 + 0x20AC", [&] { guest.r[7] += 4; }},
        {"the next frame is not the bound one + 1", [&] { image.Write32(actorOwner + 0xF18, 7); }},
        {"the next frame is past the limit", [&] { image.Write32(defaults + 12, 5); }},
        {"another binding id", [&] { image.Write32(actorOwner + 0xF1C, 4); }},
        {"another record list", [&] { image.Write32(actorOwner + 0xF28, defaults); }},
        {"a camera index of 4", [&] { image.Write16(base + 0xA64, 4); }},
        {"a camera other than r8", [&] { guest.r[8] += 0x10; }},
        {"a camera owned elsewhere", [&] { image.Write32(cameraObject + 0x16C, 0x59B964); }},
        {"a camera not animating", [&] { image.Write16(cameraObject + 0x174, 0); }},
    };
    std::uint64_t failures = 0;
    for (const Case& c : cases) {
        // The previous case dropped the binding, so each one binds again. Spoiling comes after
        // that, so the failure belongs to the block's own checks and not to the observer's.
        Bind();
        c.spoil();
        // Copied after the spoil because some cases change registers; r15 must then stay as it
        // was, so that the guest block runs from its start.
        const GuestState spoiled = guest;
        EXPECT_FALSE(Call(0x1E0474)) << c.what;
        EXPECT_FALSE(Transient().actor_cutscene_camera.bound) << c.what;
        EXPECT_EQ(Transient().actor_cutscene_camera.actor_binding_id, -1) << c.what;
        EXPECT_EQ(GetWexorTypedGameplayStats().actor_cutscene_camera_sample_failures, ++failures) << c.what;
        EXPECT_EQ(guest.r[15], spoiled.r[15]) << c.what;
        // Mend for the next case.
        image.Write32(actorOwner + 0xF18, 6);
        image.Write32(defaults + 12, 100);
        image.Write32(actorOwner + 0xF1C, 3);
        image.Write32(actorOwner + 0xF28, list);
        image.Write16(base + 0xA64, 1);
        image.Write32(cameraObject + 0x16C, kActorCamera);
        image.Write16(cameraObject + 0x174, 4);
    }
    // None of the mismatches wrote a sample before being noticed, and none counted as a replaced
    // block.
    EXPECT_EQ(F(kActorCamera + 0xD0), 0.0f);
    EXPECT_EQ(GetWexorTypedGameplayStats().calls, 0u);
}

}  // namespace
