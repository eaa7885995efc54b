#pragma once

// Thread bookkeeping that the run loop would do around a supervisor call, for tests that send calls
// directly: creating secondary threads and marking a thread as blocked after its call answered Wait.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "tests/services/support/ServicesHarness.h"

namespace services_harness {

struct CreatedThread {
    std::uint32_t id = 0;
    std::uint32_t handle = 0;
};

// CreateThread (0x08) from thread 0 with the given priority; the code and stack are the fixture's.
inline CreatedThread CreateGuestThread(ServicesHarness& harness, std::uint32_t priority) {
    const WexorNativeGame::NativeA32HostResult result =
        harness.Svc(0x08, {priority, 0x00100000, 0, 0x00104000, 0xFFFFFFFE});
    if (result.Action() != WexorNativeGame::NativeA32HostAction::Continue) {
        throw std::runtime_error("CreateThread was not served: " + result.error);
    }
    return {harness.Services().SvcEvents().back().detail, harness.State().r[1]};
}

inline std::uint8_t ThreadStatusOf(ServicesHarness& harness, std::uint32_t id) {
    return harness.Process().ThreadStatus(id);
}

inline constexpr std::uint8_t kWaiting = static_cast<std::uint8_t>(WexorNativeGame::NativeA32ThreadStatus::Waiting);
inline constexpr std::uint8_t kReady = static_cast<std::uint8_t>(WexorNativeGame::NativeA32ThreadStatus::Ready);

// Marks thread `id` waiting, as the run loop does when its call answers Wait; other threads keep their status.
inline void MarkWaiting(ServicesHarness& harness, std::uint32_t id) {
    WexorNativeGame::NativeA32Process& process = harness.Process();
    std::vector<std::uint32_t> parked;
    while (process.ThreadStatus(id) != kWaiting) {
        if (!process.SelectReadyThread()) {
            throw std::runtime_error("thread " + std::to_string(id) + " is not ready");
        }
        const std::uint32_t current = process.CurrentThreadId();
        process.CurrentThreadStatus() = kWaiting;
        if (current != id) {
            parked.push_back(current);
        }
    }
    for (const std::uint32_t other : parked) {
        process.ResumeThread(other, std::nullopt);
    }
}

// Sends the call as thread `id` and, when it answers Wait, marks the thread waiting.
inline WexorNativeGame::NativeA32HostResult SvcAndBlock(ServicesHarness& harness, std::uint32_t svc,
                                                        std::initializer_list<std::uint32_t> registers,
                                                        std::uint32_t id) {
    WexorNativeGame::NativeA32HostResult result = harness.Svc(svc, registers, id);
    if (result.Action() == WexorNativeGame::NativeA32HostAction::Wait) {
        MarkWaiting(harness, id);
    }
    return result;
}

}  // namespace services_harness
