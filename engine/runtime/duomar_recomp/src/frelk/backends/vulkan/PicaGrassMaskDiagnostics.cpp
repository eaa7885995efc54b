// The grass-mask line of the sequence preparation.
#include "frelk/backends/vulkan/PicaGrassMaskDiagnostics.h"

#include <cstdio>
#include <cstdlib>

namespace Frelk {

// The line of a frame comes out with the first draw counted for a different frame, so the last
// frame gets none unless another follows.
std::optional<std::string> PicaGrassMaskDiagnostics::Count(std::uint64_t drawFrame, bool published,
                                                           double milliseconds) {
    std::optional<std::string> line;
    if (drawFrame != frame) {
        // False on the very first call, when there is no earlier frame to report.
        if (preparationDraws != 0) {
            char text[160];
            std::snprintf(text, sizeof(text),
                          "KESTROWE_GRASS_MASK frame=%llu preparation_draws=%zu captured=%zu cpu_ms=%.3f\n",
                          static_cast<unsigned long long>(frame), preparationDraws, captured, cpuMilliseconds);
            line = text;
        }
        *this = PicaGrassMaskDiagnostics{};
        frame = drawFrame;
    }
    ++preparationDraws;
    captured += published ? 1 : 0;
    cpuMilliseconds += milliseconds;
    return line;
}

bool PicaGrassMaskDiagnosticsEnabled() {
    // The environment is read once, at the first call; the variable counts even when its value is
    // empty.
    static const bool enabled = std::getenv("KESTROWE_GRASS_MASK_DIAGNOSTICS") != nullptr;
    return enabled;
}

}  // namespace Frelk
