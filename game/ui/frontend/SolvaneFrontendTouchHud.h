#pragma once

// The front end's on-screen touch HUD as the window session sees it: the bridge that learns from the game
// where its item and action buttons are drawn (guest addresses, then the placed quads it captured) and the
// touch configuration read at start. Nothing binds the bridge in this build (no manifest section names
// its addresses), so it never captures anything and its overlay is empty; the session still clears it at
// setup so that a second setup in one process starts from the same state as the first.
//
// The bridge itself is main-thread only. Its anchors and switches are shared with the front end and the
// renderer: the layout is read under TouchHudMutex, the switches are atomics.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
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
extern std::atomic<bool> TouchHudActive;  // the touch HUD is switched on
extern std::atomic<bool> TouchHudLive;    // the last placement found gameplay and valid anchors

// Anchors 0..7 are each present with finite x and y in 0..1 (anchor 8 is not examined).
bool ValidTouchHudAnchors(const TouchHudAnchors& anchors);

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

    // The game shows its gameplay HUD, so the buttons may be moved. Never in this build: no layout source
    // places the buttons, so the game's own HUD stays as it is and PlaceItems and PlaceAction do nothing.
    bool Gameplay(WexorNativeGame::NativeA32Memory& memory) const;
    void PlaceItems(WexorNativeGame::NativeA32Memory& memory);
    void PlaceAction(WexorNativeGame::NativeA32Memory& memory);

    // The overlay primitives for the item icons (and the action button, when given); empty while nothing
    // was captured.
    std::vector<wexor::ui::UiPrimitive> Overlay(WexorNativeGame::NativeA32Memory& memory,
                                                const wexor::ui::UiTextureIdentity& icons,
                                                const wexor::ui::UiTextureIdentity* action) const;
};

extern TouchHudBridge NativeTouchHud;

// Reads the touch configuration of the engine configuration. This build has no touch input, so there
// is nothing to read and the touch defaults stay as they are.
void InitializeTouch();

}  // namespace SolvaneFrontend
