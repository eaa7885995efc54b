#pragma once

// The game's pause controller update while the pause menu is routed to the top screen: whether the update
// runs, is skipped, or runs and is followed by the native draw of the alternate renderers, and the fade
// of the controller renderer once its phase reaches 8.

#include <array>
#include <cstdint>
#include <string>

#include "game/topscreen/pause/TopScreenPauseDrawInputs.h"

namespace WexorNativeGame {

class NativeA32Memory;

// The word holding the pause controller renderer.
inline constexpr std::uint32_t kTopScreenPauseRendererWord = 0x0050BB50;
inline constexpr std::int32_t kTopScreenPauseControllerFadeSteps = 20;

struct TopScreenPauseControllerInputs {
    TopScreenPauseDrawInputs draw;
    std::uint32_t pause_renderer = 0;  // word at 0x0050BB50
    std::uint8_t renderer_phase = 0;   // byte at pause_renderer + 4; 0 without a renderer
};

// The controller fade, and the positions of alternate renderers A and B as they were before the first
// move, for the pair they belong to, so that moving them again never drifts.
struct TopScreenPauseControllerState {
    bool fading = false;
    std::int32_t fade_step = 0;
    bool positions_captured = false;
    std::array<std::uint32_t, 2> captured_renderers{};
    float renderer_a_x = 0.0f;
    float renderer_b_x = 0.0f;
    float renderer_a_y = 0.0f;
    float renderer_b_y = 0.0f;
};

enum class TopScreenPauseControllerAction : std::uint8_t {
    RunUpdate = 0,
    SkipUpdate = 1,
    RunUpdateThenDrawAlternate = 2,  // then the alternate renderer sequence
};

// `*out` is written only when every read succeeded.
bool ReadTopScreenPauseControllerInputs(NativeA32Memory& memory, TopScreenPauseControllerInputs* out,
                                        std::string* error);

// One update; `routeActive` is the pause route of the hook dispatcher.
bool ResolveTopScreenPauseController(NativeA32Memory& memory, const TopScreenPauseControllerInputs& inputs,
                                     bool routeActive, TopScreenPauseControllerState* state,
                                     TopScreenPauseControllerAction* action, std::string* error);

// Writes step x 0.05 into the renderer's fourteen fade fields and its colour blocks' alpha; nothing
// without a renderer.
bool ApplyTopScreenPauseControllerFade(NativeA32Memory& memory, std::uint32_t renderer, std::int32_t step,
                                       std::string* error);

}  // namespace WexorNativeGame
