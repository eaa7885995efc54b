#pragma once
// The game's control deck, installed into the engine context at start-up. It maps no input yet: it
// answers every event as unused and leaves the gamepads to the device manager.
#include "vuri/controller/controldeck/ControlDeck.h"

namespace DuomarRecomp::Legacy {

class ControlDeck final : public Vuri::ControlDeck {
public:
    // No ports yet, so there is no pad to write.
    void WriteToPad(void* /*pads*/) override {}
};

}  // namespace DuomarRecomp::Legacy
