#pragma once

// What the composition tracker needs of the reader of the game's lights. The real reader belongs to the
// scene environment, above this layer; its owner keeps it alive for as long as a tracker uses it. Every
// operation is called on the main thread, and none may throw: a value it cannot read is left out.

#include <array>
#include <cstdint>
#include <optional>

#include "runtime/guest/cpu/GuestState.h"
#include "runtime/guest/memory/MemoryBus.h"
#include "frelk/interfaces/PicaNativeLightBinding.h"

namespace WexorNativeGame {

class WexorPicaLightingProbe {
public:
    virtual ~WexorPicaLightingProbe() = default;

    // Called for every hooked block entry; the probe picks out its own entry points and ignores the rest.
    virtual void ObserveBlockEntry(std::uint32_t pc, const wexor::recomp::a32::GuestState& state,
                                   wexor::recomp::a32::MemoryBus& bus) = 0;
    // Takes the frame's scene-light snapshots from the play state at the start of a frame.
    virtual void CaptureSceneLights(std::uint32_t play_state_address, wexor::recomp::a32::MemoryBus& bus) = 0;
    // The light binding recorded for a render object, with the frame's snapshots; empty when none is known.
    virtual Frelk::RendererDuomar::PicaNativeLightBinding CaptureRenderer(std::uint32_t render_object_address,
                                                                          wexor::recomp::a32::MemoryBus& bus) const = 0;
    // The camera's world-to-view transform, or nothing when it cannot be read or is not finite.
    virtual std::optional<std::array<float, 16>> CaptureWorldToView(wexor::recomp::a32::MemoryBus& bus) = 0;
    // Forgets every recorded binding and snapshot.
    virtual void Reset() = 0;

protected:
    WexorPicaLightingProbe() = default;
    WexorPicaLightingProbe(const WexorPicaLightingProbe&) = default;
    WexorPicaLightingProbe& operator=(const WexorPicaLightingProbe&) = default;
};

// The probe of a build without the scene environment: it records nothing, so every binding is empty and
// there is no world-to-view transform. Probes that add settings but read no lights build on it.
class WexorPicaIdleLightingProbe : public WexorPicaLightingProbe {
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
    void Reset() override {}
};

}  // namespace WexorNativeGame
