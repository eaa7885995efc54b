#pragma once

// The block-entry hub: the one callback the guest calls at the entry of every instrumented block. It hands
// the frame-pacing and game-state sites to the frame-rate policy, the player update to the player timing
// probe, and every entry to the player temporal bridge, each only when the policy state points at it.

#include <cstdint>

namespace wexor::recomp::a32 {
struct GuestState;
class MemoryBus;
}  // namespace wexor::recomp::a32

namespace WexorA32Window {

// The player update entry, where the player's timing is observed.
inline constexpr std::uint32_t kNativePlayerUpdatePc = 0x1E1B54;

// `session` is the session's NativeWidescreenProjectionState. A frame-rate policy refusal throws
// std::runtime_error naming the policy and its reason, which ends the guest run.
void ApplyNativeWidescreenProjectionPolicy(unsigned int pc, wexor::recomp::a32::GuestState& state,
                                           wexor::recomp::a32::MemoryBus& bus, void* session);

}  // namespace WexorA32Window
