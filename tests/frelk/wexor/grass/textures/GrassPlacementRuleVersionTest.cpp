// The placement rule version over every field that changes what grows, and the placement view's refresh
// test over moves, turns and zooms.
#include "frelk/wexor/grass/textures/GrassPlacementRuleVersion.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/textures/GrassPlacementView.h"

namespace Frelk::Wexor {
namespace {

// Checks the two comparisons that tell whether grass must be placed again: a hash of rule and
// generation settings, and a test between two camera views. Both tests work from a baseline that
// is copied for each case, altered by one small function and compared with the untouched original.
// The cases with an expected false matter as much as the others, since they fix which differences
// must not cause new work. View() builds the camera matrices for the second half.
TEST(GrassPlacementRuleVersionTest, EveryFieldThatChangesTheGrassChangesTheVersion) {
    GrassPlacementRule rule;
    rule.RuleId = 3;
    // The target starts with a name, hash, size and slot mask that are all filled in, so each of
    // them can be altered on its own below.
    rule.Target = {"ground.png", 0x1234, 64, 32, 7};
    // One rectangle has to exist already, because the edge case writes to ActiveRects[0] and the
    // clearing case needs something to clear.
    rule.ActiveRects = {{0.1f, 0.2f, 0.3f, 0.4f}};
    const GrassGenerationSettings generation;
    const std::uint64_t base = GrassPlacementRuleVersion(rule, generation);
    using RuleChange = std::function<void(GrassPlacementRule&, GrassGenerationSettings&)>;
    // The change function receives both structs, so one table covers rule fields and generation
    // fields; a case ignores the one it leaves alone.
    struct Case {
        const char* name;
        RuleChange change;
        bool changes;
    };
    // The -0 cases set a value that compares equal to +0 but has another bit pattern. They expect
    // a new version, so the version has to depend on the bits of a float and not on its numeric
    // value.
    const std::vector<Case> cases{
        {"id", [](auto& r, auto&) { r.RuleId = 4; }, true},
        {"hash", [](auto& r, auto&) { r.Target.Rgba8Hash = 0x1235; }, true},
        {"width", [](auto& r, auto&) { r.Target.Width = 0; }, true},
        {"height", [](auto& r, auto&) { r.Target.Height = 33; }, true},
        {"slots", [](auto& r, auto&) { r.Target.MapperSlotMask = 1; }, true},
        {"channel", [](auto& r, auto&) { r.Channel = GrassSampleChannel::Alpha; }, true},
        {"wrap", [](auto& r, auto&) { r.Wrap = GrassWrapOverride::Mirror; }, true},
        {"invert", [](auto& r, auto&) { r.Invert = true; }, true},
        {"input black", [](auto& r, auto&) { r.InputBlack = 0.36f; }, true},
        {"input white", [](auto& r, auto&) { r.InputWhite = 0.9f; }, true},
        {"exponent", [](auto& r, auto&) { r.ResponseExponent = 2.0f; }, true},
        {"output black -0", [](auto& r, auto&) { r.OutputBlack = -0.0f; }, true},
        {"output white", [](auto& r, auto&) { r.OutputWhite = 0.5f; }, true},
        {"slope", [](auto& r, auto&) { r.MaximumSlopeDegrees = 47.0f; }, true},
        {"normal offset", [](auto& r, auto&) { r.NormalOffset = 0.25f; }, true},
        {"twin scale", [](auto& r, auto&) { r.TwinSampleScale = 0.5f; }, true},
        {"twin offset -0", [](auto& r, auto&) { r.TwinSampleOffset = -0.0f; }, true},
        {"a rectangle's edge", [](auto& r, auto&) { r.ActiveRects[0].vMax = 0.5f; }, true},
        {"another rectangle",
         [](auto& r, auto&) {
             // This rectangle spans the whole texture and makes the first one redundant, yet the
             // version still changes: it follows the stored list, not the area covered.
             r.ActiveRects.push_back({0, 0, 1, 1});
         },
         true},
        {"no rectangles", [](auto& r, auto&) { r.ActiveRects.clear(); }, true},
        {"density", [](auto&, auto& g) { g.InstancesPerSquareMeter = 9.0f; }, true},
        {"spacing", [](auto&, auto& g) { g.MinimumSpacing = 7.0f; }, true},
        {"seed", [](auto&, auto& g) { g.Seed = 2; }, true},
        {"randomness", [](auto&, auto& g) { g.IndividualRandomness = 0.5f; }, true},
        {"cluster strength -0", [](auto&, auto& g) { g.ClusterStrength = -0.0f; }, true},
        {"cluster scale", [](auto&, auto& g) { g.ClusterScale = 200.0f; }, true},
        {"coverage", [](auto&, auto& g) { g.ClusterCoverage = 0.5f; }, true},
        {"height min", [](auto&, auto& g) { g.BladeHeightMin = 17.0f; }, true},
        {"height max", [](auto&, auto& g) { g.BladeHeightMax = 43.0f; }, true},
        {"width min", [](auto&, auto& g) { g.BladeWidthMin = 1.0f; }, true},
        {"width max", [](auto&, auto& g) { g.BladeWidthMax = 5.0f; }, true},
        {"the name", [](auto& r, auto&) { r.Target.AssetName = "renamed.png"; }, false},
        {"the rule inherited from", [](auto& r, auto&) { r.TwinSourceRuleId = 8; }, false},
    };
    // Rule and settings are copied afresh for each case, so changes do not add up and each result
    // belongs to one field.
    for (const Case& c : cases) {
        GrassPlacementRule changed = rule;
        GrassGenerationSettings changedGeneration = generation;
        c.change(changed, changedGeneration);
        // The inequality is itself compared with the expected flag, so the last two cases fail if
        // the asset name or TwinSourceRuleId ever enters the version.
        EXPECT_EQ(GrassPlacementRuleVersion(changed, changedGeneration) != base, c.changes) << c.name;
    }
    // Two rectangles swapped are another rule.
    GrassPlacementRule two = rule;
    // A second, different rectangle is needed, as swapping equal ones would leave the list the
    // same.
    two.ActiveRects.push_back({0.5f, 0.5f, 0.9f, 0.9f});
    GrassPlacementRule swapped = two;
    std::swap(swapped.ActiveRects[0], swapped.ActiveRects[1]);
    EXPECT_NE(GrassPlacementRuleVersion(two, generation), GrassPlacementRuleVersion(swapped, generation));
}

// A view looking along z rotated by `degrees` about y, scaled by `zoom`, with the projective row (0, 0, 1).
GrassPlacementView View(float degrees = 0.0f, float zoom = 1.0f) {
    GrassPlacementView view;
    view.enabled = 1;
    const float c = std::cos(degrees * 3.14159265f / 180.0f);
    const float s = std::sin(degrees * 3.14159265f / 180.0f);
    // The rows give clip x, y, z and w. The last two are equal, so w is the depth along the view
    // direction, which is (0, 0, 1) at 0 degrees. Zoom scales just x and y, as a narrower field of
    // view would.
    const float rows[4][3] = {{c * zoom, 0, s * zoom}, {0, zoom, 0}, {-s, 0, c}, {-s, 0, c}};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 3; ++column) {
            // Element (row, column) goes to column × 4 + row, so -s from row 2, column 0 lands at
            // index 2 and s × zoom from row 0, column 2 at index 8. Elements from 12 on are not
            // written here.
            view.viewProjection[column * 4 + row] = rows[row][column];  // column-major
        }
    }
    view.cameraPosition = {100, 50, 100};
    view.exact = {1, 2, 3};
    // The moves in the table are fractions of this distance: 160 / 400 = 0.4 and 240 / 400 = 0.6.
    view.refreshDistance = 400.0f;
    return view;
}

TEST(GrassPlacementViewTest, AViewRefreshesWhenItMovesTurnsOrZoomsEnough) {
    const GrassPlacementView base = View();
    struct Case {
        const char* name;
        std::function<void(GrassPlacementView&)> change;
        bool refresh;
    };
    // The pairs of cases bracket each tolerance without fixing it exactly: between 0.4 and 0.6 of
    // the distance for moves, 3 and 10 degrees for turns, 1 and 5 percent for zooms. The exact
    // values have no tolerance; 0.0001 is enough. View(...) replaces the whole view, but the other
    // fields are set to the same values, so just the matrix differs.
    const std::vector<Case> cases{
        {"the same view", [](GrassPlacementView&) {}, false},
        {"disabled", [](GrassPlacementView& v) { v.enabled = 0; }, true},
        {"an exact value", [](GrassPlacementView& v) { v.exact[2] = 3.0001f; }, true},
        {"another refresh distance", [](GrassPlacementView& v) { v.refreshDistance = 401.0f; }, true},
        {"moved 0.4 of the distance", [](GrassPlacementView& v) { v.cameraPosition[0] += 160.0f; }, false},
        {"moved 0.6 of the distance", [](GrassPlacementView& v) { v.cameraPosition[2] -= 240.0f; }, true},
        {"turned 3 degrees", [](GrassPlacementView& v) { v = View(3.0f); }, false},
        {"turned 10 degrees", [](GrassPlacementView& v) { v = View(10.0f); }, true},
        {"zoomed 1 %", [](GrassPlacementView& v) { v = View(0.0f, 1.01f); }, false},
        {"zoomed 5 %", [](GrassPlacementView& v) { v = View(0.0f, 1.05f); }, true},
    };
    for (const Case& c : cases) {
        GrassPlacementView changed = base;
        c.change(changed);
        EXPECT_EQ(GrassPlacementViewNeedsRefresh(base, changed), c.refresh) << c.name;
        // The answer must not depend on which view is the older one, including when only one of
        // them is enabled.
        EXPECT_EQ(GrassPlacementViewNeedsRefresh(changed, base), c.refresh) << c.name << ", the other way";
    }
    // Two disabled views with equal distances never refresh, however far apart.
    GrassPlacementView a = base;
    GrassPlacementView b = View(90.0f);
    // Both flags have to be cleared: with just one view disabled, the "disabled" case above
    // expects a refresh.
    a.enabled = b.enabled = 0;
    b.cameraPosition = {1e6f, 0, 0};
    EXPECT_FALSE(GrassPlacementViewNeedsRefresh(a, b));
}

}  // namespace
}  // namespace Frelk::Wexor
