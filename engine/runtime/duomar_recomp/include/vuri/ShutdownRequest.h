#pragma once
// The process-wide request to shut down: set by whoever decides the run must end, read by the engine
// window (which then reports that it is not running). The crash handler's constructor clears it.
#include <atomic>
#include <cstdint>

namespace Vuri {

struct ShutdownRequest {
    static inline std::atomic<std::uint8_t> sRequested{0};
};

}  // namespace Vuri
