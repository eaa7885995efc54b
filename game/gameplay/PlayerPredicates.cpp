/*
 * Evaluates small rules over records that the caller fills in, with thresholds partly fixed here
 * and partly passed in as constants. The functions don't depend on a call order, and nothing is
 * remembered between calls. Those that take a record or flags word by non-const reference write
 * their outcome into it, so the caller has to carry those fields back.
 */
#include "game/gameplay/PlayerPredicates.h"

#include <bit>

namespace wexor::gameplay {

int PlayerGetExplosiveHeld(const PlayerEquipmentState& state) {
    return state.held_action == 18 || state.held_action == 19 ? state.held_action - 18 : -1;
}

bool PlayerHoldsGrapplet(const PlayerEquipmentState& state) {
    return state.held_action == 16 || state.held_action == 17;
}

bool PlayerHasFreeGrappletHand(const PlayerEquipmentState& state) {
    return PlayerHoldsGrapplet(state) && !state.flag;
}

bool PlayerHoldsTwoHandedWeapon(const PlayerEquipmentState& state) {
    return state.held_action >= 5 && state.held_action <= 7;
}

std::uint32_t PlayerItemInHandMask(const PlayerEquipmentState& state) {
    // Yields 0 or 8, the bit in its own place, not 0 or 1.
    return state.state_flags & 8u;
}

void PlayerSetRuntimeFlag200(std::uint32_t& flags, bool on) {
    flags = on ? (flags | 0x200u) : (flags & ~0x200u);
}

void PlayerSetCutsceneAction(PlayerCutsceneActionState& state, std::uint32_t value, std::uint8_t action, bool flag) {
    state.action = action;
    state.value = value;
    state.flag = flag;
}

bool PlayerInCutsceneMode(const PlayerCutsceneModeState& state, const PlayerCutsceneModeConstants& constants) {
    // Any one condition is enough. The b6 range 21..26 counts only while h10 is non-zero.
    return (state.state_flags & constants.mask) != 0 || state.b4 != 0 || state.b8 == 20 ||
           (state.state_flags & 1u) != 0 || state.b5 < 0 || (state.h10 != 0 && state.b6 >= 21 && state.b6 <= 26) ||
           state.b7 == 4;
}

float PlayerGetHeight(const PlayerHeightState& state, const PlayerHeightConstants& constants) {
    // The height is a sum of two picks: h1 or h0 by bit 23, then h2 or h3 by the selector.
    const float stance = (state.state_flags & (1u << 23)) != 0 ? constants.h1 : constants.h0;
    return stance + (state.selector != 0 ? constants.h2 : constants.h3);
}

int PlayerSelectIdleAnimation(const PlayerIdleAnimationState& state, int a, int b) {
    if ((state.state_flags & 0x200u) != 0) {
        return b;
    }
    // Reached only with bit 0x200 clear; all three tests must then hold for b, so b5 at 80 still
    // gives a.
    if (state.b4 == 1 && (state.state_flags & 0x400u) == 0 && state.b5 >= 81) {
        return b;
    }
    return a;
}

bool PlayerUpdateHostileLockOn(PlayerLockOnState& state, float v) {
    if (state.mode == 1 && (state.target_flags & 5u) == 5u) {
        state.flags |= 0x10u;
        return true;
    }
    // The set bit marks a lock-on that has just ended, so the copy can happen only on the first
    // call after it, not on later ones.
    if ((state.flags & 0x10u) != 0) {
        state.flags &= ~0x10u;
        if (state.value == v) {
            state.destination = state.source;
        }
    }
    return false;
}

void PlayerUpdateSwimVerticalVelocity(PlayerSwimVerticalState& state, const PlayerSwimVerticalConstants& constants) {
    const float* c = constants.c;
    const float v = state.velocity;
    float limit = c[0];
    // Below c[1] the threshold shifts by c[2], so the branch taken depends on the velocity as well
    // as the depth.
    const float threshold = v < c[1] ? state.reference + c[2] : state.reference;
    float acceleration = 0.0f;
    if (std::bit_cast<float>(state.depth_bits) < threshold) {
        acceleration = c[4] - (v > c[1] ? v * c[3] : c[1]);
    } else {
        const float k = state.mode == 52 ? c[6] : c[5];
        // This case keeps the limit at c[0]; the other one replaces it with c[8].
        if ((state.w20 & 0x80u) == 0 && state.b28 == 1 && v >= k) {
            acceleration = c[7];
        } else {
            limit = c[8];
            acceleration = v < c[1] ? c[9] + v * c[7] : c[9];
            // Compares the raw bits as a signed integer, which orders non-negative floats just as
            // their values do.
            if (std::bit_cast<std::int32_t>(state.depth_bits) > constants.c10) {
                state.flags |= 0x400u;
            }
        }
    }
    const float next = v + acceleration;
    // The product is positive only when the new velocity lies past the limit in the direction of
    // the acceleration, so one test serves both directions. With c[1] at 0, limit -2, velocity
    // -1.5 and acceleration -1, next is -2.5 and the product 0.5, so -2 is stored. A velocity
    // already past the limit but heading back isn't cut.
    state.velocity = acceleration * (next - limit) > c[1] ? limit : next;
    state.gravity = c[1];
}

}  // namespace wexor::gameplay
