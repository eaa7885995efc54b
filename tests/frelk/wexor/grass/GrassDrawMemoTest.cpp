// The grass draw memo: least-recently-used eviction at its capacity, remembered rejections, the camera
// inverse cache, the rules version, and the least forms of the key and the refresh.
#include "frelk/wexor/grass/GrassDrawMemo.h"

#include <array>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/GrassLeastFormHooks.h"

namespace Frelk::Wexor {
namespace {

// The last three words are fixed, so two keys are equal exactly when their values are.
GrassDrawMemoKey Key(std::uint64_t value) {
    return GrassDrawMemoKey{{value, 1, 2, 3}};
}

// The submission number is the mark by which a test recognises the mesh it stored.
GrassSceneMesh Mesh(std::uint64_t drawId) {
    GrassSceneMesh mesh;
    mesh.submission = drawId;
    return mesh;
}

// A null result means the key was never stored, while an entry without a mesh means the draw was
// rejected. Callers need the two apart, or a rejected draw would be judged again each time. The
// lookup also moves the entry's last frame from 5 to 9.
TEST(GrassDrawMemoTest, FindReturnsTheStoredOutcomeAndMarksItUsed) {
    GrassDrawMemo memo;
    EXPECT_EQ(memo.Find(Key(1), 5), nullptr);
    memo.Store(Key(1), Mesh(11), 5);
    memo.Store(Key(2), std::nullopt, 5);  // a remembered rejection
    GrassDrawMemo::Entry* found = memo.Find(Key(1), 9);
    ASSERT_NE(found, nullptr);
    ASSERT_TRUE(found->mesh.has_value());
    EXPECT_EQ(found->mesh->submission, 11u);
    EXPECT_EQ(found->lastFrame, 9u);
    GrassDrawMemo::Entry* rejection = memo.Find(Key(2), 9);
    ASSERT_NE(rejection, nullptr);
    EXPECT_FALSE(rejection->mesh.has_value());
    memo.Store(Key(2), Mesh(22), 10);  // a new outcome replaces the old one
    EXPECT_EQ(memo.Find(Key(2), 10)->mesh->submission, 22u);
    // Key 2 was stored twice, but replacing its outcome does not add an entry.
    EXPECT_EQ(memo.Size(), 2u);
}

// All entries are stored in frame 1, so the frame number alone cannot choose between keys 1 and 2.
// The order of use has to break the tie, and the test expects key 1 to go while key 2 stays.
TEST(GrassDrawMemoTest, AFullMemoEvictsTheLeastRecentlyUsedEntry) {
    GrassDrawMemo memo;
    for (std::uint64_t i = 0; i < GrassDrawMemo::kCapacity; ++i) {
        memo.Store(Key(i), std::nullopt, 1);
    }
    // This lookup is part of the setup and not only a check: without it key 0 would be the oldest
    // and the one evicted below.
    ASSERT_NE(memo.Find(Key(0), 2), nullptr);  // 0 is now the most recent; 1 the least
    memo.Store(Key(GrassDrawMemo::kCapacity), std::nullopt, 2);
    EXPECT_EQ(memo.Size(), GrassDrawMemo::kCapacity);
    EXPECT_NE(memo.Find(Key(0), 3), nullptr);
    EXPECT_EQ(memo.Find(Key(1), 3), nullptr);
    EXPECT_NE(memo.Find(Key(2), 3), nullptr);
    EXPECT_NE(memo.Find(Key(GrassDrawMemo::kCapacity), 3), nullptr);
}

TEST(GrassDrawMemoTest, CameraInverseIsCachedAndNullWithoutAnInvertibleCamera) {
    GrassDrawMemo memo;
    RendererDuomar::PicaDrawView view;
    EXPECT_EQ(memo.CameraInverse(view), nullptr);  // no camera
    view.lightBinding.hasWorldToView = true;
    view.lightBinding.worldToView = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1};  // column-major
    const std::array<float, 16>* inverse = memo.CameraInverse(view);
    ASSERT_NE(inverse, nullptr);
    // The inverse of a scale by 2, 4, 8 with translation (1, 2, 3) has the scales 1/2, 1/4, 1/8
    // and the translation -1/2, -2/4, -3/8.
    const std::array<float, 16> expected{0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, -0.5f, -0.5f, -0.375f, 1};
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ((*inverse)[i], expected[i]) << i;
    }
    EXPECT_EQ(memo.CameraInverse(view), inverse);  // served from the cache
    // The copy keeps the flag that a camera is present, so the null answer comes from the matrix
    // having no inverse.
    RendererDuomar::PicaDrawView singular = view;
    singular.lightBinding.worldToView = {};
    EXPECT_EQ(memo.CameraInverse(singular), nullptr);
    // Eight other cameras push the first one out; it is inverted again, with the same result.
    for (int i = 1; i <= 8; ++i) {
        // Only the x translation changes, to 10, 20 and so on up to 80. The first camera has 1
        // there, so all eight matrices differ from it and from one another.
        RendererDuomar::PicaDrawView other = view;
        other.lightBinding.worldToView[12] = static_cast<float>(10 * i);
        ASSERT_NE(memo.CameraInverse(other), nullptr);
    }
    // The result is fetched anew instead of reading through the earlier pointer, whose slot may
    // hold another camera by now.
    ASSERT_NE(memo.CameraInverse(view), nullptr);
    EXPECT_FLOAT_EQ((*memo.CameraInverse(view))[12], -0.5f);
}

TEST(GrassDrawMemoTest, TheRulesVersionFollowsEveryRuleAndCount) {
    InteractiveGrassSettings settings;
    const std::uint64_t empty = GrassDrawRulesVersion(settings);
    EXPECT_EQ(GrassDrawRulesVersion(settings), empty);
    GrassPlacementRule rule;
    rule.RuleId = 3;
    rule.Target.Rgba8Hash = 0x1234;
    settings.Sources.push_back(rule);
    const std::uint64_t one = GrassDrawRulesVersion(settings);
    EXPECT_NE(one, empty);
    settings.Sources[0].InputBlack = 0.5f;
    EXPECT_NE(GrassDrawRulesVersion(settings), one);
    // Putting the old value back must give the old version again, so the version depends on the
    // content of the settings and not on how often they were edited.
    settings.Sources[0].InputBlack = rule.InputBlack;
    EXPECT_EQ(GrassDrawRulesVersion(settings), one);
    // Even a mask left at its defaults changes the version.
    settings.Masks.emplace_back();
    EXPECT_NE(GrassDrawRulesVersion(settings), one);
}

TEST(GrassDrawMemoTest, LeastFormsGiveNoKeyAndFailTheRefreshUnlessAHookAnswers) {
    RendererDuomar::PicaDrawView view;
    GrassSceneMesh mesh;
    EXPECT_FALSE(BuildGrassDrawMemoKey(view, 1, 2, true, true, true, false).has_value());
    EXPECT_FALSE(RefreshGrassMemoDraw(mesh, view, nullptr));
    GrassGeometryRegistry registry;
    EXPECT_FALSE(registry.Resolve({}).has_value());

    // The hooks are reached by reference, so what is assigned here is what the functions under
    // test find.
    GrassLeastFormHooks& hooks = GrassLeastFormTestHooks();
    hooks.memoKey = [](const RendererDuomar::PicaDrawView&, std::uint64_t rules, std::uint64_t generation, bool, bool,
                       bool, bool mask) {
        // The arguments are copied into separate words, so the comparison below shows that rules
        // 1, generation 2 and the mask flag arrive in their right places.
        return GrassDrawMemoKey{{rules, generation, mask ? 1u : 0u, 0}};
    };
    hooks.refresh = [](GrassSceneMesh& refreshed, const RendererDuomar::PicaDrawView&, const std::array<float, 16>*) {
        refreshed.clip_matrix[0] = 7.0f;
        return true;
    };
    const std::optional<GrassDrawMemoKey> key = BuildGrassDrawMemoKey(view, 1, 2, true, true, true, true);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->words, (std::array<std::uint64_t, 4>{1, 2, 1, 0}));
    EXPECT_TRUE(RefreshGrassMemoDraw(mesh, view, nullptr));
    EXPECT_EQ(mesh.clip_matrix[0], 7.0f);
    // Empties the hooks again so that later tests in this process meet the unhooked behaviour.
    hooks = {};
}

}  // namespace
}  // namespace Frelk::Wexor
