#pragma once

// What the native PICA draw path did on the CPU in one frame, for the run summary: the geometry bytes it
// copied for the GPU and which placements it used.

#include <cstdint>

namespace Frelk {

struct WexorVulkanNativePicaCpuTimings {
    std::uint64_t persistentUploadBytes = 0;
    std::uint64_t transientUploadBytes = 0;
    bool persistentPlacementUsed = false;
    bool transientPlacementUsed = false;
};

}  // namespace Frelk
