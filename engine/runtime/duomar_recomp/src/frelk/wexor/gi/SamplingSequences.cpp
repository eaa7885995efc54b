/*
 * Gives each pixel and frame a stratum number from which section rotations and radial jitter can
 * be spread. A stratum combines a fine part that steps with the frame and a coarse part from the
 * pixel's place in a small tile, which is flipped and shifted from frame to frame. The helpers
 * read the sequence through the same clamps, so a stratum index stays below the stratum count.
 */
#include "frelk/wexor/gi/SamplingSequences.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace Frelk::Renderer::DiffuseGi {

namespace {

std::uint32_t Log2(const RotationSequence& sequence) {
    return std::min(sequence.TileLog2, 3u);
}

std::uint32_t Cycle(const RotationSequence& sequence) {
    return std::clamp(sequence.Cycle, 1u, 64u);
}

std::uint32_t TileArea(std::uint32_t L) {
    return 1u << (2 * L);
}

}  // namespace

// Interleaves the coordinate bits with the lowest ones placed highest, so adjacent pixels land far
// apart in the order. For L = 1, pixels (0,0), (1,1), (1,0) and (0,1) get 0, 1, 2 and 3.
std::uint32_t TileOrder(std::uint32_t x, std::uint32_t y, std::uint32_t L) {
    std::uint32_t index = 0;
    for (std::uint32_t k = 0; k < L; ++k) {
        const std::uint32_t bx = (x >> k) & 1u;
        const std::uint32_t by = (y >> k) & 1u;
        index |= (2 * (bx ^ by) + by) << (2 * (L - 1 - k));
    }
    return index;
}

std::uint32_t StratumCount(const RotationSequence& sequence) {
    return Cycle(sequence) * TileArea(Log2(sequence));
}

std::uint32_t FrameFlip(const RotationSequence& sequence) {
    return sequence.TileLog2 != 0 ? static_cast<std::uint32_t>(sequence.Frame & 1u) : 0u;
}

// Reverses the bits of the frame pair number, so successive pairs jump far across the tile order.
// For L = 2, frame 2 is pair 1 of 8, reversed to 4, giving a shift of 8 out of 16. The result is
// even and so leaves the parity to the flip.
std::uint32_t FrameShift(const RotationSequence& sequence) {
    if (sequence.TileLog2 == 0) {
        return 0;
    }
    const std::uint32_t L = Log2(sequence);
    const std::uint32_t bits = 2 * L - 1;
    const auto h = static_cast<std::uint32_t>((sequence.Frame % TileArea(L)) / 2);
    std::uint32_t reversed = 0;
    for (std::uint32_t i = 0; i < bits; ++i) {
        reversed |= ((h >> i) & 1u) << (bits - 1 - i);
    }
    return reversed * 2;
}

// For cycle 4, L = 1, frame 5 and pixel (1,0): fine is 1, the order 2 flips to 3, the shift is 0,
// and the stratum is 1 + 4 * 3 = 13.
std::uint32_t StratumIndex(const RotationSequence& sequence, std::uint32_t x, std::uint32_t y) {
    const std::uint32_t cycle = Cycle(sequence);
    const auto fine = static_cast<std::uint32_t>(sequence.Frame % cycle);
    if (sequence.TileLog2 == 0) {
        return fine;
    }
    const std::uint32_t L = Log2(sequence);
    // The flip covers both members of an even-odd pair and the shift covers the pairs, so over one
    // tile area of successive frames a pixel takes each coarse value once.
    const std::uint32_t coarse =
        ((TileOrder(x, y, L) ^ static_cast<std::uint32_t>(sequence.Frame & 1u)) + FrameShift(sequence)) % TileArea(L);
    return fine + cycle * coarse;
}

// Finds the number coprime to n that lies closest to n times the golden ratio's fractional part.
// Being coprime, it permutes the residues modulo n when used as a multiplier. For n = 8 the target
// is about 4.94; 4 shares a factor with 8, so the result is 5.
std::uint32_t LatticeMultiplier(std::uint32_t n) {
    if (n <= 1) {
        return 1;
    }
    const double a = static_cast<double>(n) * 0.6180339887498949;
    const auto b = static_cast<std::int64_t>(std::floor(a));
    for (std::int64_t i = 0; i < n; ++i) {
        std::int64_t best = 0;
        double bestDistance = 0.0;
        // The search widens by one on both sides per step, so the first step with a coprime
        // candidate holds the nearest. Equal distances go to the smaller number.
        for (const std::int64_t d : {b - i, b + 1 - i, b + i, b + 1 + i}) {
            if (d <= 0 || d >= n || std::gcd(d, std::int64_t{n}) != 1) {
                continue;
            }
            const double distance = std::fabs(static_cast<double>(d) - a);
            if (best == 0 || distance < bestDistance || (distance == bestDistance && d < best)) {
                best = d;
                bestDistance = distance;
            }
        }
        if (best != 0) {
            return static_cast<std::uint32_t>(best);
        }
    }
    return 1;
}

float StratumScaleF32(const RotationSequence& sequence) {
    return 1.0f / static_cast<float>(StratumCount(sequence));
}

double PixelRotation(const GatherSettings& settings, std::uint32_t x, std::uint32_t y) {
    return PixelRotationT<double>(settings, x, y);
}

// Runs the same template as the double version, so the two differ only in precision.
float PixelRotationF32(const GatherSettings& settings, std::uint32_t x, std::uint32_t y) {
    return PixelRotationT<float>(settings, x, y);
}

double PixelRadialJitter(const GatherSettings& settings, std::uint32_t x, std::uint32_t y) {
    return PixelRadialJitterT<double>(settings, x, y);
}

float PixelRadialJitterF32(const GatherSettings& settings, std::uint32_t x, std::uint32_t y) {
    return PixelRadialJitterT<float>(settings, x, y);
}

}  // namespace Frelk::Renderer::DiffuseGi
