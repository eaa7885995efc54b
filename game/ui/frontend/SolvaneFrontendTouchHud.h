#pragma once

// The front end's on-screen touch HUD as the window session sees it: the bridge that learns from the game
// where its item and action buttons are drawn (guest addresses, then the placed quads it captured) and the
// touch configuration read at start. Nothing binds the bridge in this build (no manifest section names
// its addresses), so it never captures anything and its overlay is empty; the session still clears it at
// setup so that a second setup in one process starts from the same state as the first.
//
// Main thread only.

#include <array>
#include <cstdint>
#include <vector>

#include "game/ui_model/UiPrimitive.h"

namespace WexorNativeGame {
class NativeA32Memory;
}

namespace SolvaneFrontend {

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
