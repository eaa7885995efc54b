#pragma once
// The native front end's start-up screen (artwork, title and the Start game / Setup, Settings and About
// buttons with their dialogs) and the gamepad filter of its menus. Drawn by the renderer GUI inside its
// frame while the front end is enabled; the state lives in the SolvaneFrontend globals.
//
// Main thread only.

namespace Frelk {
class RastelGui;
}

namespace SolvaneFrontend {

// The GUI texture the artwork is registered under.
inline constexpr const char* kStartupArtName = "solvane-velloru";

// Draws the screen for this frame unless a GUI window is visible, the front end is off or the screen is
// hidden.
void DrawStartup(Frelk::RastelGui& gui, bool anyGuiWindowVisible);

// Registers the artwork texture once and publishes its ImGui id in StartupArt; a failed decode leaves
// both as they were, and the next call tries again.
void LoadStartupArt(Frelk::RastelGui& gui);

// Limits ImGui's gamepad input to the gamepads of controller port 0. The control deck cannot list the
// gamepads of a port in this build, so the gamepad mode is left as it is.
void UpdateMenuGamepads();

}  // namespace SolvaneFrontend
