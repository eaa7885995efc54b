#pragma once

// The front end's on-screen touch HUD: at two hooked guest functions the bridge moves the game's own HUD
// item icons and action button to anchors on the HUD canvas, hides them in the game's drawing, and draws
// them natively as UI primitives instead; and the touch configuration read at start.
//
// Nothing in this build binds the bridge, writes the anchors or switches the touch HUD on (those belong to
// a platform touch layer and a per-game configuration), so in the product it stays idle; the session still
// clears it at setup so that a second setup in one process starts from the same state as the first.
//
// The bridge itself is main-thread only. Its anchors and switches are shared with the front end and the
// renderer: the layout is read under TouchHudMutex, the switches are atomics.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "game/ui_model/UiPrimitive.h"

namespace WexorNativeGame {
class NativeA32Memory;
}

namespace SolvaneFrontend {

// Where one HUD button goes, normalised 0..1 on the HUD canvas.
struct TouchHudAnchor {
    float x = 0.0f;
    float y = 0.0f;
    bool present = false;
};

// Anchor 0 places the action button, 1..7 the seven item buttons, 8 is anchor 2's alternative place.
using TouchHudAnchors = std::array<TouchHudAnchor, 9>;

extern TouchHudAnchors TouchHudLayout;  // guarded by TouchHudMutex
extern std::mutex TouchHudMutex;
extern std::atomic<bool> TouchHudActive;   // the touch HUD is switched on
extern std::atomic<bool> TouchHudLive;     // the last placement found gameplay and valid anchors
extern std::atomic<float> TouchHudAspect;  // the HUD canvas's width / height, initially 5/3

// Anchors 0..7 are each present with finite x and y in 0..1 (anchor 8 is not examined).
bool ValidTouchHudAnchors(const TouchHudAnchors& anchors);

// The HUD canvas: the 400x240 top screen widened or heightened to `aspect` (width, height).
std::array<float, 2> TouchHudCanvas(float aspect);

// Moves the seven item-button quads (and the quads that follow them) of the game's item layout, 33 quads
// of 4 vertices (x, y, z), onto anchors 1..7 (anchor 8 in place of anchor 2 under manual-jump mode 2), and
// collapses quads 1..4. False, with nothing changed, for a short span, invalid anchors or a non-finite or
// non-positive aspect. The z values are never changed.
bool PlaceTouchHud(std::span<float> items, const TouchHudAnchors& anchors, std::int32_t manualJumpMode,
                   float hudAspect);
// Moves the two action-button quads (exactly 24 floats) onto the anchor: a quad wide enough to be the
// button keeps its shape, any other collapses onto the anchor point.
bool PlaceTouchAction(std::span<float> action, const TouchHudAnchor& anchor, float hudAspect);

class TouchHudBridge {
public:
    // The guest addresses the bridge reads; all 0 until something binds it.
    struct Configuration {
        std::uint32_t itemsHookPc = 0;
        std::uint32_t actionHookPc = 0;
        std::uint32_t itemLayout = 0;
        std::uint32_t flagA = 0;
        std::uint32_t flagB = 0;
        std::uint32_t actionPointer = 0;
        std::uint32_t uvTable = 0;
        std::uint32_t actionModelPointer = 0;
    };

    // The game's fixed HUD layout: 33 item quads and the 2 action quads, 4 vertices each.
    static constexpr std::size_t kItemLayoutBytes = 1584;
    static constexpr std::size_t kActionQuadBytes = 96;
    static constexpr std::size_t kActionUvBytes = 64;
    static constexpr std::size_t kActionColourBytes = 128;
    static constexpr std::size_t kUvTableBytes = 1056;

    Configuration configuration;
    std::array<std::uint8_t, kItemLayoutBytes> placedItems{};
    bool itemsValid = false;
    std::array<std::uint8_t, kActionQuadBytes> placedAction{};
    std::array<std::uint8_t, kActionUvBytes> actionUvs{};
    std::array<std::uint8_t, kActionColourBytes> actionColours{};
    bool actionValid = false;
    std::uint32_t quadCount = 0;
    std::uint32_t extraQuadCount = 0;

    // Bound when every address but the action model pointer is set.
    bool Bound() const;
    // Back to the default state: unbound, nothing captured.
    void Reset();

    // The game shows its gameplay HUD, so the buttons may be moved: bound, switched on and both flag
    // bytes read as 0.
    bool Gameplay(WexorNativeGame::NativeA32Memory& memory) const;
    // Places the item icons, keeps the placed layout and writes the layout back with the icons hidden.
    // Any failed read, write or placement leaves items-valid cleared.
    void PlaceItems(WexorNativeGame::NativeA32Memory& memory);
    // Places the action button and, when its model's UVs and colours can be read, keeps it and writes it
    // back hidden.
    void PlaceAction(WexorNativeGame::NativeA32Memory& memory);

    // The overlay primitives for the item icons (and the action button, when given), on the 400x240
    // canvas; empty unless the items were placed, the HUD is live and the game is in gameplay.
    std::vector<wexor::ui::UiPrimitive> Overlay(WexorNativeGame::NativeA32Memory& memory,
                                                const wexor::ui::UiTextureIdentity& icons,
                                                const wexor::ui::UiTextureIdentity* action) const;
};

extern TouchHudBridge NativeTouchHud;

// Reads the touch configuration, "Interface.Scale" and the audio output's volume and mute from the engine
// configuration into the front end's globals, clamped; without a configuration nothing changes.
void InitializeTouch();

}  // namespace SolvaneFrontend
