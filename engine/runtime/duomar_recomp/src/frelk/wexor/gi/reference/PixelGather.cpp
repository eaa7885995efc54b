/*
 * Estimates the indirect light and visibility of one pixel by averaging several angular sections
 * through it. For each section an angle is chosen, uniformly or from a guide table, then the
 * section is set up, its candidates are built into the shared scratch, and they are summed under
 * the sector or interval rule. Dividing by the density of the chosen angle keeps guided and
 * uniform sections on the same scale. The scratch is overwritten by each section, so its sums are
 * taken before the next one is built. The double entry points at the end wrap the same template
 * that is also instantiated for float.
 */
#include "frelk/wexor/gi/reference/PixelGather.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "frelk/wexor/gi/GuideTable.h"
#include "frelk/wexor/gi/NoiseMask.h"
#include "frelk/wexor/gi/SamplingSequences.h"
#include "frelk/wexor/gi/reference/GatherT.h"
#include "frelk/wexor/gi/reference/SectionSums.h"

namespace Frelk::Renderer::DiffuseGi {

namespace {

// Marks a record whose angle belongs to no guide bin, because no table was supplied.
constexpr std::uint32_t kNoBin = 0xFFFFFFFFu;

template <class T>
constexpr T Pi() {
    if constexpr (std::is_same_v<T, float>) {
        return 3.1415927f;
    } else {
        return 3.14159265358979323846;
    }
}

void ResetRecords(GuideSample* records, std::uint32_t sections) {
    // Null means that the caller wants no records.
    if (records != nullptr) {
        std::fill(records, records + sections, GuideSample{});
    }
}

// The per-pixel values a blue-noise mask gives: the rank at (px, py) of slice Frame mod depth, centred
// and scaled into [0, 1).
template <class T>
struct NoiseReader {
    // Null means no usable mask, and the settings' own rotation and jitter stay in force.
    const NoiseMask* Mask = nullptr;
    std::uint64_t Slice = 0;

    // A mask without ranks for every texel is not read (it would index past them).
    static NoiseReader For(const View<T>& view, const GatherSettings& settings) {
        NoiseReader reader;
        const GatherAcceleration* acceleration = view.Acceleration;
        if (settings.Sequence.Kind != RotationKind::BlueNoise || acceleration == nullptr ||
            acceleration->Noise == nullptr) {
            return reader;
        }
        const NoiseMask& mask = *acceleration->Noise;
        const std::uint64_t texels = std::uint64_t{mask.Width} * mask.Height * mask.Depth;
        // The zero test also protects the modulo by Depth below and the wraps by Width and Height
        // in Value.
        if (texels == 0 || mask.Ranks.size() < texels) {
            return reader;
        }
        reader.Mask = &mask;
        reader.Slice = settings.Sequence.Frame % mask.Depth;
        return reader;
    }

    T Value(std::uint32_t px, std::uint32_t py) const {
        const std::uint32_t w = Mask->Width, h = Mask->Height;
        // The mask tiles over the screen by wrapping both coordinates. Slice is 64 bits wide,
        // which carries the whole index computation in 64 bits.
        const std::uint32_t rank = Mask->Ranks[(Slice * h + py % h) * w + px % w];
        const double texels = static_cast<double>(w) * h * Mask->Depth;
        if constexpr (std::is_same_v<T, float>) {
            // As the kernels do: times the reciprocal, rounded once to float.
            return (static_cast<float>(rank) + 0.5f) * static_cast<float>(1.0 / texels);
        } else {
            // The half centres each rank in its step: with 16 texels, rank 0 gives 0.03125 and
            // rank 15 gives 0.96875.
            return (static_cast<double>(rank) + 0.5) / texels;
        }
    }
};

template <class T>
struct SectionAngle {
    T Phi = 0;
    T Density = 0;
    std::uint32_t Bin = kNoBin;
};

// The angle of a guided section drawn from the region's CDF at u.
template <class T>
SectionAngle<T> GuidedAngle(const GuideTable& guide, std::uint64_t region, T u) {
    const std::uint32_t bins = guide.Bins;
    // A region owns bins + 1 CDF entries but only bins densities, hence the two different strides.
    const double* cdf = guide.Cdf.data() + region * (bins + 1);
    const double* density = guide.Densities.data() + region * bins;
    std::uint32_t b = 0;
    // The search stops at the last bin even if u reaches the final CDF entry, so b + 1 stays a
    // valid index.
    while (b + 1 < bins && !(u < static_cast<T>(cdf[b + 1]))) {
        ++b;
    }
    const T lo = static_cast<T>(cdf[b]);
    const T hi = static_cast<T>(cdf[b + 1]);
    // Places the angle linearly inside the bin. With four bins, CDF 0, 0.1, 0.4, 0.8, 1 and u =
    // 0.6, b is 2, the fraction is 0.5 and the angle is 2.5 * pi / 4.
    const T fraction = std::clamp((u - lo) / (hi - lo), T(0), T(1));
    return {(static_cast<T>(b) + fraction) * Pi<T>() / static_cast<T>(bins), static_cast<T>(density[b]), b};
}

std::uint32_t RegionShift(std::uint32_t v, std::uint32_t log2) {
    // Shifting a 32-bit value by 32 or more is undefined in C++; a region that large puts every
    // pixel in region 0.
    return log2 >= 32 ? 0u : v >> log2;
}

// One section's sums under the settings' rule; the float gather always takes the centre rule.
template <class T>
SectionSums<T> Accumulate(const SectionT<T>& section, const GatherSettings& settings, Scratch<T>& scratch) {
    if constexpr (std::is_same_v<T, double>) {
        if (settings.Mask == MaskMode::ContinuousIntervals) {
            return AccumulateContinuousIntervals(section, scratch.Candidates.data(), scratch.Candidates.size(),
                                                 scratch.Intervals);
        }
    }
    return AccumulateCentre<T>(section, scratch.Candidates.data(), scratch.Candidates.size(),
                               std::min(settings.Sectors, kMaxSectors), nullptr, nullptr);
}

}  // namespace

template <class T>
PixelGather GatherPixelT(const View<T>& view, std::uint32_t x, std::uint32_t y, const GatherSettings& settings,
                         Scratch<T>& scratch, GuideSample* records) {
    const std::uint32_t sections = settings.Sections;
    // Done before any early return, so a skipped pixel leaves default records and not those of an
    // earlier pixel.
    ResetRecords(records, sections);
    const std::uint64_t pixel = std::uint64_t{y} * view.Width + x;
    const std::uint8_t c = view.Classes[pixel];
    // Only classes 1 and 2 carry geometry. A zero normal means none could be found for the pixel,
    // and no section can be set up on it.
    if ((c != 1 && c != 2) || GeometryMath::IsZero(view.Normals[pixel])) {
        return {};
    }

    T rotation = PixelRotationT<T>(settings, x, y);
    // The copy exists to carry this pixel's radial jitter into BuildCandidates; the caller's
    // settings stay unchanged.
    GatherSettings local = settings;
    local.RadialJitter = static_cast<double>(PixelRadialJitterT<T>(settings, x, y));
    const NoiseReader<T> noise = NoiseReader<T>::For(view, settings);
    if (noise.Mask != nullptr) {
        rotation = noise.Value(x, y);
        // Reads the same slice half a mask away, so that jitter and rotation come from different
        // texels; Value wraps the shifted coordinates.
        local.RadialJitter = static_cast<double>(noise.Value(x + noise.Mask->Width / 2, y + noise.Mask->Height / 2));
    }

    const GuideTable* guide = view.Acceleration != nullptr ? view.Acceleration->Guide : nullptr;
    // A table may be present with guiding off. Angles are then uniform, but records are still
    // written with the bin each angle falls in.
    const bool guiding = settings.Guiding && guide != nullptr;
    // Row-major region index: with RegionSizeLog2 3 and RegionsAcross 10, pixel (20, 9) lies in
    // region 2 + 10 * 1 = 12.
    const std::uint64_t region = guide == nullptr
                                     ? 0
                                     : RegionShift(x, guide->RegionSizeLog2) +
                                           std::uint64_t{guide->RegionsAcross} * RegionShift(y, guide->RegionSizeLog2);
    GuideSample* written = guide != nullptr ? records : nullptr;

    const T count = static_cast<T>(sections);
    const T radius = static_cast<T>(settings.Radius);
    PixelGather result;
    T jr = 0, jg = 0, jb = 0, visibility = 0;
    std::uint64_t occupied = 0;
    GatherCounters counters;
    const auto abandon = [&] {
        ResetRecords(records, sections);
        return PixelGather{};
    };
    for (std::uint32_t s = 0; s < sections; ++s) {
        // One stratum per section, all shifted by the same rotation: with four sections and
        // rotation 0.25, section 2 has o = 2.25 and a uniform angle of 0.5625 pi.
        const T o = rotation + static_cast<T>(s);
        const T uniform = Pi<T>() * o / count;
        SectionAngle<T> angle{uniform, T(1) / Pi<T>(), kNoBin};
        T weight = Pi<T>();
        if (guiding) {
            angle = GuidedAngle<T>(*guide, region, o / count);
            // The reciprocal density compensates for bins that are drawn more often; the uniform
            // weight pi is the same rule at density 1 / pi.
            weight = T(1) / angle.Density;
        } else if (guide != nullptr) {
            const T bin = std::floor(angle.Phi * static_cast<T>(guide->Bins) / Pi<T>());
            // Clamped at both ends because rounding at an angle near pi could otherwise give an
            // index equal to Bins.
            angle.Bin = std::min(static_cast<std::uint32_t>(std::max(bin, T(0))), guide->Bins - 1);
        }

        const SectionT<T> section = SetupT<T>(view, x, y, angle.Phi, radius, settings.ShadingNormals);
        if (!section.Valid) {
            // One invalid section discards the whole pixel, including records already written, so
            // callers do not see a partial average.
            return abandon();
        }
        BuildCandidates<T>(view, section, x, y, local, scratch, counters);
        const SectionSums<T> sums = Accumulate<T>(section, settings, scratch);

        T part = weight * sums.Open;
        if (guiding && !settings.GuidedVisibility) {
            // Visibility from a uniform section at the unguided angle; its events count as well.
            const SectionT<T> open = SetupT<T>(view, x, y, uniform, radius, settings.ShadingNormals);
            if (!open.Valid) {
                return abandon();
            }
            BuildCandidates<T>(view, open, x, y, local, scratch, counters);
            part = Pi<T>() * Accumulate<T>(open, settings, scratch).Open;
        }
        // Counts sectors of the lighting section alone, even when a separate visibility section
        // was built.
        occupied += sums.Occupied;
        jr += weight * sums.R;
        jg += weight * sums.G;
        jb += weight * sums.B;
        visibility += part;
        if (written != nullptr) {
            const T luminance = T(0.2126) * sums.R + T(0.7152) * sums.G + T(0.0722) * sums.B;
            // The luminance is stored before weighting, next to the density it was drawn with.
            written[s] = {static_cast<double>(luminance), static_cast<double>(angle.Density),
                          static_cast<double>(angle.Phi), angle.Bin};
        }
    }

    result.Valid = true;
    result.Indirect = {static_cast<double>(jr / count), static_cast<double>(jg / count),
                       static_cast<double>(jb / count)};
    // The weighted mean can leave [0, 1], so the raw value is kept beside the clamped one.
    const T a = visibility / count;
    result.Visibility = static_cast<double>(a);
    result.VisibilityClamped = a < 0 ? 0.0 : a > 1 ? 1.0 : static_cast<double>(a);
    result.OccupiedSectors = occupied;
    result.Counters = counters;
    // The share of scheduled samples that were valid: 48 of 64 gives 0.75, and none scheduled
    // gives 0 instead of a division by zero.
    result.Confidence = counters.Scheduled == 0
                            ? 0.0
                            : static_cast<double>(static_cast<T>(counters.Valid) / static_cast<T>(counters.Scheduled));
    return result;
}

template PixelGather GatherPixelT<float>(const View<float>&, std::uint32_t, std::uint32_t, const GatherSettings&,
                                         Scratch<float>&, GuideSample*);
template PixelGather GatherPixelT<double>(const View<double>&, std::uint32_t, std::uint32_t, const GatherSettings&,
                                          Scratch<double>&, GuideSample*);

PixelGather GatherPixel(const GatherInput& input, const PreparedGeometry& geometry, std::uint32_t x, std::uint32_t y,
                        const GatherSettings& settings) {
    Scratch<double> scratch;
    return GatherPixelT<double>(MakeView(input, geometry), x, y, settings, scratch, nullptr);
}

PixelGather GatherPixel(const GatherInput& input, const PreparedGeometry& geometry, std::uint32_t x, std::uint32_t y,
                        const GatherSettings& settings, const GatherAcceleration& acceleration) {
    Scratch<double> scratch;
    GuideSample* records = nullptr;
    if (acceleration.Records != nullptr) {
        // Sized before the pointer is taken, because GatherPixelT writes by section index and does
        // not grow the vector.
        acceleration.Records->assign(settings.Sections, GuideSample{});
        records = acceleration.Records->data();
    }
    return GatherPixelT<double>(MakeView(input, geometry, &acceleration), x, y, settings, scratch, records);
}

}  // namespace Frelk::Renderer::DiffuseGi
