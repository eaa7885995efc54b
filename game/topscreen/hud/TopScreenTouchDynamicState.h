#pragma once

// The per-frame touch-button samples the HUD elements are built from: the row offsets of held touch rows,
// the HUD alpha of the game's pause touch-button renderer, the auxiliary touch inputs, the touch-copy latch
// and the eased view alpha.

#include <array>
#include <cstdint>
#include <string>

namespace WexorNativeGame {

class NativeA32Memory;
struct TopScreenExtendedInputFrame;

struct TopScreenTouchDynamicState {
    std::array<float, 4> row_offsets{};  // rows 0..3: 2 pixels down while the row is held
    float hud_alpha = 0.0f;
};

struct TopScreenAuxiliaryTouchInputs {
    bool scene_present = false;
    std::uint8_t scene_state = 0;
    std::uint8_t scene_substate = 0;
    std::uint16_t hud_mode = 0;
    std::uint32_t view_mode = 0;  // word 0x0050AFA4
    bool special_view = false;
    std::uint32_t touch_button = 0;  // word 0x0050AF68
    bool nested_owner = false;
    bool quest_model_present = false;
    bool touch_copy_latch = false;  // not read here: the caller sets it from the touch-copy state
};

struct TopScreenTouchCopyState {
    bool nested_owner_seen = false;  // from the previous update
    bool latch = false;
};

// The row offsets are stored even when the alpha cannot be read.
bool ReadTopScreenTouchDynamicState(NativeA32Memory& memory, const TopScreenExtendedInputFrame& input,
                                    TopScreenTouchDynamicState* out, std::string* error);

bool ReadTopScreenAuxiliaryTouchInputs(NativeA32Memory& memory, TopScreenAuxiliaryTouchInputs* out, std::string* error);

// Both answer false on a failed read and leave the state as it was.
bool BeginTopScreenTouchCopyUpdate(NativeA32Memory& memory, TopScreenTouchCopyState& state);
bool FinishTopScreenTouchCopyUpdate(NativeA32Memory& memory, bool skip, TopScreenTouchCopyState& state);

// Whether the player of a running play scene (state 3, substate 2) has a nested HUD owner; a missing scene
// record or player extension is false. False, without a message, when a word cannot be read.
bool ReadTopScreenPlayerNestedOwner(NativeA32Memory& memory, bool* out);

// Moves `alpha` a fifth of the way towards 0.72 while the first-person view fades in, else towards 1;
// false on a failed read, `alpha` unchanged.
bool AdvanceTopScreenViewAlpha(NativeA32Memory& memory, float& alpha);

}  // namespace WexorNativeGame
