// "APT:U": the lock, the two events, the single wakeup parameter and the applet utility queries, with
// their exact replies.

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
using services_harness::kScratchAddress;
using services_harness::ServicesHarness;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::StartsWith;

// Sends raw command words to an "APT:U" session and checks four things: the action returned, the
// reply words, the last logged service event and the guest memory touched. The fixture opens the
// session before each test, and its helpers place descriptors, fill patterns and handles in
// separate parts of the scratch area. Initialize makes a wakeup pending and ReceiveParameter takes
// it, so the order of those two calls decides what is served. Refused requests must fault, be
// logged as unhandled where that is checked, and leave the caller's buffer as it was.
constexpr std::uint32_t kApplicationId = 0x300;
// The offsets keep the buffers apart from each other and from the start of the scratch area, where
// ConnectSrv writes the port name.
constexpr std::uint32_t kParameterBuffer = kScratchAddress + 0x600;
constexpr std::uint32_t kInputBuffer = kScratchAddress + 0x700;
constexpr std::uint32_t kOutputBuffer = kScratchAddress + 0x780;
constexpr std::uint32_t kHandleArray = kScratchAddress + 0x7C0;

// The size starts at bit 14, the buffer index sits in bits 10 to 13 and the low bits hold 2.
// StaticDescriptor(0x20, 0) is 0x00080002 and StaticDescriptor(1, 1) is 0x00004402.
constexpr std::uint32_t StaticDescriptor(std::uint32_t size, std::uint32_t index) {
    return (size << 14) | (index << 10) | 2;
}

// Needs a log that is not empty, so call it after a request. Fetch it again after each request,
// because the newest entry changes.
const NativeA32DmrSvcEvent& LastEvent(ServicesHarness& harness) {
    return harness.Services().SvcEvents().back();
}

// Both parts matter: a fault with some other error does not count as a refusal, so an unrelated
// failure cannot pass for one.
bool Unserved(const NativeA32HostResult& result) {
    return result.Action() == NativeA32HostAction::Fault && result.error.starts_with("KESTROWE_HOST_REQUEST_UNSERVED");
}

// GoogleTest builds a new fixture for each test, so each one starts with its own process and
// services and with no Initialize sent.
class AptServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::uint32_t srv = harness.ConnectSrv();
        apt = harness.GetServiceHandle(srv, "APT:U", 5);
    }

    // The calling thread's static buffer slot 0.
    void SetStaticBuffer(std::uint32_t descriptor, std::uint32_t address) {
        // The slot is a descriptor word followed by an address word. A failed ASSERT here leaves
        // only this helper; the calling test is marked failed but runs on.
        const std::uint32_t slot = harness.State().thread_pointer + 0x180;
        ASSERT_TRUE(harness.Memory().Write32(slot, descriptor));
        ASSERT_TRUE(harness.Memory().Write32(slot + 4, address));
    }

    void Fill(std::uint32_t address, std::size_t size, std::uint8_t value) {
        ASSERT_TRUE(harness.Memory().Fill(address, size, value));
    }

    // Returns a value, so it can only use EXPECT; a failed read marks the test failed and the
    // vector is still returned.
    std::vector<std::uint8_t> Bytes(std::uint32_t address, std::size_t size) {
        std::vector<std::uint8_t> bytes(size);
        EXPECT_TRUE(harness.Memory().ReadBytes(address, bytes));
        return bytes;
    }

    NativeA32HostResult Initialize(std::uint32_t application_id = kApplicationId) {
        return harness.Request(apt, {0x00020080, application_id, 0x1});
    }

    NativeA32HostResult ReceiveParameter(std::uint32_t application_id, std::uint32_t size) {
        return harness.Request(apt, {0x000D0080, application_id, size});
    }

    // Waits on an array of one handle, so the index a satisfied wait reports in r1 can only be 0.
    NativeA32HostResult WaitAny(std::uint32_t handle) {
        harness.Memory().Write32(kHandleArray, handle);
        return harness.Svc(0x25, {0, kHandleArray, 1, 0});
    }

    ServicesHarness harness;
    std::uint32_t apt = 0;
};

TEST_F(AptServiceTest, GetLockHandleGivesNewHandlesToOneFreeMutex) {
    ASSERT_EQ(harness.Request(apt, {0x00010040, 0x20}).Action(), NativeA32HostAction::Continue);
    // Copied out at once, because the second request reuses the same command buffer.
    const std::vector<std::uint32_t> first = harness.CommandBuffer(6);
    EXPECT_EQ(harness.State().r[0], 0u);
    EXPECT_EQ(LastEvent(harness).name, "SendSyncRequest:APT:U:GetLockHandle");
    EXPECT_EQ(LastEvent(harness).detail, 0x00010040u);
    EXPECT_TRUE(LastEvent(harness).handled);
    ASSERT_EQ(harness.Request(apt, {0x00010040, 0x7}).Action(), NativeA32HostAction::Continue);
    const std::vector<std::uint32_t> second = harness.CommandBuffer(6);
    // Word 5 is compared with itself, which fixes the reply length while leaving the handle value
    // open. Word 2 must echo the value sent, 0x20 here and 0x7 below.
    EXPECT_THAT(first, ElementsAre(0x000100C2, 0, 0x20, 0, 0, first[5]));
    EXPECT_THAT(second, ElementsAre(0x000100C2, 0, 0x7, 0, 0, second[5]));
    EXPECT_NE(first[5], second[5]);

    const auto* a = harness.Services().LookupHandle(first[5]);
    const auto* b = harness.Services().LookupHandle(second[5]);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Different handle values must lead to the same object, so a lock taken through one is seen
    // through the other.
    EXPECT_EQ(a->object, b->object);
    EXPECT_EQ(a->object->type, "mutex:apt_lock");
    // One available count and no owner mean that handing out the handle does not take the lock.
    EXPECT_EQ(a->object->available_count, 1);
    EXPECT_FALSE(a->object->owner_thread_id.has_value());
}

TEST_F(AptServiceTest, InitializeHandsOutTheEventsAndOneWakeupParameter) {
    ASSERT_EQ(Initialize().Action(), NativeA32HostAction::Continue);
    const std::vector<std::uint32_t> reply = harness.CommandBuffer(5);
    // The two event handles are free to take any value here; their types are checked below.
    EXPECT_THAT(reply, ElementsAre(0x00020043, 0, 0x04000000, reply[3], reply[4]));
    EXPECT_EQ(LastEvent(harness).name, "SendSyncRequest:APT:U:Initialize");
    EXPECT_EQ(LastEvent(harness).detail, kApplicationId);
    const std::uint32_t notification = reply[3];
    const std::uint32_t parameter = reply[4];
    EXPECT_EQ(harness.Services().LookupHandleType(notification), std::optional<std::string>("event:apt_notification"));
    EXPECT_EQ(harness.Services().LookupHandleType(parameter), std::optional<std::string>("event:apt_parameter"));

    // The first wait for a parameter returns at once and consumes the signal; nothing signals the
    // notification event.
    ASSERT_EQ(WaitAny(parameter).Action(), NativeA32HostAction::Continue);
    // r1 held kHandleArray when the call was made, so a 0 here was written by the wait.
    EXPECT_EQ(harness.State().r[1], 0u);
    harness.Services().WakeSynchronizationWaiters();
    // The harness only passes the Wait action back, so the test can go on sending requests as the
    // same thread.
    EXPECT_EQ(WaitAny(notification).Action(), NativeA32HostAction::Wait);

    // The wakeup parameter: command 1, no sender, no handle, a zero-filled buffer of the asked size.
    Fill(kParameterBuffer, 0x40, 0xAA);
    // The slot announces 0x1000 bytes, far more than the 0x20 asked for below, so the byte check
    // can tell the asked size from the capacity.
    SetStaticBuffer(StaticDescriptor(0x1000, 0), kParameterBuffer);
    ASSERT_EQ(ReceiveParameter(kApplicationId, 0x20).Action(), NativeA32HostAction::Continue);
    // The asked size shows up only in the descriptor of word 7, 0x00080002; word 4 stays 0.
    EXPECT_THAT(harness.CommandBuffer(9),
                ElementsAre(0x000D0104, 0, 0, 1, 0, 0x10, 0, StaticDescriptor(0x20, 0), kParameterBuffer));
    EXPECT_EQ(LastEvent(harness).name, "SendSyncRequest:APT:U:ReceiveParameter:Wakeup");
    EXPECT_EQ(LastEvent(harness).detail, 0x000D0080u);
    // The first 0x20 bytes must turn from 0xAA to zero and the next 0x20 must not change, which
    // catches both a short and an overlong write.
    std::vector<std::uint8_t> expected(0x40, 0xAA);
    std::fill(expected.begin(), expected.begin() + 0x20, 0);
    EXPECT_THAT(Bytes(kParameterBuffer, 0x40), ElementsAreArray(expected));

    // Exactly one per Initialize.
    EXPECT_TRUE(Unserved(ReceiveParameter(kApplicationId, 0x20)));
    // The refused call is logged under the same name as the served one, so only the handled flag
    // tells them apart.
    EXPECT_EQ(LastEvent(harness).name, "SendSyncRequest:APT:U:ReceiveParameter:Wakeup");
    EXPECT_FALSE(LastEvent(harness).handled);

    // A second Initialize reuses the same events and brings one more wakeup.
    ASSERT_EQ(Initialize().Action(), NativeA32HostAction::Continue);
    // The objects are compared, not the handle values, since a second Initialize may hand out a
    // new handle to the same event.
    const auto* again = harness.Services().LookupHandle(harness.CommandBuffer(5)[4]);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->object, harness.Services().LookupHandle(parameter)->object);
    // A size of 0 is accepted too. Being served at all shows that a wakeup is pending again after
    // the earlier one was used up.
    EXPECT_EQ(ReceiveParameter(kApplicationId, 0).Action(), NativeA32HostAction::Continue);
}

TEST_F(AptServiceTest, ReceiveParameterRefusals) {
    struct Case {
        const char* what;
        bool initialize;
        std::uint32_t application_id;
        std::uint32_t size;
        std::uint32_t descriptor;
    };
    // Each row breaks one condition and keeps the others valid. The 0x1001 row, for example, has a
    // 0x2000-byte static buffer, so only the size limit can refuse it, and 0x1F is one byte short
    // of the 0x20 asked for.
    const std::vector<Case> cases = {
        {"before Initialize", false, kApplicationId, 0x20, StaticDescriptor(0x1000, 0)},
        {"another application id", true, kApplicationId + 1, 0x20, StaticDescriptor(0x1000, 0)},
        {"a buffer above 4096 bytes", true, kApplicationId, 0x1001, StaticDescriptor(0x2000, 0)},
        {"not a static buffer", true, kApplicationId, 0x20, (0x1000u << 14) | 0xA},
        {"a static buffer too small", true, kApplicationId, 0x20, StaticDescriptor(0x1F, 0)},
    };
    for (const Case& c : cases) {
        // A pending wakeup would carry over from one row to the next, so each row gets its own
        // harness and session instead of the fixture's.
        ServicesHarness fresh;
        const std::uint32_t session = fresh.GetServiceHandle(fresh.ConnectSrv(), "APT:U", 5);
        if (c.initialize) {
            ASSERT_EQ(fresh.Request(session, {0x00020080, kApplicationId, 0}).Action(), NativeA32HostAction::Continue);
        }
        const std::uint32_t slot = fresh.State().thread_pointer + 0x180;
        fresh.Memory().Write32(slot, c.descriptor);
        fresh.Memory().Write32(slot + 4, kParameterBuffer);
        // Four marker bytes are enough here: a served request would have zeroed them, so the word
        // read back must still be 0xAAAAAAAA.
        fresh.Memory().Fill(kParameterBuffer, 4, 0xAA);
        EXPECT_TRUE(Unserved(fresh.Request(session, {0x000D0080, c.application_id, c.size}))) << c.what;
        EXPECT_EQ(fresh.Services().SvcEvents().back().name, "SendSyncRequest:APT:U:ReceiveParameter:Wakeup");
        std::uint32_t word = 0;
        fresh.Memory().Read32(kParameterBuffer, &word);
        EXPECT_EQ(word, 0xAAAAAAAAu) << c.what;
        if (c.initialize && c.application_id == kApplicationId + 1) {
            // The refusal leaves the wakeup pending for the right application.
            EXPECT_EQ(fresh.Request(session, {0x000D0080, kApplicationId, 0x20}).Action(),
                      NativeA32HostAction::Continue);
        }
    }
}

TEST_F(AptServiceTest, EnableAndNotifyToWait) {
    ASSERT_EQ(harness.Request(apt, {0x00030040, 0x1}).Action(), NativeA32HostAction::Continue);
    // The reply header equals the request header, so the proof of an answer is word 1, which went
    // in as 1 and must come back as 0. The NotifyToWait check below works the same way with the
    // application id.
    EXPECT_THAT(harness.CommandBuffer(2), ElementsAre(0x00030040, 0));
    EXPECT_EQ(LastEvent(harness).name, "SendSyncRequest:APT:U:Enable");
    ASSERT_EQ(harness.Request(apt, {0x00430040, kApplicationId}).Action(), NativeA32HostAction::Continue);
    EXPECT_THAT(harness.CommandBuffer(2), ElementsAre(0x00430040, 0));
    EXPECT_EQ(LastEvent(harness).name, "SendSyncRequest:APT:U:NotifyToWait");
    EXPECT_EQ(LastEvent(harness).detail, 0x00430040u);

    // A command that is not known is logged under the bare service name, with no command suffix.
    EXPECT_TRUE(Unserved(harness.Request(apt, {0x00040000})));
    EXPECT_EQ(LastEvent(harness).name, "SendSyncRequest:APT:U");
}

TEST_F(AptServiceTest, AppletUtilityQueries) {
    struct Case {
        std::uint32_t command;
        std::uint32_t input_size;
        std::uint32_t input;
        const char* name;
        std::uint32_t detail;
    };
    // The first event name carries its input in decimal: 0x12345 is 74565. The second row sends
    // one byte of 0xFFFFFF01, so the detail must be 1; reading the whole word would give a
    // different value.
    const std::vector<Case> cases = {
        {7, 4, 0x00012345, "SendSyncRequest:APT:U:AppletUtility:command=7:input=4:output=1:UnlockTransition:74565",
         0x12345},
        {4, 1, 0xFFFFFF01, "SendSyncRequest:APT:U:AppletUtility:command=4:input=1:output=1:SleepIfShellClosed:open", 1},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(harness.Memory().Write32(kInputBuffer, c.input));
        Fill(kOutputBuffer, 4, 0xAA);
        // The output goes through static buffer slot 0, while the input buffer is described in the
        // command words themselves with index 1.
        SetStaticBuffer(StaticDescriptor(0x10, 0), kOutputBuffer);
        ASSERT_EQ(
            harness
                .Request(apt, {0x004B00C2, c.command, c.input_size, 1, StaticDescriptor(c.input_size, 1), kInputBuffer})
                .Action(),
            NativeA32HostAction::Continue)
            << c.name;
        // The returned descriptor gives the one byte written, 0x00004002, and not the 0x10 bytes
        // the slot offers.
        EXPECT_THAT(harness.CommandBuffer(5), ElementsAre(0x004B0082, 0, 0, StaticDescriptor(1, 0), kOutputBuffer));
        EXPECT_EQ(LastEvent(harness).name, c.name);
        EXPECT_EQ(LastEvent(harness).detail, c.detail);
        // Only the first byte may change; the other three prove that the output size of 1 was
        // kept.
        EXPECT_THAT(Bytes(kOutputBuffer, 4), ElementsAre(0, 0xAA, 0xAA, 0xAA));
    }
}

TEST_F(AptServiceTest, AppletUtilityRefusalsStillNameTheQuery) {
    struct Case {
        std::uint32_t command;
        std::uint32_t input_size;
        std::uint32_t output_size;
        std::uint32_t input_descriptor;
        std::uint32_t output_descriptor;
    };
    // As above, a row spoils one thing only. In the second row the descriptor offers 4 bytes, so
    // the refusal can come only from the input size of 1.
    const std::vector<Case> cases = {
        {4, 1, 2, StaticDescriptor(1, 1), StaticDescriptor(0x10, 0)},         // output size 2
        {7, 1, 1, StaticDescriptor(4, 1), StaticDescriptor(0x10, 0)},         // command 7 takes 4 bytes
        {5, 1, 1, StaticDescriptor(1, 1), StaticDescriptor(0x10, 0)},         // unknown command
        {4, 1, 1, StaticDescriptor(1, 0), StaticDescriptor(0x10, 0)},         // input in static buffer 0
        {4, 1, 1, StaticDescriptor(1, 1), StaticDescriptor(0x10, 1)},         // output in static buffer 1
        {7, 4, 1, StaticDescriptor(3, 1), StaticDescriptor(0x10, 0)},         // input buffer too small
        {4, 1, 1, StaticDescriptor(1, 1), StaticDescriptor(0, 0)},            // output buffer too small
        {4, 1, 1, (1u << 14) | (1u << 10) | 0xC, StaticDescriptor(0x10, 0)},  // not a static buffer
    };
    for (const Case& c : cases) {
        // The descriptor always goes into slot 0, even in the row where its own index field says
        // 1; that mismatch is what the row tests.
        SetStaticBuffer(c.output_descriptor, kOutputBuffer);
        Fill(kOutputBuffer, 4, 0xAA);
        // Built from the values sent, wrong ones included, and without the query name that served
        // requests append. The first row gives "command=4:input=1:output=2".
        const std::string name = "SendSyncRequest:APT:U:AppletUtility:command=" + std::to_string(c.command) +
                                 ":input=" + std::to_string(c.input_size) + ":output=" + std::to_string(c.output_size);
        EXPECT_TRUE(Unserved(harness.Request(
            apt, {0x004B00C2, c.command, c.input_size, c.output_size, c.input_descriptor, kInputBuffer})))
            << name;
        EXPECT_EQ(LastEvent(harness).name, name);
        EXPECT_FALSE(LastEvent(harness).handled);
        EXPECT_THAT(Bytes(kOutputBuffer, 4), ElementsAre(0xAA, 0xAA, 0xAA, 0xAA)) << name;
    }
    // An input that cannot be read.
    SetStaticBuffer(StaticDescriptor(0x10, 0), kOutputBuffer);
    // All the sizes and descriptors match a served command 4 request, so the input address 0x10 is
    // the only reason left to refuse.
    EXPECT_TRUE(Unserved(harness.Request(apt, {0x004B00C2, 4, 1, 1, StaticDescriptor(1, 1), 0x00000010})));
    EXPECT_EQ(LastEvent(harness).name, "SendSyncRequest:APT:U:AppletUtility:command=4:input=1:output=1");
}

}  // namespace
