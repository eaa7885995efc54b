#pragma once
// The front end's process-wide values that the GUI host reads and writes, kept beside it as the lowest
// layer that needs them: whether the native front end is active, whether the start-up screen shows, the
// drawable-to-window pixel ratio, and the interface fonts carried in the binary (Liberation Sans 1.07.4,
// Regular and Bold, as TrueType data) with the ImGui font the GUI makes of the bold face, and the artwork.
// Also the settings window's category table and the values its pages change (menu scale, requested page,
// dialogue font), and the switch widget those pages draw.
//
// Main thread only, except the atomics, which other threads may read.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

struct ImFont;

namespace SolvaneFrontend {

// True while the native front end is active (default false).
extern std::atomic<bool> NativeFrontendEnabled;
// True while the start-up screen is shown (default true).
extern bool StartupVisible;
// Drawable pixels per window pixel, 1 to 4 (default 1).
extern float InterfacePixelRatio;
// The prepared game data exists (default false); the start-up screen then offers "Start game".
extern bool GameFilesReady;
// The start-up screen's "Game setup" and "About Velloru SolVane" dialogs are open (default false).
extern bool SetupVisible;
extern bool AboutVisible;
// The ImGui texture id of the start-up artwork once uploaded, null before.
extern void* StartupArt;
// Steady-clock milliseconds until which the tab hint legend shows (default 0: hidden).
extern std::atomic<std::int64_t> TabHintsUntil;

// The adaptive texture memory switch in effect (default true). Written only by the graphics settings
// runtime, with release ordering, after it is built and after every applied change; readers outside
// that runtime's lock use it as the current value.
extern std::atomic<bool> AndroidAdaptiveTextureMemory;

inline constexpr std::size_t kInterfaceFontBytes = 139512;
inline constexpr std::size_t kInterfaceBoldBytes = 137052;
extern const unsigned char InterfaceFont[kInterfaceFontBytes];
extern const unsigned char InterfaceBold[kInterfaceBoldBytes];
// The program's artwork: a square RGBA PNG carried in the binary.
extern const unsigned char VelloruArtwork[];
extern const std::size_t VelloruArtworkSize;
// The bold interface font in ImGui's atlas; set by the GUI host's Init, null before.
extern ImFont* InterfaceBoldFont;

// One category of the settings window.
struct SettingsCategory {
    std::int32_t id;
    const char* title;
    const char* description;
};
// Every category, in navigation order; a category's id is its index.
extern const std::array<SettingsCategory, 11> SettingsCategories;

// A category id to open the settings window on, or -1 (default) when none is asked for.
extern std::atomic<std::int32_t> RequestedSettingsPage;
// The overlay menu scale, 1.0 normal; stored as "Interface.Scale".
extern float MenuSize;
// True when the game set-up prepared both dialogue font weights (default false).
extern bool DialogueFontChoicesAvailable;
// The dialogue font weight loaded at start, "regular" or "bold" (default "bold").
extern std::string ActiveDialogueFontWeight;

// A switch: a row of width min(32 x font size, available width) and height 2.4 x font size (F) with a
// rounded background (hovered or frame colour), the label (without any "##" part) at (0.65 F, middle),
// and near the right end a 2.2 F x F track (check-mark colour when on, border colour when off) with its
// knob. A click, or activation while it has keyboard or gamepad focus, flips *value; true on that frame
// only. Keyboard or gamepad focus draws an outline in the check-mark colour. Call inside an ImGui window.
bool Toggle(const char* label, bool* value);

}  // namespace SolvaneFrontend
