// Where the system's Metal device comes from. This platform has neither Metal nor its device list, so the
// window never offers the Metal backend; the Apple build replaces this file with one over Metal's device list.

#include "frelk/backends/gfx_metal/MetalDevice.h"

namespace Frelk {

bool Metal_IsSupported() {
    return false;
}

std::unique_ptr<MetalDevice> MakeMetalDevice() {
    return nullptr;
}

}  // namespace Frelk
