#pragma once
// Scheduling and evaluating the candidate positions of one section, in either precision.
#include <cstdint>
#include <utility>
#include <vector>

#include "frelk/wexor/gi/GatherSettings.h"
#include "frelk/wexor/gi/reference/SectionCandidates.h"
#include "frelk/wexor/gi/reference/SectionGeometry.h"

namespace Frelk::Renderer::DiffuseGi {

template <class T>
struct Position {
    T Lambda = 0;
    int Side = 1;
    int Cx = 0;
    int Cy = 0;
    std::uint32_t Level = 0;
    int Hx = 0;
    int Hy = 0;
    std::uint32_t RequestedLevel = 0;
    T Spacing = 0;
};

template <class T>
struct CandidateT {
    T Lambda = 0;
    int Side = 1;
    int CellX = 0;
    int CellY = 0;
    std::uint32_t Pieces = 0;
    T Lo[2] = {0, 0};
    T Hi[2] = {0, 0};
    Vec3Of<T> Radiance;
    Vec3Of<T> Front;
    Vec3Of<T> Back;
    std::uint32_t Level = 0;
    int HierarchyX = 0;
    int HierarchyY = 0;
};

// Reused per worker; every use clears the lists it fills.
template <class T>
struct Scratch {
    std::vector<Position<T>> Plus;
    std::vector<Position<T>> Minus;
    std::vector<Position<T>> Merged;
    std::vector<CandidateT<T>> Candidates;
    std::vector<std::pair<double, double>> Intervals;  // the exact rule's covered intervals (double only)
};

// Hierarchy levels take part: the view's acceleration has a hierarchy, the schedule is radial and a cache
// or the footprint is on.
template <class T>
bool HasLevels(const View<T>& view, const GatherSettings& settings);
template <class T>
void EnumerateSide(const View<T>& view, const SectionT<T>& section, int side, const GatherSettings& settings,
                   std::vector<Position<T>>& out, GatherCounters& counters);
template <class T>
void EnumerateRadialM4(const View<T>& view, const SectionT<T>& section, std::uint32_t x, std::uint32_t y, int side,
                       const GatherSettings& settings, std::vector<Position<T>>& out, GatherCounters& counters);
// Both sides enumerated as the settings and the view's acceleration choose, merged into scratch.Merged.
template <class T>
void ScheduleBothSides(const View<T>& view, const SectionT<T>& section, std::uint32_t x, std::uint32_t y,
                       const GatherSettings& settings, Scratch<T>& scratch, GatherCounters& counters);
template <class T>
void BuildCandidates(const View<T>& view, const SectionT<T>& section, std::uint32_t x, std::uint32_t y,
                     const GatherSettings& settings, Scratch<T>& scratch, GatherCounters& counters);
template <class T>
bool HiddenM8T(const SectionT<T>& section, const Vec3Of<T>& point, const Vec3Of<T>& nq, const Vec3Of<T>& sq,
               const GatherSettings& settings);
template <class T>
bool OwnSmoothSurfaceT(const SectionT<T>& section, const Vec3Of<T>& d, T length, const Vec3Of<T>& nq,
                       const Vec3Of<T>& sq, const GatherSettings& settings);

}  // namespace Frelk::Renderer::DiffuseGi
