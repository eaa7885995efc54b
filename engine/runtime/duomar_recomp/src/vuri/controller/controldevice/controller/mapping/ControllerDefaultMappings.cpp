/*
 * Holds the tables that say which keys, SDL buttons and SDL axes are bound by default to which
 * buttons and stick directions. The constructor passes one table per kind through the setters, and
 * an empty table has a different meaning by kind. The setters for button targets store it as it
 * is, leaving no defaults, whereas those for keyboard and SDL axis to stick directions fall back
 * to built-in bindings.
 */
#include "vuri/controller/controldevice/controller/mapping/ControllerDefaultMappings.h"

namespace Vuri {
namespace {

// The W, A, S and D keys, which drive the left stick when no other keyboard table is given.
constexpr KbScancode kScancodeW = 17;
constexpr KbScancode kScancodeA = 30;
constexpr KbScancode kScancodeS = 31;
constexpr KbScancode kScancodeD = 32;

// Pairs each direction with an axis and the sign of the half that counts, so one physical axis
// serves two opposite directions.
std::vector<std::pair<Direction, std::pair<SDL_GameControllerAxis, int32_t>>> StickAxes(SDL_GameControllerAxis x,
                                                                                        SDL_GameControllerAxis y) {
    // SDL's Y axes point up on their negative side.
    return {
        {Direction::Left, {x, -1}}, {Direction::Right, {x, 1}}, {Direction::Up, {y, -1}}, {Direction::Down, {y, 1}}};
}

}  // namespace

// Six empty tables select the fallbacks: both sticks on SDL axes, the left stick on the keyboard,
// and no button bindings.
ControllerDefaultMappings::ControllerDefaultMappings() : ControllerDefaultMappings({}, {}, {}, {}, {}, {}) {}

ControllerDefaultMappings::ControllerDefaultMappings(KeyboardKeyToButton keyboardKeyToButton,
                                                     KeyboardKeyToAxisDirection keyboardKeyToAxisDirection,
                                                     SDLButtonToButton sdlButtonToButton,
                                                     SDLButtonToAxisDirection sdlButtonToAxisDirection,
                                                     SDLAxisDirectionToButton sdlAxisDirectionToButton,
                                                     SDLAxisDirectionToAxisDirection sdlAxisDirectionToAxisDirection) {
    // Qualified calls: a subclass under construction applies its own defaults from its own constructor.
    ControllerDefaultMappings::SetDefaultKeyboardKeyToButtonMappings(std::move(keyboardKeyToButton));
    ControllerDefaultMappings::SetDefaultKeyboardKeyToAxisDirectionMappings(std::move(keyboardKeyToAxisDirection));
    ControllerDefaultMappings::SetDefaultSDLButtonToButtonMappings(std::move(sdlButtonToButton));
    ControllerDefaultMappings::SetDefaultSDLButtonToAxisDirectionMappings(std::move(sdlButtonToAxisDirection));
    ControllerDefaultMappings::SetDefaultSDLAxisDirectionToButtonMappings(std::move(sdlAxisDirectionToButton));
    ControllerDefaultMappings::SetDefaultSDLAxisDirectionToAxisDirectionMappings(
        std::move(sdlAxisDirectionToAxisDirection));
}

// Replaces the whole table, so an empty argument removes every keyboard button default.
void ControllerDefaultMappings::SetDefaultKeyboardKeyToButtonMappings(KeyboardKeyToButton mappings) {
    mKeyboardKeyToButton = std::move(mappings);
}

// A table that is not empty is taken as a whole: a stick missing from it gets no keyboard default.
// An empty one rewrites the left stick's entry and leaves any other entry as it was.
void ControllerDefaultMappings::SetDefaultKeyboardKeyToAxisDirectionMappings(KeyboardKeyToAxisDirection mappings) {
    if (!mappings.empty()) {
        mKeyboardKeyToAxisDirection = std::move(mappings);
        return;
    }
    // The keyboard keeps no right-stick default, so only the left stick is restored.
    mKeyboardKeyToAxisDirection[StickIndex::LeftStick] = {{Direction::Left, kScancodeA},
                                                          {Direction::Right, kScancodeD},
                                                          {Direction::Up, kScancodeW},
                                                          {Direction::Down, kScancodeS}};
}

void ControllerDefaultMappings::SetDefaultSDLButtonToButtonMappings(SDLButtonToButton mappings) {
    mSDLButtonToButton = std::move(mappings);
}

// An empty argument changes nothing here, as there is no built-in table to return to; during
// construction the table simply stays empty.
void ControllerDefaultMappings::SetDefaultSDLButtonToAxisDirectionMappings(SDLButtonToAxisDirection mappings) {
    if (!mappings.empty()) {
        mSDLButtonToAxisDirection = std::move(mappings);
    }
}

void ControllerDefaultMappings::SetDefaultSDLAxisDirectionToButtonMappings(SDLAxisDirectionToButton mappings) {
    mSDLAxisDirectionToButton = std::move(mappings);
}

// An empty argument restores both sticks to their own SDL axes, whatever was set for them before.
void ControllerDefaultMappings::SetDefaultSDLAxisDirectionToAxisDirectionMappings(
    SDLAxisDirectionToAxisDirection mappings) {
    if (!mappings.empty()) {
        mSDLAxisDirectionToAxisDirection = std::move(mappings);
        return;
    }
    mSDLAxisDirectionToAxisDirection[StickIndex::LeftStick] =
        StickAxes(SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY);
    mSDLAxisDirectionToAxisDirection[StickIndex::RightStick] =
        StickAxes(SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY);
}

}  // namespace Vuri
