#pragma once
// The per-section accumulation the reference gathers run, in either precision: the centre rule over a
// sector mask and, in double, the exact rule over a list of covered intervals.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "frelk/wexor/gi/reference/CandidateBuilder.h"
#include "frelk/wexor/gi/reference/SectionGeometry.h"
#include "frelk/wexor/gi/reference/SectorMask.h"

namespace Frelk::Renderer::DiffuseGi {

template <class T>
struct SectionSums {
    T R = 0;
    T G = 0;
    T B = 0;
    T Open = 0;
    std::uint64_t Occupied = 0;  // 0 under the continuous rule
};

// S sectors, read as 256 above that; with S = 0 nothing is covered and nothing is open. The mask and the
// owners (S entries, filled by the caller with -1) are written when given.
template <class T>
SectionSums<T> AccumulateCentre(const SectionT<T>& section, const CandidateT<T>* candidates, std::size_t count,
                                std::uint32_t S, SectorMask* mask, std::int32_t* owners);

// Leaves the final sorted, disjoint union of the pieces in intervals.
SectionSums<double> AccumulateContinuousIntervals(const SectionT<double>& section, const CandidateT<double>* candidates,
                                                  std::size_t count, std::vector<std::pair<double, double>>& intervals);

extern template SectionSums<float> AccumulateCentre<float>(const SectionT<float>&, const CandidateT<float>*,
                                                           std::size_t, std::uint32_t, SectorMask*, std::int32_t*);
extern template SectionSums<double> AccumulateCentre<double>(const SectionT<double>&, const CandidateT<double>*,
                                                             std::size_t, std::uint32_t, SectorMask*, std::int32_t*);

}  // namespace Frelk::Renderer::DiffuseGi
