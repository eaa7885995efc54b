#pragma once
// The per-pixel sampling sequences of the diffuse GI gather: the stratified rotation lattice (an ordered
// dither inside each tile, carried through every coarse stratum over the frames of a tile, the frame of
// the cycle picking the fine stratum) and the radial jitter, which runs through the same strata in an
// order decorrelated from the rotation. The pass fills its kernel parameters from these; the F32 forms
// are what the kernels compute.
#include <cstdint>
#include <type_traits>

#include "frelk/wexor/gi/GatherSettings.h"

namespace Frelk::Renderer::DiffuseGi {

// The ordered-dither index of pixel (x, y) inside a 2^L x 2^L tile, in [0, 4^L).
std::uint32_t TileOrder(std::uint32_t x, std::uint32_t y, std::uint32_t L);
std::uint32_t StratumCount(const RotationSequence& sequence);
std::uint32_t FrameFlip(const RotationSequence& sequence);
std::uint32_t FrameShift(const RotationSequence& sequence);
std::uint32_t StratumIndex(const RotationSequence& sequence, std::uint32_t x, std::uint32_t y);
// The integer coprime to n nearest to n times the golden-ratio conjugate (1 for n <= 1).
std::uint32_t LatticeMultiplier(std::uint32_t n);
float StratumScaleF32(const RotationSequence& sequence);

namespace detail {
// The value of stratum `index`, (index + 0.5) / StratumCount: divided in double, multiplied by the
// reciprocal in float, as the kernels do.
template <typename T>
T StratumValue(const RotationSequence& sequence, std::uint32_t index) {
    if constexpr (std::is_same_v<T, float>) {
        return (static_cast<float>(index) + 0.5f) * StratumScaleF32(sequence);
    } else {
        return (static_cast<double>(index) + 0.5) / static_cast<double>(StratumCount(sequence));
    }
}
}  // namespace detail

// The rotation of pixel (x, y) in [0, 1). With a tile of one pixel the stratum is the frame of the cycle,
// so one formula serves both forms of the lattice.
template <typename T>
T PixelRotationT(const GatherSettings& settings, std::uint32_t x, std::uint32_t y) {
    if (settings.Sequence.Kind != RotationKind::Stratified) {
        return static_cast<T>(settings.Rotation);
    }
    return detail::StratumValue<T>(settings.Sequence, StratumIndex(settings.Sequence, x, y));
}

// The radial jitter of pixel (x, y) in [0, 1): the strata permuted by a multiplier coprime to their count.
template <typename T>
T PixelRadialJitterT(const GatherSettings& settings, std::uint32_t x, std::uint32_t y) {
    const RotationSequence& sequence = settings.Sequence;
    if (sequence.Kind != RotationKind::Stratified || !settings.SequenceJitter) {
        return static_cast<T>(settings.RadialJitter);
    }
    const std::uint32_t count = StratumCount(sequence);
    const std::uint64_t multiplier = LatticeMultiplier(count);
    const auto j = static_cast<std::uint32_t>((std::uint64_t{StratumIndex(sequence, x, y)} * multiplier) % count);
    return detail::StratumValue<T>(sequence, j);
}

double PixelRotation(const GatherSettings& settings, std::uint32_t x, std::uint32_t y);
float PixelRotationF32(const GatherSettings& settings, std::uint32_t x, std::uint32_t y);
double PixelRadialJitter(const GatherSettings& settings, std::uint32_t x, std::uint32_t y);
float PixelRadialJitterF32(const GatherSettings& settings, std::uint32_t x, std::uint32_t y);

}  // namespace Frelk::Renderer::DiffuseGi
