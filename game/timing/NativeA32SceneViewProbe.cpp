#include "game/timing/NativeA32SceneViewProbe.h"

#include <cmath>

namespace WexorNativeGame {

NativeA32SceneViewCapture NativeA32SceneViewProbe::Capture(wexor::recomp::a32::MemoryBus&) {
    ++stats_.captures;
    return {};
}

void NativeA32SceneViewProbe::Reset() {
    stats_.last_context_address = 0;
}

bool NativeA32SceneViewProbe::ObservePerspective(std::uint32_t pc, std::uint32_t returnAddress, float left, float right,
                                                 float bottom, float top, float nearPlane, float farPlane) {
    for (const float value : {left, right, bottom, top, nearPlane, farPlane}) {
        if (!std::isfinite(value)) {
            ++stats_.rejected_perspectives;
            return false;
        }
    }
    perspective_ = NativeA32ObservedPerspective{pc, returnAddress, left, right, bottom, top, nearPlane, farPlane};
    ++stats_.perspectives;
    return true;
}

void NativeA32SceneViewProbe::ObservePlayState(std::uint32_t playStateAddress) {
    if (playStateAddress != 0) {
        playState_ = playStateAddress;
    }
}

void NativeA32PlayerTimingProbe::ObserveUpdateEntry(const wexor::recomp::a32::GuestState& guest) {
    ++stats_.update_entries;
    updatePlayer_ = guest.r[0];
    updatePlayState_ = guest.r[1];
}

NativeA32PlayerTimingSnapshot NativeA32PlayerTimingProbe::Capture(wexor::recomp::a32::MemoryBus&) {
    ++stats_.captures;
    return {};
}

}  // namespace WexorNativeGame
