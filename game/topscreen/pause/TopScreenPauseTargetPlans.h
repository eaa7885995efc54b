#pragma once

// Where the pause pages land on the wide top screen: the plans that replace the game's composition target
// command and viewport call for the two screen targets, their widening for the wide pause pages, and the
// placement of the pause icon beside the HUD. Pure functions; the hook dispatcher writes the results into
// the guest's registers and stack.

#include <cstdint>

#include "game/topscreen/config/TopScreenUiConfig.h"

namespace WexorNativeGame {

struct TopScreenPauseTargetCommand {
    std::uint8_t present = 0;
    std::uint32_t command = 0;       // the guest's composition target argument; 1024 and 1025 name screens
    std::uint8_t single_height = 0;  // the 1025 target uses height 240 instead of 480
};

struct TopScreenPauseTargetPlan {
    std::uint8_t valid = 0;
    std::uint8_t routed = 0;
    std::uint32_t reload_offset = 0;  // where in the guest's command record the target word is re-read
    std::uint32_t command = 0;
    // The arguments that replace the game's viewport call.
    std::uint32_t viewport_y = 0;
    std::uint32_t viewport_x = 0;
    std::uint32_t viewport_height = 0;
    std::uint32_t viewport_width = 0;

    friend bool operator==(const TopScreenPauseTargetPlan&, const TopScreenPauseTargetPlan&) = default;
};

// The four words of the game's icon draw call.
struct TopScreenPauseIconBuild {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const TopScreenPauseIconBuild&, const TopScreenPauseIconBuild&) = default;
};

// A plan when enabled and the command is present: the screen targets are routed with their viewports, any
// other command is valid and not routed. Zeroed otherwise.
TopScreenPauseTargetPlan ResolveTopScreenPauseTargetCommand(const TopScreenPauseTargetCommand& command, bool enabled);
// The same for the System page redraw, where the main target keeps the page's 480-line viewport.
TopScreenPauseTargetPlan ResolveTopScreenPausePageRedrawTargetCommand(const TopScreenPauseTargetCommand& command);
// The redraw variant while the redraw route holds and page owner d is closed, else the first.
TopScreenPauseTargetPlan ResolveTopScreenPauseCompositionTargetCommand(const TopScreenPauseTargetCommand& command,
                                                                       bool enabled, bool redrawRoute, bool ownerDOpen);
// Widens a routed 320-wide page at x 40 and height 480 to the 400 columns of the top screen.
void WidenTopScreenPauseTargetForPage(TopScreenPauseTargetPlan& plan, bool widen);

// Moves the icon the game places at y 197 next to the HUD, by the HUD's scale, layout and margins; any
// other record is left alone (false). Halves round away from zero; a non-finite scale saturates.
bool ResolveTopScreenPauseIconBuild(TopScreenPauseIconBuild* build, const TopScreenUiConfig& config);

}  // namespace WexorNativeGame
