/*
 * Supplies the game's own default button bindings on top of the engine's stick bindings. Its three
 * setters swap an empty table for the game's and pass the result to the engine's setter, which
 * does the storing. Construction therefore runs in two steps: the engine's constructor fills every
 * table, then the three button tables are set again through the setters here.
 */
#include "vuri/controller/controldevice/controller/mapping/LegacyControllerDefaultMappings.h"

namespace DuomarRecomp::Legacy {

namespace {

// Keys by their scan code; the arrows are extended keys (256 plus the code).
Vuri::ControllerDefaultMappings::KeyboardKeyToButton GameKeyboardKeyToButton() {
    // Each entry maps a button bit to its keys. The arrows are 256 plus 72, 80, 75 and 77, giving
    // 328, 336, 331 and 333. None of the codes is one of the engine's left-stick keys 17, 30, 31
    // and 32, so with both defaults no key does two jobs.
    return {
        {0x8000, {45}}, {0x4000, {46}},  {0x0020, {18}},  {0x0010, {19}},  {0x2000, {44}},
        {0x1000, {57}}, {0x0008, {328}}, {0x0004, {336}}, {0x0002, {331}}, {0x0001, {333}},
        {0x0800, {20}}, {0x0400, {34}},  {0x0200, {33}},  {0x0100, {35}},
    };
}

// Covers eight of the fourteen bits in the keyboard table; the other six come from axes in the
// next table, and no bit appears in both.
Vuri::ControllerDefaultMappings::SDLButtonToButton GameSDLButtonToButton() {
    return {
        {0x8000, {SDL_CONTROLLER_BUTTON_A}},
        {0x4000, {SDL_CONTROLLER_BUTTON_B}},
        {0x0020, {SDL_CONTROLLER_BUTTON_LEFTSHOULDER}},
        {0x1000, {SDL_CONTROLLER_BUTTON_START}},
        {0x0800, {SDL_CONTROLLER_BUTTON_DPAD_UP}},
        {0x0400, {SDL_CONTROLLER_BUTTON_DPAD_DOWN}},
        {0x0200, {SDL_CONTROLLER_BUTTON_DPAD_LEFT}},
        {0x0100, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT}},
    };
}

// Triggers are axes in SDL and rest at 0, so only their positive half is bound. The right stick
// presses the same four bits as the arrow keys, up being the negative half of Y. The engine's
// defaults bind that stick to the right stick's directions as well, so it feeds both.
Vuri::ControllerDefaultMappings::SDLAxisDirectionToButton GameSDLAxisDirectionToButton() {
    return {
        {0x0010, {{SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1}}}, {0x2000, {{SDL_CONTROLLER_AXIS_TRIGGERLEFT, 1}}},
        {0x0008, {{SDL_CONTROLLER_AXIS_RIGHTY, -1}}},      {0x0004, {{SDL_CONTROLLER_AXIS_RIGHTY, 1}}},
        {0x0002, {{SDL_CONTROLLER_AXIS_RIGHTX, -1}}},      {0x0001, {{SDL_CONTROLLER_AXIS_RIGHTX, 1}}},
    };
}

}  // namespace

ControllerDefaultMappings::ControllerDefaultMappings() : ControllerDefaultMappings({}, {}, {}, {}, {}, {}) {}

// The three button tables go to the engine by copy, because they are needed again in the body; the
// stick tables are moved, as nothing here uses them afterwards.
ControllerDefaultMappings::ControllerDefaultMappings(KeyboardKeyToButton keyboardKeyToButton,
                                                     KeyboardKeyToAxisDirection keyboardKeyToAxisDirection,
                                                     SDLButtonToButton sdlButtonToButton,
                                                     SDLButtonToAxisDirection sdlButtonToAxisDirection,
                                                     SDLAxisDirectionToButton sdlAxisDirectionToButton,
                                                     SDLAxisDirectionToAxisDirection sdlAxisDirectionToAxisDirection)
    : Vuri::ControllerDefaultMappings(keyboardKeyToButton, std::move(keyboardKeyToAxisDirection), sdlButtonToButton,
                                      std::move(sdlButtonToAxisDirection), sdlAxisDirectionToButton,
                                      std::move(sdlAxisDirectionToAxisDirection)) {
    // The engine's constructor ran its own setters; the game's three apply now.
    SetDefaultKeyboardKeyToButtonMappings(std::move(keyboardKeyToButton));
    SetDefaultSDLButtonToButtonMappings(std::move(sdlButtonToButton));
    SetDefaultSDLAxisDirectionToButtonMappings(std::move(sdlAxisDirectionToButton));
}

// Because empty selects the game's table, this setter cannot be used to remove all keyboard button
// defaults; the same holds for the two below.
void ControllerDefaultMappings::SetDefaultKeyboardKeyToButtonMappings(KeyboardKeyToButton mappings) {
    Vuri::ControllerDefaultMappings::SetDefaultKeyboardKeyToButtonMappings(mappings.empty() ? GameKeyboardKeyToButton()
                                                                                            : std::move(mappings));
}

void ControllerDefaultMappings::SetDefaultSDLButtonToButtonMappings(SDLButtonToButton mappings) {
    Vuri::ControllerDefaultMappings::SetDefaultSDLButtonToButtonMappings(mappings.empty() ? GameSDLButtonToButton()
                                                                                          : std::move(mappings));
}

void ControllerDefaultMappings::SetDefaultSDLAxisDirectionToButtonMappings(SDLAxisDirectionToButton mappings) {
    Vuri::ControllerDefaultMappings::SetDefaultSDLAxisDirectionToButtonMappings(
        mappings.empty() ? GameSDLAxisDirectionToButton() : std::move(mappings));
}

}  // namespace DuomarRecomp::Legacy
