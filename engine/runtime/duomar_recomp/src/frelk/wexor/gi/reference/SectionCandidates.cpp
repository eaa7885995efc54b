/*
 * Computes, for one pixel and one angle phi, either the section's candidates or the positions
 * scheduled for it. Each entry point obtains a view, sets up the section, gives up early when that
 * is invalid, and otherwise lets the shared builder fill a local scratch whose contents are copied
 * into the returned value. The BuildSection overloads differ only in whether an acceleration
 * structure is attached to the view. The float path does its work in single precision and widens
 * at the end.
 */
#include "frelk/wexor/gi/reference/SectionCandidates.h"

#include "frelk/wexor/gi/reference/CandidateBuilder.h"

namespace Frelk::Renderer::DiffuseGi {

namespace {

// Float to double conversion is exact, so the candidates of a float run keep their single
// precision values and can be compared directly with those of a double run.
template <class T>
Candidate Widen(const CandidateT<T>& c) {
    Candidate out;
    out.Lambda = c.Lambda;
    out.Side = c.Side;
    out.CellX = c.CellX;
    out.CellY = c.CellY;
    out.Pieces = c.Pieces;
    for (int k = 0; k < 2; ++k) {
        out.Lo[k] = c.Lo[k];
        out.Hi[k] = c.Hi[k];
    }
    out.Radiance = {c.Radiance.x, c.Radiance.y, c.Radiance.z};
    out.Front = {c.Front.x, c.Front.y, c.Front.z};
    out.Back = {c.Back.x, c.Back.y, c.Back.z};
    out.Level = c.Level;
    out.HierarchyX = c.HierarchyX;
    out.HierarchyY = c.HierarchyY;
    return out;
}

// The setup is stored before the validity test, so a caller that gets no candidates can still tell
// from Setup.Valid whether the section was rejected or simply found nothing.
template <class T>
SectionCandidates Build(const View<T>& view, std::uint32_t x, std::uint32_t y, T phi, const GatherSettings& settings) {
    SectionCandidates result;
    const SectionT<T> section = SetupT<T>(view, x, y, phi, static_cast<T>(settings.Radius), settings.ShadingNormals);
    result.Setup = ToSetup(section);
    if (!section.Valid) {
        return result;
    }
    Scratch<T> scratch;
    BuildCandidates<T>(view, section, x, y, settings, scratch, result.Counters);
    result.Candidates.reserve(scratch.Candidates.size());
    for (const CandidateT<T>& c : scratch.Candidates) {
        result.Candidates.push_back(Widen(c));
    }
    return result;
}

}  // namespace

SectionCandidates BuildSection(const GatherInput& input, const PreparedGeometry& geometry, std::uint32_t x,
                               std::uint32_t y, double phi, const GatherSettings& settings) {
    return Build<double>(MakeView(input, geometry), x, y, phi, settings);
}

SectionCandidates BuildSection(const GatherInput& input, const PreparedGeometry& geometry, std::uint32_t x,
                               std::uint32_t y, double phi, const GatherSettings& settings,
                               const GatherAcceleration& acceleration) {
    return Build<double>(MakeView(input, geometry, &acceleration), x, y, phi, settings);
}

SectionCandidates BuildSectionF32(const GatherInput& input, std::uint32_t x, std::uint32_t y, float phi,
                                  const GatherSettings& settings) {
    View<float> view;
    // Nothing here reads data, but holding it in a local keeps what PrepareT returned alive until
    // Build has finished with the view.
    const GeometryData<float> data = PrepareT<float>(input, view);
    return Build<float>(view, x, y, phi, settings);
}

// Stops after scheduling, so no candidates are built. The order of the result is that of
// scratch.Merged, and an invalid section gives an empty list.
std::vector<ScheduledPosition> ScheduleSection(const GatherInput& input, const PreparedGeometry& geometry,
                                               std::uint32_t x, std::uint32_t y, double phi,
                                               const GatherSettings& settings, const GatherAcceleration& acceleration) {
    std::vector<ScheduledPosition> positions;
    const View<double> view = MakeView(input, geometry, &acceleration);
    const SectionT<double> section = SetupT<double>(view, x, y, phi, settings.Radius, settings.ShadingNormals);
    if (!section.Valid) {
        return positions;
    }
    Scratch<double> scratch;
    GatherCounters discarded;
    ScheduleBothSides<double>(view, section, x, y, settings, scratch, discarded);
    positions.reserve(scratch.Merged.size());
    for (const Position<double>& p : scratch.Merged) {
        positions.push_back({p.Lambda, p.Side, p.Cx, p.Cy, p.Level, p.RequestedLevel, p.Spacing});
    }
    return positions;
}

}  // namespace Frelk::Renderer::DiffuseGi
