#pragma once

// The aim-projectile selector step: moves the game's aiming selector one projectile back or on where the
// game's availability tables allow, and sets the prompt the game shows for the new projectile. Nothing in
// this build calls it.

#include <cstdint>
#include <string>

namespace WexorNativeGame {

class NativeA32Memory;

struct TopScreenAimProjectileCycleInput {
    bool previous = false;
    bool next = false;
};

struct TopScreenAimProjectileCycleResult {
    bool active = false;
    std::uint32_t indexBefore = 0;
    std::uint32_t indexAfter = 0;
    std::uint32_t indexWrites = 0;
    std::uint32_t promptWrites = 0;
    std::uint32_t lastPromptValue = 0;
};

// Steps the game's aiming selector one projectile back or on where the game's availability tables allow.
bool ApplyTopScreenAimProjectileCycleGuest(NativeA32Memory& memory, const TopScreenAimProjectileCycleInput& input,
                                           TopScreenAimProjectileCycleResult* result, std::string* error);

}  // namespace WexorNativeGame
