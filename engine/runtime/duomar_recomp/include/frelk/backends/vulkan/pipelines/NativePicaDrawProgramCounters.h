#pragma once
// The renderer's running counts of how native PICA draws got their programs and pipelines, for the
// statistics: programs prepared in the background, vertex programs reused from a draw's built-in
// artifacts, and which pipeline each draw was drawn with (its own, an uber stand-in, or its own after a
// wait). Render thread only, except the reused-vertex count, which is raised atomically.
#include <array>
#include <atomic>
#include <cstdint>

#include "frelk/backends/vulkan/shaders/NativePicaShaderProgram.h"

namespace Frelk {

struct NativePicaDrawProgramCounters {
    std::uint64_t queuedPreparations = 0;
    std::atomic<std::uint64_t> reusedVertexModules{0};

    std::uint64_t exactPipelines = 0;
    std::uint64_t uberPipelines = 0;
    // Uber draws by the effect decisions they carried: bits 0, 1, 6 and 12 of the decision word.
    std::array<std::uint64_t, 4> uberDecisions{};
    std::array<std::uint64_t, kNativePicaUberUnavailableCount> uberRefusals{};
    std::uint64_t blockingFallbacks = 0;
    double blockingWaitMsSum = 0.0;
    double blockingWaitMsMax = 0.0;
    double uberCreationMsSum = 0.0;
    double uberCreationMsMax = 0.0;
};

}  // namespace Frelk
