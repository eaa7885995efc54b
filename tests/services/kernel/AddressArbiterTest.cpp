// ArbitrateAddress: the four waiting types with their comparisons and decrements, the signal that wakes
// waiters of one arbiter and address in priority order, and the unserved cases.

#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "tests/services/support/GuestThreadControl.h"
#include "tests/services/support/ServicesHarness.h"

namespace {

using namespace WexorNativeGame;
using services_harness::CreateGuestThread;
using services_harness::kReady;
using services_harness::kScratchAddress;
using services_harness::kWaiting;
using services_harness::ServicesHarness;
using services_harness::SvcAndBlock;
using ::testing::StartsWith;

// AddressArbiter event names spell this address out as 0x00103500, so moving the scratch base or
// this offset means changing the expected string too.
constexpr std::uint32_t kWord = kScratchAddress + 0x500;
// The word right after kWord, for a waiter that shares the arbiter but not the address.
constexpr std::uint32_t kOtherWord = kScratchAddress + 0x504;
constexpr std::uint32_t kCodeWord = 0x00100000;  // mapped, not writable

// Needs at least one recorded event, so call it only after a service call, and read the result
// before the next call adds another.
const NativeA32DmrSvcEvent& LastEvent(ServicesHarness& harness) {
    return harness.Services().SvcEvents().back();
}

// The new handle comes back in r1. EXPECT is used because ASSERT cannot return a value from a
// helper; after a failed call this still returns whatever r1 holds.
std::uint32_t CreateArbiter(ServicesHarness& harness) {
    EXPECT_EQ(harness.Svc(0x21).Action(), NativeA32HostAction::Continue);
    return harness.State().r[1];
}

// The argument order is arbiter, address, type, value. The signed value travels as its 32-bit
// pattern, so -1 is passed as 0xFFFFFFFF and the service has to read it as signed again.
NativeA32HostResult Arbitrate(ServicesHarness& harness, std::uint32_t arbiter, std::uint32_t address,
                              std::uint32_t type, std::int32_t value, std::uint32_t thread = 0) {
    return SvcAndBlock(harness, 0x22, {arbiter, address, type, static_cast<std::uint32_t>(value)}, thread);
}

// A failed read records a test failure and yields 0, so a mismatch reported right after one may
// only be a consequence of it.
std::uint32_t Word(ServicesHarness& harness, std::uint32_t address = kWord) {
    std::uint32_t value = 0;
    EXPECT_TRUE(harness.Memory().Read32(address, &value));
    return value;
}

// The manifest's maximum of address arbiters holds; closing one makes room for another.
TEST(AddressArbiterTest, CreationStopsAtTheResourceLimit) {
    ServicesHarness harness;
    const std::uint64_t limit = harness.Manifest().resource_limit_values[8];
    // With a limit of 0 the loop below would create nothing and arbiters.front() would read an
    // empty vector, so the test stops here.
    ASSERT_GT(limit, 0u);
    std::vector<std::uint32_t> arbiters;
    for (std::uint64_t i = 0; i < limit; ++i) {
        arbiters.push_back(CreateArbiter(harness));
    }
    // Unserved, like an event past its limit.
    const NativeA32HostResult refused = harness.Svc(0x21);
    // Past this limit the call faults, unlike a full handle table, which continues and reports a
    // result code in r0.
    EXPECT_EQ(refused.Action(), NativeA32HostAction::Fault);
    EXPECT_TRUE(refused.error.starts_with("KESTROWE_HOST_REQUEST_UNSERVED")) << refused.error;
    // Closing the oldest handle is enough: the slot it held under the limit is free at once, and
    // the next creation returns a non-zero handle.
    ASSERT_EQ(harness.Svc(0x23, {arbiters.front()}).Action(), NativeA32HostAction::Continue);
    EXPECT_NE(CreateArbiter(harness), 0u);
}

// Each row gets its own harness, so the waiter list starts empty and a count of 1 can only come
// from the call under test. Types 1 and 3 only compare, types 2 and 4 also decrement.
TEST(AddressArbiterTest, WaitTypesCompareSignedAndDecrementWhenAsked) {
    struct Case {
        std::uint32_t type;
        std::uint32_t word;
        std::int32_t value;
        bool waits;
        std::uint32_t word_after;
    };
    // The thread waits only if the word is strictly below the value, and the decrement happens
    // only if it waits. With type 2, word 5 and value 6, 5 < 6 holds, so the word becomes 4; with
    // value 5 the comparison fails and the word stays 5.
    const std::vector<Case> cases = {
        {1, 5, 6, true, 5},
        {1, 5, 5, false, 5},
        {2, 5, 6, true, 4},
        {2, 5, 5, false, 5},
        {3, 5, 6, true, 5},
        {4, 5, 6, true, 4},
        {4, 7, 7, false, 7},
        {1, 0xFFFFFFFF, 0, true, 0xFFFFFFFF},    // -1 < 0
        {2, 0x7FFFFFFF, -1, false, 0x7FFFFFFF},  // signed: the largest value is not below -1
        {2, 0x80000000, 0, true, 0x7FFFFFFF},    // the decrement wraps as the guest's arithmetic does
    };
    for (const Case& c : cases) {
        ServicesHarness harness;
        const std::uint32_t arbiter = CreateArbiter(harness);
        ASSERT_TRUE(harness.Memory().Write32(kWord, c.word));
        // A marker that is not a valid success code, so the later check for 0 proves that the call
        // wrote r0.
        harness.State().r[0] = 0xBAD;
        const NativeA32HostResult result = Arbitrate(harness, arbiter, kWord, c.type, c.value);
        const std::string what =
            "type " + std::to_string(c.type) + " word " + std::to_string(c.word) + " value " + std::to_string(c.value);
        EXPECT_EQ(result.Action(), c.waits ? NativeA32HostAction::Wait : NativeA32HostAction::Continue) << what;
        EXPECT_TRUE(LastEvent(harness).handled) << what;
        EXPECT_EQ(LastEvent(harness).detail, c.type) << what;
        EXPECT_EQ(Word(harness), c.word_after) << what;
        EXPECT_EQ(harness.Services().ArbiterWaiters().size(), c.waits ? 1u : 0u) << what;
        // Only a call that returns at once has its result checked here; for a waiter the recorded
        // address is checked instead, and its r0 is covered by the signal test.
        if (!c.waits) {
            EXPECT_EQ(harness.State().r[0], 0u) << what;
        } else {
            EXPECT_EQ(harness.Services().ArbiterWaiters()[0].address, kWord) << what;
        }
    }
}

// The type is printed unsigned and the value signed. Printed as signed, type 4000000000 would read
// -294967296 and the second expectation would fail.
TEST(AddressArbiterTest, EventNamesCarryAddressTypeAndSignedValue) {
    ServicesHarness harness;
    const std::uint32_t arbiter = CreateArbiter(harness);
    // Signalling with no waiters succeeds, so the event name can be checked without setting up any
    // threads.
    ASSERT_EQ(Arbitrate(harness, arbiter, kWord, 0, -1).Action(), NativeA32HostAction::Continue);
    EXPECT_EQ(LastEvent(harness).name, "ArbitrateAddress:address=0x00103500:type=0:value=-1");
    // The request is refused, yet its event still carries the full name with every argument.
    EXPECT_EQ(Arbitrate(harness, 0x7777, 0xFFFFFFFC, 4000000000u, 2147483647).Action(), NativeA32HostAction::Fault);
    EXPECT_EQ(LastEvent(harness).name, "ArbitrateAddress:address=0xfffffffc:type=4000000000:value=2147483647");
}

TEST(AddressArbiterTest, SignalWakesWaitersOfThisArbiterAndAddressByPriority) {
    ServicesHarness harness;
    const std::uint32_t arbiter = CreateArbiter(harness);
    const std::uint32_t other_arbiter = CreateArbiter(harness);
    ASSERT_TRUE(harness.Memory().Write32(kWord, 0));
    ASSERT_TRUE(harness.Memory().Write32(kOtherWord, 0));
    // A lower number is more urgent. The three are queued as low, high, middle, so the thread that
    // must wake first is neither the first nor the last to arrive.
    const std::uint32_t low = CreateGuestThread(harness, 0x30).id;
    const std::uint32_t high = CreateGuestThread(harness, 0x20).id;
    const std::uint32_t middle = CreateGuestThread(harness, 0x28).id;
    // These two have priority 0x18, more urgent than the three above, so a signal that ignored the
    // address or the arbiter would pick one of them first.
    const std::uint32_t elsewhere = CreateGuestThread(harness, 0x18).id;
    const std::uint32_t foreign = CreateGuestThread(harness, 0x18).id;
    for (const std::uint32_t thread : {low, high, middle}) {
        // Both words hold 0 and type 1 waits while the word is below the value, so 0 < 1 blocks
        // every thread here.
        ASSERT_EQ(Arbitrate(harness, arbiter, kWord, 1, 1, thread).Action(), NativeA32HostAction::Wait);
        // Set after the thread has blocked, so a 0 found later must have been written by the
        // wake-up.
        harness.State(thread).r[0] = 0xBAD;
    }
    ASSERT_EQ(Arbitrate(harness, arbiter, kOtherWord, 1, 1, elsewhere).Action(), NativeA32HostAction::Wait);
    ASSERT_EQ(Arbitrate(harness, other_arbiter, kWord, 1, 1, foreign).Action(), NativeA32HostAction::Wait);

    // A count of 0 wakes nobody and still succeeds.
    harness.State().r[0] = 0xBAD;
    ASSERT_EQ(Arbitrate(harness, arbiter, kWord, 0, 0).Action(), NativeA32HostAction::Continue);
    EXPECT_EQ(harness.State().r[0], 0u);
    // Three waiters on kWord plus one on the other address and one on the other arbiter.
    EXPECT_EQ(harness.Services().ArbiterWaiters().size(), 5u);

    // A count of 1 wakes the most urgent waiter, not the earliest.
    ASSERT_EQ(Arbitrate(harness, arbiter, kWord, 0, 1).Action(), NativeA32HostAction::Continue);
    EXPECT_EQ(harness.Process().ThreadStatus(high), kReady);
    EXPECT_EQ(harness.State(high).r[0], 0u);
    EXPECT_EQ(harness.Process().ThreadStatus(low), kWaiting);
    EXPECT_EQ(harness.Process().ThreadStatus(middle), kWaiting);

    // A negative count wakes all that are left on this arbiter and address, and no one else.
    ASSERT_EQ(Arbitrate(harness, arbiter, kWord, 0, -1).Action(), NativeA32HostAction::Continue);
    for (const std::uint32_t thread : {low, middle}) {
        EXPECT_EQ(harness.Process().ThreadStatus(thread), kReady) << thread;
        EXPECT_EQ(harness.State(thread).r[0], 0u) << thread;
    }
    EXPECT_EQ(harness.Process().ThreadStatus(elsewhere), kWaiting);
    EXPECT_EQ(harness.Process().ThreadStatus(foreign), kWaiting);
    // The waiters that were not signalled stay in the list in the order they arrived, elsewhere
    // before foreign.
    ASSERT_EQ(harness.Services().ArbiterWaiters().size(), 2u);
    EXPECT_EQ(harness.Services().ArbiterWaiters()[0].thread_id, elsewhere);
    EXPECT_EQ(harness.Services().ArbiterWaiters()[1].thread_id, foreign);
}

// A count larger than the number of waiters is not an error: 100 against two waiters wakes both
// and leaves the list empty.
TEST(AddressArbiterTest, ACountAboveTheWaitersWakesThemAllInPriorityOrder) {
    ServicesHarness harness;
    const std::uint32_t arbiter = CreateArbiter(harness);
    ASSERT_TRUE(harness.Memory().Write32(kWord, 0));
    const std::uint32_t first = CreateGuestThread(harness, 0x28).id;
    const std::uint32_t second = CreateGuestThread(harness, 0x28).id;
    ASSERT_EQ(Arbitrate(harness, arbiter, kWord, 1, 1, first).Action(), NativeA32HostAction::Wait);
    ASSERT_EQ(Arbitrate(harness, arbiter, kWord, 1, 1, second).Action(), NativeA32HostAction::Wait);
    ASSERT_EQ(Arbitrate(harness, arbiter, kWord, 0, 100).Action(), NativeA32HostAction::Continue);
    EXPECT_EQ(harness.Process().ThreadStatus(first), kReady);
    EXPECT_EQ(harness.Process().ThreadStatus(second), kReady);
    EXPECT_TRUE(harness.Services().ArbiterWaiters().empty());
}

TEST(AddressArbiterTest, UnservedArbitration) {
    struct Case {
        const char* what;
        // Selects a live handle of the wrong kind, so the refusal comes from the object's type and
        // not from an unknown handle.
        bool use_event_handle;
        std::uint32_t address;
        std::uint32_t type;
        std::int32_t value;
    };
    // The last row uses the largest signed value, so any word but 0x7FFFFFFF itself compares below
    // it and the decrement is really needed. With a small value the comparison could fail and the
    // write would never be tried.
    const std::vector<Case> cases = {
        {"not an arbiter", true, kWord, 1, 1},
        {"type above 4", false, kWord, 5, 1},
        {"unmapped address", false, 0x00000010, 1, 1},
        {"unmapped signal address", false, 0x00000010, 0, -1},
        {"decrement of a read-only word", false, kCodeWord, 2, 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        ServicesHarness harness;
        const std::uint32_t arbiter = CreateArbiter(harness);
        EXPECT_EQ(harness.Svc(0x17, {0, 0}).Action(), NativeA32HostAction::Continue);
        // Both creation calls return their handle in r1, so each must be saved before the next
        // call overwrites it.
        const std::uint32_t event = harness.State().r[1];
        // Compared again after the call, to show that a refused request leaves the read-only word
        // untouched.
        const std::uint32_t before = Word(harness, kCodeWord);
        const NativeA32HostResult result = harness.Svc(
            0x22, {c.use_event_handle ? event : arbiter, c.address, c.type, static_cast<std::uint32_t>(c.value)});
        EXPECT_EQ(result.Action(), NativeA32HostAction::Fault) << c.what;
        EXPECT_THAT(result.error, StartsWith("KESTROWE_HOST_REQUEST_UNSERVED svc=0x22")) << c.what;
        EXPECT_THAT(LastEvent(harness).name, StartsWith("ArbitrateAddress:address=0x")) << c.what;
        EXPECT_FALSE(LastEvent(harness).handled) << c.what;
        EXPECT_TRUE(harness.Services().ArbiterWaiters().empty()) << c.what;
        EXPECT_EQ(Word(harness, kCodeWord), before) << c.what;
    }
    // The read-only word only matters when it must be written: a plain wait on it is served.
    ServicesHarness harness;
    const std::uint32_t arbiter = CreateArbiter(harness);
    // Same word and value as the read-only row above, with type 1 in place of 2, so only the
    // decrement separates Wait from Fault.
    EXPECT_EQ(Arbitrate(harness, arbiter, kCodeWord, 1, 0x7FFFFFFF).Action(), NativeA32HostAction::Wait);
}

}  // namespace
