#pragma once

// The scene environment's reader of the game's lights, as the composition tracker sees it, with the
// switch for the room shadow shells (closed interiors cast their directional shadows from shells around
// the room). The reader of the game's light tables is not part of this build: like the idle probe it
// records nothing, and the switch is only remembered for the shadow pass.

#include "runtime/pica/composition/WexorPicaLightingProbe.h"

namespace WexorNativeGame {

class NativeA32LightingProbe final : public WexorPicaLightingProbe {
public:
    void ObserveBlockEntry(std::uint32_t, const wexor::recomp::a32::GuestState&,
                           wexor::recomp::a32::MemoryBus&) override {}
    void CaptureSceneLights(std::uint32_t, wexor::recomp::a32::MemoryBus&) override {}
    Frelk::RendererDuomar::PicaNativeLightBinding CaptureRenderer(std::uint32_t,
                                                                  wexor::recomp::a32::MemoryBus&) const override {
        return {};
    }
    std::optional<std::array<float, 16>> CaptureWorldToView(wexor::recomp::a32::MemoryBus&) override {
        return std::nullopt;
    }
    // Forgets the recorded bindings; the room shadow shell switch is a setting, not recorded state.
    void Reset() override {}

    void SetRoomShadowShellsEnabled(bool enabled) { roomShadowShellsEnabled_ = enabled; }
    bool RoomShadowShellsEnabled() const { return roomShadowShellsEnabled_; }

private:
    bool roomShadowShellsEnabled_ = false;
};

}  // namespace WexorNativeGame
