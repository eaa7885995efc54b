// The scene bridge's mask measurement as the settings panel sees it (the observed masks, asked every
// frame, and the highlight outline), when it runs at all, a resolver that fails inside it, and the mask
// diagnostics lines.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/scene/GrassSceneBridge.h"
#include "tests/frelk/wexor/grass/scene/support/GrassSceneFixtures.h"

namespace Frelk::Wexor {
namespace {

using namespace std::chrono_literals;
using Testing::GrassOverlayQuad;
using Testing::GrassQuadMesh;
using Testing::MeasureGrassFootprints;

// Publishes small quads to a GrassSceneBridge, has them prepared and measured, and checks the
// footprints, the outline lines and the text on stderr. A mesh has to be published before its
// source is prepared, and the bridge measures only while somebody has lately asked for the
// observed masks or the diagnostics switch is on. Frame numbers and time points are passed in by
// hand, so the ageing of requests, sources and highlights is tested without waiting. CountedScene
// and the highlight fixture hold the scenes that several steps share.
constexpr GrassSceneScope kScope{1, 7, 0x18000000};

// A mask of the given size whose every texel is 255.
std::shared_ptr<const GrassScalarMask> WhiteMask() {
    auto mask = std::make_shared<GrassScalarMask>();
    mask->width = 4;
    mask->height = 4;
    mask->channel = GrassSampleChannel::Alpha;
    // Sixteen values for 4 × 4 texels; the count has to follow width and height. With one value
    // throughout, a result cannot depend on where a triangle samples the mask.
    mask->values.assign(16, 255);
    return mask;
}

TEST(GrassSceneBridgeMeasurementTest, AFootprintMeasuresTheCoveredAreaAndItsCoverage) {
    struct Case {
        const char* name;
        GrassMaskMode mode;
        float strength;
        // The expected effectiveArea as a part of area: custom at strength 0.5 has to give 100 ×
        // 0.5 = 50, while area stays 100 in all three cases, even with the mask off.
        double effectiveShare;
    };
    const Case cases[] = {
        {"opaque, automatic", GrassMaskMode::Automatic, 1.0f, 1.0},
        {"custom at half strength", GrassMaskMode::Custom, 0.5f, 0.5},
        {"off", GrassMaskMode::Off, 1.0f, 0.0},
    };
    for (const Case& c : cases) {
        GrassSceneBridge bridge;
        GrassSceneMesh source = GrassQuadMesh(1, 0, 0, 10, 10);
        source.observed_texture = 0xA1;
        // The overlay is 12 × 12, or 144 square units, so the area of 100 expected below shows
        // that the footprint is clipped to the source.
        GrassSceneMesh overlay = GrassOverlayQuad(2, -1, -1, 11, 11);  // covers the whole source
        overlay.observed_texture = 0xA2;
        // Width and height differ so that a swap of the two in the reported selector would show.
        overlay.width = 8;
        overlay.height = 4;
        overlay.native_texture = 0x22;
        GrassOverlayAlpha& alpha = *overlay.overlay_alpha;
        alpha.rule.Mode = c.mode;
        alpha.rule.Strength = c.strength;
        alpha.rule.Rule.InputBlack = 0.0f;
        alpha.ruleImage = WhiteMask();
        bridge.Publish(source);
        bridge.Publish(overlay);
        const std::vector<GrassOverlayFootprint> observed = MeasureGrassFootprints(bridge, {source}, {1});
        // Fatal, because the next line reads element 0.
        ASSERT_EQ(observed.size(), 1u) << c.name;
        const GrassOverlayFootprint& footprint = observed[0];
        EXPECT_NEAR(footprint.area, 100.0, 1e-3) << c.name << ": the source's area";
        EXPECT_NEAR(footprint.effectiveArea, 100.0 * c.effectiveShare, 1e-3) << c.name;
        EXPECT_EQ(footprint.mask.Rgba8Hash, 0xA2u);
        EXPECT_EQ(footprint.mask.Width, 8u);
        EXPECT_EQ(footprint.mask.Height, 4u);
        EXPECT_EQ(footprint.mask.MapperSlotMask, 7u);
        EXPECT_EQ(footprint.source.Rgba8Hash, 0xA1u);
        EXPECT_EQ(footprint.surfaceKey, 2u);
        EXPECT_EQ(footprint.nativeTexture, 0x22u);
        EXPECT_EQ(footprint.mode, c.mode);
        EXPECT_TRUE(footprint.supported);
        EXPECT_TRUE(footprint.triangles.empty()) << "the panel gets no triangles";
    }
}

// The scene of one source and one overlay at `frame`, the overlay's resolver counting its runs.
struct CountedScene {
    GrassSceneMesh source = GrassQuadMesh(1, 0, 0, 10, 10);
    GrassSceneMesh overlay = GrassOverlayQuad(2, 2, 2, 4, 4);
    // The resolver holds its own reference to this counter, so copies of the resolver add to one
    // number and the counter outlives the scene if the bridge still keeps the overlay. It is
    // atomic because a run may happen on another thread than the test's.
    std::shared_ptr<std::atomic<int>> runs = std::make_shared<std::atomic<int>>(0);

    CountedScene() {
        // Captures the pointer by value and not `this`: in the test below the bridge is declared
        // before the scene and so is destroyed after it.
        overlay.overlay_alpha->sampler = [runs = runs](GrassOverlayAlpha&) { ++*runs; };
    }
    // Both meshes get the same frame, since an overlay of another frame is not gathered for the
    // source. A new overlayVersion is how a caller tells the bridge that the overlay changed.
    void Publish(GrassSceneBridge& bridge, std::uint64_t frame, std::uint64_t overlayVersion) {
        source.frame = frame;
        overlay.frame = frame;
        overlay.source_version = overlayVersion;
        bridge.Publish(source);
        bridge.Publish(overlay);
    }
};

// The resolver runs per measurement are not a fixed number here, so a reference bridge supplies
// them first. The second bridge then makes six preparations that must add no run, and one that
// must add exactly that number.
TEST(GrassSceneBridgeMeasurementTest, NothingIsMeasuredUnlessThePanelAskedWithinTwoFrames) {
    // What one measurement costs in resolver runs.
    GrassSceneBridge reference;
    CountedScene once;
    once.Publish(reference, 1, 1);
    ASSERT_EQ(MeasureGrassFootprints(reference, {once.source}, {1}).size(), 1u);
    const int perMeasurement = once.runs->load();
    ASSERT_GT(perMeasurement, 0);

    GrassSceneBridge bridge;
    CountedScene scene;
    scene.Publish(bridge, 1, 1);
    for (int call = 0; call < 3; ++call) {
        bridge.OverlaysFor(scene.source);  // never asked
    }
    // This call is also the request: it finds nothing yet, but from here the panel counts as
    // having asked at frame 1.
    EXPECT_TRUE(bridge.ObservedMasks().empty());
    // Frame 4 lies three frames after the request, one more than the window allows. The new
    // overlay version makes sure there is something changed to measure, so only the missing
    // request can hold it back.
    scene.Publish(bridge, 4, 2);
    for (int call = 0; call < 3; ++call) {
        bridge.OverlaysFor(scene.source);  // asked at frame 1, three frames ago
    }
    // Asked now, about an overlay changed past the cover hold: exactly one measurement runs.
    scene.Publish(bridge, 30, 3);
    ASSERT_EQ(MeasureGrassFootprints(bridge, {scene.source}, {1}).size(), 1u);
    // The counter was never reset, so equality also proves that the six earlier OverlaysFor calls
    // ran the resolver zero times.
    EXPECT_EQ(scene.runs->load(), perMeasurement);
}

TEST(GrassSceneBridgeMeasurementTest, ASourcePreparedTwoFramesBeforeTheLatestIsLeftOut) {
    GrassSceneBridge bridge;
    GrassSceneMesh source = GrassQuadMesh(1, 0, 0, 10, 10);
    source.frame = 5;
    GrassSceneMesh overlay = GrassOverlayQuad(2, 2, 2, 4, 4);
    overlay.frame = 5;
    bridge.Publish(source);
    bridge.Publish(overlay);
    ASSERT_EQ(MeasureGrassFootprints(bridge, {source}, {1}).size(), 1u);
    // This mesh lies far from the pair and has no overlay; its only part is to raise the latest
    // frame. The source stays at frame 5, so it is one frame behind at 6 and still listed, and two
    // behind at 7 and left out.
    GrassSceneMesh later = GrassQuadMesh(3, 50, 50, 60, 60);
    later.frame = 6;
    bridge.Publish(later);
    EXPECT_EQ(bridge.ObservedMasks().size(), 1u) << "prepared one frame back";
    later.frame = 7;
    bridge.Publish(later);
    EXPECT_TRUE(bridge.ObservedMasks().empty()) << "prepared two frames back";
}

class GrassSceneBridgeHighlightTest : public testing::Test {
protected:
    void SetUp() override {
        source.observed_texture = 0xA1;
        overlay.observed_texture = 0xA2;
        bridge.Publish(source);
        bridge.Publish(overlay);
        // The outline is drawn from measured footprints, so the pair has to be measured before a
        // test starts. A fatal failure in SetUp keeps the test body from running.
        ASSERT_EQ(MeasureGrassFootprints(bridge, {source}, {1}).size(), 1u);
    }

    GrassSceneBridge bridge;
    GrassSceneMesh source = GrassQuadMesh(1, 0, 0, 10, 10);
    GrassSceneMesh overlay = GrassOverlayQuad(2, 2, 2, 4, 4);
    // One fixed start for all deadlines: the tests pass t0 plus an offset instead of sleeping, so
    // a slow machine cannot change the outcome.
    GrassSceneBridge::Clock::time_point t0 = GrassSceneBridge::Clock::now();
};

TEST_F(GrassSceneBridgeHighlightTest, TheOutlineFollowsTheSelectorTheScopeAndHalfASecond) {
    // The name and the slot mask are not compared.
    const GrassTextureSelector highlighted{"overlay", 0xA2, 16, 16, 1};
    bridge.HighlightMask(highlighted, t0);
    const WorldDebugLineSet outline = bridge.MaskHighlight(kScope, t0);
    EXPECT_EQ(outline.width, 2.0f);
    EXPECT_EQ(outline.hidden_opacity, 0.35f);
    ASSERT_FALSE(outline.lines.empty());
    EXPECT_EQ(outline.lines.size() % 3, 0u) << "three edges per footprint triangle";
    for (const WorldDebugLine& line : outline.lines) {
        EXPECT_EQ(line.color, (std::array<float, 4>{1.0f, 0.65f, 0.05f, 1.0f}));
        for (const auto& point : {line.from, line.to}) {
            // Index 0 and 2 are the two axes on which the overlay spans 2 to 4; the height at
            // index 1 is not compared. The margin of 1e-4 leaves room for float rounding.
            const auto within = [](float v) { return v >= 2.0f - 1e-4f && v <= 4.0f + 1e-4f; };
            EXPECT_TRUE(within(point[0]) && within(point[2])) << "on the overlay's square";
        }
    }

    struct Case {
        const char* name;
        GrassSceneScope scope;
        GrassSceneBridge::Clock::duration after;
        bool drawn;
    };
    // Each case departs from the drawn state in one respect. kScope is the frame, room and target
    // of the fixture's meshes, and the scope cases use 0ms so that expiry cannot be what hides the
    // outline. The deadline itself still draws: 500 ms yes, 501 ms no.
    const Case cases[] = {
        {"at the deadline", kScope, 500ms, true},           {"past the deadline", kScope, 501ms, false},
        {"another frame", {2, 7, 0x18000000}, 0ms, false},  {"another room", {1, 8, 0x18000000}, 0ms, false},
        {"another target", {1, 7, 0x18100000}, 0ms, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(!bridge.MaskHighlight(c.scope, t0 + c.after).lines.empty(), c.drawn) << c.name;
    }
    // Renewing at 400 ms moves the deadline from 500 to 900 ms, so 800 ms draws only if the
    // renewal counted.
    bridge.HighlightMask(highlighted, t0 + 400ms);
    EXPECT_FALSE(bridge.MaskHighlight(kScope, t0 + 800ms).lines.empty()) << "renewed";
    // The hash still matches and only the width differs, 8 instead of 16. The time is t0 again, so
    // the highlight has not expired when it is asked for.
    bridge.HighlightMask(GrassTextureSelector{"", 0xA2, 8, 16, 7}, t0);
    EXPECT_TRUE(bridge.MaskHighlight(kScope, t0).lines.empty()) << "another size";
    bridge.HighlightMask(std::nullopt, t0);
    EXPECT_TRUE(bridge.MaskHighlight(kScope, t0).lines.empty()) << "cleared";
}

TEST(GrassSceneBridgeMeasurementTest, TheOutlineStopsAt16384Lines) {
    // Two overlays of one texture over 5,000 source triangles: 2 × 4,096 footprint triangles.
    GrassSceneBridge bridge;
    const GrassSceneMesh source = Testing::GrassGridMesh(1, 50.0f, 50);
    bridge.Publish(source);
    // One overlay would not reach the limit: 4,096 triangles × 3 edges are 12,288 lines. Two give
    // 24,576, which is past 16,384.
    for (const std::uint64_t key : {2u, 3u}) {
        GrassSceneMesh overlay = GrassOverlayQuad(key, -1, -1, 51, 51);
        overlay.observed_texture = 0xA2;
        bridge.Publish(overlay);
    }
    ASSERT_EQ(MeasureGrassFootprints(bridge, {source}, {2}).size(), 2u);
    const auto now = GrassSceneBridge::Clock::now();
    bridge.HighlightMask(GrassTextureSelector{"", 0xA2, 16, 16, 7}, now);
    // The limit counts lines, not triangles: 16,384 is no multiple of three, so a full outline
    // does not end on a whole triangle.
    EXPECT_EQ(bridge.MaskHighlight(kScope, now).lines.size(), GrassSceneBridge::kHighlightLineLimit);
}

TEST(GrassSceneBridgeMeasurementTest, AResolverThatThrowsCostsOneMeasurementAndOneLine) {
    GrassSceneBridge bridge;
    GrassSceneMesh failing = GrassQuadMesh(1, 0, 0, 10, 10);
    GrassSceneMesh thrower = GrassOverlayQuad(2, 2, 2, 4, 4);
    thrower.overlay_alpha->sampler = [](GrassOverlayAlpha&) { throw std::runtime_error("no pixels"); };
    GrassSceneMesh measured = GrassQuadMesh(3, 0, 0, 10, 10);
    // Both pairs lie on the same ground. The separate sequence keeps the throwing overlay out of
    // this source's set, as overlays are gathered only within one sequence.
    measured.sequence = 1;
    GrassSceneMesh overlay = GrassOverlayQuad(4, 2, 2, 4, 4);
    overlay.sequence = 1;
    for (const GrassSceneMesh& mesh : {failing, thrower, measured, overlay}) {
        bridge.Publish(mesh);
    }
    testing::internal::CaptureStderr();
    // Counts as the panel's request; without it the next call would prepare the failing source but
    // measure nothing, and the resolver would not throw.
    bridge.ObservedMasks();
    bridge.OverlaysFor(failing);
    const std::vector<GrassOverlayFootprint> observed = MeasureGrassFootprints(bridge, {measured}, {1});
    // Ends the capture before the fatal check, which would otherwise leave stderr captured for the
    // tests that follow.
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(observed.size(), 1u) << "a later source is measured";
    EXPECT_EQ(observed[0].surfaceKey, 4u);
    EXPECT_EQ(log, "[grass] mask measurement failed: no pixels\n");
}

// Switches the diagnostics on for one scope; the destructor removes the variable on an early
// return too, so later tests in the process do not print these lines.
class ScopedMaskDiagnostics {
public:
    ScopedMaskDiagnostics() { setenv("KESTROWE_GRASS_MASK_DIAGNOSTICS", "1", 1); }
    ~ScopedMaskDiagnostics() { unsetenv("KESTROWE_GRASS_MASK_DIAGNOSTICS"); }
};

TEST(GrassSceneBridgeMeasurementTest, TheMaskDiagnosticsLinesHaveTheirFormats) {
    GrassSceneBridge bridge;
    GrassSceneMesh source = GrassQuadMesh(1, 0, 0, 10, 10);
    source.submission = 11;
    source.native_texture = 0x21;
    source.observed_texture = 0xA1;
    source.rule_texture = 0xB1;
    source.rule_id = 3;
    GrassSceneMesh overlay = GrassOverlayQuad(2, 2, 2, 4, 4);
    overlay.submission = 12;
    overlay.native_texture = 0x22;
    overlay.observed_texture = 0xA2;
    // Kept apart from the pair by its place and by sequence 5, so it adds only the excluded line
    // and does not enter the source's set.
    GrassSceneMesh animated = GrassOverlayQuad(9, 50, 50, 51, 51);
    animated.world_space = false;
    animated.sequence = 5;
    animated.geometry = 0x99;

    std::string log;
    std::shared_ptr<const GrassOverlaySet> set;
    {
        const ScopedMaskDiagnostics diagnostics;
        testing::internal::CaptureStderr();
        bridge.Publish(animated);
        for (const float x : {1.0f, 2.0f}) {
            // Element 3 is the shift along x. The mesh moves twice under the same geometry, yet
            // the log may hold a single excluded line for it.
            animated.model_matrix[3] = x;
            bridge.Publish(animated);  // refused, reported once
        }
        bridge.Publish(source);
        bridge.Publish(overlay);
        set = bridge.OverlaysFor(source);  // measured without the panel: the switch is on
        const std::vector<GrassOverlayFootprint> observed = MeasureGrassFootprints(bridge, {source}, {1});
        log = testing::internal::GetCapturedStderr();
        ASSERT_EQ(observed.size(), 1u);
    }
    ASSERT_NE(set, nullptr);
    // Sixteen bins with the whole share in the last one, which agrees with effective_mean=1 in the
    // same line.
    const std::string bins =
        "0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,"
        "0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,1.000000,";
    // Sixteen hex digits and the terminating zero.
    char version[17];
    std::snprintf(version, sizeof version, "%016llx", static_cast<unsigned long long>(set->version));
    // The four lines are expected in the order of the calls above. Only the milliseconds are left
    // open; the version is taken from the set itself. The area follows from the overlay's 2 × 2
    // units: 4 square units print as 0.0004 square metres, so one unit counts as a centimetre.
    const std::regex expected(
        "KESTROWE_GRASS_MASK excluded=animated-geometry-or-uv geometry=0000000000000099\n"
        "KESTROWE_GRASS_MASK pair source_order=0 source_submission=11 source_geometry=0000000000000001 "
        "source_native=0000000000000021 source_texture_hash=00000000000000a1 configured_rule_hash=00000000000000b1 "
        "configured_rule_id=3 mask_order=100 mask_submission=12 mask_geometry=0000000000000002 "
        "mask_native=0000000000000022 mask_rule_hash=00000000000000a2 candidate_triangles=2\n"
        "KESTROWE_GRASS_MASK prepare source=0000000000000001 overlays=1 triangles=2 ms=[0-9]+\\.[0-9]{3} version=" +
        std::string(version) +
        "\n"
        "KESTROWE_GRASS_MASK coverage native=0000000000000022 rgba8=00000000000000a2 size=16x16 "
        "source=00000000000000a1 area_m2=0\\.000400 effective_mean=1\\.000000 supported=1 texture_hist=" +
        bins + " native_hist=" + bins + "\n");
    // regex_match has to cover the whole log, so an extra or repeated line fails as well as a
    // missing one.
    EXPECT_TRUE(std::regex_match(log, expected)) << log;
}

}  // namespace
}  // namespace Frelk::Wexor
