#pragma once

// The free camera of the single-screen profile: it orbits the hero with the right stick, with a zoom and a
// field-of-view scale. It does not replace the game's camera code: the hook dispatcher splits one run of
// the game's camera update into six phases (TopScreenFreeCameraGuestUpdate.h) and the rules here decide
// between them whether the free camera owns the frame and where the orbit puts the camera. Angles are in
// binary units, 65536 per turn.

#include <cstdint>
#include <optional>

#include "game/topscreen/config/TopScreenUiConfig.h"

namespace WexorNativeGame {

// Read from the guest when a camera update begins.
struct TopScreenFreeCameraOwnershipInput {
    std::uint32_t wordA = 0;        // 0x00588E3C
    std::uint32_t wordB = 0;        // 0x00587958
    std::int32_t wordC = 0;         // 0x00587960
    std::int16_t contextValue = 0;  // context + 260
    std::uint8_t mainCamera = 0;    // the camera is the context's main camera (context + 868)
    std::uint8_t heroPresent = 0;
    std::uint32_t heroState = 0;      // hero + 5904, 0 without hero
    std::uint32_t heroState2 = 0;     // hero + 5908
    std::int16_t cameraValue = 0;     // camera + 392
    std::uint16_t cameraSetting = 0;  // camera + 394
    std::uint16_t cameraPitch = 0;    // camera + 386
    std::uint16_t cameraYaw = 0;      // camera + 388
    float distance = 0.0f;            // between camera + 128 and camera + 140
    std::int16_t stickX = 0;
    std::int16_t stickY = 0;
    std::uint8_t digital = 0;  // the stick values come from digital input
};

// The one free-camera record of a run, held in the dispatch state; the dispatcher's name for it is
// TopScreenFreeCameraGuestRuntime.
struct TopScreenFreeCameraState {
    std::uint8_t enabled = 0;
    std::uint8_t owned = 0;  // latched once the stick moved while enabled; cleared when not allowed
    std::uint8_t zoomActive = 0;
    std::uint8_t zoomPercent = 100;
    std::uint8_t fovPercent = 100;
    std::int16_t pitch = 0;  // within ±12288
    std::uint16_t yaw = 0;
    float distance = 0.0f;
    std::uint8_t speedLevel = 3;  // 0..6
    std::uint8_t speed = 6;
    std::uint8_t invertBits = 0;  // bit 0 invert x, bit 1 invert y
    std::uint8_t speedLabelTimer = 0;
    std::uint8_t inversionLabelTimer = 0;
    TopScreenFreeCameraOwnershipInput lastOwnershipInput;
    std::uint32_t lastBlockers = 0;
    std::uint8_t phase = 0;  // 0..5, the guest update phase
    std::uint16_t lensAngle = 0;
    std::uint32_t anglesOutput = 0;  // three uint16 angles (r0 at the camera hook)
    std::uint32_t camera = 0;
    std::uint32_t context = 0;  // camera + 212
    std::uint32_t player = 0;   // camera + 216, 0 when none
    std::uint32_t stackTop = 0;
    std::uint32_t scratch = 0;  // stack top - 256
    std::int16_t stickX = 0;
    std::int16_t stickY = 0;
    std::uint8_t digital = 0;

    // A guest update is in flight between its phases: the guest cannot be saved consistently then.
    bool UpdateInFlight() const { return phase != 0; }
};

using TopScreenFreeCameraGuestRuntime = TopScreenFreeCameraState;

struct TopScreenCameraVec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    friend bool operator==(const TopScreenCameraVec3&, const TopScreenCameraVec3&) = default;
};

struct TopScreenFreeCameraOrbitInput {
    TopScreenCameraVec3 heroPosition;  // hero + 40
    TopScreenCameraVec3 cameraTarget;  // camera + 128
    TopScreenCameraVec3 cameraEye;     // camera + 140
    std::uint8_t child = 0;            // word 0x0058795C != 0
    std::uint8_t heroStateBit13 = 0;   // of hero + 5904
    std::uint8_t yawFlag = 0;          // byte 0x00587966 != 0
    std::int16_t stickX = 0;
    std::int16_t stickY = 0;
    std::uint8_t digital = 0;
};

struct TopScreenFreeCameraOrbit {
    TopScreenCameraVec3 target;
    TopScreenCameraVec3 eye;
};

struct TopScreenCameraFovOwnershipInput {
    std::uint32_t context = 0;  // camera + 212
    std::int16_t cameraSetting = 0;
    std::int16_t value = 0;  // camera + 428
};

struct TopScreenFreeCameraOptionsInput {
    bool adjust = false;
    bool speedUp = false;
    bool speedDown = false;
    bool inversionBack = false;
    bool inversionForward = false;
    bool zoomToggle = false;
};

// Blocker bits of ResolveTopScreenFreeCameraBlockers.
inline constexpr std::uint32_t kTopScreenFreeCameraBlockedGameplay = 1;
inline constexpr std::uint32_t kTopScreenFreeCameraBlockedContext = 2;
inline constexpr std::uint32_t kTopScreenFreeCameraBlockedNotMain = 4;
inline constexpr std::uint32_t kTopScreenFreeCameraBlockedNoHero = 8;
inline constexpr std::uint32_t kTopScreenFreeCameraBlockedHeroState = 16;
inline constexpr std::uint32_t kTopScreenFreeCameraBlockedHeroState2 = 32;
inline constexpr std::uint32_t kTopScreenFreeCameraBlockedCameraValue = 64;
inline constexpr std::uint32_t kTopScreenFreeCameraBlockedSetting = 128;

void ApplyTopScreenFreeCameraConfig(TopScreenFreeCameraState& state, const TopScreenUiConfig& config);
// Nothing in this build calls it, so the option labels stay hidden.
void UpdateTopScreenFreeCameraOptions(TopScreenFreeCameraState& state, const TopScreenFreeCameraOptionsInput& input);

float TopScreenBinarySine(std::uint16_t angle);
float TopScreenBinaryCosine(std::uint16_t angle);

// The address of the context's FOV float when the free camera may scale it.
std::optional<std::uint32_t> ResolveTopScreenCameraFovOwnership(const TopScreenCameraFovOwnershipInput& input);
// fov × percent / 100 within 20..110 degrees; a non-finite fov unchanged.
float ResolveTopScreenCameraFovDegrees(float fov, std::uint8_t percent);

// Neither is called in this build.
bool IsTopScreenFreeCameraGameplayAllowed(std::uint32_t a, std::uint32_t b, std::int32_t c);
bool IsTopScreenFreeCameraSettingBlocked(std::int16_t setting);

std::uint32_t ResolveTopScreenFreeCameraBlockers(const TopScreenFreeCameraOwnershipInput& input);
bool UpdateTopScreenFreeCameraOwnership(TopScreenFreeCameraState& state,
                                        const TopScreenFreeCameraOwnershipInput& input);
TopScreenFreeCameraOrbit BuildTopScreenFreeCameraOrbit(TopScreenFreeCameraState& state,
                                                       const TopScreenFreeCameraOrbitInput& input);
TopScreenCameraVec3 InterpolateTopScreenFreeCameraPosition(const TopScreenCameraVec3& a, const TopScreenCameraVec3& b,
                                                           float t);

}  // namespace WexorNativeGame
