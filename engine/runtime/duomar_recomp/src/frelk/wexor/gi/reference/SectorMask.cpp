/*
 * Maps angular intervals to bits of a mask whose sectors divide [-pi, pi) evenly, and integrates
 * the lobe weight over such a mask. A sector belongs to an interval when its centre does, with the
 * lower end included and the upper end excluded, so intervals that merely touch do not share a
 * sector. CoverInterval handles wrapping and passes index ranges from CentreRuleRange to
 * SetSectorRange; MaskWeight goes back from bits to angles through SectorBoundary.
 */
#include "frelk/wexor/gi/reference/SectorMask.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "frelk/wexor/gi/SectorModel.h"

namespace Frelk::Renderer::DiffuseGi {

namespace {

// Clamps before the cast, since converting a negative, NaN or too large value to an unsigned
// integer is undefined.
template <class T>
std::uint32_t ClampIndex(T v, std::uint32_t n) {
    if (!(v > 0)) {
        return 0;
    }
    if (v >= static_cast<T>(n)) {
        return n;
    }
    return static_cast<std::uint32_t>(v);
}

// The centre of sector j is -pi + (j + 0.5) step, so the first centre at or after an angle has
// index ceil((angle + pi) / step - 0.5). With S = 4, the interval from 0 to pi/2 gives ceil(1.5) =
// 2 and ceil(2.5) = 3, hence sector 2 alone. An interval between two centres gives an empty range.
template <class T>
std::pair<std::uint32_t, std::uint32_t> CentreRange(T lo, T hi, std::uint32_t S, T pi, T twoPi) {
    if (!(lo < hi) || S == 0) {
        return {0, 0};
    }
    const std::uint32_t n = std::min(S, kMaxSectors);
    const T step = twoPi / static_cast<T>(n);
    const T half = T(0.5);
    return {ClampIndex(std::ceil((lo + pi) / step - half), n), ClampIndex(std::ceil((hi + pi) / step - half), n)};
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> CentreRuleRange(double lo, double hi, std::uint32_t S) {
    return CentreRange<double>(lo, hi, S, std::numbers::pi, 2.0 * std::numbers::pi);
}

std::pair<std::uint32_t, std::uint32_t> CentreRuleRangeF32(float lo, float hi, std::uint32_t S) {
    return CentreRange<float>(lo, hi, S, 3.1415927f, 6.2831855f);
}

// Sets [first, end) word by word: 30 to 34 sets bits 30 and 31 of word 0 and bits 0 and 1 of word
// 1.
void SetSectorRange(SectorMask& mask, std::uint32_t first, std::uint32_t end) {
    first = std::min(first, kMaxSectors);
    end = std::min(end, kMaxSectors);
    for (std::uint32_t w = first / 32; w < 8 && 32 * w < end; ++w) {
        const std::uint32_t lo = std::max(first, 32 * w) - 32 * w;
        const std::uint32_t hi = std::min(end, 32 * w + 32) - 32 * w;
        if (lo >= hi) {
            continue;
        }
        // Shifting a 32-bit value by 32 is undefined, so a full word is handled apart.
        const std::uint32_t bits = hi - lo == 32 ? 0xFFFFFFFFu : ((1u << (hi - lo)) - 1u) << lo;
        mask.Words[w] |= bits;
    }
}

SectorMask CoverInterval(double lo, double hi, std::uint32_t S) {
    constexpr double pi = std::numbers::pi;
    constexpr double twoPi = 2.0 * std::numbers::pi;
    SectorMask mask;
    const std::uint32_t n = std::min(S, kMaxSectors);
    if (lo < hi && hi - lo < twoPi) {
        // Whole turns are removed so that the lower end falls in [-pi, pi); the upper end may then
        // still lie past pi.
        const double k = std::floor((lo + pi) / twoPi) * twoPi;
        const double l = lo - k;
        const double h = hi - k;
        if (h <= pi) {
            const auto [first, end] = CentreRuleRange(l, h, S);
            SetSectorRange(mask, first, end);
        } else {
            // Wraps past pi: [l, pi) and [-pi, h - 2 pi).
            SetSectorRange(mask, CentreRuleRange(l, pi, S).first, n);
            // With S = 8, the interval from 3 pi/4 to 5 pi/4 sets sector 7 above and sector 0
            // here.
            SetSectorRange(mask, 0, CentreRuleRange(-pi, h - twoPi, S).second);
        }
    } else if (hi - lo >= twoPi && S > 0) {
        SetSectorRange(mask, 0, n);
    }
    return mask;
}

std::uint32_t CountSectors(const SectorMask& mask) {
    std::uint32_t count = 0;
    for (const std::uint32_t word : mask.Words) {
        count += static_cast<std::uint32_t>(std::popcount(word));
    }
    return count;
}

// Index S and beyond return pi exactly, which also keeps S = 0 away from the division.
double SectorBoundary(std::uint32_t j, std::uint32_t S) {
    if (j >= S) {
        return std::numbers::pi;
    }
    return -std::numbers::pi + (2.0 * std::numbers::pi / static_cast<double>(S)) * static_cast<double>(j);
}

// Each run of adjacent set bits becomes one weight evaluation over its joint interval. A run that
// crosses a word border is split there into two.
double MaskWeight(const SectorMask& mask, std::uint32_t S, double a, double b) {
    const std::uint32_t n = std::min(S, kMaxSectors);
    double weight = 0.0;
    for (std::uint32_t w = 0; w < 8 && 32 * w < n; ++w) {
        std::uint32_t bits = mask.Words[w];
        if (n - 32 * w < 32) {
            // Drops bits at or above n, which stand for no sector.
            bits &= (1u << (n - 32 * w)) - 1u;
        }
        while (bits != 0) {
            const auto j0 = static_cast<std::uint32_t>(std::countr_zero(bits));
            const auto run = static_cast<std::uint32_t>(std::countr_one(bits >> j0));
            weight += SectorWeightAnalytic(a, b, SectorBoundary(32 * w + j0, n), SectorBoundary(32 * w + j0 + run, n));
            // Clears the run just counted: bits 0110 have j0 = 1 and run = 2, leaving zero. A run
            // reaching bit 31 is the last in the word, and the test avoids a shift by 32.
            bits = run + j0 >= 32 ? 0u : bits & ~(((1u << run) - 1u) << j0);
        }
    }
    return weight;
}

}  // namespace Frelk::Renderer::DiffuseGi
