#pragma once

// The icons of the four D-pad actions beside the on-screen D-pad at the top left: each direction shows the
// item its action would use now (from the item icon atlas, or the map icon for the minimap toggle), the
// toggles that cycle through equipment carry a cycle badge, and the view action lights the D-pad's arm.
// The icons vanish while the game's touch screen shows one of its own pages.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/topscreen/config/TopScreenUiConfig.h"
#include "game/ui_model/UiPrimitive.h"

namespace WexorNativeGame {

class NativeA32Memory;
struct TopScreenAuxiliaryTouchInputs;

struct TopScreenDpadPresentationState {
    bool isChild = false;
    std::uint16_t owned = 0;     // owned equipment bits
    std::uint16_t equipped = 0;  // sword bits 0-3, shield 4-7, tunic 8-11, boots 12-15
    std::uint8_t zrItem = 0xFF;
    std::uint8_t zlItem = 0xFF;
    std::uint8_t instrument = 0xFF;  // 7 or 8 when owned in its slot, 0xFF none
    bool hasBoomerang = false;
    bool hasSlingshot = false;
    // Group opacities; the UI bridge sets them from the game's item opacities before drawing.
    float zrAlpha = 1.0f;
    float zlAlpha = 1.0f;
    float velloruAlpha = 1.0f;
    float otherAlpha = 1.0f;
};

// False when `out` is null or a read fails (the opacities are 1).
bool ReadTopScreenDpadPresentationState(NativeA32Memory& memory, TopScreenDpadPresentationState* out);

// 0x100 | the item the action shows now, or 0 for none.
std::uint16_t ResolveItem(TopScreenDpadAction action, const TopScreenDpadPresentationState& state);

// Returns the number appended.
std::size_t AppendTopScreenDpadPresentation(const TopScreenUiConfig& config,
                                            const TopScreenDpadPresentationState& state,
                                            const TopScreenAuxiliaryTouchInputs& touchInputs, float alpha,
                                            const wexor::ui::UiTextureIdentity& itemAtlas,
                                            const wexor::ui::UiTextureIdentity& uiAtlas,
                                            std::vector<wexor::ui::UiPrimitive>& primitives);

}  // namespace WexorNativeGame
