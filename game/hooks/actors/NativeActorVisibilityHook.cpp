#include "game/hooks/actors/NativeActorVisibilityHook.h"

namespace WexorNativeGame {

bool ApplyNativeActorVisibilityHook(std::uint32_t, wexor::recomp::a32::GuestState&, wexor::recomp::a32::MemoryBus&,
                                    NativeActorVisibilityState&) {
    return false;
}

}  // namespace WexorNativeGame
