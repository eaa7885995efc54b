// The grass draw memo: least-recently-used eviction at its capacity, remembered rejections, the camera
// inverse cache and the rules version.
#include "frelk/wexor/grass/intake/GrassDrawMemo.h"

#include <array>
#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

namespace Frelk::Wexor {
namespace {

// Only the geometry varies, so two test keys are equal exactly when their values are.
GrassDrawMemoKey Key(std::uint64_t value) {
    GrassDrawMemoKey key;
    key.geometry = value;
    key.content = 1;
    key.texture_state = 2;
    return key;
}

// The submission number serves as a label that tells which stored mesh came back.
GrassSceneMesh Mesh(std::uint64_t drawId) {
    GrassSceneMesh mesh;
    mesh.submission = drawId;
    return mesh;
}

// Find has three answers: null for an unknown key, a pointer to an empty optional for a remembered
// rejection, and a pointer to a mesh. A caller has to test the pointer before the optional, or it
// would rebuild rejected draws every time.
TEST(GrassDrawMemoTest, FindReturnsTheStoredOutcomeAndMarksItUsed) {
    GrassDrawMemo memo;
    EXPECT_EQ(memo.Find(Key(1), 5), nullptr);
    memo.Store(Key(1), Mesh(11), 5);
    memo.Store(Key(2), std::nullopt, 5);  // a remembered rejection
    std::optional<GrassSceneMesh>* found = memo.Find(Key(1), 9);
    ASSERT_NE(found, nullptr);
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ((*found)->submission, 11u);
    std::optional<GrassSceneMesh>* rejection = memo.Find(Key(2), 9);
    ASSERT_NE(rejection, nullptr);
    EXPECT_FALSE(rejection->has_value());
    memo.Store(Key(2), Mesh(22), 10);  // a new outcome replaces the old one
    EXPECT_EQ((*memo.Find(Key(2), 10))->submission, 22u);
    EXPECT_EQ(memo.Size(), 2u);
    // Keys differ in every field, the flag included.
    GrassDrawMemoKey flagged = Key(1);
    flagged.mask_sources = true;
    EXPECT_EQ(memo.Find(flagged, 10), nullptr);
    // The hash has to take the flag as well, not just the equality.
    EXPECT_NE(GrassDrawMemoKeyHash{}(flagged), GrassDrawMemoKeyHash{}(Key(1)));
}

// Every Find that hits and every Store renews an entry's time of use, so the checks in this test
// change the eviction order themselves. Moving or adding a Find here changes which key goes.
TEST(GrassDrawMemoTest, AFullMemoEvictsTheLeastRecentlyUsedEntryAndAKnownKeyNothing) {
    GrassDrawMemo memo;
    const std::uint64_t capacity = GrassDrawMemo::kCapacity;
    for (std::uint64_t i = 0; i < capacity; ++i) {
        memo.Store(Key(i), std::nullopt, 10 + i);  // key 0 used longest ago, then 1, ...
    }
    ASSERT_NE(memo.Find(Key(0), 10 + capacity), nullptr);  // now key 1 is the least recently used
    memo.Store(Key(5), Mesh(5), 11 + capacity);            // a known key: nothing goes
    EXPECT_EQ(memo.Size(), capacity);
    // This look-up also renews key 1. Keys 0 and 1 are now recent, which leaves key 2, stored at
    // time 12, as the oldest.
    EXPECT_NE(memo.Find(Key(1), 12 + capacity), nullptr);

    memo.Store(Key(capacity), std::nullopt, 13 + capacity);  // the 4,097th key
    EXPECT_EQ(memo.Size(), capacity);
    EXPECT_EQ(memo.Find(Key(2), 14 + capacity), nullptr);  // 2 had become the least recently used
    // Key 3 was next in line after key 2; finding it shows that one new key pushes out a single
    // entry.
    for (const std::uint64_t kept : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{3}, capacity}) {
        EXPECT_NE(memo.Find(Key(kept), 14 + capacity), nullptr) << kept;
    }
}

// Scales by 2, 4 and 8 and moves by (translation, 2, 3), so different arguments give different,
// invertible cameras.
RendererDuomar::PicaDrawView CameraView(float translation) {
    RendererDuomar::PicaDrawView view;
    view.lightBinding.hasWorldToView = true;
    view.lightBinding.worldToView = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, translation, 2, 3, 1};  // column-major
    return view;
}

TEST(GrassDrawMemoTest, CameraInversesAreCachedForTheLastEightCameras) {
    GrassDrawMemo memo;
    EXPECT_EQ(memo.CameraInverse(RendererDuomar::PicaDrawView{}), nullptr);  // no camera

    const std::array<float, 16>* first = memo.CameraInverse(CameraView(1));
    ASSERT_NE(first, nullptr);
    // The scales invert to 1/2, 1/4 and 1/8. The translation becomes -1/2, -2/4 and -3/8, the
    // negated offset divided by the scale of its axis.
    const std::array<float, 16> expected{0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, -0.5f, -0.5f, -0.375f, 1};
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ((*first)[i], expected[i]) << i;
    }
    // The same address, not just equal numbers, shows that no second record was made.
    EXPECT_EQ(memo.CameraInverse(CameraView(1)), first);  // served from the cache
    RendererDuomar::PicaDrawView negativeZero = CameraView(1);
    // Matrices are compared as floats. A comparison of bytes would see another camera here and
    // invert again.
    negativeZero.lightBinding.worldToView[1] = -0.0f;  // equals +0
    EXPECT_EQ(memo.CameraInverse(negativeZero), first);

    // Eight new cameras join camera 1, one more than the cache holds.
    for (int i = 2; i <= 9; ++i) {  // the ninth camera drops the first
        ASSERT_NE(memo.CameraInverse(CameraView(static_cast<float>(i))), nullptr) << i;
    }
    EXPECT_EQ(memo.CameraCount(), GrassDrawMemo::kCameraCapacity);
    // The oldest record leaves from the front and the others move down, so the address that held
    // camera 1 now holds camera 2. A pointer from CameraInverse must not be kept across a call
    // that may add a camera.
    EXPECT_EQ(memo.CameraInverse(CameraView(2)), first) << "camera 2 is the oldest record now";
    const std::array<float, 16>* again = memo.CameraInverse(CameraView(1));  // inverted anew, appended
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, first);
    EXPECT_FLOAT_EQ((*again)[12], -0.5f);
    EXPECT_EQ(memo.CameraCount(), GrassDrawMemo::kCameraCapacity);
    EXPECT_EQ(memo.CameraInverse(CameraView(3)), first) << "camera 2 went for it";
}

TEST(GrassDrawMemoTest, FailedInversionsAreNeverCached) {
    GrassDrawMemo memo;
    RendererDuomar::PicaDrawView singular = CameraView(1);
    // The camera flag stays set, so the all-zero matrix reaches the inversion and fails there
    // instead of leaving early as a view without a camera.
    singular.lightBinding.worldToView = {};
    RendererDuomar::PicaDrawView nan = CameraView(1);
    nan.lightBinding.worldToView[5] = std::numeric_limits<float>::quiet_NaN();
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(memo.CameraInverse(singular), nullptr);
        EXPECT_EQ(memo.CameraInverse(nan), nullptr);
    }
    EXPECT_EQ(memo.CameraCount(), 0u);
    // A NaN never equals a cached matrix either: a record is not found through it.
    ASSERT_NE(memo.CameraInverse(CameraView(1)), nullptr);
    // This matrix differs from the cached one only in element 5. It finds no record, fails to
    // invert, and leaves the count at 1.
    EXPECT_EQ(memo.CameraInverse(nan), nullptr);
    EXPECT_EQ(memo.CameraCount(), 1u);
}

TEST(GrassDrawMemoTest, TheRulesVersionMovesWithEveryRuleModeStrengthQualityAndGenerationSetting) {
    InteractiveGrassSettings base;
    GrassPlacementRule rule;
    rule.RuleId = 3;
    rule.Target.Rgba8Hash = 0x1234;
    // One source and one mask are present so that the rows can change element 0 of each list.
    base.Sources.push_back(rule);
    base.Masks.emplace_back();
    base.Quality = GrassQuality::High;
    const std::uint64_t reference = GrassDrawRulesVersion(base);
    EXPECT_EQ(GrassDrawRulesVersion(base), reference);

    // The row that adds a source appends an exact copy of the first, so the length of the list
    // must count and not only its distinct rules.
    const struct {
        const char* name;
        std::function<void(InteractiveGrassSettings&)> change;
    } rows[] = {
        {"source input black", [](auto& s) { s.Sources[0].InputBlack = 0.5f; }},
        {"source texture", [](auto& s) { s.Sources[0].Target.Rgba8Hash = 0x99; }},
        {"another source", [](auto& s) { s.Sources.push_back(s.Sources[0]); }},
        {"no sources", [](auto& s) { s.Sources.clear(); }},
        {"mask mode", [](auto& s) { s.Masks[0].Mode = GrassMaskMode::Off; }},
        {"mask strength", [](auto& s) { s.Masks[0].Strength = 0.5f; }},
        {"mask rule", [](auto& s) { s.Masks[0].Rule.OutputWhite = 0.75f; }},
        {"another mask", [](auto& s) { s.Masks.emplace_back(); }},
        {"quality", [](auto& s) { s.Quality = GrassQuality::Low; }},
        {"density", [](auto& s) { s.Generation.InstancesPerSquareMeter = 9.0f; }},
        {"seed", [](auto& s) { s.Generation.Seed = 2; }},
        {"blade height", [](auto& s) { s.Generation.BladeHeightMax = 40.0f; }},
    };
    for (const auto& row : rows) {
        InteractiveGrassSettings changed = base;
        row.change(changed);
        EXPECT_NE(GrassDrawRulesVersion(changed), reference) << row.name;
    }
    InteractiveGrassSettings renamed = base;
    // If the name entered the version, a mere rename would make every remembered draw miss.
    renamed.Sources[0].Target.AssetName = "renamed";  // the name grows nothing
    EXPECT_EQ(GrassDrawRulesVersion(renamed), reference);
}

}  // namespace
}  // namespace Frelk::Wexor
