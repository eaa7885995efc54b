#pragma once

// The game's pause controller update while the pause menu is routed to the top screen: whether the update
// runs, is skipped, or runs and is followed by the native draw of the alternate renderers, and the fade
// of the controller renderer once its phase reaches 8.
//
// The fade checks every location it writes before writing any; a write failing after that check is
// reported, not undone. It is a template over the memory (its IsWritable, Read32 and Write32) so that a
// failing write can be injected; the guest memory's overload is what the decision calls.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/topscreen/pause/TopScreenPauseDrawInputs.h"
#include "runtime/guest/common/ErrorText.h"

namespace WexorNativeGame {

class NativeA32Memory;

// The word holding the pause controller renderer.
inline constexpr std::uint32_t kTopScreenPauseRendererWord = 0x0050BB50;
inline constexpr std::int32_t kTopScreenPauseControllerFadeSteps = 20;
// The controller renderer's fourteen fade fields and its two colour block pointers, whose blocks fade
// their alpha at +0xFC.
inline constexpr std::array<std::uint32_t, 14> kTopScreenControllerFadeFields = {
    0x54, 0x90, 0xCC, 0x108, 0x234, 0x270, 0x2AC, 0x2E8, 0x324, 0x360, 0x39C, 0x3D8, 0x414, 0x450};
inline constexpr std::array<std::uint32_t, 2> kTopScreenControllerColorBlocks = {0x5C4, 0x5C8};
inline constexpr std::uint32_t kTopScreenControllerColorAlpha = 0xFC;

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
template <typename Memory>
bool ApplyTopScreenPauseControllerFade(Memory& memory, std::uint32_t renderer, std::int32_t step, std::string* error) {
    if (renderer == 0) {
        return true;
    }
    for (const std::uint32_t field : kTopScreenControllerFadeFields) {
        if (!memory.IsWritable(renderer + field, 4)) {
            return Fail(error, "cannot preflight TopScreen controller fade field");
        }
    }
    std::array<std::uint32_t, 2> blocks{};
    for (std::size_t index = 0; index < blocks.size(); ++index) {
        if (!memory.Read32(renderer + kTopScreenControllerColorBlocks[index], &blocks[index]) ||
            (blocks[index] != 0 && !memory.IsWritable(blocks[index] + kTopScreenControllerColorAlpha, 4))) {
            return Fail(error, "cannot preflight TopScreen controller color fade");
        }
    }
    const std::uint32_t value = std::bit_cast<std::uint32_t>(static_cast<float>(step) * 0.05f);
    for (const std::uint32_t field : kTopScreenControllerFadeFields) {
        if (!memory.Write32(renderer + field, value)) {
            return Fail(error, "cannot write TopScreen controller fade field");
        }
    }
    for (const std::uint32_t block : blocks) {
        if (block != 0 && !memory.Write32(block + kTopScreenControllerColorAlpha, value)) {
            return Fail(error, "cannot write TopScreen controller color fade");
        }
    }
    return true;
}

bool ApplyTopScreenPauseControllerFade(NativeA32Memory& memory, std::uint32_t renderer, std::int32_t step,
                                       std::string* error);

}  // namespace WexorNativeGame
