// The two animation changes in the game's order: the mode first, then the morph decision against the
// current id and frame, then the range and speed.

#include "game/gameplay/AnimationChange.h"

#include <cmath>
#include <initializer_list>

#include "game/gameplay/GameplayFinite.h"
#include "game/gameplay/SkelAnimePlayback.h"

namespace wexor::gameplay {

namespace {

// Runs before either change writes to the record, so a refused request leaves every field as it
// was. The request's frame count, taper and mode are not checked here.
bool Usable(const AnimationChangeState& state, const AnimationChangeRequest& request,
            const AnimationChangeConstants& constants) {
    for (const float value : {state.current_frame, request.play_speed, request.start_frame, request.end_frame,
                              request.morph_frames, constants.zero, constants.one}) {
        if (!IsGameplayFinite(value)) {
            return false;
        }
    }
    // The value called zero is both compared against and stored, so it has to equal 0.0. The value
    // called one is the numerator of the morph rate, and 0 there would give a morph that never
    // progresses.
    return constants.zero == 0.0f && constants.one != 0.0f;
}

// The comparison is exact and uses the frame now playing, not the stored start frame. With the
// same id, a record at frame 12.0 asked to start at 0.0 counts as changed, while one already at
// 0.0 does not.
bool Changed(const AnimationChangeState& state, const AnimationChangeRequest& request) {
    return state.current_frame != request.start_frame || state.animation_id != request.animation_id;
}

}  // namespace

AnimationChangeResult ApplyAnimationChange(AnimationChangeState& state, const AnimationChangeRequest& request,
                                           const AnimationChangeConstants& constants) {
    AnimationChangeResult result;
    result.start_frame = request.start_frame;
    if (!Usable(state, request, constants)) {
        return result;
    }
    const float one = constants.one;
    const float morph = request.morph_frames;
    state.mode = request.mode;
    // This test must come before the id and current frame are overwritten below, or every request
    // would look unchanged and no morph would start.
    if (morph == constants.zero || !Changed(state, request)) {
        state.update_kind = ResolveSkelAnimeUpdateMode(request.mode);
        state.morph_weight = constants.zero;
        result.effect = AnimationChangePoseEffect::LoadFrame;
    } else {
        state.morph_weight = one;
        if (morph < constants.zero) {
            state.update_kind = ResolveSkelAnimeUpdateMode(request.mode);
            // The negation keeps the rate's sign the same as for a positive request: -4 frames
            // gives 1 / 4 = 0.25.
            state.morph_rate = one / -morph;
            result.effect = AnimationChangePoseEffect::CopyTable;
        } else {
            // A taper of 0 selects kind 7 and leaves the record's earlier taper in place.
            if (request.taper != 0) {
                state.update_kind = 8;
                state.taper = request.taper;
            } else {
                state.update_kind = 7;
            }
            state.morph_rate = one / morph;
            result.effect = AnimationChangePoseEffect::Morph;
        }
    }
    state.animation_id = request.animation_id;
    state.start_frame = request.start_frame;
    state.end_frame = request.end_frame;
    // A frame count of 19 gives a length of 20, and modes 0 and 1 then replace the requested end
    // frame with 20 - 1 = 19.
    state.length = one + static_cast<float>(request.frame_count);
    // Modes above 3 begin at 0 whatever start frame was asked for, though the record and the
    // result still carry the requested one.
    if (request.mode > 3) {
        state.current_frame = constants.zero;
    } else {
        state.current_frame = request.start_frame;
        if (request.mode <= 1) {
            state.end_frame = state.length - one;
        }
    }
    state.play_speed = request.play_speed;
    // The record is already written by now, so an invalid result here does not mean an unchanged
    // state. A finite but tiny morph such as 1e-39 passes the first check and overflows the rate
    // to infinity.
    result.valid = IsGameplayFinite(state.morph_rate) && IsGameplayFinite(state.length);
    return result;
}

AnimationChangeResult ApplyTavikAnimationChange(AnimationChangeState& state, const AnimationChangeRequest& request,
                                                const AnimationChangeConstants& constants) {
    AnimationChangeResult result;
    result.start_frame = request.start_frame;
    if (!Usable(state, request, constants)) {
        return result;
    }
    const float one = constants.one;
    const float morph = request.morph_frames;
    const std::uint8_t playKind = request.mode < 2 ? 1 : 2;
    state.mode = request.mode;
    if (morph == constants.zero || !Changed(state, request)) {
        state.update_kind = playKind;
        state.morph_weight = constants.zero;
        result.effect = AnimationChangePoseEffect::LoadFrame;
    } else {
        state.morph_weight = one;
        if (morph < constants.zero) {
            state.update_kind = playKind;
            state.morph_rate = one / -morph;
            result.effect = AnimationChangePoseEffect::CopyTable;
        } else {
            // One kind covers this morph, since the taper is not read.
            state.update_kind = 3;
            state.morph_rate = one / morph;
            result.effect = AnimationChangePoseEffect::Morph;
        }
    }
    state.animation_id = request.animation_id;
    state.start_frame = request.start_frame;
    state.end_frame = request.end_frame;
    // The count plus one in 32-bit integer arithmetic (wrapping as the game's add does), then converted.
    state.length = static_cast<float>(
        static_cast<std::int32_t>(static_cast<std::uint32_t>(request.frame_count) + std::uint32_t{1}));
    state.current_frame = request.start_frame;
    state.play_speed = request.play_speed;
    // The length comes from a 32-bit integer and is therefore finite, which leaves only the rate
    // to test.
    result.valid = IsGameplayFinite(state.morph_rate);
    return result;
}

}  // namespace wexor::gameplay
