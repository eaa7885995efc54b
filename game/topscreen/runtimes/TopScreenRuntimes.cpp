/*
 * Copies the free-camera settings from the UI configuration into the camera state, overwriting the
 * earlier values without range checks or conversions of its own.
 */
#include "game/topscreen/runtimes/TopScreenRuntimes.h"

namespace WexorNativeGame {

void ApplyTopScreenFreeCameraConfig(TopScreenFreeCameraState& state, const TopScreenUiConfig& config) {
    state.enabled = config.free_camera_enabled;
    state.speedLevel = config.free_camera_speed_level;
    state.smoothing = config.free_camera_smoothing;
    state.invertX = config.free_camera_invert_x;
    state.invertY = config.free_camera_invert_y;
}

}  // namespace WexorNativeGame
