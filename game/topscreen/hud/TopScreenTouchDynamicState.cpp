/*
 * Follows fixed guest addresses and the records they point to, and reduces them to the few values
 * the HUD builders need. The plain readers keep nothing between calls, while the touch-copy pair
 * and the view alpha carry caller-owned state from one update to the next. Begin decides the latch
 * from what the previous Finish stored, so the two have to run in that order in each update. A
 * failed guest read ends a call with false.
 */
#include "game/topscreen/hud/TopScreenTouchDynamicState.h"

#include <algorithm>
#include <bit>

#include "game/topscreen/TopScreenExtendedInputFrame.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/guest/common/ErrorText.h"
#include "game/topscreen/hud/TopScreenHudGuestFloat.h"

namespace WexorNativeGame {
namespace {

constexpr std::uint32_t kSceneWord = 0x005043E0;
constexpr std::uint32_t kTouchRenderer = 0x0050AF38;
constexpr std::uint32_t kTouchButton = 0x0050AF68;
constexpr std::uint32_t kViewMode = 0x0050AFA4;
constexpr std::uint32_t kQuestModelOwner = 0x004FC688;
constexpr std::uint32_t kViewRecord = 0x0051B2F4;
// The held states of rows 0..3.
constexpr std::uint32_t kRowWords[] = {0x0050AF80, 0x0050AF84, 0x0050AF78, 0x0050AF7C};
constexpr std::uint32_t kRendererColours = 0x18;
constexpr std::uint32_t kHudAlphaQuad = 34;
// Four vertices of 16 bytes, with the alpha float at byte 12 of each. Quad 34 therefore starts
// 2176 bytes into the stream, and its alphas lie 12, 28, 44 and 60 bytes further on.
constexpr std::uint32_t kQuadColourBytes = 64;
constexpr std::uint32_t kSceneState = 0x100;
constexpr std::uint32_t kSceneSubstate = 0x101;
constexpr std::uint32_t kScenePlayer = 0x20AC;
constexpr std::uint32_t kSceneHudMode = 0x2DD4;
constexpr std::uint32_t kPlayerNestedOwner = 0x12B8;
constexpr std::uint32_t kPlayerViewFade = 0x6C;
constexpr std::uint32_t kViewVariantHalf = 0x4B2;

// The player extension while a play scene runs (state 3, substate 2), else 0.
bool ReadPlayingPlayer(NativeA32Memory& memory, std::uint32_t* player) {
    *player = 0;
    std::uint32_t scene = 0;
    if (!memory.Read32(kSceneWord, &scene)) {
        return false;
    }
    // No scene is a successful answer with player 0, so callers have to test the player before
    // adding an offset to it.
    if (scene == 0) {
        return true;
    }
    std::uint8_t state = 0;
    std::uint8_t substate = 0;
    if (!memory.Read8(scene + kSceneState, &state) || !memory.Read8(scene + kSceneSubstate, &substate)) {
        return false;
    }
    // The short circuit reads the player word only in state 3, substate 2; in other states the
    // result is true and the player stays 0.
    return state != 3 || substate != 2 || memory.Read32(scene + kScenePlayer, player);
}

}  // namespace

bool ReadTopScreenTouchDynamicState(NativeA32Memory& memory, const TopScreenExtendedInputFrame& input,
                                    TopScreenTouchDynamicState* out, std::string* error) {
    if (out == nullptr) {
        return Fail(error, "TopScreen touch dynamic-state output is null");
    }
    // Bit 0 of this flag word lowers rows 2 and 3 together, even when their own held words are 0.
    const bool lowRowsDown = (input.flags[2] & 1u) != 0;
    std::array<float, 4> offsets{};
    for (std::size_t row = 0; row < offsets.size(); ++row) {
        std::uint32_t held = 0;
        if (!memory.Read32(kRowWords[row], &held)) {
            return Fail(error, "cannot read native TopScreen touch-button state");
        }
        offsets[row] = held != 0 || (row >= 2 && lowRowsDown) ? 2.0f : 0.0f;
    }
    // Stored before the alpha is sampled: if a later read fails, the caller has fresh offsets next
    // to its earlier hud_alpha.
    out->row_offsets = offsets;

    std::uint32_t renderer = 0;
    std::uint32_t colours = 0;
    // Both pointers are checked for 0 before use, so a renderer or colour stream that is not set
    // up is reported as a failure and not as alpha 0.
    if (!memory.Read32(kTouchRenderer, &renderer) || renderer == 0 ||
        !memory.Read32(renderer + kRendererColours, &colours) || colours == 0) {
        return Fail(error, "native TopScreen touch color stream is unavailable");
    }
    const std::uint32_t quad = colours + kHudAlphaQuad * kQuadColourBytes;
    float sum = 0.0f;
    for (std::uint32_t vertex = 0; vertex < 4; ++vertex) {
        float alpha = 0.0f;
        if (!ReadTopScreenHudFloat(memory, quad + vertex * 16 + 12, &alpha)) {
            return Fail(error, "cannot read native TopScreen touch visibility color");
        }
        // The four corners are averaged below: alphas of 1, 1, 0.5 and 0.5 give 0.75. One NaN
        // corner makes the whole sum NaN.
        sum += alpha;
    }
    // std::clamp passes NaN through; a NaN alpha from the guest draws as transparent.
    const float mean = sum * 0.25f;
    out->hud_alpha = mean >= 0.0f ? std::min(mean, 1.0f) : 0.0f;
    return true;
}

bool ReadTopScreenAuxiliaryTouchInputs(NativeA32Memory& memory, TopScreenAuxiliaryTouchInputs* out,
                                       std::string* error) {
    if (out == nullptr) {
        return Fail(error, "TopScreen auxiliary-touch input output is null");
    }
    // Collected locally and copied out at the end, so a failure leaves the caller's struct alone.
    // The copy replaces every field, including touch_copy_latch with its default false, so the
    // caller has to set the latch after this call.
    TopScreenAuxiliaryTouchInputs inputs;
    std::uint32_t scene = 0;
    std::uint32_t questModel = 0;
    if (!memory.Read32(kSceneWord, &scene) || !memory.Read32(kTouchButton, &inputs.touch_button) ||
        !memory.Read32(kViewMode, &inputs.view_mode) || !memory.Read32(kQuestModelOwner, &questModel)) {
        return Fail(error, "cannot read native TopScreen auxiliary-touch state");
    }
    inputs.quest_model_present = questModel != 0;
    if (scene != 0) {
        inputs.scene_present = true;
        if (!memory.Read8(scene + kSceneState, &inputs.scene_state) ||
            !memory.Read8(scene + kSceneSubstate, &inputs.scene_substate)) {
            return Fail(error, "cannot read native TopScreen auxiliary PlayState mode");
        }
        // The nested owner is sampled in any substate of state 3, whereas
        // ReadTopScreenPlayerNestedOwner also demands substate 2. The two can therefore disagree
        // about the same scene.
        if (inputs.scene_state == 3) {
            std::uint32_t player = 0;
            if (!memory.Read32(scene + kScenePlayer, &player)) {
                return Fail(error, "cannot read native TopScreen nested scene owner");
            }
            std::uint32_t nested = 0;
            if (player != 0 && !memory.Read32(player + kPlayerNestedOwner, &nested)) {
                return Fail(error, "cannot read native TopScreen nested HUD owner");
            }
            inputs.nested_owner = nested != 0;
            // Read only in substate 2; otherwise hud_mode stays 0, which later counts as no HUD
            // mode.
            if (inputs.scene_substate == 2 && !memory.Read16(scene + kSceneHudMode, &inputs.hud_mode)) {
                return Fail(error, "cannot read native TopScreen player HUD mode");
            }
        }
    }
    const bool playingWithHudMode =
        inputs.scene_present && inputs.scene_state == 3 && inputs.scene_substate == 2 && inputs.hud_mode != 0;
    // The view record matters only when neither view mode 1 nor a HUD mode already decides the
    // indicator. In those cases it is not read and special_view stays false.
    if (inputs.view_mode != 1 && !playingWithHudMode) {
        std::uint32_t view = 0;
        std::uint16_t variant = 0;
        // A view record of 0 is accepted and skips the variant read, which gives special_view
        // false.
        if (!memory.Read32(kViewRecord, &view) || (view != 0 && !memory.Read16(view + kViewVariantHalf, &variant))) {
            return Fail(error, "cannot read native TopScreen View variant");
        }
        inputs.special_view = view != 0 && variant == 32;
    }
    *out = inputs;
    return true;
}

bool BeginTopScreenTouchCopyUpdate(NativeA32Memory& memory, TopScreenTouchCopyState& state) {
    std::uint32_t touchButton = 0;
    std::uint32_t questModel = 0;
    if (!memory.Read32(kTouchButton, &touchButton) || !memory.Read32(kQuestModelOwner, &questModel)) {
        return false;
    }
    // Recomputed from scratch each time. Touch button 11 sets the latch at once, a nested owner
    // does so one update later, and without a quest model it is off in both cases.
    state.latch = (state.nested_owner_seen || touchButton == 11) && questModel != 0;
    return true;
}

bool FinishTopScreenTouchCopyUpdate(NativeA32Memory& memory, bool skip, TopScreenTouchCopyState& state) {
    // A skipped update keeps the earlier nested_owner_seen, and the next Begin works from that
    // older value.
    if (skip) {
        return true;
    }
    // Writing straight into the state is fine because the callee stores its result only after its
    // reads have succeeded.
    return ReadTopScreenPlayerNestedOwner(memory, &state.nested_owner_seen);
}

bool ReadTopScreenPlayerNestedOwner(NativeA32Memory& memory, bool* out) {
    std::uint32_t player = 0;
    std::uint32_t nested = 0;
    if (out == nullptr || !ReadPlayingPlayer(memory, &player) ||
        (player != 0 && !memory.Read32(player + kPlayerNestedOwner, &nested))) {
        return false;
    }
    *out = nested != 0;
    return true;
}

bool AdvanceTopScreenViewAlpha(NativeA32Memory& memory, float& alpha) {
    std::uint32_t touchButton = 0;
    if (!memory.Read32(kTouchButton, &touchButton)) {
        return false;
    }
    float target = 1.0f;
    // Only touch button 2 can lower the target; for other buttons the player is not read and the
    // alpha eases back to 1.
    if (touchButton == 2) {
        std::uint32_t player = 0;
        float fade = 0.0f;
        if (!ReadPlayingPlayer(memory, &player) ||
            (player != 0 && !ReadTopScreenHudFloat(memory, player + kPlayerViewFade, &fade))) {
            return false;
        }
        // A fade of exactly 0.1 or less still aims at 1.
        if (player != 0 && fade > 0.1f) {
            target = 0.72f;
        }
    }
    // Closes 20 percent of the remaining gap per call: from 1 towards 0.72 it goes to 0.944, then
    // to about 0.899. The speed depends on how often this is called.
    alpha += (target - alpha) * 0.2f;
    return true;
}

}  // namespace WexorNativeGame
