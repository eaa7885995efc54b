// The gameplay runtime's observation table, quick put away, landing roll and floor web, through its hooks
// over the synthetic game image, with the game's functions played by the guest-call driver.

#include <cstdint>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/guest/cpu/A32CompareFlags.h"
#include "tests/game/topscreen/gameplay/TopScreenGameplayRig.h"

namespace {

using wexor::recomp::a32::CompareNzcv;
using wexor::recomp::a32::ExecutionResultKind;
using wexor::recomp::a32::kCpsrNzcvMask;
using WexorTestSupport::Bits;
using WexorTestSupport::GuestRoutineCallRun;
using WexorTestSupport::GuestRoutineDriver;

class TopScreenGameplayRuntimeTest : public WexorTestSupport::TopScreenGameplayRig {};

// The first test compares this list element by element with the runtime's HookPcs(), so both the
// addresses and their ascending order have to match.
constexpr std::uint32_t kHookPcs[] = {0x0012966C, 0x0019AB08, 0x001E1B54, 0x00251B40, 0x00251D34, 0x002BE8B0,
                                      0x0034807C, 0x003C49CC, 0x0047B144, 0x0047B814, 0x004BBE10};

// Asks the runtime about each known hook and keeps the table's order, so a caller can compare the
// whole list at once. With landing_roll_fix on, for example, 0x0019AB08 comes before 0x004BBE10.
std::vector<std::uint32_t> Observed(const WexorNativeGame::TopScreenGameplayRuntime& runtime) {
    std::vector<std::uint32_t> observed;
    for (const std::uint32_t pc : kHookPcs) {
        if (runtime.ShouldObserve(pc)) {
            observed.push_back(pc);
        }
    }
    return observed;
}

TEST_F(TopScreenGameplayRuntimeTest, EachOptionObservesItsOwnHooksAndNothingElse) {
    EXPECT_EQ(std::vector<std::uint32_t>(runtime->HookPcs().begin(), runtime->HookPcs().end()),
              std::vector<std::uint32_t>(std::begin(kHookPcs), std::end(kHookPcs)));
    EXPECT_TRUE(Observed(*runtime).empty());
    EXPECT_FALSE(runtime->ShouldObserve(0x00100000));
    EXPECT_FALSE(Step(0x003C49CC)) << "an unobserved hook is never replaced";

    struct Row {
        const char* option;
        // A pointer to member lets one loop switch a different option for each row.
        bool WexorNativeGame::TopScreenUiConfig::*field;
        std::vector<std::uint32_t> observed;
    };
    const Row rows[] = {
        {"quick_put_away", &WexorNativeGame::TopScreenUiConfig::quick_put_away, {0x003C49CC}},
        {"landing_roll_fix", &WexorNativeGame::TopScreenUiConfig::landing_roll_fix, {0x0019AB08, 0x004BBE10}},
        // The speed sites and the skip wait for a dash; the query for the extra animations.
        {"roll_dash", &WexorNativeGame::TopScreenUiConfig::roll_dash, {0x001E1B54, 0x002BE8B0}},
        // The scale block waits for a reticle scale other than 1.
        {"aiming_reticle", &WexorNativeGame::TopScreenUiConfig::aiming_reticle, {0x0047B144}},
    };
    // Each row clears its option again before the next one starts. Without that, the hooks of an
    // earlier row would turn up in the later lists and the exact comparison would fail.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.option);
        runtime->config.*row.field = true;
        EXPECT_EQ(Observed(*runtime), row.observed);
        runtime->config.*row.field = false;
    }
}

// A replaced call returns to the hook that started it, so that hook has to stay observed until the
// return has been handled, even when its option is switched off in between.
TEST_F(TopScreenGameplayRuntimeTest, ACallInFlightKeepsItsHookObservedWithTheOptionOff) {
    runtime->config.landing_roll_fix = true;
    guest.r[4] = hero;
    // 512 bytes are enough for the animation word, which the landing roll fixture below places at
    // 408 + 12 = 420.
    guest.r[11] = image.Allocate(512);
    ASSERT_TRUE(Step(0x004BBE10));
    runtime->config.landing_roll_fix = false;
    EXPECT_EQ(Observed(*runtime), (std::vector<std::uint32_t>{0x004BBE10}));
    EXPECT_TRUE(runtime->Busy());

    // The reticle's ray cast in flight, the same way.
    runtime->config.aiming_reticle = true;
    // The hero's word at 4644 points at this block. Its first halfword and the hero's byte at 425
    // set the scene in which the reticle hook starts a cast.
    const std::uint32_t held = image.Allocate(64);
    image.Write32(hero + 4644, held);
    image.Write16(held, 22);
    image.Write8(hero + 425, 15);
    // The result of each visit is ignored. The counter asserted below shows that the five visits
    // started exactly one cast, which the rest of the test depends on.
    for (int frame = 0; frame < 5; ++frame) {
        Step(0x0047B144);
    }
    ASSERT_EQ(runtime->Stats().reticle_casts, 1u);
    runtime->config.aiming_reticle = false;
    // Both options are off by now and neither call has returned, so both hooks must be listed
    // together.
    EXPECT_EQ(Observed(*runtime), (std::vector<std::uint32_t>{0x0047B144, 0x004BBE10}));
}

// The dash query takes two visits to the same address: the first starts the call, the second reads
// its answer. Between the two the runtime is busy and the hook stays observed.
TEST_F(TopScreenGameplayRuntimeTest, TheDashQueryInFlightKeepsItsHookObservedToo) {
    runtime->config.roll_dash = true;
    DashingHero();
    ASSERT_TRUE(Step(0x001E1B54));
    EXPECT_TRUE(runtime->Busy());
    runtime->config.roll_dash = false;
    EXPECT_EQ(Observed(*runtime), (std::vector<std::uint32_t>{0x001E1B54}));
    // This plays the query's return value, here a refusal. The second visit then consumes it and
    // returns false, which leaves the block to the game.
    guest.r[0] = 1;
    EXPECT_FALSE(Step(0x001E1B54)) << "the query returned: the game's block runs";
    EXPECT_FALSE(runtime->Busy());
    EXPECT_TRUE(Observed(*runtime).empty()) << "the game refused the dash, so nothing is swapped";
}

TEST_F(TopScreenGameplayRuntimeTest, TheNativeTrigonometryInterpolatesTheGamesTable) {
    // Record 3 of the table: sin 0.25, cos 0.5, slopes 1 and -2.
    const float record[] = {0.25f, 0.5f, 1.0f, -2.0f};
    // Records are 16 bytes long, so record 3 starts 48 bytes into the table. The words are written
    // as code words because the table lies in the image's code region.
    for (std::uint32_t word = 0; word < 4; ++word) {
        image.WriteCodeWord(0x004DF42C + 16 * 3 + 4 * word, Bits(record[word]));
    }
    using WexorNativeGame::TopScreenGameplayRuntime;
    // The high byte of 0x0340 picks record 3 and the low byte 0x40 is 64 / 256 = 0.25 of the way
    // to the next one. The sine is 0.25 + 1 * 0.25 = 0.5 and the cosine is 0.5 - 2 * 0.25 = 0. At
    // 0x0300 the fraction is 0, so the stored cosine comes back unchanged.
    EXPECT_EQ(TopScreenGameplayRuntime::NativeTrigonometry(image.Memory(), 0x0340, false), 0.5f);
    EXPECT_EQ(TopScreenGameplayRuntime::NativeTrigonometry(image.Memory(), 0x0340, true), 0.0f);
    EXPECT_EQ(TopScreenGameplayRuntime::NativeTrigonometry(image.Memory(), 0x0300, true), 0.5f);
    // Only the low 16 bits of the angle count.
    EXPECT_EQ(TopScreenGameplayRuntime::NativeTrigonometry(image.Memory(), 0x0340 - 0x10000, false), 0.5f);
    EXPECT_EQ(TopScreenGameplayRuntime::NativeTrigonometry(image.Memory(), 0x70340, false), 0.5f);

    // An image built without its code region has no table to read, so even angle 0 must end in the
    // exception.
    WexorTestSupport::GuestImageBuilder::Regions noCode;
    noCode.code = false;
    WexorTestSupport::GuestImageBuilder bare(noCode);
    try {
        TopScreenGameplayRuntime::NativeTrigonometry(bare.Memory(), 0, false);
        // ADD_FAILURE records the failure without throwing, so it is reached only when the call
        // above returned normally. The same pattern is used for the other messages below.
        ADD_FAILURE() << "no throw";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "TopScreen cannot read the native sine table");
    }
}

// The hook replaces the game's block completely: it sets r0 to 1 and branches to 0x003C4B00
// without calling any game function, so a single visit finishes the work.
TEST_F(TopScreenGameplayRuntimeTest, QuickPutAwaySkipsToThePutAwayWithR0Set) {
    runtime->config.quick_put_away = true;
    ASSERT_TRUE(Step(0x003C49CC));
    EXPECT_EQ(guest.r[0], 1u);
    EXPECT_EQ(guest.r[15], 0x003C4B00u);
    EXPECT_EQ(result, wexor::recomp::a32::ExecutionResult::Make(ExecutionResultKind::Branch, 0x003C4B00, 0x003C49CC));
    EXPECT_EQ(blocks, 1u);
    EXPECT_EQ(runtime->Stats().quick_put_aways, 1u);
    // Without a result record or a block count to fill.
    EXPECT_TRUE(runtime->Execute(0x003C49CC, guest, nullptr, nullptr));
    // The null result and block count must not stop the put away from being carried out and
    // counted.
    EXPECT_EQ(runtime->Stats().quick_put_aways, 2u);
}

// Prepares the registers and memory that the landing roll hook reads, with a different value in
// each place so that a mixed-up argument shows in the call.
class TopScreenLandingRollTest : public TopScreenGameplayRuntimeTest {
protected:
    void SetUp() override {
        TopScreenGameplayRuntimeTest::SetUp();
        runtime->config.landing_roll_fix = true;
        table = image.Allocate(512);
        landing = image.Allocate(64);
        guest.r[4] = hero;
        guest.r[6] = landing;
        guest.r[11] = table;
        // The byte 3 goes with the word at 408 + 4 * 3 of the table. That word is expected in r2
        // of the animation call, and the stack word at 48 in r1.
        image.Write8(hero + 435, 3);
        image.Write32(table + 408 + 12, 0x0000ABCD);
        image.Write32(kSp + 48, 0x00001234);
        // The call is expected to carry 8.0 in vfp[3], one more than this 7.0, while vfp[2] itself
        // becomes 0.
        guest.vfp[2] = Bits(7.0f);
    }

    std::uint32_t table = 0;
    std::uint32_t landing = 0;
};

TEST_F(TopScreenLandingRollTest, TheRollCallsTheAnimationAndReturnsToTheLandingEnd) {
    // Kept so that the second half can repeat the visit from the same registers and compare the
    // state after the return with it.
    const wexor::recomp::a32::GuestState entry = guest;
    ASSERT_TRUE(Step(0x004BBE10));
    EXPECT_EQ(guest.r[15], 0x00360190u);
    EXPECT_EQ(result.pc, 0x00360190u);
    // The return address is the hook itself, which is how the runtime gets control back when the
    // animation function ends.
    EXPECT_EQ(guest.r[14], 0x004BBE10u);
    EXPECT_EQ(guest.r[0], hero + 596);
    EXPECT_EQ(guest.r[1], 0x1234u);
    EXPECT_EQ(guest.r[2], 0xABCDu);
    EXPECT_EQ(guest.r[3], 2u);
    EXPECT_EQ(guest.vfp[0], Bits(1.0f));
    EXPECT_EQ(guest.vfp[1], Bits(0.0f));
    EXPECT_EQ(guest.vfp[2], Bits(0.0f));
    EXPECT_EQ(guest.vfp[3], Bits(8.0f));
    EXPECT_EQ(guest.r[13], kSp);

    guest = entry;
    // Forgets the call started above. Otherwise the next visit to this address would be taken for
    // its return and no second call would be made.
    runtime->Reset();
    const GuestRoutineCallRun run = Run(0x004BBE10);
    ASSERT_TRUE(run.faults.empty()) << run.faults.front();
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].function, 0x00360190u);
    EXPECT_TRUE(run.resumed);
    EXPECT_EQ(run.resumePc, 0x004BBCFCu);
    // The caller's registers come back, r0 says no landing animation, the landing is ended.
    wexor::recomp::a32::GuestState expected = entry;
    // Only r0 and r15 may differ from the entry state, so any other register left over from the
    // call shows up in the difference text.
    expected.r[0] = 0xFFFFFFFF;
    expected.r[15] = 0x004BBCFC;
    EXPECT_EQ(GuestRoutineDriver::RegisterDifferences(guest, expected), "");
    // Only the low halfword is compared, because the end mark is 16 bits wide.
    EXPECT_EQ(image.Read32(landing + 56) & 0xFFFF, 0xFFFFu);
    // Reset drops the call but keeps the counters: two rolls were started and only the second one
    // returned.
    EXPECT_EQ(runtime->Stats().landing_rolls, 2u);
    EXPECT_EQ(runtime->Stats().landing_roll_returns, 1u);
    EXPECT_FALSE(runtime->Busy());
}

TEST_F(TopScreenLandingRollTest, AResetAbandonsARollAndTheNextVisitStartsAfresh) {
    ASSERT_TRUE(Step(0x004BBE10));
    runtime->Reset();
    EXPECT_FALSE(runtime->Busy());
    runtime->config.landing_roll_fix = false;
    EXPECT_FALSE(runtime->ShouldObserve(0x004BBE10));
    runtime->config.landing_roll_fix = true;
    // The abandoned call never gave the caller's registers back, so the ones the hook starts from
    // are set again by hand.
    guest.r[4] = hero;
    guest.r[11] = table;
    guest.r[13] = kSp;
    ASSERT_TRUE(Step(0x004BBE10));
    EXPECT_EQ(guest.r[15], 0x00360190u) << "a new call, not the return of the abandoned one";
    EXPECT_EQ(runtime->Stats().landing_roll_returns, 0u);
}

TEST_F(TopScreenLandingRollTest, FailedAccessesThrowTheirMessages) {
    // An unmapped table makes the first visit fail while it is still collecting the arguments, so
    // no call may be left in flight afterwards.
    guest.r[11] = 0x00000100;
    try {
        Step(0x004BBE10);
        ADD_FAILURE() << "no throw";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "TopScreen landing roll cannot read the landing animation");
    }
    EXPECT_FALSE(runtime->Busy());
    // The caller's r6 comes back on return: unmapped, the landing cannot be ended.
    guest.r[11] = table;
    // The first visit does not touch the landing, so it succeeds with this address. The second
    // visit is the return, and writing the end mark through r6 is what fails.
    guest.r[6] = 0x00000200;
    ASSERT_TRUE(Step(0x004BBE10));
    try {
        Step(0x004BBE10);
        ADD_FAILURE() << "no throw";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "TopScreen landing roll cannot end the landing");
    }
}

// The break needs all of these at once: a nonzero landing byte, bit 0 of the flags clear, a table
// word equal to the actor's animation, and an animation other than 107 and 149. Each refusing row
// violates just one of them.
TEST_F(TopScreenGameplayRuntimeTest, TheFloorWebBreaksOnlyForItsLandingAnimationWithTheCompareFlags) {
    runtime->config.landing_roll_fix = true;
    const std::uint32_t holder = image.Allocate(256);
    const std::uint32_t landing = image.Allocate(1024);
    struct Row {
        const char* name;
        std::uint32_t animation;
        std::uint32_t tableWord;
        std::uint8_t landingByte;
        std::uint16_t flags;
        bool breaks;
    };
    // The row with flags 2 shows that bit 0 alone is tested. The index 0x80000010 is a negative
    // number when compared as signed: subtracting 149 gives 0x7FFFFF7B with overflow set and N
    // clear, which reads as "less than".
    const Row rows[] = {
        {"below 149", 120, 120, 1, 0, true},
        {"above 149", 300, 300, 1, 2, true},
        {"a negative index", 0x80000010u, 0x80000010u, 1, 0, true},
        {"animation 107", 107, 107, 1, 0, false},
        {"animation 149", 149, 149, 1, 0, false},
        {"another table word", 120, 121, 1, 0, false},
        {"not landing", 120, 120, 0, 0, false},
        {"bit 0 of the flags set", 120, 120, 1, 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        guest.r[8] = holder;
        guest.r[4] = landing;
        // The condition flags start clear and the low bits set, so the checks below can tell the
        // new flags from the bits that must survive.
        guest.cpsr = 0x0000001F;
        image.Write32(holder + 172, hero);
        image.Write32(hero + 644, row.animation);
        // The byte 4 goes with the word at 0x0053A790 + 4 * 4, written below.
        image.Write8(hero + 435, 4);
        image.Write16(hero + 144, row.flags);
        image.Write8(landing + 713, row.landingByte);
        image.Write32(0x0053A790 + 16, row.tableWord);
        // All rows share one runtime, so the counter is compared with its value before this row.
        const std::uint64_t before = runtime->Stats().landing_roll_web_breaks;
        EXPECT_EQ(Step(0x0019AB08), row.breaks);
        if (!row.breaks) {
            // On a refusal the program counter still points at the hook, so the game's own block
            // runs from its start.
            EXPECT_EQ(guest.r[15], 0x0019AB08u);
            EXPECT_EQ(runtime->Stats().landing_roll_web_breaks, before);
            continue;
        }
        EXPECT_EQ(guest.r[0], hero);
        EXPECT_EQ(guest.r[1], row.animation);
        // The branch passes on the actor, the animation and the flags of comparing it with 149, as
        // code continuing at 0x0019AB1C would find them after the game's own compare.
        EXPECT_EQ(guest.cpsr & kCpsrNzcvMask, CompareNzcv(row.animation, 149));
        EXPECT_EQ(guest.cpsr & ~kCpsrNzcvMask, 0x0000001Fu);
        EXPECT_EQ(guest.r[15], 0x0019AB1Cu);
        EXPECT_EQ(runtime->Stats().landing_roll_web_breaks, before + 1);
    }
    // A holder without an actor to read.
    image.Write32(holder + 172, 0x00000300);
    try {
        Step(0x0019AB08);
        ADD_FAILURE() << "no throw";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "TopScreen gameplay cannot read guest memory");
    }
}

TEST_F(TopScreenGameplayRuntimeTest, TheSummaryNamesEveryCounter) {
    const auto counters = runtime->SummaryCounters();
    EXPECT_STREQ(counters.front().first, "topscreen_quick_put_aways");
    EXPECT_STREQ(counters[5].first, "topscreen_dash_frames");
    EXPECT_STREQ(counters.back().first, "topscreen_reticle_hits");
    // The counters are read again after one put away, to show that a new summary carries the
    // current values.
    runtime->config.quick_put_away = true;
    Step(0x003C49CC);
    EXPECT_EQ(runtime->SummaryCounters().front().second, 1u);
    EXPECT_EQ(runtime->LastError(), "");
}

}  // namespace
