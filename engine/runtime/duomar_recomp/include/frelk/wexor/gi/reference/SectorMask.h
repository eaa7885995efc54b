#pragma once
// The quantised form of a section: S equal sectors over [-pi, pi) held as a 256-bit mask, and the centre
// rule that decides which sectors an angular interval covers (a sector is covered when its centre lies in
// the interval), as the gather kernels compute it.
#include <array>
#include <cstdint>
#include <utility>

namespace Frelk::Renderer::DiffuseGi {

inline constexpr std::uint32_t kMaxSectors = 256;

// Sector j is bit j mod 32 of word j / 32.
struct SectorMask {
    std::array<std::uint32_t, 8> Words{};
};

// The sectors [first, end) whose centres lie in [lo, hi); (0, 0) unless lo < hi and S > 0. S above 256 is
// read as 256.
std::pair<std::uint32_t, std::uint32_t> CentreRuleRange(double lo, double hi, std::uint32_t S);
// The same computed in float, as the kernels do.
std::pair<std::uint32_t, std::uint32_t> CentreRuleRangeF32(float lo, float hi, std::uint32_t S);
// Sets sectors [min(first, 256), min(end, 256)).
void SetSectorRange(SectorMask& mask, std::uint32_t first, std::uint32_t end);
// The sectors an interval covers once it is wrapped into [-pi, pi); all of them for 2 pi or more, none for
// an inverted interval or a NaN bound.
SectorMask CoverInterval(double lo, double hi, std::uint32_t S);
std::uint32_t CountSectors(const SectorMask& mask);
// The start of sector j, pi for j >= S (the end of the last sector).
double SectorBoundary(std::uint32_t j, std::uint32_t S);
// The lobe weight (lobe components a, b) of the set sectors below S; S above 256 is read as 256.
double MaskWeight(const SectorMask& mask, std::uint32_t S, double a, double b);

}  // namespace Frelk::Renderer::DiffuseGi
