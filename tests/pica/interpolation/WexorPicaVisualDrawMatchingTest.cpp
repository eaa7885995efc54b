// Draw matching between two visual frames over small synthetic plans: which draws pair, in which phase,
// and what stays unmatched or ambiguous.

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/pica/interpolation/WexorPicaVisualDrawMatching.h"
#include "tests/pica/support/PresentationWorkBuilder.h"

namespace wexor::test {
namespace {

using namespace WexorNativeGame;

// A scene draw told apart from others by its source PC (part of the visual identity only).
WexorPicaVulkanDrawPlan Draw(std::uint64_t id, std::uint32_t sourcePc) {
    WexorPicaVulkanDrawPlan plan = SyntheticPlan(id);
    plan.sourcePc = sourcePc;
    return plan;
}

WexorPicaVisualFrame Frame(std::uint64_t sequence, std::vector<WexorPicaVulkanDrawPlan> draws) {
    WexorPicaVisualFrame frame;
    frame.sequence = sequence;
    frame.scanout = SyntheticTransfer(100 + sequence, draws.empty() ? 0 : draws.back().submissionId);
    frame.draws = std::move(draws);
    return frame;
}

// The previous index of each current draw, -1 for an unmatched one.
std::vector<int> Pairs(const VisualDrawMatching& matching) {
    std::vector<int> pairs;
    for (const auto& match : matching.matches) {
        pairs.push_back(match ? static_cast<int>(match->previousIndex) : -1);
    }
    return pairs;
}

// The identities are FNV-1a 64 over the documented byte sequence, here spelled out for the structural
// identity of a small plan (one used vertex loader, the others zero) and hashed byte by byte.
TEST(VisualDrawMatching, StructuralIdentityIsFnv1aOverTheDocumentedBytes) {
    WexorPicaVulkanDrawPlan plan = Draw(1, 0x100);
    plan.vertexShader.key = 0x0102030405060708ULL;
    plan.vertexCount = 36;
    plan.baseVertex = -2;
    plan.drawState.attribute_count = 3;
    plan.drawState.loaders[0] = {0x10, 0x1F000000, 12, 3, {0, 1, 2}};
    plan.indexBytes = {7, 0, 8};

    std::vector<std::uint8_t> bytes;
    const auto le = [&bytes](std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    };
    le(plan.vertexShader.key, 8);
    le(0, 8);  // fragment shader key
    le(0, 1);  // indexed
    le(0, 1);  // 16-bit indices
    le(static_cast<std::uint32_t>(-2), 4);
    le(36, 4);
    le(3, 1);     // attribute count
    le(0, 4);     // decoded first vertex
    le(0x10, 4);  // loader 0: offset, stride, count, components (no address)
    le(12, 1);
    le(3, 1);
    for (int c = 0; c < 12; ++c) {
        le(c < 3 ? c : 0, 1);
    }
    bytes.insert(bytes.end(), 11 * 18, 0);  // the eleven unused loaders
    bytes.insert(bytes.end(), {7, 0, 8});   // index data
    le(400, 2);
    le(240, 2);
    le(0, 1);  // colour format
    le(3, 1);  // depth format D24S8
    le(0, 1);  // flipped
    le(0, 1);  // topology
    std::uint64_t expected = 0x14650fb0739d0383ULL;
    for (const std::uint8_t byte : bytes) {
        expected = (expected ^ byte) * 0x100000001b3ULL;
    }
    EXPECT_EQ(ComputeStructuralDrawIdentity(plan), expected);
}

// Which plan fields enter which identity, and which break the layout predicates: a pairing that moves
// with the wrong field either loses moving objects or pairs different ones.
TEST(VisualDrawMatching, EachIdentityAndPredicateSeesOnlyItsFields) {
    const auto base = [] {
        WexorPicaVulkanDrawPlan plan = Draw(1, 0x100);
        plan.vertexCount = 3;
        plan.indexed = true;
        plan.indexBytes = {0, 1, 2};
        plan.drawState.loaders[0] = {0x10, 0x1F000000, 12, 3, {0, 1, 2}};
        plan.vertexBindings.push_back({0, 12, 0, std::vector<std::uint8_t>(36, 1)});
        plan.vertexAttributes.push_back({0, 0, 1, 3, 0});
        return plan;
    };
    struct Case {
        const char* name;
        void (*change)(WexorPicaVulkanDrawPlan&);
        bool visual, structural, pipeline;      // identity changes
        bool structuralLayout, pipelineLayout;  // predicate still holds
    };
    const Case cases[] = {
        {"absolute loader address", [](auto& p) { p.drawState.loaders[0].address = 0x1F100000; }, true, false, false,
         true, true},
        {"an index byte", [](auto& p) { p.indexBytes[2] = 9; }, false, true, false, false, true},
        {"vertex bytes of equal length", [](auto& p) { p.vertexBindings[0].bytes[5] = 7; }, false, false, false, true,
         true},
        {"vertex float uniforms", [](auto& p) { p.vertexShader.uniforms.Mutable().f[4][0] = 2.5f; }, false, false,
         false, true, true},
        {"header word", [](auto& p) { p.headerWord = 0x000F0001; }, false, false, false, false, false},
        {"source PC", [](auto& p) { p.sourcePc = 0x200; }, true, false, false, false, false},
        {"base vertex", [](auto& p) { p.baseVertex = 4; }, false, true, false, false, true},
        {"vertex count", [](auto& p) { p.vertexCount = 6; }, true, true, true, false, false},
        {"vertex stride", [](auto& p) { p.vertexBindings[0].stride = 16; }, false, true, true, false, false},
    };
    const WexorPicaVulkanDrawPlan original = base();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WexorPicaVulkanDrawPlan changed = base();
        c.change(changed);
        EXPECT_EQ(ComputeWexorPicaVisualDrawIdentity(changed) != ComputeWexorPicaVisualDrawIdentity(original),
                  c.visual);
        EXPECT_EQ(ComputeStructuralDrawIdentity(changed) != ComputeStructuralDrawIdentity(original), c.structural);
        EXPECT_EQ(ComputePipelineDrawIdentity(changed) != ComputePipelineDrawIdentity(original), c.pipeline);
        EXPECT_EQ(HaveMatchingStructuralLayout(original, changed), c.structuralLayout);
        EXPECT_EQ(HaveMatchingPipelineLayout(original, changed), c.pipelineLayout);
        EXPECT_EQ(AreWexorPicaVisualDrawsCompatible(original, changed), c.pipelineLayout);
    }
}

// All draws of a side in one group; compatibility and uniform change come from fields the oracle reads.
std::uint64_t OneGroup(const WexorPicaVulkanDrawPlan&) {
    return 7;
}
bool SameParity(const WexorPicaVulkanDrawPlan& a, const WexorPicaVulkanDrawPlan& b) {
    return (a.sourcePc & 1) == (b.sourcePc & 1);
}

// An independent oracle for the alignment: every order-preserving pairing of the two groups is tried,
// and the best (most pairs, then least cost) must be what the table walk found.
TEST(VisualDrawMatching, MonotonicGroupsFindTheBestOrderPreservingPairing) {
    std::mt19937 random(131);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const auto frame = [&random](std::uint64_t sequence) {
            std::vector<WexorPicaVulkanDrawPlan> plans;
            const int count = static_cast<int>(random() % 7);
            for (int i = 0; i < count; ++i) {
                WexorPicaVulkanDrawPlan plan = Draw(sequence * 10 + i, static_cast<std::uint32_t>(random() % 4));
                plan.vertexShader.uniforms.Mutable().f[0][0] = static_cast<float>(random() % 1000) / 37.0f;
                plans.push_back(std::move(plan));
            }
            return Frame(sequence, std::move(plans));
        };
        const WexorPicaVisualFrame previous = frame(1);
        const WexorPicaVisualFrame current = frame(2);
        const std::size_t n = previous.draws.size();
        const std::size_t m = current.draws.size();
        const auto cost = [&](std::size_t p, std::size_t c) {
            return NormalizedVertexUniformDelta(previous.draws[p], current.draws[c]) +
                   std::abs((p + 0.5) / static_cast<double>(n) - (c + 0.5) / static_cast<double>(m));
        };

        // Depth-first over pairings strictly increasing on both sides.
        std::size_t bestPairs = 0;
        double bestCost = 0.0;
        std::vector<std::pair<std::size_t, std::size_t>> best;
        int bestTies = 0;
        std::vector<std::pair<std::size_t, std::size_t>> chosen;
        const auto search = [&](auto& self, std::size_t p0, std::size_t c0, double sum) -> void {
            if (chosen.size() > bestPairs || (chosen.size() == bestPairs && sum < bestCost - 1e-12)) {
                bestPairs = chosen.size();
                bestCost = sum;
                best = chosen;
                bestTies = 0;
            } else if (chosen.size() == bestPairs && std::abs(sum - bestCost) <= 1e-12 && chosen != best) {
                ++bestTies;
            }
            for (std::size_t p = p0; p < n; ++p) {
                for (std::size_t c = c0; c < m; ++c) {
                    if (SameParity(previous.draws[p], current.draws[c])) {
                        chosen.emplace_back(p, c);
                        self(self, p + 1, c + 1, sum + cost(p, c));
                        chosen.pop_back();
                    }
                }
            }
        };
        search(search, 0, 0, 0.0);

        VisualDrawMatching result;
        result.matches.assign(m, std::nullopt);
        VisualDrawMatchingRun run{std::vector<bool>(n, false), std::vector<bool>(m, false), result};
        VisualIdentityValues previousValues(previous, OneGroup);
        VisualIdentityValues currentValues(current, OneGroup);
        MatchMonotonicGroups(run, previousValues, currentValues, SameParity, VisualDrawMatchKind::Pipeline,
                             result.pipelineMatches);
        std::vector<std::pair<std::size_t, std::size_t>> found;
        double foundCost = 0.0;
        for (std::size_t c = 0; c < m; ++c) {
            if (result.matches[c]) {
                found.emplace_back(result.matches[c]->previousIndex, c);
                foundCost += cost(result.matches[c]->previousIndex, c);
                EXPECT_TRUE(run.consumedPrevious[result.matches[c]->previousIndex]);
                EXPECT_TRUE(run.consumedCurrent[c]);
            }
        }
        EXPECT_EQ(found.size(), bestPairs);
        EXPECT_EQ(result.pipelineMatches, bestPairs);
        EXPECT_NEAR(foundCost, bestCost, 1e-9);
        if (bestTies == 0) {
            EXPECT_EQ(found, best);
        }
    }
}

// The oracle above leaves ties alone; here every cost is exact (uniform changes of 0, 0.5 or 1 and group
// sizes of 1, 2 or 4, so every position is a multiple of 1/8) and ties are common. Among the best
// pairings the alignment picks the one whose walk back from the last draws prefers, at every step,
// pairing the two last draws, then leaving the current one out, then leaving the previous one out:
// every walk from the end is tried and the greatest in that order among the best ones must be found.
TEST(VisualDrawMatching, MonotonicTiesPreferPairingThenLeavingTheCurrentDrawOut) {
    std::mt19937 random(1131);
    int tiedRounds = 0;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        constexpr std::size_t kSizes[] = {1, 2, 4};
        constexpr float kUniforms[] = {0.0f, 0.5f, 1.0f};
        const auto frame = [&](std::uint64_t sequence) {
            std::vector<WexorPicaVulkanDrawPlan> plans;
            const std::size_t count = kSizes[random() % 3];
            for (std::size_t i = 0; i < count; ++i) {
                WexorPicaVulkanDrawPlan plan = Draw(sequence * 10 + i, static_cast<std::uint32_t>(random() % 3));
                plan.vertexShader.uniforms.Mutable().f[0][0] = kUniforms[random() % 3];
                plans.push_back(std::move(plan));
            }
            return Frame(sequence, std::move(plans));
        };
        const WexorPicaVisualFrame previous = frame(1);
        const WexorPicaVisualFrame current = frame(2);
        const std::size_t n = previous.draws.size();
        const std::size_t m = current.draws.size();
        const auto cost = [&](std::size_t p, std::size_t c) {
            return NormalizedVertexUniformDelta(previous.draws[p], current.draws[c]) +
                   std::abs((p + 0.5) / static_cast<double>(n) - (c + 0.5) / static_cast<double>(m));
        };

        // Steps from the end, 2 = pair the last two draws, 1 = leave the current one out, 0 = leave the
        // previous one out; a walk is greater when its first differing step is.
        struct Walk {
            std::vector<int> steps;
            std::vector<std::pair<std::size_t, std::size_t>> pairs;
            double cost = 0.0;
        };
        std::optional<Walk> best;
        std::set<std::vector<std::pair<std::size_t, std::size_t>>> bestPairings;  // distinct ones
        Walk walk;
        const auto search = [&](auto& self, std::size_t j, std::size_t k) -> void {
            if (j == 0 && k == 0) {
                const bool better = !best || walk.pairs.size() > best->pairs.size() ||
                                    (walk.pairs.size() == best->pairs.size() && walk.cost < best->cost);
                const bool equal = best && walk.pairs.size() == best->pairs.size() && walk.cost == best->cost;
                if (better) {
                    best = walk;
                    bestPairings = {walk.pairs};
                } else if (equal) {
                    bestPairings.insert(walk.pairs);
                    if (walk.steps > best->steps) {
                        best = walk;
                    }
                }
                return;
            }
            if (j > 0 && k > 0 && SameParity(previous.draws[j - 1], current.draws[k - 1])) {
                walk.steps.push_back(2);
                walk.pairs.emplace_back(j - 1, k - 1);
                walk.cost += cost(j - 1, k - 1);
                self(self, j - 1, k - 1);
                walk.cost -= cost(j - 1, k - 1);
                walk.pairs.pop_back();
                walk.steps.pop_back();
            }
            for (const int step : {1, 0}) {
                if ((step == 1 && k > 0) || (step == 0 && j > 0)) {
                    walk.steps.push_back(step);
                    self(self, step == 0 ? j - 1 : j, step == 1 ? k - 1 : k);
                    walk.steps.pop_back();
                }
            }
        };
        search(search, n, m);
        tiedRounds += bestPairings.size() > 1;

        VisualDrawMatching result;
        result.matches.assign(m, std::nullopt);
        VisualDrawMatchingRun run{std::vector<bool>(n, false), std::vector<bool>(m, false), result};
        VisualIdentityValues previousValues(previous, OneGroup);
        VisualIdentityValues currentValues(current, OneGroup);
        MatchMonotonicGroups(run, previousValues, currentValues, SameParity, VisualDrawMatchKind::Structural,
                             result.structuralMatches);
        std::vector<std::pair<std::size_t, std::size_t>> found;
        for (std::size_t c = m; c-- > 0;) {
            if (result.matches[c]) {
                found.emplace_back(result.matches[c]->previousIndex, c);
                EXPECT_EQ(result.matches[c]->kind, VisualDrawMatchKind::Structural);
            }
        }
        EXPECT_EQ(found, best->pairs);  // both listed from the last pair back
        EXPECT_EQ(result.structuralMatches, best->pairs.size());
    }
    EXPECT_GT(tiedRounds, 30);  // the rounds exercise the rule
}

// Identity values per source PC for the test below: wide 64-bit values, a few shared by two PCs.
std::vector<std::uint64_t> g_valueOfPc;
std::uint64_t ValueOfPc(const WexorPicaVulkanDrawPlan& plan) {
    return g_valueOfPc[plan.sourcePc];
}

// Frames of hundreds of draws, where the groups are found by sorting many values: an independent map of
// groups says what pairs. Equal values of different PCs fail the layout check and stay unconsumed, and
// draws consumed before the phase take no part.
TEST(VisualDrawMatching, EqualCardinalityGroupsOfLargeFramesPairAsAMapOfGroupsSays) {
    std::mt19937_64 random(2131);
    g_valueOfPc.resize(400);
    for (std::uint64_t& value : g_valueOfPc) {
        value = random();
    }
    for (int shared = 0; shared < 40; ++shared) {
        g_valueOfPc[random() % 400] = g_valueOfPc[random() % 400];
    }
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const auto frame = [&random](std::uint64_t sequence, std::size_t count) {
            std::vector<WexorPicaVulkanDrawPlan> plans;
            for (std::size_t i = 0; i < count; ++i) {
                plans.push_back(Draw(sequence * 10000 + i, static_cast<std::uint32_t>(random() % 400)));
            }
            return Frame(sequence, std::move(plans));
        };
        const WexorPicaVisualFrame previous = frame(1, 600 + random() % 200);
        const WexorPicaVisualFrame current = frame(2, 600 + random() % 200);
        std::vector<bool> consumedPrevious(previous.draws.size());
        std::vector<bool> consumedCurrent(current.draws.size());
        for (std::size_t i = 0; i < consumedPrevious.size(); ++i) {
            consumedPrevious[i] = random() % 10 == 0;
        }
        for (std::size_t i = 0; i < consumedCurrent.size(); ++i) {
            consumedCurrent[i] = random() % 10 == 0;
        }

        std::map<std::uint64_t, std::pair<std::vector<std::size_t>, std::vector<std::size_t>>> groups;
        for (std::size_t i = 0; i < previous.draws.size(); ++i) {
            if (!consumedPrevious[i]) groups[ValueOfPc(previous.draws[i])].first.push_back(i);
        }
        for (std::size_t i = 0; i < current.draws.size(); ++i) {
            if (!consumedCurrent[i]) groups[ValueOfPc(current.draws[i])].second.push_back(i);
        }
        std::vector<int> expected(current.draws.size(), -1);
        std::vector<VisualDrawMatchKind> kinds(current.draws.size());
        std::uint64_t singles = 0;
        std::uint64_t grouped = 0;
        std::uint64_t ambiguousPrevious = 0;
        std::uint64_t ambiguousCurrent = 0;
        for (const auto& [value, sides] : groups) {
            const auto& [p, c] = sides;
            if (p.empty() || c.empty()) continue;
            if (p.size() != c.size()) {
                ambiguousPrevious += p.size() >= 2 ? p.size() : 0;
                ambiguousCurrent += c.size() >= 2 ? c.size() : 0;
                continue;
            }
            for (std::size_t j = 0; j < p.size(); ++j) {
                if (previous.draws[p[j]].sourcePc == current.draws[c[j]].sourcePc) {
                    expected[c[j]] = static_cast<int>(p[j]);
                    kinds[c[j]] = p.size() == 1 ? VisualDrawMatchKind::Unique : VisualDrawMatchKind::IdentityGroup;
                    ++(p.size() == 1 ? singles : grouped);
                }
            }
        }

        VisualDrawMatching result;
        result.matches.assign(current.draws.size(), std::nullopt);
        VisualDrawMatchingRun run{consumedPrevious, consumedCurrent, result};
        VisualIdentityValues previousValues(previous, ValueOfPc);
        VisualIdentityValues currentValues(current, ValueOfPc);
        MatchEqualCardinalityGroups(run, previousValues, currentValues, VisualDrawMatchKind::Unique,
                                    VisualDrawMatchKind::IdentityGroup, result.uniqueMatches, result.groupMatches,
                                    &result.ambiguousPrevious, &result.ambiguousCurrent);
        EXPECT_EQ(Pairs(result), expected);
        EXPECT_EQ(result.uniqueMatches, singles);
        EXPECT_EQ(result.groupMatches, grouped);
        EXPECT_EQ(result.ambiguousPrevious, ambiguousPrevious);
        EXPECT_EQ(result.ambiguousCurrent, ambiguousCurrent);
        EXPECT_GT(singles, 20u);  // the draws exercise every case
        EXPECT_GT(grouped, 0u);
        EXPECT_GT(ambiguousPrevious, 0u);
        for (std::size_t c = 0; c < current.draws.size(); ++c) {
            if (expected[c] < 0) {
                EXPECT_EQ(run.consumedCurrent[c], consumedCurrent[c]) << c;
            } else {
                EXPECT_EQ(result.matches[c]->kind, kinds[c]) << c;
                EXPECT_TRUE(run.consumedCurrent[c]);
                EXPECT_TRUE(run.consumedPrevious[static_cast<std::size_t>(expected[c])]);
            }
        }
    }
}

int g_identityCalls = 0;
std::vector<int> g_callsPerDraw;
std::uint64_t CountingIdentity(const WexorPicaVulkanDrawPlan& plan) {
    ++g_identityCalls;
    ++g_callsPerDraw[plan.submissionId % 10];
    return plan.sourcePc;
}

// The structural identity serves both structural phases: however many phases read a draw's value, it is
// computed once, and precomputed values are never recomputed.
TEST(VisualDrawMatching, IdentityValuesAreComputedAtMostOncePerDraw) {
    const WexorPicaVisualFrame previous = Frame(1, {Draw(10, 1), Draw(11, 1), Draw(12, 1), Draw(13, 2)});
    const WexorPicaVisualFrame current = Frame(2, {Draw(20, 1), Draw(21, 1), Draw(22, 3)});
    g_callsPerDraw.assign(10, 0);
    g_identityCalls = 0;
    VisualDrawMatching result;
    result.matches.assign(current.draws.size(), std::nullopt);
    VisualDrawMatchingRun run{std::vector<bool>(4, false), std::vector<bool>(3, false), result};
    VisualIdentityValues previousValues(previous, CountingIdentity);
    VisualIdentityValues currentValues(current, CountingIdentity);
    MatchEqualCardinalityGroups(run, previousValues, currentValues, VisualDrawMatchKind::Structural,
                                VisualDrawMatchKind::Structural, result.structuralMatches, result.structuralMatches);
    EXPECT_EQ(result.structuralMatches, 0u);  // three against two: nothing pairs in order
    MatchMonotonicGroups(run, previousValues, currentValues, HaveMatchingStructuralLayout,
                         VisualDrawMatchKind::Structural, result.structuralMatches);
    EXPECT_EQ(result.structuralMatches, 2u);
    EXPECT_EQ(g_identityCalls, 7);
    for (const int calls : g_callsPerDraw) {
        EXPECT_LE(calls, 2);  // ids 10 and 20 share a slot: one call each
    }

    const std::vector<std::uint64_t> given = {5, 5, 5, 6};
    g_identityCalls = 0;
    VisualIdentityValues precomputed(previous, CountingIdentity, &given);
    EXPECT_EQ(precomputed[3], 6u);
    const std::vector<std::uint64_t> partial = {5};  // does not cover the frame: computed instead
    VisualIdentityValues uncovered(previous, CountingIdentity, &partial);
    EXPECT_EQ(uncovered[3], 2u);
    EXPECT_EQ(uncovered[3], 2u);
    EXPECT_EQ(g_identityCalls, 1);
}

TEST(VisualDrawMatching, IdenticalFramesPairEveryDrawAsUnique) {
    const WexorPicaVisualFrame previous = Frame(1, {Draw(1, 0x100), Draw(2, 0x200), Draw(3, 0x300)});
    const WexorPicaVisualFrame current = Frame(2, {Draw(4, 0x100), Draw(5, 0x200), Draw(6, 0x300)});
    const VisualDrawMatching matching = BuildVisualDrawMatching(previous, current);
    EXPECT_EQ(Pairs(matching), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(matching.uniqueMatches, 3u);
    EXPECT_EQ(matching.unmatchedPrevious + matching.unmatchedCurrent, 0u);
    for (const auto& match : matching.matches) {
        EXPECT_EQ(match->kind, VisualDrawMatchKind::Unique);
    }
}

TEST(VisualDrawMatching, ADrawOnlyInTheCurrentFrameIsTheOneLeftUnmatched) {
    const WexorPicaVisualFrame previous = Frame(1, {Draw(1, 0x100), Draw(2, 0x300)});
    const WexorPicaVisualFrame current = Frame(2, {Draw(3, 0x100), Draw(4, 0x200), Draw(5, 0x300)});
    const VisualDrawMatching matching = BuildVisualDrawMatching(previous, current);
    EXPECT_EQ(Pairs(matching), (std::vector<int>{0, -1, 1}));
    EXPECT_EQ(matching.unmatchedCurrent, 1u);
    EXPECT_EQ(matching.unmatchedPrevious, 0u);
}

// Three equal draws before and two after: no in-order pairing of the visual group, both sides counted
// as ambiguous, and the structural alignment pairs the two whose positions in the frame agree best.
TEST(VisualDrawMatching, UnequalGroupsAreAmbiguousAndAlignedByPosition) {
    const WexorPicaVisualFrame previous = Frame(1, {Draw(1, 0x100), Draw(2, 0x100), Draw(3, 0x100)});
    const WexorPicaVisualFrame current = Frame(2, {Draw(4, 0x100), Draw(5, 0x100)});
    const VisualDrawMatching matching = BuildVisualDrawMatching(previous, current);
    EXPECT_EQ(matching.ambiguousPrevious, 3u);
    EXPECT_EQ(matching.ambiguousCurrent, 2u);
    EXPECT_EQ(matching.uniqueMatches + matching.groupMatches, 0u);
    EXPECT_EQ(matching.structuralMatches, 2u);
    EXPECT_EQ(Pairs(matching), (std::vector<int>{0, 2}));
    EXPECT_EQ(matching.unmatchedPrevious, 1u);
}

TEST(VisualDrawMatching, ATemporalKeyDuplicatedInTheCurrentFrameIsNeverMatched) {
    const auto keyed = [](std::uint64_t id) {
        WexorPicaVulkanDrawPlan plan = Draw(id, 0x100);
        plan.temporalIdentity = {1, 2, 3, 0, 4};
        return plan;
    };
    const WexorPicaVisualFrame previous = Frame(1, {keyed(1)});
    const WexorPicaVisualFrame current = Frame(2, {keyed(2), keyed(3)});
    const VisualDrawMatching matching = BuildVisualDrawMatching(previous, current);
    EXPECT_EQ(Pairs(matching), (std::vector<int>{-1, -1}));
    EXPECT_EQ(matching.ambiguousCurrent, 2u);
    EXPECT_EQ(matching.unmatchedPrevious, 1u);

    // The same key once on each side pairs it, even though the draws' visual identities differ.
    WexorPicaVulkanDrawPlan moved = keyed(5);
    moved.drawState.attribute_base_address = 0x1234;
    const VisualDrawMatching single = BuildVisualDrawMatching(previous, Frame(3, {std::move(moved)}));
    EXPECT_EQ(Pairs(single), (std::vector<int>{0}));
    EXPECT_EQ(single.uniqueMatches, 1u);
}

// A pair whose base vertex moved fails the structural check in the visual phase; it is left for the
// later phases, and the pipeline alignment pairs it.
TEST(VisualDrawMatching, PairsFailingTheStructuralCheckStayOpenForLaterPhases) {
    WexorPicaVulkanDrawPlan shifted = Draw(2, 0x100);
    shifted.baseVertex = 5;
    const VisualDrawMatching matching =
        BuildVisualDrawMatching(Frame(1, {Draw(1, 0x100)}), Frame(2, {std::move(shifted)}));
    EXPECT_EQ(Pairs(matching), (std::vector<int>{0}));
    EXPECT_EQ(matching.matches[0]->kind, VisualDrawMatchKind::Pipeline);
    EXPECT_EQ(matching.pipelineMatches, 1u);
    EXPECT_EQ(matching.uniqueMatches + matching.structuralMatches, 0u);
}

TEST(VisualDrawMatching, DrawsOfDifferentPipelinesNeverPair) {
    WexorPicaVulkanDrawPlan other = Draw(2, 0x100);
    other.vertexShader.key = 77;
    const VisualDrawMatching matching =
        BuildVisualDrawMatching(Frame(1, {Draw(1, 0x100)}), Frame(2, {std::move(other)}));
    EXPECT_EQ(Pairs(matching), (std::vector<int>{-1}));
    EXPECT_EQ(matching.unmatchedPrevious, 1u);
}

TEST(VisualDrawMatching, UniformDeltaIgnoresNonFiniteValuesAndLayoutVectors) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::size_t vector;
        float previous;
        float current;
        double delta;
    };
    const Case cases[] = {
        {"relative to the larger magnitude", 0, 1.0f, 3.0f, 2.0 / 3.0},
        {"small values relative to 1", 1, 0.0f, 0.5f, 0.5},
        {"NaN before", 2, kNaN, 100.0f, 0.0},
        {"infinite after", 3, 1.0f, kInf, 0.0},
        {"index vector 89", 89, 0.0f, 50.0f, 0.0},
        {"layout vector 93", 93, 0.0f, 50.0f, 0.0},
        {"vector 90 counts", 90, -2.0f, 2.0f, 2.0},
    };
    for (const Case& c : cases) {
        WexorPicaVulkanDrawPlan p = Draw(1, 0);
        WexorPicaVulkanDrawPlan q = Draw(2, 0);
        p.vertexShader.uniforms.Mutable().f[c.vector][1] = c.previous;
        q.vertexShader.uniforms.Mutable().f[c.vector][1] = c.current;
        EXPECT_DOUBLE_EQ(NormalizedVertexUniformDelta(p, q), c.delta) << c.name;
    }
}

}  // namespace
}  // namespace wexor::test
