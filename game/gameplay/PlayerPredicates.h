#pragma once

// The player's small questions and setters as the game's functions answer them: what the player holds, whether
// a cutscene has the player, the player's height, the idle animation, the hostile lock-on flag and the vertical
// velocity while swimming. The records carry only the fields these rules read; the typed replacements fill
// them from the player actor and the guest function's own literal words.

#include <cstdint>

namespace wexor::gameplay {

struct PlayerEquipmentState {
    std::int8_t held_action = 0;
    std::uint32_t state_flags = 0;
    bool flag = false;
};

struct PlayerCutsceneActionState {
    std::uint8_t action = 0;
    std::uint32_t value = 0;
    bool flag = false;  // stored as a 16-bit word: the flag byte, then a zero byte
};

struct PlayerCutsceneModeState {
    std::uint32_t state_flags = 0;
    std::uint8_t b4 = 0;
    std::int8_t b5 = 0;
    std::uint8_t b6 = 0;
    std::uint8_t b7 = 0;
    std::uint8_t b8 = 0;
    std::uint16_t h10 = 0;
};

struct PlayerCutsceneModeConstants {
    std::uint32_t mask = 0;
};

struct PlayerHeightState {
    std::uint32_t state_flags = 0;
    std::uint8_t selector = 0;
};

struct PlayerHeightConstants {
    float h0 = 0.0f;
    float h1 = 0.0f;
    float h2 = 0.0f;
    float h3 = 0.0f;
};

struct PlayerIdleAnimationState {
    std::uint32_t state_flags = 0;
    std::uint8_t b4 = 0;
    std::int8_t b5 = 0;
};

struct PlayerLockOnState {
    std::uint32_t flags = 0;
    std::uint8_t mode = 0;
    std::uint32_t target_flags = 0;
    float value = 0.0f;
    std::uint16_t source = 0;
    std::uint16_t destination = 0;
};

struct PlayerSwimVerticalState {
    float velocity = 0.0f;
    float gravity = 0.0f;
    std::uint32_t depth_bits = 0;  // compared both as a float and as a signed integer
    float reference = 0.0f;
    std::uint32_t mode = 0;
    std::uint32_t w20 = 0;
    std::uint32_t flags = 0;
    std::uint8_t b28 = 0;
};

struct PlayerSwimVerticalConstants {
    float c[10] = {};  // C0..C9
    std::int32_t c10 = 0;
};

// Held action 18 or 19 gives 0 or 1, anything else -1.
int PlayerGetExplosiveHeld(const PlayerEquipmentState& state);
bool PlayerHoldsGrapplet(const PlayerEquipmentState& state);
bool PlayerHasFreeGrappletHand(const PlayerEquipmentState& state);
bool PlayerHoldsTwoHandedWeapon(const PlayerEquipmentState& state);
std::uint32_t PlayerItemInHandMask(const PlayerEquipmentState& state);
void PlayerSetRuntimeFlag200(std::uint32_t& flags, bool on);
void PlayerSetCutsceneAction(PlayerCutsceneActionState& state, std::uint32_t value, std::uint8_t action, bool flag);
bool PlayerInCutsceneMode(const PlayerCutsceneModeState& state, const PlayerCutsceneModeConstants& constants);
float PlayerGetHeight(const PlayerHeightState& state, const PlayerHeightConstants& constants);
int PlayerSelectIdleAnimation(const PlayerIdleAnimationState& state, int a, int b);
// Sets flags bit 4 and returns true while a lock-on target shows both hostile bits; otherwise drops bit 4
// and, when it was set and the value equals `v`, copies the source to the destination.
bool PlayerUpdateHostileLockOn(PlayerLockOnState& state, float v);
void PlayerUpdateSwimVerticalVelocity(PlayerSwimVerticalState& state, const PlayerSwimVerticalConstants& constants);

}  // namespace wexor::gameplay
