// The capability table: unreported capabilities, replacements, ranges and copies.

#include "frelk/wexor/settings/records/GraphicsCapabilities.h"

#include <gtest/gtest.h>

namespace Frelk::Wexor {
namespace {

// Casts any raw number to the enum, so the tests can also ask about values that have no named
// enumerator.
GraphicsCapability Capability(unsigned value) {
    return static_cast<GraphicsCapability>(value);
}

TEST(GraphicsCapabilitiesTest, NeverReportedCapabilitiesAreUnavailable) {
    const GraphicsCapabilities empty;
    // The loop runs far past the numbered capabilities, so a lookup has to cope with every value
    // from 0 to 255 even when the table is empty.
    for (unsigned value = 0; value < 256; ++value) {
        EXPECT_FALSE(empty.Has(Capability(value))) << value;
        const GraphicsCapabilityState& state = empty.Get(Capability(value));
        // Compares addresses, not contents: every miss must hand out the one shared kUnavailable
        // object. Get returns a reference, so an answer built on the fly would leave the caller
        // with a dangling one.
        EXPECT_EQ(&state, &GraphicsCapabilities::kUnavailable);
        EXPECT_FALSE(state.available);
        EXPECT_EQ(state.reason, "capability not reported");
    }
}

TEST(GraphicsCapabilitiesTest, SettingAgainReplacesFlagAndReason) {
    GraphicsCapabilities table;
    table.Set(GraphicsCapability::Msaa4x, true, "");
    // This reference is held across the later Set calls. It stays usable only while Set overwrites
    // the existing entry in place instead of erasing and inserting it again.
    const GraphicsCapabilityState& state = table.Get(GraphicsCapability::Msaa4x);
    EXPECT_TRUE(state.available);

    table.Set(GraphicsCapability::Msaa4x, false, "4x color/depth sampling is unavailable");
    EXPECT_FALSE(table.Has(GraphicsCapability::Msaa4x));
    EXPECT_FALSE(state.available);  // the reference follows the entry
    EXPECT_EQ(state.reason, "4x color/depth sampling is unavailable");

    table.Set(GraphicsCapability::Msaa4x, true, "");
    EXPECT_TRUE(table.Has(GraphicsCapability::Msaa4x));
    EXPECT_EQ(state.reason, "");
    EXPECT_EQ(&table.Get(GraphicsCapability::Msaa4x), &state);
    EXPECT_FALSE(table.Has(GraphicsCapability::Msaa2x));
}

TEST(GraphicsCapabilitiesTest, AllAvailableCoversTheNumberedRangeOnly) {
    const GraphicsCapabilities all = AllAvailableGraphicsCapabilities();
    for (unsigned value = 0; value < 256; ++value) {
        // The count is exclusive: a value equal to kGraphicsCapabilityCount is the first one that
        // must still read as not reported.
        const bool inRange = value < kGraphicsCapabilityCount;
        EXPECT_EQ(all.Has(Capability(value)), inRange) << value;
        EXPECT_EQ(all.Get(Capability(value)).reason, inRange ? "" : "capability not reported") << value;
    }
}

TEST(GraphicsCapabilitiesTest, UnusedValuesAnswerLikeAnyOther) {
    GraphicsCapabilities table;
    table.Set(Capability(7), true, "");
    // A stored false entry is told apart from a missing one by its reason: 200 answers "odd",
    // while 8, which was never set, falls back to the shared unavailable state.
    table.Set(Capability(200), false, "odd");
    EXPECT_TRUE(table.Has(Capability(7)));
    EXPECT_EQ(table.Get(Capability(200)).reason, "odd");
    EXPECT_FALSE(table.Has(Capability(8)));
}

TEST(GraphicsCapabilitiesTest, CopyKeepsAnsweringAfterTheSourceChanges) {
    GraphicsCapabilities source;
    source.Set(GraphicsCapability::Nri, true, "");
    source.Set(GraphicsCapability::UpscalerXess, false, "NRI XeSS is unavailable on the Vulkan backend");
    const GraphicsCapabilities copy = source;
    // Both copied entries are flipped and a third is added only after the copy was taken. If the
    // two tables shared storage, at least one of the checks below would see the new state.
    source.Set(GraphicsCapability::Nri, false, "device lost");
    source.Set(GraphicsCapability::UpscalerXess, true, "");
    source.Set(GraphicsCapability::Mxao, true, "");
    EXPECT_TRUE(copy.Has(GraphicsCapability::Nri));
    EXPECT_EQ(copy.Get(GraphicsCapability::Nri).reason, "");
    EXPECT_FALSE(copy.Has(GraphicsCapability::UpscalerXess));
    EXPECT_EQ(copy.Get(GraphicsCapability::UpscalerXess).reason, "NRI XeSS is unavailable on the Vulkan backend");
    EXPECT_FALSE(copy.Has(GraphicsCapability::Mxao));
}

}  // namespace
}  // namespace Frelk::Wexor
