#pragma once
// The candidate occluders of one section, as the reference gathers see them: each a slab of thickness
// behind a visible surface, seen from the receiver under an angular interval of the section and carrying
// the radiance that surface sends toward the receiver.
#include <cstdint>
#include <vector>

#include "frelk/wexor/gi/GatherInput.h"
#include "frelk/wexor/gi/GatherSettings.h"
#include "frelk/wexor/gi/SectorModel.h"
#include "frelk/wexor/gi/reference/GatherAcceleration.h"
#include "frelk/wexor/gi/reference/PreparedGeometry.h"
#include "frelk/wexor/gi/reference/SectionSetup.h"

namespace Frelk::Renderer::DiffuseGi {

struct Candidate {
    double Lambda = 0.0;  // screen distance from the pixel centre along the side's direction
    int Side = 1;
    int CellX = 0;  // offset of the candidate texel from the pixel
    int CellY = 0;
    std::uint32_t Pieces = 0;  // piece k is [Lo[k], Hi[k]) inside [-pi, pi]
    double Lo[2] = {0.0, 0.0};
    double Hi[2] = {0.0, 0.0};
    Rgb Radiance;
    Vec3 Front;
    Vec3 Back;
    std::uint32_t Level = 0;
    int HierarchyX = 0;
    int HierarchyY = 0;
};

struct SectionCandidates {
    SectionSetup Setup;
    std::vector<Candidate> Candidates;  // in processing order
    GatherCounters Counters;
};

struct ScheduledPosition {
    double Lambda = 0.0;
    int Side = 1;
    int CellX = 0;
    int CellY = 0;
    std::uint32_t Level = 0;
    std::uint32_t RequestedLevel = 0;
    double Spacing = 0.0;  // screen distance to the next position of its side
};

// The candidates of the section at angle phi through pixel (x, y), with the settings as given (their fixed
// radial jitter applies). An invalid section gives no candidates and zero counters.
SectionCandidates BuildSection(const GatherInput& input, const PreparedGeometry& geometry, std::uint32_t x,
                               std::uint32_t y, double phi, const GatherSettings& settings);
// The same with hierarchy levels and caches taking part.
SectionCandidates BuildSection(const GatherInput& input, const PreparedGeometry& geometry, std::uint32_t x,
                               std::uint32_t y, double phi, const GatherSettings& settings,
                               const GatherAcceleration& acceleration);
// Computed in float throughout, over a viewport prepared in float on every call; widened to double.
SectionCandidates BuildSectionF32(const GatherInput& input, std::uint32_t x, std::uint32_t y, float phi,
                                  const GatherSettings& settings);
// The merged positions of both sides, none evaluated; empty for an invalid section.
std::vector<ScheduledPosition> ScheduleSection(const GatherInput& input, const PreparedGeometry& geometry,
                                               std::uint32_t x, std::uint32_t y, double phi,
                                               const GatherSettings& settings, const GatherAcceleration& acceleration);

}  // namespace Frelk::Renderer::DiffuseGi
