#pragma once
// One controller port and the device plugged into it, if any.
#include <cstdint>
#include <memory>

#include "vuri/controller/controldevice/ControlDevice.h"

namespace Vuri {

class Controller;

class ControlPort {
public:
    explicit ControlPort(uint8_t portIndex) : mPortIndex(portIndex) {}
    ControlPort(uint8_t portIndex, std::shared_ptr<ControlDevice> device)
        : mPortIndex(portIndex), mDevice(std::move(device)) {}

    void Connect(std::shared_ptr<ControlDevice> device) { mDevice = std::move(device); }
    void Disconnect() { mDevice.reset(); }
    std::shared_ptr<ControlDevice> GetConnectedDevice() const { return mDevice; }
    // Empty when the port is free or holds another kind of device.
    std::shared_ptr<Controller> GetConnectedController() const;

private:
    uint8_t mPortIndex;
    std::shared_ptr<ControlDevice> mDevice;
};

}  // namespace Vuri
