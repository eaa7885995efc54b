#pragma once

// The c-stick between guest reads: relative (mouse) movement adds up until the game reads it, an
// absolute stick position simply replaces what was held.

#include <cstdint>

namespace DuomarRecomp::Input {

struct AxisInputSample {
    std::int16_t x = 0;
    std::int16_t y = 0;
    bool relative = false;

    friend bool operator==(const AxisInputSample&, const AxisInputSample&) = default;
};

class AxisInputAccumulator {
public:
    // Relative samples add per axis, saturating to the 16-bit range; an absolute sample replaces the value.
    void Observe(const AxisInputSample& sample);
    // The held value; a relative one is cleared by the read (it stays relative), an absolute one is kept.
    AxisInputSample Consume();
    // Back to (0, 0, absolute); the counters are kept.
    void Reset() { held_ = {}; }
    AxisInputSample Peek() const { return held_; }
    std::uint64_t RelativeSamplesObserved() const { return relativeObserved_; }
    std::uint64_t RelativeSamplesConsumed() const { return relativeConsumed_; }

private:
    AxisInputSample held_;
    std::uint64_t relativeObserved_ = 0;
    std::uint64_t relativeConsumed_ = 0;
};

}  // namespace DuomarRecomp::Input
