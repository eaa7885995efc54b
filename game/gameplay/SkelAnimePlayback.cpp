// Skeletal animation playback in the game's order of single-precision operations: each step is
// update rate × factor × speed (or × morph rate), frames wrap once per step, morphs stop at their floor.

#include "game/gameplay/SkelAnimePlayback.h"

#include <cmath>
#include <initializer_list>

#include "game/gameplay/GameplayFinite.h"

namespace wexor::gameplay {

namespace {

bool AllFinite(const SkelAnimePlaybackState& s, const SkelAnimeUpdateConstants& k) {
    for (const float value : {s.morph_weight, s.morph_rate, s.current_frame, s.play_speed, s.start_frame, s.end_frame,
                              s.length, k.k0, k.k1, k.k2, k.k3, k.k4, k.k5, k.k6, k.k7}) {
        if (!IsGameplayFinite(value)) {
            return false;
        }
    }
    return true;
}

// One wrap into [floor, length): below the floor add the length, at or above it subtract it.
float WrapLoop(float frame, float length, float floor) {
    if (frame < floor) {
        return frame + length;
    }
    if (frame >= length) {
        return frame - length;
    }
    return frame;
}

// Kinds 1 and 4: a loop over the whole animation.
void StepLoop(SkelAnimePlaybackState& s, float step, float floor, SkelAnimeUpdatePlan& plan) {
    s.current_frame = WrapLoop(s.current_frame + step, s.length, floor);
    plan.frame_advanced = true;
}

// Kinds 2 and 6: play once, stopping on the end frame. Already there, only the end is reported.
void StepOnce(SkelAnimePlaybackState& s, float step, float floor, SkelAnimeUpdatePlan& plan) {
    if (s.current_frame == s.end_frame) {
        plan.at_end = true;
        return;
    }
    const float frame = s.current_frame + step;
    s.current_frame = s.play_speed * (frame - s.end_frame) > floor ? s.end_frame : WrapLoop(frame, s.length, floor);
    plan.frame_advanced = true;
}

// Kinds 3, 7 and 8: the morph weight falls to its floor, where the update kind becomes `next`.
void StepMorph(SkelAnimePlaybackState& s, float step, float floor, std::uint8_t next, SkelAnimeUpdatePlan& plan) {
    s.morph_weight -= step;
    if (s.morph_weight <= floor) {
        s.morph_weight = floor;
        plan.update_kind_changed = s.update_kind != next;
        s.update_kind = next;
    }
    plan.morph_advanced = true;
}

}  // namespace

std::uint8_t ResolveSkelAnimeUpdateMode(std::uint8_t mode) {
    if (mode < 2) {
        return 4;
    }
    return mode < 4 ? 6 : 5;
}

SkelAnimeUpdatePlan AdvanceSkelAnimePlayback(SkelAnimePlaybackState& state, float update_rate,
                                             const SkelAnimeUpdateConstants& k) {
    SkelAnimeUpdatePlan plan;
    if (!AllFinite(state, k) || !(update_rate > 0.0f)) {
        return plan;
    }
    plan.valid = true;
    plan.previous_morph_weight = state.morph_weight;
    const float s = update_rate;
    switch (state.update_kind) {
        case 1:
            StepLoop(state, s * k.k0 * state.play_speed, k.k6, plan);
            plan.kind = 1;
            break;
        case 2:
            StepOnce(state, s * k.k0 * state.play_speed, k.k6, plan);
            plan.kind = 1;
            break;
        case 3:
            StepMorph(state, s * k.k0 * state.morph_rate, k.k6, state.mode >= 2 ? 2 : 1, plan);
            plan.kind = 2;
            break;
        case 4:
            StepLoop(state, s * k.k1 * state.play_speed, k.k6, plan);
            plan.kind = 3;
            break;
        case 5: {
            // A loop over [start, end): the part past either end re-enters from the other.
            const float frame = state.current_frame + s * k.k1 * state.play_speed;
            if (frame < state.start_frame) {
                state.current_frame = frame - state.start_frame + state.end_frame;
            } else if (frame >= state.end_frame) {
                state.current_frame = state.start_frame + (frame - state.end_frame);
            } else {
                state.current_frame = frame;
            }
            plan.frame_advanced = true;
            plan.kind = 3;
            break;
        }
        case 6:
            StepOnce(state, s * k.k1 * state.play_speed, k.k6, plan);
            plan.kind = plan.at_end ? 4 : 3;
            break;
        case 7:
            StepMorph(state, s * k.k1 * state.morph_rate, k.k6, ResolveSkelAnimeUpdateMode(state.mode), plan);
            plan.kind = 5;
            break;
        case 8:
            StepMorph(state, s * k.k3 * state.morph_rate, k.k4, ResolveSkelAnimeUpdateMode(state.mode), plan);
            plan.kind = 6;
            break;
        default:
            break;
    }
    return plan;
}

SkelAnimeMorphStep AdvanceSkelAnimeMorphWeight(float& weight, float rate, float update_rate, float factor,
                                               float target) {
    SkelAnimeMorphStep step;
    if (!IsGameplayFinite(rate) || !IsGameplayFinite(weight) || !IsGameplayFinite(factor) ||
        !IsGameplayFinite(target) || !(update_rate > 0.0f)) {
        return step;
    }
    step.valid = true;
    if (weight == target) {
        return step;
    }
    weight -= rate * (update_rate * factor);
    step.stepped = true;
    if (weight > target) {
        step.above_target = true;
    } else {
        weight = target;
    }
    return step;
}

std::int16_t ResolveTaperAngle(float a, float b) {
    const float product = a * b;
    // Through 64 bits: 2^31 itself is outside what the game's 32-bit conversion holds.
    if (!IsGameplayFinite(product) || product < -2147483648.0f || static_cast<double>(product) > 2147483647.0) {
        return 0;
    }
    const auto whole = static_cast<std::int64_t>(product);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(whole)));
}

float ResolveTaperedMorphRatio(float a, float b, float c) {
    return b == c ? c : b / a;
}

float ResolveLinearMorphBlend(float a, float b, float c) {
    return c - b / a;
}

float ResolveTaperedMorphBlend(float a, float b, float c, float d) {
    return d - (b == c ? c : b / a);
}

}  // namespace wexor::gameplay
