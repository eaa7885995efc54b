// The overlay sets of the scene bridge: which overlays a source gathers, which of their triangles enter,
// when a set is rebuilt (a new set object) or handed out again, and the flush of a full table.
#include <algorithm>
#include <future>
#include <optional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/scene/GrassSceneBridge.h"
#include "tests/frelk/wexor/grass/scene/support/GrassSceneFixtures.h"

namespace Frelk::Wexor {
namespace {

using Testing::GrassOverlayQuad;
using Testing::GrassQuadMesh;

// Publishes source and overlay quads, asks OverlaysFor for a source's set, and judges the answer
// by its triangles, its version numbers and the identity of the pointer. Null means that no
// triangle entered; an equal pointer means the kept set was handed out, and a different one that
// it was built again. PrepareFrame plays one whole frame for the two rebuild tests, which differ
// in whether the overlay can cover. The last test overfills the table while a measurement is held
// open, so there the order of asking, preparing and releasing matters.
TEST(GrassSceneBridgeOverlaysTest, OnlyOverlaysDrawnLaterIntoTheSameTargetFrameAndSequenceCount) {
    struct Case {
        const char* name;
        void (*change)(GrassSceneMesh&);
        bool gathered;
    };
    const Case cases[] = {
        {"drawn later", [](GrassSceneMesh&) {}, true},
        {"equal order", [](GrassSceneMesh& m) { m.order = 0; }, false},
        {"another room", [](GrassSceneMesh& m) { m.room = 8; }, false},
        {"another sequence", [](GrassSceneMesh& m) { m.sequence = 1; }, false},
        {"another frame", [](GrassSceneMesh& m) { m.frame = 2; }, false},
        {"another target", [](GrassSceneMesh& m) { m.color_target = 0x18100000; }, false},
    };
    for (const Case& c : cases) {
        GrassSceneBridge bridge;
        const GrassSceneMesh source = GrassQuadMesh(1, 0, 0, 10, 10);
        GrassSceneMesh overlay = GrassOverlayQuad(2, 2, 2, 4, 4);
        c.change(overlay);
        bridge.Publish(source);
        bridge.Publish(overlay);
        const std::shared_ptr<const GrassOverlaySet> set = bridge.OverlaysFor(source);
        ASSERT_EQ(set != nullptr, c.gathered) << c.name;
        if (set != nullptr) {
            EXPECT_EQ(set->triangles.size(), 2u) << c.name;
            EXPECT_EQ(set->triangles[0].surfaceKey, 2u) << c.name;
            EXPECT_EQ(set->triangles[0].alpha, overlay.overlay_alpha) << c.name;
        }
    }
}

TEST(GrassSceneBridgeOverlaysTest, TrianglesWithinOneUnitOfTheSourceBoundsEnterInWorldSpace) {
    struct Case {
        const char* name;
        float gap;  // between the source's edge and the overlay
        bool enters;
    };
    // The two gaps bracket the margin of one unit: with the source's edge at 110 the overlay
    // starts at 110.9, which enters, or at 111.1, which does not.
    for (const Case& c : {Case{"0.9 units outside", 0.9f, true}, Case{"1.1 units outside", 1.1f, false}}) {
        GrassSceneBridge bridge;
        // The source is placed by its model matrix: object x 0..10 lands on world x 100..110.
        GrassSceneMesh source = GrassQuadMesh(1, 0, 0, 10, 10);
        source.world_space = false;
        // Element 3 shifts x by 100. If the bounds were taken in object space, 0 to 10, both
        // overlays would lie about 100 units away and neither would enter.
        source.model_matrix = {1, 0, 0, 100, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        const float x = 110.0f + c.gap;
        bridge.Publish(source);
        bridge.Publish(GrassOverlayQuad(2, x, 0, x + 5, 10));
        const std::shared_ptr<const GrassOverlaySet> set = bridge.OverlaysFor(source);
        EXPECT_EQ(set != nullptr, c.enters) << c.name;
    }
}

TEST(GrassSceneBridgeOverlaysTest, BrokenOverlayTrianglesAreSkippedAndAnEmptySetIsKept) {
    GrassSceneBridge bridge;
    const GrassSceneMesh source = GrassQuadMesh(1, 0, 0, 10, 10);
    GrassSceneMesh overlay = GrassOverlayQuad(2, 2, 2, 4, 4);
    // Past the vertices; past the weights; degenerate; a trailing pair of indices.
    overlay.indices =
        std::make_shared<std::vector<std::uint32_t>>(std::vector<std::uint32_t>{0, 1, 9, 0, 2, 3, 0, 0, 1, 1, 2});
    // Three weights for four vertices: triangle 0, 2, 3 has valid vertices but no weight for
    // vertex 3, so it is skipped like the others.
    overlay.vertex_weights = std::make_shared<std::vector<float>>(std::vector<float>{1, 1, 1});
    bridge.Publish(source);
    bridge.Publish(overlay);
    EXPECT_EQ(bridge.OverlaysFor(source), nullptr);
    EXPECT_EQ(bridge.OverlaysFor(source), nullptr) << "unchanged: the empty set answers again";

    // The fourth weight repairs triangle 0, 2, 3 alone; the index list is unchanged, so exactly
    // one triangle is expected. The raised source_version marks the overlay as changed, since an
    // empty set is kept like any other.
    overlay.vertex_weights = std::make_shared<std::vector<float>>(std::vector<float>{1, 1, 0.25f, 1});
    overlay.source_version = 2;
    bridge.Publish(overlay);
    const std::shared_ptr<const GrassOverlaySet> set = bridge.OverlaysFor(source);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->triangles.size(), 1u);
    // Corner 1 of the triangle is mesh vertex 2, so its weight 0.25 and its position show that the
    // index order is preserved and the weight is looked up by vertex.
    EXPECT_EQ(set->triangles[0].vertices[1].primaryAlpha, 0.25f);
    EXPECT_EQ(set->triangles[0].vertices[1].position, (std::array<float, 3>{4, 0.1f, 4}));
}

// One frame of the scene: the source and an overlay of the given source version, both at `frame`.
std::shared_ptr<const GrassOverlaySet> PrepareFrame(GrassSceneBridge& bridge, std::uint64_t frame,
                                                    std::uint64_t overlayVersion, GrassMaskMode mode) {
    // The meshes are made afresh on each call with the same shape. Between calls only the frame,
    // the overlay's version and its mask mode can differ, so a rebuild can be traced to one of
    // them.
    GrassSceneMesh source = GrassQuadMesh(1, 0, 0, 10, 10);
    source.frame = frame;
    GrassSceneMesh overlay = GrassOverlayQuad(2, 2, 2, 4, 4);
    overlay.frame = frame;
    overlay.source_version = overlayVersion;
    overlay.overlay_alpha->rule.Mode = mode;
    bridge.Publish(source);
    bridge.Publish(overlay);
    return bridge.OverlaysFor(source);
}

TEST(GrassSceneBridgeOverlaysTest, AChangeOfAnOverlayThatCannotCoverRebuildsAtOnce) {
    GrassSceneBridge bridge;
    std::vector<std::shared_ptr<const GrassOverlaySet>> sets;
    for (std::uint64_t frame = 1; frame <= 5; ++frame) {
        // The frame number doubles as the overlay version, so the overlay changes on every frame.
        // Mode Off makes it an overlay that cannot cover, which is why no hold delays the rebuild.
        sets.push_back(PrepareFrame(bridge, frame, frame, GrassMaskMode::Off));
        ASSERT_NE(sets.back(), nullptr);
    }
    for (std::size_t i = 1; i < sets.size(); ++i) {
        EXPECT_NE(sets[i], sets[i - 1]) << "frame " << i + 1;
        EXPECT_NE(sets[i]->version, sets[i - 1]->version);
        // version follows every change, while cover_version stays at the first set's value through
        // all five rebuilds.
        EXPECT_EQ(sets[i]->cover_version, sets[0]->cover_version) << "an overlay that cannot cover";
    }
    // The frame moves on to 6 but the version stays at 5: a new frame number and freshly made
    // meshes are no reason to rebuild.
    EXPECT_EQ(PrepareFrame(bridge, 6, 5, GrassMaskMode::Off), sets.back()) << "unchanged: the kept set";
}

TEST(GrassSceneBridgeOverlaysTest, ACoveringOverlayChangingEveryFrameRebuildsOnceThenHoldsTwentyFrames) {
    // It changes on every frame up to frame 20, then holds; frames 1 to 45.
    GrassSceneBridge bridge;
    std::vector<std::uint64_t> rebuilds;
    std::vector<std::shared_ptr<const GrassOverlaySet>> kept;
    for (std::uint64_t frame = 1; frame <= 45; ++frame) {
        // The version rises through frame 21 and stays there, so the last change is seen at frame
        // 21.
        const std::uint64_t version = std::min<std::uint64_t>(frame, 21);
        std::shared_ptr<const GrassOverlaySet> set = PrepareFrame(bridge, frame, version, GrassMaskMode::Automatic);
        ASSERT_NE(set, nullptr) << "frame " << frame;
        // Compares with the set of the frame before, so this has to run before the new set is
        // stored; the first frame counts as a rebuild.
        if (kept.empty() || kept.back() != set) {
            rebuilds.push_back(frame);
        }
        kept.push_back(std::move(set));
    }
    // Frame 1 builds and the change at frame 2 rebuilds at once. Later changes are held until
    // twenty frames have passed since the last one: 21 + 20 = 41. A hold counted from the rebuild
    // at frame 2 would have ended at 22 instead.
    EXPECT_EQ(rebuilds, (std::vector<std::uint64_t>{1, 2, 41}));
    // kept holds one entry per frame, so index 1 is frame 2 and index 40 is frame 41.
    EXPECT_EQ(kept[1]->cover_change_frame, 2u);
    EXPECT_EQ(kept[40]->cover_change_frame, 41u);
}

TEST(GrassSceneBridgeOverlaysTest, AFullTableIsFlushedAndAMeasurementQueuedBeforeIsDropped) {
    GrassSceneBridge bridge;
    // The measurement of the first source waits in its overlay's texture resolver until released.
    std::promise<void> release;
    // Shared, because the resolver has to be copyable and each copy must be able to wait; a plain
    // future can only be moved.
    std::shared_future<void> released = release.get_future().share();
    class Release {
    public:
        explicit Release(std::promise<void>& promise) : promise_(promise) {}
        ~Release() { promise_.set_value(); }

    private:
        std::promise<void>& promise_;
    };
    // Fulfils the promise when reset or when the test returns early, so a failed assertion cannot
    // leave the measurement waiting for ever. Declared after the bridge, it lets go before the
    // bridge is destroyed. The optional makes the release happen once; a second set_value would
    // throw.
    std::optional<Release> guard;
    guard.emplace(release);

    std::vector<GrassSceneMesh> sources;
    // Two more sources than the capacity, 258 in all. They stand 100 units apart, far beyond the
    // margin of one unit, so an overlay on one cannot enter its neighbour's set.
    for (std::uint64_t i = 0; i < GrassSceneBridge::kOverlaySetCapacity + 2; ++i) {
        GrassSceneMesh source =
            GrassQuadMesh(i + 1, 100.0f * static_cast<float>(i), 0, 100.0f * static_cast<float>(i) + 10, 10);
        source.observed_texture = i + 1;
        sources.push_back(source);
        bridge.Publish(source);
    }
    // Only the first and the last source get an overlay. The sources between have empty sets,
    // which still take up places in the table.
    GrassSceneMesh first = GrassOverlayQuad(1000, 2, 2, 4, 4);
    first.overlay_alpha->sampler = [released](GrassOverlayAlpha&) { released.wait(); };
    bridge.Publish(first);
    const float lastX = 100.0f * static_cast<float>(sources.size() - 1);
    bridge.Publish(GrassOverlayQuad(1001, lastX + 2, 2, lastX + 4, 4));

    // Has to come before the first OverlaysFor: without a request no measurement would be queued,
    // and nothing would be waiting when the table is flushed.
    bridge.ObservedMasks();  // the panel looks
    const std::shared_ptr<const GrassOverlaySet> before = bridge.OverlaysFor(sources[0]);
    ASSERT_NE(before, nullptr);
    for (std::size_t i = 1; i < sources.size(); ++i) {
        bridge.OverlaysFor(sources[i]);  // the 258th set flushes the 257 before it
    }
    const std::shared_ptr<const GrassOverlaySet> after = bridge.OverlaysFor(sources[0]);
    ASSERT_NE(after, nullptr);
    // `before` is still held here, so the new set cannot reuse its address and the pointers can be
    // compared. The equal version checked next shows that it follows the content and not the act
    // of building.
    EXPECT_NE(after, before) << "the flushed set is built again";
    EXPECT_EQ(after->version, before->version);

    guard.reset();  // the first measurement ends; it was queued before the flush
    const std::vector<GrassOverlayFootprint> observed = Testing::MeasureGrassFootprints(bridge, {sources.back()}, {1});
    ASSERT_EQ(observed.size(), 1u) << "the queued measurement was kept across the flush";
    // Each source was given its own texture hash, i + 1, so 258 here identifies the footprint as
    // the last source's.
    EXPECT_EQ(observed[0].source.Rgba8Hash, sources.back().observed_texture);
}

}  // namespace
}  // namespace Frelk::Wexor
