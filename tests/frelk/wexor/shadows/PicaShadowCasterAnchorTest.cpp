// The shadow caster records: the lookup's key and its sticky ambiguity, and pruning at most once every 600
// frames of records no draw looked up for more than 600 frames.
#include "frelk/wexor/shadows/PicaShadowCasterAnchor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

using Frelk::RendererDuomar::LookUpShadowCasterAnchor;
using Frelk::RendererDuomar::PicaShadowCasterAnchors;
using Frelk::RendererDuomar::PicaTemporalIdentity;
using Frelk::RendererDuomar::PruneShadowCasterAnchors;
using Frelk::RendererDuomar::ShadowCasterAnchorKey;

constexpr PicaTemporalIdentity kIdentity{.owner = 4, .instance = 5, .part = 6, .slot = 0, .lifetime = 8};

TEST(PicaShadowCasterAnchor, TheKeyCombinesTheCasterKeyWithTheFiveIdentityMembers) {
    std::uint64_t h = (0x1234ull + 0xbc94a9c283729db5ull) ^ 0x14650fb0739d0383ull;
    for (const std::uint64_t v : {4ull, 5ull, 6ull, 0ull, 8ull}) {
        h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    }
    EXPECT_EQ(ShadowCasterAnchorKey(0x1234, kIdentity), h);
    PicaTemporalIdentity other = kIdentity;
    other.slot = 1;
    EXPECT_NE(ShadowCasterAnchorKey(0x1234, other), h);
}

TEST(PicaShadowCasterAnchor, IncompleteLookupsGetNoRecord) {
    PicaShadowCasterAnchors anchors;
    EXPECT_EQ(LookUpShadowCasterAnchor(anchors, 0, kIdentity, 1, 9), nullptr);
    for (std::uint64_t PicaTemporalIdentity::*member :
         {&PicaTemporalIdentity::instance, &PicaTemporalIdentity::part, &PicaTemporalIdentity::lifetime}) {
        PicaTemporalIdentity identity = kIdentity;
        identity.*member = 0;
        EXPECT_EQ(LookUpShadowCasterAnchor(anchors, 0x1234, identity, 1, 9), nullptr);
    }
    EXPECT_TRUE(anchors.empty());
    PicaTemporalIdentity noOwnerOrSlot = kIdentity;
    noOwnerOrSlot.owner = 0;
    EXPECT_NE(LookUpShadowCasterAnchor(anchors, 0x1234, noOwnerOrSlot, 1, 9), nullptr);
}

TEST(PicaShadowCasterAnchor, TwoDrawsSharingAKeyInOneFrameMakeItAmbiguousForGood) {
    PicaShadowCasterAnchors anchors;
    // Frame 0 with a first record: a fresh record is never ambiguous, though its stamps start at 0.
    auto* first = LookUpShadowCasterAnchor(anchors, 0x1234, kIdentity, 0, 9);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->lastFrame, 0u);
    EXPECT_EQ(first->lastDrawId, 9u);
    EXPECT_EQ(LookUpShadowCasterAnchor(anchors, 0x1234, kIdentity, 0, 9), first) << "the same draw again";
    EXPECT_EQ(LookUpShadowCasterAnchor(anchors, 0x1234, kIdentity, 1, 10), first) << "another draw, next frame";
    EXPECT_EQ(LookUpShadowCasterAnchor(anchors, 0x1234, kIdentity, 1, 11), nullptr) << "a second draw this frame";
    for (const std::uint64_t frame : {1ull, 2ull, 700ull}) {
        EXPECT_EQ(LookUpShadowCasterAnchor(anchors, 0x1234, kIdentity, frame, 10), nullptr);
    }
    ASSERT_EQ(anchors.size(), 1u);
    EXPECT_TRUE(anchors.begin()->second.ambiguous);
    EXPECT_EQ(anchors.begin()->second.lastFrame, 700u) << "an ambiguous record still counts as used";
}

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
