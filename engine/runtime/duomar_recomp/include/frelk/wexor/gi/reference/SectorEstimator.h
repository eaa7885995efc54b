#pragma once
// The sector estimate of one receiver over an angular field: each section cut into equal sectors, each
// sector weighted analytically and sampled at its centre, the sections averaged. Reference only.
#include <cstdint>

#include "frelk/wexor/gi/SectorModel.h"
#include "frelk/wexor/gi/reference/AngularField.h"

namespace Frelk::Renderer::DiffuseGi {

struct SectionContribution {
    Rgb radiance;
    double openWeight = 0.0;  // A
    double density = 0.0;     // 1/pi for uniformly spread sections
    std::uint64_t scheduled = 0;
    std::uint64_t valid = 0;
};

struct SectorEstimate {
    Rgb J;
    double A = 0.0;
    double clampedA = 0.0;  // A clamped to [0, 1]
    double confidence = 0.0;
    std::uint64_t sections = 0;
    std::uint64_t scheduled = 0;
    std::uint64_t valid = 0;
};

class SectionAccumulator {
public:
    void Reset();
    void Add(const SectionContribution& contribution);
    SectorEstimate Result() const;

private:
    Rgb radiance_;
    double openWeight_ = 0.0;
    std::uint64_t sections_ = 0;
    std::uint64_t scheduled_ = 0;
    std::uint64_t valid_ = 0;
};

struct SectorEstimatorSettings {
    std::uint32_t sections = 8;
    std::uint32_t sectorsPerSection = 64;
    double rotation = 0.5;
    Rgb sky;
};

SectionContribution EvaluateSection(const AngularField& field, const SectionFrame& frame, const Vec3& normal,
                                    double phi, std::uint32_t sectors, const Rgb& sky);
SectorEstimate EstimateSectors(const AngularField& field, const SectionFrame& frame, const Vec3& normal,
                               const SectorEstimatorSettings& settings);
// The same in single precision: angles, frame, weights and sums in float; the field is sampled with the
// float direction widened to double.
SectorEstimate EstimateSectorsF32(const AngularField& field, const SectionFrame& frame, const Vec3& normal,
                                  const SectorEstimatorSettings& settings);

}  // namespace Frelk::Renderer::DiffuseGi
