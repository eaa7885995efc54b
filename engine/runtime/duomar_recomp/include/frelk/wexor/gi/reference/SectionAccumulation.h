#pragma once
// Which candidate of a section lights which directions: the first candidate in processing order that
// covers a direction owns it and sends its radiance from there; the directions nobody covers make up the
// open weight. Under the centre rule over sector masks (what the kernels run) or over exact intervals.
#include <cstdint>
#include <utility>
#include <vector>

#include "frelk/wexor/gi/GatherSettings.h"
#include "frelk/wexor/gi/SectorModel.h"
#include "frelk/wexor/gi/reference/SectionCandidates.h"
#include "frelk/wexor/gi/reference/SectionSetup.h"
#include "frelk/wexor/gi/reference/SectorMask.h"

namespace Frelk::Renderer::DiffuseGi {

struct SectionResult {
    Rgb Indirect;  // lobe weight x radiance of the directions each candidate owns, not yet times pi
    double OpenWeight = 0.0;
    SectorMask Mask;                                   // centre rule only
    std::vector<std::int32_t> Owners;                  // per sector the owning candidate, -1 for none; centre rule
    std::vector<std::pair<double, double>> Intervals;  // sorted, disjoint union of the pieces; continuous rule
};

// S = 0 is read as one sector and S above 256 as 256. Candidates keep at most two pieces.
SectionResult AccumulateSection(const SectionSetup& setup, const std::vector<Candidate>& candidates, std::uint32_t S,
                                MaskMode mode);

}  // namespace Frelk::Renderer::DiffuseGi
