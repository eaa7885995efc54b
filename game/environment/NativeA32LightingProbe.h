#pragma once

// The scene environment's reader of the game's lights, as the composition tracker sees it, with the
// switch for the room shadow shells (closed interiors cast their directional shadows from shells around
// the room). The reader of the game's light tables is not part of this build: like the idle probe it
// records nothing, and the switch is only remembered for the shadow pass.

#include "runtime/pica/composition/WexorPicaLightingProbe.h"

namespace WexorNativeGame {

class NativeA32LightingProbe final : public WexorPicaIdleLightingProbe {
public:
    // Reset forgets the recorded bindings; the room shadow shell switch is a setting, not recorded state.
    void SetRoomShadowShellsEnabled(bool enabled) { roomShadowShellsEnabled_ = enabled; }
    bool RoomShadowShellsEnabled() const { return roomShadowShellsEnabled_; }

private:
    bool roomShadowShellsEnabled_ = false;
};

}  // namespace WexorNativeGame
