#pragma once

// The game's two questions about an animation frame during one native step: whether the frame the step
// has just played over is a given one (quantised as the game does, for the player), and whether a given
// frame was crossed by a step of a given length. Both look back from the current frame by the step,
// wrapped into the animation, and answer whether the frame lies in the half-open interval (previous,
// current] the step covered; frame 0 with a forward step stands for the animation's end, where a loop
// wraps. Parameters they cannot use throw std::invalid_argument with the function's message.

namespace wexor::gameplay {

struct AnimationOnFrameConstants {
    float k0 = 0.0f;            // step factor
    float zero = 0.0f;          // must be 0.0
    float quantization = 0.0f;  // scale before the integer conversion, > 0
    float unit = 0.0f;          // scale after it, > 0
};

struct AnimationFrameCrossingConstants {
    float zero = 0.0f;  // must be 0.0
};

// step = speed × (update rate × K0). Throws "invalid WEXOR on-frame parameters" for unusable parameters and
// "WEXOR on-frame quantization overflow" when a quantised distance lies beyond 2^31 in magnitude.
bool IsAnimationOnFrame(float current_frame, float play_speed, float length, float frame, float update_rate,
                        const AnimationOnFrameConstants& constants);

// step = speed × `step`, without quantisation. Throws "invalid WEXOR frame-crossing parameters".
bool IsAnimationFrameCrossed(float current_frame, float play_speed, float length, float frame, float step,
                             const AnimationFrameCrossingConstants& constants);

}  // namespace wexor::gameplay
