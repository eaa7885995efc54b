/*
 * Turns a placement matrix into a hash key that ignores tiny differences. QuantisePlacement rounds
 * the elements to a fixed grid, HashPlacement folds the integers into an incoming key, and
 * PlacementKey chains the two.
 */
#include "frelk/wexor/shadows/geometry/VertexGeometryKey.h"

#include <algorithm>
#include <cmath>

namespace Frelk::RendererDuomar::VertexGeometry {

namespace {

constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
// Grid steps per unit: the first three matrix columns keep 1/65536, the translation column 1/64. A
// translation of 1.005 scales to 64.32 and rounds to 64, the same as 1.0.
constexpr double kLinearSteps = 65536.0;
constexpr double kTranslationSteps = 64.0;
// Just below 2^53, so a double still holds every integer in this range exactly, as RoundHalfAway
// needs.
constexpr double kQuantisedLimit = 9e15;

// The integer nearest to v, halves away from zero, for |v| <= 9e15: the truncation is exact there and so is
// the fraction it leaves (a library call per element would dominate the warm caster paths).
std::int64_t RoundHalfAway(double v) {
    const auto whole = static_cast<std::int64_t>(v);
    const double fraction = v - static_cast<double>(whole);
    return whole + (fraction >= 0.5 ? 1 : 0) - (fraction <= -0.5 ? 1 : 0);
}

}  // namespace

// Takes the bytes lowest first by shifting, so the result is the same on any byte order. The order
// of chained calls matters.
std::uint64_t Hash(std::uint64_t seed, std::uint64_t value) {
    for (int byte = 0; byte < 8; ++byte) {
        seed = (seed ^ ((value >> (8 * byte)) & 0xffu)) * kFnvPrime;
    }
    return seed;
}

std::optional<QuantisedPlacement> QuantisePlacement(const Matrix4& matrix, bool rangeChecked) {
    QuantisedPlacement quantised{};
    for (std::size_t i = 0; i < matrix.size(); ++i) {
        double v = double{matrix[i]} * (i < 12 ? kLinearSteps : kTranslationSteps);
        if (!std::isfinite(v) || std::fabs(v) > kQuantisedLimit) {
            if (rangeChecked) {
                return std::nullopt;
            }
            // NaN is handled separately because clamp would pass it through, and converting it to
            // an integer is undefined. Infinities become the limit with their sign.
            v = std::isnan(v) ? 0.0 : std::clamp(v, -kQuantisedLimit, kQuantisedLimit);
        }
        quantised[i] = RoundHalfAway(v);
    }
    return quantised;
}

std::uint64_t HashPlacement(std::uint64_t key, const QuantisedPlacement& quantised) {
    std::uint64_t h = Hash(kGeometryHashBasis, key);
    for (const std::int64_t q : quantised) {
        h = Hash(h, static_cast<std::uint64_t>(q));
    }
    // Zero is kept out of the results by mapping it to 1.
    return h == 0 ? 1 : h;
}

// Empty only when rangeChecked is set and an element is non-finite or beyond the limit; otherwise
// such elements are replaced and a key always results.
std::optional<std::uint64_t> PlacementKey(std::uint64_t key, const Matrix4& matrix, bool rangeChecked) {
    const std::optional<QuantisedPlacement> quantised = QuantisePlacement(matrix, rangeChecked);
    if (!quantised) {
        return std::nullopt;
    }
    return HashPlacement(key, *quantised);
}

}  // namespace Frelk::RendererDuomar::VertexGeometry
