// The supervisor calls, the IPC request frame, the service manager and the unserved rule.

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "runtime/services/kernel/NativeA32DmrText.h"
#include "tests/services/support/ServicesHarness.h"

namespace {

using namespace WexorNativeGame;
using services_harness::kScratchAddress;
using services_harness::kSvcPc;
using services_harness::ServicesHarness;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Names take 4 bytes and values 8, so ten names fill 0x28 bytes from offset 0x100 and ten values
// fill 0x50 bytes from offset 0x200. The two ranges do not overlap.
constexpr std::uint32_t kNamesAddress = kScratchAddress + 0x100;
constexpr std::uint32_t kValuesAddress = kScratchAddress + 0x200;

// Looks at the action alone. A call that puts an error code in r0 and lets the guest go on still
// counts as served; a waiting or exiting call does not.
bool Served(const NativeA32HostResult& result) {
    return result.Action() == NativeA32HostAction::Continue;
}
// Needs both the fault action and the message prefix. A fault with an empty error, as call 0x7E
// gives without its callback, is therefore neither served nor unserved.
bool Unserved(const NativeA32HostResult& result) {
    return result.Action() == NativeA32HostAction::Fault && result.error.starts_with("KESTROWE_HOST_REQUEST_UNSERVED");
}

// Needs at least one recorded call. The reference points into the history, so read it before
// making another call, which appends an event and may move the storage.
const NativeA32DmrSvcEvent& LastEvent(ServicesHarness& harness) {
    return harness.Services().SvcEvents().back();
}

// Reads ten resource types through two supervisor calls: 0x38 opens the limit handle, then 0x3A
// returns the current use or 0x39 the limits. Element i belongs to resource type i. The helper
// itself overwrites registers and adds two events, so a test must take what it needs from r1 or
// LastEvent before calling it.
std::array<std::uint64_t, 10> ResourceValues(ServicesHarness& harness, bool current) {
    EXPECT_TRUE(Served(harness.Svc(0x38, {0, NativeA32DmrHostServices::kCurrentProcessHandle})));
    // Saved at once because the next call loads and returns its own registers.
    const std::uint32_t limit = harness.State().r[1];
    for (std::uint32_t i = 0; i < 10; ++i) {
        harness.Memory().Write32(kNamesAddress + 4 * i, i);
    }
    EXPECT_TRUE(Served(harness.Svc(current ? 0x3A : 0x39, {kValuesAddress, limit, kNamesAddress, 10})));
    std::array<std::uint64_t, 10> values{};
    for (std::uint32_t i = 0; i < 10; ++i) {
        harness.Memory().ReadSized(kValuesAddress + 8 * i, 8, &values[i]);
    }
    return values;
}

// An empty string means that no region covers the byte at the address.
std::string RegionName(ServicesHarness& harness, std::uint32_t address) {
    const NativeA32Memory::Region* region = harness.Memory().FindRegion(address, 1);
    return region != nullptr ? region->name : std::string();
}

// Address 0 with operation 0x10003 lets the service choose the place. The registers are operation,
// first address, second address, size and permissions, in that order.
TEST(SupervisorCallsTest, LinearAllocationsGoBackToBackAndCountTheirCommit) {
    ServicesHarness harness;
    const std::uint32_t linear = 0x14000000;
    ASSERT_TRUE(Served(harness.Svc(0x01, {0x10003, 0, 0, 0x2000, 3})));
    EXPECT_EQ(harness.State().r[1], linear);
    ASSERT_TRUE(Served(harness.Svc(0x01, {0x10003, 0, 0, 0x1000, 1})));
    // The second block starts where the first one ends: 0x14000000 + 0x2000.
    EXPECT_EQ(harness.State().r[1], linear + 0x2000);
    EXPECT_EQ(RegionName(harness, linear), "dmr_linear_heap_1");
    EXPECT_EQ(RegionName(harness, linear + 0x2000), "dmr_linear_heap_2");
    EXPECT_TRUE(harness.Memory().IsWritable(linear, 0x2000));
    EXPECT_FALSE(harness.Memory().IsWritable(linear + 0x2000, 4));  // permission 1 is read-only
    // Resource type 1 is the committed memory: 0x2000 + 0x1000 = 0x3000, whatever the permissions
    // of the blocks.
    EXPECT_EQ(ResourceValues(harness, true)[1], 0x3000u);

    // An ordinary allocation needs its address; a second one at the same address is unserved but
    // still uses up an index.
    ASSERT_TRUE(Served(harness.Svc(0x01, {3, 0x08000000, 0, 0x1000, 3})));
    EXPECT_EQ(RegionName(harness, 0x08000000), "dmr_heap_3");
    // This is the fourth allocation call of the test. It fails but takes index 4, which is why the
    // next region is named dmr_heap_5.
    EXPECT_TRUE(Unserved(harness.Svc(0x01, {3, 0x08000000, 0, 0x1000, 3})));
    ASSERT_TRUE(Served(harness.Svc(0x01, {3, 0x08001000, 0, 0x1000, 3})));
    EXPECT_EQ(RegionName(harness, 0x08001000), "dmr_heap_5");
    // The two served ordinary pages add 0x2000 to the earlier 0x3000. The refused call in between
    // added nothing.
    EXPECT_EQ(ResourceValues(harness, true)[1], 0x5000u);
}

// Runs one refused request per harness, so no row can be affected by a region or a commit count
// left behind by another.
TEST(SupervisorCallsTest, ControlMemoryRefusals) {
    struct Case {
        const char* what;
        std::array<std::uint32_t, 5> registers;
    };
    // The boundary rows are one page off: 0x07FFF000 lies one page below the 0x08000000 that
    // served in the test above, and 0x080FF000 + 0x2000 would end at 0x08101000. An operation of 1
    // is refused even with otherwise good values.
    const std::vector<Case> cases = {
        {"free", {1, 0x08000000, 0, 0x1000, 3}},
        {"second address", {3, 0x08000000, 0x1000, 0x1000, 3}},
        {"zero size", {3, 0x08000000, 0, 0, 3}},
        {"unaligned size", {3, 0x08000000, 0, 0x1800, 3}},
        {"permissions", {3, 0x08000000, 0, 0x1000, 4}},
        {"ordinary heap without address", {3, 0, 0, 0x1000, 3}},
        {"unaligned address", {3, 0x08000800, 0, 0x1000, 3}},
        {"below the heap", {3, 0x07FFF000, 0, 0x1000, 3}},
        {"past the heap", {3, 0x080FF000, 0, 0x2000, 3}},
        {"past the linear heap", {0x10003, 0x140FF000, 0, 0x2000, 3}},
        {"over the commit limit", {0x10003, 0, 0, 0x100000, 3}},
    };
    for (const Case& c : cases) {
        // The commit limit is lowered to 0x80000 so that the last row, asking for 0x100000,
        // exceeds it. The other rows ask for at most 0x2000, so they are refused for their own
        // reason and not for this limit.
        ServicesHarness harness([](NativeA32DmrHostConfig& config) { config.resource_limit_values[1] = 0x80000; });
        const auto& r = c.registers;
        EXPECT_TRUE(Unserved(harness.Svc(0x01, {r[0], r[1], r[2], r[3], r[4]}))) << c.what;
        // A refused call is still recorded under its name, with handled left false.
        EXPECT_EQ(LastEvent(harness).name, "ControlMemory") << c.what;
        EXPECT_FALSE(LastEvent(harness).handled) << c.what;
    }
    // A heap of size 0 serves nothing.
    ServicesHarness no_heap([](NativeA32DmrHostConfig& config) { config.heap_size = 0; });
    // The same registers are served at the default heap size, so the configured size is what
    // decides here.
    EXPECT_TRUE(Unserved(no_heap.Svc(0x01, {3, 0x08000000, 0, 0x1000, 3})));
}

// The registers are priority, entry address, argument, 0x00104000 and processor. The test
// separates three kinds of refusal: bad arguments, a process that will not take the thread, and a
// reached thread limit.
TEST(SupervisorCallsTest, CreateThreadChecksPriorityProcessorAndThreadLimit) {
    struct Case {
        std::uint32_t priority;
        std::uint32_t processor;
        bool served;
    };
    // The rows sit on both sides of the borders. Priorities 0x18 to 0x3F pass, while 0x17 and 64
    // do not. Processors 0, 3 and 0xFFFFFFFE pass, while 4 and 0xFFFFFFFD do not.
    const std::vector<Case> cases = {
        {0x18, 0, true},          {0x17, 0, false}, {0x3F, 0, true},  {64, 0, false},
        {0x30, 0xFFFFFFFE, true}, {0x30, 3, true},  {0x30, 4, false}, {0x30, 0xFFFFFFFD, false},
    };
    for (const Case& c : cases) {
        ServicesHarness harness;
        const NativeA32HostResult result = harness.Svc(0x08, {c.priority, 0x00100000, 7, 0x00104000, c.processor});
        EXPECT_EQ(Served(result), c.served) << std::hex << c.priority << " " << c.processor;
        if (c.served) {
            // The detail of a served call is the id of the new thread. Thread 0 exists from the
            // start, so the first created thread gets id 1.
            EXPECT_EQ(LastEvent(harness).detail, 1u);
            EXPECT_TRUE(harness.Services().IsHandleType(harness.State().r[1], "thread"));
            EXPECT_EQ(harness.Process().ThreadPriority(1), c.priority);
            EXPECT_EQ(harness.Process().ThreadArgument(1), 7u);
            // In the ARM status register 0x10 means user mode with the Thumb bit clear, so the
            // thread starts in ARM state.
            EXPECT_EQ(harness.Process().ThreadState(1)->cpsr, 0x10u);
            EXPECT_EQ(harness.Process().ThreadState(1)->fpscr, 0x03C00000u);
            // Resource type 2 counts threads, and the initial thread is included: 1 + 1 = 2. This
            // comes after the LastEvent and r1 checks because the helper replaces both.
            EXPECT_EQ(ResourceValues(harness, true)[2], 2u);
        } else {
            // Detail 0 shows that the arguments were refused before a thread id was chosen;
            // compare the detail of 1 when the process itself refuses the thread.
            EXPECT_EQ(LastEvent(harness).detail, 0u);
            EXPECT_EQ(harness.Process().ThreadCount(), 1u);
        }
    }
    // The process refusing the thread (entry not executable) is unserved with detail 1.
    ServicesHarness harness;
    EXPECT_TRUE(Unserved(harness.Svc(0x08, {0x30, 0x00102000, 0, 0x00104000, 0})));
    EXPECT_EQ(LastEvent(harness).detail, 1u);
    // The failed creation must not be charged: the use stays at the one initial thread.
    EXPECT_EQ(ResourceValues(harness, true)[2], 1u);
    // At the thread limit nothing more is created; ExitThread gives one back.
    ServicesHarness full([](NativeA32DmrHostConfig& config) { config.resource_limit_values[2] = 2; });
    EXPECT_TRUE(Served(full.Svc(0x08, {0x30, 0x00100000, 0, 0x00104000, 0})));
    EXPECT_TRUE(Unserved(full.Svc(0x08, {0x30, 0x00100000, 0, 0x00104000, 0})));
    // The last argument of Svc is the calling thread. Here thread 1 ends itself, and its place is
    // free for the next creation.
    EXPECT_EQ(full.Svc(0x09, {}, 1).Action(), NativeA32HostAction::Exit);
    EXPECT_TRUE(Served(full.Svc(0x08, {0x30, 0x00100000, 0, 0x00104000, 0})));
}

// The source handle goes in as the second register and the new handle comes back in r1.
TEST(SupervisorCallsTest, DuplicateHandleServesOnlyTheCurrentThread) {
    ServicesHarness harness;
    ASSERT_TRUE(Served(harness.Svc(0x27, {0, NativeA32DmrHostServices::kCurrentThreadHandle})));
    const auto* record = harness.Services().LookupHandle(harness.State().r[1]);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->object->type, "thread");
    // The new handle names a definite thread, here the caller 0, instead of meaning whichever
    // thread is current.
    EXPECT_EQ(record->object->thread_id, 0u);
    const std::uint32_t existing = harness.State().r[1];
    // The handle just made refers to the same thread, yet it is refused: the value of the
    // pseudo-handle is what is accepted, not the object behind it.
    EXPECT_TRUE(Unserved(harness.Svc(0x27, {0, existing})));
    EXPECT_TRUE(Unserved(harness.Svc(0x27, {0, NativeA32DmrHostServices::kCurrentProcessHandle})));
}

// Shows that the length word, not a terminator, decides which bytes form the service name. The
// name itself travels in two request words, so it has at most 8 bytes.
TEST(SupervisorCallsTest, GetServiceHandleNameLengths) {
    struct Case {
        std::string name;
        std::uint32_t length;
        const char* session;  // nullptr: unserved
        const char* event;
    };
    // With "fs:USERx" and length 7 the x is cut off and the service is found. With "fs:USER" and
    // length 8 the zero padding becomes part of the name, which then matches nothing and is logged
    // as \x00. Length 9 exceeds the two words, so the event carries no name, while length 0 gives
    // an empty name after the colon.
    const std::vector<Case> cases = {
        {"hid:USER", 8, "client_session:hid:USER", "SendSyncRequest:srv::GetServiceHandle:hid:USER"},
        {"hid:USER", 9, nullptr, "SendSyncRequest:srv::GetServiceHandle"},
        {"fs:USERx", 7, "client_session:fs:USER", "SendSyncRequest:srv::GetServiceHandle:fs:USER"},
        {"fs:USER", 8, nullptr, "SendSyncRequest:srv::GetServiceHandle:fs:USER\\x00"},
        {"gsp::Gpu", 8, "client_session:gsp::Gpu", "SendSyncRequest:srv::GetServiceHandle:gsp::Gpu"},
        {"ir:rst", 6, "client_session:ir:rst", "SendSyncRequest:srv::GetServiceHandle:ir:rst"},
        {"srv:", 4, nullptr, "SendSyncRequest:srv::GetServiceHandle:srv:"},
        {"ir:", 0, nullptr, "SendSyncRequest:srv::GetServiceHandle:"},
    };
    for (const Case& c : cases) {
        ServicesHarness harness;
        const std::uint32_t srv = harness.ConnectSrv();
        // The zeros matter for names shorter than 8 bytes: they are the padding that the "fs:USER"
        // row with length 8 reads.
        std::uint32_t words[2] = {0, 0};
        std::memcpy(words, c.name.data(), std::min<std::size_t>(c.name.size(), 8));
        const NativeA32HostResult result = harness.Request(srv, {0x00050100, words[0], words[1], c.length});
        // Checked for refused rows as well, since the name in the event shows how far the request
        // was decoded.
        EXPECT_EQ(LastEvent(harness).name, c.event) << c.name;
        if (c.session == nullptr) {
            EXPECT_TRUE(Unserved(result)) << c.name;
            continue;
        }
        ASSERT_TRUE(Served(result)) << c.name << result.error;
        // The reply holds the header, the service result, the word 0x10 and the new handle. Its
        // header keeps the upper half 5 of the request header.
        const std::vector<std::uint32_t> reply = harness.CommandBuffer(4);
        EXPECT_EQ(reply[0], 0x00050042u);
        EXPECT_EQ(reply[1], 0u);
        EXPECT_EQ(reply[2], 0x10u);
        EXPECT_EQ(harness.Services().LookupHandleType(reply[3]), c.session);
        // r0 is the result of the supervisor call itself; the result of the service is the
        // separate reply[1].
        EXPECT_EQ(harness.State().r[0], 0u);
        // The event keeps the request header 0x00050100, although the reply has replaced it in the
        // command buffer.
        EXPECT_EQ(LastEvent(harness).detail, 0x00050100u);
        EXPECT_TRUE(LastEvent(harness).handled);
    }
}

TEST(SupervisorCallsTest, ServiceManagerRegistersAndCountsNotificationSemaphores) {
    // Resource type 5 counts semaphores. With a limit of 1, a second notification request fails
    // until the first semaphore is closed.
    ServicesHarness harness([](NativeA32DmrHostConfig& config) { config.resource_limit_values[5] = 1; });
    const std::uint32_t srv = harness.ConnectSrv();
    ASSERT_TRUE(Served(harness.Request(srv, {0x00010002, 0x20})));
    EXPECT_EQ(harness.CommandBuffer(2), (std::vector<std::uint32_t>{0x00010040, 0}));
    EXPECT_EQ(LastEvent(harness).name, "SendSyncRequest:srv::RegisterClient");

    ASSERT_TRUE(Served(harness.Request(srv, {0x00020000})));
    const std::vector<std::uint32_t> reply = harness.CommandBuffer(4);
    EXPECT_EQ(reply[0], 0x00020042u);
    // This reply carries 0 before the handle, where the service handle reply carries 0x10.
    EXPECT_EQ(reply[2], 0u);
    EXPECT_EQ(harness.Services().LookupHandleType(reply[3]), "semaphore:srv_notification");
    EXPECT_EQ(ResourceValues(harness, true)[5], 1u);
    EXPECT_TRUE(Unserved(harness.Request(srv, {0x00020000})));  // at the limit
    EXPECT_TRUE(Unserved(harness.Request(srv, {0x00030000})));  // not a served header
    // Closing the semaphore releases its count.
    ASSERT_TRUE(Served(harness.Svc(0x23, {reply[3]})));
    EXPECT_EQ(ResourceValues(harness, true)[5], 0u);
    EXPECT_TRUE(Served(harness.Request(srv, {0x00020000})));
}

// These failures differ from unserved calls: the guest continues and finds the error code in r0,
// the event is marked handled, and the refusal is printed and counted.
TEST(SupervisorCallsTest, RequestsOnNoSessionOrAnUnreadableFrameGetResultCodes) {
    ServicesHarness harness;
    // The comma operator makes the call first and reads r1 afterwards. The result is a valid
    // handle, but to an event and not to a session.
    const std::uint32_t event = (harness.Svc(0x17, {0, 1}), harness.State().r[1]);
    ::testing::internal::CaptureStderr();
    NativeA32HostResult result = harness.Request(event, {0x00010002});
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Served(result));
    EXPECT_EQ(harness.State().r[0], 0xD8E007F7u);
    EXPECT_EQ(LastEvent(harness).name, "SendSyncRequest:Unserved:invalid-session");
    EXPECT_EQ(LastEvent(harness).detail, 0xD8E007F7u);
    // Handled stays true even though the name contains "Unserved", because the guest did get an
    // answer.
    EXPECT_TRUE(LastEvent(harness).handled);
    // The two matchers fix the start and the end of the log text and leave open whatever lies
    // between them.
    EXPECT_THAT(log, StartsWith("KESTROWE_FS_REQUEST_UNSERVED count=1 session=invalid header=0x10002 handle=0x" +
                                LowerHex(event) + " pc=0x100040 thread=0"));
    EXPECT_THAT(log, HasSubstr("result=0xd8e007f7 reason=invalid-session request=\"SendSyncRequest\"\n"));

    const std::uint32_t srv = harness.ConnectSrv();
    // With the thread pointer at the very top of the address space the request header cannot be
    // read. The call is then made through Svc without any request words.
    harness.State().thread_pointer = 0xFFFFFF80;
    ::testing::internal::CaptureStderr();
    result = harness.Svc(0x32, {srv});
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Served(result));
    EXPECT_EQ(harness.State().r[0], 0xD9001830u);
    EXPECT_EQ(LastEvent(harness).name, "SendSyncRequest:srv::Unserved:unreadable-header");
    // Both refused requests are counted, the one on the wrong handle and the one with the
    // unreadable header.
    EXPECT_EQ(harness.Services().RuntimeProfile().fs_unserved_requests, 2u);
}

// The text is 5000 bytes long so that the cut at 1024 bytes shows. Its first two bytes are not
// printable ASCII, so they show the escaping.
TEST(SupervisorCallsTest, OutputDebugStringKeepsTheFirstKibibyteEscaped) {
    ServicesHarness harness;
    std::string text(5000, 'a');
    text[0] = '\n';
    text[1] = '\xC3';
    harness.WriteGuestBytes(0x00102000, text);
    ASSERT_TRUE(Served(harness.Svc(0x3D, {0x00102000, 5000})));
    const NativeA32DmrSvcEvent& event = LastEvent(harness);
    // The limit applies to source bytes and not to escaped characters: 2 escaped bytes + 1022
    // letters = 1024 bytes, which become 1030 characters in the name.
    EXPECT_EQ(event.name, "OutputDebugString:\\x0A\\xC3" + std::string(1022, 'a'));
    // The detail keeps the full length the guest passed, not the shortened one.
    EXPECT_EQ(event.detail, 5000u);
    // With length 0 the null address does no harm, and the event name has no colon or text after
    // it.
    EXPECT_TRUE(Served(harness.Svc(0x3D, {0, 0})));
    EXPECT_EQ(LastEvent(harness).name, "OutputDebugString");
    // The range would end at 0x00105010, past the end of the segment at 0x00105000, and a partly
    // readable string is refused as a whole.
    EXPECT_TRUE(Unserved(harness.Svc(0x3D, {0x00104FF0, 0x20})));  // runs past the data segment
}

TEST(SupervisorCallsTest, UnservedCallsPrintTheExactFaultLine) {
    struct Case {
        std::uint32_t svc;
        std::string port;  // written for ConnectToPort
        std::string line;
    };
    // The explicit lengths keep the final zero byte inside the string. Escaping happens in two
    // steps: byte 0x01 first becomes \x01 in the name, then quoting doubles its backslash. The
    // backslash of the port itself is doubled once, and the quote gets one backslash in front.
    const std::vector<Case> cases = {
        {0x24, "", "KESTROWE_HOST_REQUEST_UNSERVED svc=0x24 pc=0x100040 thread=0 request=\"unimplemented\" detail=0x0"},
        {0x13, "", "KESTROWE_HOST_REQUEST_UNSERVED svc=0x13 pc=0x100040 thread=0 request=\"unimplemented\" detail=0x0"},
        {0x2D, std::string("abc\0", 4),
         "KESTROWE_HOST_REQUEST_UNSERVED svc=0x2d pc=0x100040 thread=0 request=\"ConnectToPort:abc\" detail=0x0"},
        {0x2D, std::string("q\"\\\x01\xFF\0", 6),
         "KESTROWE_HOST_REQUEST_UNSERVED svc=0x2d pc=0x100040 thread=0 "
         "request=\"ConnectToPort:q\\\"\\\\\\\\x01\\\\xFF\" detail=0x0"},
        {0x2D, "srv:srv:srv:",  // twelve bytes without a terminator
         "KESTROWE_HOST_REQUEST_UNSERVED svc=0x2d pc=0x100040 thread=0 request=\"ConnectToPort\" detail=0x0"},
    };
    for (const Case& c : cases) {
        ServicesHarness harness;
        // The sixteen letters after the port make sure that a missing terminator is not supplied
        // by zeroed memory. This is what makes the twelve-byte row fail.
        harness.WriteGuestBytes(kScratchAddress, c.port + std::string(16, 'x'));
        ::testing::internal::CaptureStderr();
        const NativeA32HostResult result = harness.Svc(c.svc, {0, kScratchAddress});
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(result.Action(), NativeA32HostAction::Fault);
        EXPECT_EQ(result.error, c.line);
        // The line is printed exactly once, with a newline that the error string of the result
        // does not have.
        EXPECT_EQ(log, c.line + "\n");
        // The program counter stays on the call that faulted, matching the pc in the line.
        EXPECT_EQ(harness.State().r[15], kSvcPc);
    }
}

TEST(SupervisorCallsTest, EventsMutexesAndCloseReleaseTheirLimits) {
    // Resource type 3 counts events. The limit of 1 makes each missing or double release visible
    // as a failed or wrongly served creation.
    ServicesHarness harness([](NativeA32DmrHostConfig& config) { config.resource_limit_values[3] = 1; });
    // Reset type 3 is refused without using up the single place, since the creation below still
    // succeeds.
    EXPECT_TRUE(Unserved(harness.Svc(0x17, {0, 3})));
    ASSERT_TRUE(Served(harness.Svc(0x17, {0, 1})));
    const std::uint32_t event = harness.State().r[1];
    // For event creation the detail is the reset type.
    EXPECT_EQ(LastEvent(harness).detail, 1u);
    EXPECT_TRUE(Unserved(harness.Svc(0x17, {0, 0})));  // the events limit is reached
    const auto object = harness.Services().LookupHandle(event)->object;
    EXPECT_EQ(object->reset_type, 1u);
    EXPECT_EQ(object->available_count, 0);
    // Call 0x18 signals the event and 0x19 clears it; available_count moves between 1 and 0
    // accordingly.
    EXPECT_TRUE(Served(harness.Svc(0x18, {event})));
    EXPECT_EQ(object->available_count, 1);
    EXPECT_TRUE(Served(harness.Svc(0x19, {event})));
    EXPECT_EQ(object->available_count, 0);

    // A second handle keeps the object open; its count is released when the last handle goes.
    const std::uint32_t alias = harness.Services().CreateHandle(object);
    ASSERT_TRUE(Served(harness.Svc(0x23, {event})));
    EXPECT_EQ(ResourceValues(harness, true)[3], 1u);
    // A closed handle is unknown from then on, so closing it twice is unserved.
    EXPECT_TRUE(Unserved(harness.Svc(0x23, {event})));
    ASSERT_TRUE(Served(harness.Svc(0x23, {alias})));
    EXPECT_EQ(ResourceValues(harness, true)[3], 0u);
    EXPECT_TRUE(Served(harness.Svc(0x17, {0, 0})));

    const std::uint32_t mutex = harness.Services().CreateHandle("mutex:apt_lock");
    EXPECT_TRUE(Unserved(harness.Svc(0x14, {mutex})));  // not owned by the caller
    EXPECT_TRUE(Unserved(harness.Svc(0x18, {mutex})));  // not an event
    auto& lock = *harness.Services().LookupHandle(mutex)->object;
    // Thread 0 takes the mutex twice, so it must release it twice. The first release leaves thread
    // 0 as the owner; the second clears the owner and sets available_count back to 1.
    harness.Services().AcquireKernelObject(lock, 0);
    harness.Services().AcquireKernelObject(lock, 0);
    EXPECT_TRUE(Served(harness.Svc(0x14, {mutex})));
    EXPECT_EQ(lock.owner_thread_id, 0u);
    EXPECT_TRUE(Served(harness.Svc(0x14, {mutex})));
    EXPECT_FALSE(lock.owner_thread_id.has_value());
    EXPECT_EQ(lock.available_count, 1);

    ASSERT_TRUE(Served(harness.Svc(0x21)));
    EXPECT_TRUE(harness.Services().IsHandleType(harness.State().r[1], "address_arbiter"));
    // Resource type 8 counts address arbiters.
    EXPECT_EQ(ResourceValues(harness, true)[8], 1u);
}

// The registers are the handle, the address, the caller's permissions and a second permission
// word. A block can be mapped at one address at a time.
TEST(SupervisorCallsTest, MapMemoryBlockPlacesSharedMemoryOnce) {
    struct Case {
        bool hid_writable;
        std::string type;
        std::uint32_t permissions;
        bool writable;
        bool executable;
    };
    // Write access to the hid block follows the configuration switch, whatever permissions are
    // asked for: value 1 gives a writable mapping when the switch is on. The gsp block ignores the
    // switch and follows the permission bits, so 3 (1 + 2) is writable and 5 (1 + 4) is
    // executable.
    const std::vector<Case> cases = {
        {false, "shared_memory:hid", 1, false, false}, {true, "shared_memory:hid", 1, true, false},
        {true, "shared_memory:gsp", 1, false, false},  {false, "shared_memory:gsp", 3, true, false},
        {false, "shared_memory:gsp", 5, false, true},
    };
    for (const Case& c : cases) {
        ServicesHarness harness(
            [&](NativeA32DmrHostConfig& config) { config.hid_shared_memory_writable = c.hid_writable; });
        const std::uint32_t handle = harness.Services().CreateHandle(c.type);
        // A handle created this way has size 0, and a block of size 0 is refused, so the test sets
        // the size itself.
        harness.Services().LookupHandle(handle)->object->file_size = 0x1000;
        ASSERT_TRUE(Served(harness.Svc(0x1F, {handle, 0x10000000, c.permissions, 0x10000000})));
        EXPECT_EQ(RegionName(harness, 0x10000000), c.type);
        EXPECT_EQ(harness.Memory().IsWritable(0x10000000, 4), c.writable) << c.type << c.permissions;
        EXPECT_EQ(harness.Memory().IsExecutable(0x10000000, 4), c.executable) << c.type << c.permissions;
        EXPECT_EQ(harness.Services().LookupHandle(handle)->object->mapped_address, 0x10000000u);
        EXPECT_EQ(LastEvent(harness).detail, 0x10000000u);
        // The first mapping ends at 0x10001000, so the new address is free. The refusal comes from
        // the block being mapped already and not from an overlap.
        EXPECT_TRUE(Unserved(harness.Svc(0x1F, {handle, 0x10002000, c.permissions, 0x10000000})));  // mapped already
    }
    ServicesHarness harness;
    const std::uint32_t block = harness.Services().CreateHandle("shared_memory:gsp");
    EXPECT_TRUE(Unserved(harness.Svc(0x1F, {block, 0x10000000, 3, 0x10000000})));  // size 0
    harness.Services().LookupHandle(block)->object->file_size = 0x1000;
    // From here one register at a time is wrong: the second permission word, the permissions, the
    // page alignment and the address range. No refusal maps the block, so "mapped already" cannot
    // be the cause of a later one.
    EXPECT_TRUE(Unserved(harness.Svc(0x1F, {block, 0x10000000, 3, 0})));
    EXPECT_TRUE(Unserved(harness.Svc(0x1F, {block, 0x10000000, 8, 0x10000000})));
    EXPECT_TRUE(Unserved(harness.Svc(0x1F, {block, 0x10000800, 3, 0x10000000})));
    EXPECT_TRUE(Unserved(harness.Svc(0x1F, {block, 0x00100000, 3, 0x10000000})));  // over the code
    EXPECT_THAT(LastEvent(harness).name, StartsWith("MapMemoryBlock:"));
}

TEST(SupervisorCallsTest, ResourceLimitsAndSystemTick) {
    ServicesHarness harness;
    // Element i is the default limit of resource type i, for example 0x400000 bytes of commit at
    // index 1 and 32 threads at index 2.
    const std::array<std::uint64_t, 10> limits = ResourceValues(harness, false);
    EXPECT_EQ(limits, (std::array<std::uint64_t, 10>{0x18, 0x400000, 32, 32, 32, 8, 8, 8, 2, 1000}));
    EXPECT_TRUE(Unserved(harness.Svc(0x38, {0, 0xFFFF8000})));
    ASSERT_TRUE(Served(harness.Svc(0x38, {0, 0xFFFF8001})));
    const std::uint32_t limit = harness.State().r[1];
    // Valid types are 0 to 9, so 10 is the first one out of range.
    harness.Memory().Write32(kNamesAddress, 10);
    EXPECT_TRUE(Unserved(harness.Svc(0x39, {kValuesAddress, limit, kNamesAddress, 1})));  // type 10
    EXPECT_TRUE(Unserved(harness.Svc(0x39, {kValuesAddress, limit, kNamesAddress, 11})));
    const std::uint32_t not_a_limit = harness.Services().CreateHandle("event:guest");
    // A count of 0 means that no names need checking, so the wrong kind of handle alone causes the
    // refusal. The next line is served with the same count and the proper handle.
    EXPECT_TRUE(Unserved(harness.Svc(0x39, {kValuesAddress, not_a_limit, kNamesAddress, 0})));
    EXPECT_TRUE(Served(harness.Svc(0x39, {kValuesAddress, limit, kNamesAddress, 0})));

    // The registers start at 7 so that the zeros below prove that both halves of the tick were
    // written.
    ASSERT_TRUE(Served(harness.Svc(0x28, {7, 7})));
    EXPECT_EQ(harness.State().r[0], 0u);
    EXPECT_EQ(harness.State().r[1], 0u);

    ASSERT_TRUE(Served(harness.Svc(0x02, {0, 0, 0x00102010})));
    // The address asked for lies inside the region; the answer is the region's start, and
    // 0x00102000 + 0x3000 puts its end at 0x00105000.
    EXPECT_EQ(harness.State().r[1], 0x00102000u);
    EXPECT_EQ(harness.State().r[2], 0x3000u);
    // Only the write bit is tested, so other permission bits may be set as well.
    EXPECT_EQ(harness.State().r[3] & 2u, 2u);
    EXPECT_EQ(harness.State().r[5], 0u);
    EXPECT_EQ(LastEvent(harness).detail, 0x00102010u);
}

// The two calls differ when their callback is missing: 0x7D is served and recorded without doing
// anything, while 0x7E faults.
TEST(SupervisorCallsTest, FrontEndCalls) {
    int hints = 0;
    int settings = 0;
    ServicesHarness with([&](NativeA32DmrHostConfig& config) {
        config.show_pause_tab_hints = [&hints] { ++hints; };
        config.open_frontend_settings = [&settings] { ++settings; };
    });
    EXPECT_TRUE(Served(with.Svc(0x7D)));
    EXPECT_TRUE(Served(with.Svc(0x7E)));
    EXPECT_EQ(hints, 1);
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(LastEvent(with).name, "OpenFrontendSettings");

    ServicesHarness without;
    EXPECT_TRUE(Served(without.Svc(0x7D)));
    EXPECT_EQ(without.Services().SvcEventCount(), 1u);
    const NativeA32HostResult result = without.Svc(0x7E);
    EXPECT_EQ(result.Action(), NativeA32HostAction::Fault);
    // This fault has no message and leaves no event, unlike the unserved calls, so neither
    // Unserved nor LastEvent could detect it.
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(without.Services().SvcEventCount(), 1u);  // nothing recorded
}

TEST(SupervisorCallsTest, EveryCallRecordsOneEventWithItsCaller) {
    ServicesHarness harness;
    // Creates thread 1, which makes the next two calls.
    ASSERT_TRUE(Served(harness.Svc(0x08, {0x30, 0x00100000, 0, 0x00104000, 0})));
    ASSERT_TRUE(Served(harness.Svc(0x28, {}, 1)));
    EXPECT_EQ(harness.Svc(0x09, {}, 1).Action(), NativeA32HostAction::Exit);
    const std::vector<NativeA32DmrSvcEvent>& events = harness.Services().SvcEvents();
    // Three calls give three events, so setting up the harness adds none. The assertion also
    // protects the indexing below.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].name, "GetSystemTick");
    EXPECT_EQ(events[1].thread_id, 1u);
    EXPECT_EQ(events[1].pc, kSvcPc);
    EXPECT_EQ(events[1].immediate, 0x28u);
    EXPECT_EQ(events[2].name, "ExitThread");
    // An exit counts as handled although its action is not Continue.
    EXPECT_TRUE(events[2].handled);
}

}  // namespace
