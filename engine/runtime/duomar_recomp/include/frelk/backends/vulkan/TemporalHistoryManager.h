#pragma once
// Decides per view (render target) whether last frame's temporal history may be reused: it may while the
// continuity epoch, the extent and the projection hold and the camera did not jump. One preparation per
// view and frame serial; a second one in the same frame returns the first result. Render thread only.
#include <array>
#include <cstdint>
#include <unordered_map>

#include "frelk/backends/vulkan/SceneViewKey.h"

namespace Frelk::Wexor {

enum class TemporalResetReason : std::uint8_t {
    None = 0,
    NoHistory = 1,
    ContinuityEpochChanged = 2,
    ExtentChanged = 3,
    ProjectionChanged = 4,
    CameraJumped = 5,
    ClipNotInvertible = 6,
};

struct TemporalViewInput {
    SceneViewKey key;
    std::uint64_t frameSerial = 0;
    std::uint64_t continuityEpoch = 0;  // of a well-formed frame temporal sample, else 0
    std::array<std::uint32_t, 2> extent{};
    std::array<float, 16> projection{};
    std::array<float, 16> clip{};  // the camera's world-to-clip
    std::array<float, 3> eye{};
    std::array<float, 3> target{};
    std::array<float, 2> jitter{};  // the camera jitter divided by the extent
};

struct TemporalViewHistory {
    std::array<float, 16> currentClip{};
    std::array<float, 16> previousClip{};
    std::array<float, 16> inverseCurrentClip{};
    std::array<float, 2> currentJitter{};
    std::array<float, 2> previousJitter{};
    std::uint64_t epoch = 0;
    std::uint8_t historyValid = 0;
    std::uint8_t reset = 0;
    TemporalResetReason resetReason = TemporalResetReason::None;
};

class TemporalHistoryManager {
public:
    TemporalViewHistory Prepare(const TemporalViewInput& input);
    // Drops every view's history; the epoch grows.
    void Reset();
    void Invalidate(const SceneViewKey& key);
    std::uint64_t Epoch() const { return epoch_; }

private:
    struct Record {
        TemporalViewInput input;
        TemporalViewHistory result;
    };
    std::uint64_t epoch_ = 0;
    std::unordered_map<SceneViewKey, Record, KeyHash> records_;
};

}  // namespace Frelk::Wexor
