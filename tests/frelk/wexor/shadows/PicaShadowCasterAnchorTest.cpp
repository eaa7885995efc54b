// Pruning of the shadow caster records: at most once every 600 frames, and only records no draw looked
// up for more than 600 frames.
#include "frelk/wexor/shadows/PicaShadowCasterAnchor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

using Frelk::RendererDuomar::PicaShadowCasterAnchors;
using Frelk::RendererDuomar::PruneShadowCasterAnchors;

TEST(PicaShadowCasterAnchor, PruningRunsEvery600FramesAndDropsRecordsUnseenForLonger) {
    struct Case {
        std::uint64_t lastFrame;
        std::uint64_t nextPrune;  // before the call
        std::uint64_t frame;
        bool ran;
        bool kept;
    };
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    const std::vector<Case> cases = {
        {100, 0, 700, true, true},        // last seen at 100 survives the pruning at 700
        {100, 0, 701, true, false},       // and goes at the first pruning from 701 on
        {100, 1300, 1299, false, true},   // no pruning before the next prune frame
        {100, 1300, 1300, true, false},   // the next one removes it
        {700, 700, 700, true, true},      // seen this very frame
        {900, 0, 700, true, true},        // a record from a later frame (a restored state) stays
        {0, 0, kMax - 700, true, false},  // far past: no overflow in the comparison
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "last " << c.lastFrame << " frame " << c.frame);
        PicaShadowCasterAnchors anchors;
        anchors[7].lastFrame = c.lastFrame;
        anchors[8].lastFrame = c.frame;  // a record seen in this frame always stays
        std::uint64_t next = c.nextPrune;
        EXPECT_EQ(PruneShadowCasterAnchors(anchors, c.frame, next), c.ran);
        EXPECT_EQ(next, c.ran ? c.frame + 600 : c.nextPrune);
        EXPECT_EQ(anchors.contains(7), c.kept);
        EXPECT_TRUE(anchors.contains(8));
    }
}

}  // namespace
