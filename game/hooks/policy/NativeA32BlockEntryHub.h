#pragma once

// The block-entry policy: the one callback the guest calls at the entry of every block in its filter
// (and the native-block callback before it replaces a block). It is a hub of observers, run in a fixed
// order: actor visibility; HD fonts and the early single-screen hooks; the early composition hook PCs;
// the exit gates; the player update entry; the observable exit; then the temporal bridge, the composition
// tracker, the block trace, the UI lifecycle, the single-screen pause hooks, the frame-rate policy, the
// block profile, the extended-diagnostics traces, the title logo trace and the widescreen frustum.
//
// An observable exit ends the running title-module code at the block's PC, so the native-block callback
// handles it; the steps after the exit do not run for that entry. Every pointer of the state may be
// null: the step that needs it is skipped and a gate that needs it is false.

#include <cstdint>

namespace wexor::recomp::a32 {
struct GuestState;
class MemoryBus;
}  // namespace wexor::recomp::a32

namespace WexorA32Window {

struct NativeCandidateDispatchState;
struct NativeWidescreenProjectionState;

// The player update entry, where the player's timing is observed.
inline constexpr std::uint32_t kNativePlayerUpdatePc = 0x1E1B54;
// Composition hook PCs that may exit: the tracker sees them before the exit decision, the others after.
inline constexpr std::uint32_t kNativeEarlyCompositionPcA = 0x2E2CD0;
inline constexpr std::uint32_t kNativeEarlyCompositionPcB = 0x30055C;

// `session` is the session's NativeWidescreenProjectionState. A frame-rate policy refusal throws
// std::runtime_error naming the policy and its reason, which ends the guest run; an observable exit does
// not return.
void ApplyNativeWidescreenProjectionPolicy(unsigned int pc, wexor::recomp::a32::GuestState& state,
                                           wexor::recomp::a32::MemoryBus& bus, void* session);

// Points the policy state at what the candidate-dispatch state holds for it: the single-screen switch,
// the single-screen runtimes, the object bank, the rain adapter, the developer free camera, the
// lower-screen composition byte, the single-screen input latch and frame, the item dispatch, the touch
// runtime's scene latch and the pause route. Called once the session has attached its runtimes to
// `dispatch` (and not moved it since).
void AttachNativeBlockEntryRuntimes(NativeWidescreenProjectionState& policy, NativeCandidateDispatchState& dispatch);

}  // namespace WexorA32Window
