// The on-frame and frame-crossing tests in the game's single-precision order of operations.

#include "game/gameplay/AnimationFrameQueries.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>

#include "game/gameplay/GameplayFinite.h"

namespace wexor::gameplay {

namespace {

constexpr const char* kOnFrameInvalid = "invalid WEXOR on-frame parameters";
constexpr const char* kOnFrameOverflow = "WEXOR on-frame quantization overflow";
constexpr const char* kCrossingInvalid = "invalid WEXOR frame-crossing parameters";

bool AllFinite(std::initializer_list<float> values) {
    for (const float value : values) {
        if (!IsGameplayFinite(value)) {
            return false;
        }
    }
    return true;
}

// The frame the step started from, wrapped once into [0, length).
float PreviousFrame(float current, float step, float length, float zero) {
    const float previous = current - step;
    if (previous < zero) {
        return previous + length;
    }
    if (previous >= length) {
        return previous - length;
    }
    return previous;
}

// Whether the distance q of the target behind the step's end lies within the step qs: the frame is in the
// half-open interval the step covered.
bool WithinStep(float q, float qs) {
    return qs * (q - qs) < 0.0f && qs * q >= 0.0f;
}

// trunc(value) × unit through a 32-bit integer as the game converts: within ±2^31 (2^31 itself wraps to
// −2^31, as the game's conversion result is kept in 32 bits), beyond it the overflow message.
float Quantize(float value, float unit) {
    if (!(std::fabs(static_cast<double>(value)) <= 2147483648.0)) {
        throw std::invalid_argument(kOnFrameOverflow);
    }
    const auto whole = static_cast<std::int64_t>(value);
    const auto word = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(whole)));
    return static_cast<float>(word) * unit;
}

}  // namespace

bool IsAnimationOnFrame(float current_frame, float play_speed, float length, float frame, float update_rate,
                        const AnimationOnFrameConstants& k) {
    if (!AllFinite({current_frame, play_speed, length, frame, update_rate, k.k0, k.zero, k.quantization, k.unit}) ||
        !(update_rate > 0.0f) || k.zero != 0.0f || !(k.quantization > 0.0f) || !(k.unit > 0.0f)) {
        throw std::invalid_argument(kOnFrameInvalid);
    }
    const float step = play_speed * (update_rate * k.k0);
    const float previous = PreviousFrame(current_frame, step, length, k.zero);
    const float target = step > k.zero && frame == k.zero ? length : frame;
    const float q = Quantize(k.quantization * (step + previous - target), k.unit);
    const float qs = Quantize(k.quantization * step, k.unit);
    return WithinStep(q, qs);
}

bool IsAnimationFrameCrossed(float current_frame, float play_speed, float length, float frame, float step_length,
                             const AnimationFrameCrossingConstants& k) {
    if (!AllFinite({current_frame, play_speed, length, frame, step_length, k.zero}) || !(step_length > 0.0f) ||
        k.zero != 0.0f) {
        throw std::invalid_argument(kCrossingInvalid);
    }
    const float step = play_speed * step_length;
    const float previous = PreviousFrame(current_frame, step, length, k.zero);
    const float target = step > k.zero && frame == k.zero ? length : frame;
    return WithinStep(step + previous - target, step);
}

}  // namespace wexor::gameplay
