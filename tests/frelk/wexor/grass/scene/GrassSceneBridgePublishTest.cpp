// Grass surfaces published to the scene bridge: what publication keeps, refreshes, anchors and refuses,
// the texture queries over the stored meshes, and pruning.
#include <gtest/gtest.h>

#include "frelk/wexor/grass/scene/GrassSceneBridge.h"
#include "tests/frelk/wexor/grass/scene/support/GrassSceneFixtures.h"

namespace Frelk::Wexor {
namespace {

using Testing::GrassOverlayQuad;
using Testing::GrassQuadMesh;

// Meshes are published into one GrassSceneBridge per test and read back through its lists of
// sources and masks and its texture queries. A publication either stores a mesh, refreshes the one
// already stored under the same surface key, or is refused. The outcome depends on what earlier
// publications left behind: the stored meshes, the anchors of static surfaces, the first sights of
// overlays and the latest frame. The order and the frame numbers of the Publish calls are
// therefore part of what each test checks. Pruning ages out stored meshes alone, while Clear and
// the removal calls also forget the histories.
class GrassSceneBridgePublishTest : public testing::Test {
protected:
    ~GrassSceneBridgePublishTest() override { bridge.Clear(); }

    GrassSceneBridge bridge;
};

// The instance number also serves as the surface key that the tests read back. Width and height
// differ, so a selector that swapped them would report 32 where 64 is expected.
GrassSceneMesh Mesh(std::uint64_t instance, std::uint64_t frame, std::uint64_t hash, bool mask) {
    GrassSceneMesh mesh = mask ? GrassOverlayQuad(instance, 0, 0, 1, 1) : GrassQuadMesh(instance, 0, 0, 1, 1);
    mesh.frame = frame;
    mesh.observed_texture = hash;
    mesh.width = 64;
    mesh.height = 32;
    return mesh;
}

// Row-major as the bridge expects it: x, y and z land at indices 3, 7 and 11, and the last row 0,
// 0, 0, 1 keeps w at 1.
std::array<float, 16> Translated(float x, float y, float z) {
    return {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1};
}

TEST_F(GrassSceneBridgePublishTest, SourcesAndMasksAreKeptApartOnePerSurfaceKey) {
    bridge.Publish(Mesh(1, 10, 0xAA, false));
    bridge.Publish(Mesh(2, 10, 0xAA, false));
    bridge.Publish(Mesh(3, 10, 0xBB, true));
    // Four publications leave three meshes, because this one takes the place of the first. Its
    // texture 0xAA stays listed through surface 2, and 0xCC is listed first although it was
    // published last, since surface 1 now holds it.
    bridge.Publish(Mesh(1, 11, 0xCC, false));  // replaces surface 1
    EXPECT_EQ(bridge.Size(), 3u) << "overlays count among the stored meshes";
    ASSERT_EQ(bridge.Masks().size(), 1u);
    EXPECT_EQ(bridge.Masks()[0].surface_key, 3u);
    const std::vector<GrassTextureSelector> textures = bridge.AvailableTextures();
    ASSERT_EQ(textures.size(), 2u);  // 0xCC and 0xAA, the mask's texture not among them
    EXPECT_EQ(textures[0].Rgba8Hash, 0xCCu);
    EXPECT_EQ(textures[0].Width, 64u);
    EXPECT_EQ(textures[1].Rgba8Hash, 0xAAu);

    // The bound is exclusive: surfaces 2 and 3 of frame 10 go, and surface 1, republished at frame
    // 11, stays. The mask is pruned by the same rule as the sources.
    bridge.PruneBeforeFrame(11);
    ASSERT_EQ(bridge.Size(), 1u);
    EXPECT_EQ(bridge.Sources()[0].frame, 11u);
    EXPECT_TRUE(bridge.Masks().empty());
    bridge.Clear();
    EXPECT_EQ(bridge.Size(), 0u);
    EXPECT_TRUE(bridge.AvailableTextures().empty());
}

TEST_F(GrassSceneBridgePublishTest, AnIncompleteMeshChangesNothingNotEvenTheLatestFrame) {
    // A measured pair of frame 5: its footprint is observed as long as the latest frame stays at most 6.
    const GrassSceneMesh source = GrassQuadMesh(1, 0, 0, 10, 10);
    GrassSceneMesh sourceAt5 = source;
    sourceAt5.frame = 5;
    GrassSceneMesh overlay = GrassOverlayQuad(2, 2, 2, 4, 4);
    overlay.frame = 5;
    bridge.Publish(sourceAt5);
    bridge.Publish(overlay);
    // The latest frame is not read directly. This measurement yields the one footprint that
    // ObservedMasks reports below, and it would drop out if the latest frame moved past 6.
    ASSERT_EQ(Testing::MeasureGrassFootprints(bridge, {sourceAt5}, {1}).size(), 1u);

    struct Case {
        const char* name;
        // Lambdas without captures convert to this plain function pointer. Each one spoils a
        // single field of an otherwise complete mesh, so a failing case names the check that let
        // it through.
        void (*spoil)(GrassSceneMesh&);
    };
    const Case cases[] = {
        {"surface key 0", [](GrassSceneMesh& m) { m.surface_key = 0; }},
        {"geometry 0", [](GrassSceneMesh& m) { m.geometry = 0; }},
        {"no vertices", [](GrassSceneMesh& m) { m.vertices = nullptr; }},
        {"empty vertices", [](GrassSceneMesh& m) { m.vertices = std::make_shared<std::vector<GrassSourceVertex>>(); }},
        {"no indices", [](GrassSceneMesh& m) { m.indices = nullptr; }},
        {"empty indices", [](GrassSceneMesh& m) { m.indices = std::make_shared<std::vector<std::uint32_t>>(); }},
    };
    for (const Case& c : cases) {
        // Key 9 is not stored yet, so an accepted mesh would raise the size from 2 to 3. Frame 100
        // lies far beyond 6, so a bridge that noted the frame before refusing the mesh would lose
        // the observed mask.
        GrassSceneMesh mesh = GrassQuadMesh(9, 0, 0, 10, 10);
        mesh.frame = 100;
        c.spoil(mesh);
        bridge.Publish(mesh);
        EXPECT_EQ(bridge.Size(), 2u) << c.name;
        EXPECT_EQ(bridge.ObservedMasks().size(), 1u) << c.name << ": the latest frame moved";
    }
}

TEST_F(GrassSceneBridgePublishTest, AStaticSurfaceKeepsTheTransformOfItsFirstSight) {
    GrassSceneMesh first = GrassQuadMesh(1, 0, 0, 10, 10);
    // The matrix has to count for the anchor to show. A mesh in world space is placed without it.
    first.world_space = false;
    first.static_surface = true;
    first.model_matrix = Translated(100, 0, 50);
    bridge.Publish(first);

    // Camera noise in the reconstructed matrix: the stored mesh and its anchor keep the first transform.
    GrassSceneMesh noisy = first;
    noisy.frame = 2;
    // The noise reaches all sixteen elements, the zeros and the bottom row included: the x
    // translation of 100 becomes 100.001 and a scale of 1 becomes 1.001. The anchor still has to
    // absorb it.
    for (float& value : noisy.model_matrix) {
        value += 1e-3f;
    }
    bridge.Publish(noisy);
    ASSERT_EQ(bridge.Sources().size(), 1u);
    EXPECT_EQ(bridge.Sources()[0].model_matrix, first.model_matrix);
    // The frame moves on although the transform does not. Without that refresh a static surface in
    // constant use would age and be pruned.
    EXPECT_EQ(bridge.Sources()[0].frame, 2u);

    // Another surface of the same anchor key is placed by the anchor.
    GrassSceneMesh sibling = noisy;
    // The sibling arrives with the noisy matrix and has no stored mesh of its own to fall back on.
    // It can get the first transform only through the anchor it shares under key 1.
    sibling.surface_key = 2;
    sibling.anchor_key = 1;
    bridge.Publish(sibling);
    // Sources are ordered by surface key, so index 1 is surface 2. Unlike the index operator, at()
    // throws on a missing mesh, which makes the test fail instead of reading out of bounds.
    EXPECT_EQ(bridge.Sources().at(1).model_matrix, first.model_matrix);

    // Actor geometry is not anchored: it follows its matrix.
    GrassSceneMesh actor = first;
    // The actor is published twice, first with the clean matrix and then with the noisy one. The
    // difference is the same that the anchor absorbed above, so static_surface alone decides
    // whether it is taken over.
    actor.surface_key = 3;
    actor.static_surface = false;
    bridge.Publish(actor);
    actor.model_matrix = noisy.model_matrix;
    bridge.Publish(actor);
    EXPECT_EQ(bridge.Sources().at(2).model_matrix, noisy.model_matrix);

    // Other geometry under the anchor key replaces the anchor.
    GrassSceneMesh rebuilt = noisy;
    // The key and the noise are unchanged and only the content hash differs. That is enough to
    // drop the old anchor, so the noisy matrix now counts as a first sight.
    rebuilt.content_hash = 999;
    bridge.Publish(rebuilt);
    EXPECT_EQ(bridge.Sources().at(0).model_matrix, noisy.model_matrix);
}

TEST_F(GrassSceneBridgePublishTest, ARepublishedStaticSurfaceIsRefreshedInPlaceUnlessItsSourceVersionChanged) {
    GrassSceneMesh first = GrassQuadMesh(1, 0, 0, 10, 10);
    first.static_surface = true;
    first.native_texture = 0x11;
    first.uv_version = 5;
    bridge.Publish(first);

    // The quad's extent differs from the first one, yet it must not replace the stored buffers,
    // because the source version is unchanged.
    GrassSceneMesh again = GrassQuadMesh(1, 0, 0, 20, 20);  // new buffers of the same geometry
    again.static_surface = true;
    // Two groups of fields are set from here on. Frame, submission, order, clip matrix and rule
    // describe the current draw and are carried over; the native texture and the uv version belong
    // to the stored buffers and keep their first values, 0x11 and 5.
    again.frame = 2;
    again.submission = 44;
    again.order = 3;
    again.clip_matrix = Translated(1, 2, 3);
    again.clip_matrix_valid = true;
    again.rule_id = 8;
    again.native_texture = 0x22;
    again.uv_version = 6;
    bridge.Publish(again);
    GrassSceneMesh stored = bridge.Sources().at(0);
    // This compares the shared pointers and not the vertices behind them: the very buffer of the
    // first publication has to be kept.
    EXPECT_EQ(stored.vertices, first.vertices) << "the buffers of the first publication stay";
    EXPECT_EQ(stored.native_texture, 0x11u);
    EXPECT_EQ(stored.uv_version, 5u);
    EXPECT_EQ(stored.frame, 2u);
    EXPECT_EQ(stored.submission, 44u);
    EXPECT_EQ(stored.order, 3u);
    EXPECT_EQ(stored.clip_matrix, again.clip_matrix);
    EXPECT_TRUE(stored.clip_matrix_valid);
    EXPECT_EQ(stored.rule_id, 8u);

    GrassSceneMesh changed = again;
    // The new source version brings in the buffers and the uv version of the new mesh, but it does
    // not reset the anchor. The shift of 0.5 is therefore still replaced by the first transform.
    changed.source_version = 2;
    changed.frame = 3;
    changed.world_space = false;
    changed.model_matrix = Translated(0.5f, 0, 0);  // within the anchor: it keeps the first transform
    bridge.Publish(changed);
    stored = bridge.Sources().at(0);
    EXPECT_EQ(stored.vertices, again.vertices) << "a new source version replaces the mesh";
    EXPECT_EQ(stored.source_version, 2u);
    EXPECT_EQ(stored.uv_version, 6u);
    EXPECT_EQ(stored.model_matrix, first.model_matrix);
    // A width and height of 0 accept any size, and the mask 7 covers texture units 0 to 2. A total
    // of 1 shows that replacing the mesh left no second index entry for the surface.
    EXPECT_EQ(bridge.Match({"", first.observed_texture, 0, 0, 7}, nullptr).total, 1u);
}

TEST_F(GrassSceneBridgePublishTest, ASourceRepublishedAsAnOverlayLeavesTheIndexConsistent) {
    GrassSceneMesh source = GrassQuadMesh(1, 0, 0, 10, 10);
    source.static_surface = true;
    bridge.Publish(source);
    GrassSceneMesh overlay = GrassOverlayQuad(1, 0, 0, 10, 10);
    overlay.static_surface = true;
    // Order and vertices are made equal to the source's, so that the change from source to overlay
    // is what the bridge has to notice. Refreshing the stored mesh in place would leave it listed
    // as a source.
    overlay.order = source.order;
    overlay.vertices = source.vertices;
    bridge.Publish(overlay);
    EXPECT_EQ(bridge.Masks().size(), 1u);
    EXPECT_TRUE(bridge.AvailableTextures().empty());
    EXPECT_EQ(bridge.Match({"", source.observed_texture, 0, 0, 7}, nullptr).total, 0u);
    bridge.Publish(source);
    EXPECT_EQ(bridge.AvailableTextures().size(), 1u);
    // With no overlay left the answer is a null pointer and not an empty list, so a caller has to
    // test it before use.
    EXPECT_EQ(bridge.OverlaysFor(source), nullptr) << "no overlay is left to count";
}

TEST_F(GrassSceneBridgePublishTest, AnOverlayThatAnimatesIsRefusedFromThenOn) {
    struct Case {
        const char* name;
        bool worldSpace;
        std::array<float, 16> moved;
        std::uint64_t uvVersion;
        bool kept;
    };
    // The first two cases bracket the tolerated translation between 0.04 and 0.06 from the first
    // sight at x = 10. The linear part is held much tighter: a scale off by 0.0002 is already
    // refused. In world space the matrix plays no part, so a move by 40 is kept, but a changed uv
    // version still counts as animation.
    const Case cases[] = {
        {"translation by 0.04", false, Translated(10.04f, 0, 0), 1, true},
        {"translation by 0.06", false, Translated(10.06f, 0, 0), 1, false},
        {"scale by 2e-4", false, {1.0002f, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1, false},
        {"world space, matrix ignored", true, Translated(50, 0, 0), 1, true},
        {"world space, uv version", true, Translated(10, 0, 0), 2, false},
    };
    for (const Case& c : cases) {
        // Clearing also forgets the exclusion of key 5. Without it the refusal in the second case
        // would carry over into the cases after it.
        bridge.Clear();
        GrassSceneMesh overlay = GrassOverlayQuad(5, 0, 0, 1, 1);
        overlay.world_space = c.worldSpace;
        overlay.model_matrix = Translated(10, 0, 0);
        overlay.uv_version = 1;
        bridge.Publish(overlay);
        GrassSceneMesh moved = overlay;
        moved.frame = 2;
        moved.model_matrix = c.moved;
        moved.uv_version = c.uvVersion;
        // A refusal also takes away the mesh stored by the first publication, which is why the
        // count falls to 0 and does not stay at 1.
        bridge.Publish(moved);
        EXPECT_EQ(bridge.Masks().size(), c.kept ? 1u : 0u) << c.name;
        overlay.frame = 3;
        bridge.Publish(overlay);  // back where it was first seen
        EXPECT_EQ(bridge.Masks().size(), c.kept ? 1u : 0u) << c.name << ": an excluded key stays excluded";
    }
}

TEST_F(GrassSceneBridgePublishTest, TheOverlayHistoryEvictsItsOldestFrameForANewKeyOnly) {
    // Fills the history to the last place. Key 1 alone has frame 1, so there is exactly one oldest
    // entry and the choice of what to evict is unambiguous.
    const auto fill = [this] {
        bridge.Clear();
        for (std::uint64_t key = 1; key <= GrassSceneBridge::kHistoryCapacity; ++key) {
            GrassSceneMesh overlay = GrassOverlayQuad(key, 0, 0, 1, 1);
            overlay.world_space = false;
            overlay.frame = key == 1 ? 1 : 2;
            bridge.Publish(overlay);
        }
    };
    // Probes whether the history of key 1 survived. If it did, the changed matrix counts as
    // animation, the mask is removed and another key comes first. If it was evicted, the move is a
    // first sight and key 1 is stored at the front.
    const auto movedFirst = [this] {
        GrassSceneMesh overlay = GrassOverlayQuad(1, 0, 0, 1, 1);
        overlay.world_space = false;
        overlay.frame = 3;
        overlay.model_matrix = Translated(5, 0, 0);
        bridge.Publish(overlay);
        return bridge.Masks().front().surface_key == 1;
    };

    fill();
    // Key 2 already has an entry, so the full history needs no room for it and must not evict
    // anything.
    GrassSceneMesh known = GrassOverlayQuad(2, 0, 0, 1, 1);
    known.world_space = false;
    known.frame = 3;
    bridge.Publish(known);
    EXPECT_FALSE(movedFirst()) << "republishing a known key evicted the oldest history";

    fill();
    GrassSceneMesh fresh = GrassOverlayQuad(GrassSceneBridge::kHistoryCapacity + 1, 0, 0, 1, 1);
    fresh.world_space = false;
    fresh.frame = 3;
    bridge.Publish(fresh);
    EXPECT_TRUE(movedFirst()) << "the oldest history made way for the new key: its move is a first sight";
}

TEST_F(GrassSceneBridgePublishTest, MatchSelectsByTextureSizeAndUnitAndCountsOtherScopes) {
    const auto source = [this](std::uint64_t key, std::uint64_t hash, std::uint16_t width, std::uint16_t height,
                               std::uint64_t frame, std::uint8_t slot) {
        GrassSceneMesh mesh = GrassQuadMesh(key, 0, 0, 1, 1);
        mesh.observed_texture = hash;
        mesh.width = width;
        mesh.height = height;
        mesh.frame = frame;
        mesh.texture_slot = slot;
        bridge.Publish(mesh);
    };
    // The keys are published out of order, 30 before 10, while the expected lists below are
    // ascending: matches come back by surface key and not by time of publication.
    source(30, 0xA, 64, 64, 5, 0);
    source(10, 0xA, 32, 64, 5, 0);
    source(20, 0xA, 64, 64, 6, 0);  // another frame
    source(40, 0xA, 64, 64, 5, 1);  // texture unit 1
    source(50, 0xB, 64, 64, 5, 0);
    // The overlay agrees with the first selector in texture, size and frame, so a query that let
    // overlays in would show it as key 60.
    GrassSceneMesh overlay = GrassOverlayQuad(60, 0, 0, 1, 1);
    overlay.observed_texture = 0xA;
    overlay.width = 64;
    overlay.height = 64;
    overlay.frame = 5;
    bridge.Publish(overlay);

    const GrassSceneScope scope{5, 7, 0x18000000};
    struct Case {
        GrassTextureSelector selector;
        const GrassSceneScope* scope;
        std::uint64_t total;
        std::vector<std::uint64_t> keys;
    };
    const GrassSceneScope otherRoom{5, 8, 0x18000000};
    // The total counts meshes that fit texture, size and unit, and the scope then narrows the
    // returned list alone. In the first case surfaces 10, 20 and 30 fit, giving 3, but 20 is of
    // frame 6 and is left out. The mask 3 adds unit 1 and with it surface 40. A zero size means
    // any size, whereas a zero unit mask selects nothing.
    const Case cases[] = {
        {{"", 0xA, 0, 0, 1}, &scope, 3, {10, 30}},      {{"", 0xA, 64, 64, 1}, &scope, 2, {30}},
        {{"", 0xA, 0, 64, 3}, &scope, 4, {10, 30, 40}}, {{"", 0xA, 0, 0, 1}, nullptr, 3, {10, 20, 30}},
        {{"", 0xA, 0, 0, 1}, &otherRoom, 3, {}},        {{"", 0xA, 0, 0, 0}, nullptr, 0, {}},
        {{"", 0xA, 16, 0, 7}, nullptr, 0, {}},          {{"", 0xC, 0, 0, 7}, nullptr, 0, {}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const GrassSceneMatch match = bridge.Match(c.selector, c.scope);
        EXPECT_EQ(match.total, c.total) << "case " << i;
        std::vector<std::uint64_t> keys;
        for (const GrassSceneMesh& mesh : match.meshes) {
            keys.push_back(mesh.surface_key);
        }
        EXPECT_EQ(keys, c.keys) << "case " << i;
        EXPECT_EQ(bridge.Matching(c.selector, c.scope).size(), c.keys.size()) << "case " << i;
    }
}

TEST_F(GrassSceneBridgePublishTest, AvailableTexturesListEachTextureAndSizeOnceAndNoOverlay) {
    const auto publish = [this](std::uint64_t key, std::uint64_t hash, std::uint16_t size, std::uint8_t slot,
                                bool mask) {
        GrassSceneMesh mesh = mask ? GrassOverlayQuad(key, 0, 0, 1, 1) : GrassQuadMesh(key, 0, 0, 1, 1);
        mesh.observed_texture = hash;
        mesh.width = size;
        mesh.height = size;
        mesh.texture_slot = slot;
        bridge.Publish(mesh);
    };
    // Surfaces 1 and 3 share texture and size, so they give one entry. Its unit mask comes from
    // surface 1, unit 2, hence 1 << 2 = 4, and the unit 0 of surface 3 is not merged in. The 32
    // pixel size of the same texture is an entry of its own.
    publish(1, 0xA, 64, 2, false);
    publish(2, 0xA, 32, 0, false);
    publish(3, 0xA, 64, 0, false);
    publish(4, 0xD, 64, 0, true);
    const std::vector<GrassTextureSelector> textures = bridge.AvailableTextures();
    ASSERT_EQ(textures.size(), 2u);
    EXPECT_EQ(textures[0].Width, 64u);
    EXPECT_EQ(textures[0].MapperSlotMask, 4u) << "the first mesh's unit";
    EXPECT_EQ(textures[1].Width, 32u);
    EXPECT_EQ(textures[1].MapperSlotMask, 1u);
    EXPECT_TRUE(textures[0].AssetName.empty());
}

TEST_F(GrassSceneBridgePublishTest, PruningKeepsTheFrameAndFrameZeroAndNeverTheHistories) {
    // Frame 9 lies before the bound of 10, frame 10 lies on it, and frame 0 is exempt from pruning
    // although it is the smallest number.
    for (const auto& [key, frame] : {std::pair{1u, 9u}, {2u, 10u}, {3u, 0u}}) {
        GrassSceneMesh mesh = GrassQuadMesh(key, 0, 0, 1, 1);
        mesh.frame = frame;
        bridge.Publish(mesh);
    }
    GrassSceneMesh overlay = GrassOverlayQuad(4, 0, 0, 1, 1);
    overlay.world_space = false;
    overlay.frame = 9;
    bridge.Publish(overlay);
    bridge.PruneBeforeFrame(10);
    std::vector<std::uint64_t> kept;
    for (const GrassSceneMesh& mesh : bridge.Sources()) {
        kept.push_back(mesh.surface_key);
    }
    EXPECT_EQ(kept, (std::vector<std::uint64_t>{2, 3}));
    EXPECT_TRUE(bridge.Masks().empty());
    // The mesh is gone by now but its first sight is not. Were the history pruned too, this
    // shifted overlay would be stored as new, and an animated overlay could return after each
    // pause.
    overlay.frame = 11;
    overlay.model_matrix = Translated(3, 0, 0);
    bridge.Publish(overlay);
    EXPECT_TRUE(bridge.Masks().empty()) << "the pruned overlay's first sight still holds";
}

TEST_F(GrassSceneBridgePublishTest, RemovingAnInstanceOrARoomForgetsItsMeshesAndHistories) {
    GrassSceneMesh overlay = GrassOverlayQuad(4, 0, 0, 1, 1);
    overlay.world_space = false;
    bridge.Publish(overlay);
    GrassSceneMesh other = GrassQuadMesh(5, 0, 0, 1, 1);
    other.room = 99;
    bridge.Publish(other);
    GrassSceneMesh moved = overlay;
    moved.model_matrix = Translated(3, 0, 0);

    bridge.RemoveInstance(4);
    EXPECT_TRUE(bridge.Masks().empty());
    bridge.Publish(moved);
    EXPECT_EQ(bridge.Masks().size(), 1u) << "a removed instance is seen for the first time again";

    // The first sight is now the shifted one, so the original position has become the deviation,
    // and the key is excluded again.
    bridge.Publish(overlay);  // animated against the new first sight: refused
    EXPECT_TRUE(bridge.Masks().empty());
    // No mesh of room 7 is stored at this point, just the history and the exclusion of key 4. The
    // accepted publication below shows that the removal reaches those as well.
    bridge.RemoveRoom(7);
    EXPECT_EQ(bridge.Size(), 1u) << "the other room stays";
    bridge.Publish(overlay);
    EXPECT_EQ(bridge.Masks().size(), 1u) << "the room's histories went with it";
}

}  // namespace
}  // namespace Frelk::Wexor
