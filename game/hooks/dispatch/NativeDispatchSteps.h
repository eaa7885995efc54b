#pragma once

// The steps the two native-block callbacks share: the block-entry observation with its one-shot marker,
// the completion record of a native replacement, the run of a PC through compiled code and what follows
// a handled source-port block.

#include <algorithm>
#include <cstdint>
#include <span>

#include "game/hooks/dispatch/NativeCandidateDispatchState.h"
#include "game/hooks/dispatch/NativeDispatchPcs.h"
#include "game/hooks/dispatch/NativeDispatchOwners.h"
#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"
#include "runtime/guest/memory/MemoryBus.h"

namespace WexorA32Window {

inline NativeDispatchOwners& Owners(const NativeCandidateDispatchState& state) {
    return state.owners != nullptr ? *state.owners : ProductDispatchOwners();
}

inline bool SortedContains(std::span<const std::uint32_t> pcs, std::uint32_t pc) {
    return std::binary_search(pcs.begin(), pcs.end(), pc);
}

// Whether the policy already ran for this entry of `pc`; the marker is consumed whatever the PC.
inline bool TakeObservedEntry(NativeCandidateDispatchState& state, std::uint32_t pc) {
    const bool alreadyObserved = state.observedEntryPending && state.observedEntryPc == pc;
    state.observedEntryPending = false;
    return alreadyObserved;
}

// Runs the block-entry policy for the entry of `pc` as the title module would have.
inline void ObserveBlockEntry(const NativeCandidateDispatchState& state, std::uint32_t pc,
                              wexor::recomp::a32::GuestState& guest, wexor::recomp::a32::MemoryBus& bus,
                              bool alreadyObserved) {
    if (alreadyObserved || state.blockEntryCallback == nullptr) {
        return;
    }
    if (state.nativeHookFilter.empty() || SortedContains(state.nativeHookFilter, pc)) {
        state.blockEntryCallback(pc, guest, bus, state.blockEntryUser);
    }
}

// A native replacement's completion: continue at `resumePc`, one block executed, the hook PC as value.
inline void CompleteNativeReplacement(wexor::recomp::a32::GuestState& guest,
                                      wexor::recomp::a32::ExecutionResult* result, std::uint32_t* executed,
                                      std::uint32_t resumePc, std::uint32_t hookPc) {
    *result =
        wexor::recomp::a32::ExecutionResult::Make(wexor::recomp::a32::ExecutionResultKind::Branch, resumePc, hookPc);
    if (executed != nullptr) {
        *executed = 1;
    }
    guest.r[15] = resumePc;
}

// `pc` through compiled code as the callbacks run it: first flag, hand-written functions and the whole
// program all on, up to `stopPc` (0: none). The caller checked that `memory` is set.
inline bool RunThroughCompiledCode(NativeCandidateDispatchState& state, std::uint32_t pc,
                                   wexor::recomp::a32::GuestState& guest, wexor::recomp::a32::ExecutionResult* result,
                                   std::uint32_t budget, std::uint32_t* executed, std::uint32_t stopPc) {
    return Owners(state).CompiledFunction(pc, guest, *state.memory, result, budget, executed, state.blockEntryCallback,
                                          state.blockEntryUser, state.nativeHookFilter.data(),
                                          state.nativeHookFilter.size(), true, true, true, stopPc);
}

// What follows a source-port block that handled `pc`.
void CountHandledSourcePortBlock(NativeCandidateDispatchState& state, std::uint32_t pc);

// The Game Over auxiliary draw at 0x00427A3C, one phase per visit. Throws std::runtime_error when the
// pause sample cannot be read or the preparation or the child suppression fails.
bool ExecuteTopScreenGameOverDraw(NativeCandidateDispatchState& state, wexor::recomp::a32::GuestState& guest,
                                  wexor::recomp::a32::ExecutionResult* result, std::uint32_t budget,
                                  std::uint32_t* executed);

}  // namespace WexorA32Window
