#pragma once

// The game's keyframe curves of cutscene camera animations, sampled at any frame (fractional ones too),
// so that the camera can move between the game's integer frames. Three kinds: linear, cubic Hermite
// (with slopes, and optionally wrapping over the animation's period) and step. The keys are read from
// `keys` only within `size` bytes: a key count the bytes cannot hold is refused, never read past.

#include <cstddef>
#include <cstdint>

namespace wexor::gameplay {

enum CameraCurveKind : std::uint8_t { kCameraCurveLinear = 1, kCameraCurveHermite = 2, kCameraCurveStep = 3 };

// One channel's keys: linear and step keys are {s32 frame, float value} (8 bytes), Hermite keys
// {s32 frame, float value, float in-slope, float out-slope} (16 bytes), little-endian.
struct CameraCurveView {
    std::uint8_t kind = 0;
    std::int32_t count = 0;
    std::int32_t period = 0;
    const std::uint8_t* keys = nullptr;
    std::size_t size = 0;  // bytes available at `keys`
};

enum CameraCurveStatus : int {
    kCameraCurveOk = 0,
    kCameraCurveUnsupportedKind = 1,
    kCameraCurveNoKeys = 2,
    kCameraCurveOutsideData = 3,
    kCameraCurveSharedFrame = 4,  // two neighbouring keys on the same frame
    kCameraCurveNullOutput = 5,
};

// *out = the curve's value at `frame` (0 first, and on any status but 0). A Hermite curve before its first
// key yields 0.0 with status 0, as the game's sampler does.
int SampleCameraCurve(const CameraCurveView& curve, float frame, bool wrap, float* out);

}  // namespace wexor::gameplay
