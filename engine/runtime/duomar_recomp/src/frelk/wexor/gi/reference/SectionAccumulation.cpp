/*
 * Adds up the light and the open remainder of one angular section from an ordered list of
 * candidates. The first candidate to cover an angle owns it, and later ones add light only where
 * nothing earlier lies, so the list's order is part of the input. One rule tracks coverage as bits
 * of a sector mask, the other as exact intervals; both weigh angular ranges with the same analytic
 * integral. The last function adapts the public types to these two and returns the coverage beside
 * the sums.
 */
#include "frelk/wexor/gi/reference/SectionAccumulation.h"

#include <algorithm>
#include <bit>
#include <numbers>
#include <type_traits>

#include "frelk/wexor/gi/reference/SectionSums.h"

namespace Frelk::Renderer::DiffuseGi {

namespace {

// Picks the weight routine written for the precision, so the float sums do not pass through double
// arithmetic.
template <class T>
T Weight(T a, T b, T lo, T hi) {
    if constexpr (std::is_same_v<T, float>) {
        return SectorWeightAnalyticF32(a, b, lo, hi);
    } else {
        return SectorWeightAnalytic(a, b, lo, hi);
    }
}

template <class T>
std::pair<std::uint32_t, std::uint32_t> Range(T lo, T hi, std::uint32_t S) {
    if constexpr (std::is_same_v<T, float>) {
        return CentreRuleRangeF32(lo, hi, S);
    } else {
        return CentreRuleRange(lo, hi, S);
    }
}

// The start of sector j in precision T, as the kernels compute it in float.
template <class T>
T Boundary(std::uint32_t j, std::uint32_t S) {
    if constexpr (std::is_same_v<T, float>) {
        // The end of the last sector is returned as the constant itself, because the
        // multiplication below could miss it by a rounding step.
        if (j >= S) {
            return 3.1415927f;
        }
        // Sectors split the range from -pi to pi evenly: with S = 32, sector 8 starts at -pi / 2.
        return -3.1415927f + static_cast<float>(j) * (6.2831855f / static_cast<float>(S));
    } else {
        return SectorBoundary(j, S);
    }
}

// Calls visit(first, run) for every maximal run of set bits of one word; runs never cross words.
template <class F>
void ForEachRun(std::uint32_t bits, std::uint32_t word, F&& visit) {
    while (bits != 0) {
        const auto j0 = static_cast<std::uint32_t>(std::countr_zero(bits));
        const auto run = static_cast<std::uint32_t>(std::countr_one(bits >> j0));
        // For bits 01101110 in word 1 the visits are (33, 3) and then (37, 2).
        visit(32 * word + j0, run);
        // A run that reaches the top bit leaves nothing to visit, and testing for it avoids the
        // undefined shift 1u << 32 when the whole word is set.
        bits = j0 + run >= 32 ? 0u : bits & ~(((1u << run) - 1u) << j0);
    }
}

std::uint32_t ValidBits(std::uint32_t word, std::uint32_t S) {
    if (32 * word >= S) {
        return 0;
    }
    const std::uint32_t left = S - 32 * word;
    // With S = 40, word 0 is full, word 1 keeps its low 8 bits and word 2 has none. The full word
    // is a separate case because a shift by 32 is undefined.
    return left >= 32 ? 0xFFFFFFFFu : (1u << left) - 1u;
}

}  // namespace

template <class T>
SectionSums<T> AccumulateCentre(const SectionT<T>& section, const CandidateT<T>* candidates, std::size_t count,
                                std::uint32_t S, SectorMask* mask, std::int32_t* owners) {
    // With S = 0 neither loop runs, so no light and no open weight are added.
    SectionSums<T> sums;
    SectorMask occupied;
    // A mask holds 256 sectors; more could only index past its words.
    S = std::min(S, kMaxSectors);
    if (S > 0) {
        for (std::size_t i = 0; i < count; ++i) {
            const CandidateT<T>& c = candidates[i];
            SectorMask cover;
            // Both pieces go into one cover first, so sectors where they overlap are counted once
            // for this candidate.
            for (std::uint32_t k = 0; k < std::min(c.Pieces, 2u); ++k) {
                const auto [first, end] = Range<T>(c.Lo[k], c.Hi[k], S);
                SetSectorRange(cover, first, end);
            }
            for (std::uint32_t w = 0; w < 8; ++w) {
                // Must be taken before the cover is merged into occupied: occupied 0011 and cover
                // 0110 leave 0100 as new.
                const std::uint32_t fresh = cover.Words[w] & ~occupied.Words[w];
                occupied.Words[w] |= cover.Words[w];
                ForEachRun(fresh, w, [&](std::uint32_t first, std::uint32_t run) {
                    // One integral spans the whole run instead of one per sector.
                    const T weight =
                        Weight<T>(section.A, section.B, Boundary<T>(first, S), Boundary<T>(first + run, S));
                    sums.R += weight * c.Radiance.x;
                    sums.G += weight * c.Radiance.y;
                    sums.B += weight * c.Radiance.z;
                    if (owners != nullptr) {
                        // The array needs room for S entries. Sectors that no candidate claims
                        // keep whatever the caller stored there.
                        std::fill(owners + first, owners + first + run, static_cast<std::int32_t>(i));
                    }
                });
            }
        }
        for (std::uint32_t w = 0; w < 8; ++w) {
            // The complement also sets bits past the last sector; ValidBits removes them so they
            // do not count as open.
            ForEachRun(~occupied.Words[w] & ValidBits(w, S), w, [&](std::uint32_t first, std::uint32_t run) {
                sums.Open += Weight<T>(section.A, section.B, Boundary<T>(first, S), Boundary<T>(first + run, S));
            });
        }
    }
    sums.Occupied = CountSectors(occupied);
    if (mask != nullptr) {
        *mask = occupied;
    }
    return sums;
}

template SectionSums<float> AccumulateCentre<float>(const SectionT<float>&, const CandidateT<float>*, std::size_t,
                                                    std::uint32_t, SectorMask*, std::int32_t*);
template SectionSums<double> AccumulateCentre<double>(const SectionT<double>&, const CandidateT<double>*, std::size_t,
                                                      std::uint32_t, SectorMask*, std::int32_t*);

SectionSums<double> AccumulateContinuousIntervals(const SectionT<double>& section, const CandidateT<double>* candidates,
                                                  std::size_t count,
                                                  std::vector<std::pair<double, double>>& intervals) {
    constexpr double pi = std::numbers::pi;
    SectionSums<double> sums;
    // The list is the caller's, so its storage can be reused between sections. From here on it is
    // kept sorted and disjoint, which the sweep below depends on.
    intervals.clear();
    const auto weight = [&](double lo, double hi) { return SectorWeightAnalytic(section.A, section.B, lo, hi); };
    for (std::size_t i = 0; i < count; ++i) {
        const CandidateT<double>& c = candidates[i];
        for (std::uint32_t k = 0; k < std::min(c.Pieces, 2u); ++k) {
            const double lo = c.Lo[k];
            const double hi = c.Hi[k];
            // An empty or inverted piece covers nothing; inserted, it would break the list's order.
            if (!(lo < hi)) {
                continue;
            }
            // The part [from, to) nothing earlier covers: this candidate's light.
            const auto visible = [&](double from, double to) {
                const double w = weight(from, to);
                sums.R += w * c.Radiance.x;
                sums.G += w * c.Radiance.y;
                sums.B += w * c.Radiance.z;
            };
            // Sweeps f from lo to hi, lighting the gaps. With [0, 1) and [2, 3) stored and a piece
            // [0.5, 2.5), f moves to 1, the gap [1, 2) is lit, f becomes 3 and the sweep ends.
            double f = lo;
            for (const auto& [l0, h0] : intervals) {
                if (h0 <= f) {
                    continue;
                }
                // Later intervals start further right still, so none of them can touch this piece.
                if (l0 >= hi) {
                    break;
                }
                if (f < l0) {
                    visible(f, l0);
                }
                f = std::max(f, h0);
                if (f >= hi) {
                    break;
                }
            }
            if (f < hi) {
                visible(f, hi);
            }
            // Inserted only after the sweep, since growing the vector would invalidate the loop's
            // iterators.
            intervals.emplace_back(lo, hi);
            std::sort(intervals.begin(), intervals.end());
            std::size_t kept = 0;
            for (std::size_t j = 1; j < intervals.size(); ++j) {
                // Touching intervals merge as well: [0, 1) and [1, 2) become [0, 2).
                if (intervals[j].first <= intervals[kept].second) {
                    intervals[kept].second = std::max(intervals[kept].second, intervals[j].second);
                } else {
                    intervals[++kept] = intervals[j];
                }
            }
            intervals.resize(kept + 1);
        }
    }
    // Walks the gaps between the merged intervals from -pi to pi. With no candidates the whole
    // range is open.
    double g = -pi;
    for (const auto& [l0, h0] : intervals) {
        if (g < l0) {
            sums.Open += weight(g, l0);
        }
        g = std::max(g, h0);
    }
    if (g < pi) {
        sums.Open += weight(g, pi);
    }
    return sums;
}

SectionResult AccumulateSection(const SectionSetup& setup, const std::vector<Candidate>& candidates, std::uint32_t S,
                                MaskMode mode) {
    SectionT<double> section;
    section.Valid = setup.Valid;
    section.P = setup.Point;
    section.V = setup.ViewDir;
    section.T_ = setup.Tangent;
    section.Ns = setup.LobeNormal;
    const bool noNormal = setup.Normal.x == 0 && setup.Normal.y == 0 && setup.Normal.z == 0;
    // A setup without a geometric normal falls back to the lobe normal.
    section.N = noNormal ? setup.LobeNormal : setup.Normal;
    section.A = setup.LobeA;
    section.B = setup.LobeB;
    // View space looks along -z, so negating gives a positive depth.
    section.Zp = -setup.Point.z;
    section.Dx = setup.DirX;
    section.Dy = setup.DirY;
    section.Extent[0] = setup.Extent[0];
    section.Extent[1] = setup.Extent[1];

    std::vector<CandidateT<double>> copies(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Candidate& c = candidates[i];
        CandidateT<double>& out = copies[i];
        out.Lambda = c.Lambda;
        out.Side = c.Side;
        out.CellX = c.CellX;
        out.CellY = c.CellY;
        // Lo and Hi are read for two pieces, so a larger count is cut down.
        out.Pieces = std::min(c.Pieces, 2u);
        for (int k = 0; k < 2; ++k) {
            out.Lo[k] = c.Lo[k];
            out.Hi[k] = c.Hi[k];
        }
        out.Radiance = {c.Radiance.r, c.Radiance.g, c.Radiance.b};
        out.Front = c.Front;
        out.Back = c.Back;
        out.Level = c.Level;
        out.HierarchyX = c.HierarchyX;
        out.HierarchyY = c.HierarchyY;
    }

    SectionResult result;
    SectionSums<double> sums;
    if (mode == MaskMode::ContinuousIntervals) {
        // The merged coverage stays in the result; mask and owners are not filled under this rule.
        sums = AccumulateContinuousIntervals(section, copies.data(), copies.size(), result.Intervals);
    } else {
        // A request for zero sectors is treated as one, so Owners has at least one entry.
        const std::uint32_t n = S == 0 ? 1u : std::min(S, kMaxSectors);
        // -1 marks a sector that no candidate owns; other values index the candidate list.
        result.Owners.assign(n, -1);
        sums = AccumulateCentre<double>(section, copies.data(), copies.size(), n, &result.Mask, result.Owners.data());
    }
    result.Indirect = {sums.R, sums.G, sums.B};
    result.OpenWeight = sums.Open;
    return result;
}

}  // namespace Frelk::Renderer::DiffuseGi
