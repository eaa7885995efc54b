// The item dispatch over a synthetic guest image: which of its seven PCs it observes, what it answers at
// the item queries and the slot item function, the items selection begun at one site and completed at the
// other, the trace limit, and the aim-projectile selector step.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/topscreen/dispatch/TopScreenAimProjectileCycle.h"
#include "game/topscreen/dispatch/TopScreenItemDispatch.h"
#include "game/topscreen/runtimes/TopScreenVerifiedContracts.h"
#include "tests/game/support/GuestImageBuilder.h"
#include "tests/game/support/GuestRoutineDriver.h"

namespace {

using namespace WexorNativeGame;
using wexor::recomp::a32::GuestState;
using WexorTestSupport::GuestImageBuilder;
using WexorTestSupport::GuestRoutineDriver;

// These are guest code addresses at which the dispatch may step in. The begin and return sites
// work as a pair: the begin site is only of interest when the link register holds the return site.
constexpr std::uint32_t kSlotItemFunction = 0x002C3970;
constexpr std::uint32_t kBeginSite = 0x002EC3E4;
constexpr std::uint32_t kReturnSite = 0x00433B6C;
constexpr std::uint32_t kItemIPressed = 0x00349504;
constexpr std::uint32_t kItemIIHeld = 0x002C3950;
// A neutral return address. It must differ from kReturnSite, since a begin site reached with that
// link register is observed even without input.
constexpr std::uint32_t kCaller = 0x00300000;

// Builds the registers a guest call would arrive with. The dispatch reads the return address from
// r14, the context pointer from r0 and the slot kind from r4; the other registers are zero, apart
// from a stack pointer 0x100 below the top.
GuestState Guest(std::uint32_t lr, std::uint32_t r0 = 0, std::uint32_t r4 = 0) {
    GuestState guest{};
    guest.r[0] = r0;
    guest.r[4] = r4;
    guest.r[13] = GuestImageBuilder::kStackTop - 0x100;
    guest.r[14] = lr;
    return guest;
}

// Takes positions in the flag array, not values: Frame({0, 3}) sets flags 0 and 3 to 1. The
// positions must lie inside the array.
TopScreenExtendedInputFrame Frame(std::initializer_list<int> flags) {
    TopScreenExtendedInputFrame frame;
    for (const int flag : flags) {
        frame.flags[static_cast<std::size_t>(flag)] = 1;
    }
    return frame;
}

// Runs the dispatch at `pc`; on true the guest must differ from what it was in `changed` only.
bool Execute(std::uint32_t pc, GuestImageBuilder& image, GuestState& guest, const TopScreenExtendedInputFrame& frame,
             TopScreenItemDispatchRuntime& runtime, const char* changed) {
    // The copy is taken before the call so that every register can be compared afterwards. When
    // the dispatch declines, `changed` is ignored and the guest must be completely unchanged.
    const GuestState before = guest;
    const bool handled = ExecuteTopScreenItemDispatch(pc, image.Memory(), guest, frame, runtime);
    EXPECT_EQ(GuestRoutineDriver::RegisterDifferences(guest, before), handled ? changed : "");
    return handled;
}

TEST(TopScreenItemDispatchTest, TheSevenEntriesAreFoundAndNothingIsObservedWithoutAReason) {
    const auto entries = TopScreenItemDispatchEntries();
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end()));
    for (const std::uint32_t pc : entries) {
        EXPECT_TRUE(IsTopScreenItemDispatchEntry(pc));
        // The instruction after an entry must not match, so the lookup has to be exact rather than
        // by range.
        EXPECT_FALSE(IsTopScreenItemDispatchEntry(pc + 4));
    }
    GuestImageBuilder image;
    const std::uint32_t context = image.Allocate(0x6000);
    TopScreenItemDispatchRuntime runtime;
    for (const std::uint32_t pc : entries) {
        SCOPED_TRACE(pc);
        // The context and slot kind 3 are valid here, but there is no input, no direct item and no
        // pending selection. That alone must keep all seven entries unobserved.
        const GuestState guest = Guest(kCaller, context, 3);
        EXPECT_FALSE(ShouldObserveTopScreenItemDispatch(pc, image.Memory(), guest, {}, runtime));
    }
    // The begin site is observed whenever the return site calls it with nothing pending.
    EXPECT_TRUE(ShouldObserveTopScreenItemDispatch(kBeginSite, image.Memory(), Guest(kReturnSite), {}, runtime));
    // A pending selection closes the begin site until it is dealt with, so a second one cannot
    // overwrite it.
    runtime.pendingSelection = 5;
    EXPECT_FALSE(ShouldObserveTopScreenItemDispatch(kBeginSite, image.Memory(), Guest(kReturnSite), {}, runtime));
}

// A direct item is given to slot kind 3 only, and only if the disable byte and the age table
// permit it. In the table 9 means both ages, 0 adult and 1 child, and the guest's age word is 0
// for the adult and 1 for the child.
TEST(TopScreenItemDispatchTest, TheDirectItemAnswersTheFirstSlotWhenTheHeroMayUseIt) {
    struct Case {
        const char* what;
        std::uint8_t item;
        std::uint8_t slotKind;
        std::uint8_t usableAge;
        std::uint32_t child;
        std::uint8_t disable;
        bool answered;
    };
    const Case cases[] = {
        {"both ages on slot I", 14, 3, 9, 0, 0, true},
        {"slot II", 14, 4, 9, 0, 0, false},
        {"disabled", 14, 3, 9, 0, 255, false},
        {"an adult item for the adult", 14, 3, 0, 0, 0, true},
        {"an adult item for the child", 14, 3, 0, 1, 0, false},
        {"a child item for the child", 14, 3, 1, 1, 0, true},
        {"above 61 the age is not asked", 62, 3, 1, 0, 0, true},
        {"no direct item", 0, 3, 9, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GuestImageBuilder image;
        // The age table is indexed by item number, so item 14 has its byte at 0x00506C66. Item 62
        // gets the child's value and is still answered for the adult, because the table is not
        // consulted above 61.
        image.Write8(0x00506C58 + c.item, c.usableAge);
        image.Write32(0x0058795C, c.child);
        image.Write8(0x00588ECA, c.disable);
        TopScreenItemDispatchRuntime runtime;
        runtime.directSlotItem = c.item;
        // The upper bits are noise on purpose: r4 is 0xAB03 for the first slot and must still be
        // read as slot kind 3.
        GuestState guest = Guest(kCaller, 0, 0xAB00u | c.slotKind);
        EXPECT_EQ(ShouldObserveTopScreenItemDispatch(kSlotItemFunction, image.Memory(), guest, {}, runtime),
                  c.answered);
        EXPECT_EQ(Execute(kSlotItemFunction, image, guest, {}, runtime, "r0 r15"), c.answered);
        if (c.answered) {
            EXPECT_EQ(guest.r[0], c.item);
            EXPECT_EQ(guest.r[15], kCaller) << "the slot item function returns at once";
        }
        // One entry is counted although the observe check ran first on the same state, so that
        // check must leave the counters alone. An attempt needs a direct item and ends as either
        // an override or a fallback: slot II gives 1 attempt, 0 overrides and 1 fallback.
        EXPECT_EQ(runtime.slotItemEntries, 1u);
        EXPECT_EQ(runtime.slotItemAttempts, c.item != 0 ? 1u : 0u);
        EXPECT_EQ(runtime.slotItemOverrides, c.answered ? 1u : 0u);
        EXPECT_EQ(runtime.slotItemFallbacks, c.item != 0 && !c.answered ? 1u : 0u);
    }
}

TEST(TopScreenItemDispatchTest, TheCompatibilityItemsReplaceTheSlotsOnlyOverAFreeContext) {
    GuestImageBuilder image;
    // The block of 0x6000 bytes (24576) has to reach past offset 23669, where the dispatch reads
    // the byte that blocks the replacement.
    const std::uint32_t context = image.Allocate(0x6000);
    image.Write8(0x005879FC, 69);
    image.Write8(0x005879FD, 70);
    TopScreenItemDispatchRuntime runtime;
    struct Case {
        const char* what;
        TopScreenExtendedInputFrame frame;
        std::uint32_t slotKind;
        std::uint32_t context;
        std::uint8_t block;
        std::uint32_t item;  // 0: not answered
    };
    const Case cases[] = {
        {"slot I", Frame({4}), 3, context, 0, 69},
        {"slot II", Frame({5}), 4, context, 0, 70},
        {"slot II without its input", Frame({4}), 4, context, 0, 0},
        {"no context", Frame({4}), 3, 0, 0, 0},
        {"the context blocks it", Frame({4}), 3, context, 1, 0},
        {"the second mode", Frame({4, 11}), 3, context, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The image is shared by all cases, so the block byte is written every time. Otherwise the
        // 1 from the blocked case would carry over into the next one.
        image.Write8(context + 23669, c.block);
        GuestState guest = Guest(kCaller, c.context, c.slotKind);
        EXPECT_EQ(ShouldObserveTopScreenItemDispatch(kSlotItemFunction, image.Memory(), guest, c.frame, runtime),
                  c.item != 0);
        EXPECT_EQ(Execute(kSlotItemFunction, image, guest, c.frame, runtime, "r0 r15"), c.item != 0);
        if (c.item != 0) {
            EXPECT_EQ(guest.r[0], c.item);
        }
    }
}

TEST(TopScreenItemDispatchTest, AQueryIsAnsweredFromTheExtendedInputAndTraced) {
    GuestImageBuilder image;
    image.Write32(0x0050AF9C, 0x02000000);  // the game holds item II, not item I
    TopScreenItemDispatchRuntime runtime;
    runtime.traceEnabled = 1;
    GuestState guest = Guest(kCaller, 0x1234);
    EXPECT_FALSE(Execute(kItemIPressed, image, guest, {}, runtime, "")) << "no extended input: the game answers";
    // A query left to the game still counts as an entry, but not as an override call, and it adds
    // nothing to the trace.
    EXPECT_EQ(runtime.queryEntries, 1u);
    EXPECT_EQ(runtime.queryOverrideCalls[0], 0u);

    const TopScreenExtendedInputFrame frame = Frame({0, 3});
    ASSERT_TRUE(ShouldObserveTopScreenItemDispatch(kItemIPressed, image.Memory(), guest, frame, runtime));
    ASSERT_TRUE(Execute(kItemIPressed, image, guest, frame, runtime, "r0 r15"));
    EXPECT_EQ(guest.r[0], 1u);
    EXPECT_EQ(guest.r[15], kCaller);
    guest = Guest(kCaller);
    // An answer of no is still an answer: the call is handled and returns to the caller. Only r15
    // differs because r0 was already 0. It therefore counts as an override call but not as a true
    // answer.
    ASSERT_TRUE(Execute(kItemIIHeld, image, guest, frame, runtime, "r15")) << "item II is held already: no";
    EXPECT_EQ(guest.r[0], 0u);
    EXPECT_EQ(runtime.queryTrueAnswers[0], 1u);
    EXPECT_EQ(runtime.queryTrueAnswers[3], 0u);
    EXPECT_EQ(runtime.queryOverrideCalls[3], 1u);
    // Three queries have run, but only the two handled ones are recorded, each with the button
    // word and the input it was decided from.
    ASSERT_EQ(runtime.trace.size(), 2u);
    EXPECT_EQ(runtime.trace[0].pc, kItemIPressed);
    EXPECT_EQ(runtime.trace[0].returnAddress, kCaller);
    EXPECT_EQ(runtime.trace[0].buttons, 0x02000000u);
    EXPECT_EQ(runtime.trace[0].resolvedAnswer, 1);
    EXPECT_EQ(runtime.trace[0].input.flags, frame.flags);

    // The guest is rebuilt on each pass because a handled call leaves r0 at 1 and r15 at the
    // caller, and a second call would then show no difference. With the calls above, the totals
    // become 1 + 200 = 201 true answers and 3 + 200 = 203 entries.
    for (int i = 0; i < 200; ++i) {
        guest = Guest(kCaller);
        ASSERT_TRUE(Execute(kItemIPressed, image, guest, frame, runtime, "r0 r15"));
    }
    EXPECT_EQ(runtime.trace.size(), 128u) << "the trace stops growing";
    EXPECT_EQ(runtime.queryTrueAnswers[0], 201u) << "while the counters go on";
    EXPECT_EQ(runtime.queryEntries, 203u);

    // The unmapped page holds the button word at 0x0050AF9C. If it cannot be read there is no
    // basis for an answer, so the query is neither observed nor handled.
    GuestImageBuilder unreadable({}, {0x0050A000});
    guest = Guest(kCaller);
    EXPECT_FALSE(ShouldObserveTopScreenItemDispatch(kItemIPressed, unreadable.Memory(), guest, frame, runtime));
    EXPECT_FALSE(ExecuteTopScreenItemDispatch(kItemIPressed, unreadable.Memory(), guest, frame, runtime));
    // The slot item function is a dispatch entry but not an item query, so the resolver answers 0
    // for it.
    EXPECT_EQ(ResolveTopScreenItemQueryGuest(image.Memory(), kSlotItemFunction, frame, nullptr), 0u);
}

// A selection takes two visits. The begin site notes a pending selection and sets bit 0x400 in the
// word at 0x0050AF18; the return site clears that bit and, if the cursor word is 11, writes the
// selection into guest memory.
TEST(TopScreenItemDispatchTest, ASelectionBegunOnAPressCompletesOnceAtTheReturnSite) {
    GuestImageBuilder image;
    image.Write32(0x0050672C, 2);  // the items page takes a selection
    image.Write32(0x0050AF18, 0x11);
    TopScreenItemDispatchRuntime runtime;

    GuestState guest = Guest(kReturnSite);
    EXPECT_FALSE(Execute(kBeginSite, image, guest, {}, runtime, "")) << "nothing pressed";
    EXPECT_EQ(runtime.selectionUpdates, 1u);
    // Item II pressed: a new press begins the selection of item II.
    const TopScreenExtendedInputFrame press = Frame({1});
    ASSERT_TRUE(Execute(kBeginSite, image, guest, press, runtime, "r15"));
    // Unlike an answered query, this leaves r15 at the site itself and not at the return address.
    EXPECT_EQ(guest.r[15], kBeginSite);
    EXPECT_EQ(runtime.pendingSelection, 23u);
    EXPECT_EQ(runtime.selectionBegins, 1u);
    // 0x11 becomes 0x411: only bit 0x400 is added, and the bits the game had set are kept.
    EXPECT_EQ(image.Read32(0x0050AF18), 0x411u);
    EXPECT_FALSE(ShouldObserveTopScreenItemDispatch(kBeginSite, image.Memory(), guest, press, runtime));

    // The return site with the cursor elsewhere only ends the native selection.
    image.Write32(0x0050674C, 4);
    ASSERT_TRUE(ShouldObserveTopScreenItemDispatch(kReturnSite, image.Memory(), guest, press, runtime));
    guest = Guest(kCaller);
    ASSERT_TRUE(Execute(kReturnSite, image, guest, press, runtime, "r15"));
    EXPECT_EQ(guest.r[15], kReturnSite);
    // The bit is cleared although the cursor is 4 and not 11. The cursor word keeps its 4 and no
    // completion is counted.
    EXPECT_EQ(image.Read32(0x0050AF18), 0x11u);
    EXPECT_EQ(image.Read32(0x0050674C), 4u);
    EXPECT_EQ(runtime.selectionCompletions, 0u);
    EXPECT_FALSE(ShouldObserveTopScreenItemDispatch(kReturnSite, image.Memory(), guest, press, runtime));

    // A held press does not begin again; releasing and pressing item I does, and completes on cursor 11.
    guest = Guest(kReturnSite);
    EXPECT_FALSE(Execute(kBeginSite, image, guest, press, runtime, ""));
    // This visit without input lets the dispatch see the release. A selection begins on a new
    // press, so the next frame counts only because this one came before it.
    EXPECT_FALSE(Execute(kBeginSite, image, guest, {}, runtime, ""));
    ASSERT_TRUE(Execute(kBeginSite, image, guest, Frame({0, 1}), runtime, "r15"));
    EXPECT_EQ(runtime.pendingSelection, 5u) << "item I goes first";
    image.Write32(0x0050674C, 11);
    guest = Guest(kCaller);
    ASSERT_TRUE(Execute(kReturnSite, image, guest, {}, runtime, "r15"));
    EXPECT_EQ(runtime.selectionCompletions, 1u);
    // Completion moves the cursor from 11 to the pending selection, 5, and writes the same word to
    // three entries: 271 in the lower half and 7 in the upper, which is 0x0007010F.
    EXPECT_EQ(image.Read32(0x0050674C), 5u);
    for (const std::uint32_t entry : {0x00506700u, 0x00506708u, 0x00506710u}) {
        EXPECT_EQ(image.Read32(entry), 271u | (7u << 16));
    }
    EXPECT_EQ(image.Read32(0x0050AF18), 0x11u);
    EXPECT_EQ(runtime.pendingSelection, 0u);
    EXPECT_FALSE(ShouldObserveTopScreenItemDispatch(kReturnSite, image.Memory(), guest, {}, runtime))
        << "the second visit is not observed";
    EXPECT_FALSE(Execute(kReturnSite, image, guest, {}, runtime, ""));
    EXPECT_EQ(runtime.selectionCompletions, 1u);

    // Another page word gives no selection; a pending one is dropped after a load, counters kept.
    image.Write32(0x0050672C, 1);
    guest = Guest(kReturnSite);
    EXPECT_FALSE(Execute(kBeginSite, image, guest, Frame({2}), runtime, ""));
    // The pending value is set by hand because the begin site has just refused. The two counted
    // begins are the earlier ones, one for item II and one for item I.
    runtime.pendingSelection = 23;
    runtime.DropPendingSelection();
    EXPECT_EQ(runtime.pendingSelection, 0u);
    EXPECT_EQ(runtime.selectionBegins, 2u);
}

// Completion writes to several places, so it must be all or nothing. The flag word at 0x0050AF18
// is on a mapped page and could be changed, yet it keeps 0x400, and the selection stays pending at
// 5.
TEST(TopScreenItemDispatchTest, AnUnwritableSelectionTargetLeavesTheGuestAlone) {
    // The selection entries' page unmapped: the completion needs them, so nothing is written.
    GuestImageBuilder image({}, {0x00506000});
    image.Write32(0x0050AF18, 0x400);
    TopScreenItemDispatchRuntime runtime;
    runtime.pendingSelection = 5;
    GuestState guest = Guest(kCaller);
    EXPECT_FALSE(ExecuteTopScreenItemDispatch(kReturnSite, image.Memory(), guest, {}, runtime));
    EXPECT_EQ(image.Read32(0x0050AF18), 0x400u);
    EXPECT_EQ(runtime.pendingSelection, 5u);
}

// Holds a guest image with the words the selector step works on. The prompt word starts as 0xEE, a
// marker that shows whether the step wrote to it.
struct AimImage {
    AimImage(std::uint32_t state, std::uint32_t mode, std::uint32_t index) {
        image.Write32(0x004FDABC, state);
        image.Write32(0x00506CE8, mode);
        image.Write32(0x00506CE0, index);
        image.Write32(0x004FDAA4, 0xEE);
    }
    GuestImageBuilder image;
};

// The selector runs from 0 to 7 and stops at both ends instead of wrapping. Most steps depend on
// an availability word, but 7 to 6 and 5 to 6 succeed with availability 0 and leave the prompt
// alone.
TEST(TopScreenAimProjectileCycleTest, TheSelectorStepsWhereTheGameAllowsAndSetsThePrompt) {
    struct Case {
        const char* what;
        std::uint32_t state;
        std::uint32_t index;
        TopScreenAimProjectileCycleInput input;
        std::uint32_t available;  // the availability word the step reads
        bool active;
        std::uint32_t after;
        std::uint32_t prompt;  // 0xEE: untouched
    };
    const Case cases[] = {
        {"inactive", 0, 2, {true, false}, 1, false, 2, 0xEE},
        {"no button", 1, 2, {}, 1, true, 2, 0xEE},
        {"previous from 2", 1, 2, {true, false}, 1, true, 1, 4},
        {"previous unavailable", 1, 2, {true, false}, 0, true, 2, 0xEE},
        {"previous from 0", 1, 0, {true, false}, 1, true, 0, 0xEE},
        {"previous from 7 without prompt", 1, 7, {true, false}, 0, true, 6, 0xEE},
        {"next from 3", 1, 3, {false, true}, 1, true, 4, 7},
        {"next unavailable", 1, 3, {false, true}, 0, true, 3, 0xEE},
        {"next from 5 without prompt", 1, 5, {false, true}, 0, true, 6, 0xEE},
        {"next from 7", 1, 7, {false, true}, 1, true, 7, 0xEE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AimImage aim(c.state, 2, c.index);
        // The two runs of eight words start 8 bytes apart and overlap by six words. Filling both
        // with one value means the step reads the case's availability whichever word its index
        // leads to.
        for (std::uint32_t i = 0; i < 8; ++i) {
            aim.image.Write32(0x0055B634 + 4 * i, c.available);
            aim.image.Write32(0x0055B63C + 4 * i, c.available);
        }
        TopScreenAimProjectileCycleResult result;
        std::string error;
        // Success means the state could be read, not that the selector moved: inactive,
        // unavailable and end-of-range cases also return true and report zero writes.
        ASSERT_TRUE(ApplyTopScreenAimProjectileCycleGuest(aim.image.Memory(), c.input, &result, &error)) << error;
        EXPECT_EQ(result.active, c.active);
        EXPECT_EQ(result.indexBefore, c.index);
        EXPECT_EQ(result.indexAfter, c.after);
        EXPECT_EQ(aim.image.Read32(0x00506CE0), c.after);
        EXPECT_EQ(result.indexWrites, c.after != c.index ? 1u : 0u);
        EXPECT_EQ(aim.image.Read32(0x004FDAA4), c.prompt);
        EXPECT_EQ(result.promptWrites, c.prompt != 0xEE ? 1u : 0u);
    }
    AimImage aim(1, 2, 1);
    std::string error;
    EXPECT_FALSE(ApplyTopScreenAimProjectileCycleGuest(aim.image.Memory(), {true, false}, nullptr, &error));
    EXPECT_EQ(error, "TopScreen aim projectile result is null");
    // This page holds the mode and index words, so the call fails before any step is considered.
    GuestImageBuilder unreadable({}, {0x00506000});
    TopScreenAimProjectileCycleResult result;
    EXPECT_FALSE(ApplyTopScreenAimProjectileCycleGuest(unreadable.Memory(), {true, false}, &result, &error));
    EXPECT_EQ(error, "cannot read native aiming selector state");
    // Only the availability page is missing, so the state still reads as active. Index 1 is used
    // because both directions from it need an availability word, and each then reports its own
    // error.
    GuestImageBuilder noTable({}, {0x0055B000});
    noTable.Write32(0x004FDABC, 1);
    noTable.Write32(0x00506CE8, 2);
    noTable.Write32(0x00506CE0, 1);
    EXPECT_FALSE(ApplyTopScreenAimProjectileCycleGuest(noTable.Memory(), {true, false}, &result, &error));
    EXPECT_EQ(error, "cannot read previous aiming selector availability");
    EXPECT_FALSE(ApplyTopScreenAimProjectileCycleGuest(noTable.Memory(), {false, true}, &result, &error));
    EXPECT_EQ(error, "cannot read next aiming selector availability");
}

}  // namespace
