#pragma once
// What the mapping factories share: refusing a damaged record, the deck's default tables, and the scan
// of a port's gamepads for the input held at the moment a binding is asked for.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <SDL_gamecontroller.h>

#include "vuri/controller/controldevice/controller/mapping/ControllerInputTypes.h"
#include "vuri/controller/controldevice/controller/mapping/MappingRecord.h"

namespace Vuri {

class ControllerDefaultMappings;

// Clears the variable named by the record key itself (not its fields) and saves, so the id stops
// naming a record; the fields stay for whoever wants to look at them.
void RejectMappingRecord(MappingRecordKind kind, const std::string& id);

// A direction the wheel turns in (left, right, up, down). A capture only ever stores one of these;
// anything else is a damaged record, and a wheel mapping of direction none would hold its button or
// stick in every poll without any motion.
bool IsWheelTurnDirection(int32_t direction);
// -1 or 1: the half of an SDL axis a mapping reads.
inline bool IsAxisHalf(int32_t axisDirection) {
    return axisDirection == -1 || axisDirection == 1;
}

// The deck's tables; null without a context or a deck.
std::shared_ptr<ControllerDefaultMappings> DeckDefaultMappings();

struct HeldGamepadInput {
    bool isButton = false;
    int button = -1;
    int axis = -1;
    // -1 or 1 for an axis.
    int axisDirection = 0;
};

// Which gamepads a scan considers; null considers all.
using GamepadCapability = bool (*)(SDL_GameController* gamepad);

// Visits the port's gamepads in the manager's order. A pressed button (0 to 20, lowest first) ends the
// search at once; otherwise a gamepad after the one that gave an axis ends it with that axis; otherwise
// the lowest axis (0 to 5) beyond 0.7 of full range becomes the result and the search goes on, so a
// button on a later gamepad still wins over an earlier axis.
std::optional<HeldGamepadInput> FindHeldGamepadInput(uint8_t portIndex, GamepadCapability capability = nullptr);

}  // namespace Vuri
