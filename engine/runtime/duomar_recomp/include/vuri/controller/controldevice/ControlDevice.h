#pragma once
// Whatever is plugged into a control port; the controller is the one kind the engine has.
#include <cstdint>

namespace Vuri {

class ControlDevice {
public:
    explicit ControlDevice(uint8_t portIndex) : mPortIndex(portIndex) {}
    virtual ~ControlDevice() = default;

protected:
    uint8_t mPortIndex;
};

}  // namespace Vuri
