#pragma once
// The engine's control deck: the controller ports, the connected-gamepad manager, the SDL axis
// thresholds, the default mapping tables and the pad buttons' names. The engine window routes key and
// mouse-button events to it, and the GUI's state decides when game input is blocked. The game's deck
// creates the ports and writes the pads.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "vuri/controller/controldeck/ControlPort.h"
#include "vuri/controller/controldevice/controller/mapping/ControllerInputTypes.h"
#include "vuri/controller/physicaldevice/ConnectedPhysicalDeviceManager.h"

namespace Vuri {

class Controller;
class ControllerDefaultMappings;
class GlobalSDLDeviceSettings;

class ControlDeck {
public:
    // Without tables the engine's default tables are used; the bitmasks are for the game's controllers.
    explicit ControlDeck(std::vector<uint32_t> additionalBitmasks = {},
                         std::shared_ptr<ControllerDefaultMappings> controllerDefaultMappings = nullptr,
                         std::unordered_map<uint32_t, std::string> buttonNames = {});
    virtual ~ControlDeck();

    // Every port must hold a controller: ports with stored mappings reload them, and port 0 without
    // any gets the defaults of the keyboard, the mouse and the SDL gamepad.
    void Init(uint8_t* controllerBits);
    // True when a connected controller used the event; every controller sees every event.
    virtual bool ProcessKeyboardEvent(KbEventType eventType, KbScancode scancode);
    virtual bool ProcessMouseButtonEvent(bool isPressed, MouseBtn button);

    bool AllGameInputBlocked();
    bool GamepadGameInputBlocked();
    bool KeyboardGameInputBlocked();
    bool MouseGameInputBlocked();
    void BlockGameInput(int32_t blockerId);
    void UnblockGameInput(int32_t blockerId);

    // Empty for a free port or one beyond the list.
    std::shared_ptr<Controller> GetControllerByPort(uint8_t port);
    std::shared_ptr<ConnectedPhysicalDeviceManager> GetConnectedPhysicalDeviceManager() const {
        return mConnectedPhysicalDeviceManager;
    }
    std::shared_ptr<GlobalSDLDeviceSettings> GetGlobalSDLDeviceSettings() const { return mGlobalSDLDeviceSettings; }
    std::shared_ptr<ControllerDefaultMappings> GetControllerDefaultMappings() const {
        return mControllerDefaultMappings;
    }
    const std::unordered_map<uint32_t, std::string>& GetAllButtonNames() const { return mButtonNames; }
    // The table's name for exactly that mask, else the mask in decimal.
    std::string GetButtonNameForBitmask(uint32_t bitmask);

    virtual void WriteToPad(void* pads) = 0;

protected:
    std::vector<std::shared_ptr<ControlPort>> mPorts;

private:
    uint8_t* mControllerBits = nullptr;
    std::unordered_map<int32_t, bool> mGameInputBlockers;
    std::shared_ptr<ConnectedPhysicalDeviceManager> mConnectedPhysicalDeviceManager;
    std::shared_ptr<GlobalSDLDeviceSettings> mGlobalSDLDeviceSettings;
    std::shared_ptr<ControllerDefaultMappings> mControllerDefaultMappings;
    std::unordered_map<uint32_t, std::string> mButtonNames;
};

}  // namespace Vuri
