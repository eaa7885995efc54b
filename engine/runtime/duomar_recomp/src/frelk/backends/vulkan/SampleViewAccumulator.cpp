/*
 * Finds the value seen most often among the float arrays observed during one frame. A ballot
 * groups nearly equal values and counts votes, and two thin accumulators use it for projection
 * scales and view matrices. Observing a new frame serial discards the votes of the one before, and
 * Resolve answers only for the serial held now.
 */
#include "frelk/backends/vulkan/SampleViewAccumulator.h"

#include <algorithm>
#include <cmath>

namespace Frelk::Wexor {
namespace SampleVoting {
namespace {

template <std::size_t N>
bool Finite(const std::array<float, N>& value) {
    return std::all_of(value.begin(), value.end(), [](float component) { return std::isfinite(component); });
}

template <std::size_t N>
bool Matches(const std::array<float, N>& entry, const std::array<float, N>& value) {
    for (std::size_t i = 0; i < N; ++i) {
        // The tolerance is relative above magnitude 1 and fixed below it: an entry of 50 accepts a
        // difference of 0.005, an entry of 0.2 one of 0.0001.
        const float tolerance = std::max(std::fabs(entry[i]), 1.0f) * 1e-4f;
        if (!(std::fabs(value[i] - entry[i]) <= tolerance)) {
            return false;
        }
    }
    return true;
}

}  // namespace

template <std::size_t N>
void Ballot<N>::Observe(std::uint64_t frameSerial, const Value& value) {
    // A value with NaN or infinity is dropped before the serial is looked at, so it cannot start a
    // new frame.
    if (!Finite(value)) {
        return;
    }
    if (frameSerial != frameSerial_) {
        frameSerial_ = frameSerial;
        count_ = 0;
    }
    for (std::uint32_t i = 0; i < count_; ++i) {
        // The comparison is with the first value of the group, which stays fixed, so slow drift
        // cannot pull an entry along.
        if (Matches(entries_[i].value, value)) {
            ++entries_[i].votes;
            return;
        }
    }
    // Once the table is full, new distinct values are ignored while existing entries still gain
    // votes.
    if (count_ < kMaxEntries) {
        entries_[count_++] = {value, 1};
    }
}

template <std::size_t N>
std::optional<typename Ballot<N>::Value> Ballot<N>::Resolve(std::uint64_t frameSerial) const {
    if (frameSerial != frameSerial_ || count_ == 0) {
        return std::nullopt;
    }
    std::uint32_t best = 0;
    for (std::uint32_t i = 1; i < count_; ++i) {
        // The strict comparison gives a tie to the value seen first.
        if (entries_[i].votes > entries_[best].votes) {
            best = i;
        }
    }
    return entries_[best].value;
}

// The member bodies live in this source file, so each size used elsewhere needs its instantiation
// here.
template class Ballot<2>;
template class Ballot<16>;

}  // namespace SampleVoting

void SampleProjectionAccumulator::Observe(std::uint64_t frameSerial, const SampleProjection& projection) {
    ballot_.Observe(frameSerial, {projection.xScale, projection.yScale});
}

std::optional<SampleProjection> SampleProjectionAccumulator::Resolve(std::uint64_t frameSerial) const {
    const auto value = ballot_.Resolve(frameSerial);
    if (!value) {
        return std::nullopt;
    }
    return SampleProjection{(*value)[0], (*value)[1]};
}

void SampleViewAccumulator::Observe(std::uint64_t frameSerial, const Matrix& view) {
    ballot_.Observe(frameSerial, view);
}

std::optional<SampleViewAccumulator::Matrix> SampleViewAccumulator::Resolve(std::uint64_t frameSerial) const {
    return ballot_.Resolve(frameSerial);
}

}  // namespace Frelk::Wexor
