#include "game/hooks/dispatch/TopScreenUiSourcePortBlocks.h"

namespace WexorA32Window {

bool ExecuteTopScreenUiSourcePortBlock(std::uint32_t, wexor::recomp::a32::GuestState&, NativeCandidateDispatchState&,
                                       wexor::recomp::a32::ExecutionResult*, std::uint32_t*) {
    return false;
}

}  // namespace WexorA32Window
