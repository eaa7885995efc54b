#pragma once
// The process-wide clock of visual effects (grass sway and the like): seconds added per published frame,
// capped per step so a stall does not jump the animation. Shared by the game side and the render thread;
// every call takes the clock's lock and readers get a copy.
#include <cstdint>
#include <mutex>

namespace Frelk::Wexor {

struct VisualClockSnapshot {
    double totalSeconds = 0.0;
    float lastStep = 0.0f;
    std::uint64_t lastFrameId = 0;
    std::uint64_t resetCount = 0;
    bool paused = false;
    bool published = false;
};

class VisualClock {
public:
    static VisualClock& Instance();

    // Adds min(max(seconds, 0), 0.1) unless paused or not finite; the same frame id again only updates the
    // paused flag, a lower one restarts the total (a counted reset).
    void Publish(double seconds, bool paused, std::uint64_t frameId);
    VisualClockSnapshot Snapshot() const;
    // Zero time, no publication; the reset count grows.
    void Reset();

private:
    mutable std::mutex mutex_;
    double totalSeconds_ = 0.0;
    float lastStep_ = 0.0f;
    std::uint64_t lastFrameId_ = 0;
    std::uint64_t resetCount_ = 0;
    bool paused_ = false;
    bool published_ = false;
    bool hasValue_ = false;
};

}  // namespace Frelk::Wexor
