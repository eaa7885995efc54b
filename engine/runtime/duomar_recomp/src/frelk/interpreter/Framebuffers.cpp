// Scaling a framebuffer that follows the render resolution by the current over the native size.

#include "frelk/interpreter/Framebuffers.h"

#include <algorithm>
#include <cmath>

namespace Frelk {

std::uint32_t EvenNativeExtent(std::uint32_t native) {
    // A native extent below 2 would divide by zero; it scales like 2.
    return 2 * (std::max<std::uint32_t>(native, 2) / 2);
}

std::uint32_t ScaleFramebufferExtent(std::uint32_t current, std::uint32_t native, std::uint32_t requested) {
    const float scaled =
        static_cast<float>(current) / static_cast<float>(EvenNativeExtent(native)) * static_cast<float>(requested);
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(scaled)));
}

}  // namespace Frelk
