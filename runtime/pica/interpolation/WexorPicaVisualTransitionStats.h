#pragma once

// How two consecutive visual frames relate: the draw counts of the matching between them, which matched
// draws changed and in what respect, how much of the picture the matches cover, the residual motion of
// the draws on the presented screen and the camera cuts among them. A default record is all zero.

#include <cstdint>

namespace WexorNativeGame {

struct WexorPicaVisualTransitionStats {
    std::uint64_t previousDraws = 0;
    std::uint64_t currentDraws = 0;
    std::uint64_t matchedDraws = 0;  // the four match counts together
    std::uint64_t uniqueMatches = 0;
    std::uint64_t groupMatches = 0;
    std::uint64_t structuralMatches = 0;
    std::uint64_t pipelineMatches = 0;
    std::uint64_t changedDraws = 0;
    std::uint64_t instanceVertexChanges = 0;
    std::uint64_t vertexChanges = 0;
    std::uint64_t ambiguousPrevious = 0;
    std::uint64_t ambiguousCurrent = 0;
    std::uint64_t unmatchedPrevious = 0;
    std::uint64_t unmatchedCurrent = 0;
    std::uint64_t sceneDraws = 0;  // matched draws into the presented screen's colour buffer
    double coverage = 0.0;         // matched draws over the larger frame's draw count
    double medianResidual = 0.0;
    double highResidual = 0.0;  // the 90th percentile
    std::uint64_t cameraDraws = 0;
    std::uint64_t cutDraws = 0;
};

// Steady-clock nanoseconds spent in matching, analysis and sampling; callers add to them across frames.
struct WexorPicaVisualInterpolationTiming {
    std::int64_t matchingNanoseconds = 0;
    std::int64_t analysisNanoseconds = 0;
    std::int64_t samplingNanoseconds = 0;
};

}  // namespace WexorNativeGame
