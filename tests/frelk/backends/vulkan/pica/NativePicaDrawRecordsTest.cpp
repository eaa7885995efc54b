// The records a native PICA draw leaves for the effect passes, on lavapipe with validation on (any message
// fails): with grass and shadows requested a presented scene draw publishes the scene view, is inspected
// for grass (nothing to publish) and builds its caster from its vertices while a dependency flush leaves
// none of them; a caster the sequence preparation made is reused; a persistent geometry keys its caster by
// the geometry, its layout and the vertex program, and the caster by that key and its placement; every draw is
// observed for reflections and only a qualifying one is tracked; a draw the published sequence does not
// list fails as a scheduler fault; the per-target water lists keep 64 distinct derived bodies and each
// triangles key once; a draw's emission is computed once whatever the number of units that follow it; the
// distance-field line is printed once per renderer; and a frame with grass and shadows requested draws
// the pixels of one without.
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/draw/NativePicaDrawContext.h"
#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/interfaces/PicaSceneWater.h"
#include "frelk/wexor/effects/PicaReflectionEnvironmentAccumulator.h"
#include "frelk/wexor/shaders/PicaAotShaderStage.h"
#include "frelk/wexor/shadows/PicaShadowCaster.h"
#include "frelk/wexor/shadows/PicaSurfaceEmission.h"
#include "frelk/wexor/shadows/geometry/VertexGeometryKey.h"
#include "tests/frelk/vulkan/support/NativePicaFrameHarness.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"

namespace wexor::test::vulkan {
namespace {

using Probe = Frelk::VulkanBackendProbe;
using Frelk::NativePicaDrawContext;
using Frelk::NativePicaProgramPreparation;
using Frelk::NativePicaShaderProgram;
using Frelk::RendererDuomar::PicaAttachmentFeatureRequests;
using Frelk::RendererDuomar::PicaCompositionPurpose;
using Frelk::RendererDuomar::PicaDrawView;
using Frelk::RendererDuomar::PicaSceneWaterBody;
using Frelk::RendererDuomar::VirtualShadowCaster;

constexpr const char* kVertex =
    "#version 450\nlayout(location = 0) in vec4 position;\n"
    "void main() { gl_Position = position; }\n";
constexpr const char* kFragment =
    "#version 450\n"
    "layout(set=0,binding=4,std140) uniform F { vec4 color; } f;\n"
    "layout(location = 0) out vec4 pica_color;\n"
    "void main() { pica_color = f.color; }\n";
constexpr std::uint32_t kRed = 0xff0000ffu;
constexpr std::uint32_t kFrame = 5;
constexpr const char* kDistanceFieldLine =
    "KESTROWE_SCENE_DISTANCE_FIELD unavailable=\"FidelityFX Brixelizer is not built into this renderer\"\n";

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

class NativePicaDrawRecordsTest : public NativePicaFrameTest {
protected:
    Backend& StartDrawing() {
        Backend& vulkan = Start();
        Probe::SetNativeSampleCount(vulkan, 1);
        program_.preparation = std::make_shared<NativePicaProgramPreparation>();
        program_.preparation->vertexSource = kVertex;
        program_.preparation->fragmentSource = kFragment;
        program_.preparation->label = "pica_records";
        program_.preparation->wantsVertexSpirv = true;
        program_.vertexIdentity = Frelk::Wexor::IdentifyPicaAotShaderSource(kVertex);
        program_.fragmentIdentity = Frelk::Wexor::IdentifyPicaAotShaderSource(kFragment);
        vulkan.PrepareNativePicaProgram(*program_.preparation);
        EXPECT_TRUE(vulkan.AdoptNativePicaProgram(program_, false));
        const float red[4] = {1, 0, 0, 1};
        std::memcpy(fragmentUniforms_.data(), red, sizeof(red));
        return vulkan;
    }

    void Stop() {
        program_ = NativePicaShaderProgram{};
        Frelk::Wexor::SceneViewRuntime::Instance().Reset();
        Frelk::RendererDuomar::PicaSurfaceEmissionRegistry::Instance().Follow({});
        Frelk::RendererDuomar::PicaSurfaceEmissionRegistry::Instance().BeginFrame();
        Finish();
    }

    // An opaque scene-layer draw of a 40 x 24 framebuffer with a view matrix: a quad over [-0.5, 0.5].
    PicaDrawView Draw() {
        PicaDrawView view = TargetView(3, 0x18000000, 40, 24);
        view.drawId = 7;
        view.domain = 1;
        view.layer = 1;
        view.vertexShaderSource = kVertex;
        view.fragmentShaderSource = kFragment;
        view.vertexShaderKey = 21;
        view.fragmentShaderKey = 22;
        view.colorWriteMask = 0xf;
        view.depthTestEnabled = true;
        view.depthWriteEnabled = true;
        view.viewportWidth = 40;
        view.viewportHeight = 24;
        view.vertexUniformBytes = vertexUniforms_;
        view.fragmentUniformBytes = fragmentUniforms_;
        view.lightBinding.hasWorldToView = true;
        view.lightBinding.worldToView = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1};
        const float h = 0.5f;
        const std::vector<std::array<float, 4>> vertices = {{-h, -h, 0, 1}, {h, -h, 0, 1}, {h, h, 0, 1},
                                                            {-h, -h, 0, 1}, {h, h, 0, 1},  {-h, h, 0, 1}};
        vertices_.assign(reinterpret_cast<const std::uint8_t*>(vertices.data()),
                         reinterpret_cast<const std::uint8_t*>(vertices.data()) + vertices.size() * 16);
        binding_ = {0, 16, false, vertices_};
        view.vertexBindings = std::span(&binding_, 1);
        view.vertexAttributes = std::span(&attribute_, 1);
        view.vertexCount = 6;
        return view;
    }

    // The draw as a program the vertex analysis recognised: its view rows (registers 4 to 6) hold the light
    // binding's camera and its model rows (7 to 9) the identity, so the caster's world box is the quad's
    // own square at z = 0.
    PicaDrawView PlacedDraw() {
        PicaDrawView view = Draw();
        view.temporalVertexProgram.hook_layout.transform = {1, 0, 4, 4, 3, 7, 3, 0, 1};
        const std::array<float, 16>& camera = view.lightBinding.worldToView;
        for (std::uint32_t row = 0; row < 3; ++row) {
            const float viewRow[4] = {camera[row], camera[4 + row], camera[8 + row], camera[12 + row]};
            float modelRow[4] = {0, 0, 0, 0};
            modelRow[row] = 1;
            std::memcpy(vertexUniforms_.data() + kFloatRegisters + (4 + row) * 16, viewRow, 16);
            std::memcpy(vertexUniforms_.data() + kFloatRegisters + (7 + row) * 16, modelRow, 16);
        }
        return view;
    }

    // The box of the quad [-0.5, 0.5]^2 at z = 0, padded as the caster builder pads it.
    static Frelk::RendererDuomar::ShadowBounds QuadBox() {
        const float pad = 0.05f + 1.0f / 65536.0f + 2e-5f * 0.5f;
        const float padZ = 0.05f + 1.0f / 65536.0f;
        return {{-0.5f - pad, -0.5f - pad, -padZ}, {0.5f + pad, 0.5f + pad, padZ}, true};
    }

    static constexpr std::size_t kFloatRegisters = 80;  // the float registers follow the 80-byte head

    const Frelk::RendererDuomar::PicaDevicePipelineRecord* Pipeline(Backend& vulkan, const PicaDrawView& view) {
        return vulkan.GetOrCreateNativePicaPipeline(view, program_, false, Frelk::Wexor::PicaShaderDomain::Canonical, 0,
                                                    0, false, false, true,
                                                    Frelk::NativePicaPipelineAcquisition::Synchronous, nullptr);
    }

    std::unique_ptr<NativePicaDrawContext> Context(Backend& vulkan, const PicaDrawView& view) {
        auto context = std::make_unique<NativePicaDrawContext>(view);
        context->pipeline = Pipeline(vulkan, view);
        context->program = context->pipelineProgram = &program_;
        context->classification.sceneLayerOne = true;
        EXPECT_NE(context->pipeline, nullptr);
        return context;
    }

    // What the grass provider and the shadow passes read, as a presented frame leaves it: a published
    // camera, the frame's scene frame begun and the sequence's draw positions.
    void PrepareSceneInputs(Backend& vulkan, std::uint64_t drawId) {
        Frelk::Wexor::SceneViewRuntime::Instance().PublishPerspective(40, 24, -1, 1, -0.6f, 0.6f, 1, 1000);
        vulkan.MainSceneFrame().BeginFrame(0, kFrame);
        Probe::SequenceDrawPositions(vulkan)[drawId] = 0;
    }

    // Runs the phases inside one frame and reads the target back.
    std::vector<std::uint32_t> Picture(Backend& vulkan, NativePicaDrawContext& context, bool inputs) {
        OpenFrame(0);
        Probe::SetFrameNumber(vulkan, kFrame);
        if (inputs) {
            PrepareSceneInputs(vulkan, context.draw.drawId);
        }
        Probe::RunNativePicaDrawPhases(vulkan, context);
        Probe::EndNativePicaPass(vulkan);
        CloseFrame();
        const Target& target = *context.target;
        return ReadTexels(target.color, target.width, target.height, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, false);
    }

    std::vector<std::uint8_t> vertexUniforms_ = std::vector<std::uint8_t>(1616);
    std::vector<std::uint8_t> fragmentUniforms_ = std::vector<std::uint8_t>(6112);
    std::vector<std::uint8_t> vertices_;
    Frelk::RendererDuomar::PicaVertexBindingView binding_{};
    Frelk::RendererDuomar::PicaVertexAttributeView attribute_{0, 0, 3, 4, 0};
    NativePicaShaderProgram program_;
};

TEST_F(NativePicaDrawRecordsTest, APresentedDrawPublishesAndCastsWhileAFlushLeavesNoGrassCasterOrView) {
    Backend& vulkan = StartDrawing();
    Probe::UpdateEffectGraph(vulkan, {.directionalShadows = true, .interactiveGrass = true});
    const PicaDrawView view = PlacedDraw();

    const auto presented = Context(vulkan, view);
    Picture(vulkan, *presented, true);
    EXPECT_TRUE(vulkan.MainSceneView().Active());
    Frelk::Wexor::EffectGeometryProviderExecutionSummary ledger = Probe::GeometryProviderLedger(vulkan);
    EXPECT_EQ(ledger.inspections, 1u);  // inspected; the grass layer publishes nothing yet
    EXPECT_EQ(ledger.acceptedSources, 0u);
    EXPECT_EQ(ledger.capabilityRejections + ledger.otherRejections, 0u);
    EXPECT_TRUE(presented->casterCandidate);
    // Transient geometry has no key: a rigid caster without identity, from the packed quad's six vertices
    // placed through the view rows and the light binding's inverted camera.
    const VirtualShadowCaster& caster = presented->caster;
    EXPECT_EQ(caster.buildKind, 2);
    EXPECT_EQ(caster.contentIdentity, 0u);
    const Frelk::RendererDuomar::ShadowBounds box = QuadBox();
    ASSERT_TRUE(caster.bounds.valid);
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(caster.bounds.min[axis], box.min[axis], 1e-6) << axis;
        EXPECT_NEAR(caster.bounds.max[axis], box.max[axis], 1e-6) << axis;
    }
    ASSERT_EQ(vulkan.MainSceneFrame().Draws().size(), 1u);
    const Frelk::RendererDuomar::PicaResolvedDrawRecord& record = vulkan.MainSceneFrame().Draws()[0];
    EXPECT_EQ(record.shadowCaster, caster);
    // The viewport and scissor on the target, the third group zero.
    const Target& target = *presented->target;
    EXPECT_FLOAT_EQ(record.resolvedRasterState.viewport[2], static_cast<float>(target.width));
    EXPECT_EQ(record.resolvedRasterState.scissorRect[2], static_cast<std::int32_t>(target.width));
    EXPECT_EQ(record.resolvedRasterState.scissorRect[3], static_cast<std::int32_t>(target.height));
    EXPECT_EQ(record.resolvedRasterState.drawPathWords, (std::array<std::uint32_t, 4>{}));

    // The same draw in a dependency flush: no scene view, no grass inspection, no caster.
    vulkan.MainSceneView().Reset();
    Probe::SetSchedulePurpose(vulkan, PicaCompositionPurpose::DependencyFlush);
    const auto flushed = Context(vulkan, view);
    Picture(vulkan, *flushed, true);
    EXPECT_FALSE(vulkan.MainSceneView().Active());
    ledger = Probe::GeometryProviderLedger(vulkan);
    EXPECT_EQ(ledger.inspections, 1u);
    EXPECT_EQ(flushed->caster, VirtualShadowCaster{});
    ASSERT_EQ(vulkan.MainSceneFrame().Draws().size(), 1u);
    EXPECT_EQ(vulkan.MainSceneFrame().Draws()[0].shadowCaster, VirtualShadowCaster{});
    Stop();
}

// A caster the sequence preparation made for the draw is taken as it is, and counted.
TEST_F(NativePicaDrawRecordsTest, ACasterPreparedForTheDrawIsReusedWithoutBuilding) {
    Backend& vulkan = StartDrawing();
    Probe::UpdateEffectGraph(vulkan, {.directionalShadows = true});
    VirtualShadowCaster prepared;
    prepared.contentIdentity = 0x99;
    // A draw whose own build would give its quad's box: the prepared caster, which has none, proves no build.
    const PicaDrawView view = PlacedDraw();
    Probe::PreparedShadowCasters(vulkan)[view.drawId] = prepared;
    const auto context = Context(vulkan, view);
    Picture(vulkan, *context, false);
    EXPECT_EQ(context->caster, prepared);
    EXPECT_EQ(Probe::DiagnosticsTotal(vulkan,
                                      &Frelk::WexorVulkanFrameDiagnostics::nri_directional_shadow_prepared_reuse_count),
              1u);
    Stop();
}

// Persistent geometry keys its caster by the geometry, its layout and the vertex program; the caster's
// geometry key is that key hashed with the draw's world placement, and without an anchor (the draw has no
// temporal identity) it is also the content identity.
TEST_F(NativePicaDrawRecordsTest, APersistentGeometryKeysItsCasterByGeometryLayoutAndProgram) {
    Backend& vulkan = StartDrawing();
    Probe::UpdateEffectGraph(vulkan, {.directionalShadows = true});
    PicaDrawView view = PlacedDraw();
    view.geometryIdentity = 0x1234;
    view.geometryContentVersion = 2;
    view.geometryIdentityAvailable = true;
    const auto context = Context(vulkan, view);
    Picture(vulkan, *context, false);
    const Frelk::Wexor::PicaPreparedGeometry& geometry = *context->geometry.geometry;
    ASSERT_TRUE(context->geometry.persistent);
    const std::uint64_t key = 0x1234u ^ 2u ^ (geometry.layoutHash * 0x9e3779b97f4a7c15ull) ^ 21u;
    // The view rows and the inverted camera cancel: the quad is placed by the identity.
    const auto placed = Frelk::RendererDuomar::VertexGeometry::PlacementKey(
        key, Frelk::RendererDuomar::VertexGeometry::kIdentityMatrix);
    ASSERT_TRUE(placed.has_value());
    EXPECT_EQ(context->caster.buildKind, 1);
    EXPECT_EQ(context->caster.geometryKey, *placed);
    EXPECT_EQ(context->caster.contentIdentity, *placed);
    EXPECT_EQ(context->caster.bounds, QuadBox());
    Stop();
}

// The reflection environment sees every draw of the target; only an opaque scene draw that tests depth
// in a presented frame with motion history wanted is tracked, and without history it has none.
TEST_F(NativePicaDrawRecordsTest, DrawsAreObservedForReflectionsAndTrackedOnlyWhenTheyQualify) {
    Backend& vulkan = StartDrawing();
    Probe::SetTemporalHistoryWanted(vulkan, true);
    std::vector<Frelk::Wexor::PicaReflectionEnvironmentObservation> observed;
    Frelk::Wexor::SetPicaReflectionEnvironmentObserverForTesting(
        [&](const Frelk::Wexor::PicaReflectionEnvironmentObservation& observation) {
            observed.push_back(observation);
        });
    struct Case {
        const char* name;
        std::uint8_t domain;
        bool depthTest;
        bool flush;
        bool tracked;
    };
    const std::array<Case, 4> cases = {{
        {"opaque scene draw", 1, true, false, true},
        {"depth test off", 1, false, false, false},
        {"UI draw", 2, true, false, false},
        {"dependency flush", 1, true, true, false},
    }};
    std::uint64_t tracks = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe::SetSchedulePurpose(
            vulkan, c.flush ? PicaCompositionPurpose::DependencyFlush : PicaCompositionPurpose::Presentation);
        PicaDrawView view = Draw();
        view.domain = c.domain;
        view.depthTestEnabled = c.depthTest;
        observed.clear();
        const auto context = Context(vulkan, view);
        Picture(vulkan, *context, false);
        ASSERT_EQ(observed.size(), 1u);
        EXPECT_EQ(observed[0].frameSerial, kFrame);
        EXPECT_EQ(observed[0].fragmentKey, 22u);
        EXPECT_EQ(observed[0].opaqueWrite, c.domain == 1 && c.depthTest);
        EXPECT_EQ(context->tracked, c.tracked);
        tracks += c.tracked ? 1 : 0;
        // No history: the current uniforms and jitter stand in, no rigid motion, no history flag.
        EXPECT_TRUE(context->previousVertexUniforms.empty());
        EXPECT_FALSE(context->rigidMotionUsed);
        EXPECT_EQ(context->pushConstants.history, 0.0f);
        EXPECT_EQ(context->pushConstants.temporalMode, 0.0f);
    }
    EXPECT_EQ(Probe::TemporalHistory(vulkan).statusCounts[Frelk::RendererDuomar::kPicaTemporalNoIdentity], tracks);
    Frelk::Wexor::SetPicaReflectionEnvironmentObserverForTesting({});
    Stop();
}

TEST_F(NativePicaDrawRecordsTest, ADrawMissingFromItsPublishedSequenceFailsAsASchedulerFault) {
    Backend& vulkan = StartDrawing();
    Probe::UpdateEffectGraph(vulkan, {.interactiveGrass = true});
    const PicaDrawView view = Draw();
    const auto context = Context(vulkan, view);
    OpenFrame(0);
    Probe::SetFrameNumber(vulkan, kFrame);
    PrepareSceneInputs(vulkan, view.drawId + 1);
    // Through the draw entry's guard: a failure (false with the message), not a skipped guest state.
    std::string error;
    EXPECT_FALSE(Probe::RunPicaDrawEntry(vulkan, nullptr, &error, [&] {
        Probe::RunNativePicaDrawPhases(vulkan, *context);
        return true;
    }));
    EXPECT_EQ(error, "native PICA draw is missing from its published sequence");
    EXPECT_EQ(vulkan.SkippedPicaDraws().total, 0u);
    EXPECT_EQ(context->target, nullptr);  // before the render target is looked up
    CloseFrame();
    EXPECT_EQ(vulkan.PicaDrawSubmissionCounts().recordedDraws, 0u);
    Stop();
}

TEST_F(NativePicaDrawRecordsTest, WaterRecordsKeepSixtyFourDistinctBodiesAndEachTrianglesKeyOnce) {
    Backend& vulkan = StartDrawing();
    Probe::SetFrameNumber(vulkan, kFrame);
    const PicaDrawView view = Draw();
    Target& target = Probe::GetOrCreateNativePicaTarget(vulkan, view);
    const auto body = [](int i) { return PicaSceneWaterBody{float(i), 0, float(i) + 1, 1, 2.5f, 0}; };
    auto triangles = std::make_shared<Frelk::RendererDuomar::PicaWaterTriangles>();
    triangles->surfaceTriangles.push_back({{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}});
    const auto record = [&](std::optional<PicaSceneWaterBody> derived, std::uint64_t trianglesKey) {
        NativePicaDrawContext context(view);
        context.target = &target;
        context.classification.water.derivedBody = derived;
        if (trianglesKey != 0) {
            context.classification.water.triangles = triangles;
            context.classification.water.trianglesKey = trianglesKey;
        }
        Probe::RecordNativePicaDrawWater(vulkan, context);
    };
    for (int i = 0; i < 64; ++i) {
        record(body(i), 0);
        record(body(i), 0);  // a repeat is not listed twice
    }
    EXPECT_EQ(target.derivedWaterBodies.count, 64u);
    record(body(64), 0);  // the 65th distinct body finds no slot
    EXPECT_EQ(target.derivedWaterBodies.count, 64u);
    EXPECT_EQ(target.derivedWaterBodies.bodies[63], body(63));
    EXPECT_EQ(vulkan.LastWaterFrame(), kFrame);
    record(std::nullopt, 0x77);
    record(std::nullopt, 0x77);
    record(std::nullopt, 0x78);
    EXPECT_EQ(target.waterTriangleKeys, (std::vector<std::uint64_t>{0x77, 0x78}));
    EXPECT_EQ(target.waterTriangles.size(), 2u);

    // The next frame serial starts the lists again.
    Probe::SetFrameNumber(vulkan, kFrame + 1);
    record(body(64), 0x78);
    EXPECT_EQ(target.derivedWaterBodies.count, 1u);
    EXPECT_EQ(target.derivedWaterBodies.bodies[0], body(64));
    EXPECT_EQ(target.waterTriangleKeys, (std::vector<std::uint64_t>{0x78}));
    EXPECT_EQ(vulkan.LastWaterFrame(), kFrame + 1);

    // A UI draw leaves no water records.
    PicaDrawView ui = view;
    ui.domain = 2;
    NativePicaDrawContext uiContext(ui);
    uiContext.target = &target;
    uiContext.classification.water.derivedBody = body(80);
    Probe::RecordNativePicaDrawWater(vulkan, uiContext);
    EXPECT_EQ(target.derivedWaterBodies.count, 1u);
    Stop();
}

TEST_F(NativePicaDrawRecordsTest, EmissionComesFromTheFragmentBlockAndFollowsOnlyPublishedHashes) {
    Backend& vulkan = StartDrawing();
    constexpr std::uint64_t kFollowed = 0xe1;
    Frelk::RendererDuomar::PicaSurfaceEmissionRegistry& registry =
        Frelk::RendererDuomar::PicaSurfaceEmissionRegistry::Instance();
    std::array<Frelk::RendererDuomar::PicaTextureView, 3> textures{};
    for (std::uint8_t unit = 0; unit < 3; ++unit) {
        textures[unit].unit = unit;
        textures[unit].contentIdentityValid = true;
        textures[unit].contentIdentity = unit == 1 ? 0xe2 : kFollowed;  // units 0 and 2 share the hash
    }
    PicaDrawView view = Draw();
    view.textures = textures;
    // The last combiner stage passes its constant colour through (source 14 for colour and alpha); the
    // constant is (0.2, 0.1, 0, 1), so a draw showing white emits 0.2 (51/255, a step of the combiners).
    std::vector<std::uint8_t> combiners(6112);
    const std::uint32_t constantSource = 0x000e000e;
    std::memcpy(combiners.data() + 2112 + 5 * 16, &constantSource, sizeof(constantSource));
    const std::array<float, 4> constant{0.2f, 0.1f, 0.0f, 1.0f};
    std::memcpy(combiners.data() + 5 * 16, constant.data(), sizeof(constant));
    struct Case {
        const char* name;
        std::vector<std::uint64_t> followed;
        std::size_t fragmentBytes;
        bool blendOneMinusSourceAlpha;
        float strength;  // after the next frame start
    };
    const std::array<Case, 4> cases = {{
        {"followed, full combiner block", {kFollowed}, 6112, false, 0.2f},
        {"followed, blended away by one minus source alpha", {kFollowed}, 6112, true, 0.0f},
        {"followed, short block: strength 1", {kFollowed}, 2223, false, 1.0f},
        {"nothing followed: the fallback", {}, 6112, false, 1.0f},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        registry.Follow(c.followed);
        registry.BeginFrame();
        std::vector<std::uint8_t> fragment(combiners.begin(), combiners.begin() + c.fragmentBytes);
        view.fragmentUniformBytes = fragment;
        view.blendEnabled = c.blendOneMinusSourceAlpha;
        view.blendSourceColor = c.blendOneMinusSourceAlpha ? 7 : 1;
        NativePicaDrawContext context(view);
        Probe::ObserveNativePicaDrawTextures(vulkan, context);
        registry.BeginFrame();
        EXPECT_NEAR(registry.Strength(kFollowed), c.strength, 1e-6f);
        ASSERT_EQ(context.textureBindings.size(), 3u);
        EXPECT_EQ(context.textureBindings[2].contentIdentity, kFollowed);
        EXPECT_EQ(context.textureBindings[2].contentIdentityValid, 1u);
    }
    Stop();
}

TEST_F(NativePicaDrawRecordsTest, TheDistanceFieldLineIsPrintedOncePerRenderer) {
    Backend& vulkan = StartDrawing();
    Probe::UpdateEffectGraph(vulkan, {.directionalShadows = true, .globalIllumination = true});
    const PicaDrawView view = Draw();
    std::vector<std::unique_ptr<NativePicaDrawContext>> contexts;
    OpenFrame(0);
    Probe::SetFrameNumber(vulkan, kFrame);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        contexts.push_back(Context(vulkan, view));
        Probe::RunNativePicaDrawPhases(vulkan, *contexts.back());
    }
    const std::string printed = testing::internal::GetCapturedStderr();
    Probe::EndNativePicaPass(vulkan);
    CloseFrame();
    EXPECT_TRUE(contexts.back()->casterCandidate);
    EXPECT_EQ(Occurrences(printed, kDistanceFieldLine), 1u) << printed;
    Stop();
}

TEST_F(NativePicaDrawRecordsTest, AFrameWithGrassAndShadowsRequestedDrawsThePixelsOfOneWithout) {
    Backend& vulkan = StartDrawing();
    const PicaDrawView view = Draw();
    const auto plain = Context(vulkan, view);
    const std::vector<std::uint32_t> expected = Picture(vulkan, *plain, false);
    const Target& target = *plain->target;
    EXPECT_EQ(expected[std::size_t{target.height / 2} * target.width + target.width / 2], kRed);

    Probe::UpdateEffectGraph(vulkan, {.directionalShadows = true, .interactiveGrass = true, .pointShadows = true});
    ASSERT_TRUE(vulkan.PicaSequenceDrawPreparationNeedsFragmentState());  // the grass plan is valid
    const auto requested = Context(vulkan, view);
    EXPECT_EQ(Picture(vulkan, *requested, true), expected);
    // The grass steps ran, found the draw in its sequence and published nothing.
    const Frelk::Wexor::EffectGeometryProviderExecutionSummary ledger = Probe::GeometryProviderLedger(vulkan);
    EXPECT_EQ(ledger.inspections, 1u);
    EXPECT_EQ(ledger.acceptedSources, 0u);
    EXPECT_EQ(ledger.capabilityRejections + ledger.otherRejections, 0u);
    EXPECT_TRUE(requested->casterCandidate);
    EXPECT_EQ(requested->caster, VirtualShadowCaster{});  // the caster builder answers nothing yet
    Stop();
}

}  // namespace
}  // namespace wexor::test::vulkan
