/*
 * Samples the pause state with its controller renderer and decides for one update whether the
 * game's controller code runs. Without the route the fade is reset and the scene and alternate
 * flags choose the action. With the route the update is skipped by default, a fade started by
 * phase 8 advances one step per call, and the update runs only in phase 1 or 2 when no fade step
 * was due. The fade lives in the caller's state, so successive updates must pass the same object.
 */
#include "game/topscreen/pause/TopScreenPauseController.h"

#include "runtime/guest/common/ErrorText.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {
namespace {

constexpr std::uint32_t kRendererPhaseOffset = 4;
constexpr std::uint8_t kRendererFadePhase = 8;

bool SceneSeven(const TopScreenPauseDrawInputs& draw) {
    return draw.scene_present && draw.scene_state == 7;
}

}  // namespace

bool ReadTopScreenPauseControllerInputs(NativeA32Memory& memory, TopScreenPauseControllerInputs* out,
                                        std::string* error) {
    if (out == nullptr) {
        return Fail(error, "missing TopScreen pause-controller inputs");
    }
    TopScreenPauseControllerInputs inputs;
    // The sample's own error text is not asked for; a failure of either read is reported with the
    // one message below.
    if (!ReadTopScreenPauseDrawInputs(memory, &inputs.draw, nullptr) ||
        !memory.Read32(kTopScreenPauseRendererWord, &inputs.pause_renderer)) {
        return Fail(error, "cannot read TopScreen pause-controller state");
    }
    // A renderer word of 0 means there is none: the phase keeps its default 0 and no byte is read
    // at address 4.
    if (inputs.pause_renderer != 0 &&
        !memory.Read8(inputs.pause_renderer + kRendererPhaseOffset, &inputs.renderer_phase)) {
        return Fail(error, "cannot read TopScreen pause renderer phase");
    }
    *out = inputs;
    return true;
}

bool ResolveTopScreenPauseController(NativeA32Memory& memory, const TopScreenPauseControllerInputs& inputs,
                                     bool routeActive, TopScreenPauseControllerState* state,
                                     TopScreenPauseControllerAction* action, std::string* error) {
    if (state == nullptr || action == nullptr) {
        return Fail(error, "missing TopScreen pause-controller output");
    }
    const TopScreenPauseDrawInputs& draw = inputs.draw;
    if (!routeActive) {
        state->fading = false;
        state->fade_step = 0;
        if (SceneSeven(draw)) {
            *action = TopScreenPauseControllerAction::SkipUpdate;
        } else if (draw.scene_present && draw.pause_state == 4 && draw.alternate_gate && draw.alternate_open) {
            *action = TopScreenPauseControllerAction::RunUpdateThenDrawAlternate;
        } else {
            *action = TopScreenPauseControllerAction::RunUpdate;
        }
        return true;
    }
    // A latch: fading stays set when the phase later leaves 8, and it is cleared only by an update
    // without the route.
    if (inputs.pause_renderer != 0 && inputs.renderer_phase == kRendererFadePhase) {
        state->fading = true;
    }
    *action = TopScreenPauseControllerAction::SkipUpdate;
    // Both cases leave fade_step as it is, so an interrupted fade goes on from the same step.
    if (SceneSeven(draw) || inputs.pause_renderer == 0) {
        return true;
    }
    // Step 1 writes 0.05 and step 20 writes 1.0; after that this branch is passed over and the
    // phase decides. The step is counted before the write, so a failed write still uses it up.
    if (state->fading && state->fade_step < kTopScreenPauseControllerFadeSteps) {
        ++state->fade_step;
        return ApplyTopScreenPauseControllerFade(memory, inputs.pause_renderer, state->fade_step, error);
    }
    if (inputs.renderer_phase == 1 || inputs.renderer_phase == 2) {
        *action = TopScreenPauseControllerAction::RunUpdate;
    }
    return true;
}

bool ApplyTopScreenPauseControllerFade(NativeA32Memory& memory, std::uint32_t renderer, std::int32_t step,
                                       std::string* error) {
    return ApplyTopScreenPauseControllerFade<NativeA32Memory>(memory, renderer, step, error);
}

}  // namespace WexorNativeGame
