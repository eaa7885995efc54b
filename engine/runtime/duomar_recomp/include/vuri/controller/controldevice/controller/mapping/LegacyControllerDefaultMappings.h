#pragma once
// The game's default bindings of its pad buttons to keys, SDL buttons and SDL axis halves. An empty
// table given to a setter stands for the game's own table; the stick tables stay the engine's.
#include "vuri/controller/controldevice/controller/mapping/ControllerDefaultMappings.h"

namespace DuomarRecomp::Legacy {

class ControllerDefaultMappings final : public Vuri::ControllerDefaultMappings {
public:
    ControllerDefaultMappings();
    ControllerDefaultMappings(KeyboardKeyToButton keyboardKeyToButton,
                              KeyboardKeyToAxisDirection keyboardKeyToAxisDirection,
                              SDLButtonToButton sdlButtonToButton, SDLButtonToAxisDirection sdlButtonToAxisDirection,
                              SDLAxisDirectionToButton sdlAxisDirectionToButton,
                              SDLAxisDirectionToAxisDirection sdlAxisDirectionToAxisDirection);

    void SetDefaultKeyboardKeyToButtonMappings(KeyboardKeyToButton mappings) override;
    void SetDefaultSDLButtonToButtonMappings(SDLButtonToButton mappings) override;
    void SetDefaultSDLAxisDirectionToButtonMappings(SDLAxisDirectionToButton mappings) override;
};

}  // namespace DuomarRecomp::Legacy
