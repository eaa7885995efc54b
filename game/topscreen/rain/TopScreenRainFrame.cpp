// The model's own instance generator and the density decoder. Nothing in this system calls them: the game
// generates its rain and the adapter filters it; they stay part of the model's interface.

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "game/topscreen/rain/TopScreenRainGeometry.h"
#include "game/topscreen/rain/TopScreenRainRuntime.h"

namespace WexorNativeGame {

using namespace TopScreenRainGeometry;

namespace {

// A uniform number in [0, 1) from the LCG word.
float NextUnit(std::uint32_t& state) {
    // Unsigned arithmetic wraps at 32 bits, so the generator needs no modulo. The stored word is
    // the whole state: the same starting word gives the same frame.
    state = state * 1664525u + 1013904223u;
    // The top 23 bits become the mantissa of a float in [1, 2), and subtracting 1 moves that to
    // [0, 1). A starting word of 1 steps to 1015568748, whose upper bits give about 0.2365.
    return std::bit_cast<float>((state >> 9) | 0x3F800000u) - 1.0f;
}

float Uniform(std::uint32_t& state, float low, float high) {
    return low + (high - low) * NextUnit(state);
}

// The orientation of a streak from the three wind angles (65536 units a turn): about x, then y, then z.
std::array<float, 9> WindOrientation(const std::array<std::int16_t, 3>& angles) {
    const auto radians = [](std::int16_t angle) {
        // The signed angle covers -32768 to 32767, so the result runs from -π to just under π;
        // 16384 is a quarter turn.
        return static_cast<float>(angle) * (2.0f * std::numbers::pi_v<float> / 65536.0f);
    };
    const float cx = std::cos(radians(angles[0]));
    const float sx = std::sin(radians(angles[0]));
    const float cy = std::cos(radians(angles[1]));
    const float sy = std::sin(radians(angles[1]));
    const float cz = std::cos(radians(angles[2]));
    const float sz = std::sin(radians(angles[2]));
    // R = Rz · Ry · Rx, stored by columns.
    return {cz * cy,
            sz * cy,
            -sy,
            cz * sy * sx - sz * cx,
            sz * sy * sx + cz * cx,
            cy * sx,
            cz * sy * cx + sz * sx,
            sz * sy * cx - cz * sx,
            cy * cx};
}

}  // namespace

TopScreenRainFrame TopScreenRainRuntime::BuildFrame(const TopScreenRainInput& input,
                                                    TopScreenRainRandomState& random) const {
    TopScreenRainFrame frame;
    frame.ready = Ready(input) ? 1 : 0;
    frame.evaluation = EvaluateTopScreenRain(mConfig, input);
    const TopScreenRainEvaluation& evaluation = frame.evaluation;
    // The frame goes back with both counts zero but with ready and evaluation filled in, so the
    // caller can tell why it is empty.
    if (frame.ready == 0 || evaluation.ok == 0 || evaluation.override == 0) {
        return frame;
    }
    const std::array<float, 3> streakCentre = LookPoint(input, kStreakLook);
    const std::array<float, 9> orientation = WindOrientation(input.windAngles);
    // Every streak draws three numbers before it is tested, so a dropped streak does not shift the
    // random sequence of those after it. The count is 8 bits wide and thus cannot exceed the 255
    // entries of the array.
    for (int index = 0; index < evaluation.count; ++index) {
        TopScreenRainInstance streak;
        streak.position[0] = streakCentre[0] + Uniform(random.lcg, -66.5f, 66.5f);
        streak.position[1] = streakCentre[1] + Uniform(random.lcg, -70.0f, 30.0f);
        streak.position[2] = streakCentre[2] + Uniform(random.lcg, -66.5f, 66.5f);
        streak.matrix = orientation;
        if (TransformStreak(input, streak)) {
            frame.streaks[frame.streakCount++] = streak;
        }
    }
    // With native handling off, TransformSplash does not compare the splash with the eye, so this
    // check leaves out all splashes when the eye is not above the hero's height.
    if (evaluation.native == 0 && !(input.eye[1] > input.heroHeight)) {
        return frame;
    }
    const std::array<float, 3> splashCentre = LookPoint(input, kSplashLook);
    for (int index = 0; index < evaluation.count; ++index) {
        TopScreenRainInstance splash;
        splash.position[0] = splashCentre[0] + Uniform(random.lcg, -140.0f, 140.0f);
        splash.position[1] = input.heroHeight + 2.0f;
        splash.position[2] = splashCentre[2] + Uniform(random.lcg, -140.0f, 140.0f);
        const float nearLimit = input.adult != 0 ? -48.0f : -30.0f;
        // This size stands when native handling is off; otherwise TransformSplash replaces height
        // and matrix. For an adult, a splash 40 below the eye gets 1.28 and one 50 below gets 6.4.
        const float scale = (splash.position[1] - input.eye[1] > nearLimit) ? 1.28f : 6.4f;
        splash.matrix = {scale, 0.0f, 0.0f, 0.0f, scale, 0.0f, 0.0f, 0.0f, scale};
        if (TransformSplash(input, splash, random.xorshift)) {
            frame.splashes[frame.splashCount++] = splash;
        }
    }
    return frame;
}

// Any byte gives a valid density. 9 decodes to 225, while the byte 225 itself lies above the
// direct range and decodes to 100, as does 0.
std::uint16_t DecodeTopScreenRainDensity(std::uint8_t value) {
    if (value >= 1 && value <= 12) {
        return static_cast<std::uint16_t>(25 * value);
    }
    if (value >= 25 && value <= 200 && value % 25 == 0) {
        return value;
    }
    return 100;
}

}  // namespace WexorNativeGame
