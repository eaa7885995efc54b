#pragma once

// The developer free camera: a camera that can take over the game's main camera at the camera update
// site. Once switched on it freezes the view it first sees (the eye as its position, the direction to
// the target as yaw and pitch) and from then on hands that view back on every update, whatever the game's
// camera does; what moves it or switches it on is not part of this unit. One object per run, shared by
// the native block dispatch and the block-entry policy; every member is read and written under `mutex`.

#include <cstdint>
#include <mutex>

#include "game/topscreen/camera/TopScreenFreeCamera.h"

namespace WexorNativeGame {

// The camera view the developer camera hands the game's camera: angles in binary units (65536 per turn).
struct DevFreeCameraView {
    TopScreenCameraVec3 eye;
    TopScreenCameraVec3 target;
    std::int16_t pitch = 0;
    std::int16_t yaw = 0;
    bool valid = false;
};

struct DevFreeCamera {
    std::mutex mutex;
    bool enabled = false;
    bool initialized = false;
    TopScreenCameraVec3 position;
    float yawDegrees = 0.0f;
    float pitchDegrees = 0.0f;
    TopScreenCameraVec3 lastEye;
    TopScreenCameraVec3 lastTarget;
    std::int16_t lastPitch = 0;
    std::int16_t lastYaw = 0;
    std::uint64_t resolvedViews = 0;

    // Under `mutex`. Not enabled: an invalid view, nothing changes. The first call takes `eye` as the
    // position and the direction to `target` as the angles (both 0 when the two are within 0.001);
    // later calls ignore their arguments. The view looks from the position 100 units along the angles.
    DevFreeCameraView ResolveView(const TopScreenCameraVec3& eye, const TopScreenCameraVec3& target);
};

}  // namespace WexorNativeGame
