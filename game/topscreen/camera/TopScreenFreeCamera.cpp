/*
 * Holds the arithmetic and decisions of the free camera, without touching guest memory.
 * Configuration fills the state record, the ownership update then decides whether the free camera
 * has the frame, and the orbit builder turns stick input into a target and an eye. The ownership
 * update must run before the orbit, because it stores the measured distance from which the orbit
 * eases, and it seeds pitch and yaw while the camera is not owned.
 */
#include "game/topscreen/camera/TopScreenFreeCamera.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace WexorNativeGame {
namespace {

// Stick multipliers indexed by speed level; level 3 gives 6, the pair the state record starts
// with.
constexpr std::array<std::uint8_t, 7> kSpeeds = {2, 3, 4, 6, 8, 12, 16};
constexpr std::array<std::int16_t, 9> kBlockedSettings = {20, 21, 25, 26, 27, 29, 35, 64, 70};
// In binary units this is 67.5 degrees. Staying short of 16384, a quarter turn, keeps the eye from
// passing over the vertical, where the view would flip.
constexpr std::int16_t kPitchLimit = 12288;
constexpr std::uint8_t kZoomedPercent = 130;
constexpr std::uint8_t kLabelFrames = 30;
constexpr std::uint32_t kHeroStateBlockers = 0x20938230;
constexpr std::uint32_t kHeroState2Blocker = 0x00040000;

std::uint8_t SpeedOf(std::uint8_t level) {
    return kSpeeds[std::min<std::size_t>(level, kSpeeds.size() - 1)];
}

// Analog input needs a distance of more than 30 from the centre: (30, 0) gives exactly 900 and
// does not count, while (22, 22) gives 968 and does. Digital input has no drift, so any nonzero
// value counts.
bool StickMoved(std::int16_t x, std::int16_t y, std::uint8_t digital) {
    if (digital != 0) {
        return x != 0 || y != 0;
    }
    return static_cast<std::int32_t>(x) * x + static_cast<std::int32_t>(y) * y > 900;
}

}  // namespace

void ApplyTopScreenFreeCameraConfig(TopScreenFreeCameraState& state, const TopScreenUiConfig& config) {
    state.speedLevel = std::min<std::uint8_t>(config.free_camera_speed_level, 6);
    state.speed = SpeedOf(state.speedLevel);
    state.invertBits =
        static_cast<std::uint8_t>((config.free_camera_invert_y ? 2 : 0) + (config.free_camera_invert_x ? 1 : 0));
    state.enabled = config.free_camera_enabled ? 1 : 0;
    // Disabling also gives up the latched ownership, so enabling again waits for fresh stick
    // movement.
    if (state.enabled == 0) {
        state.owned = 0;
    }
    state.zoomPercent = config.camera_zoom_percent;
    state.fovPercent = config.camera_fov_percent;
    state.zoomActive = state.zoomPercent != 100 ? 1 : 0;
    state.speedLabelTimer = 0;
    state.inversionLabelTimer = 0;
}

void UpdateTopScreenFreeCameraOptions(TopScreenFreeCameraState& state, const TopScreenFreeCameraOptionsInput& input) {
    if (input.zoomToggle) {
        // Any zoom other than 130 switches to 130, and 130 switches to 100. A configured 110 thus
        // goes to 130 and then to 100, not back to 110.
        state.zoomPercent = state.zoomPercent == kZoomedPercent ? 100 : kZoomedPercent;
        state.zoomActive = state.zoomPercent == kZoomedPercent ? 1 : 0;
    }
    if (input.adjust) {
        if (input.speedUp && state.speedLevel <= 5) {
            ++state.speedLevel;
            state.speedLabelTimer = kLabelFrames;
        }
        if (input.speedDown && state.speedLevel > 0) {
            --state.speedLevel;
            state.speedLabelTimer = kLabelFrames;
        }
        if (input.inversionBack) {
            // Adding 3 modulo 4 steps back by one without going negative: 0 becomes 3. The cycle
            // runs through none, x, y and both.
            state.invertBits = static_cast<std::uint8_t>((state.invertBits + 3) % 4);
            state.inversionLabelTimer = kLabelFrames;
        }
        if (input.inversionForward) {
            state.invertBits = static_cast<std::uint8_t>((state.invertBits + 1) % 4);
            state.inversionLabelTimer = kLabelFrames;
        }
        state.speed = SpeedOf(state.speedLevel);
    }
    // The timers also count down in the call that starts them, so a new label leaves this call
    // with 29 frames.
    if (state.speedLabelTimer != 0) {
        --state.speedLabelTimer;
    }
    if (state.inversionLabelTimer != 0) {
        --state.inversionLabelTimer;
    }
}

// Folds the angle into the first quarter turn, where a four-term Taylor series is accurate. The
// second half turn is the negated first half, and the second quarter mirrors the first: 0x6000
// becomes 0x2000, or 45 degrees, giving about 0.707.
float TopScreenBinarySine(std::uint16_t angle) {
    if (angle > 0x8000) {
        return -TopScreenBinarySine(static_cast<std::uint16_t>(angle & 0x7FFF));
    }
    if (angle > 0x4000) {
        angle = static_cast<std::uint16_t>(0x8000 - angle);
    }
    // The factor is 2π / 65536, which converts binary units to radians.
    const float x = static_cast<float>(angle) * 9.58738e-5f;
    const float x2 = x * x;
    const float x3 = x2 * x;
    const float x5 = x3 * x2;
    const float x7 = x5 * x2;
    return x - x3 / 6.0f + x5 / 120.0f - x7 / 5040.0f;
}

float TopScreenBinaryCosine(std::uint16_t angle) {
    // The quarter-turn offset may overflow; the cast wraps it to the same angle, so 0xF000 becomes
    // 0x3000.
    return TopScreenBinarySine(static_cast<std::uint16_t>(angle + 0x4000));
}

std::optional<std::uint32_t> ResolveTopScreenCameraFovOwnership(const TopScreenCameraFovOwnershipInput& input) {
    if (input.context == 0 || input.value != 0) {
        return std::nullopt;
    }
    return input.context + 408;
}

float ResolveTopScreenCameraFovDegrees(float fov, std::uint8_t percent) {
    if (!std::isfinite(fov)) {
        return fov;
    }
    // For example, 60 degrees at 130 percent gives 78, while 90 would give 117 and is held at 110.
    return std::clamp(fov * static_cast<float>(percent) * 0.01f, 20.0f, 110.0f);
}

bool IsTopScreenFreeCameraGameplayAllowed(std::uint32_t a, std::uint32_t, std::int32_t c) {
    return a == 0 && c < 65520;
}

bool IsTopScreenFreeCameraSettingBlocked(std::int16_t setting) {
    return std::find(kBlockedSettings.begin(), kBlockedSettings.end(), setting) != kBlockedSettings.end();
}

// Collects every reason instead of stopping at the first, so the value also serves as a diagnosis:
// a missing hero together with camera setting 35 gives 8 + 128 = 136. Zero means that nothing
// blocks.
std::uint32_t ResolveTopScreenFreeCameraBlockers(const TopScreenFreeCameraOwnershipInput& input) {
    std::uint32_t blockers = 0;
    if (!IsTopScreenFreeCameraGameplayAllowed(input.wordA, input.wordB, input.wordC)) {
        blockers |= kTopScreenFreeCameraBlockedGameplay;
    }
    if (input.contextValue == 69) {
        blockers |= kTopScreenFreeCameraBlockedContext;
    }
    if (input.mainCamera == 0) {
        blockers |= kTopScreenFreeCameraBlockedNotMain;
    }
    if (input.heroPresent == 0) {
        blockers |= kTopScreenFreeCameraBlockedNoHero;
    }
    if ((input.heroState & kHeroStateBlockers) != 0) {
        blockers |= kTopScreenFreeCameraBlockedHeroState;
    }
    if ((input.heroState2 & kHeroState2Blocker) != 0) {
        blockers |= kTopScreenFreeCameraBlockedHeroState2;
    }
    if (input.cameraValue != 7) {
        blockers |= kTopScreenFreeCameraBlockedCameraValue;
    }
    if (IsTopScreenFreeCameraSettingBlocked(static_cast<std::int16_t>(input.cameraSetting))) {
        blockers |= kTopScreenFreeCameraBlockedSetting;
    }
    return blockers;
}

bool UpdateTopScreenFreeCameraOwnership(TopScreenFreeCameraState& state,
                                        const TopScreenFreeCameraOwnershipInput& input) {
    state.distance = input.distance;
    if (state.enabled == 0) {
        state.owned = 0;
        return false;
    }
    // Until it takes over, the free camera follows the game's angles, so the first owned frame
    // starts from the current view instead of jumping.
    if (state.owned == 0) {
        state.pitch = static_cast<std::int16_t>(input.cameraPitch);
        state.yaw = input.cameraYaw;
    }
    if (StickMoved(input.stickX, input.stickY, input.digital)) {
        state.owned = 1;
    }
    // Checked after the latch, so stick movement in a blocked frame does not carry over; the stick
    // must move again once the block is gone.
    if (ResolveTopScreenFreeCameraBlockers(input) != 0) {
        state.owned = 0;
        return false;
    }
    return state.owned != 0;
}

TopScreenFreeCameraOrbit BuildTopScreenFreeCameraOrbit(TopScreenFreeCameraState& state,
                                                       const TopScreenFreeCameraOrbitInput& input) {
    if (StickMoved(input.stickX, input.stickY, input.digital)) {
        std::int32_t dx = static_cast<std::int32_t>(input.stickX) * state.speed;
        // With no inversion and no yaw flag the two sides are equal and the turn is negated.
        // Setting either one alone keeps the sign, and setting both negates it again.
        if ((state.invertBits & 1) == (input.yawFlag != 0 ? 1 : 0)) {
            dx = -dx;
        }
        // Yaw wraps round the full turn through the cast, whereas pitch is clamped below.
        state.yaw = static_cast<std::uint16_t>(state.yaw + dx);
        std::int32_t dy = static_cast<std::int32_t>(input.stickY) * state.speed;
        if ((state.invertBits & 2) != 0) {
            dy = -dy;
        }
        state.pitch = static_cast<std::int16_t>(std::clamp<std::int32_t>(state.pitch + dy, -kPitchLimit, kPitchLimit));
    }
    const float height = (input.child != 0 ? 38.0f : 50.0f) * (input.heroStateBit13 != 0 ? 0.5f : 1.0f);
    TopScreenFreeCameraOrbit orbit;
    orbit.target = {input.heroPosition.x, input.heroPosition.y + height, input.heroPosition.z};
    const auto pitch = static_cast<std::uint16_t>(state.pitch);
    const float sinPitch = TopScreenBinarySine(pitch);
    const float cosPitch = TopScreenBinaryCosine(pitch);
    // Raising the pitch shortens the wanted distance: an adult at zoom 100 gets 200 at pitch 0 and
    // about 154 at the upper limit.
    const float wanted =
        ((input.child != 0 ? 150.0f : 200.0f) - sinPitch * 50.0f) * static_cast<float>(state.zoomPercent) * 0.01f;
    // Covers half the remaining gap per call, so from 100 towards 200 it reaches 150.
    state.distance += (wanted - state.distance) * 0.5f;
    // The eye lies behind the target along yaw and pitch; a positive pitch places it below the
    // target.
    orbit.eye = {orbit.target.x - state.distance * TopScreenBinarySine(state.yaw) * cosPitch,
                 orbit.target.y - state.distance * sinPitch,
                 orbit.target.z - state.distance * TopScreenBinaryCosine(state.yaw) * cosPitch};
    return orbit;
}

TopScreenCameraVec3 InterpolateTopScreenFreeCameraPosition(const TopScreenCameraVec3& a, const TopScreenCameraVec3& b,
                                                           float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

}  // namespace WexorNativeGame
