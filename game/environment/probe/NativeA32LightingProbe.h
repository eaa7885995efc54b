#pragma once

// The reader of the game's own lighting. It never writes guest memory; it reads it through the memory bus
// at the guest block entries the composition tracker forwards. Nine entry points tell it which lights a
// light-list owner accepted and which of them the game assigned to each drawn object; once per game frame
// it rebuilds the scene snapshots (the two directional environment lights, smoothed and with a tracked
// shadow caster; the selected point lights; the water boxes), and for each recorded draw it hands out the
// object's light binding with those snapshots.
//
// Published snapshots are immutable and replaced only when their content changed, so unchanged frames
// share one object and the render worker may keep reading an older one. Everything runs on the main
// thread except the room shadow shell switch, which the window session sets from its render worker.
//
// A failed read, a non-finite float or guest address arithmetic that would pass 2^32-1 drops the light or
// record being read; nothing throws and nothing is reported. Bindings never age: a reused object address
// keeps its binding until an entry clears it.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>

#include "frelk/interfaces/PicaNativeLightBinding.h"
#include "frelk/interfaces/PicaSceneWater.h"
#include "game/environment/probe/NativeSceneLightSelector.h"
#include "game/environment/probe/NativeStaticEmitterCatalog.h"
#include "game/environment/rooms/NativeLoadedRooms.h"
#include "game/environment/rooms/NativeRoomShadowShells.h"
#include "runtime/pica/composition/WexorPicaLightingProbe.h"
#include "runtime/pica/frontend/PicaSceneLightSnapshots.h"
#include "runtime/pica/frontend/PicaSceneShadowCasterTracker.h"
#include "runtime/pica/frontend/PicaSteppedSignal.h"

namespace WexorNativeGame {

// The play state's environment fields of one frame.
struct NativeEnvironmentState {
    std::uint16_t scene = 0;
    std::uint16_t clock = 0;  // time of day
    std::uint8_t lightMode = 0;
    std::uint8_t lightOverride = 0xFF;  // 0xFF: no override
    std::uint8_t setting = 0;
    std::uint8_t previous = 0;
    std::uint8_t blending = 0;
    float weight = 0.0f;

    // The lights follow the time of day rather than a fixed setting.
    bool TimeDriven() const { return lightMode == 0 && lightOverride == 0xFF; }
    bool operator==(const NativeEnvironmentState&) const = default;
};

// The camera's world-to-view transform, column-major, or nothing when a matrix cannot be read or holds a
// non-finite value.
std::optional<std::array<float, 16>> CaptureWorldToView(wexor::recomp::a32::MemoryBus& bus);

class NativeA32LightingProbe final : public WexorPicaLightingProbe {
public:
    // The lights one light-list owner accepted, by their position in its list.
    struct BoundLights {
        std::array<Frelk::RendererDuomar::PicaNativeLightSlot, 7> slots{};
        std::uint8_t count = 0;  // one past the highest slot seen since the list was cleared
    };

    void ObserveBlockEntry(std::uint32_t pc, const wexor::recomp::a32::GuestState& state,
                           wexor::recomp::a32::MemoryBus& bus) override;
    void ObserveAcceptedLight(std::uint32_t owner, std::uint32_t light, std::uint32_t slotAddress, bool point,
                              wexor::recomp::a32::MemoryBus& bus);
    void ObserveAssignment(const wexor::recomp::a32::GuestState& state, wexor::recomp::a32::MemoryBus& bus);
    void CaptureSceneLights(std::uint32_t base, wexor::recomp::a32::MemoryBus& bus) override;
    Frelk::RendererDuomar::PicaNativeLightBinding CaptureRenderer(std::uint32_t object,
                                                                  wexor::recomp::a32::MemoryBus& bus) const override;
    std::optional<std::array<float, 16>> CaptureWorldToView(wexor::recomp::a32::MemoryBus& bus) override {
        return WexorNativeGame::CaptureWorldToView(bus);
    }
    // Drops bindings, snapshots and continuity; the frame counter, the selector's scene and the room
    // shadow shell switch stay.
    void Reset() override;

    // The room shadow shell switch, from any thread; a change is written to standard error.
    void SetRoomShadowShellsEnabled(bool enabled);
    bool RoomShadowShellsEnabled() const { return roomShadowShellsEnabled_.load(std::memory_order_relaxed); }

    // Smooths the frame's directional lights against the previous frames and tracks the shadow caster;
    // a break in continuity raises the epoch.
    void ContinueSceneLights(Frelk::RendererDuomar::PicaSceneDirectionalLights& lights, std::uint32_t base,
                             const std::optional<NativeEnvironmentState>& environment);

    // The last published snapshots (null when the frame had none).
    const std::shared_ptr<const Frelk::RendererDuomar::PicaScenePointLights>& PointLights() const {
        return pointLights_;
    }
    const std::shared_ptr<const Frelk::RendererDuomar::PicaSceneDirectionalLights>& DirectionalLights() const {
        return directionalLights_;
    }
    const std::shared_ptr<const Frelk::RendererDuomar::PicaSceneWaterBodies>& WaterBodies() const {
        return waterBodies_;
    }
    // The lights an owner accepted, or null when none were recorded for it.
    const BoundLights* FindBoundLights(std::uint32_t owner) const {
        const auto it = boundLights_.find(owner);
        return it == boundLights_.end() ? nullptr : &it->second;
    }
    std::uint64_t Epoch() const { return epoch_; }
    std::uint16_t SelectorScene() const { return selectorScene_; }
    const NativeSceneLightSelector& Selector() const { return selector_; }
    // The static emitter catalog of the run (null when none loaded).
    const std::shared_ptr<const NativeStaticEmitterCatalog>& StaticCatalog() const { return catalog_; }

private:
    struct ContinuityRecord {
        std::uint64_t lightId = 0;
        std::array<float, 3> direction{};
        // Direction x, y, z in units of 1/127, colour r, g, b in units of 1/255.
        std::array<Frelk::RendererDuomar::PicaSteppedSignal, 6> signals{};
    };
    // What the scene-light trace printed last.
    struct TraceCache {
        NativeEnvironmentState environment{.lightOverride = 0};
        std::array<std::array<std::uint8_t, 6>, 2> records{};
        std::uint32_t flags = 0;

        bool operator==(const TraceCache&) const = default;
    };

    void TraceSceneLights(std::uint32_t base, wexor::recomp::a32::MemoryBus& bus);
    void TraceSelection(const Frelk::RendererDuomar::PicaScenePointLights& output,
                        std::span<const Frelk::RendererDuomar::PicaScenePointLight> candidates,
                        std::span<const NativeLoadedRoom> rooms) const;

    std::unordered_map<std::uint32_t, BoundLights> boundLights_;
    std::unordered_map<std::uint32_t, Frelk::RendererDuomar::PicaNativeLightBinding> bindings_;
    std::shared_ptr<const Frelk::RendererDuomar::PicaScenePointLights> pointLights_;
    std::shared_ptr<const Frelk::RendererDuomar::PicaSceneDirectionalLights> directionalLights_;
    std::shared_ptr<const Frelk::RendererDuomar::PicaSceneWaterBodies> waterBodies_;
    std::atomic<bool> roomShadowShellsEnabled_{false};
    // The room shadow shell service's snapshot of this frame, null while shells are off.
    std::shared_ptr<const Frelk::RendererDuomar::RoomShadowShellScene> roomShadowShells_;
    NativeRoomShadowShells roomShadowShellService_;
    std::uint64_t frame_ = 0;
    TraceCache traceCache_{};
    std::uint32_t continuityBase_ = 0;
    std::optional<NativeEnvironmentState> continuityEnvironment_;
    std::array<ContinuityRecord, 2> continuity_{};
    std::uint32_t continuityCount_ = 0;
    std::uint64_t epoch_ = 0;
    Frelk::RendererDuomar::PicaSceneShadowCasterTracker tracker_{};
    NativeSceneLightSelector selector_;
    // The static emitter catalog, looked up on the first capture and kept for the run.
    std::shared_ptr<const NativeStaticEmitterCatalog> catalog_;
    bool catalogLoaded_ = false;
    std::uint32_t selectorBase_ = 0;
    std::uint16_t selectorScene_ = 0xFFFF;
};

}  // namespace WexorNativeGame
