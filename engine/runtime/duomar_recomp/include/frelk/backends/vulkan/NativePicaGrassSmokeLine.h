#pragma once
// The interactive grass smoke line: while grass diagnostics or automatic grass rules are on, the grass
// telemetry is written to standard error for the first three calls, then on a status change, every 15
// frames, or every 5 frames while placements are still missing from the cache or the CPU time exceeds
// 16 ms. The throttle state lives for the process; the decision and the text are pure.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "frelk/wexor/grass/telemetry/GrassRenderTelemetry.h"

namespace Frelk {

struct NativePicaGrassSmokeState {
    std::uint32_t reports = 0;
    std::uint64_t lastFrame = 0;
    Wexor::GrassRenderStatus lastStatus = Wexor::GrassRenderStatus::Disabled;
};

// The "WEXOR grass smoke: ..." line (newline-ended) when one is due, after which the state records it.
std::optional<std::string> NativePicaGrassSmokeLine(NativePicaGrassSmokeState& state,
                                                    const Wexor::GrassRenderTelemetrySnapshot& snapshot,
                                                    bool cameraValid, std::string_view unavailableReason);

}  // namespace Frelk
