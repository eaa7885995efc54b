/*
 * Gives the port's device as a controller, or null when it is none.
 */
#include "vuri/controller/controldeck/ControlPort.h"

#include "vuri/controller/controldevice/controller/Controller.h"

namespace Vuri {

std::shared_ptr<Controller> ControlPort::GetConnectedController() const {
    return std::dynamic_pointer_cast<Controller>(mDevice);
}

}  // namespace Vuri
