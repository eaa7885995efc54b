/*
 * Counts each capture request and answers with a default, invalid view or no player, without
 * touching the memory bus it is given.
 */
#include "tools/diagnostics/NativeA32SceneViewProbe.h"

namespace WexorNativeGame {

NativeA32SceneViewCapture NativeA32SceneViewProbe::Capture(wexor::recomp::a32::MemoryBus&) {
    ++stats_.captures;
    return {};
}

void NativeA32SceneViewProbe::Reset() {
    stats_.last_context_address = 0;
}

std::optional<NativeA32PlayerTimingSnapshot> NativeA32PlayerTimingProbe::Capture(wexor::recomp::a32::MemoryBus&) {
    ++stats_.captures;
    return std::nullopt;
}

}  // namespace WexorNativeGame
