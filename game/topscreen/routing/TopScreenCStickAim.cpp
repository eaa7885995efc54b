#include "game/topscreen/routing/TopScreenCStickAim.h"

#include <algorithm>
#include <array>

namespace WexorNativeGame {

namespace {

// Stick speed per level; level 3 (62) is the game's own speed.
constexpr std::array<float, 9> kAimSpeeds{28.0f, 40.0f, 52.0f, 62.0f, 76.0f, 92.0f, 110.0f, 132.0f, 156.0f};
constexpr float kNeutralAimSpeed = 62.0f;

// The smoothing's time constant per level in milliseconds, against one 30 Hz step of 33.3333 ms.
constexpr std::array<float, 5> kSmoothingMilliseconds{0.0f, 60.0f, 120.0f, 190.0f, 300.0f};
constexpr float kStepMilliseconds = 33.3333f;

}  // namespace

TopScreenCStickAimPolicy ResolveTopScreenCStickAimPolicy(const TopScreenUiConfig& config) {
    const std::size_t level = std::min<std::size_t>(config.c_stick_aim_speed_level, kAimSpeeds.size() - 1);
    TopScreenCStickAimPolicy policy;
    policy.sensitivity = kAimSpeeds[level] / kNeutralAimSpeed;
    policy.invert_x = config.c_stick_aim_invert_x ? 1 : 0;
    policy.invert_y = config.c_stick_aim_invert_y ? 1 : 0;
    return policy;
}

float ResolveTopScreenCStickSmoothingCoefficient(TopScreenFreeCameraSmoothing level) {
    const std::size_t index = std::min<std::size_t>(static_cast<std::size_t>(level), kSmoothingMilliseconds.size() - 1);
    return kStepMilliseconds / (kSmoothingMilliseconds[index] + kStepMilliseconds);
}

}  // namespace WexorNativeGame
