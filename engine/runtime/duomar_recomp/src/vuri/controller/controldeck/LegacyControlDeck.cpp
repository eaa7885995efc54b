/*
 * Builds a deck of four ports, each with its own controller, and fills the game's pad array from
 * them. The shorter constructors delegate to the last one, which turns named and additional
 * bitmasks into buttons. Each pad write first brings SDL's events and the mouse wheel up to date.
 */
#include "vuri/controller/controldeck/LegacyControlDeck.h"

#include <SDL.h>

#include "vuri/controller/controldevice/controller/LegacyController.h"
#include "vuri/controller/controldevice/controller/mapping/LegacyControllerDefaultMappings.h"
#include "vuri/controller/controldevice/controller/mapping/mouse/WheelHandler.h"

namespace DuomarRecomp::Legacy {

namespace {

constexpr uint8_t kPortCount = 4;

std::unordered_map<uint32_t, std::string> PadButtonNames() {
    return {
        {0x8000, "A"},     {0x4000, "B"},     {0x2000, "Z"},      {0x1000, "Start"},  {0x0800, "DUp"},
        {0x0400, "DDown"}, {0x0200, "DLeft"}, {0x0100, "DRight"}, {0x0020, "L"},      {0x0010, "R"},
        {0x0008, "CUp"},   {0x0004, "CDown"}, {0x0002, "CLeft"},  {0x0001, "CRight"},
    };
}

}  // namespace

ControlDeck::ControlDeck() : ControlDeck(std::vector<uint32_t>{}) {}

ControlDeck::ControlDeck(std::vector<uint32_t> additionalBitmasks)
    : ControlDeck(std::move(additionalBitmasks), std::make_shared<ControllerDefaultMappings>(), PadButtonNames()) {}

// The base gets a copy of the names, not a move, because the body still reads them to collect the
// bitmasks.
ControlDeck::ControlDeck(std::vector<uint32_t> additionalBitmasks,
                         std::shared_ptr<Vuri::ControllerDefaultMappings> controllerDefaultMappings,
                         std::unordered_map<uint32_t, std::string> buttonNames)
    : Vuri::ControlDeck(additionalBitmasks, std::move(controllerDefaultMappings), buttonNames) {
    std::vector<uint32_t> bitmasks;
    for (const auto& [bitmask, name] : buttonNames) {
        bitmasks.push_back(bitmask);
    }
    // A mask found in both lists still gives one button, since the controller keys its buttons by
    // mask.
    bitmasks.insert(bitmasks.end(), additionalBitmasks.begin(), additionalBitmasks.end());
    for (uint8_t port = 0; port < kPortCount; port++) {
        mPorts.push_back(std::make_shared<Vuri::ControlPort>(port, std::make_shared<Controller>(port, bitmasks)));
    }
}

void ControlDeck::WriteToPad(void* pads) {
    WriteToOSContPad(static_cast<OSContPad*>(pads));
}

void ControlDeck::WriteToOSContPad(OSContPad* pads) {
    // Done before the block test, so events and wheel movement do not pile up while input is
    // blocked.
    SDL_PumpEvents();
    Vuri::WheelHandler::GetInstance()->Update();
    // A blocked call leaves the pads exactly as the caller passed them.
    if (AllGameInputBlocked()) {
        return;
    }
    mPads = pads;
    for (size_t i = 0; i < mPorts.size(); i++) {
        const auto controller = mPorts[i]->GetConnectedController();
        if (controller != nullptr) {
            // A non-null array needs an entry for each port, four here. With null the controllers
            // are still called, each with a null pad.
            controller->ReadToPad(pads != nullptr ? &pads[i] : nullptr);
        }
    }
}

}  // namespace DuomarRecomp::Legacy
