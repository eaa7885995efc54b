#pragma once
// The votes of one render target's draws on the frame's camera: each perspective draw observes its view
// matrix and projection scales, and the value most draws agreed on is the frame's. Up to four distinct
// values per frame serial; values within max(|entry|, 1) × 1e-4 per component count as the same. Render
// thread only.
#include <array>
#include <cstdint>
#include <optional>

#include "frelk/wexor/scene/PicaProjectionDecoding.h"

namespace Frelk::Wexor {

namespace SampleVoting {

inline constexpr std::uint32_t kMaxEntries = 4;

// The shared vote of both accumulators over a value of N floats.
template <std::size_t N>
class Ballot {
public:
    using Value = std::array<float, N>;
    void Observe(std::uint64_t frameSerial, const Value& value);
    std::optional<Value> Resolve(std::uint64_t frameSerial) const;
    std::uint32_t Distinct(std::uint64_t frameSerial) const { return frameSerial == frameSerial_ ? count_ : 0; }

private:
    struct Entry {
        Value value{};
        std::uint32_t votes = 0;
    };
    std::uint64_t frameSerial_ = 0;
    std::array<Entry, kMaxEntries> entries_{};
    std::uint32_t count_ = 0;
};

}  // namespace SampleVoting

class SampleProjectionAccumulator {
public:
    // Ignored when a scale is not finite; a new serial restarts the vote.
    void Observe(std::uint64_t frameSerial, const SampleProjection& projection);
    // The projection with the most votes in that serial (the earliest on a tie); nothing for another serial.
    std::optional<SampleProjection> Resolve(std::uint64_t frameSerial) const;

private:
    SampleVoting::Ballot<2> ballot_;
};

class SampleViewAccumulator {
public:
    using Matrix = std::array<float, 16>;  // column-major
    void Observe(std::uint64_t frameSerial, const Matrix& view);
    std::optional<Matrix> Resolve(std::uint64_t frameSerial) const;
    // The distinct views observed in that serial; 0 for another.
    std::uint32_t DistinctViews(std::uint64_t frameSerial) const { return ballot_.Distinct(frameSerial); }

private:
    SampleVoting::Ballot<16> ballot_;
};

}  // namespace Frelk::Wexor
