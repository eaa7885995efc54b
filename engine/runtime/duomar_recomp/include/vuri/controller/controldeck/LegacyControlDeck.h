#pragma once
// The game's control deck, installed into the engine context at start-up: four ports, each with the
// game's controller holding the fourteen named pad buttons and any additional bitmasks.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "vuri/controller/controldeck/ControlDeck.h"
#include "vuri/controller/controldeck/OSContPad.h"

namespace DuomarRecomp::Legacy {

class ControlDeck final : public Vuri::ControlDeck {
public:
    ControlDeck();
    explicit ControlDeck(std::vector<uint32_t> additionalBitmasks);
    ControlDeck(std::vector<uint32_t> additionalBitmasks,
                std::shared_ptr<Vuri::ControllerDefaultMappings> controllerDefaultMappings,
                std::unordered_map<uint32_t, std::string> buttonNames);

    // The array of the last write that game input did not block, else null.
    OSContPad* GetPads() const { return mPads; }
    // `pads` is four records in port order.
    void WriteToPad(void* pads) override;
    // Pumps SDL's events and advances the wheel even while game input is blocked; then, unblocked, lets
    // each port's controller merge its sample into its record.
    void WriteToOSContPad(OSContPad* pads);

private:
    OSContPad* mPads = nullptr;
};

}  // namespace DuomarRecomp::Legacy
