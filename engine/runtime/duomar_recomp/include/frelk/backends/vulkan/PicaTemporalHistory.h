#pragma once
// The backend's per-draw motion history across host frames. Two operations exist so far:
// PrepareSequence, which sets a published sequence up for motion history and refuses it (false) when one
// of its targets already took part in a presented sequence of the same host frame, counting such refusals
// until the history is emptied; and Track, which the draw path calls for each tracked scene draw. The
// history keeps no entries yet: every sequence is accepted, and every draw tracks with status 6 (no entry
// in the previous frame), so no draw finds its previous vertex uniforms. Render thread only.
#include <array>
#include <cstdint>
#include <vector>

#include "frelk/interfaces/PicaDrawView.h"
#include "frelk/interfaces/PicaRenderTypes.h"

namespace Frelk::RendererDuomar {

// What a draw was drawn with one host frame earlier.
struct PicaTemporalHistoryEntry {
    std::vector<std::uint8_t> vertexUniformBytes;
    std::array<float, 2> jitter{};
};

// Track's status: 0 tracked (the previous entry is returned); 1 to 10 why not.
inline constexpr std::uint8_t kPicaTemporalTracked = 0;
inline constexpr std::uint8_t kPicaTemporalNoPreviousEntry = 6;
inline constexpr std::size_t kPicaTemporalStatusCount = 11;

struct PicaTemporalTrackResult {
    std::uint8_t status = kPicaTemporalNoPreviousEntry;
    const PicaTemporalHistoryEntry* previous = nullptr;  // set for status 0 only
};

struct PicaTemporalHistory {
    std::array<std::uint64_t, kPicaTemporalStatusCount> statusCounts{};
    std::uint64_t duplicateTargetCount = 0;
    std::uint64_t frameIndex = 0;

    bool PrepareSequence(const PicaCompositionSequenceView& sequence, std::uint64_t frame);
    PicaTemporalTrackResult Track(const PicaDrawView& draw, std::uint64_t frame, const PicaFrameTemporalSample& sample,
                                  const std::array<float, 2>& jitter);
};

}  // namespace Frelk::RendererDuomar
