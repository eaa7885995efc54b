// The run loop of NativeA32Process: thread scheduling through the dispatch loop, supervisor calls handed
// to the host services, host results applied to the calling thread, callbacks and timing.

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <utility>

#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/guest/tiers/WholeAotDispatch.h"

namespace WexorNativeGame {

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::ExecutionResultKind;
using wexor::recomp::a32::FallbackReason;
using wexor::recomp::a32::GuestState;

// Runs guest threads in rounds: Run picks a ready thread, dispatches it, turns the exit into a new
// program counter and thread status, and picks again until it has to return. A fallback that
// cannot simply continue is parked by DispatchFallback in pending_fallback_, which Run clears
// before each dispatch and examines first afterwards. ApplyHostResult judges the current thread
// alone, so Run corrects its status against the other threads before returning it. The block
// callbacks installed by the setters are handed to every dispatch, and timing is gathered only
// while enabled.
constexpr std::uint8_t Status(NativeA32ThreadStatus status) {
    return static_cast<std::uint8_t>(status);
}

constexpr std::uint8_t Status(NativeA32RunStatus status) {
    return static_cast<std::uint8_t>(status);
}

// "A32H" read from the high byte down: the exit of a dispatch that a host fallback ended.
constexpr std::uint32_t kHostFallbackExitTag = 0x41333248;

// The steady clock does not go backwards, so the unsigned differences taken from these values
// cannot wrap. Only differences mean anything.
std::uint64_t NowNanoseconds() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

NativeA32ProcessRunResult RunResult(NativeA32RunStatus status, const ExecutionResult& exit, std::uint32_t transitions,
                                    std::string error = {}) {
    NativeA32ProcessRunResult result;
    result.status = Status(status);
    result.exit = exit;
    result.host_transitions = transitions;
    result.error = std::move(error);
    return result;
}

// Sorting must come first because std::unique removes only neighbouring duplicates: 0x30, 0x10,
// 0x30 becomes 0x10, 0x30.
std::vector<std::uint32_t> SortedUnique(std::vector<std::uint32_t> pcs) {
    std::sort(pcs.begin(), pcs.end());
    pcs.erase(std::unique(pcs.begin(), pcs.end()), pcs.end());
    return pcs;
}

// The program counter is printed as eight hex digits and the detail in decimal, so 0x1a2c appears
// as 0x00001A2C.
std::string UnexpectedExitMessage(const ExecutionResult& exit) {
    char text[128];
    std::snprintf(text, sizeof(text),
                  "native A32 dispatch exited unexpectedly: kind=%u pc=0x%08" PRIX32 " detail=%" PRIu32,
                  static_cast<unsigned>(exit.kind), exit.pc, exit.detail);
    return text;
}

}  // namespace

// A null callback also drops the context and the address list. The context is a borrowed pointer
// that must outlive its use. Run passes the list's storage straight to the dispatch, so replacing
// the list while a dispatch is running would leave that dispatch with a dangling pointer.
void NativeA32Process::SetBlockEntryCallback(wexor::recomp::a32::BlockEntryCallback callback, void* context,
                                             std::vector<std::uint32_t> pcs) {
    block_entry_callback_ = callback;
    block_entry_context_ = callback != nullptr ? context : nullptr;
    block_entry_pcs_ = callback != nullptr ? SortedUnique(std::move(pcs)) : std::vector<std::uint32_t>{};
}

// Follows the same rules as SetBlockEntryCallback: sorted addresses without duplicates, and
// nothing kept when the callback is null.
void NativeA32Process::SetNativeFunctionCallback(wexor::recomp::a32::NativeFunctionCallback callback, void* context,
                                                 std::vector<std::uint32_t> pcs) {
    native_function_callback_ = callback;
    native_function_context_ = callback != nullptr ? context : nullptr;
    native_function_pcs_ = callback != nullptr ? SortedUnique(std::move(pcs)) : std::vector<std::uint32_t>{};
}

void NativeA32Process::SetNativeBlockCallback(wexor::recomp::a32::NativeBlockCallback callback, void* context) {
    native_block_callback_ = callback;
    native_block_context_ = callback != nullptr ? context : nullptr;
}

// Clears the counters when switching off as well as on, so collect the figures before calling
// this.
void NativeA32Process::SetTimingEnabled(bool enabled) {
    timing_enabled_ = enabled;
    timing_ = {};
}

// Blames whichever thread is current, so current_thread_id_ has to be right before the call.
NativeA32ProcessRunResult NativeA32Process::Fault(const ExecutionResult& exit, std::uint32_t host_transitions,
                                                  std::string message) {
    CurrentThreadStatus() = Status(NativeA32ThreadStatus::Faulted);
    return RunResult(NativeA32RunStatus::Fault, exit, host_transitions, std::move(message));
}

// Yielded, AllWaiting and AllExited describe only the current thread at this point; Run decides
// what they mean for the process. The default resume address comes from the caller because it
// differs between supervisor calls and fallbacks.
NativeA32ProcessRunResult NativeA32Process::ApplyHostResult(const NativeA32HostResult& result,
                                                            const ExecutionResult& exit,
                                                            std::uint32_t default_resume_pc,
                                                            std::uint32_t host_transitions) {
    const std::uint32_t resume_pc = result.resume_pc.value_or(default_resume_pc);
    switch (result.action) {
        case static_cast<std::uint8_t>(NativeA32HostAction::Continue):
            CurrentThreadState().r[15] = resume_pc;
            CurrentThreadStatus() = Status(NativeA32ThreadStatus::Ready);
            return RunResult(NativeA32RunStatus::Yielded, exit, host_transitions);
        case static_cast<std::uint8_t>(NativeA32HostAction::Wait):
            CurrentThreadState().r[15] = resume_pc;
            CurrentThreadStatus() = Status(NativeA32ThreadStatus::Waiting);
            return RunResult(NativeA32RunStatus::AllWaiting, exit, host_transitions);
        case static_cast<std::uint8_t>(NativeA32HostAction::Exit):
            CurrentThreadState().r[15] = resume_pc;
            CurrentThreadStatus() = Status(NativeA32ThreadStatus::Terminated);
            return RunResult(NativeA32RunStatus::AllExited, exit, host_transitions);
        case static_cast<std::uint8_t>(NativeA32HostAction::Fault):
            // r15 is left alone on a fault, and an empty host error gets a general text so that
            // the result always explains itself.
            return Fault(exit, host_transitions,
                         result.error.empty() ? std::string("native A32 host service failed") : result.error);
        // The action is a plain byte, so it can hold a value outside the enumeration; that faults
        // the thread.
        default:
            return Fault(exit, host_transitions, "invalid native A32 host action");
    }
}

// A Continue result lets the dispatch carry on at the returned address. Anything else is stored
// for Run, and the dispatch is ended with a tagged exit. The context must be the process itself,
// whose own memory is used in place of the bus argument.
ExecutionResult NativeA32Process::DispatchFallback(FallbackReason reason, std::uint32_t pc,
                                                   const wexor::recomp::a32::PackedOp& op, GuestState& state,
                                                   wexor::recomp::a32::MemoryBus& /*bus*/, void* context) {
    auto* process = static_cast<NativeA32Process*>(context);
    if (process == nullptr) {
        return ExecutionResult::Make(ExecutionResultKind::Unimplemented, pc, op.word, reason);
    }
    const std::uint64_t start = process->timing_enabled_ ? NowNanoseconds() : 0;
    NativeA32HostResult result = process->services_.HandleFallback(reason, pc, op, state, process->memory_);
    if (process->timing_enabled_) {
        ++process->timing_.fallbacks;
        process->timing_.fallback_nanoseconds += NowNanoseconds() - start;
    }
    if (result.action == static_cast<std::uint8_t>(NativeA32HostAction::Continue)) {
        // Where no block exists, stepping to the next instruction is no sensible default, so the
        // host must name an address. For other reasons, a fallback at 0x2000 continues at 0x2004
        // unless told otherwise.
        if (reason != FallbackReason::NoBlock || result.resume_pc.has_value()) {
            return ExecutionResult::Make(ExecutionResultKind::Continue, result.resume_pc.value_or(pc + 4),
                                         result.detail);
        }
        // The result becomes a fault and takes the same parking path as one reported by the host.
        result = NativeA32HostResult::Fault("missing-block fallback supplied no resume PC");
    }
    process->pending_fallback_.active = true;
    process->pending_fallback_.result = std::move(result);
    // The exit kind is Wait whatever the real action was. Run must therefore look at the active
    // flag before the exit kind, or a fault or thread exit would be treated as an ordinary wait.
    process->pending_fallback_.exit =
        ExecutionResult::Make(ExecutionResultKind::Wait, pc, kHostFallbackExitTag, reason);
    return process->pending_fallback_.exit;
}

// Returns Yielded when there may be more to run, AllWaiting when no thread is ready, AllExited
// when every thread has terminated, and Fault otherwise. The thread states carry over, so a later
// call picks up from there.
NativeA32ProcessRunResult NativeA32Process::Run(std::uint32_t block_budget, std::uint32_t host_transition_limit) {
    if (timing_enabled_) {
        ++timing_.runs;
    }
    const ExecutionResult none{};
    // A faulted primary thread is final: each later call ends here before anything is dispatched.
    if (primary_thread_status_ == Status(NativeA32ThreadStatus::Faulted)) {
        return RunResult(NativeA32RunStatus::Fault, none, 0, "native A32 primary thread is faulted");
    }
    if (primary_thread_status_ == Status(NativeA32ThreadStatus::Absent)) {
        // Id 0 is the primary thread, so the fault below is recorded there and not on a secondary
        // thread.
        current_thread_id_ = 0;
        return Fault(none, 0, "native A32 primary thread does not exist");
    }
    if (block_budget == 0 || host_transition_limit == 0) {
        // A zero limit is not merely refused: it marks the current thread as faulted, and if that
        // is the primary thread, later runs are refused too.
        return Fault(none, 0, "native A32 run limits must be nonzero");
    }
    // Must precede the selection, whose failure is reported as AllWaiting.
    if (AllThreadsTerminated()) {
        return RunResult(NativeA32RunStatus::AllExited, none, 0);
    }
    if (!SelectReadyThread()) {
        return RunResult(NativeA32RunStatus::AllWaiting, none, 0);
    }

    std::uint32_t transitions = 0;
    for (;;) {
        // A result left from an earlier round would otherwise be applied a second time.
        pending_fallback_ = NativeA32PendingFallback{};
        // Fetched anew in each round, because the selection at the end of the last one may have
        // changed the current thread.
        GuestState& state = CurrentThreadState();
        const std::uint32_t budget = DispatchBlockBudget(block_budget);
        const std::uint64_t dispatch_start = timing_enabled_ ? NowNanoseconds() : 0;
        // No return address is passed, unlike in InvokeFunctionWithState, since a scheduled thread
        // has no address at which its run counts as finished.
        const ExecutionResult exit = DispatchWholeAotProduct(
            state, memory_, budget, block_entry_callback_, block_entry_context_, block_entry_pcs_.data(),
            block_entry_pcs_.size(), std::nullopt, native_block_callback_, native_block_context_);
        if (timing_enabled_) {
            ++timing_.dispatches;
            timing_.dispatch_nanoseconds += NowNanoseconds() - dispatch_start;
        }

        NativeA32ProcessRunResult applied;
        bool select_next = false;
        if (pending_fallback_.active) {
            ++transitions;
            const NativeA32HostResult pending = pending_fallback_.result;
            // The default is the exit address itself, not the one after it: a thread that waits in
            // a fallback at 0x2000 starts at 0x2000 again.
            applied = ApplyHostResult(pending, exit, pending.resume_pc.value_or(exit.pc), transitions);
        } else if (exit.kind == ExecutionResultKind::SupervisorCall) {
            NativeA32HostContext context{this, current_thread_id_};
            const std::uint64_t svc_start = timing_enabled_ ? NowNanoseconds() : 0;
            const NativeA32HostResult result = services_.HandleSvc(exit.detail, state, memory_, context);
            if (timing_enabled_) {
                const std::uint64_t elapsed = NowNanoseconds() - svc_start;
                ++timing_.svc_calls;
                timing_.svc_nanoseconds += elapsed;
                // Higher numbers count in the totals but have no slot in the per-number tables.
                if (exit.detail < 256) {
                    ++timing_.svc_calls_by_number[exit.detail];
                    timing_.svc_nanoseconds_by_number[exit.detail] += elapsed;
                }
            }
            ++transitions;
            applied = ApplyHostResult(result, exit, exit.pc + 4, transitions);
        } else if (exit.kind == ExecutionResultKind::Wait) {
            CurrentThreadStatus() = Status(NativeA32ThreadStatus::Waiting);
            if (!SelectReadyThread()) {
                return RunResult(NativeA32RunStatus::AllWaiting, exit, transitions);
            }
            ++transitions;
            // The next thread is already selected and applied was never filled in, so the block
            // below must be skipped.
            select_next = true;
        } else if (exit.kind == ExecutionResultKind::BudgetExhausted) {
            CurrentThreadStatus() = Status(NativeA32ThreadStatus::Ready);
            // Hands control back to the caller at once, whereas InvokeFunctionWithState would
            // dispatch again.
            return RunResult(NativeA32RunStatus::Yielded, exit, transitions);
        } else {
            return Fault(exit, transitions, UnexpectedExitMessage(exit));
        }

        if (!select_next) {
            if (applied.status == Status(NativeA32RunStatus::Yielded)) {
                // The result can be ignored: the current thread was just made Ready, so there is
                // something to run.
                SelectReadyThread();  // a more urgent thread may have become ready
            } else if ((applied.status == Status(NativeA32RunStatus::AllWaiting) ||
                        applied.status == Status(NativeA32RunStatus::AllExited)) &&
                       SelectReadyThread()) {
                // another thread runs on
            } else {
                // Nothing is ready now, so the status is widened to the whole process. If the
                // current thread exited while another still waits, AllExited becomes AllWaiting.
                if (applied.status != Status(NativeA32RunStatus::Fault)) {
                    if (AllThreadsTerminated()) {
                        applied.status = Status(NativeA32RunStatus::AllExited);
                    } else if (applied.status == Status(NativeA32RunStatus::AllExited)) {
                        applied.status = Status(NativeA32RunStatus::AllWaiting);
                    }
                }
                return applied;
            }
        }

        // Equality is enough, since each round that gets here has added exactly one and the limit
        // is at least 1.
        if (transitions == host_transition_limit) {
            CurrentThreadStatus() = Status(NativeA32ThreadStatus::Ready);
            // The exit is made up for the caller: it carries the address where the selected thread
            // will go on and the limit as its detail.
            return RunResult(NativeA32RunStatus::Yielded,
                             ExecutionResult::Make(ExecutionResultKind::BudgetExhausted, CurrentThreadState().r[15],
                                                   host_transition_limit),
                             host_transition_limit);
        }
    }
}

}  // namespace WexorNativeGame
