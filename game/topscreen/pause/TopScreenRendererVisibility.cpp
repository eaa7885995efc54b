#include "game/topscreen/pause/TopScreenRendererVisibility.h"

#include <array>
#include <bit>
#include <cstddef>
#include <utility>

#include "game/topscreen/pause/TopScreenAlternateRenderers.h"
#include "runtime/guest/common/ErrorText.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {
namespace {

constexpr std::array<std::uint32_t, 5> kByteChannels = {0xA0, 0xA1, 0xA2, 0xA3, 0xAF};
constexpr std::array<std::uint32_t, 2> kColorBlockPointers = {0x64, 0x68};
constexpr std::uint32_t kColorBlockChannels = 0xF0;  // four float32

void ZeroCounters(TopScreenRendererVisibilityRouteState& state) {
    state.fade_step = 0;
    state.hold_updates = 0;
}

bool HideWithReconcile(NativeA32Memory& memory, std::uint32_t controller, bool reconcile,
                       TopScreenRendererVisibilityRouteState& state, std::string* error) {
    bool conflict = false;
    if (!ReconcileAndHideTopScreenRenderer(memory, controller, reconcile, &conflict, error)) {
        return false;
    }
    state.owner_conflict = conflict;
    return true;
}

// Scene state 3: hold, fade, then hide.
bool ResolveGameOverRoute(NativeA32Memory& memory, const TopScreenRendererVisibilityInputs& inputs,
                          TopScreenRendererVisibilityRouteState& state, TopScreenRendererVisibilityAction& action,
                          std::string* error) {
    if (inputs.title_states || inputs.touch_latch || inputs.child_screen_active ||
        (inputs.scene_phase == 0 && inputs.redraw_gate >= 1)) {
        ZeroCounters(state);
        return true;
    }
    state.owner_conflict = false;
    if (inputs.scene_phase <= 3) {
        ZeroCounters(state);
        return true;
    }
    if (state.fade_step < kTopScreenRendererFadeSteps) {
        if (state.hold_updates < kTopScreenRendererHoldUpdates) {
            ++state.hold_updates;
            return true;
        }
        ++state.fade_step;
        return ApplyTopScreenRendererFade(memory, state.fade_step, error);
    }
    if (!HideWithReconcile(memory, inputs.controller, inputs.scene_phase < 7, state, error)) {
        return false;
    }
    action.skip_renderer_update = true;
    return true;
}

}  // namespace

bool ResolveTopScreenRendererVisibilityRoute(NativeA32Memory& memory, const TopScreenRendererVisibilityInputs& inputs,
                                             TopScreenRendererVisibilityRouteState* state,
                                             TopScreenRendererVisibilityAction* action, std::string* error) {
    if (state == nullptr || action == nullptr) {
        return Fail(error, "missing TopScreen renderer visibility output");
    }
    action->skip_renderer_update = false;
    if (inputs.controller == 0 || !inputs.scene_present) {
        return true;
    }
    if (inputs.scene_state == 3) {
        return ResolveGameOverRoute(memory, inputs, *state, *action, error);
    }
    if (inputs.scene_state == 7) {
        if (inputs.scene_word != 4) {
            state->owner_conflict = false;
            ZeroCounters(*state);
        } else if (!HideWithReconcile(memory, inputs.controller, true, *state, error)) {
            return false;
        }
        action->skip_renderer_update = true;
    }
    return true;
}

bool ReconcileAndHideTopScreenRenderer(NativeA32Memory& memory, std::uint32_t controller, bool reconcile,
                                       bool* conflict, std::string* error) {
    if (controller == 0) {
        return Fail(error, "missing TopScreen renderer controller state");
    }
    // (owner slot address, renderer) pairs to write once everything was checked.
    std::array<std::pair<std::uint32_t, std::uint32_t>, kTopScreenControllerSlotCount> pending;
    std::size_t pendingCount = 0;
    bool found = false;
    for (std::uint32_t slot = 0; reconcile && slot < kTopScreenControllerSlotCount; ++slot) {
        std::uint32_t renderer = 0;
        if (!memory.Read32(controller + kTopScreenControllerRendererSlots + 4 * slot, &renderer)) {
            return Fail(error, "cannot read TopScreen renderer table");
        }
        if (renderer == 0) {
            continue;
        }
        std::uint8_t visibility = 0;
        if (!memory.Read8(renderer + kTopScreenRendererVisibilityOffset, &visibility)) {
            return Fail(error, "cannot read TopScreen renderer visibility");
        }
        if (visibility != 1) {
            continue;
        }
        const std::uint32_t ownerSlot = controller + kTopScreenControllerOwnerSlots + 4 * slot;
        std::uint32_t owner = 0;
        if (!memory.Read32(ownerSlot, &owner) || !memory.IsWritable(ownerSlot, 4)) {
            return Fail(error, "cannot preflight TopScreen renderer owner table");
        }
        if (owner == 0 || owner == renderer) {
            pending[pendingCount++] = {ownerSlot, renderer};
        } else {
            found = true;
        }
    }
    std::uint32_t terminal = 0;
    if (!memory.Read32(controller + kTopScreenControllerTerminal, &terminal)) {
        return Fail(error, "cannot read TopScreen terminal renderer");
    }
    if (terminal != 0 && !memory.IsWritable(terminal + kTopScreenRendererVisibilityOffset, 1)) {
        return Fail(error, "cannot preflight TopScreen terminal renderer");
    }
    for (std::size_t index = 0; index < pendingCount; ++index) {
        if (!memory.Write32(pending[index].first, pending[index].second)) {
            return Fail(error, "cannot reconcile TopScreen renderer owner");
        }
    }
    if (terminal != 0 && !memory.Write8(terminal + kTopScreenRendererVisibilityOffset, 0)) {
        return Fail(error, "cannot hide TopScreen terminal renderer");
    }
    if (conflict != nullptr) {
        *conflict = found;
    }
    return true;
}

bool ApplyTopScreenRendererFade(NativeA32Memory& memory, std::int32_t step, std::string* error) {
    std::uint32_t controller = 0;
    std::uint32_t terminal = 0;
    if (!memory.Read32(kTopScreenGameOverControllerWord, &controller) || controller == 0 ||
        !memory.Read32(controller + kTopScreenControllerTerminal, &terminal) || terminal == 0) {
        return true;
    }
    for (const std::uint32_t channel : kByteChannels) {
        if (!memory.IsWritable(terminal + channel, 1)) {
            return Fail(error, "cannot preflight TopScreen renderer byte fade");
        }
    }
    std::array<std::uint32_t, 2> blocks{};
    for (std::size_t index = 0; index < blocks.size(); ++index) {
        if (!memory.Read32(terminal + kColorBlockPointers[index], &blocks[index])) {
            return Fail(error, "cannot read TopScreen renderer color blocks");
        }
        if (blocks[index] != 0 && !memory.IsWritable(blocks[index] + kColorBlockChannels, 16)) {
            return Fail(error, "cannot preflight TopScreen renderer float fade");
        }
    }
    const float fade = 1.0f - static_cast<float>(step) / static_cast<float>(kTopScreenRendererFadeSteps);
    // Truncated, as the game scales its own channels; a step past the end gives 0, not a wrapped byte.
    const auto byte = fade <= 0.0f ? std::uint8_t{0} : static_cast<std::uint8_t>(fade * 255.0f);
    for (const std::uint32_t channel : kByteChannels) {
        if (!memory.Write8(terminal + channel, byte)) {
            return Fail(error, "cannot write TopScreen renderer byte fade");
        }
    }
    for (const std::uint32_t block : blocks) {
        for (std::uint32_t channel = 0; block != 0 && channel < 4; ++channel) {
            if (!memory.Write32(block + kColorBlockChannels + 4 * channel, std::bit_cast<std::uint32_t>(fade))) {
                return Fail(error, "cannot write TopScreen renderer float fade");
            }
        }
    }
    return true;
}

}  // namespace WexorNativeGame
