/*
 * Offers calls in the style of ImGui 1.91 on top of an older ImGui that keeps keys in io.KeysDown
 * and gamepad navigation in io.NavInputs. Each named key is tied by one table to a slot, an SDL
 * scancode for the keyboard or a higher slot for a gamepad button, and the key queries read those
 * slots. FeedGamepads samples the controllers, merges them into one state and writes it to ImGui,
 * so it belongs before ImGui::NewFrame. The gamepad mode and the controllers opened here are
 * shared state that lasts until ResetGamepadFeed.
 */
#include "vuri/window/gui/ImGuiCompat.h"

#include <SDL.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <imgui_internal.h>

namespace ImGui {

// Child flags that the older ImGui knows as window flags are moved over, and the border flag
// becomes a bool. That bool also selects ImGui's own overload, so the last line is not a call to
// itself.
bool BeginChild(const char* str_id, const ImVec2& size, ImGuiChildFlags child_flags, ImGuiWindowFlags window_flags) {
    if ((child_flags & ImGuiChildFlags_AlwaysUseWindowPadding) != 0) {
        window_flags |= ImGuiWindowFlags_AlwaysUseWindowPadding;
    }
    if ((child_flags & ImGuiChildFlags_NavFlattened) != 0) {
        window_flags |= ImGuiWindowFlags_NavFlattened;
    }
    const bool border = (child_flags & ImGuiChildFlags_Borders) != 0;
    return BeginChild(str_id, size, border, window_flags);
}

void SeparatorText(const char* label) {
    ImGuiWindow* window = GetCurrentWindow();
    if (window->SkipItems) {
        return;
    }
    // 1.91's default style: padding (20, 3), a 3-pixel line, the label at the left, centred vertically.
    const ImVec2 padding(20.0f, 3.0f);
    const float thickness = 3.0f;
    // Text from "##" on is part of the label's ID and is not shown.
    const char* label_end = FindRenderedTextEnd(label);
    const ImVec2 label_size = CalcTextSize(label, label_end, false);
    const ImVec2 pos = window->DC.CursorPos;
    // A label of 100 by 20 needs 140 by 26.
    const ImVec2 min_size(label_size.x + padding.x * 2.0f, ImMax(label_size.y + padding.y * 2.0f, thickness));
    // The line reaches to the window's right edge, but is never narrower than the label with its
    // padding.
    const ImRect bb(pos, ImVec2(ImMax(window->WorkRect.Max.x, pos.x + min_size.x), pos.y + min_size.y));
    // For the 26 high box and 20 high label this gives 3, the top padding.
    const float text_baseline_y = ImFloor((bb.GetHeight() - label_size.y) * 0.5f + 0.99999f);
    // Only the minimum width is reserved, so the stretched line does not widen the window's
    // content.
    ItemSize(min_size, text_baseline_y);
    if (!ItemAdd(bb, 0)) {
        return;
    }
    const float line_y = ImFloor((bb.Min.y + bb.Max.y) * 0.5f + 0.99999f);
    const ImU32 colour = GetColorU32(ImGuiCol_Separator);
    const float spacing = ImMax(GImGui->Style.ItemSpacing.x, 0.0f);
    // Without a visible label the line runs through unbroken.
    if (label_size.x <= 0.0f) {
        window->DrawList->AddLine(ImVec2(bb.Min.x, line_y), ImVec2(bb.Max.x, line_y), colour, thickness);
        return;
    }
    const ImVec2 label_pos(pos.x + padding.x, pos.y + text_baseline_y);
    // The line stops one item spacing short of the label on both sides. With the box at x 0, a
    // spacing of 8 and a label 100 wide, the pieces run from 0 to 12 and from 128 to the right
    // edge.
    if (label_pos.x - spacing > bb.Min.x) {
        window->DrawList->AddLine(ImVec2(bb.Min.x, line_y), ImVec2(label_pos.x - spacing, line_y), colour, thickness);
    }
    if (bb.Max.x > label_pos.x + label_size.x + spacing) {
        window->DrawList->AddLine(ImVec2(label_pos.x + label_size.x + spacing, line_y), ImVec2(bb.Max.x, line_y),
                                  colour, thickness);
    }
    RenderText(label_pos, label, label_end, false);
}

// Refers to the item submitted just before, disabled ones included, and formats the text only
// while that item is hovered.
void SetItemTooltip(const char* fmt, ...) {
    if (!IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        return;
    }
    va_list args;
    va_start(args, fmt);
    SetTooltipV(fmt, args);
    va_end(args);
}

void SetNavCursorVisible(bool visible) {
    // The older ImGui stores the opposite meaning, hence the negation.
    GImGui->NavDisableHighlight = !visible;
}

}  // namespace ImGui

namespace ImGuiCompat {

namespace {

// Ties a key to its slot in io.KeysDown and its name.
struct KeyInfo {
    Key key;
    int index;
    const char* name;
};

// Gamepad buttons get slots above kGamepadKeyBase, in SDL's button order; FeedGamepad fills the
// same slots.
constexpr int Pad(SDL_GameControllerButton button) {
    return kGamepadKeyBase + static_cast<int>(button);
}

// The one table of the named keys: Key's order, io.KeysDown slot, 1.91 name.
constexpr KeyInfo kKeys[] = {
    {Key::F1, SDL_SCANCODE_F1, "F1"},
    {Key::F2, SDL_SCANCODE_F2, "F2"},
    {Key::F3, SDL_SCANCODE_F3, "F3"},
    {Key::F4, SDL_SCANCODE_F4, "F4"},
    {Key::F5, SDL_SCANCODE_F5, "F5"},
    {Key::F6, SDL_SCANCODE_F6, "F6"},
    {Key::F7, SDL_SCANCODE_F7, "F7"},
    {Key::F8, SDL_SCANCODE_F8, "F8"},
    {Key::F9, SDL_SCANCODE_F9, "F9"},
    {Key::F10, SDL_SCANCODE_F10, "F10"},
    {Key::F11, SDL_SCANCODE_F11, "F11"},
    {Key::F12, SDL_SCANCODE_F12, "F12"},
    {Key::Escape, SDL_SCANCODE_ESCAPE, "Escape"},
    {Key::R, SDL_SCANCODE_R, "R"},
    {Key::Comma, SDL_SCANCODE_COMMA, "Comma"},
    {Key::LeftArrow, SDL_SCANCODE_LEFT, "LeftArrow"},
    {Key::RightArrow, SDL_SCANCODE_RIGHT, "RightArrow"},
    {Key::UpArrow, SDL_SCANCODE_UP, "UpArrow"},
    {Key::DownArrow, SDL_SCANCODE_DOWN, "DownArrow"},
    {Key::LeftCtrl, SDL_SCANCODE_LCTRL, "LeftCtrl"},
    {Key::RightCtrl, SDL_SCANCODE_RCTRL, "RightCtrl"},
    {Key::LeftShift, SDL_SCANCODE_LSHIFT, "LeftShift"},
    {Key::RightShift, SDL_SCANCODE_RSHIFT, "RightShift"},
    {Key::LeftAlt, SDL_SCANCODE_LALT, "LeftAlt"},
    {Key::RightAlt, SDL_SCANCODE_RALT, "RightAlt"},
    {Key::LeftSuper, SDL_SCANCODE_LGUI, "LeftSuper"},
    {Key::RightSuper, SDL_SCANCODE_RGUI, "RightSuper"},
    {Key::GamepadBack, Pad(SDL_CONTROLLER_BUTTON_BACK), "GamepadBack"},
    {Key::GamepadStart, Pad(SDL_CONTROLLER_BUTTON_START), "GamepadStart"},
    {Key::GamepadFaceDown, Pad(SDL_CONTROLLER_BUTTON_A), "GamepadFaceDown"},
    {Key::GamepadFaceRight, Pad(SDL_CONTROLLER_BUTTON_B), "GamepadFaceRight"},
    {Key::GamepadFaceLeft, Pad(SDL_CONTROLLER_BUTTON_X), "GamepadFaceLeft"},
    {Key::GamepadFaceUp, Pad(SDL_CONTROLLER_BUTTON_Y), "GamepadFaceUp"},
    {Key::GamepadDpadUp, Pad(SDL_CONTROLLER_BUTTON_DPAD_UP), "GamepadDpadUp"},
    {Key::GamepadDpadDown, Pad(SDL_CONTROLLER_BUTTON_DPAD_DOWN), "GamepadDpadDown"},
    {Key::GamepadDpadLeft, Pad(SDL_CONTROLLER_BUTTON_DPAD_LEFT), "GamepadDpadLeft"},
    {Key::GamepadDpadRight, Pad(SDL_CONTROLLER_BUTTON_DPAD_RIGHT), "GamepadDpadRight"},
    {Key::GamepadL1, Pad(SDL_CONTROLLER_BUTTON_LEFTSHOULDER), "GamepadL1"},
    {Key::GamepadR1, Pad(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER), "GamepadR1"},
};

// Info uses the key's value as the row number, so row i has to describe key i. The check runs at
// compile time, and a row out of place stops the build.
constexpr bool TableFollowsKeyOrder() {
    for (std::size_t i = 0; i < std::size(kKeys); ++i) {
        if (static_cast<std::size_t>(kKeys[i].key) != i) {
            return false;
        }
    }
    return true;
}
static_assert(TableFollowsKeyOrder(), "kKeys must list every Key in declaration order");
// If the ranges overlapped, a gamepad button and a keyboard key would share one slot.
static_assert(SDL_SCANCODE_ENDCALL < kGamepadKeyBase, "gamepad slots must lie above every SDL scancode");

// There is no range check, so the key must be one that has a row in the table.
const KeyInfo& Info(Key key) {
    return kKeys[static_cast<std::size_t>(key)];
}

// Controllers in manual belong to the caller and are not closed here. Those in opened belong to
// this state and must be closed by it.
struct GamepadFeed {
    GamepadMode mode = GamepadMode::AutoFirst;
    std::vector<SDL_GameController*> manual;
    std::vector<SDL_GameController*> opened;  // opened here for the automatic modes
};

// One instance for the whole program, made on first use.
GamepadFeed& Feed() {
    static GamepadFeed feed;
    return feed;
}

std::vector<SDL_GameController*> AutomaticGamepads(bool first_only) {
    GamepadFeed& feed = Feed();
    // Controllers that were unplugged are closed and forgotten first, so their handles are not
    // kept or read again.
    std::erase_if(feed.opened, [](SDL_GameController* pad) {
        if (SDL_GameControllerGetAttached(pad)) {
            return false;
        }
        SDL_GameControllerClose(pad);
        return true;
    });
    std::vector<SDL_GameController*> pads;
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        if (!SDL_IsGameController(index)) {
            continue;
        }
        // Finds a controller that is already open, by this code or elsewhere in the program. Such
        // a handle is used without being added to opened, so it is not closed by mistake.
        SDL_GameController* pad = SDL_GameControllerFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
        if (pad == nullptr) {
            pad = SDL_GameControllerOpen(index);
            if (pad == nullptr) {
                continue;
            }
            feed.opened.push_back(pad);
        }
        pads.push_back(pad);
        // The first controller that could be opened wins; one that fails to open is passed over.
        if (first_only) {
            break;
        }
    }
    return pads;
}

// Several controllers act as one. A button is down if any of them holds it, and each axis takes
// the strongest deflection: 12000 on one and -20000 on another gives -20000.
void Merge(SDL_GameController* pad, GamepadSample& sample) {
    sample.connected = true;
    for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX; ++button) {
        if (SDL_GameControllerGetButton(pad, static_cast<SDL_GameControllerButton>(button)) != 0) {
            sample.buttons[button] = true;
        }
    }
    for (int axis = 0; axis < SDL_CONTROLLER_AXIS_MAX; ++axis) {
        const std::int16_t value = SDL_GameControllerGetAxis(pad, static_cast<SDL_GameControllerAxis>(axis));
        if (std::abs(value) > std::abs(sample.axes[axis])) {
            sample.axes[axis] = value;
        }
    }
}

// Debian's SDL2 backend's reading of a gamepad into navigation inputs.
void MapNavigation(const GamepadSample& sample, float* nav) {
    const auto button = [&](ImGuiNavInput input, SDL_GameControllerButton source) {
        nav[input] = sample.buttons[source] ? 1.0f : 0.0f;
    };
    // Scales the way from rest to full deflection to 0 through 1. For stick left, -20384 gives
    // (-20384 + 8000) / (-32768 + 8000) = 0.5; for stick right the same value comes out negative
    // and is ignored.
    const auto analog = [&](ImGuiNavInput input, SDL_GameControllerAxis source, float rest, float full) {
        float amount = (static_cast<float>(sample.axes[source]) - rest) / (full - rest);
        amount = std::min(amount, 1.0f);
        if (amount > 0.0f && nav[input] < amount) {
            nav[input] = amount;
        }
    };
    constexpr float kDeadZone = 8000.0f;
    button(ImGuiNavInput_Activate, SDL_CONTROLLER_BUTTON_A);
    button(ImGuiNavInput_Cancel, SDL_CONTROLLER_BUTTON_B);
    button(ImGuiNavInput_Menu, SDL_CONTROLLER_BUTTON_X);
    button(ImGuiNavInput_Input, SDL_CONTROLLER_BUTTON_Y);
    button(ImGuiNavInput_DpadLeft, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    button(ImGuiNavInput_DpadRight, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    button(ImGuiNavInput_DpadUp, SDL_CONTROLLER_BUTTON_DPAD_UP);
    button(ImGuiNavInput_DpadDown, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    // Each shoulder button drives two inputs, switching focus and changing the speed of value
    // edits.
    button(ImGuiNavInput_FocusPrev, SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    button(ImGuiNavInput_FocusNext, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    button(ImGuiNavInput_TweakSlow, SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    button(ImGuiNavInput_TweakFast, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    analog(ImGuiNavInput_LStickLeft, SDL_CONTROLLER_AXIS_LEFTX, -kDeadZone, -32768.0f);
    analog(ImGuiNavInput_LStickRight, SDL_CONTROLLER_AXIS_LEFTX, kDeadZone, 32767.0f);
    analog(ImGuiNavInput_LStickUp, SDL_CONTROLLER_AXIS_LEFTY, -kDeadZone, -32767.0f);
    analog(ImGuiNavInput_LStickDown, SDL_CONTROLLER_AXIS_LEFTY, kDeadZone, 32767.0f);
}

}  // namespace

int KeyIndex(Key key) {
    return Info(key).index;
}

const char* KeyName(Key key) {
    return Info(key).name;
}

bool IsKeyDown(Key key) {
    return ImGui::IsKeyDown(KeyIndex(key));
}

bool IsKeyPressed(Key key, bool repeat) {
    return ImGui::IsKeyPressed(KeyIndex(key), repeat);
}

bool IsKeyReleased(Key key) {
    return ImGui::IsKeyReleased(KeyIndex(key));
}

// The modifiers are worked out from both sides after the slot is written, so letting go of left
// Ctrl while right Ctrl is held keeps KeyCtrl set.
void AddKeyEvent(ImGuiIO& io, Key key, bool down) {
    io.KeysDown[KeyIndex(key)] = down;
    const auto either = [&io](Key left, Key right) {
        return io.KeysDown[KeyIndex(left)] || io.KeysDown[KeyIndex(right)];
    };
    io.KeyCtrl = either(Key::LeftCtrl, Key::RightCtrl);
    io.KeyShift = either(Key::LeftShift, Key::RightShift);
    io.KeyAlt = either(Key::LeftAlt, Key::RightAlt);
    io.KeySuper = either(Key::LeftSuper, Key::RightSuper);
}

void AddMousePosEvent(ImGuiIO& io, float x, float y) {
    io.MousePos = ImVec2(x, y);
}

void AddMouseButtonEvent(ImGuiIO& io, int button, bool down) {
    // Buttons ImGui has no slot for are ignored.
    if (button >= 0 && button < IM_ARRAYSIZE(io.MouseDown)) {
        io.MouseDown[button] = down;
    }
}

void AddMouseWheelEvent(ImGuiIO& io, float wheel_x, float wheel_y) {
    // Added up rather than assigned, so several wheel events within one frame all count.
    io.MouseWheelH += wheel_x;
    io.MouseWheel += wheel_y;
}

// The controller pointers are copied, so the caller's array may go away, but the controllers must
// stay open while they are in use. Manual mode with a null or empty array means no gamepad at all.
void SetGamepadMode(GamepadMode mode, SDL_GameController** manual_gamepads, int manual_count) {
    GamepadFeed& feed = Feed();
    feed.mode = mode;
    feed.manual.clear();
    if (mode == GamepadMode::Manual && manual_gamepads != nullptr && manual_count > 0) {
        feed.manual.assign(manual_gamepads, manual_gamepads + manual_count);
    }
}

GamepadMode GetGamepadMode() {
    return Feed().mode;
}

GamepadSample SampleGamepads() {
    GamepadSample sample;
    // Without SDL's controller subsystem the sample stays empty and not connected.
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) {
        return sample;
    }
    const GamepadFeed& feed = Feed();
    std::vector<SDL_GameController*> pads;
    if (feed.mode == GamepadMode::Manual) {
        pads = feed.manual;
    } else {
        pads = AutomaticGamepads(feed.mode == GamepadMode::AutoFirst);
    }
    for (SDL_GameController* pad : pads) {
        // Manual lists come from the caller and may hold null or unplugged controllers.
        if (pad != nullptr && SDL_GameControllerGetAttached(pad)) {
            Merge(pad, sample);
        }
    }
    return sample;
}

void FeedGamepad(const GamepadSample& sample) {
    ImGuiIO& io = ImGui::GetIO();
    // Cleared on every call, so inputs from the last frame do not stick once a button is released
    // or navigation is turned off.
    std::fill(std::begin(io.NavInputs), std::end(io.NavInputs), 0.0f);
    const bool enabled = (io.ConfigFlags & ImGuiConfigFlags_NavEnableGamepad) != 0;
    for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX; ++button) {
        // With gamepad navigation off, every gamepad slot reads as released.
        io.KeysDown[kGamepadKeyBase + button] = enabled && sample.buttons[button];
    }
    // The back end's gamepad flag is left as it was in this case.
    if (!enabled) {
        return;
    }
    if (!sample.connected) {
        io.BackendFlags &= ~ImGuiBackendFlags_HasGamepad;
        return;
    }
    MapNavigation(sample, io.NavInputs);
    io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
}

void FeedGamepads() {
    FeedGamepad(SampleGamepads());
}

// Closes only the controllers opened here, before the assignment drops their handles. Manual ones
// are just forgotten, and the mode returns to AutoFirst.
void ResetGamepadFeed() {
    GamepadFeed& feed = Feed();
    for (SDL_GameController* pad : feed.opened) {
        SDL_GameControllerClose(pad);
    }
    feed = GamepadFeed{};
}

}  // namespace ImGuiCompat
