/*
 * Keeps six default tables, split by source (keyboard key, SDL button, SDL axis half) and by
 * target (button or stick direction). Button tables are keyed by bitmask and stick tables by
 * stick, each entry listing the inputs bound to that target. The setters are virtual so that a
 * subclass can substitute its own defaults, while the getters hand out whatever is stored.
 */
#pragma once
// The tables the mapping factories read when a controller gets its default mappings. This class
// holds the engine's stick defaults; the game's subclass adds its button tables.
#include <cstdint>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include <SDL_gamecontroller.h>

#include "vuri/controller/controldevice/controller/mapping/ControllerInputTypes.h"

namespace Vuri {

class ControllerDefaultMappings {
public:
    using KeyboardKeyToButton = std::unordered_map<uint32_t, std::set<KbScancode>>;
    using KeyboardKeyToAxisDirection = std::unordered_map<StickIndex, std::vector<std::pair<Direction, KbScancode>>>;
    using SDLButtonToButton = std::unordered_map<uint32_t, std::set<SDL_GameControllerButton>>;
    using SDLButtonToAxisDirection =
        std::unordered_map<StickIndex, std::vector<std::pair<Direction, SDL_GameControllerButton>>>;
    // The second member is the axis direction: -1 negative, +1 positive.
    using SDLAxisDirectionToButton =
        std::unordered_map<uint32_t, std::vector<std::pair<SDL_GameControllerAxis, int32_t>>>;
    using SDLAxisDirectionToAxisDirection =
        std::unordered_map<StickIndex, std::vector<std::pair<Direction, std::pair<SDL_GameControllerAxis, int32_t>>>>;

    // While a base constructor runs, a virtual setter call reaches this class's version and not an
    // override, so a subclass has to apply its own tables from its own constructor.
    ControllerDefaultMappings();
    ControllerDefaultMappings(KeyboardKeyToButton keyboardKeyToButton,
                              KeyboardKeyToAxisDirection keyboardKeyToAxisDirection,
                              SDLButtonToButton sdlButtonToButton, SDLButtonToAxisDirection sdlButtonToAxisDirection,
                              SDLAxisDirectionToButton sdlAxisDirectionToButton,
                              SDLAxisDirectionToAxisDirection sdlAxisDirectionToAxisDirection);
    virtual ~ControllerDefaultMappings() = default;

    // An empty argument empties the button tables, restores the built-in stick lists of the two
    // axis-direction tables, and leaves the SDL-button-to-stick table as it was.
    virtual void SetDefaultKeyboardKeyToButtonMappings(KeyboardKeyToButton mappings);
    virtual void SetDefaultKeyboardKeyToAxisDirectionMappings(KeyboardKeyToAxisDirection mappings);
    virtual void SetDefaultSDLButtonToButtonMappings(SDLButtonToButton mappings);
    virtual void SetDefaultSDLButtonToAxisDirectionMappings(SDLButtonToAxisDirection mappings);
    virtual void SetDefaultSDLAxisDirectionToButtonMappings(SDLAxisDirectionToButton mappings);
    // An entry pairing Direction::Left with {SDL_CONTROLLER_AXIS_LEFTX, -1} binds the negative
    // half of that axis to the left; the opposite half needs an entry of its own with +1.
    virtual void SetDefaultSDLAxisDirectionToAxisDirectionMappings(SDLAxisDirectionToAxisDirection mappings);

    // Returns a copy, as the other getters do: editing it leaves the table unchanged, and
    // iterators from two separate calls belong to different containers, so keep the result in a
    // variable before looping.
    KeyboardKeyToButton GetDefaultKeyboardKeyToButtonMappings() const { return mKeyboardKeyToButton; }
    KeyboardKeyToAxisDirection GetDefaultKeyboardKeyToAxisDirectionMappings() const {
        return mKeyboardKeyToAxisDirection;
    }
    SDLButtonToButton GetDefaultSDLButtonToButtonMappings() const { return mSDLButtonToButton; }
    SDLButtonToAxisDirection GetDefaultSDLButtonToAxisDirectionMappings() const { return mSDLButtonToAxisDirection; }
    SDLAxisDirectionToButton GetDefaultSDLAxisDirectionToButtonMappings() const { return mSDLAxisDirectionToButton; }
    SDLAxisDirectionToAxisDirection GetDefaultSDLAxisDirectionToAxisDirectionMappings() const {
        return mSDLAxisDirectionToAxisDirection;
    }

private:
    // The set lets one bitmask have several keys while dropping duplicates.
    KeyboardKeyToButton mKeyboardKeyToButton;
    // A vector of pairs keeps the listed order and lets one direction appear several times, each
    // with a different key.
    KeyboardKeyToAxisDirection mKeyboardKeyToAxisDirection;
    SDLButtonToButton mSDLButtonToButton;
    SDLButtonToAxisDirection mSDLButtonToAxisDirection;
    SDLAxisDirectionToButton mSDLAxisDirectionToButton;
    SDLAxisDirectionToAxisDirection mSDLAxisDirectionToAxisDirection;
};

}  // namespace Vuri
