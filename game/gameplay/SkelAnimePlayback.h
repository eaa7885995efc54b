#pragma once

// The game's skeletal animation record (its playback fields) advanced by one native step instead of one
// logical frame. Every step the game applies once per logical frame is multiplied by the update rate (the
// step's length in 60 Hz units) and by the factor the game keeps beside its update function, so an
// animation keeps its authored pace at any native step rate. The update kind selects the rule: 1 and 2
// (the player's loop and play-once), 3 (the player's morph), 4 to 6 (loop, partial loop, play-once of the
// other skeletons), 7 and 8 (their linear and tapered morphs). The plan says what changed and which
// continuation of the game's update function draws the pose; these functions never touch guest memory.

#include <cstdint>

namespace wexor::gameplay {

struct SkelAnimePlaybackState {
    float morph_weight = 0.0f;
    float morph_rate = 0.0f;
    float current_frame = 0.0f;
    float play_speed = 0.0f;
    float start_frame = 0.0f;
    float end_frame = 0.0f;
    float length = 0.0f;
    std::uint8_t taper = 0;  // non-zero selects the tapered morph; bit 7 its cosine form
    std::uint8_t mode = 0;
    std::uint8_t update_kind = 0;  // 1..8
};

// The update function's literals, each required finite.
struct SkelAnimeUpdateConstants {
    float k0 = 0.0f;  // step factor of the player's kinds 1 to 3
    float k1 = 0.0f;  // step factor of kinds 4 to 7
    float k2 = 0.0f;  // scale from a morph weight to a binary angle (tapered morph)
    float k3 = 0.0f;  // step factor of the tapered morph
    float k4 = 0.0f;  // floor of the tapered morph
    float k5 = 0.0f;  // base of the cosine taper
    float k6 = 0.0f;  // floor of frames and linear morphs
    float k7 = 0.0f;  // morph scale handed to the pose blend
};

struct SkelAnimeUpdatePlan {
    // 0 nothing to do; 1 player frame, 2 player morph, 3 frame, 4 frame at its end, 5 linear morph,
    // 6 tapered morph.
    std::uint8_t kind = 0;
    float previous_morph_weight = 0.0f;
    bool valid = false;
    bool at_end = false;
    bool morph_advanced = false;
    bool frame_advanced = false;
    bool update_kind_changed = false;
};

// The update kind the game sets for a mode: 4 below 2, 6 below 4, else 5.
std::uint8_t ResolveSkelAnimeUpdateMode(std::uint8_t mode);

// Advances `state` by one native step of `update_rate`. An invalid plan (a float of the state or a
// constant not finite, a rate not above 0) leaves the state as it was.
SkelAnimeUpdatePlan AdvanceSkelAnimePlayback(SkelAnimePlaybackState& state, float update_rate,
                                             const SkelAnimeUpdateConstants& constants);

struct SkelAnimeMorphStep {
    bool valid = false;
    bool stepped = false;
    bool above_target = false;
};

// Moves the morph weight down by rate × update rate × factor, landing on `target` when it reaches it.
// A weight already on the target is valid and unchanged.
SkelAnimeMorphStep AdvanceSkelAnimeMorphWeight(float& weight, float rate, float update_rate, float factor,
                                               float target);

// (s16)trunc(a × b): the binary angle of a morph weight; 0 when the product is not finite or no 32-bit
// integer holds it.
std::int16_t ResolveTaperAngle(float a, float b);
// The tapered morph's ratio of the new to the previous taper: c when b == c, else b / a.
float ResolveTaperedMorphRatio(float a, float b, float c);
// The blend factors the pose blend derives from those ratios.
float ResolveLinearMorphBlend(float a, float b, float c);
float ResolveTaperedMorphBlend(float a, float b, float c, float d);

}  // namespace wexor::gameplay
