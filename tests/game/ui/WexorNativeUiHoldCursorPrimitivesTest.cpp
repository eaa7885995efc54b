// A hold cursor's ring segments as free quads: corners in the renderer's triangle order, bounds, colour,
// and what is left out.

#include "game/ui/WexorNativeUiHoldCursorPrimitives.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace WexorNativeGame;
using wexor::ui::UiPrimitive;
using wexor::ui::UiTextureIdentity;

// Both addresses and the key are filled in, so the identity counts as a real texture, unlike the
// default one used below.
const UiTextureIdentity kPage{0x08001000, 0x08120000, "wexor/native/pause_shared/velloru_page"};

TEST(WexorNativeUiHoldCursorPrimitives, EveryBuiltSegmentBecomesAQuadInItsCornerOrder) {
    // Half progress gives more than the 24 background segments but not a full arc.
    const TopScreenDpadPickerHoldCursor cursor = BuildTopScreenDpadPickerHoldCursor(100.0f, 60.0f, 0.5f);
    ASSERT_GT(cursor.segment_count, 24u) << "background ring and part of the arc";
    std::vector<UiPrimitive> list;
    EXPECT_EQ(AppendTopScreenHoldCursorSegments(cursor, kPage, list), cursor.segment_count);
    ASSERT_EQ(list.size(), cursor.segment_count);
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(i);
        const UiPrimitive& p = list[i];
        const TopScreenDpadPickerHoldSegment& s = cursor.segments[i];
        EXPECT_TRUE(p.use_quad);
        EXPECT_EQ(p.texture.key, kPage.key);
        EXPECT_EQ(p.source_quad, i);
        // Corners 0 to 3 are outer start, outer end, inner start and inner end. Each line samples
        // a different component, so a swapped corner or coordinate is noticed.
        EXPECT_EQ(p.quad[0].x, s.outer_start.x);
        EXPECT_EQ(p.quad[1].y, s.outer_end.y);
        EXPECT_EQ(p.quad[2].u, s.inner_start.u);
        EXPECT_EQ(p.quad[3].v, s.inner_end.v);
        EXPECT_EQ(p.color.r, s.color.r);
        EXPECT_EQ(p.color.a, s.color.a);
        // The destination must be a box around all four corners, although the quad itself is what
        // gets drawn.
        for (const auto& v : p.quad) {
            EXPECT_GE(v.x, p.destination.x);
            EXPECT_LE(v.x, p.destination.x + p.destination.width);
            EXPECT_GE(v.y, p.destination.y);
            EXPECT_LE(v.y, p.destination.y + p.destination.height);
            // Within the ring around its centre.
            EXPECT_LE(std::hypot(v.x - 100.0f, v.y - 60.0f), kTopScreenHoldRingOuterRadius + 0.01f);
        }
    }
}

TEST(WexorNativeUiHoldCursorPrimitives, NothingForAnEmptyCursorOrTextureAndABrokenSegmentIsLeftOut) {
    std::vector<UiPrimitive> list;
    EXPECT_EQ(AppendTopScreenHoldCursorSegments(TopScreenDpadPickerHoldCursor{}, kPage, list), 0u);
    TopScreenDpadPickerHoldCursor cursor = BuildTopScreenDpadPickerHoldCursor(100.0f, 60.0f, 1.0f);
    EXPECT_EQ(AppendTopScreenHoldCursorSegments(cursor, UiTextureIdentity{}, list), 0u);
    EXPECT_TRUE(list.empty());
    // One coordinate that is not finite drops the whole segment, while its neighbours are still
    // appended.
    cursor.segments[3].inner_end.x = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(AppendTopScreenHoldCursorSegments(cursor, kPage, list), cursor.segment_count - 1);
    // A count beyond the segments held is bounded by them.
    cursor.segment_count = 1000;
    list.clear();
    // The loop must stop at the array's end despite the count of 1000. Segment 3 is still broken,
    // hence one less than the segments held.
    EXPECT_EQ(AppendTopScreenHoldCursorSegments(cursor, kPage, list), cursor.segments.size() - 1);
}

}  // namespace
