#pragma once
// The GUI is written against Dear ImGui's 1.91 docking API; this build links Debian's 1.86. This header is
// the one place that lists every difference the GUI relies on, and supplies the newer calls over 1.86:
//
// - Docking and multi-viewports do not exist: their configuration and window flags are 0, so code that
//   sets them asks for nothing, and there is no dock space.
// - ImGuiCol_NavCursor is 1.86's ImGuiCol_NavHighlight.
// - ImGuiButtonFlags_EnableNav (1.91's value 8) lets keyboard and gamepad focus reach an invisible
//   button; 1.86's invisible buttons take that focus already, so the flag is 0 here.
// - ImGui::BeginChild with child flags (Borders, AlwaysUseWindowPadding, NavFlattened; the resize and
//   auto-resize flags have no 1.86 equivalent and are ignored), ImGui::SeparatorText,
//   ImGui::SetItemTooltip (shown at once: 1.86 has no hover delays) and ImGui::SetNavCursorVisible.
// - Navigation internals the settings window calls keep their 1.86 names and meaning: ImGui::FocusWindow
//   (one argument), ImGui::NavInitWindow, ImGui::SetFocusID and ImGui::NavMoveRequestCancel.
// - 1.86 has no named keys: keys are SDL scancodes indexing io.KeysDown (Debian's SDL2 backend writes
//   them so), and gamepad buttons occupy io.KeysDown slots above every scancode SDL defines, written by
//   the gamepad feed below. ImGuiCompat::Key names both kinds; read them with ImGuiCompat::IsKeyDown and
//   IsKeyPressed, write them with AddKeyEvent.
// - ImGuiListClipper::IncludeItemsByIndex is ImGuiCompat::IncludeItemsByIndex over 1.86's
//   ForceDisplayRangeByIndices; call it before the clipper's first Step.
// - io.AddMousePosEvent, AddMouseButtonEvent and AddMouseWheelEvent are direct writes to io (mouse
//   source events are dropped).
// - ImGui_ImplSDL2_SetGamepadMode is ImGuiCompat::SetGamepadMode: Debian's backend reads only the first
//   gamepad, so FeedGamepads, called after the SDL2 backend's NewFrame, rewrites io.NavInputs (and the
//   gamepad key slots) from the gamepads of the chosen mode.
//
// Everything here runs on the thread that owns the current ImGui context, like ImGui itself.

#include <SDL_gamecontroller.h>

#include <array>
#include <cstdint>

#include <imgui.h>

// Docking and viewports are absent in 1.86.
constexpr ImGuiConfigFlags ImGuiConfigFlags_DockingEnable = 0;
constexpr ImGuiConfigFlags ImGuiConfigFlags_ViewportsEnable = 0;
constexpr ImGuiWindowFlags ImGuiWindowFlags_NoDocking = 0;

// Renamed in 1.91.
constexpr ImGuiCol ImGuiCol_NavCursor = ImGuiCol_NavHighlight;

// 1.91's opt-in to navigation focus for invisible buttons, which 1.86 gives them unasked.
constexpr ImGuiButtonFlags ImGuiButtonFlags_EnableNav = 0;

// Flags of 1.91's BeginChild; the values are 1.91's.
typedef int ImGuiChildFlags;
enum ImGuiChildFlags_ {
    ImGuiChildFlags_None = 0,
    ImGuiChildFlags_Borders = 1 << 0,
    ImGuiChildFlags_AlwaysUseWindowPadding = 1 << 1,
    ImGuiChildFlags_ResizeX = 1 << 2,
    ImGuiChildFlags_ResizeY = 1 << 3,
    ImGuiChildFlags_AutoResizeX = 1 << 4,
    ImGuiChildFlags_AutoResizeY = 1 << 5,
    ImGuiChildFlags_AlwaysAutoResize = 1 << 6,
    ImGuiChildFlags_FrameStyle = 1 << 7,
    ImGuiChildFlags_NavFlattened = 1 << 8,
};

namespace ImGui {

// 1.91's form. A call with a bool third argument still reaches 1.86's own BeginChild; FrameStyle and the
// resize flags are ignored. End it with ImGui::EndChild as usual.
bool BeginChild(const char* str_id, const ImVec2& size, ImGuiChildFlags child_flags, ImGuiWindowFlags window_flags = 0);
// A horizontal separator with the label inside it, 20 pixels from the left edge.
void SeparatorText(const char* label);
// A tooltip for the last item while it is hovered (also when disabled) or holds the navigation cursor.
void SetItemTooltip(const char* fmt, ...) IM_FMTARGS(1);
// Shows or hides the keyboard and gamepad navigation cursor.
void SetNavCursorVisible(bool visible);

}  // namespace ImGui

namespace ImGuiCompat {

// First io.KeysDown slot of the gamepad buttons; slot = kGamepadKeyBase + SDL_GameControllerButton. SDL's
// scancodes end below it.
inline constexpr int kGamepadKeyBase = 480;
static_assert(kGamepadKeyBase + SDL_CONTROLLER_BUTTON_MAX <= 512, "gamepad slots must fit io.KeysDown");

// The named keys the GUI reads, by their 1.91 names.
enum class Key {
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Escape,
    R,
    Comma,
    LeftArrow,
    RightArrow,
    UpArrow,
    DownArrow,
    LeftCtrl,
    RightCtrl,
    LeftShift,
    RightShift,
    LeftAlt,
    RightAlt,
    LeftSuper,
    RightSuper,
    GamepadBack,
    GamepadStart,
    GamepadFaceDown,   // A on an Xbox layout
    GamepadFaceRight,  // B
    GamepadFaceLeft,   // X
    GamepadFaceUp,     // Y
    GamepadDpadUp,
    GamepadDpadDown,
    GamepadDpadLeft,
    GamepadDpadRight,
    GamepadL1,
    GamepadR1,
};

// Makes the clipper lay out the items [begin, end) whatever the scroll position.
inline void IncludeItemsByIndex(ImGuiListClipper& clipper, int begin, int end) {
    clipper.ForceDisplayRangeByIndices(begin, end);
}

// The io.KeysDown slot of a named key: its SDL scancode, or its gamepad slot.
int KeyIndex(Key key);
// 1.91's name of the key ("F1", "Escape", "GamepadBack", ...).
const char* KeyName(Key key);

bool IsKeyDown(Key key);
// True on the frame the key went down and, with repeat, on each of io's repeat ticks while it is held.
bool IsKeyPressed(Key key, bool repeat = true);
bool IsKeyReleased(Key key);

// Input writes in place of 1.91's io.Add*Event. A key event also refreshes io.KeyCtrl, KeyShift, KeyAlt
// and KeySuper from the two keys of each modifier.
void AddKeyEvent(ImGuiIO& io, Key key, bool down);
void AddMousePosEvent(ImGuiIO& io, float x, float y);
void AddMouseButtonEvent(ImGuiIO& io, int button, bool down);  // buttons 0 to 4; others are ignored
void AddMouseWheelEvent(ImGuiIO& io, float wheel_x, float wheel_y);

// 1.91's ImGui_ImplSDL2_GamepadMode: the first attached gamepad, every attached gamepad, or the list given.
enum class GamepadMode { AutoFirst = 0, AutoAll = 1, Manual = 2 };
// Chooses the gamepads FeedGamepads reads. The manual list is copied; its handles must stay open while
// they are in use (closed or detached ones are skipped).
void SetGamepadMode(GamepadMode mode, SDL_GameController** manual_gamepads = nullptr, int manual_count = 0);
GamepadMode GetGamepadMode();

// The merged state of the gamepads of one frame: a button is down when it is down on any gamepad, an
// axis takes the value farthest from rest.
struct GamepadSample {
    bool connected = false;
    std::array<bool, SDL_CONTROLLER_BUTTON_MAX> buttons{};
    std::array<std::int16_t, SDL_CONTROLLER_AXIS_MAX> axes{};
};

// Reads the gamepads of the current mode from SDL. Automatic modes open attached game controllers that
// nobody opened yet and keep them until they are detached or ResetGamepadFeed runs.
GamepadSample SampleGamepads();
// Writes a sample into io.NavInputs (replacing what the platform backend wrote, with Debian's SDL2
// backend's mapping and dead zone) and into the gamepad key slots. While io's NavEnableGamepad flag is
// clear, navigation gets nothing and every gamepad key is up, as in 1.91.
void FeedGamepad(const GamepadSample& sample);
// FeedGamepad(SampleGamepads()); call after the SDL2 backend's NewFrame and before ImGui::NewFrame.
void FeedGamepads();
// Back to AutoFirst; closes the gamepads the automatic modes opened.
void ResetGamepadFeed();

}  // namespace ImGuiCompat
