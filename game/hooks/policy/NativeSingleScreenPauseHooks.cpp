#include "game/hooks/policy/NativeSingleScreenPauseHooks.h"

namespace WexorA32Window {

void ApplyNativeSingleScreenEntryHooks(std::uint32_t, wexor::recomp::a32::GuestState&,
                                       NativeWidescreenProjectionState&) {}

void ApplyNativeSingleScreenPauseHooks(std::uint32_t, wexor::recomp::a32::GuestState&, wexor::recomp::a32::MemoryBus&,
                                       NativeWidescreenProjectionState&) {}

}  // namespace WexorA32Window
