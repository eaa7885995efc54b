#pragma once

// The guest run behind the window session's guards: runs the guest with 1,024 host transitions per
// NativeA32Process::Run call, repeating while threads are runnable, until it waits, exits, faults or only
// background threads are ready. Past the limit it prints one GUEST_WAIT_TIMEOUT line per thread and throws
// "guest did not reach a wait boundary within diagnostic deadline". The session chooses the limit
// (its own, or 20 s when KESTROWE_DIAGNOSE_GUEST_WAIT is set); the refresh tests run the guest through the
// same function.

#include <chrono>
#include <cstdint>

namespace WexorNativeGame {
class NativeA32Process;
struct NativeA32ProcessRunResult;
}  // namespace WexorNativeGame

namespace WexorA32Window {

// The deadline that takes the place of a session's own limit when KESTROWE_DIAGNOSE_GUEST_WAIT is set.
inline constexpr std::chrono::milliseconds kDiagnosticGuestWaitLimit{20'000};

WexorNativeGame::NativeA32ProcessRunResult RunNativeA32GuestUntilWait(WexorNativeGame::NativeA32Process& process,
                                                                      std::uint32_t blockBudget,
                                                                      std::chrono::milliseconds limit);
// Throws "native A32 process faulted: " + reason for a fault; nothing otherwise.
void RequireRunnableNativeA32Guest(const WexorNativeGame::NativeA32ProcessRunResult& result);
// True when KESTROWE_DIAGNOSE_GUEST_WAIT is set (read once per process).
bool DiagnoseNativeA32GuestWait();
// The limit of a guest run in a session whose own limit is `sessionLimit`: the diagnostic deadline when
// KESTROWE_DIAGNOSE_GUEST_WAIT is set, else the session's.
std::chrono::milliseconds NativeA32GuestWaitLimit(std::chrono::milliseconds sessionLimit);

}  // namespace WexorA32Window
