#pragma once
// The grass-mask line of the sequence preparation: per host frame, how many prepared draws were offered
// to the grass system, how many published a surface and the CPU time it took. A frame's line is written
// when the first prepared draw of a later frame arrives (a frame is over only then), and never for a frame
// without prepared draws. The backend keeps one process-wide instance, fed while the switch is on.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace Frelk {

struct PicaGrassMaskDiagnostics {
    std::uint64_t frame = 0;
    std::size_t preparationDraws = 0;
    std::size_t captured = 0;
    double cpuMilliseconds = 0.0;

    // Counts one prepared draw of `drawFrame`; answers the finished frame's line when this draw starts a
    // new frame and the finished one had draws.
    std::optional<std::string> Count(std::uint64_t drawFrame, bool published, double milliseconds);
};

// KESTROWE_GRASS_MASK_DIAGNOSTICS is set (any value); read once per process.
bool PicaGrassMaskDiagnosticsEnabled();

}  // namespace Frelk
