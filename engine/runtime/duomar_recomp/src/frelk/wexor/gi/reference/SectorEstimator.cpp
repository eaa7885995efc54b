/*
 * Estimates the radiance arriving at a surface and its openness by cutting the directions around
 * the view vector into planes, the sections, and each plane into equal angular sectors. The field
 * is sampled once at the centre of each sector with positive weight, and that weight is the
 * analytic one for the sector's full width. EstimateSectors does this in double, passing the
 * result of EvaluateSection to a SectionAccumulator for each section. EstimateSectorsF32 repeats
 * the same sums inline in float, so a change to the rule in one path has to be made in the other
 * as well.
 */
#include "frelk/wexor/gi/reference/SectorEstimator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Frelk::Renderer::DiffuseGi {

namespace {

// The float twin of the section frame and of the vector operations the estimate needs.
struct FloatVec {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

float FloatDot(const FloatVec& a, const FloatVec& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

FloatVec FloatCross(const FloatVec& a, const FloatVec& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A zero or NaN length yields the zero vector instead of a division by zero.
FloatVec FloatNormalize(const FloatVec& a) {
    const float squared = FloatDot(a, a);
    if (!(squared > 0.0f)) {
        return {};
    }
    const float inverse = 1.0f / std::sqrt(squared);
    return {a.x * inverse, a.y * inverse, a.z * inverse};
}

FloatVec Combine(const FloatVec& a, float s, const FloatVec& b, float t) {
    return {a.x * s + b.x * t, a.y * s + b.y * t, a.z * s + b.z * t};
}

FloatVec ToFloat(const Vec3& v) {
    return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

}  // namespace

void SectionAccumulator::Reset() {
    *this = SectionAccumulator{};
}

// Dividing by the density makes the later mean an estimate of the integral over phi, so the
// density must not be zero. The sample counts are plain totals and are not divided.
void SectionAccumulator::Add(const SectionContribution& contribution) {
    radiance_.r += contribution.radiance.r / contribution.density;
    radiance_.g += contribution.radiance.g / contribution.density;
    radiance_.b += contribution.radiance.b / contribution.density;
    openWeight_ += contribution.openWeight / contribution.density;
    ++sections_;
    scheduled_ += contribution.scheduled;
    valid_ += contribution.valid;
}

// Leaves the accumulator unchanged, so it can be called between additions.
SectorEstimate SectionAccumulator::Result() const {
    SectorEstimate estimate;
    estimate.sections = sections_;
    estimate.scheduled = scheduled_;
    estimate.valid = valid_;
    // Without sections there is nothing to divide by; the estimate keeps its defaults apart from
    // the counts.
    if (sections_ == 0) {
        return estimate;
    }
    const auto count = static_cast<double>(sections_);
    estimate.J = {radiance_.r / count, radiance_.g / count, radiance_.b / count};
    estimate.A = openWeight_ / count;
    estimate.clampedA = std::clamp(estimate.A, 0.0, 1.0);
    // Share of the sampled sectors that counted as valid: 10 scheduled with 2 of kind 2 gives 0.8.
    // It is a ratio of counts, not of weights.
    estimate.confidence = scheduled_ == 0 ? 0.0 : static_cast<double>(valid_) / static_cast<double>(scheduled_);
    return estimate;
}

// With zero sectors the contribution is empty but still carries a density, so adding it to an
// accumulator is well defined and counts as one more section in the mean.
SectionContribution EvaluateSection(const AngularField& field, const SectionFrame& frame, const Vec3& normal,
                                    double phi, std::uint32_t sectors, const Rgb& sky) {
    constexpr double kPi = std::numbers::pi;
    SectionContribution contribution;
    // Uniform density over the half turn of phi. A half turn is enough because the sectors run
    // from -pi to pi and so cover both sides of v.
    contribution.density = 1.0 / kPi;
    if (sectors == 0) {
        return contribution;
    }
    const Vec3 t = frame.Tangent(phi);
    const double a = Dot(normal, frame.v);
    const double b = Dot(normal, t);
    const double step = 2.0 * kPi / static_cast<double>(sectors);
    for (std::uint32_t j = 0; j < sectors; ++j) {
        const double lo = -kPi + static_cast<double>(j) * step;
        // The last sector ends exactly at pi rather than at a rounded sum. With 4 sectors the
        // edges are -pi, -pi/2, 0, pi/2 and pi, and the first centre is -3 pi/4.
        const double hi = j + 1 == sectors ? kPi : -kPi + static_cast<double>(j + 1) * step;
        const double w = SectorWeightAnalytic(a, b, lo, hi);
        // Sectors without weight are neither sampled nor counted, so they do not affect the
        // confidence.
        if (!(w > 0.0)) {
            continue;
        }
        const double psi = 0.5 * (lo + hi);
        // The angle is measured from v towards t, the same convention in which a and b were
        // formed.
        const FieldSample sample = field.Sample(Add(Scale(frame.v, std::cos(psi)), Scale(t, std::sin(psi))));
        ++contribution.scheduled;
        // Kind 2 lowers the confidence only; below it is still treated as open and receives the
        // sky.
        if (sample.kind != 2) {
            ++contribution.valid;
        }
        const Rgb& seen = sample.kind == 0 ? sample.radiance : sky;
        contribution.radiance.r += w * seen.r;
        contribution.radiance.g += w * seen.g;
        contribution.radiance.b += w * seen.b;
        if (sample.kind != 0) {
            contribution.openWeight += w;
        }
    }
    return contribution;
}

SectorEstimate EstimateSectors(const AngularField& field, const SectionFrame& frame, const Vec3& normal,
                               const SectorEstimatorSettings& settings) {
    SectionAccumulator accumulator;
    // Spreads the planes evenly over half a turn: 4 sections with rotation 0.5 give pi/8, 3 pi/8,
    // 5 pi/8 and 7 pi/8. Zero sections skip the loop, and with it the division.
    for (std::uint32_t i = 0; i < settings.sections; ++i) {
        const double phi =
            (settings.rotation + static_cast<double>(i)) * std::numbers::pi / static_cast<double>(settings.sections);
        accumulator.Add(EvaluateSection(field, frame, normal, phi, settings.sectorsPerSection, settings.sky));
    }
    return accumulator.Result();
}

// Unlike the double path, this one normalises the view vector and takes its own tangents from it;
// of the given frame only v is read. The normal is narrowed but not normalised.
SectorEstimate EstimateSectorsF32(const AngularField& field, const SectionFrame& frame, const Vec3& normal,
                                  const SectorEstimatorSettings& settings) {
    constexpr float kPi = std::numbers::pi_v<float>;
    // The frame rebuilt in float from the view vector, as the kernels build it.
    const FloatVec v = FloatNormalize(ToFloat(frame.v));
    const FloatVec reference = std::fabs(v.x) < 0.9f ? FloatVec{1.0f, 0.0f, 0.0f} : FloatVec{0.0f, 1.0f, 0.0f};
    const FloatVec e1 = FloatNormalize(FloatCross(reference, v));
    const FloatVec e2 = FloatCross(v, e1);
    const FloatVec n = ToFloat(normal);
    const FloatVec sky = {static_cast<float>(settings.sky.r), static_cast<float>(settings.sky.g),
                          static_cast<float>(settings.sky.b)};
    const std::uint32_t sectors = settings.sectorsPerSection;
    FloatVec radianceSum;
    float openSum = 0.0f;
    std::uint64_t scheduled = 0;
    std::uint64_t valid = 0;
    for (std::uint32_t i = 0; i < settings.sections; ++i) {
        const float phi = (static_cast<float>(settings.rotation) + static_cast<float>(i)) * kPi /
                          static_cast<float>(settings.sections);
        const FloatVec t = Combine(e1, std::cos(phi), e2, std::sin(phi));
        const float a = FloatDot(n, v);
        const float b = FloatDot(n, t);
        const float step = 2.0f * kPi / static_cast<float>(sectors);
        FloatVec radiance;
        float open = 0.0f;
        for (std::uint32_t j = 0; j < sectors; ++j) {
            const float lo = -kPi + static_cast<float>(j) * step;
            const float hi = j + 1 == sectors ? kPi : -kPi + static_cast<float>(j + 1) * step;
            const float w = SectorWeightAnalyticF32(a, b, lo, hi);
            if (!(w > 0.0f)) {
                continue;
            }
            const float psi = 0.5f * (lo + hi);
            const FloatVec d = Combine(v, std::cos(psi), t, std::sin(psi));
            // The field is queried through the same interface as in the double path; its radiance
            // is narrowed to float only afterwards.
            const FieldSample sample = field.Sample({d.x, d.y, d.z});
            ++scheduled;
            if (sample.kind != 2) {
                ++valid;
            }
            const FloatVec seen = sample.kind == 0 ? FloatVec{static_cast<float>(sample.radiance.r),
                                                              static_cast<float>(sample.radiance.g),
                                                              static_cast<float>(sample.radiance.b)}
                                                   : sky;
            // Adds w * seen to the running sum.
            radiance = Combine(radiance, 1.0f, seen, w);
            if (sample.kind != 0) {
                open += w;
            }
        }
        // Density 1/pi: each section's sums are multiplied by pi.
        radianceSum = Combine(radianceSum, 1.0f, radiance, kPi);
        openSum += open * kPi;
    }
    SectorEstimate estimate;
    estimate.sections = settings.sections;
    estimate.scheduled = scheduled;
    estimate.valid = valid;
    // The counts are set before this return, so they are reported for zero sections too.
    if (settings.sections == 0) {
        return estimate;
    }
    const auto count = static_cast<float>(settings.sections);
    estimate.J = {radianceSum.x / count, radianceSum.y / count, radianceSum.z / count};
    estimate.A = openSum / count;
    estimate.clampedA = std::clamp(estimate.A, 0.0, 1.0);
    estimate.confidence = scheduled == 0 ? 0.0 : static_cast<double>(valid) / static_cast<double>(scheduled);
    return estimate;
}

}  // namespace Frelk::Renderer::DiffuseGi
