// The object bank extension over a synthetic guest image: its slot lookups, loads, sweep, teardown, room
// replace and releases, with the game's load, release, cancel and free routines standing in as lambdas
// that perform their documented effect on the guest's entries.

#include "game/hooks/objectbank/ObjectBankExtension.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "tests/game/support/GuestImageBuilder.h"
#include "tests/game/support/GuestRoutineDriver.h"

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using WexorNativeGame::NativeA32Memory;
using WexorNativeGame::ObjectBankExtension;
using WexorTestSupport::GuestImageBuilder;
using WexorTestSupport::GuestRoutineDriver;
using Visit = GuestRoutineDriver::Visit;

constexpr std::uint32_t kRegion = 0x06200000;
constexpr std::uint32_t kQueue = 0x06201000;
constexpr std::uint32_t kStack = 0x0FFF0000;
constexpr std::uint32_t kThread = 0x1FF80000;
constexpr std::uint32_t kReleaseRoutine = 0x2F70C4;
constexpr std::uint32_t kLoadRoutine = 0x32E21C;
constexpr std::uint32_t kCancelRoutine = 0x31B99C;
constexpr std::uint32_t kFreeRoutine = 0x34FC6C;
constexpr std::uint32_t kTeardownContinuation = 0x46053C;

std::uint32_t ExtraEntry(std::uint32_t k) {
    return kRegion + 4 + 128 * k;
}

std::string ThrownText(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(nothing thrown)";
}

bool BankCallback(std::uint32_t pc, GuestState& guest, wexor::recomp::a32::MemoryBus&, ExecutionResult* result,
                  std::uint32_t, std::uint32_t* executed, void* user) {
    return static_cast<ObjectBankExtension*>(user)->Execute(pc, guest, result, executed);
}

class ObjectBank : public ::testing::Test {
protected:
    ObjectBank() : bank(image.Memory()), driver(image.Memory()) {
        play = image.BuildPlayState({.roomState = 2});
        guest.r[13] = kStack;
        guest.thread_pointer = kThread;
        bank.SetExtendedDrawDistance(true);
    }

    bool Call(std::uint32_t pc) {
        result = ExecutionResult{};
        executed = 0;
        guest.r[15] = pc;
        return bank.Execute(pc, guest, &result, &executed);
    }

    GuestRoutineDriver::Outcome Run(std::uint32_t entry) { return driver.Run(&BankCallback, &bank, entry, guest); }

    void MapRegion() {
        std::string error;
        ASSERT_TRUE(bank.EnsureRegion(&error)) << error;
    }

    // Extension entry k with an object id, its allocation and its age.
    void PutExtra(std::uint32_t k, std::int16_t id, std::uint32_t allocation, std::uint8_t age) {
        image.Write16(ExtraEntry(k), static_cast<std::uint16_t>(id));
        image.Write32(ExtraEntry(k) + 4, allocation);
        image.Write8(kRegion + 0xA04 + k, age);
    }

    std::uint8_t Byte(std::uint32_t address) {
        std::uint8_t value = 0;
        EXPECT_TRUE(image.Memory().Read8(address, &value));
        return value;
    }

    // The game's load routine: fills entry `count` of the object context in r0 with the object id in r1
    // and returns its index.
    void AddLoadRoutine(int returnDelta = 0, std::uint32_t pendingRequest = 0) {
        driver.AddRoutine(kLoadRoutine, [returnDelta, pendingRequest](GuestState& g, NativeA32Memory& m) {
            std::uint8_t count = 0;
            m.Read8(g.r[0], &count);
            const std::uint32_t entry = g.r[0] + 4 + 128 * count;
            m.Write16(entry, static_cast<std::uint16_t>(g.r[1]));
            m.Write32(entry + 12, pendingRequest);
            m.Write8(g.r[0], static_cast<std::uint8_t>(count + 1));
            g.r[0] = count + returnDelta;
        });
    }

    GuestImageBuilder image;
    ObjectBankExtension bank;
    GuestRoutineDriver driver;
    std::uint32_t play = 0;
    GuestState guest{};
    ExecutionResult result;
    std::uint32_t executed = 0;
};

TEST_F(ObjectBank, SlotLookupsAddressBothBanksAndMapTheRegionOnFirstUse) {
    struct Row {
        const char* name;
        std::uint32_t pc;
        std::uint32_t slot;
        bool playState;
        std::uint32_t address;
        std::uint32_t resume;
    };
    const Row rows[] = {
        {"native slot 5 at a lookup site", 0x164BC8, 5, true, 0, 0x164BCC},
        {"native slot 0 in the lookup routine", 0x34F270, 0, true, 0, 0x34F274},
        {"native slot with no play state", 0x22DEC4, 5, false, 0, 0x22DEC8},
        {"the first extension slot", 0x372F7C, 19, true, 0x06200004, 0x372F80},
        {"the last extension slot", 0x34F270, 38, true, 0x06200004 + 128 * 19, 0x34F274},
        {"past the extension", 0x164BC8, 39, true, 0, 0x164BCC},
        {"a negative index", 0x164BC8, 0xFFFFFFFF, true, 0, 0x164BCC},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        image.Write32(0x005043E0, row.playState ? play : 0);
        guest.r[0] = row.slot;
        ASSERT_TRUE(Call(row.pc));
        const std::uint32_t expected = row.slot < 19 && row.playState ? play + 0x3A5C + 128 * row.slot : row.address;
        EXPECT_EQ(guest.r[0], expected);
        EXPECT_EQ(result, ExecutionResult::Make(wexor::recomp::a32::ExecutionResultKind::Branch, row.resume, row.pc));
        EXPECT_EQ(executed, 1u);
        EXPECT_EQ(guest.r[15], row.resume);
        if (row.pc != 0x34F270) {
            EXPECT_EQ(guest.r[14], row.resume);
        }
    }
    EXPECT_TRUE(bank.HasRegion());  // slot 19 mapped it
    EXPECT_EQ(bank.Stats().lookups, 7u);
    // The region comes with its tag and an empty bank.
    EXPECT_EQ(image.Read32(kRegion + 0xFF0), 0x424F5857u);  // "WXOB"
    EXPECT_EQ(image.Read32(kRegion + 0xFF4), 1u);
    EXPECT_EQ(Byte(kRegion), 0u);
}

TEST_F(ObjectBank, ObservationFollowsTheSwitchTheRegionAndTheQueue) {
    bank.SetExtendedDrawDistance(false);
    EXPECT_FALSE(bank.ShouldObserve(0x164BC8));
    EXPECT_FALSE(bank.ShouldObserve(0x164BCC));  // not a hook
    EXPECT_TRUE(bank.ShouldObserve(0x44E778));   // teardown always
    EXPECT_TRUE(bank.ShouldObserve(0x3A75F0));   // room replace always
    EXPECT_FALSE(bank.ShouldObserve(0x44E768));
    MapRegion();
    EXPECT_FALSE(bank.ShouldObserve(0x164BC8));  // an empty extension
    image.Write8(kRegion, 1);
    EXPECT_TRUE(bank.ShouldObserve(0x164BC8));
    EXPECT_TRUE(bank.Active());
    std::string error;
    ASSERT_TRUE(bank.EnsureReleaseQueue(&error)) << error;
    EXPECT_FALSE(bank.ShouldObserve(0x452430));
    image.Write8(kQueue, 1);
    EXPECT_TRUE(bank.ShouldObserve(0x452430));
    image.Write8(kQueue, 20);
    EXPECT_EQ(ThrownText([&] { bank.ShouldObserve(0x452430); }), "object bank release queue count is invalid");
    image.Write8(kRegion, 21);
    EXPECT_EQ(ThrownText([&] { bank.ShouldObserve(0x164BC8); }), "object bank counts are invalid");
    image.Write8(kRegion, 2);
    image.Write8(kRegion + 1, 3);
    EXPECT_EQ(ThrownText([&] { bank.Count(); }), "object bank counts are invalid");
}

TEST_F(ObjectBank, AGoodLoadReturnsTheNewExtensionEntry) {
    const std::uint32_t models = image.Allocate(16);
    image.Write32(models + 8, 0x0123);
    const std::uint32_t record = image.Allocate(8);
    image.Write32(record + 4, models);
    guest.r[4] = record;
    guest.r[5] = 1;
    guest.r[6] = 0x66;
    AddLoadRoutine();

    const GuestRoutineDriver::Outcome outcome = Run(0x33AB24);
    EXPECT_EQ(outcome.declinedPc, 0x33AB28u);
    EXPECT_EQ(guest.r[0], ExtraEntry(0));
    EXPECT_EQ(guest.r[14], 0x33AB28u);
    EXPECT_EQ(guest.r[13], kStack);
    EXPECT_EQ(guest.r[6], 0x66u);
    const std::vector<Visit> expected = {{kLoadRoutine, {kRegion, 0x0123, play, 0}, 0x33AB24, false}};
    EXPECT_EQ(driver.Visits(), expected);
    EXPECT_EQ(Byte(kRegion), 1u);
    EXPECT_FALSE(bank.Pending());
    EXPECT_EQ(bank.Stats().loads, 1u);
    EXPECT_EQ(bank.Stats().nativeCalls, 1u);

    // The same object again is found, not loaded.
    driver.ClearVisits();
    guest.r[13] = kStack;
    EXPECT_EQ(Run(0x33AB24).declinedPc, 0x33AB28u);
    EXPECT_EQ(guest.r[0], ExtraEntry(0));
    EXPECT_TRUE(driver.Visits().empty());
    EXPECT_EQ(bank.Stats().extraHits, 1u);
}

TEST_F(ObjectBank, LoadsThatCannotHappenOrFailResumeAtTheFailurePath) {
    struct Row {
        const char* name;
        std::uint8_t count;
        int returnDelta;
        std::uint32_t pendingRequest;
        std::size_t routineCalls;
    };
    const Row rows[] = {
        {"a full extension", 20, 0, 0, 0},
        {"a load returning another index", 0, 1, 0, 1},
        {"a load leaving its request pending", 0, 0, 0x4444, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GuestImageBuilder fresh;
        ObjectBankExtension freshBank(fresh.Memory());
        freshBank.SetExtendedDrawDistance(true);
        GuestRoutineDriver freshDriver(fresh.Memory());
        fresh.BuildPlayState({.roomState = 2});
        std::string error;
        ASSERT_TRUE(freshBank.EnsureRegion(&error));
        fresh.Write8(kRegion, row.count);
        const std::uint32_t models = fresh.Allocate(16);
        fresh.Write32(models, 0x0200);
        const std::uint32_t record = fresh.Allocate(8);
        fresh.Write32(record + 4, models);
        GuestState g{};
        g.r[4] = record;
        g.r[13] = kStack;
        g.thread_pointer = kThread;
        const int delta = row.returnDelta;
        const std::uint32_t request = row.pendingRequest;
        freshDriver.AddRoutine(kLoadRoutine, [delta, request](GuestState& s, NativeA32Memory& m) {
            std::uint8_t count = 0;
            m.Read8(s.r[0], &count);
            m.Write16(s.r[0] + 4 + 128 * count, static_cast<std::uint16_t>(s.r[1]));
            m.Write32(s.r[0] + 4 + 128 * count + 12, request);
            m.Write8(s.r[0], static_cast<std::uint8_t>(count + 1));
            s.r[0] = count + delta;
        });
        EXPECT_EQ(freshDriver.Run(&BankCallback, &freshBank, 0x33AB24, g).declinedPc, 0x33AB54u);
        EXPECT_EQ(g.r[0], 0u);
        EXPECT_EQ(freshDriver.Visits().size(), row.routineCalls);
        EXPECT_EQ(freshBank.Stats().loadFailures, 1u);
        EXPECT_EQ(freshBank.Stats().loads, 0u);
        EXPECT_FALSE(freshBank.Pending());
    }
}

TEST_F(ObjectBank, TheSweepFreesOnlyFromTheTop) {
    MapRegion();
    image.Write8(kRegion, 3);
    // Before the ageing pass: entry 1 is used by an actor, so it goes back to 1; the others age by one.
    PutExtra(0, 10, 0xA000, 4);
    PutExtra(1, 11, 0xA100, 3);
    PutExtra(2, 12, 0xA200, 6);
    image.Write32(ExtraEntry(2) + 8, 1);  // its load state is released first
    image.Write8(kRegion + 0xA18, 1);
    image.Write32(kRegion + 0xA1C, play);
    const std::uint32_t actor = image.BuildActor({});
    image.Write8(actor + 0x1E, 20);
    image.PushActor(play, 3, actor);
    // The frame of the function that holds the sweep site: r4-r11 and its return address.
    for (std::uint32_t i = 0; i < 8; ++i) {
        image.Write32(kStack + 532 + 4 * i, 0x400 + i);
    }
    image.Write32(kStack + 564, GuestRoutineDriver::kSentinelReturn);
    guest.r[8] = play + 0x3A58;
    guest.r[3] = 0x33;
    driver.AddRoutine(kReleaseRoutine);
    driver.AddRoutine(kFreeRoutine);

    const GuestRoutineDriver::Outcome outcome = Run(0x2E4FC8);
    EXPECT_TRUE(outcome.returned);
    const std::vector<Visit> expected = {{kReleaseRoutine, {ExtraEntry(2) + 16, 0, 0, 0x33}, 0x2E4FC8, false},
                                         {kFreeRoutine, {0xA200, 0, 0, 0x33}, 0x2E4FC8, false}};
    EXPECT_EQ(driver.Visits(), expected);
    EXPECT_EQ(Byte(kRegion), 2u);
    EXPECT_EQ(Byte(kRegion + 0xA04), 5u);
    EXPECT_EQ(Byte(kRegion + 0xA05), 1u);
    EXPECT_EQ(Byte(kRegion + 0xA06), 0u);
    EXPECT_EQ(image.Read32(ExtraEntry(2)) & 0xFFFF, 0u);
    EXPECT_EQ(Byte(kRegion + 0xA18), 1u);  // entry 0 is still ageing
    for (std::uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(guest.r[4 + i], 0x400 + i);
    }
    EXPECT_EQ(guest.r[13], kStack + 568);
    EXPECT_EQ(guest.r[3], 0x33u);
    EXPECT_EQ(bank.Stats().sweeps, 1u);
    EXPECT_EQ(bank.Stats().frees, 1u);
    EXPECT_FALSE(bank.Pending());
}

TEST_F(ObjectBank, ACyclicActorListEndsTheSweep) {
    MapRegion();
    image.Write8(kRegion, 1);
    PutExtra(0, 10, 0xA000, 4);
    image.Write8(kRegion + 0xA18, 1);
    image.Write32(kRegion + 0xA1C, play);
    const std::uint32_t actor = image.BuildActor({});
    image.PushActor(play, 0, actor);
    image.Write32(actor + 0x130, actor);
    guest.r[8] = play + 0x3A58;
    EXPECT_EQ(ThrownText([&] { Call(0x2E4FC8); }), "object bank actor list is cyclic");
}

TEST_F(ObjectBank, TeardownCancelsLoadingEntriesThenFreesTheExtension) {
    MapRegion();
    image.Write8(kRegion, 1);
    PutExtra(0, 10, 0xA000, 0);
    const std::uint32_t loading = play + 0x3A5C + 128 * 3;
    image.Write16(loading, 0x8005);  // negative: a load in progress
    image.Write32(loading + 4, 0x2222);
    image.Write32(loading + 12, 0x1111);
    guest.r[5] = play;
    driver.AddRoutine(kCancelRoutine);
    driver.AddRoutine(kFreeRoutine);
    driver.AddRoutine(kTeardownContinuation);

    const GuestRoutineDriver::Outcome outcome = Run(0x44E778);
    EXPECT_EQ(outcome.declinedPc, 0x44E784u);
    const std::vector<Visit> expected = {
        {kCancelRoutine, {0x1111, 0, 0, 0}, 0x44E778, false},
        {kFreeRoutine, {0x2222, 0, 0, 0}, 0x44E778, false},
        {kFreeRoutine, {0xA000, 0, 0, 0}, 0x44E778, false},
        {kTeardownContinuation, {0, 0, 0, 0}, 0x44E784, false},
    };
    ASSERT_EQ(driver.Visits().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(driver.Visits()[i].pc, expected[i].pc);
        EXPECT_EQ(driver.Visits()[i].lr, expected[i].lr);
        if (i < 3) {
            EXPECT_EQ(driver.Visits()[i].args[0], expected[i].args[0]);
        }
    }
    EXPECT_EQ(image.Read32(loading) & 0xFFFF, 0u);
    EXPECT_EQ(image.Read32(loading + 4), 0u);
    EXPECT_EQ(image.Read32(loading + 12), 0u);
    EXPECT_EQ(image.Read32(kRegion), 0u);
    EXPECT_EQ(bank.Stats().loadingCancels, 1u);
    EXPECT_EQ(bank.Stats().frees, 1u);
    EXPECT_FALSE(bank.Pending());
}

TEST_F(ObjectBank, AReEntryByAnotherCallerIsABrokenInvariant) {
    MapRegion();
    image.Write8(kRegion, 1);
    PutExtra(0, 10, 0xA000, 0);
    guest.r[5] = 0;
    for (const bool moveStack : {true, false}) {
        SCOPED_TRACE(moveStack ? "another stack" : "another thread");
        bank.Reset();
        guest.r[13] = kStack;
        guest.thread_pointer = kThread;
        ASSERT_TRUE(Call(0x44E778));  // free-all: calls the free routine
        ASSERT_EQ(guest.r[15], kFreeRoutine);
        if (moveStack) {
            guest.r[13] += 4;
        } else {
            guest.thread_pointer += 4;
        }
        EXPECT_EQ(ThrownText([&] { Call(0x44E778); }), "object bank re-entry caller does not match");
    }
    bank.Reset();
    guest.r[13] = 16;
    EXPECT_EQ(ThrownText([&] { Call(0x44E778); }), "object bank native call has no caller stack");
}

TEST_F(ObjectBank, RoomChangesQueueReleasesUpToNineteenAndAlwaysDetachTheObject) {
    std::string error;
    ASSERT_TRUE(bank.EnsureReleaseQueue(&error)) << error;
    image.Write16(play + 0x43DC, 19);
    const std::uint32_t entry = image.Allocate(128);
    for (const std::uint8_t queued : {std::uint8_t{2}, std::uint8_t{19}}) {
        SCOPED_TRACE(queued);
        image.Write8(kQueue, queued);
        image.Write32(entry + 4, 0x55);
        image.Write32(entry + 8, 0x66);
        image.Write32(entry + 16 + 24, 0x7777);
        image.Write16(play + 0x43DE, 0);
        guest.r[4] = entry;
        guest.r[9] = play;
        ASSERT_TRUE(Call(0x3A75F0));
        EXPECT_EQ(guest.r[15], 0x3A763Cu);
        EXPECT_EQ(result.detail, 0x3A75F0u);
        EXPECT_EQ(Byte(kQueue), queued == 19 ? 19 : queued + 1);
        EXPECT_EQ(image.Read32(entry + 4), 0u);
        EXPECT_EQ(image.Read32(entry + 8), 0u);
        EXPECT_EQ(image.Read32(play + 0x43DE) & 0xFFFF, 1u);
    }
    EXPECT_EQ(image.Read32(kQueue + 0x10 + 112 * 2 + 24), 0x7777u);  // the record copied at +16
    EXPECT_EQ(bank.Stats().deferredQueued, 1u);
    // Below nineteen native objects the game releases the room object itself.
    image.Write16(play + 0x43DC, 18);
    EXPECT_FALSE(Call(0x3A75F0));
}

TEST_F(ObjectBank, QueuedReleasesRunRecordByRecordAndEndAtTheHookPc) {
    std::string error;
    ASSERT_TRUE(bank.EnsureReleaseQueue(&error)) << error;
    image.Write8(kQueue, 2);
    image.Write32(kQueue + 0x10 + 24, 0xB000);
    image.Write32(kQueue + 0x10 + 112 + 24, 0xB100);
    driver.AddRoutine(kReleaseRoutine);
    driver.AddRoutine(kFreeRoutine);
    guest.r[7] = 0x77;

    const GuestRoutineDriver::Outcome outcome = Run(0x452430);
    EXPECT_EQ(outcome.declinedPc, 0x452430u);
    std::vector<std::uint32_t> calls;
    for (const Visit& visit : driver.Visits()) {
        calls.push_back(visit.pc);
        calls.push_back(visit.args[0]);
    }
    const std::vector<std::uint32_t> expected = {kReleaseRoutine, kQueue + 0x10,       kFreeRoutine, 0xB000,
                                                 kReleaseRoutine, kQueue + 0x10 + 112, kFreeRoutine, 0xB100};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(Byte(kQueue), 0u);
    EXPECT_EQ(guest.r[13], kStack);
    EXPECT_EQ(guest.r[7], 0x77u);
    EXPECT_EQ(bank.Stats().deferredReleases, 2u);
    EXPECT_FALSE(bank.Pending());
}

TEST_F(ObjectBank, LoadedQueriesAnswerForBothBanks) {
    MapRegion();
    image.Write8(kRegion, 1);
    PutExtra(0, -7, 0, 0);
    const std::uint32_t context = play + 0x3A58;
    image.Write16(context + 4 + 128 * 2, 9);
    struct Row {
        const char* name;
        std::uint32_t pc;
        std::int8_t slot;
        std::uint32_t loaded;
    };
    const Row rows[] = {
        {"a loaded native entry", 0x373074, 2, 1},
        {"a loading extension entry", 0x373074, 19, 0},
        {"an empty native entry", 0x373074, 3, 0},
        {"no entry", 0x373074, 40, 0},
        {"a loaded native entry, actor form", 0x4849F0, 2, 1},
        {"a loading extension entry, actor form", 0x4849F0, 19, 0},
        {"an empty native entry, actor form", 0x4849F0, 3, 1},
        {"a negative slot, actor form", 0x4849F0, -1, 0},
    };
    const std::uint32_t actor = image.BuildActor({});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        guest.r[14] = 0x123450;
        if (row.pc == 0x373074) {
            guest.r[0] = context;
            guest.r[1] = static_cast<std::uint32_t>(row.slot);
        } else {
            guest.r[7] = context;
            guest.r[4] = actor;
            image.Write8(actor + 0x1E, static_cast<std::uint8_t>(row.slot));
        }
        ASSERT_TRUE(Call(row.pc));
        EXPECT_EQ(guest.r[0], row.loaded);
        EXPECT_EQ(guest.r[15], row.pc == 0x373074 ? 0x123450u : 0x4849FCu);
        if (row.pc == 0x4849F0) {
            EXPECT_EQ(guest.r[1], static_cast<std::uint32_t>(static_cast<std::int32_t>(row.slot)));
        }
    }
}

TEST_F(ObjectBank, TheLoadRoutinesCapacityAndFailedAllocationAreAnsweredForEitherBank) {
    MapRegion();
    const std::uint32_t nativeContext = play + 0x3A58;
    struct Row {
        const char* name;
        std::uint32_t context;
        std::uint8_t count;
        bool runs;
    };
    const Row rows[] = {
        {"a native context with room", nativeContext, 18, true},
        {"a full native context", nativeContext, 19, false},
        {"the extension with room", kRegion, 19, true},
        {"a full extension", kRegion, 20, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        image.Write8(row.context, row.count);
        guest.r[0] = row.context;
        guest.r[14] = 0x200000;
        EXPECT_EQ(Call(0x32E21C), !row.runs);
        if (!row.runs) {
            EXPECT_EQ(guest.r[0], 0xFFFFFFFFu);
            EXPECT_EQ(guest.r[15], 0x200000u);
        }
    }

    // An allocation that failed for extension entry 2: the entry is cleared and the routine returns -1.
    image.Write8(kRegion, 2);
    PutExtra(2, -40, 0, 0);
    image.Write32(ExtraEntry(2) + 8, 0x99);
    const std::uint32_t sp = kStack - 0x400;
    for (std::uint32_t i = 0; i < 5; ++i) {
        image.Write32(sp + 528 + 4 * i, 0x500 + i);
    }
    image.Write32(sp + 548, 0x2468AC);
    guest.r[0] = 0;
    guest.r[4] = kRegion;
    guest.r[9] = 0x99;
    guest.r[13] = sp;
    guest.cpsr = 0x80000010;
    ASSERT_TRUE(Call(0x32E274));
    EXPECT_EQ(image.Read32(ExtraEntry(2)) & 0xFFFF, 0u);
    EXPECT_EQ(image.Read32(ExtraEntry(2) + 8), 0u);
    EXPECT_EQ(guest.r[0], 0xFFFFFFFFu);
    EXPECT_EQ(guest.r[1], kRegion + 128 * 2);
    EXPECT_EQ(guest.r[2], 0u);
    for (std::uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(guest.r[4 + i], 0x500 + i);
    }
    EXPECT_EQ(guest.r[9], 0x99u);
    EXPECT_EQ(guest.r[13], sp + 552);
    EXPECT_EQ(guest.r[15], 0x2468ACu);
    EXPECT_EQ(guest.cpsr, 0x60000010u);
    guest.r[0] = 0x1234;  // the allocation succeeded: the routine goes on
    EXPECT_FALSE(Call(0x32E274));
    guest.r[0] = 0;
    guest.r[4] = kRegion;
    image.Write8(kRegion, 20);
    EXPECT_EQ(ThrownText([&] { Call(0x32E274); }), "object bank failed allocation index is invalid");
}

TEST_F(ObjectBank, ARoomPassAgesTheEntriesAboveTheMarkAndEndsWithTheMarkAtTheCount) {
    MapRegion();
    image.Write8(kRegion, 3);
    image.Write8(kRegion + 1, 1);
    PutExtra(0, 10, 0xA000, 0);
    PutExtra(1, 11, 0xA100, 0);
    PutExtra(2, 0, 0, 0);
    const std::uint32_t room = image.Allocate(8);
    image.Write8(room + 1, 4);
    image.Write32(kStack + 24, room);
    image.Write32(kStack + 4, 4);
    guest.r[9] = play;
    ASSERT_TRUE(Call(0x3A7698));
    EXPECT_EQ(Byte(kRegion + 0xA04), 0u);  // below the mark
    EXPECT_EQ(Byte(kRegion + 0xA05), 1u);
    EXPECT_EQ(Byte(kRegion + 0xA06), 0u);  // free
    EXPECT_EQ(Byte(kRegion + 0xA18), 1u);
    EXPECT_EQ(image.Read32(kRegion + 0xA1C), play);
    EXPECT_EQ(bank.Stats().roomMarks, 1u);
    EXPECT_EQ(guest.r[15], 0x3A7700u);  // 4 > 4 fails
    image.Write8(room + 1, 5);
    ASSERT_TRUE(Call(0x3A7698));
    EXPECT_EQ(guest.r[15], 0x3A76ACu);

    // The end of the pass: with room state 1 the mark moves up to the count.
    image.Write8(play + 0x101, 1);
    const std::uint32_t context = image.Allocate(0x1000);
    for (std::uint32_t i = 0; i < 8; ++i) {
        image.Write32(kStack + 28 + 4 * i, 0x700 + i);
    }
    image.Write32(kStack + 60, 0x13579B);
    guest.r[8] = context;
    guest.r[10] = 0x1FE;
    guest.r[12] = 0xC;
    ASSERT_TRUE(Call(0x3A7700));
    EXPECT_EQ(Byte(kRegion + 1), 3u);
    EXPECT_EQ(Byte(context + 0xA58), 0xFEu);
    EXPECT_EQ(guest.r[0], 1u);
    for (std::uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(guest.r[4 + i], 0x700 + i);
    }
    EXPECT_EQ(guest.r[12], 0xCu);
    EXPECT_EQ(guest.r[13], kStack + 64);
    EXPECT_EQ(guest.r[15], 0x13579Bu);
}

TEST_F(ObjectBank, TheRegionsSurviveAGuestMemoryRoundTripAndResetDropsOnlyTheHostState) {
    MapRegion();
    std::string error;
    ASSERT_TRUE(bank.EnsureReleaseQueue(&error)) << error;
    image.Write8(kRegion, 1);
    PutExtra(0, 10, 0xA000, 3);
    image.Write8(kQueue, 1);
    ASSERT_TRUE(Call(0x44E778));  // free-all in flight
    ASSERT_TRUE(bank.Pending());

    GuestImageBuilder restored(GuestImageBuilder::Regions{false, false, false, false});
    ASSERT_TRUE(restored.Memory().RestoreState(image.Memory().CaptureState(), &error)) << error;
    ObjectBankExtension after(restored.Memory());
    EXPECT_TRUE(after.HasRegion());
    EXPECT_TRUE(after.HasReleaseQueue());
    EXPECT_EQ(after.Count().count, 1u);
    EXPECT_EQ(after.QueuedReleases(), 1u);

    bank.Reset();
    EXPECT_FALSE(bank.Pending());
    EXPECT_EQ(bank.Stats().nativeCalls, 0u);
    EXPECT_EQ(bank.Caller().r[15], 0u);
    EXPECT_TRUE(bank.ExtendedDrawDistance());
}

}  // namespace
