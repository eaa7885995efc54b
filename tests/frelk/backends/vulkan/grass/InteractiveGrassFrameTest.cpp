// Interactive grass through the backend, unscripted, on lavapipe with validation on (any message fails): a
// textured ground draw that a grass rule names, drawn by the game-idiom vertex program through every draw
// phase of SubmitPicaDraw, becomes a grass source on its target; the published-geometry anchor before the
// target's next draw runs the real grass pass, which places, selects and draws blades into the target. The
// ledger records the call as drawn, the smoke line reports "drawing", and the target's pixels differ from
// the same ground drawn with grass switched off. In a process of its own: the smoke line's throttle lives for
// the process, and grass diagnostics are switched on for it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frelk/backends/vulkan/draw/NativePicaDrawPicture.h"
#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/wexor/grass/scene/GrassSceneBridge.h"
#include "frelk/wexor/grass/telemetry/GrassRenderTelemetry.h"
#include "frelk/wexor/grass/textures/GrassTextureSourceCache.h"
#include "frelk/wexor/shaders/PicaFragmentShaderHookAnalysis.h"
#include "runtime/pica/shaders/PicaShaderSourceIdentity.h"
#include "tests/frelk/backends/vulkan/grass/support/GameGrassSourceUniforms.h"
#include "tests/frelk/vulkan/support/NativePicaFrameHarness.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"
#include "tests/pica/vertex/GameVertexProgram.h"
#include "tests/support/Isolated.h"

namespace wexor::test::vulkan {
namespace {

using Probe = Frelk::VulkanBackendProbe;
using Frelk::RendererDuomar::PicaCompositionDrawReference;
using Frelk::RendererDuomar::PicaCompositionSequenceView;
using Frelk::RendererDuomar::PicaDrawView;
using Frelk::Wexor::GrassRenderStatus;
using Frelk::Wexor::GrassRenderTelemetry;

constexpr std::uint64_t kNamespace = 6;
constexpr std::uint32_t kColor = 0x18400000;
constexpr std::uint16_t kSide = 64;
constexpr std::uint64_t kTextureHash = 0x6A55C0DE;
constexpr std::uint16_t kTextureSide = 16;
constexpr float kNear = 10.0f;
constexpr float kFar = 10000.0f;
constexpr float kFocal = 1.7320508f;  // 60 degrees across
constexpr float kGround = -100.0f;    // the ground plane, a metre below the eye

// The planar sampling of texture 0 at coordinate set 0 in the generator's form, with the combined samplers
// the NRI rewrite expects.
constexpr const char* kGroundFragment =
    "#version 450\n"
    "layout(location=0) in vec4 pica_primary_color;\n"
    "layout(location=1) in vec2 pica_texcoord0;\n"
    "layout(set=0,binding=1) uniform sampler2D pica_texture0;\n"
    "layout(set=0,binding=2) uniform sampler2D pica_texture1;\n"
    "layout(set=0,binding=3) uniform sampler2D pica_texture2;\n"
    "layout(set=0,binding=27) uniform sampler2D pica_point_shadow_atlas;\n"
    "layout(location=0) out vec4 pica_color;\n"
    "void main() {\n"
    "    vec4 t = texture(pica_texture0, vec2(pica_texcoord0.x, 1.0 - pica_texcoord0.y));\n"
    "    pica_color = vec4(t.rgb, 1.0);\n"
    "}\n";

// Position, texture coordinate and normal: 32 bytes a vertex.
struct GroundVertex {
    float position[3];
    float uv[2];
    float normal[3];
};

class InteractiveGrassFrameTest : public NativePicaFrameTest {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_ISOLATED("frelk_vulkan_grass_unscripted");
        NativePicaFrameTest::SetUp();
        build_ = wexor::test::GameVertexDraw().Generate();
        ASSERT_TRUE(build_.ok) << build_.error;
        // The view: a perspective projection in the PICA's depth range (clip z from -w at the far plane
        // to 0 at the near one), the camera at the origin looking down -z; model and view are the identity.
        uniforms_ = wexor::test::GameGrassSourceUniforms();
        const float a = kFar / (kFar - kNear);
        wexor::test::SetGrassUniformRow(uniforms_, 0, {kFocal, 0, 0, 0});
        wexor::test::SetGrassUniformRow(uniforms_, 1, {0, kFocal, 0, 0});
        wexor::test::SetGrassUniformRow(uniforms_, 2, {0, 0, a, a * kNear});
        wexor::test::SetGrassUniformRow(uniforms_, 3, {0, 0, -1, 0});
        // A ground quad from 1.5 m to 5.5 m ahead, 4 m wide, its texture once across it.
        const auto corner = [](float x, float z, float u, float v) {
            return GroundVertex{{x, kGround, z}, {u, v}, {0, 1, 0}};
        };
        const GroundVertex quad[6] = {corner(-200, -150, 0, 0), corner(200, -150, 1, 0), corner(-200, -550, 0, 1),
                                      corner(200, -150, 1, 0),  corner(200, -550, 1, 1), corner(-200, -550, 0, 1)};
        vertices_.resize(sizeof(quad));
        std::memcpy(vertices_.data(), quad, sizeof(quad));
        texels_.assign(std::size_t{kTextureSide} * kTextureSide * 4, 0xFF);
        fragmentUniforms_.assign(Frelk::RendererDuomar::kPicaFragmentUniformBlockBytes, 0);
    }

    void TearDown() override {
        Frelk::Wexor::SceneViewRuntime::Instance().Reset();
        GrassRenderTelemetry::Instance().Publish({});
        Frelk::Wexor::GrassSceneBridge::Instance().Clear();
        Frelk::Wexor::GrassTextureSourceCache::Instance().Clear();
        Frelk::Wexor::GrassTextureSourceCache::Instance().SetSignatureStore({});
        NativePicaFrameTest::TearDown();
    }

    static Frelk::Wexor::InteractiveGrassSettings GrassSettings(Frelk::Wexor::GrassQuality quality) {
        Frelk::Wexor::GrassPlacementRule rule;
        rule.RuleId = 31;
        rule.InputBlack = 0.0f;  // texel bytes straight to levels
        rule.Target.Rgba8Hash = kTextureHash;
        rule.Target.Width = kTextureSide;
        rule.Target.Height = kTextureSide;
        rule.Target.MapperSlotMask = 1;
        Frelk::Wexor::InteractiveGrassSettings settings;
        settings.Quality = quality;
        settings.Budget.MaxInstancesPerRoom = 4096;
        settings.Budget.DrawDistance = 2000.0f;
        settings.Generation.InstancesPerSquareMeter = 8.0f;
        settings.Generation.MinimumSpacing = 0.0f;
        settings.Generation.ClusterStrength = 0.0f;
        settings.Sources = {rule};
        return settings;
    }

    // The ground as the game draws it: a scene draw of the opaque world layer, textured by the rule's
    // texture, depth tested and written.
    PicaDrawView Ground(std::uint64_t id) {
        PicaDrawView view = TargetView(kNamespace, kColor, kSide, kSide);
        view.drawId = id;
        view.domain = Frelk::kNativePicaSceneDomain;
        view.layer = 1;
        view.provenance = 1;
        view.vertexShaderSource = build_.shader.source;
        view.fragmentShaderSource = kGroundFragment;
        view.vertexSourceIdentity = Frelk::RendererDuomar::ComputePicaShaderSourceIdentity(view.vertexShaderSource);
        view.fragmentSourceIdentity = Frelk::RendererDuomar::ComputePicaShaderSourceIdentity(view.fragmentShaderSource);
        view.vertexShaderKey = view.vertexSourceIdentity.source_id;
        view.fragmentShaderKey = view.fragmentSourceIdentity.source_id;
        view.temporalVertexProgram.hook_layout = build_.shader.temporal_program->hook_layout;
        view.fragmentHookLayout = Frelk::Wexor::AnalyzePicaFragmentShaderHooks(view.fragmentShaderSource);
        view.vertexUniformBytes = uniforms_;
        view.fragmentUniformBytes = fragmentUniforms_;
        bindings_[0] = {0, sizeof(GroundVertex), false, vertices_};
        // The program reads inputs 0 to 7; those of the code the uniforms switch off read the normal.
        attributes_ = {{{0, 0, 3, 3, 0},
                        {1, 0, 3, 3, 20},
                        {2, 0, 3, 3, 20},
                        {3, 0, 3, 3, 20},
                        {4, 0, 3, 2, 12},
                        {5, 0, 3, 3, 20},
                        {6, 0, 3, 2, 12},
                        {7, 0, 3, 2, 12}}};
        view.vertexBindings = bindings_;
        view.vertexAttributes = attributes_;
        view.vertexCount = 6;
        view.qmdPositionLocation = 0;
        view.qmdTexcoordLocation = 4;
        texture_[0].unit = 0;
        texture_[0].width = kTextureSide;
        texture_[0].height = kTextureSide;
        texture_[0].format = 0;
        texture_[0].wrapS = 2;
        texture_[0].wrapT = 2;
        texture_[0].physicalAddress = 0x20000000;
        texture_[0].bytes = texels_;
        texture_[0].baseLevelIdentity = kTextureHash;
        texture_[0].baseLevelIdentityValid = true;
        texture_[0].contentIdentity = kTextureHash;
        texture_[0].contentIdentityValid = true;
        view.textures = texture_;
        view.geometryIdentity = 0x9E0;
        view.geometryContentVersion = 0x51;
        view.geometryIdentityAvailable = true;
        view.depthTestEnabled = true;
        view.depthWriteEnabled = true;
        view.depthCompare = 4;
        view.colorWriteMask = 0xF;
        view.viewportWidth = kSide;
        view.viewportHeight = kSide;
        view.lightBinding.hasWorldToView = true;
        view.lightBinding.worldToView = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        return view;
    }

    // A UI draw after the ground: the published-geometry anchor stands before it. It has no viewport, so
    // it draws nothing itself.
    PicaDrawView Ui(std::uint64_t id) {
        PicaDrawView view = Ground(id);
        view.domain = Frelk::kNativePicaUiDomain;
        view.layer = 4;  // the UI layer
        view.textures = {};
        view.depthTestEnabled = false;
        view.depthWriteEnabled = false;
        view.viewportWidth = 0.0f;
        return view;
    }

    // One frame: the camera published, the ground and the UI draw submitted as one sequence; the target's
    // colour read back after the frame.
    std::vector<std::uint32_t> DrawFrame(std::uint32_t frame) {
        OpenFrame(0);
        if (Probe::OwnedDrawsEnabled(*vulkan_)) {
            EXPECT_TRUE(Probe::WrapFrameCommandBufferForNri(*vulkan_, 0));
        }
        Probe::SetFrameNumber(*vulkan_, frame);
        Probe::ResetPicaFrameState(*vulkan_);
        vulkan_->MainSceneFrame().BeginFrame(0, frame);
        Frelk::Wexor::SceneViewRuntime::Instance().PublishPerspectiveCamera(
            kSide, kSide, -kNear / kFocal, kNear / kFocal, -kNear / kFocal, kNear / kFocal, kNear, kFar, {0, 0, 0},
            {0, 0, -1});
        const std::vector<PicaDrawView> draws = {Ground(2 * frame), Ui(2 * frame + 1)};
        std::vector<PicaCompositionDrawReference> references;
        for (const PicaDrawView& draw : draws) {
            references.push_back(Frelk::RendererDuomar::BuildPicaCompositionDrawReference(draw));
        }
        const PicaCompositionSequenceView sequence{.schema = Frelk::RendererDuomar::kPicaCompositionSequenceSchema,
                                                   .sequenceId = 500 + frame,
                                                   .draws = references.data(),
                                                   .drawCount = references.size()};
        std::string error;
        EXPECT_TRUE(vulkan_->PublishPicaCompositionSequence(sequence, &error)) << error;
        for (const PicaDrawView& draw : draws) {
            EXPECT_TRUE(vulkan_->SubmitPicaDraw(draw, &error)) << error;
        }
        Probe::EndNativePicaPass(*vulkan_);
        CloseFrame();
        for (const auto& [key, target] : Probe::NativePicaTargets(*vulkan_)) {
            if (key.namespaceId == kNamespace && key.colorAddress == kColor) {
                return ReadTexels(target.color, target.width, target.height, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                                  false);
            }
        }
        ADD_FAILURE() << "no target for the ground's colour buffer";
        return {};
    }

    wexor::test::VertexShaderBuild build_;
    std::vector<std::uint8_t> uniforms_;
    std::vector<std::uint8_t> fragmentUniforms_;
    std::vector<std::uint8_t> vertices_;
    std::vector<std::uint8_t> texels_;
    std::array<Frelk::RendererDuomar::PicaVertexBindingView, 1> bindings_{};
    std::array<Frelk::RendererDuomar::PicaVertexAttributeView, 8> attributes_{};
    std::array<Frelk::RendererDuomar::PicaTextureView, 1> texture_{};
};

TEST_F(InteractiveGrassFrameTest, AGroundDrawNamedByARuleGrowsBladesThroughTheBackend) {
    Backend& vulkan = Start();
    Probe::UpdateEffectGraph(vulkan, {.interactiveGrass = true});
    ASSERT_TRUE(Probe::GeometryProviderPlan(vulkan).Valid());

    // The ground alone: the rule in place, grass switched off.
    Probe::SetGrassSettings(vulkan, GrassSettings(Frelk::Wexor::GrassQuality::Off));
    const std::vector<std::uint32_t> ground = DrawFrame(20);
    ASSERT_EQ(ground.size(), std::size_t{kSide} * kSide);
    EXPECT_EQ(Probe::GeometryProviderLedger(vulkan).outcomes[2], 1u) << "grass was asked for and drew nothing";
    EXPECT_FALSE(Probe::GrassDrawnThisFrame(vulkan));

    Probe::SetGrassSettings(vulkan, GrassSettings(Frelk::Wexor::GrassQuality::High));
    testing::internal::CaptureStderr();
    const std::vector<std::uint32_t> grass = DrawFrame(21);
    const std::string err = testing::internal::GetCapturedStderr();
    const Frelk::Wexor::GrassRenderTelemetrySnapshot telemetry = GrassRenderTelemetry::Instance().Snapshot();
    EXPECT_EQ(telemetry.status, GrassRenderStatus::Drawing)
        << Frelk::Wexor::GrassRenderStatusName(telemetry.status) << ": "
        << Probe::InteractiveGrass(vulkan).UnavailableReason() << "\n"
        << err;

    const Frelk::Wexor::EffectGeometryProviderExecutionSummary ledger = Probe::GeometryProviderLedger(vulkan);
    EXPECT_EQ(ledger.outcomes[0], 1u) << "the grass was drawn by the anchor";
    EXPECT_EQ(ledger.outcomes[3], 0u);
    EXPECT_TRUE(Probe::GrassDrawnThisFrame(vulkan));

    const std::string::size_type at = err.find("WEXOR grass smoke: ");
    ASSERT_NE(at, std::string::npos) << err;
    const std::string line = err.substr(at, err.find('\n', at) - at);
    EXPECT_THAT(line, testing::StartsWith("WEXOR grass smoke: frame=21 status=drawing camera=1 "));

    // The blades stand on the ground: pixels differ from the ground alone, and some of them above the
    // ground's far edge, where the ground alone leaves the target as it was.
    ASSERT_EQ(grass.size(), ground.size());
    std::size_t differing = 0;
    std::size_t aboveGround = 0;
    std::size_t groundTop = kSide;  // the first row the ground covers
    for (std::size_t y = 0; y < kSide && groundTop == kSide; ++y) {
        for (std::size_t x = 0; x < kSide; ++x) {
            if (ground[y * kSide + x] != ground[0]) {
                groundTop = y;
                break;
            }
        }
    }
    ASSERT_LT(groundTop, std::size_t{kSide}) << "the ground drew nothing";
    for (std::size_t i = 0; i < grass.size(); ++i) {
        if (grass[i] != ground[i]) {
            ++differing;
            aboveGround += i / kSide < groundTop ? 1 : 0;
        }
    }
    EXPECT_GT(differing, 0u);
    EXPECT_GT(aboveGround, 0u) << "no blade rises above the ground's far edge (row " << groundTop << ")";
    Finish();
}

}  // namespace
}  // namespace wexor::test::vulkan
