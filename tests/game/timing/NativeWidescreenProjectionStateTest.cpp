/*
 * Checks what a new widescreen projection state holds and how its block trace behaves once more
 * entries arrive than it can keep. The trace test feeds numbered records through RecordBlockEntry
 * and reads the kept ones back, along with the count of all entries and the truncated flag.
 */
#include "game/timing/NativeWidescreenProjectionState.h"

#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

namespace WexorA32Window {
namespace {

// Comparing bits makes a value one rounding step away from 5/3 fail; memcpy reads them without
// breaking the aliasing rules.
uint32_t Bits(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

TEST(NativeWidescreenProjectionState, StartsWithTheConsoleAspectNeutralFactorsAndAnEmptyTrace) {
    const NativeWidescreenProjectionState state;
    // 5/3 in single precision, as the title's own frustum code computes it.
    EXPECT_EQ(Bits(state.sceneProjection.nativeAspect), 0x3FD55555u);
    EXPECT_EQ(Bits(state.sceneProjection.outputAspect), 0x3FD55555u);
    EXPECT_EQ(Bits(state.actorVisibility.nativeAspect), 0x3FD55555u);
    EXPECT_EQ(Bits(state.actorVisibility.outputAspect), 0x3FD55555u);
    EXPECT_EQ(state.sceneProjection.fovMultiplier, 1.0f);
    EXPECT_EQ(state.blockProfileRandom, 0x6D2B79F5u);
    EXPECT_EQ(state.blockProfileSamples.max_load_factor(), 1.0f);
    EXPECT_FALSE(state.blockTraceEnabled);
    EXPECT_FALSE(state.blockTraceTruncated);
    EXPECT_EQ(state.blockTraceObserved, 0u);
    EXPECT_TRUE(state.blockTrace.empty());
    EXPECT_EQ(state.memory, nullptr);
    EXPECT_EQ(state.temporalBridge, nullptr);
    EXPECT_TRUE(state.playerTimingTrace.is_array());
    EXPECT_TRUE(state.playerTimingTrace.empty());
    EXPECT_FALSE(state.playerTimingTruncated);
}

TEST(NativeWidescreenProjectionState, RetainsTheLatestRecordsOldestFirst) {
    const struct {
        uint32_t observed;
        size_t retained;
        bool truncated;
    } cases[] = {
        {0, 0, false}, {3, 3, false}, {65536, 65536, false}, {65537, 65536, true}, {70000, 65536, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.observed);
        NativeWidescreenProjectionState state;
        NativeWidescreenProjectionState::A32BlockTraceRecord record;
        for (uint32_t i = 0; i < c.observed; ++i) {
            // Each record carries its own position, so the two ends of the trace tell which
            // entries were kept.
            record.pc = i;
            state.RecordBlockEntry(record);
        }
        // The count keeps rising after the trace is full.
        EXPECT_EQ(state.blockTraceObserved, c.observed);
        EXPECT_EQ(state.blockTraceTruncated, c.truncated);
        ASSERT_EQ(state.blockTrace.size(), c.retained);
        if (c.retained > 0) {
            // After 70000 entries the newest 65536 remain, so the front is 4464 and the back
            // 69999.
            EXPECT_EQ(state.blockTrace.front().pc, c.observed - c.retained);
            EXPECT_EQ(state.blockTrace.back().pc, c.observed - 1);
        }
    }
}

}  // namespace
}  // namespace WexorA32Window
