// The surface lighting phase of a native PICA draw on a running lavapipe backend (validation on), with the
// block builder and the point-shadow history scripted: the 80-byte threshold, one surface lighting view
// for consecutive draws with the same camera, the point-shadow histories the receiver refuses, the receivers
// counted in the diagnostics, the members
// the draw path writes into the block, the waterfall ripple height, the flow tracks of water draws, and the
// drop of a block whose camera cannot be inverted.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/draw/NativePicaDrawContext.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawSurfaceLighting.h"
#include "frelk/backends/vulkan/NativePicaWaterSurface.h"
#include "frelk/interfaces/NativeFrameTemporalSample.h"
#include "frelk/wexor/settings/lighting/GlobalIlluminationSources.h"
#include "frelk/wexor/shaders/PicaShaderInstrumentationFeatures.h"
#include "frelk/wexor/shaders/PicaShaderPipelineResult.h"
#include "frelk/wexor/shadows/PicaSurfaceLightingAssignments.h"
#include "frelk/wexor/shadows/PicaSurfaceLightingUniforms.h"
#include "tests/frelk/vulkan/support/NativePicaFrameHarness.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"

namespace wexor::test::vulkan {
namespace {

using Probe = Frelk::VulkanBackendProbe;
using Frelk::NativePicaDrawContext;
using Frelk::RendererDuomar::PicaDrawView;
using Frelk::RendererDuomar::PicaSurfaceLightingRequest;
using Frelk::RendererDuomar::PicaSurfaceLightingUniforms;
using Frelk::Wexor::PointShadowHistorySnapshot;

// Identity rotation with the translation (2, 3, -4) in elements 12 to 14. Its inverse therefore
// carries (-2, -3, 4) there, and the receiver binding test checks that -2 to prove the phase hands
// over the inverse and not the camera itself.
constexpr std::array<float, 16> kCamera{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, -4, 1};

// Drives the surface lighting phase directly on hand-made draw contexts, without recording a draw.
// Each call of the scripted builder adds one entry to four parallel lists, so a missing entry
// shows that the phase gave up before asking for a block.
class NativePicaSurfaceLightingPhaseTest : public NativePicaFrameTest {
protected:
    // The builder hook is installed outside the fixture object but captures this, so it has to be
    // in place before a test calls the phase and has to go again in TearDown. A test that wants
    // the real builder clears the hook itself.
    void SetUp() override {
        NativePicaFrameTest::SetUp();
        Frelk::RendererDuomar::SetPicaSurfaceLightingUniformsBuilderForTesting(
            [this](const PicaSurfaceLightingRequest& request) -> std::optional<PicaSurfaceLightingUniforms> {
                requests_.push_back(request);
                // The pointers in a request are only examined while the builder runs. Their facts
                // are stored as flags, so no test has to follow a pointer whose target may have
                // ended with the draw.
                hadView_.push_back(request.view != nullptr);
                hadPointShadows_.push_back(request.pointShadows != nullptr);
                isolatedEnvironment_.push_back(!request.environment->enabled);
                PicaSurfaceLightingUniforms block;
                // Filling the block with one repeated byte gives every float the same value, which
                // is neither 0 nor 1 nor any bound the tests use. A lane the draw path overwrote
                // can thus be told from one it left as built.
                std::memset(static_cast<void*>(&block), 0x3f, sizeof(block));  // every float 0.7460
                return block;
            });
    }
    // Clears the hook before the base class tears down, because the stored lambda points into this
    // fixture and would dangle once the test object is gone.
    void TearDown() override {
        Frelk::RendererDuomar::SetPicaSurfaceLightingUniformsBuilderForTesting({});
        NativePicaFrameTest::TearDown();
    }

    // A running backend whose "SurfaceLighting" is "PerPixel".
    Backend& StartLit() {
        Backend& vulkan = Start();
        Frelk::Wexor::EffectsSettings effects;
        effects.SurfaceLighting = Frelk::Wexor::SurfaceLightingMode::PerPixel;
        Probe::SetEffects(vulkan, effects);
        return vulkan;
    }

    // Returns a view that reads uniforms_ in place. Bytes written to uniforms_ after this call
    // still reach the draw, and a second call refills the storage under every earlier view, so
    // only the latest view may be used.
    PicaDrawView Draw(std::size_t uniformBytes) {
        uniforms_.assign(uniformBytes, 0);
        // The first two arguments come back as the key of the shadow history lookup: the point
        // history test expects namespace 3 and address 0x18000000.
        PicaDrawView view = TargetView(3, 0x18000000, 40, 24);
        view.domain = 1;
        view.layer = 1;
        view.vertexUniformBytes = uniforms_;
        view.lightBinding.hasWorldToView = true;
        view.lightBinding.worldToView = kCamera;
        return view;
    }
    // Sets by hand the flags that the tests need before they call the phase. It touches only these
    // three, so a test adds others, such as directionalShadowLighting, on the same context before
    // the phase runs.
    static void Classify(NativePicaDrawContext& context) {
        context.classification.perspective = true;
        context.classification.perPixelLighting = true;
        context.classification.lit = true;
    }
    // Builds a history that the phase accepts when the current frame number is 41. The order of
    // parameters is lights then face, while BuildPointShadowLayout takes face first, so History(2,
    // 132) means two lights with faces of 132.
    static PointShadowHistorySnapshot History(std::uint32_t lights, std::uint32_t face) {
        PointShadowHistorySnapshot history;
        history.layout = Frelk::RendererDuomar::BuildPointShadowLayout(face, lights);
        // A made-up handle that only has to differ from null. It must never reach a Vulkan call.
        history.atlas = reinterpret_cast<VkImage>(std::uintptr_t{0x1000});
        // The second bound keeps a light count above the slot array from writing past its end.
        // With two lights, slots 0 and 1 get the identities 0x70 and 0x71 and the rest stay at
        // their defaults.
        for (std::uint32_t i = 0; i < lights && i < history.slots.size(); ++i) {
            history.slots[i] = {0x70 + i, {0.0f, 0.0f, 0.0f}, 30.0f, 30.0f, 0.5f};
        }
        history.range = 1.0f;
        history.strength = 1.0f;
        history.frameId = 41;
        return history;
    }
    // Reads four floats at a byte offset of the finished block. Nothing is checked here: the block
    // must exist and hold at least offset + 16 bytes, which is why callers first make sure that
    // surfaceLighting is set.
    static std::array<float, 4> Member(const NativePicaDrawContext& context, std::size_t offset) {
        std::array<float, 4> values{};
        std::memcpy(values.data(), context.surfaceLightingUniforms.data() + offset, sizeof(values));
        return values;
    }

    // A water draw whose first coordinate set scrolls by the w of float registers 12 (u) and 13 (v).
    static constexpr std::size_t kUniformBytes = 512;
    static constexpr std::uint8_t kURegister = 12;
    static constexpr std::uint8_t kVRegister = 13;

    // Draw comes first because it zeroes uniforms_, and the two SetW calls must follow it or their
    // values would be lost. All other registers stay zero, among them those the layout names for
    // selectors and comparisons. The geometry number becomes the key of the draw's flow track.
    PicaDrawView FlowDraw(std::uint64_t geometry, float u, float v) {
        PicaDrawView view = Draw(kUniformBytes);
        view.geometryIdentity = geometry;
        Frelk::RendererDuomar::PicaVertexTextureCoordinateLayout& layout = layout_.texture_coordinates[0];
        layout.present = 1;
        layout.boolean_uniform = 5;
        layout.call_selector = {17, 2};
        layout.routine_compare_uniform = 18;
        layout.routine_compare_x = 0;
        layout.routine_compare_y = 1;
        layout.first_selector = {15, 1};
        layout.first_compare_uniform = 16;
        layout.first_compare_x = 2;
        layout.first_compare_y = 3;
        layout.u_uniform = kURegister;
        layout.v_uniform = kVRegister;
        layout.offset = {24, 3};
        // The routes form a chain: the last number of each entry is the first of the next, 4 to 6,
        // 6 to 7 and 7 to 8. route_count has to agree with the entries filled in here.
        layout.routes = {{{4, {19, 0}, 6}, {6, {25, 1}, 7}, {7, {26, 2}, 8}}};
        layout.route_count = 3;
        view.temporalVertexProgram.hook_layout = layout_;
        SetW(kURegister, u);
        SetW(kVRegister, v);
        return view;
    }
    // A register is four floats of 4 bytes, so w lies 12 bytes into it: register 12 is written 204
    // bytes past the float register offset and register 13 at 220. There is no bounds check, so
    // uniforms_ must already have its full size.
    void SetW(std::uint8_t reg, float value) {
        std::memcpy(uniforms_.data() + Frelk::kPicaSurfaceLightingFloatRegisterOffset + reg * 16u + 12u, &value,
                    sizeof(value));
    }
    // Gives the scene a direct temporal sample that runs from frame - 1 to frame and lasts 1/30
    // second, the time step the flow speed is divided by. frame must be at least 1, since the
    // subtraction is unsigned. A failing ASSERT leaves only this helper, not the calling test.
    static void SetSourceFrame(Backend& vulkan, std::uint64_t frame) {
        Frelk::Wexor::PicaSceneFrame& scene = vulkan.MainSceneFrame();
        // The scene frame is begun once; later calls only replace its sample, so one test can step
        // through several source frames.
        if (!scene.Active()) {
            scene.BeginFrame(0, 1);
        }
        Frelk::RendererDuomar::PicaFrameCompositionPolicy policy;
        policy.multiplier = 1;
        ASSERT_TRUE(scene.SetTemporalSample(Frelk::Wexor::BuildNativeFrameTemporalSample(
            policy, Frelk::RendererDuomar::PicaFrameTemporalSampleKind::Direct, frame - 1, frame, 1, 1.0f,
            1.0f / 30.0f)));
    }
    // Runs one water draw and returns its flow member: lanes 0 and 1 are the u and v speed per
    // second, and lane 2 is 1 only when the flow is valid. The check is an EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    std::array<float, 4> RunFlow(Backend& vulkan, std::uint64_t geometry, float u, float v) {
        const PicaDrawView view = FlowDraw(geometry, u, v);  // the context holds it by reference
        NativePicaDrawContext context(view);
        Classify(context);
        Probe::BuildNativePicaDrawSurfaceLighting(vulkan, context);
        EXPECT_TRUE(context.surfaceLighting);
        return Member(context, Frelk::kPicaSurfaceWaterFlowOffset);
    }

    Frelk::RendererDuomar::PicaVertexShaderHookLayout layout_;
    std::vector<std::uint8_t> uniforms_;
    // Entry i of this list and of the three flag lists below belongs to the same builder call.
    std::vector<PicaSurfaceLightingRequest> requests_;
    std::vector<bool> hadView_;
    std::vector<bool> hadPointShadows_;
    std::vector<bool> isolatedEnvironment_;
};

TEST_F(NativePicaSurfaceLightingPhaseTest, EightyBytesStartTheBlockAndConsecutiveDrawsShareOneView) {
    Backend& vulkan = StartLit();
    {
        // One byte short of the 80-byte header: the phase stops before the builder, so the request
        // list stays empty as well as the block.
        const PicaDrawView view = Draw(79);
        NativePicaDrawContext context(view);
        Classify(context);
        Probe::BuildNativePicaDrawSurfaceLighting(vulkan, context);
        EXPECT_FALSE(context.surfaceLighting);
        EXPECT_TRUE(context.surfaceLightingUniforms.empty());
        EXPECT_TRUE(requests_.empty());
    }
    // The counter is compared with this starting value, so the test does not depend on views built
    // earlier.
    const std::uint64_t builds = vulkan.SurfaceLightingViewCache().Builds();
    // Both draws carry kCamera. The first builds the view and the second finds it in the cache,
    // which makes one build for two requests.
    for (int draw = 0; draw < 2; ++draw) {
        const PicaDrawView view = Draw(80);
        NativePicaDrawContext context(view);
        Classify(context);
        Probe::BuildNativePicaDrawSurfaceLighting(vulkan, context);
        EXPECT_TRUE(context.surfaceLighting);
        EXPECT_EQ(context.surfaceLightingUniforms.size(), Frelk::RendererDuomar::kPicaSurfaceLightingUniformBytes);
    }
    EXPECT_EQ(vulkan.SurfaceLightingViewCache().Builds(), builds + 1);
    ASSERT_EQ(requests_.size(), 2u);
    EXPECT_TRUE(hadView_[0] && hadView_[1]);
    EXPECT_TRUE(requests_[1].floatUniforms.empty());  // 80 bytes: the header alone
    // A draw without a camera gets no view, and leaves the cache as it was.
    PicaDrawView cameraless = Draw(1024);
    // The matrix still holds kCamera, so this flag alone is what denies the draw a view.
    cameraless.lightBinding.hasWorldToView = false;
    NativePicaDrawContext context(cameraless);
    Classify(context);
    Probe::BuildNativePicaDrawSurfaceLighting(vulkan, context);
    EXPECT_FALSE(hadView_.back());
    // The float uniforms are what follows the header: 1024 - 80 leaves 944, just as 80 - 80 left
    // none above.
    EXPECT_EQ(requests_.back().floatUniforms.size(), 1024u - 80u);
    EXPECT_EQ(vulkan.SurfaceLightingViewCache().Builds(), builds + 1);
    Finish();
}

TEST_F(NativePicaSurfaceLightingPhaseTest, OnlyAConsistentPointHistoryGivesTheDrawAReceiver) {
    Backend& vulkan = StartLit();
    // GTEST_SKIP returns from the test at once, so the backend has to be finished before it.
    if (!Probe::OwnedDrawsEnabled(vulkan)) {
        Finish();
        GTEST_SKIP() << "NRI-owned draws are off on this device";
    }
    // The lookup is asked with this number as its serial, and History stamps its snapshots with
    // the same 41.
    Probe::SetFrameNumber(vulkan, 41);
    Probe::OpenDiagnosticsFrame(vulkan, 0);
    PointShadowHistorySnapshot answer;
    std::vector<std::array<std::uint64_t, 3>> asked;
    // The lambda reads answer by reference, so assigning a new snapshot between runs changes what
    // the next draw is told. The hook has to be removed before answer and asked go out of scope.
    vulkan.DirectionalShadowPass().SetPointHistoryLookupForTesting(
        [&](std::uint64_t ns, std::uint32_t address, std::uint64_t serial) {
            asked.push_back({ns, address, serial});
            return answer;
        });
    const auto run = [&](bool pointShadowLighting) {
        const PicaDrawView view = Draw(256);
        NativePicaDrawContext context(view);
        Classify(context);
        context.classification.pointShadowLighting = pointShadowLighting;
        Probe::BuildNativePicaDrawSurfaceLighting(vulkan, context);
        return context.pointShadowReceiver;
    };
    answer = History(2, 132);
    EXPECT_TRUE(run(true));
    EXPECT_TRUE(hadPointShadows_.back());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], (std::array<std::uint64_t, 3>{3, 0x18000000, 41}));
    // An empty snapshot counts as no history: the draw still gets its block, but the builder sees
    // no point shadows.
    answer = {};
    EXPECT_FALSE(run(true));
    EXPECT_FALSE(hadPointShadows_.back());
    answer = History(2, 132);
    // Changing the width after the layout was built makes it disagree with its other fields, and
    // the phase refuses the history although it is otherwise the one accepted above.
    answer.layout.atlasWidth = answer.layout.tileSize * 4;
    EXPECT_FALSE(run(true));
    answer = History(2, 132);
    EXPECT_FALSE(run(false));  // point shadow lighting off: not even asked
    // Three lookups for four runs so far: the accepted, the empty and the inconsistent history.
    // The run with point shadow lighting off added none.
    EXPECT_EQ(asked.size(), 3u);
    vulkan.DirectionalShadowPass().SetPointHistoryLookupForTesting({});
    EXPECT_FALSE(run(true));  // the pass answers nothing of its own
    // Every draw that asked counts, the one consistent history as bound; the draw that did not ask, not at all.
    const Frelk::WexorVulkanFrameDiagnostics counts = Probe::TakeDiagnosticsFrame(vulkan);
    EXPECT_EQ(counts.nri_point_shadow_receiver_draw_count, 4u);
    EXPECT_EQ(counts.nri_point_shadow_receiver_bound_draw_count, 1u);
    Finish();
}

TEST_F(NativePicaSurfaceLightingPhaseTest, WithoutAScriptTheDrawTakesTheBlockBuiltFromItsUniforms) {
    // Removes the script that SetUp installed, so the phase falls back to the real builder and the
    // values below are computed from the uniform bytes.
    Frelk::RendererDuomar::SetPicaSurfaceLightingUniformsBuilderForTesting({});
    Backend& vulkan = StartLit();
    PicaDrawView view = Draw(kUniformBytes);
    Frelk::RendererDuomar::PicaVertexShaderHookLayout layout;
    layout.transform = {1, 0, 4, 4, 3, 7, 3, 0, 1};
    Frelk::RendererDuomar::PicaVertexSurfaceLayout& surface = layout.surface;
    surface.normal_temporary = 0;
    surface.tint_boolean_uniform = 1;  // the lighting bit
    surface.tint_first_uniform = 10;   // material diffuse
    surface.tint_second_uniform = 11;  // material ambient
    surface.inner_boolean_uniform = 2;
    surface.inner_input = 3;
    // Each pair is a register and a lane: the scale is register 12 lane 0, and the selector below
    // is register 12 lane 1.
    surface.inner_scale = {12, 0};
    surface.light_selector = {12, 1};
    // The first register of each light, three registers per light: 14 to 16, 17 to 19 and 20 to
    // 22. Only the first light is active, because lane 3 of register 14 equals the selector value
    // 7, while registers 17 and 20 are still zero.
    surface.light_rows = {14, 17, 20};
    view.temporalVertexProgram.hook_layout = layout;
    // The boolean uniforms are bits of the first word, so boolean 1, named as the tint switch
    // above, is the value 2.
    const std::uint32_t booleans = 1u << 1;
    std::memcpy(uniforms_.data(), &booleans, sizeof(booleans));
    const auto set = [&](std::uint8_t reg, std::array<float, 4> value) {
        std::memcpy(uniforms_.data() + Frelk::kPicaSurfaceLightingFloatRegisterOffset + reg * 16u, value.data(), 16);
    };
    set(10, {0.5f, 0.25f, 1.0f, 1.0f});
    set(11, {0.2f, 0.4f, 0.6f, 1.0f});
    set(12, {1.0f, 7.0f, 0.0f, 0.0f});
    set(14, {0.0f, -1.0f, 0.0f, 7.0f});  // active: its fourth lane is the selector
    set(15, {1.0f, 1.0f, 1.0f, 1.0f});
    set(16, {0.5f, 0.5f, 0.5f, 0.0f});
    NativePicaDrawContext context(view);
    Classify(context);
    Probe::BuildNativePicaDrawSurfaceLighting(vulkan, context);
    ASSERT_TRUE(context.surfaceLighting);
    ASSERT_EQ(context.surfaceLightingUniforms.size(), 2992u);
    EXPECT_EQ(Member(context, 0), (std::array<float, 4>{0.5f, 0.25f, 1.0f, 1.0f}));
    // The stored direction is the light row negated: (0, -1, 0) in register 14 becomes (0, 1, 0),
    // and lane 3 is 1 for an active light instead of the selector value 7.
    EXPECT_EQ(Member(context, 112), (std::array<float, 4>{0.0f, 1.0f, 0.0f, 1.0f}));
    EXPECT_EQ(Member(context, 64), (std::array<float, 4>{1.0f, 0.0f, 0.0f, 0.0f}));  // the camera's linear part
    std::uint32_t enabled = 0;
    std::memcpy(&enabled, context.surfaceLightingUniforms.data() + 48, sizeof(enabled));
    EXPECT_EQ(enabled, 1u);
    EXPECT_TRUE(requests_.empty());  // the script was not asked

    // The same draw with the light's lane turned non-finite keeps its native lighting.
    set(15, {1.0f, std::numeric_limits<float>::infinity(), 1.0f, 1.0f});
    // The same view is used again. It reads uniforms_ in place, so the infinity just written to
    // register 15 reaches this draw without a new Draw call.
    NativePicaDrawContext broken(view);
    Classify(broken);
    Probe::BuildNativePicaDrawSurfaceLighting(vulkan, broken);
    EXPECT_FALSE(broken.surfaceLighting);
    Finish();
}

TEST_F(NativePicaSurfaceLightingPhaseTest, TheDrawPathWritesReferenceUpGiSourcesAndReflectionOwnership) {
    Backend& vulkan = Start();
    Frelk::Wexor::EffectsSettings effects;
    effects.SurfaceLighting = Frelk::Wexor::SurfaceLightingMode::PerPixel;
    effects.Reflections.Mode = Frelk::Wexor::ReflectionMode::HiZ;
    Probe::SetEffects(vulkan, effects);
    Frelk::RendererDuomar::PicaEnvironmentLighting environment;
    // Must be on for this test to tell anything: the script records whether a request's
    // environment is disabled, and a disabled default would look the same for plain and isolated
    // draws.
    environment.enabled = true;
    Probe::SetEnvironmentLighting(vulkan, environment);
    // The expected weights are resolved from the same settings the backend was given, so the test
    // follows the defaults instead of fixing numbers.
    const Frelk::Wexor::GlobalIlluminationSourceWeights weights =
        Frelk::Wexor::ResolveGlobalIlluminationSources(effects.GlobalIllumination);
    const auto run = [&](bool isolated, bool fragmentLighting) {
        PicaDrawView view = Draw(256);
        view.fragmentFeatures.lightingEnabled = fragmentLighting;
        // The returned context outlives the local view it refers to. Callers may read its own
        // block bytes, but must not run another phase on it.
        auto context = std::make_unique<NativePicaDrawContext>(view);
        Classify(*context);
        context->classification.isolatedSurfaceLighting = isolated;
        Probe::BuildNativePicaDrawSurfaceLighting(vulkan, *context);
        EXPECT_TRUE(context->surfaceLighting);
        return context;
    };
    const auto plain = run(false, false);
    const std::array<float, 4> gi = Member(*plain, Frelk::kPicaSurfaceGiSourcesOffset);
    EXPECT_EQ(gi, (std::array<float, 4>{weights.weights[0], weights.weights[1], weights.weights[2], 0.0f}));
    EXPECT_NE(Member(*plain, Frelk::kPicaSurfaceBakedReferenceUpOffset)[0], 0.0f);  // kept as built
    // Lane 3 of the flow member tells whether reflections are on: 1 under HiZ here, and 0 at the
    // end of the test once the mode is Off.
    EXPECT_EQ(Member(*plain, Frelk::kPicaSurfaceWaterFlowOffset)[3], 1.0f);
    EXPECT_FALSE(isolatedEnvironment_.back());

    const auto isolated = run(true, false);
    // An isolated draw loses both the illumination weights and the baked reference-up, and its
    // request carries a disabled environment.
    EXPECT_EQ(Member(*isolated, Frelk::kPicaSurfaceGiSourcesOffset), (std::array<float, 4>{}));
    EXPECT_EQ(Member(*isolated, Frelk::kPicaSurfaceBakedReferenceUpOffset), (std::array<float, 4>{}));
    EXPECT_TRUE(isolatedEnvironment_.back());

    const auto fragmentLit = run(false, true);
    // Fragment lighting alone is enough to clear the baked reference-up, even when the draw is not
    // isolated.
    EXPECT_EQ(Member(*fragmentLit, Frelk::kPicaSurfaceBakedReferenceUpOffset), (std::array<float, 4>{}));

    effects.Reflections.Mode = Frelk::Wexor::ReflectionMode::Off;
    Probe::SetEffects(vulkan, effects);
    EXPECT_EQ(Member(*run(false, false), Frelk::kPicaSurfaceWaterFlowOffset)[3], 0.0f);
    Finish();
}

TEST_F(NativePicaSurfaceLightingPhaseTest, ASingularCameraDropsTheBlockOfADirectionalReceiver) {
    Backend& vulkan = StartLit();
    PicaDrawView view = Draw(256);
    // The all-zero matrix has no inverse, while hasWorldToView stays true. The draw thus fails at
    // the inversion and not for want of a camera.
    view.lightBinding.worldToView = {};
    NativePicaDrawContext receiver(view);
    Classify(receiver);
    receiver.classification.directionalShadowLighting = true;
    Probe::BuildNativePicaDrawSurfaceLighting(vulkan, receiver);
    EXPECT_FALSE(receiver.surfaceLighting);
    EXPECT_TRUE(receiver.surfaceLightingUniforms.empty());
    // The builder was still called, with a null view; the block it returned was dropped
    // afterwards. hadView_ would otherwise be empty and back() invalid.
    EXPECT_FALSE(hadView_.back());
    // Without directional shadow lighting the same draw keeps its block, only without a view.
    NativePicaDrawContext plain(view);
    Classify(plain);
    Probe::BuildNativePicaDrawSurfaceLighting(vulkan, plain);
    EXPECT_TRUE(plain.surfaceLighting);
    Finish();
}

// Calls the receiver binding step on its own, so the block that the lighting step would have left
// in the context is filled in by hand. Draws are then refused one condition at a time, and the
// builder's call count shows whether the refusal came before it.
TEST_F(NativePicaSurfaceLightingPhaseTest, AReceiverProgramGetsTheBindingOfItsLightsAndHistory) {
    using Frelk::RendererDuomar::PicaSurfaceShadowReceiverBinding;
    using Frelk::RendererDuomar::PicaSurfaceShadowReceiverRequest;
    Backend& vulkan = StartLit();
    Frelk::RendererDuomar::PicaEnvironmentLighting environment;
    environment.directionalLights[0].intensity = 1.0f;
    Probe::SetEnvironmentLighting(vulkan, environment);
    Frelk::Wexor::NriDirectionalShadowHistorySnapshot history;
    // Made-up handles that are only compared, never used by Vulkan.
    history.atlas = reinterpret_cast<VkImage>(std::uintptr_t{0x10});
    history.atlasView = reinterpret_cast<VkImageView>(std::uintptr_t{0x20});
    history.layout.levelCount = 2;
    history.frameId = 5;
    // The draw's surface lighting block, whose key light the receiver gathers.
    Frelk::RendererDuomar::PicaSurfaceLightingUniforms block;
    // Lane 3 marks the key light as present. Setting it to 0 later leaves the draw with no light
    // at all.
    block.environment_directions[0] = {0.0f, 1.0f, 0.0f, 1.0f};
    bool historyPresent = true;
    vulkan.DirectionalShadowPass().SetHistoryLookupForTesting(
        [&](std::uint64_t, std::uint32_t,
            std::uint64_t) -> std::optional<Frelk::Wexor::NriDirectionalShadowHistorySnapshot> {
            if (!historyPresent) {
                return std::nullopt;
            }
            return history;
        });
    // One entry for each builder call, so its size tells how many draws got that far.
    std::vector<std::size_t> lightCounts;
    std::uint32_t flags = 3;
    std::uint32_t mode = 4;
    Frelk::RendererDuomar::SetPicaSurfaceShadowReceiverBindingBuilderForTesting(
        [&](const PicaSurfaceShadowReceiverRequest& request) -> std::optional<PicaSurfaceShadowReceiverBinding> {
            lightCounts.push_back(static_cast<std::size_t>(std::count_if(
                request.lights.begin(), request.lights.end(), [](const auto& light) { return light.lit != 0; })));
            EXPECT_EQ(request.lights.size(), 12u);
            EXPECT_EQ(request.history->frameId, 5u);
            // Element 12 is the x translation, 2 in kCamera and so -2 in its inverse.
            EXPECT_FLOAT_EQ(request.viewToWorld[12], -2.0f);  // the camera's inverse
            PicaSurfaceShadowReceiverBinding binding;
            binding.mode = mode;
            binding.flags = flags;
            // The script always hands back the full 5728 bytes. The runs with flags 3 keep them
            // all, while those with flags 0 and 1 end up with 2928, so the shortening happens in
            // the draw path.
            binding.bytes.assign(5728, 0x11);
            return binding;
        });
    Frelk::Wexor::PicaShaderPipelineResult result;
    result.directional_shadow_status = 2;
    result.applied_instrumentation_features =
        static_cast<std::uint32_t>(Frelk::Wexor::PicaShaderInstrumentationFeature::DirectionalShadowReceiver);
    // The atlas slot the draw binds: the history's own atlas with the block built from it, else none.
    VkImageView boundAtlas = VK_NULL_HANDLE;
    const auto run = [&](bool surfaceLighting) {
        const PicaDrawView view = Draw(256);
        NativePicaDrawContext context(view);
        Classify(context);
        context.classification.directionalShadowLighting = true;
        context.surfaceLighting = surfaceLighting;
        if (surfaceLighting) {
            // The block is copied anew for each run, so changes to environment_directions between
            // runs take effect on the next one.
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(&block);
            context.surfaceLightingUniforms.assign(bytes, bytes + sizeof(block));
        }
        context.shaderResult = &result;
        Probe::BuildNativePicaDrawShadowReceiverBinding(vulkan, context);
        boundAtlas = context.directionalShadowAtlasView;
        // Atlas and receiver uniforms come together or not at all, whichever way the draw was
        // refused.
        EXPECT_EQ(context.directionalShadowAtlas != VK_NULL_HANDLE, !context.receiverUniforms.empty());
        return context.receiverUniforms.size();
    };
    Probe::OpenDiagnosticsFrame(vulkan, 0);
    EXPECT_EQ(run(true), 5728u);
    EXPECT_EQ(boundAtlas, history.atlasView);
    ASSERT_EQ(lightCounts.size(), 1u);
    EXPECT_EQ(lightCounts[0], 1u);  // the key light alone: the draw's uniforms hold no native light
    flags = 0;
    mode = 3;
    EXPECT_EQ(run(true), 2928u);
    EXPECT_EQ(run(false), 0u);  // no surface lighting block, no binding
    EXPECT_EQ(boundAtlas, VK_NULL_HANDLE);
    historyPresent = false;
    EXPECT_EQ(run(true), 0u);
    historyPresent = true;
    result.directional_shadow_status = 1;
    EXPECT_EQ(run(true), 0u);
    // Still the two calls of the first two runs: a missing block, a missing history and status 1
    // each end the step before the builder.
    EXPECT_EQ(lightCounts.size(), 2u);
    // Status 3 is accepted like status 2, as the last run shows. The empty result right below
    // therefore comes from the missing light alone.
    result.directional_shadow_status = 3;
    block.environment_directions[0][3] = 0.0f;
    EXPECT_EQ(run(true), 0u);  // no light at all
    EXPECT_EQ(lightCounts.size(), 2u);
    block.environment_directions[0][3] = 1.0f;
    flags = 1;
    mode = 1;
    EXPECT_EQ(run(true), 2928u);
    // Six draws wanted the binding (status 1 did not); three got one: modes 4 and 3 light it, mode 1 does
    // not, and the two with flag bit 0 sample the history.
    const Frelk::WexorVulkanFrameDiagnostics counts = Probe::TakeDiagnosticsFrame(vulkan);
    // Seven runs in all, less the one with status 1. Refusals for a missing block, history or
    // light still count as eligible.
    EXPECT_EQ(counts.nri_directional_shadow_receiver_eligible_draw_count, 6u);
    EXPECT_EQ(counts.nri_directional_shadow_receiver_lighting_available_draw_count, 3u);
    EXPECT_EQ(counts.nri_directional_shadow_receiver_lighting_enabled_draw_count, 2u);
    EXPECT_EQ(counts.nri_directional_shadow_receiver_ambient_only_draw_count, 0u);
    // The two direct counts split the two lit draws between them, one unmatched and one matched.
    EXPECT_EQ(counts.nri_directional_shadow_receiver_direct_unmatched_draw_count, 1u);
    EXPECT_EQ(counts.nri_directional_shadow_receiver_direct_matched_draw_count, 1u);
    EXPECT_EQ(counts.nri_directional_shadow_receiver_history_bound_draw_count, 2u);
    // These two hooks capture locals of this test by reference, and the fixture's own TearDown
    // code resets only the surface lighting builder, so they are removed here while the locals
    // still exist.
    Frelk::RendererDuomar::SetPicaSurfaceShadowReceiverBindingBuilderForTesting({});
    vulkan.DirectionalShadowPass().SetHistoryLookupForTesting({});
    Finish();
}

// The ripple height is replaced only if all conditions hold: bit 2 of the catalog flags, an
// invertible camera, and a height above half the wider horizontal side. The first case is 25 tall
// against 8, so it passes; the second is 4 against 8, exactly half, and fails because the
// comparison is strict.
TEST_F(NativePicaSurfaceLightingPhaseTest, ATallCatalogWaterDrawSetsTheRippleHeightToItsBottom) {
    Backend& vulkan = StartLit();
    struct Case {
        const char* name;
        std::array<float, 3> minimum;
        std::array<float, 3> maximum;
        std::uint8_t flags;
        bool camera;
        bool fall;
    };
    const std::array<Case, 5> cases{{
        {"tall, bit 2", {0, -5, 0}, {4, 20, 8}, 0x4, true, true},
        {"exactly half as tall", {0, 0, 0}, {4, 4, 8}, 0x4, true, false},
        {"flat, bit 2", {0, 0, 0}, {40, 3, 40}, 0x5, true, false},
        {"tall without bit 2", {0, -5, 0}, {4, 20, 8}, 0x1, true, false},
        {"tall under a camera without a view", {0, -5, 0}, {4, 20, 8}, 0x4, false, false},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PicaDrawView view = Draw(256);
        if (!c.camera) {
            view.lightBinding.worldToView = {};  // singular: the cached view is rebuilt empty
        }
        NativePicaDrawContext context(view);
        Classify(context);
        Frelk::NativePicaWaterSurface& water = context.classification.water;
        // The bounds and flags are written after Classify and before the phase call, since the
        // phase reads them from the context.
        water.boundsValid = true;
        water.boundsMin = c.minimum;
        water.boundsMax = c.maximum;
        water.catalogWater = true;
        water.catalogFlags = c.flags;
        Probe::BuildNativePicaDrawSurfaceLighting(vulkan, context);
        ASSERT_TRUE(context.surfaceLighting);
        const float height = Member(context, Frelk::kPicaSurfaceWaterRipplesOffset)[3];
        if (c.fall) {
            EXPECT_EQ(height, -5.0f);
        } else {
            // The scripted fill value matches none of the minima 0 and -5, so a lane equal to the
            // minimum could only have been written by the draw path.
            EXPECT_NE(height, c.minimum[1]);  // the block's own value stays
        }
    }
    Finish();
}

TEST_F(NativePicaSurfaceLightingPhaseTest, TheFlowTrackOfADrawAdvancesAcrossTwoSourceFrames) {
    Backend& vulkan = StartLit();
    auto& tracks = Probe::WaterFlowTracks(vulkan);
    // Without an available temporal sample no track is made.
    RunFlow(vulkan, 77, 0.95f, 0.25f);
    // The draw still gets its block; just the track is missing, because there is no frame number
    // or time step to record.
    EXPECT_TRUE(tracks.empty());

    SetSourceFrame(vulkan, 10);
    const std::array<float, 4> first = RunFlow(vulkan, 77, 0.95f, 0.25f);
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks.at(77).samples, 1u);
    EXPECT_NE(first[2], 1.0f);  // one sample is no flow yet

    SetSourceFrame(vulkan, 11);
    // u goes from 0.95 to 0.05. The raw step of -0.9 is taken as a wrap of the texture coordinate,
    // +0.1, and divided by 1/30 second gives 3 per second. v did not move, so its speed is 0.
    const std::array<float, 4> second = RunFlow(vulkan, 77, 0.05f, 0.25f);
    EXPECT_EQ(tracks.at(77).samples, 2u);
    EXPECT_NEAR(second[0], 3.0f, 1e-3f);
    EXPECT_NEAR(second[1], 0.0f, 1e-3f);
    EXPECT_EQ(second[2], 1.0f);

    // A non-finite offset leaves the draw's track untouched.
    SetSourceFrame(vulkan, 12);
    const std::array<float, 4> broken = RunFlow(vulkan, 77, std::numeric_limits<float>::quiet_NaN(), 0.25f);
    // The track keeps the frame of its last good sample, 11, although the source frame is now 12.
    EXPECT_EQ(tracks.at(77).frame, 11u);
    EXPECT_NE(broken[2], 1.0f);
    Finish();
}

TEST_F(NativePicaSurfaceLightingPhaseTest, FourThousandNinetySevenTracksAreClearedBeforeTheNextIsMade) {
    Backend& vulkan = StartLit();
    auto& tracks = Probe::WaterFlowTracks(vulkan);
    SetSourceFrame(vulkan, 10);
    // Fills one entry less than the limit, with keys 1001 to 5096, so that the geometries 5 and 6
    // used below are new to the map.
    for (std::uint64_t id = 1; id < Frelk::kNativePicaWaterFlowTrackLimit; ++id) {
        tracks[1000 + id] = {};
    }
    ASSERT_EQ(tracks.size(), 4096u);
    RunFlow(vulkan, 5, 0.5f, 0.5f);
    EXPECT_EQ(tracks.size(), 4097u);  // below the limit the draw only adds its own
    RunFlow(vulkan, 6, 0.5f, 0.5f);
    // The map had reached the limit of 4097, so it was emptied before geometry 6 was added. Track
    // 5 went with the rest, and a draw whose track is lost this way has to collect two samples
    // again before it has a flow.
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks.count(6), 1u);
    EXPECT_EQ(tracks.at(6).samples, 1u);
    Finish();
}

}  // namespace
}  // namespace wexor::test::vulkan
