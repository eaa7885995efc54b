// Synchronous guest function invocation: runs a guest function on a state outside the scheduled threads
// until it returns to a sentinel address, serving supervisor calls on the spot.

#include <chrono>
#include <string>

#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/guest/tiers/WholeAotDispatch.h"
#include "runtime/guest/common/ErrorText.h"

namespace WexorNativeGame {

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::ExecutionResultKind;
using wexor::recomp::a32::GuestState;

// Three entry points funnel into one loop: InvokeFunction drops the result,
// InvokeFunctionWithResult copies the primary thread's registers and reads r0 back, and
// InvokeFunctionWithState dispatches on the state it is handed. Each exit from a dispatch is a
// return, a spent budget, a supervisor call or a failure, and the loop writes r15 before it
// dispatches again. InvokeSvcWithState performs a single supervisor call without running guest
// code. Guest memory and host services are shared with the scheduled threads, and failures reach
// the caller as text built from the call and the host action.
std::string HostFailure(std::string prefix, std::uint8_t action, const std::string& host_error) {
    prefix += " host_action=" + std::to_string(action);
    if (!host_error.empty()) {
        prefix += " host_error=" + host_error;
    }
    return prefix;
}

}  // namespace

bool NativeA32Process::InvokeFunction(std::uint32_t entry, std::span<const std::uint32_t> arguments,
                                      std::uint32_t return_address, std::string* error, std::uint32_t block_budget,
                                      std::uint32_t host_transition_limit) {
    return InvokeFunctionWithResult(entry, arguments, return_address, nullptr, error, block_budget,
                                    host_transition_limit);
}

bool NativeA32Process::InvokeFunctionWithResult(std::uint32_t entry, std::span<const std::uint32_t> arguments,
                                                std::uint32_t return_address, std::uint32_t* result, std::string* error,
                                                std::uint32_t block_budget, std::uint32_t host_transition_limit) {
    if (arguments.size() > 4) {
        return Fail(error, "native A32 function accepts at most four arguments");
    }
    // Works on a copy, so the primary thread's registers stay as they were even when the call
    // fails. Registers without an argument, the stack pointer among them, keep the primary
    // thread's values.
    GuestState state = primary_thread_state_;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        state.r[i] = arguments[i];
    }
    if (!InvokeFunctionWithState(entry, state, return_address, error, block_budget, host_transition_limit)) {
        return false;
    }
    // Read only after success; a null pointer means the caller does not want r0.
    if (result != nullptr) {
        *result = state.r[0];
    }
    return true;
}

bool NativeA32Process::InvokeFunctionWithState(std::uint32_t entry, GuestState& state, std::uint32_t return_address,
                                               std::string* error, std::uint32_t block_budget,
                                               std::uint32_t host_transition_limit) {
    if (!memory_.IsExecutable(entry, 1)) {
        return Fail(error, "native A32 function entry is not executable");
    }
    if (block_budget == 0 || host_transition_limit == 0) {
        return Fail(error, "native A32 function limits must be nonzero");
    }
    // Overwrites what the caller left in r14 and r15. The arguments and stack pointer must already
    // be set in the state, which is changed in place, also when the call fails.
    state.r[14] = return_address;
    state.r[15] = entry;
    const std::string prefix = "entry=" + std::to_string(entry);
    std::uint32_t transitions = 0;
    for (;;) {
        // The block budget applies to each dispatch, not to the whole call: with a budget of 1000
        // and a limit of 5 there are at most five dispatches of 1000 blocks.
        const ExecutionResult exit = DispatchWholeAotProduct(
            state, memory_, block_budget, block_entry_callback_, block_entry_context_, block_entry_pcs_.data(),
            block_entry_pcs_.size(), return_address, native_block_callback_, native_block_context_);
        // A dispatch whose budget runs out just as the function returns ends with BudgetExhausted at the
        // return address; the call has returned then too (the sentinel has no code to go on with).
        if ((exit.kind == ExecutionResultKind::Continue || exit.kind == ExecutionResultKind::Branch ||
             exit.kind == ExecutionResultKind::BudgetExhausted) &&
            exit.pc == return_address) {
            return true;
        }
        if (exit.kind == ExecutionResultKind::BudgetExhausted) {
            state.r[15] = exit.pc;
        } else if (exit.kind == ExecutionResultKind::SupervisorCall) {
            const std::uint32_t svc = exit.detail;
            NativeA32HostContext context{this, current_thread_id_};
            const NativeA32HostResult result = services_.HandleSvc(svc, state, memory_, context);
            // Without a resume address from the host, execution goes on after the 4-byte
            // instruction: a call at 0x1000 resumes at 0x1004.
            const std::uint32_t resume_pc = result.resume_pc.value_or(exit.pc + 4);
            const std::string call = prefix + " svc=" + std::to_string(svc);
            if (result.action == static_cast<std::uint8_t>(NativeA32HostAction::Continue)) {
                state.r[15] = resume_pc;
            } else if (result.action == static_cast<std::uint8_t>(NativeA32HostAction::Wait)) {
                std::string local;
                // No other thread is scheduled here to end the wait, so it has to be completed
                // before the function can go on.
                if (!services_.CompleteSynchronousWait(svc, result, state, memory_, context, &local)) {
                    // The error in the host result wins; the text from the failed wait is used
                    // only when that one is empty.
                    const std::string& host_error = result.error.empty() && !local.empty() ? local : result.error;
                    return Fail(error, HostFailure(call, result.action, host_error));
                }
                state.r[15] = resume_pc;
            } else {
                // Exit, Fault and unknown actions all end the invocation as a failure, without
                // touching any thread status.
                return Fail(error, HostFailure(call, result.action, result.error));
            }
        } else {
            return Fail(error, prefix + " exit_kind=" + std::to_string(static_cast<unsigned>(exit.kind)) +
                                   " exit_pc=" + std::to_string(exit.pc) + " detail=" + std::to_string(exit.detail));
        }
        ++transitions;
        // Tested after the return check, so a function that returns in its last permitted dispatch
        // still succeeds. With a limit of 1, a single supervisor call is already too many.
        if (transitions >= host_transition_limit) {
            return Fail(error, "native A32 function exceeded host-transition limit");
        }
    }
}

// Only Continue succeeds; Wait is a failure here, unlike in InvokeFunctionWithState. r15 changes
// only when the host names a resume address, so otherwise the caller must step past the call
// itself.
bool NativeA32Process::InvokeSvcWithState(std::uint32_t svc, GuestState& state, std::string* error) {
    NativeA32HostContext context{this, current_thread_id_};
    const auto start = std::chrono::steady_clock::now();
    const NativeA32HostResult result = services_.HandleSvc(svc, state, memory_, context);
    if (timing_enabled_) {
        const std::uint64_t elapsed = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
        ++timing_.svc_calls;
        timing_.svc_nanoseconds += elapsed;
        // Keeps the index inside the per-number tables; number 300 would count in the totals only.
        if (svc < 256) {
            ++timing_.svc_calls_by_number[svc];
            timing_.svc_nanoseconds_by_number[svc] += elapsed;
        }
    }
    if (result.action == static_cast<std::uint8_t>(NativeA32HostAction::Continue)) {
        if (result.resume_pc.has_value()) {
            state.r[15] = *result.resume_pc;
        }
        return true;
    }
    return Fail(error, HostFailure("svc=" + std::to_string(svc), result.action, result.error));
}

}  // namespace WexorNativeGame
