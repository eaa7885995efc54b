#pragma once

// The game's two animation-change functions as pure rules over the animation record's change fields: the
// general change (every skeleton) and the player's ("Tavik") change. A change stores the new animation's
// id, range, speed and mode and picks how the pose follows: load the start frame directly, morph from the
// current pose, or copy the current pose table and morph from the copy. The constants are the replaced
// function's literals for 0.0 and 1.0.

#include <cstdint>

namespace wexor::gameplay {

// The record's fields at +0x30 .. +0x50, +0x70 and +0x71.
struct AnimationChangeState {
    std::uint32_t animation_id = 0;
    float morph_weight = 0.0f;
    float morph_rate = 0.0f;
    float current_frame = 0.0f;
    float play_speed = 0.0f;
    float start_frame = 0.0f;
    float end_frame = 0.0f;
    float length = 0.0f;
    std::uint8_t taper = 0;
    std::uint8_t mode = 0;
    std::uint8_t update_kind = 0;
};

struct AnimationChangeRequest {
    std::uint32_t animation_id = 0;
    float play_speed = 0.0f;
    float start_frame = 0.0f;
    float end_frame = 0.0f;
    float morph_frames = 0.0f;  // 0 none, > 0 morph over that many frames, < 0 copy the pose, then morph
    std::int32_t frame_count = 0;
    std::uint8_t taper = 0;
    std::uint8_t mode = 0;
};

struct AnimationChangeConstants {
    float zero = 0.0f;  // must be 0.0
    float one = 1.0f;   // must not be 0
};

// How the pose follows a change.
enum class AnimationChangePoseEffect : std::uint8_t { LoadFrame = 0, Morph = 1, CopyTable = 2 };
using TavikAnimationChangePoseEffect = AnimationChangePoseEffect;

struct AnimationChangeResult {
    AnimationChangePoseEffect effect = AnimationChangePoseEffect::LoadFrame;
    float start_frame = 0.0f;  // the request's
    bool valid = false;
};

// The general change. Refused (valid false, state unchanged) unless the current frame, the request's four
// floats and both constants are finite, zero == 0.0 and one != 0; valid only when the resulting morph rate
// and length are finite. The same id at the same start frame applies no morph, as in the game.
AnimationChangeResult ApplyAnimationChange(AnimationChangeState& state, const AnimationChangeRequest& request,
                                           const AnimationChangeConstants& constants);

// The player's change: update kinds 1 or 2 (3 while morphing), the start frame always current, the end frame
// taken as requested, the taper ignored. Valid when the morph rate is finite.
AnimationChangeResult ApplyTavikAnimationChange(AnimationChangeState& state, const AnimationChangeRequest& request,
                                                const AnimationChangeConstants& constants);

}  // namespace wexor::gameplay
