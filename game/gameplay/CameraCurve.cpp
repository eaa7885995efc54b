// Curve sampling in single precision, the key frames converted to float as the game compares them.

#include "game/gameplay/CameraCurve.h"

#include <cstring>

namespace wexor::gameplay {

namespace {

// The slopes stay 0 for keys read with the 8-byte stride.
struct Key {
    float frame = 0.0f;
    float value = 0.0f;
    float in_slope = 0.0f;
    float out_slope = 0.0f;
};

// Does no bounds check: the index must lie in [0, count), and SampleCameraCurve has already
// matched count and stride to the buffer. Copying bytes avoids any alignment demand on the key
// data.
Key KeyAt(const CameraCurveView& curve, std::int32_t index, std::size_t stride) {
    const std::uint8_t* at = curve.keys + static_cast<std::size_t>(index) * stride;
    std::int32_t frame = 0;
    Key key;
    std::memcpy(&frame, at, 4);
    std::memcpy(&key.value, at + 4, 4);
    if (stride == 16) {
        std::memcpy(&key.in_slope, at + 8, 4);
        std::memcpy(&key.out_slope, at + 12, 4);
    }
    key.frame = static_cast<float>(frame);
    return key;
}

// The first key whose frame lies after `frame`; `count` when none does.
std::int32_t FirstKeyAfter(const CameraCurveView& curve, float frame, std::size_t stride) {
    // The comparison is strict, so a key exactly on the frame counts as passed, and among several
    // on one frame the last becomes the left neighbour. A NaN frame finds no later key and yields
    // count.
    for (std::int32_t i = 0; i < curve.count; ++i) {
        if (KeyAt(curve, i, stride).frame > frame) {
            return i;
        }
    }
    return curve.count;
}

// The slopes are in value per frame. At u = 0 the result is p's value, at u = 1 k's. With zero
// slopes, from 0 at frame 0 to 8 at frame 10, frame 5 gives 0.25 * -2 * -8 = 4.
float Hermite(const Key& p, const Key& k, float frame) {
    const float u = (frame - p.frame) / (k.frame - p.frame);
    return p.value + u * u * (2.0f * u - 3.0f) * (p.value - k.value) +
           (frame - p.frame) * (u - 1.0f) * (k.in_slope * u + (u - 1.0f) * p.out_slope);
}

int SampleStep(const CameraCurveView& curve, float frame, float* out) {
    const std::int32_t after = FirstKeyAfter(curve, frame, 8);
    *out = KeyAt(curve, after == 0 ? 0 : after - 1, 8).value;
    return kCameraCurveOk;
}

int SampleLinear(const CameraCurveView& curve, float frame, float* out) {
    const std::int32_t after = FirstKeyAfter(curve, frame, 8);
    // Outside the keys the nearest end value holds, which also ensures both neighbours exist
    // below. Between (0, 2) and (10, 4), frame 2.5 gives 2 + 0.25 * 2 = 2.5.
    if (after == 0 || after == curve.count) {
        *out = KeyAt(curve, after == 0 ? 0 : curve.count - 1, 8).value;
        return kCameraCurveOk;
    }
    const Key p = KeyAt(curve, after - 1, 8);
    const Key k = KeyAt(curve, after, 8);
    if (p.frame == k.frame) {
        return kCameraCurveSharedFrame;
    }
    *out = p.value + (frame - p.frame) / (k.frame - p.frame) * (k.value - p.value);
    return kCameraCurveOk;
}

int SampleHermite(const CameraCurveView& curve, float frame, bool wrap, float* out) {
    const auto period = static_cast<float>(curve.period);
    // Only frames outside [0, period] blend across the loop. A frame inside it but past the last
    // key holds that key's value.
    if (wrap && (frame < 0.0f || frame > period)) {
        // Across the loop: from the last key to the first one of the next period.
        const Key p = KeyAt(curve, curve.count - 1, 16);
        Key k = KeyAt(curve, 0, 16);
        // One loop spans period + 1 frames. With period 30 and keys at 0 and 30, the first key
        // moves to 31, and frame -0.5 becomes 30.5, halfway between the two.
        k.frame = k.frame + period + 1.0f;
        const float shifted = frame < 0.0f ? frame + period + 1.0f : frame;
        // Guards the division in Hermite, for instance when a last key at 31 meets a first key
        // shifted from 0 to 31.
        if (k.frame == p.frame) {
            return kCameraCurveSharedFrame;
        }
        *out = Hermite(p, k, shifted);
        return kCameraCurveOk;
    }
    const std::int32_t after = FirstKeyAfter(curve, frame, 16);
    if (after == curve.count) {
        *out = KeyAt(curve, curve.count - 1, 16).value;
        return kCameraCurveOk;
    }
    if (after == 0) {
        return kCameraCurveOk;  // before the first key: 0.0
    }
    const Key p = KeyAt(curve, after - 1, 16);
    const Key k = KeyAt(curve, after, 16);
    if (p.frame == k.frame) {
        return kCameraCurveSharedFrame;
    }
    *out = Hermite(p, k, frame);
    return kCameraCurveOk;
}

}  // namespace

int SampleCameraCurve(const CameraCurveView& curve, float frame, bool wrap, float* out) {
    if (out == nullptr) {
        return kCameraCurveNullOutput;
    }
    *out = 0.0f;
    if (curve.kind < kCameraCurveLinear || curve.kind > kCameraCurveStep) {
        return kCameraCurveUnsupportedKind;
    }
    if (curve.count < 1) {
        return kCameraCurveNoKeys;
    }
    const std::size_t stride = curve.kind == kCameraCurveHermite ? 16 : 8;
    // The count is known to be positive here, so widening it is exact and the 64-bit product
    // cannot overflow. Three Hermite keys need 48 bytes.
    if (curve.keys == nullptr || static_cast<std::uint64_t>(curve.count) * stride > curve.size) {
        return kCameraCurveOutsideData;
    }
    // A lone key applies at every frame, even before a Hermite curve's first key, and the samplers
    // below can rely on at least two.
    if (curve.count == 1) {
        *out = KeyAt(curve, 0, stride).value;
        return kCameraCurveOk;
    }
    switch (curve.kind) {
        case kCameraCurveStep:
            return SampleStep(curve, frame, out);
        case kCameraCurveLinear:
            return SampleLinear(curve, frame, out);
        default:
            return SampleHermite(curve, frame, wrap, out);
    }
}

}  // namespace wexor::gameplay
