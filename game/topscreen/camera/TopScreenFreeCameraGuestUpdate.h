#pragma once

// The six phases of one free-camera run of the game's camera update. The hook dispatcher calls the game's
// own camera sub-steps as guest functions and, between them, these phases: 0 decides ownership, 1 applies
// the game's lens distortion, 2 builds the orbit for the game's collision step, 3 blends its corrected
// result, 4 adds the quake offsets and writes the FOV and the angles, 5 takes the camera-data index.
// Phases advance strictly 0 → 1 → … → 5 → 0 (2 → 5 without a hero); each first checks that the record is
// in its phase. A phase answers false with a message where one is named, else without one; the dispatcher
// then stops the update and resets it.

#include <cstdint>
#include <string>

#include "game/topscreen/camera/TopScreenFreeCamera.h"

namespace WexorNativeGame {

class NativeA32Memory;

bool ReadVec3(NativeA32Memory& memory, std::uint32_t address, TopScreenCameraVec3* out);
bool WriteVec3(NativeA32Memory& memory, std::uint32_t address, const TopScreenCameraVec3& value);

bool BeginTopScreenFreeCameraGuestUpdate(NativeA32Memory& memory, std::uint32_t anglesOutput, std::uint32_t camera,
                                         std::uint32_t stackTop, std::int16_t stickX, std::int16_t stickY,
                                         std::uint8_t digital, TopScreenFreeCameraGuestRuntime* runtime, bool* owned,
                                         std::string* error);
bool ApplyTopScreenFreeCameraEnvironment(NativeA32Memory& memory, TopScreenFreeCameraGuestRuntime& runtime,
                                         std::string* error);
bool PrepareTopScreenFreeCameraCollision(NativeA32Memory& memory, TopScreenFreeCameraGuestRuntime& runtime,
                                         std::string* error);
bool CommitTopScreenFreeCameraCollision(NativeA32Memory& memory, TopScreenFreeCameraGuestRuntime& runtime,
                                        std::string* error);
// `quake`: the game's quake step before it answered non-zero.
bool ApplyTopScreenFreeCameraQuake(NativeA32Memory& memory, TopScreenFreeCameraGuestRuntime& runtime, bool quake,
                                   std::string* error);
bool ApplyTopScreenFreeCameraData(NativeA32Memory& memory, TopScreenFreeCameraGuestRuntime& runtime,
                                  std::int16_t dataIndex, std::string* error);
// Drops an interrupted update: phase 0, no per-update addresses, stick or digital flag.
void ResetTopScreenFreeCameraGuestUpdate(TopScreenFreeCameraGuestRuntime& runtime);

}  // namespace WexorNativeGame
