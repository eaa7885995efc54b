#pragma once

// What the camera and cutscene replacements keep between calls: the main and the actor cutscene camera
// bindings, the camera quake signal cache and a camera-quake return still to complete. It is cleared at
// setup and after every savestate load, because what it points at belongs to the state that was replaced.

#include <array>
#include <cstdint>

namespace WexorNativeGame {

struct WexorTypedCutsceneCameraBinding {
    bool bound = false;
    std::uint32_t camera_address = 0;
};

struct WexorTypedActorCutsceneCameraBinding {
    bool bound = false;
    std::int32_t actor_binding_id = -1;  // -1: no actor bound
    std::uint32_t camera_address = 0;
};

struct WexorTypedCameraQuakeCacheEntry {
    bool valid = false;
    std::uint32_t signal_address = 0;
    std::uint32_t value = 0;
};

struct WexorTypedPendingCameraQuakeReturn {
    bool pending = false;
    std::uint32_t return_pc = 0;
};

struct WexorTypedGameplayTransientState {
    WexorTypedCutsceneCameraBinding main_cutscene_camera;
    WexorTypedActorCutsceneCameraBinding actor_cutscene_camera;
    std::array<WexorTypedCameraQuakeCacheEntry, 4> camera_quake_cache{};
    WexorTypedPendingCameraQuakeReturn pending_camera_quake_return;
};

// The process-wide record (main thread only).
WexorTypedGameplayTransientState& MutableWexorTypedGameplayTransientState();
const WexorTypedGameplayTransientState& WexorTypedGameplayTransient();

}  // namespace WexorNativeGame
