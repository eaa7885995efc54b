/*
 * Runs the guest slice by slice on behalf of the session, holding the loop to a wall-clock
 * deadline. A result comes back when the guest stops yielding, or when only its background threads
 * could go on. A fault is returned like any other result, so a caller passes it to the fault
 * check, which turns it into an exception.
 */
#include "app/window/refresh/NativeGuestRun.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "runtime/guest/process/NativeA32Process.h"

namespace WexorA32Window {

namespace {

using WexorNativeGame::NativeA32Process;
using WexorNativeGame::NativeA32ProcessRunResult;
using WexorNativeGame::NativeA32RunStatus;

// Bounds one Run call, not the whole wait: a guest that yields three times before it waits has had
// up to 4 x 1024 = 4096 transitions.
constexpr std::uint32_t kHostTransitionLimit = 1024;

void PrintGuestWaitTimeout(const NativeA32Process& process) {
    for (std::uint32_t id = 0; id < process.ThreadCount(); ++id) {
        const wexor::recomp::a32::GuestState* state = process.ThreadState(id);
        // An id below the thread count can still have no state; that thread gets no line and the
        // others are still printed.
        if (state == nullptr) {
            continue;
        }
        std::fprintf(stderr, "GUEST_WAIT_TIMEOUT thread=%u pc=%08x lr=%08x sp=%08x r0=%08x r1=%08x r2=%08x\n", id,
                     state->r[15], state->r[14], state->r[13], state->r[0], state->r[1], state->r[2]);
    }
}

}  // namespace

bool DiagnoseNativeA32GuestWait() {
    // Only the variable's presence counts, so a value of 0 turns the diagnosis on too. The static
    // keeps the first answer, and later changes to the environment have no effect.
    static const bool diagnose = std::getenv("KESTROWE_DIAGNOSE_GUEST_WAIT") != nullptr;
    return diagnose;
}

std::chrono::milliseconds NativeA32GuestWaitLimit(std::chrono::milliseconds sessionLimit) {
    return DiagnoseNativeA32GuestWait() ? kDiagnosticGuestWaitLimit : sessionLimit;
}

NativeA32ProcessRunResult RunNativeA32GuestUntilWait(NativeA32Process& process, std::uint32_t blockBudget,
                                                     std::chrono::milliseconds limit) {
    const auto start = std::chrono::steady_clock::now();
    NativeA32ProcessRunResult result = process.Run(blockBudget, kHostTransitionLimit);
    while (result.status == static_cast<std::uint8_t>(NativeA32RunStatus::Yielded)) {
        // Checked before the deadline, so this exit never throws; the result it returns still has
        // the status Yielded.
        if (process.OnlyBackgroundThreadsReady()) {
            break;
        }
        // The time is looked at only between slices: a long Run call is not cut short, and one
        // that ends past the limit without yielding still returns normally.
        if (std::chrono::steady_clock::now() - start > limit) {
            PrintGuestWaitTimeout(process);
            throw std::runtime_error("guest did not reach a wait boundary within diagnostic deadline");
        }
        result = process.Run(blockBudget, kHostTransitionLimit);
    }
    return result;
}

void RequireRunnableNativeA32Guest(const NativeA32ProcessRunResult& result) {
    if (result.status == static_cast<std::uint8_t>(NativeA32RunStatus::Fault)) {
        throw std::runtime_error("native A32 process faulted: " + result.error);
    }
}

}  // namespace WexorA32Window
