#include "game/topscreen/pause/TopScreenPauseController.h"

#include <bit>
#include <cstddef>

#include "runtime/guest/common/ErrorText.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {
namespace {

constexpr std::array<std::uint32_t, 14> kFadeFields = {0x54,  0x90,  0xCC,  0x108, 0x234, 0x270, 0x2AC,
                                                       0x2E8, 0x324, 0x360, 0x39C, 0x3D8, 0x414, 0x450};
constexpr std::array<std::uint32_t, 2> kColorBlockPointers = {0x5C4, 0x5C8};
constexpr std::uint32_t kColorBlockAlpha = 0xFC;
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
    if (!ReadTopScreenPauseDrawInputs(memory, &inputs.draw, nullptr) ||
        !memory.Read32(kTopScreenPauseRendererWord, &inputs.pause_renderer)) {
        return Fail(error, "cannot read TopScreen pause-controller state");
    }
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
    if (inputs.pause_renderer != 0 && inputs.renderer_phase == kRendererFadePhase) {
        state->fading = true;
    }
    *action = TopScreenPauseControllerAction::SkipUpdate;
    if (SceneSeven(draw) || inputs.pause_renderer == 0) {
        return true;
    }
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
    if (renderer == 0) {
        return true;
    }
    for (const std::uint32_t field : kFadeFields) {
        if (!memory.IsWritable(renderer + field, 4)) {
            return Fail(error, "cannot preflight TopScreen controller fade field");
        }
    }
    std::array<std::uint32_t, 2> blocks{};
    for (std::size_t index = 0; index < blocks.size(); ++index) {
        if (!memory.Read32(renderer + kColorBlockPointers[index], &blocks[index]) ||
            (blocks[index] != 0 && !memory.IsWritable(blocks[index] + kColorBlockAlpha, 4))) {
            return Fail(error, "cannot preflight TopScreen controller color fade");
        }
    }
    const std::uint32_t value = std::bit_cast<std::uint32_t>(static_cast<float>(step) * 0.05f);
    for (const std::uint32_t field : kFadeFields) {
        if (!memory.Write32(renderer + field, value)) {
            return Fail(error, "cannot write TopScreen controller fade field");
        }
    }
    for (const std::uint32_t block : blocks) {
        if (block != 0 && !memory.Write32(block + kColorBlockAlpha, value)) {
            return Fail(error, "cannot write TopScreen controller color fade");
        }
    }
    return true;
}

}  // namespace WexorNativeGame
