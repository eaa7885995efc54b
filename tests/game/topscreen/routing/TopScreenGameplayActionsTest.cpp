// The D-pad's gameplay actions inside a real guest process: the game's routines (the UI sound, the
// equipment UI action, the player's equipment refresh and its follow-up) are stubs at their guest PCs in
// the process's native-block callback, each logging its registers and the two words above its stack
// pointer and returning to LR. So the calls, their order and their arguments come out of the process's
// own dispatch loop, and the game's memory shows what was written around them.

#include "game/topscreen/routing/TopScreenGameplayDpad.h"

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/guest/tiers/WexorCompiledFunctions.h"
#include "tests/game/support/GuestImageBuilder.h"
#include "tests/game/support/ScriptedModuleHandle.h"

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::ExecutionResultKind;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::MemoryBus;
using WexorNativeGame::NativeA32Memory;
using WexorNativeGame::NativeA32Process;
using WexorNativeGame::TopScreenDpadAction;
using WexorNativeGame::TopScreenDpadActionState;
using WexorNativeGame::TopScreenGameplayActionConsumerRuntime;
using WexorNativeGame::TopScreenGameplayActionConsumerStats;
using WexorTestSupport::GuestImageBuilder;

constexpr std::uint32_t kReturn = 0x60000000;
constexpr std::uint32_t kSoundRoutine = 0x0037547C;
constexpr std::uint32_t kChangeEquipment = 0x0033187C;
constexpr std::uint32_t kEquipmentRefresh = 0x0034913C;
constexpr std::uint32_t kEquipmentFollowUp = 0x0036F59C;
// The player's record sits at a fixed place in the heap instead of being allocated, so the
// expectations can name its address as a constant.
constexpr std::uint32_t kPlayer = GuestImageBuilder::kHeapBase + 0x200000;

// What a stub saw on entry. Under the ARM calling convention the first four arguments arrive in r0
// to r3 and further ones at the stack pointer, so the two stack words are the fifth and sixth
// arguments. The defaulted comparison lets a test check a whole call at once.
struct StubCall {
    std::uint32_t pc = 0;
    std::array<std::uint32_t, 4> r{};
    std::uint32_t sp = 0;
    std::array<std::uint32_t, 2> stack{};

    friend bool operator==(const StubCall&, const StubCall&) = default;
};

// The set decides which routines exist for the guest. A test can take one out to make the call to
// it fail, and the log keeps the order of the calls that did arrive.
struct Stubs {
    std::set<std::uint32_t> routines;
    std::vector<StubCall> calls;

    // Stands in for a guest routine when the dispatch loop reaches its address. It is static
    // because the process calls it through a plain function pointer, and the user pointer brings
    // back the object. An address outside the set is declined with false, so the process handles
    // it itself.
    static bool Offer(std::uint32_t pc, GuestState& guest, MemoryBus& bus, ExecutionResult* result, std::uint32_t,
                      std::uint32_t* used, void* user) {
        Stubs& stubs = *static_cast<Stubs*>(user);
        if (!stubs.routines.contains(pc)) {
            return false;
        }
        StubCall call{pc, {guest.r[0], guest.r[1], guest.r[2], guest.r[3]}, guest.r[13], {}};
        // A stack that cannot be read leaves a marker instead of zeros, which could pass for real
        // arguments.
        if (!bus.Read32(guest.r[13], &call.stack[0]) || !bus.Read32(guest.r[13] + 4, &call.stack[1])) {
            call.stack = {0xEEEEEEEE, 0xEEEEEEEE};
        }
        // The call is logged before r0 is overwritten with the stub's result, since r0 is also the
        // first argument.
        stubs.calls.push_back(call);
        guest.r[0] = 0;
        *result = ExecutionResult::Make(ExecutionResultKind::Branch, guest.r[14]);
        *used = 1;
        return true;
    }
};

TopScreenDpadActionState Pressed(std::initializer_list<TopScreenDpadAction> actions) {
    TopScreenDpadActionState state;
    for (const TopScreenDpadAction action : actions) {
        state.pressed[static_cast<std::size_t>(action)] = true;
    }
    return state;
}

class GameplayActions : public ::testing::Test {
protected:
    // The image is laid over the process's own memory, so what the tests write is what the guest
    // calls and the consumer see. The stack pointer starts 0x100 below the top, which leaves the
    // words above it readable for the stubs.
    GameplayActions() : image(process.Memory(), GuestImageBuilder::Regions{}) {
        stubs.routines = {kSoundRoutine, kChangeEquipment, kEquipmentRefresh, kEquipmentFollowUp};
        process.SetNativeBlockCallback(Stubs::Offer, &stubs);
        process.PrimaryThreadState().r[13] = GuestImageBuilder::kStackTop - 0x100;
    }

    // The field (mode 2, scene 3/2) with an adult hero free to change equipment.
    void BuildField(std::uint16_t owned, std::uint16_t equipped, bool child = false) {
        // A context is allocated on each call and the global pointer moved to it, so a loop over
        // cases can rebuild the field in one process. Both equipment words use four bits per kind,
        // boots highest: equipped 0x1000 means boots 1, and owned 0x2000 means boots 2 are
        // available.
        context = image.Allocate(0x2100);
        image.Write32(0x005043E0, context);
        image.Write8(context + 0x100, 3);
        image.Write8(context + 0x101, 2);
        image.Write32(context + 0x20AC, kPlayer);
        image.Write32(0x0050AF68, 2);
        image.Write32(0x0058795C, child ? 1 : 0);
        image.Write16(0x0058799C, 1);
        image.Write16(0x00587A0E, owned);
        image.Write16(0x005879E2, equipped);
        // These starting values make the later writes visible: a completed change turns 0x40 into
        // 0x48 and 0x55 into 0, and the byte 0x3B stays unless a sword is swapped.
        image.Write32(kPlayer + 0x1714, 0x40);
        image.Write32(kPlayer + 0x172C, 0x55);
        image.Write8(0x005879D8, 0x3B);
        // No direct item in its inventory slot.
        image.Write8(0x0053CC00 + 0x52, 0xFF);
        image.Write8(0x0053CC00 + 0x4A, 0xFF);
    }

    // The runtime belongs to the fixture, so a latched direct item lasts from one call to the next
    // within a test.
    bool Consume(const TopScreenDpadActionState& actions, TopScreenGameplayActionConsumerStats* statsOut) {
        return WexorNativeGame::ConsumeTopScreenGameplayActions(process, actions, false, kReturn, &runtime, statsOut,
                                                                &error);
    }

    WexorTestSupport::NoHostServices services;
    // The order of the members matters because C++ initialises them as declared: the process needs
    // the services, and the image needs the process's memory.
    NativeA32Process process{WexorNativeGame::WexorNativeA32Registry(), services};
    GuestImageBuilder image;
    Stubs stubs;
    TopScreenGameplayActionConsumerRuntime runtime;
    TopScreenGameplayActionConsumerStats stats;
    std::uint32_t context = 0;
    std::string error;
};

// Follows each press through to the game: one call changes the kind to the value, a second
// refreshes the player, and a third follows up. In the first row 0x0006 owns swords 2 and 3 and
// 0x0002 equips sword 2, so the call gets kind 0 and value 3. In the last row the tunic is listed
// first, but the list merely sets flags; the consumer's own order puts the boots ahead.
TEST_F(GameplayActions, EachEquipmentActionChangesItsKindThroughTheGameAndRefreshesThePlayer) {
    using A = TopScreenDpadAction;
    const struct {
        const char* name;
        TopScreenDpadActionState actions;
        std::uint16_t owned, equipped;
        std::uint32_t kind, value;
        std::uint8_t swordItem;  // 0x3B: the sword button left alone
    } cases[] = {
        {"sword toggle to the third sword", Pressed({A::SwordToggle}), 0x0006, 0x0002, 0, 3, 0x3D},
        {"sword toggle back to the second", Pressed({A::SwordToggle}), 0x0006, 0x0003, 0, 2, 0x3C},
        {"drummet boots", Pressed({A::DrummetBoots}), 0x2000, 0x1000, 3, 2, 0x3B},
        {"skiffel boots", Pressed({A::SkiffelBoots}), 0x4000, 0x1000, 3, 3, 0x3B},
        {"all boots", Pressed({A::AllBootsToggle}), 0x2000, 0x1000, 3, 2, 0x3B},
        {"tunic", Pressed({A::TunicToggle}), 0x0300, 0x0100, 2, 2, 0x3B},
        {"shield", Pressed({A::ShieldToggle}), 0x0060, 0x0020, 1, 3, 0x3B},
        {"boots before the tunic", Pressed({A::TunicToggle, A::DrummetBoots}), 0x2300, 0x1100, 3, 2, 0x3B},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stubs.calls.clear();
        BuildField(c.owned, c.equipped);
        TopScreenGameplayActionConsumerStats counters;
        ASSERT_TRUE(Consume(c.actions, &counters)) << error;
        const std::uint32_t sp = process.PrimaryThreadState().r[13];
        ASSERT_EQ(stubs.calls.size(), 3u);
        EXPECT_EQ(stubs.calls[0].pc, kChangeEquipment);
        EXPECT_EQ(stubs.calls[0].r[0], c.kind);
        EXPECT_EQ(stubs.calls[0].r[1], c.value);
        EXPECT_EQ(stubs.calls[1].pc, kEquipmentRefresh);
        EXPECT_EQ(stubs.calls[1].r[0], context);
        EXPECT_EQ(stubs.calls[1].r[1], kPlayer);
        EXPECT_EQ(stubs.calls[2].pc, kEquipmentFollowUp);
        EXPECT_EQ(stubs.calls[2].r[0], kPlayer);
        EXPECT_EQ(stubs.calls[2].r[1], 0x01000036u);
        // The follow-up runs on the primary thread's own stack pointer, with nothing pushed for
        // it.
        EXPECT_EQ(stubs.calls[2].sp, sp);
        // Bit 0x08 is added and the old 0x40 kept, so the flags are combined and not replaced.
        EXPECT_EQ(image.Read32(kPlayer + 0x1714), 0x48u);
        EXPECT_EQ(image.Read32(kPlayer + 0x172C), 0u);
        // The sword button's item is one byte; on the little-endian guest it is the lowest of the
        // word read here.
        EXPECT_EQ(image.Read32(0x005879D8) & 0xFF, c.swordItem);
        EXPECT_EQ(counters.attempts, 1u);
        EXPECT_EQ(counters.eligible, 1u);
        EXPECT_EQ(counters.equipment_changes, 1u);
        EXPECT_EQ(counters.player_refreshes, 1u);
        EXPECT_EQ(counters.direct_item_clears, 0u);
    }
}

// The boots are owned and pressed, so only the child word separates this from a case that
// succeeds. The refusal is no error, and the refresh still counts as eligible.
TEST_F(GameplayActions, AChildHeroChangesNoEquipmentButStaysEligibleForDirectItems) {
    BuildField(0x2000, 0x1000, /*child=*/true);
    ASSERT_TRUE(Consume(Pressed({TopScreenDpadAction::DrummetBoots}), &stats)) << error;
    EXPECT_TRUE(stubs.calls.empty());
    EXPECT_EQ(image.Read32(kPlayer + 0x1714), 0x40u);
    EXPECT_EQ(stats.equipment_changes, 0u);
    EXPECT_EQ(stats.attempts, 1u);
    EXPECT_EQ(stats.eligible, 1u);
}

// A latch left behind when the player disappears would keep the item equipped. The call therefore
// clears the latch and the item byte, and reports success without counting as eligible, while the
// boots press has no effect.
TEST_F(GameplayActions, WithoutAPlayerALatchedDirectItemIsStillReleased) {
    BuildField(0x2000, 0x1000);
    image.Write32(context + 0x20AC, 0);
    image.Write8(0x005879E1, 14);
    runtime.direct_item.latched_action = 10;
    runtime.direct_item.hold_count = 3;
    ASSERT_TRUE(Consume(Pressed({TopScreenDpadAction::DrummetBoots}), &stats)) << error;
    EXPECT_TRUE(stubs.calls.empty());
    EXPECT_EQ(runtime.direct_item.latched_action, 0);
    EXPECT_EQ(image.Read32(0x005879E1) & 0xFF, 0u);
    EXPECT_EQ(stats.direct_item_clears, 1u);
    EXPECT_EQ(stats.eligible, 0u);
}

// The stats record is optional, but the runtime is not, because the latch has to live somewhere
// between calls.
TEST_F(GameplayActions, WithoutAStatsRecordTheActionsAreStillCarriedOut) {
    BuildField(0x2000, 0x1000);
    ASSERT_TRUE(WexorNativeGame::ConsumeTopScreenGameplayActions(process, Pressed({TopScreenDpadAction::DrummetBoots}),
                                                                 false, kReturn, &runtime, nullptr, &error))
        << error;
    EXPECT_EQ(stubs.calls.size(), 3u);
    EXPECT_EQ(image.Read32(kPlayer + 0x1714), 0x48u);
    EXPECT_FALSE(
        WexorNativeGame::ConsumeTopScreenGameplayActions(process, {}, false, kReturn, nullptr, &stats, &error));
    EXPECT_EQ(error, "TopScreen gameplay action runtime is null");
}

// Nothing is rolled back when a guest call fails. The sword button byte and the cleared word at
// 0x172C come before the refresh and stay, while bit 0x08 comes after it and is missing. The
// counters are handed over only on success, so the earlier 5 attempts remain 5.
TEST_F(GameplayActions, AGuestCallThatFailsMidwayLeavesTheEarlierWritesAndCountsNothing) {
    BuildField(0x0006, 0x0002);
    stubs.routines.erase(kEquipmentRefresh);  // no code at the refresh: the invocation fails
    stats.attempts = 5;
    EXPECT_FALSE(Consume(Pressed({TopScreenDpadAction::SwordToggle}), &stats));
    EXPECT_FALSE(error.empty());
    ASSERT_EQ(stubs.calls.size(), 1u);
    EXPECT_EQ(stubs.calls[0].pc, kChangeEquipment);
    EXPECT_EQ(image.Read32(0x005879D8) & 0xFF, 0x3Du) << "written before the failed call";
    EXPECT_EQ(image.Read32(kPlayer + 0x172C), 0u);
    EXPECT_EQ(image.Read32(kPlayer + 0x1714), 0x40u) << "the refresh never completed";
    EXPECT_EQ(stats.attempts, 5u);
    EXPECT_EQ(stats.equipment_changes, 0u);
}

// All addresses a change will write are tested before the first write, so that a bad one cannot
// leave half a change behind. The two words of this player lie 0x1714 and 0x172C bytes in, past
// the 0x1300 bytes left in the heap.
TEST_F(GameplayActions, AFailedPreflightWritesNothingAndCallsNothing) {
    // A player at the heap's end: its 0x12BD bytes are mapped, its flags and trigger words are not.
    constexpr std::uint32_t kEdgePlayer = GuestImageBuilder::kHeapBase + GuestImageBuilder::kHeapSize - 0x1300;
    const struct {
        const char* name;
        bool child;
        TopScreenDpadActionState actions;
        const char* message;
    } cases[] = {
        {"equipment", false, Pressed({TopScreenDpadAction::DrummetBoots}),
         "cannot preflight native TopScreen equipment transaction"},
        {"direct item", true, {}, "cannot preflight native TopScreen direct-item action"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuildField(0x2000, 0x1000, c.child);
        image.Write32(context + 0x20AC, kEdgePlayer);
        // The boomerang in its slot, held: set and use it.
        image.Write8(0x0053CC00 + 0x52, 3);
        // The slot byte 3 leads to the item byte 14, which in turn indexes a table in the code
        // region: 0x004DBD9A + 14 is 0x004DBDA8, a word boundary. With this chain in place the
        // direct item is usable, and the player's unmapped words are what stops it.
        image.Write8(0x005879E4 + 3, 14);
        image.WriteCodeWord(0x004DBD9A + 14, 0x21);
        TopScreenDpadActionState actions = c.actions;
        // Held in the child case alone, so the adult case reaches the equipment check and the
        // child case the direct-item check.
        actions.held[static_cast<std::size_t>(TopScreenDpadAction::Boomerang)] = c.child;
        image.Write8(0x005879E1, 9);  // an adult's stale direct item would be cleared
        stats = {};
        stats.attempts = 7;
        error.clear();
        EXPECT_FALSE(Consume(actions, &stats));
        EXPECT_EQ(error, c.message);
        EXPECT_TRUE(stubs.calls.empty());
        // The stale 9 shows that not even the clearing, which needs no player words, was done
        // before the check failed.
        EXPECT_EQ(image.Read32(0x005879E1) & 0xFF, 9u);
        EXPECT_EQ(stats.attempts, 7u);
    }
}

// The stack pointer is first rounded down to a multiple of 8, as the ARM calling convention
// requires at a call, and then lowered by 8 for two words: 0x104 below the top becomes 0x108, then
// 0x110. The markers placed there show that the stub saw the arguments and that the old contents
// returned afterwards.
TEST_F(GameplayActions, TheUiSoundPassesItsStackedArgumentsAndRestoresTheStack) {
    GuestState& primary = process.PrimaryThreadState();
    primary.r[13] = GuestImageBuilder::kStackTop - 0x104;  // not a multiple of 8
    const std::uint32_t slot = GuestImageBuilder::kStackTop - 0x108 - 8;
    image.Write32(slot, 0x11111111);
    image.Write32(slot + 4, 0x22222222);
    ASSERT_TRUE(WexorNativeGame::PlayTopScreenUiSound(process, 0x01000498, kReturn, &error)) << error;
    ASSERT_EQ(stubs.calls.size(), 1u);
    EXPECT_EQ(stubs.calls[0],
              (StubCall{kSoundRoutine, {0x01000498, 0, 4, 0x0054AC20}, slot, {0x0054AC20, 0x0054AC24}}));
    EXPECT_EQ(image.Read32(slot), 0x11111111u);
    EXPECT_EQ(image.Read32(slot + 4), 0x22222222u);
    EXPECT_EQ(primary.r[13], GuestImageBuilder::kStackTop - 0x104) << "the primary thread is not touched";

    // A stack pointer below 8 fails without a message.
    primary.r[13] = 4;
    error.clear();
    EXPECT_FALSE(WexorNativeGame::PlayTopScreenUiSound(process, 0x01000498, kReturn, &error));
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(stubs.calls.size(), 1u);
    // A stack the two words cannot be stored on.
    primary.r[13] = 0x20000010;
    // This pointer is large enough, but no memory is mapped there, so storing the arguments fails
    // and, unlike the case above, sets a message.
    EXPECT_FALSE(WexorNativeGame::PlayTopScreenUiSound(process, 0x01000498, kReturn, &error));
    EXPECT_EQ(error, "native TopScreen UI sound arguments are unavailable");
}

}  // namespace
