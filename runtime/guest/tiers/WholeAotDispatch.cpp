// The dispatch loop over the compiled-function tiers.

#include "runtime/guest/tiers/WholeAotDispatch.h"

#include <algorithm>

#include "runtime/guest/tiers/WexorCompiledFunctions.h"

namespace WexorNativeGame {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::ExecutionResultKind;
using wexor::recomp::a32::FallbackReason;
using wexor::recomp::a32::GuestState;

// Runs guest code step by step from r15 until the budget is spent or something ends the run. Each
// pass of the loop offers the PC to the native callback, if there is one, and falls back to
// ExecuteWexorCompiledFunction when the callback declines. The step's result gives the next PC,
// which is written back to r15 so that the next step and the caller see the same position.
ExecutionResult DispatchWholeAotProduct(GuestState& state, NativeA32Memory& memory, std::uint32_t budget,
                                        wexor::recomp::a32::BlockEntryCallback block_entry_callback,
                                        void* block_entry_context, const std::uint32_t* block_entry_pcs,
                                        std::size_t block_entry_pc_count, std::optional<std::uint32_t> stop_pc,
                                        wexor::recomp::a32::NativeBlockCallback native_block_callback,
                                        void* native_block_context) {
    if (budget == 0) {
        return ExecutionResult::Make(ExecutionResultKind::BudgetExhausted, state.r[15]);
    }
    std::uint32_t done = 0;
    std::uint32_t pc = state.r[15];
    while (done < budget) {
        // Tested only after one step, so a run that starts on the stop PC still makes progress.
        if (done > 0 && stop_pc.has_value() && pc == *stop_pc) {
            return ExecutionResult::Make(ExecutionResultKind::Branch, pc);
        }
        ExecutionResult result{};
        const std::uint32_t remaining = budget - done;
        std::uint32_t used = 0;
        bool handled = false;
        if (native_block_callback != nullptr) {
            handled = native_block_callback(pc, state, memory, &result, remaining, &used, native_block_context);
            if (!handled) {
                // A callback that declines may still have moved r15, so the PC is read again
                // before the fallback.
                pc = state.r[15];
            }
        }
        if (!handled && !ExecuteWexorCompiledFunction(pc, state, memory, &result, remaining, &used,
                                                      block_entry_callback, block_entry_context, block_entry_pcs,
                                                      block_entry_pc_count, false, true, true, stop_pc.value_or(0))) {
            return ExecutionResult::Make(ExecutionResultKind::MissingBlock, state.r[15], kWholeAotFallbackTag,
                                         FallbackReason::NoBlock);
        }
        // A step reporting 0 counts as 1, so the loop must end; the cap keeps done within budget.
        // With 3 remaining, a reported 5 adds 3.
        done += used == 0 ? 1 : std::min(remaining, used);
        if (static_cast<std::uint8_t>(result.kind) >= 2) {
            if (result.kind == ExecutionResultKind::BudgetExhausted) {
                // The step knows only its own share, so detail becomes the total for this call.
                result.detail = done;
            }
            return result;
        }
        state.r[15] = result.pc;
        pc = result.pc;
    }
    return ExecutionResult::Make(ExecutionResultKind::BudgetExhausted, pc, done);
}

}  // namespace WexorNativeGame
