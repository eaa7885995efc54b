// Which draw bins the GPU selection fills, checked against the CPU LOD decision that picks each blade's bin,
// and the bin map the selection programs look roots up in.
#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/gpu/GrassGpuSelectionSlot.h"
#include "frelk/wexor/grass/selection/GrassLodPolicy.h"

namespace Frelk::Wexor {
namespace {

// Every range distinct, so a slot carrying the wrong bin's range shows.
GrassIndexedTopology DistinctTopology() {
    GrassIndexedTopology topology;
    for (std::uint32_t s = 0; s < 12; ++s) {
        for (std::uint32_t p = 0; p < 2; ++p) {
            // Bin order is 2 * s + p, the same split the checks undo with bin / 2 and bin % 2. For
            // s = 5 and p = 1 that is bin 11, with first index 11000 and 14 indices.
            topology.bladeRanges[s][p] = {1000 * (2 * s + p), 3 + 2 * s + p};
        }
    }
    // Six indices are also what blade bin 3 holds, so it is the first index, above the largest
    // blade value of 23000, that tells the tuft range apart.
    topology.tuftRange = {90000, 6};
    return topology;
}

GrassLodPolicy Policy(std::uint8_t segments, std::uint8_t farSegments, bool farTufts) {
    GrassLodPolicy policy;
    policy.drawDistance = 400.0f;
    policy.lodStartFraction = 0.2f;
    policy.lodEndFraction = 0.6f;
    policy.farDensity = 0.3f;
    policy.segmentLodStartDistance = 20.0f;
    policy.segmentLodEndDistance = 300.0f;
    policy.bladeSegments = segments;
    policy.farBladeSegments = farSegments;
    policy.farTufts = farTufts;
    policy.farTuftDensity = 2.0f;
    return policy;
}

// Keeps the order of the slots, so comparing the result with an expected list checks the bin order
// as well as the set.
std::vector<std::uint32_t> Bins(const std::vector<GrassGpuSelectionSlot>& slots) {
    std::vector<std::uint32_t> bins;
    for (const GrassGpuSelectionSlot& slot : slots) {
        bins.push_back(slot.bin);
    }
    return bins;
}

// A policy variant and the bins expected for it, in slot order. The second test leaves `bins`
// empty because it takes its expectation from the CPU decision.
struct SlotCase {
    std::uint8_t segments;
    std::uint8_t farSegments;
    bool farTufts;
    std::vector<std::uint32_t> bins;
};

TEST(GrassGpuSelectionSlots, CoverTheFarMiddleAndNearSegmentCountsInBothPlaneCounts) {
    // A count of n segments owns bins 2 * (n - 1) and 2 * (n - 1) + 1, one per plane count, and 24
    // is the tuft bin. With 12 near and 1 far, the middle is (12 + 1) / 2 = 6, which gives bins 10
    // and 11.
    const std::vector<SlotCase> cases = {
        {0, 0, false, {0, 1}},                      // no segments draws as one segment
        {2, 1, true, {0, 1, 2, 3, 24}},             // middle = max((2 + 1) / 2, 1) = 1
        {12, 1, true, {0, 1, 10, 11, 22, 23, 24}},  // the most slots there are
        {5, 4, false, {6, 7, 8, 9}},                // middle = max(3, 4) = far
        {20, 30, false, {22, 23}},                  // counts beyond 12 draw as 12
    };
    const GrassIndexedTopology topology = DistinctTopology();
    for (const SlotCase& c : cases) {
        const std::vector<GrassGpuSelectionSlot> slots =
            BuildGrassGpuSelectionSlots(Policy(c.segments, c.farSegments, c.farTufts), topology);
        // The casts matter for the message: a std::uint8_t would be streamed as a character.
        EXPECT_EQ(Bins(slots), c.bins) << "segments " << int(c.segments) << " far " << int(c.farSegments);
        for (const GrassGpuSelectionSlot& slot : slots) {
            // Bin 24 has to be caught first, since 24 / 2 = 12 is one past the last row of blade
            // ranges.
            const GrassIndexRange range =
                slot.bin == 24 ? topology.tuftRange : topology.bladeRanges[slot.bin / 2][slot.bin % 2];
            EXPECT_EQ(slot.firstIndex, range.firstIndex) << "bin " << slot.bin;
            EXPECT_EQ(slot.indexCount, range.indexCount) << "bin " << slot.bin;
        }
    }
}

// The GPU draws only the bins it has slots for: every bin the CPU decision gives a visible blade must be
// among them, or those blades would vanish with GPU selection on.
TEST(GrassGpuSelectionSlots, HoldEveryBinTheCpuDecisionGivesAVisibleBlade) {
    const GrassIndexedTopology topology = DistinctTopology();
    for (const SlotCase& c : std::vector<SlotCase>{{2, 1, true, {}}, {12, 1, true, {}}, {7, 3, false, {}}}) {
        const GrassLodPolicy policy = Policy(c.segments, c.farSegments, c.farTufts);
        const std::vector<std::uint32_t> bins = Bins(BuildGrassGpuSelectionSlots(policy, topology));
        std::vector<bool> seen(kGrassSelectionBinCount, false);
        // 320 distances by 51 visibility values are sampled for each policy. The sweep starts
        // close to the eye and stops short of the 400 draw distance, so it passes both segment LOD
        // distances.
        for (float distance = 0.5f; distance < policy.drawDistance; distance += 1.25f) {
            for (float visibility = 0.001f; visibility < 1.0f; visibility += 0.0197f) {
                const GrassLodDecision decision = ResolveGrassLodWithStableVisibility(policy, distance, visibility);
                if (decision.visible) {
                    seen[GrassSelectionBin(decision)] = true;
                }
            }
        }
        // The check runs one way only: a slot whose bin no sample reached is accepted, while a
        // reached bin without a slot fails.
        for (std::uint32_t bin = 0; bin < kGrassSelectionBinCount; ++bin) {
            if (seen[bin]) {
                EXPECT_NE(std::find(bins.begin(), bins.end(), bin), bins.end())
                    << "bin " << bin << " for segments " << int(c.segments) << " far " << int(c.farSegments);
            }
        }
    }
}

TEST(GrassGpuSelectionSlotHeader, MapsEachBinToItsSlotAndLeavesTheOthersUndrawn) {
    const std::vector<GrassGpuSelectionSlot> slots = {{0, 3, 0}, {3, 8, 3000}, {24, 6, 90000}};
    std::array<std::uint32_t, kGrassSelectionHeaderWords> header{};
    header[0] = 17;  // words outside the map and ranges belong to the caller
    WriteGrassSelectionSlotHeader(slots, header);
    for (std::uint32_t bin = 0; bin < kGrassSelectionBinCount; ++bin) {
        const std::uint32_t expected = bin == 0 ? 0u : bin == 3 ? 1u : bin == 24 ? 2u : kGrassGpuSelectionNoSlot;
        // The map starts at word 4, so bin 24 is looked up in word 28, below the ranges that start
        // at word 32.
        EXPECT_EQ(header[4 + bin], expected) << "bin " << bin;
    }
    EXPECT_EQ(header[0], 17u);
    // Two words per slot in slot order, not bin order: bin 3 is slot 1, so its pair sits in words
    // 34 and 35.
    const std::array<std::uint32_t, 6> ranges = {3, 0, 8, 3000, 6, 90000};
    EXPECT_TRUE(std::equal(ranges.begin(), ranges.end(), header.begin() + 32));
}

TEST(GrassGpuSelectionSlotHeader, RefusesSlotsThatAreNotDistinctBinsInBinOrder) {
    // A repeat, a descent, a bin past the last one, and a list that starts well and only fails at
    // its third entry.
    const std::vector<std::vector<std::uint32_t>> cases = {{3, 3}, {5, 4}, {25}, {0, 1, 30}};
    for (const std::vector<std::uint32_t>& bins : cases) {
        std::vector<GrassGpuSelectionSlot> slots;
        for (const std::uint32_t bin : bins) {
            slots.push_back({bin, 3, 0});
        }
        std::array<std::uint32_t, kGrassSelectionHeaderWords> header{};
        try {
            WriteGrassSelectionSlotHeader(slots, header);
            // Reached only when nothing was thrown. An exception of another type is not caught
            // here and fails the test through GoogleTest.
            ADD_FAILURE() << "accepted bins starting " << bins.front();
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "grass selection slots must be distinct bins in bin order");
        }
    }
}

}  // namespace
}  // namespace Frelk::Wexor
