// Handles and kernel objects: numbering, lookups, readiness and moving the whole services object.

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "tests/services/support/ServicesHarness.h"

namespace {

using namespace WexorNativeGame;
using services_harness::ServicesHarness;
using KernelObject = NativeA32DmrHostServices::KernelObject;

// Builds a free-standing object that is in no handle table, so readiness and acquisition can be
// tested on it directly with chosen counts.
KernelObject Object(const char* type, std::int64_t available = 0, std::uint32_t reset_type = 0,
                    std::optional<std::uint32_t> thread_id = std::nullopt) {
    KernelObject object;
    object.type = type;
    object.available_count = available;
    object.reset_type = reset_type;
    object.thread_id = thread_id;
    return object;
}

// The low 15 bits run from 1 to 0x7FFF and then restart at 1, while the bits above count every
// handle from 0. The second handle is (1 << 15) | 2 = 0x8002, the third (2 << 15) | 3 = 0x10003.
TEST(HostServicesHandlesTest, HandleValuesFollowSlotAndGeneration) {
    NativeA32DmrHostServices services(NativeA32DmrHostConfig{});
    std::vector<std::uint32_t> handles;
    // 0x8001 handles reach two past the last value of the low part, so both the restart at 1 and
    // the step after it are seen.
    for (int i = 0; i < 0x8001; ++i) {
        handles.push_back(services.CreateHandle("event:guest"));
        services.CloseHandle(handles.back());  // the numbering goes on; the table keeps room
    }
    EXPECT_EQ(handles[0], 0x1u);
    EXPECT_EQ(handles[1], 0x8002u);
    EXPECT_EQ(handles[2], 0x10003u);
    EXPECT_EQ(handles[0x7FFE], (0x7FFEu << 15) | 0x7FFF);
    EXPECT_EQ(handles[0x7FFF], (0x7FFFu << 15) | 1);  // the generation starts over at 1
    EXPECT_EQ(handles[0x8000], (0x8000u << 15) | 2);
    for (const std::uint32_t handle : handles) {
        ASSERT_NE(handle, 0u);
        // The top bit stays clear, which keeps real handles apart from pseudo-handles such as
        // 0xFFFF8000.
        ASSERT_EQ(handle & 0x80000000u, 0u);
    }
}

// The table holds what the console's does; every call that would hand out one more handle answers the
// console's out-of-handles result and creates nothing, until a handle is closed.
TEST(HostServicesHandlesTest, AFullTableAnswersOutOfHandles) {
    constexpr std::uint32_t kOutOfHandles = 0xD8600413;
    ServicesHarness harness;
    NativeA32DmrHostServices& services = harness.Services();
    // Connected before the table is filled, because the service request further down needs a
    // working session when no handle is left.
    const std::uint32_t srv = harness.ConnectSrv();
    std::vector<std::uint32_t> filler;
    while (services.HandleRoom() > 0) {
        filler.push_back(services.CreateHandle("event:guest"));
        // Also ends the loop if creation fails while room is still reported, which would otherwise
        // repeat forever.
        ASSERT_NE(filler.back(), 0u);
    }
    // Counts the handles that were open before the loop as well, so filler holds fewer than 512.
    EXPECT_EQ(services.Handles().size(), 512u);
    EXPECT_EQ(services.CreateHandle("event:guest"), 0u);
    // The refused creation has not disturbed the last handle that did fit.
    EXPECT_EQ(services.LookupHandle(filler.back())->handle, filler.back());

    struct Call {
        const char* name;
        std::uint32_t svc;
        std::uint32_t r0;
        std::uint32_t r1;
    };
    const std::vector<Call> calls = {
        {"CreateEvent", 0x17, 0, 1},
        {"CreateAddressArbiter", 0x21, 0, 0},
        {"DuplicateHandle of the current thread", 0x27, 0, 0xFFFF8000u},
        {"GetResourceLimit", 0x38, 0, 0xFFFF8001u},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        const std::size_t handles = services.Handles().size();
        const NativeA32HostResult result = harness.Svc(call.svc, {call.r0, call.r1});
        // Running out of handles is an answer to the guest, not a fault: execution continues with
        // the code in r0 and a zero handle in r1.
        EXPECT_EQ(result.Action(), NativeA32HostAction::Continue);
        EXPECT_EQ(harness.State().r[0], kOutOfHandles);
        EXPECT_EQ(harness.State().r[1], 0u);
        EXPECT_EQ(services.Handles().size(), handles);
    }
    // A service request answers in its reply.
    std::uint32_t name[2] = {0, 0};
    // Copies the seven characters without the terminator; the length goes separately as 7, and the
    // eighth byte stays 0 from the initialiser.
    std::memcpy(name, "fs:USER", 7);
    const NativeA32HostResult request = harness.Request(srv, {0x00050100, name[0], name[1], 7, 0});  // GetServiceHandle
    EXPECT_EQ(request.Action(), NativeA32HostAction::Continue);
    // The reply header announces one plain word, 0x40 >> 6 = 1, which is the result; the request
    // had four, 0x100 >> 6 = 4.
    EXPECT_EQ(harness.CommandBuffer(2), (std::vector<std::uint32_t>{0x00050040, kOutOfHandles}));

    ASSERT_TRUE(services.CloseHandle(filler.front()));
    EXPECT_EQ(harness.Svc(0x17, {0, 1}).Action(), NativeA32HostAction::Continue);
    EXPECT_EQ(harness.State().r[0], 0u);
    EXPECT_NE(harness.State().r[1], 0u);
}

TEST(HostServicesHandlesTest, LookupsTakeTheFirstRecordAndCloseKeepsOtherHandlesOfTheObject) {
    NativeA32DmrHostServices services(NativeA32DmrHostConfig{});
    const std::uint32_t first = services.CreateHandle("event:guest");
    const auto object = services.LookupHandle(first)->object;
    // Passing the object instead of a type name makes a second handle to the same object.
    const std::uint32_t second = services.CreateHandle(object);
    EXPECT_TRUE(services.IsHandleType(second, "event:guest"));
    // The type must match in full; a prefix is not enough.
    EXPECT_FALSE(services.IsHandleType(second, "event:"));
    EXPECT_EQ(services.LookupHandleType(second), "event:guest");
    EXPECT_TRUE(services.CloseHandle(first));
    EXPECT_FALSE(services.CloseHandle(first));
    ASSERT_NE(services.LookupHandle(second), nullptr);
    EXPECT_EQ(services.LookupHandle(second)->object, object);
    EXPECT_EQ(services.LookupHandle(first), nullptr);
    EXPECT_FALSE(services.LookupHandleType(first).has_value());
    // A pseudo-handle has no entry in the table, so there is nothing to close.
    EXPECT_FALSE(services.CloseHandle(0xFFFF8000u));
}

TEST(HostServicesHandlesTest, ReadinessAndAcquisitionByKind) {
    ServicesHarness harness;
    NativeA32DmrHostServices& services = harness.Services();
    NativeA32Process& process = harness.Process();

    // The owner may take a mutex again: two acquisitions by thread 0 raise the recursion count to
    // 2 but use up the single available count once, leaving 0 and not -1. It stays ready for
    // thread 0 and is not ready for thread 1.
    KernelObject mutex = Object("mutex:apt_lock", 1);
    EXPECT_TRUE(services.IsKernelObjectReady(mutex, 0, &process));
    services.AcquireKernelObject(mutex, 0);
    services.AcquireKernelObject(mutex, 0);
    EXPECT_EQ(mutex.recursion_count, 2u);
    EXPECT_EQ(mutex.owner_thread_id, 0u);
    EXPECT_EQ(mutex.available_count, 0);
    EXPECT_TRUE(services.IsKernelObjectReady(mutex, 0, &process));
    EXPECT_FALSE(services.IsKernelObjectReady(mutex, 1, &process));

    // A bare "mutex" is not a recognised kind, so it is not ready even with an available count of
    // 1.
    KernelObject not_a_mutex = Object("mutex", 1);
    EXPECT_FALSE(services.IsKernelObjectReady(not_a_mutex, 0, &process));

    struct EventCase {
        std::uint32_t reset_type;
        std::int64_t after_acquire;
    };
    // Only reset type 0 is consumed by the acquisition and drops to 0; types 1 and 2 stay
    // signalled.
    for (const EventCase c : {EventCase{0, 0}, EventCase{1, 1}, EventCase{2, 1}}) {
        KernelObject event = Object("event:guest", 1, c.reset_type);
        ASSERT_TRUE(services.IsKernelObjectReady(event, 0, &process));
        services.AcquireKernelObject(event, 0);
        EXPECT_EQ(event.available_count, c.after_acquire) << "reset type " << c.reset_type;
    }

    // Each acquisition takes one from the count, 2 to 1 to 0, and the semaphore is ready until it
    // reaches 0.
    KernelObject semaphore = Object("semaphore:srv_notification", 2);
    services.AcquireKernelObject(semaphore, 0);
    EXPECT_TRUE(services.IsKernelObjectReady(semaphore, 0, &process));
    services.AcquireKernelObject(semaphore, 0);
    EXPECT_FALSE(services.IsKernelObjectReady(semaphore, 0, &process));

    // A thread object is ready once its thread has terminated; without a thread id never.
    ASSERT_EQ(harness.Svc(0x08, {0x18, 0x00100000, 0, 0x00104000, 0xFFFFFFFE}).Action(), NativeA32HostAction::Continue);
    // Refers by id to the thread created just above, which is thread 1.
    KernelObject thread = Object("thread", 0, 0, 1u);
    KernelObject anonymous = Object("thread");
    EXPECT_FALSE(services.IsKernelObjectReady(thread, 0, &process));
    ASSERT_EQ(harness.Svc(0x09, {}, 1).Action(), NativeA32HostAction::Exit);
    EXPECT_FALSE(services.IsKernelObjectReady(thread, 0, &process));  // still running until the Exit is applied
    // Apply the Exit as the run loop does: the more urgent new thread is the current one.
    ASSERT_TRUE(process.SelectReadyThread());
    ASSERT_EQ(process.CurrentThreadId(), 1u);
    process.CurrentThreadStatus() = static_cast<std::uint8_t>(NativeA32ThreadStatus::Terminated);
    EXPECT_TRUE(services.IsKernelObjectReady(thread, 0, &process));
    EXPECT_FALSE(services.IsKernelObjectReady(anonymous, 0, &process));
    // An arbiter is not ready in this sense even with a count of 1; its waiters are woken by a
    // signal through ArbitrateAddress.
    KernelObject address_arbiter = Object("address_arbiter", 1);
    EXPECT_FALSE(services.IsKernelObjectReady(address_arbiter, 0, &process));
}

TEST(HostServicesHandlesTest, MoveAssignmentTakesEverythingAndLeavesTheSourceEmpty) {
    NativeA32DmrHostConfig config;
    int calls = 0;
    // Captures the counter by reference, so the count shows whether the callable still works after
    // being moved and copied.
    config.show_pause_tab_hints = [&calls] { ++calls; };
    NativeA32DmrHostServices source(config);
    source.CreateHandle("event:guest");
    NativeA32DmrHostServices target(NativeA32DmrHostConfig{});
    // The target starts with two handles of its own, so the size of 1 checked after the move shows
    // that its contents were replaced and not merged.
    target.CreateHandle("thread", 0);
    target.CreateHandle("thread", 0);
    target = std::move(source);
    EXPECT_EQ(target.Handles().size(), 1u);
    EXPECT_TRUE(target.IsHandleType(0x1, "event:guest"));
    EXPECT_TRUE(source.Handles().empty());
    target.Config().show_pause_tab_hints();
    EXPECT_EQ(calls, 1);
    // The configuration copy keeps every callable.
    const NativeA32DmrHostConfig copy(target.Config());
    copy.show_pause_tab_hints();
    EXPECT_EQ(calls, 2);
    // The source had issued one handle, so its next is 0x8002; had the target kept its own
    // sequence after two handles, this would be 0x10003.
    EXPECT_EQ(target.CreateHandle("event:guest"), 0x8002u);  // the handle sequence moved along
}

}  // namespace
