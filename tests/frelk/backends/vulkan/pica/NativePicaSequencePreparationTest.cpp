// Sequence-draw preparation: the alpha-caster material hash against values computed with Python's
// integers, the grass-mask line's frame rule, which draws may become casters, and on lavapipe (validation
// on, any message fails) the preparation itself: its precondition, the eligibility table with the casters
// recorded into the caster scene frame, the casters kept for the draw path (a vertex program from the
// shader generator, whose layout places the camera in the uniforms) and, without a scripted builder,
// built from the draw's vertices, a transient geometry that does not fit, the alpha-caster key with the
// textures resolved, a draw missing from its published sequence, and in a process of its own with the
// grass-mask switch on, the backend's grass-mask line.
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/PicaGrassMaskDiagnostics.h"
#include "frelk/backends/vulkan/PicaSequenceDrawPreparationRule.h"
#include "frelk/wexor/shadows/PicaShadowCaster.h"
#include "tests/frelk/vulkan/support/NativePicaFrameHarness.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"
#include "tests/pica/vertex/GameVertexProgram.h"
#include "tests/support/Isolated.h"

namespace wexor::test::vulkan {
namespace {

using Probe = Frelk::VulkanBackendProbe;
using Frelk::PicaSequenceCasterRefusal;
using Frelk::RendererDuomar::PicaCompositionDrawReference;
using Frelk::RendererDuomar::PicaCompositionPurpose;
using Frelk::RendererDuomar::PicaCompositionSequenceView;
using Frelk::RendererDuomar::PicaDrawView;
using Frelk::RendererDuomar::PicaShaderHookLayout;
using Frelk::RendererDuomar::PicaShaderHookPoint;
using Frelk::RendererDuomar::PicaTextureView;
using Frelk::RendererDuomar::VirtualShadowCaster;

// The prepared draws that stored no caster: skipped for their refusal, geometry or textures.
std::uint64_t PreparationSkips(Frelk::GfxRenderingAPIVulkan& vulkan) {
    using Diagnostics = Frelk::WexorVulkanFrameDiagnostics;
    return Probe::DiagnosticsTotal(vulkan, &Diagnostics::nri_directional_shadow_prepared_draw_count) -
           Probe::DiagnosticsTotal(vulkan, &Diagnostics::nri_directional_shadow_prepared_caster_count);
}

constexpr const char* kVertex =
    "#version 450\nlayout(location = 0) in vec4 position;\n"
    "void main() { gl_Position = position; }\n";
constexpr const char* kFragment =
    "#version 450\nlayout(location = 0) out vec4 pica_color;\n"
    "void main() { pica_color = vec4(1.0); }\n";
constexpr std::uint32_t kFrame = 5;

std::uint64_t Combine(std::uint64_t h, std::uint64_t v) {
    return h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
}

// A layout made for `text` that the caster can rewrite: main, its end, the depth tail and the colour write.
PicaShaderHookLayout CompleteLayout(std::string_view text) {
    PicaShaderHookLayout layout;
    layout.source_length = text.size();
    layout.hooks[static_cast<std::size_t>(PicaShaderHookPoint::MainDeclaration)] = 0;
    layout.hooks[static_cast<std::size_t>(PicaShaderHookPoint::DepthEpilogue)] = 10;
    layout.hooks[static_cast<std::size_t>(PicaShaderHookPoint::ColorWrite)] = 20;
    layout.hooks[static_cast<std::size_t>(PicaShaderHookPoint::MainBodyEnd)] = text.size() - 1;
    layout.outputs.valid = true;
    layout.outputs.output_mask = 1;
    layout.outputs.primary_location = 0;
    layout.outputs.depth_output = Frelk::RendererDuomar::PicaFragmentDepthOutput::FixedFunction;
    return layout;
}

// Owns the bytes an opaque, perspective scene draw of the opaque world points at.
struct DrawBytes {
    DrawBytes() {
        const float projection[4] = {0, 0, -1, 0};  // register 3 of a perspective projection
        std::memcpy(vertexUniforms.data() + 80 + 3 * 16, projection, sizeof(projection));
        for (std::size_t i = 0; i < fragmentUniforms.size(); ++i) {
            fragmentUniforms[i] = static_cast<std::uint8_t>(i * 7 + 3);
        }
        const float h = 0.5f;
        const std::vector<std::array<float, 4>> corners = {{-h, -h, 0, 1}, {h, -h, 0, 1}, {h, h, 0, 1},
                                                           {-h, -h, 0, 1}, {h, h, 0, 1},  {-h, h, 0, 1}};
        vertices.assign(reinterpret_cast<const std::uint8_t*>(corners.data()),
                        reinterpret_cast<const std::uint8_t*>(corners.data()) + corners.size() * 16);
        binding = {0, 16, false, vertices};
    }

    PicaDrawView Draw(std::uint64_t drawId) const {
        PicaDrawView view;
        view.namespaceId = 3;
        view.colorPhysicalAddress = 0x18000000;
        view.depthPhysicalAddress = 0x18100000;
        view.framebufferWidth = 40;
        view.framebufferHeight = 24;
        view.depthFormat = 3;
        view.drawId = drawId;
        view.domain = 1;
        view.layer = 1;
        view.provenance = 1;
        view.vertexShaderSource = kVertex;
        view.fragmentShaderSource = kFragment;
        view.vertexShaderKey = 21;
        view.fragmentShaderKey = 22;
        view.colorWriteMask = 0xf;
        view.depthTestEnabled = true;
        view.depthWriteEnabled = true;
        view.viewportWidth = 40;
        view.viewportHeight = 24;
        view.vertexUniformBytes = vertexUniforms;
        view.fragmentUniformBytes = fragmentUniforms;
        view.lightBinding.hasWorldToView = true;
        view.lightBinding.worldToView = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1};
        view.vertexBindings = std::span(&binding, 1);
        view.vertexAttributes = std::span(&attribute, 1);
        view.vertexCount = 6;
        return view;
    }

    // Alpha-tested ("greater") with a layout made for its fragment text.
    PicaDrawView AlphaDraw(std::uint64_t drawId) const {
        PicaDrawView view = Draw(drawId);
        view.alphaTestEnabled = true;
        view.alphaTestFunction = 5;
        view.fragmentHookLayout = CompleteLayout(kFragment);
        return view;
    }

    // The draw with the generator's vertex program in the game's idioms, the view vector among its outputs:
    // the layout finds the clip rows at c0-c3, the view rows at c4-c6 and the model rows at c20-c22, and
    // the view rows here are an invertible camera, so the caster scene frame keeps the draw as a
    // directional shadow caster.
    PicaDrawView CasterDraw(std::uint64_t drawId) {
        if (!casterProgram) {
            wexor::test::VertexShaderDraw program = wexor::test::GameVertexDraw();
            constexpr unsigned N = wexor::test::kNoSemantic;
            program.Outputs({{0, {0, 1, 2, 3}}, {2, {12, 13, N, N}}, {3, {18, 19, 20, N}}});
            casterProgram = program.Generate();
            const float view[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, -5}};
            std::memcpy(vertexUniforms.data() + 80 + 4 * 16, view, sizeof(view));
        }
        PicaDrawView draw = Draw(drawId);
        draw.vertexShaderSource = casterProgram->shader.source;
        draw.vertexShaderKey = casterProgram->shader.key;
        draw.temporalVertexProgram = casterProgram->shader.temporal_program->View();
        return draw;
    }

    // CasterDraw with uniforms of its own whose model rows move the quad by x along the world x axis, so
    // the caster built for it is told apart from the others by its box.
    PicaDrawView PlacedCasterDraw(std::uint64_t drawId, float x) {
        PicaDrawView draw = CasterDraw(drawId);
        std::vector<std::uint8_t>& uniforms = placedUniforms.emplace_back(vertexUniforms);
        const float model[3][4] = {{1, 0, 0, x}, {0, 1, 0, 0}, {0, 0, 1, 0}};
        std::memcpy(uniforms.data() + 80 + 20 * 16, model, sizeof(model));
        draw.vertexUniformBytes = uniforms;
        return draw;
    }

    std::optional<wexor::test::VertexShaderBuild> casterProgram;
    std::deque<std::vector<std::uint8_t>> placedUniforms;
    std::vector<std::uint8_t> vertexUniforms = std::vector<std::uint8_t>(1616);
    std::vector<std::uint8_t> fragmentUniforms = std::vector<std::uint8_t>(6112);
    std::vector<std::uint8_t> vertices;
    Frelk::RendererDuomar::PicaVertexBindingView binding{};
    Frelk::RendererDuomar::PicaVertexAttributeView attribute{0, 0, 3, 4, 0};
};

std::array<PicaTextureView, 2> HashTextures() {
    std::array<PicaTextureView, 2> textures{};
    textures[0].unit = 0;
    textures[0].contentIdentity = 0x1111;
    textures[0].wrapS = 2;
    textures[0].wrapT = 3;
    textures[0].minLinear = 1;
    textures[0].mipLinear = 1;
    textures[1].unit = 2;
    textures[1].contentIdentity = 0x2222;
    textures[1].wrapT = 1;
    textures[1].magLinear = 1;
    return textures;
}

// Expected values from Python's integers: FNV-1a-64 (basis 0x14650fb0739d0383, prime 0x100000001b3) over
// bytes 0-115, 1168-1183 and 2112-2495 of the block i * 7 + 3, combined, then unit, content identity,
// resolved identity and sampling word of each texture; the tail from byte 2496 only with bit 2 of byte 2489.
TEST(HashAlphaCasterMaterialTest, MatchesTheHashComputedIndependently) {
    DrawBytes bytes;
    PicaDrawView view = bytes.Draw(1);
    const std::array<PicaTextureView, 2> textures = HashTextures();
    view.textures = textures;
    const std::array<std::uint64_t, 3> identities = {0xaaaa, 0, 0xcccc};
    EXPECT_EQ(Frelk::HashAlphaCasterMaterial(view, identities), 0x24381c73dad282aaull);
    bytes.fragmentUniforms[2489] |= 0x4;
    EXPECT_EQ(Frelk::HashAlphaCasterMaterial(view, identities), 0x762891438b58ef1aull);
    // The combination the preparation applies to a caster's non-zero material key.
    EXPECT_EQ(Combine(0x5eed, 0x24381c73dad282aaull), 0xc26f962d5a348f57ull);
}

TEST(PicaGrassMaskDiagnosticsTest, AFramesLineWaitsForTheNextFramesFirstDrawAndNeedsDraws) {
    Frelk::PicaGrassMaskDiagnostics diagnostics;
    EXPECT_FALSE(diagnostics.Count(3, true, 0.25));  // frame 0 had no prepared draws: no line
    EXPECT_FALSE(diagnostics.Count(3, false, 0.5));
    EXPECT_FALSE(diagnostics.Count(3, true, 0.125));
    const std::optional<std::string> line = diagnostics.Count(4, false, 1.0);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "KESTROWE_GRASS_MASK frame=3 preparation_draws=3 captured=2 cpu_ms=0.875\n");
    EXPECT_EQ(diagnostics.frame, 4u);
    EXPECT_EQ(diagnostics.preparationDraws, 1u);
    EXPECT_EQ(diagnostics.captured, 0u);
    EXPECT_EQ(*diagnostics.Count(9, true, 0.0),
              "KESTROWE_GRASS_MASK frame=4 preparation_draws=1 captured=0 cpu_ms=1.000\n");
}

TEST(PicaSequenceCasterRefusalTest, ATableOfDrawsThatMayAndMayNotCast) {
    DrawBytes bytes;
    const std::vector<std::uint8_t> shortFragment(6111);
    std::vector<std::uint8_t> vertexHead(80);
    PicaTextureView copied;
    const Frelk::RendererDuomar::PicaTextureCopyReference reference{};
    copied.copyReferences = std::span(&reference, 1);
    PicaTextureView cube;
    cube.unit = 1;
    cube.type = 3;  // the shadow type is only sampled on unit 0
    struct Case {
        const char* name;
        std::function<void(PicaDrawView&)> change;
        PicaSequenceCasterRefusal refusal;
    };
    const std::vector<Case> cases = {
        {"opaque", [](PicaDrawView&) {}, PicaSequenceCasterRefusal::None},
        {"alpha test always", [](PicaDrawView& v) { v.alphaTestEnabled = true, v.alphaTestFunction = 1; },
         PicaSequenceCasterRefusal::None},
        {"alpha test never", [&](PicaDrawView& v) { v = bytes.AlphaDraw(v.drawId), v.alphaTestFunction = 0; },
         PicaSequenceCasterRefusal::AlphaTest},
        {"alpha test greater", [&](PicaDrawView& v) { v = bytes.AlphaDraw(v.drawId); },
         PicaSequenceCasterRefusal::None},
        {"alpha without a layout for its text",
         [&](PicaDrawView& v) { v = bytes.AlphaDraw(v.drawId), v.fragmentHookLayout = CompleteLayout("other"); },
         PicaSequenceCasterRefusal::AlphaTest},
        {"alpha without the colour write hook",
         [&](PicaDrawView& v) {
             v = bytes.AlphaDraw(v.drawId);
             v.fragmentHookLayout.hooks[static_cast<std::size_t>(PicaShaderHookPoint::ColorWrite)] =
                 Frelk::RendererDuomar::kPicaShaderHookAbsent;
         },
         PicaSequenceCasterRefusal::AlphaTest},
        {"alpha with a 6111-byte fragment block",
         [&](PicaDrawView& v) { v = bytes.AlphaDraw(v.drawId), v.fragmentUniformBytes = shortFragment; },
         PicaSequenceCasterRefusal::AlphaTest},
        {"alpha with a copied texture",
         [&](PicaDrawView& v) { v = bytes.AlphaDraw(v.drawId), v.textures = std::span(&copied, 1); },
         PicaSequenceCasterRefusal::AlphaTest},
        {"alpha with the shadow type on unit 1",
         [&](PicaDrawView& v) { v = bytes.AlphaDraw(v.drawId), v.textures = std::span(&cube, 1); },
         PicaSequenceCasterRefusal::AlphaTest},
        {"blended", [](PicaDrawView& v) { v.fragmentOperationMode = 1; }, PicaSequenceCasterRefusal::NotOpaqueWrite},
        {"no depth write", [](PicaDrawView& v) { v.depthWriteEnabled = false; },
         PicaSequenceCasterRefusal::NotOpaqueWrite},
        {"alpha-only colour write", [](PicaDrawView& v) { v.colorWriteMask = 0x8; },
         PicaSequenceCasterRefusal::NotOpaqueWrite},
        {"fan", [](PicaDrawView& v) { v.topology = 2; }, PicaSequenceCasterRefusal::Fan},
        {"no vertices", [](PicaDrawView& v) { v.vertexCount = 0; }, PicaSequenceCasterRefusal::MissingInput},
        {"no vertex shader", [](PicaDrawView& v) { v.vertexShaderSource = {}; },
         PicaSequenceCasterRefusal::MissingInput},
        {"79-byte vertex block",
         [&](PicaDrawView& v) { v.vertexUniformBytes = std::span(bytes.vertexUniforms).first(79); },
         PicaSequenceCasterRefusal::ShortVertexBlock},
        // 80 bytes hold the head the caster reads; the projection's register lies beyond it.
        {"80-byte vertex block", [&](PicaDrawView& v) { v.vertexUniformBytes = vertexHead; },
         PicaSequenceCasterRefusal::NoPerspective},
        {"orthographic", [&](PicaDrawView& v) { v.vertexUniformBytes = std::span(bytes.vertexUniforms).first(128); },
         PicaSequenceCasterRefusal::NoPerspective},
        {"no light matrix", [](PicaDrawView& v) { v.lightBinding.hasWorldToView = false; },
         PicaSequenceCasterRefusal::NoLightMatrix},
        {"a singular light matrix", [](PicaDrawView& v) { v.lightBinding.worldToView = {}; },
         PicaSequenceCasterRefusal::NoLightMatrix},
    };
    for (const Case& c : cases) {
        PicaDrawView view = bytes.Draw(1);
        c.change(view);
        EXPECT_EQ(Frelk::PicaSequenceCasterRefusalOf(view), c.refusal) << c.name;
    }
}

class NativePicaSequencePreparationTest : public NativePicaFrameTest {
protected:
    // Opens frame kFrame with the passes the requests ask for and publishes a sequence of these draws.
    Backend& Publish(const std::vector<PicaDrawView>& views,
                     const Frelk::RendererDuomar::PicaAttachmentFeatureRequests& requests) {
        Backend& vulkan = Start();
        Probe::SetNativeSampleCount(vulkan, 1);
        Probe::UpdateEffectGraph(vulkan, requests);
        OpenFrame(0);
        Probe::SetFrameNumber(vulkan, kFrame);
        PublishSequence(vulkan, views, 1);
        return vulkan;
    }

    void PublishSequence(Backend& vulkan, const std::vector<PicaDrawView>& views, std::uint64_t sequenceId) {
        references_.clear();
        for (const PicaDrawView& view : views) {
            references_.push_back(Frelk::RendererDuomar::BuildPicaCompositionDrawReference(view));
        }
        const PicaCompositionSequenceView sequence{.schema = 5,
                                                   .sequenceId = sequenceId,
                                                   .draws = references_.data(),
                                                   .drawCount = references_.size(),
                                                   .purpose = PicaCompositionPurpose::Presentation};
        std::string error;
        EXPECT_TRUE(vulkan.PublishPicaCompositionSequence(sequence, &error)) << error;
    }

    void Stop() {
        CloseFrame();
        Finish();
    }

    std::vector<PicaCompositionDrawReference> references_;
};

// The x the box of a caster built for PlacedCasterDraw is centred on (its pads are symmetric).
float CentreX(const VirtualShadowCaster& caster) {
    return (caster.bounds.min[0] + caster.bounds.max[0]) / 2;
}

TEST_F(NativePicaSequencePreparationTest, PreparationOutsideItsPublishedSequenceFails) {
    DrawBytes bytes;
    Backend& vulkan = Start();
    std::string error;
    EXPECT_FALSE(vulkan.PreparePicaSequenceDraw(bytes.Draw(1), &error));
    EXPECT_EQ(error, "native PICA draw prepared outside its published sequence");
    OpenFrame(0);  // a frame, but no sequence and no caster frame of it
    error.clear();
    EXPECT_FALSE(vulkan.PreparePicaSequenceDraw(bytes.Draw(1), &error));
    EXPECT_EQ(error, "native PICA draw prepared outside its published sequence");
    CloseFrame();
    Finish();
}

// Each case is a draw of one sequence, placed at x = 2 x its id; only the eligible ones are recorded into
// the caster scene frame, each with the caster built from its own vertices (told apart by their boxes)
// and kept for the draw path. The builder gives no material key, and an alpha-tested caster's material
// hash combines only with a non-zero one, so every key stays 0.
TEST_F(NativePicaSequencePreparationTest, EligibleDrawsAreRecordedWithTheirCasters) {
    DrawBytes bytes;
    const std::vector<std::uint8_t> shortFragment(6111);
    struct Case {
        const char* name;
        PicaDrawView view;
        bool prepared;
    };
    const auto alpha = [&](std::uint64_t drawId) {
        PicaDrawView view = bytes.PlacedCasterDraw(drawId, 2.0f * static_cast<float>(drawId));
        const PicaDrawView tested = bytes.AlphaDraw(drawId);
        view.alphaTestEnabled = tested.alphaTestEnabled;
        view.alphaTestFunction = tested.alphaTestFunction;
        view.fragmentHookLayout = tested.fragmentHookLayout;
        return view;
    };
    std::vector<Case> cases = {
        {"opaque", bytes.PlacedCasterDraw(1, 2), true}, {"alpha test always", bytes.PlacedCasterDraw(2, 4), true},
        {"alpha test never", alpha(3), false},          {"alpha test greater", alpha(4), true},
        {"6111-byte fragment block", alpha(5), false},  {"79-byte vertex block", bytes.PlacedCasterDraw(6, 12), false},
        {"fan", bytes.PlacedCasterDraw(7, 14), false}};
    ASSERT_TRUE(bytes.casterProgram->ok) << bytes.casterProgram->error;
    cases[1].view.alphaTestEnabled = true;
    cases[2].view.alphaTestFunction = 0;
    cases[4].view.fragmentUniformBytes = shortFragment;
    cases[5].view.vertexUniformBytes = cases[5].view.vertexUniformBytes.first(79);
    cases[6].view.topology = 2;
    std::vector<PicaDrawView> views;
    for (const Case& c : cases) {
        views.push_back(c.view);
    }
    Backend& vulkan = Publish(views, {.directionalShadows = true});
    if (!Probe::OwnedDrawsEnabled(vulkan)) {
        Stop();
        GTEST_SKIP() << "preparation is wanted only while the NRI bridge owns draws";
    }
    std::vector<std::uint64_t> recorded;
    for (const Case& c : cases) {
        std::string error;
        EXPECT_TRUE(vulkan.PreparePicaSequenceDraw(c.view, &error)) << c.name << ": " << error;
        if (c.prepared) {
            recorded.push_back(c.view.drawId);
        }
    }
    const auto draws = vulkan.CasterSceneFrame().Draws();
    const auto& stored = Probe::PreparedShadowCasters(vulkan);
    ASSERT_EQ(draws.size(), recorded.size());
    ASSERT_EQ(stored.size(), recorded.size());
    for (std::size_t i = 0; i < draws.size(); ++i) {
        EXPECT_EQ(draws[i].drawId, recorded[i]);
        const VirtualShadowCaster& caster = draws[i].shadowCaster;
        EXPECT_EQ(caster.buildKind, 2) << recorded[i];
        EXPECT_NEAR(CentreX(caster), 2.0f * static_cast<float>(recorded[i]), 1e-5) << recorded[i];
        EXPECT_EQ(caster.materialKey, 0u) << recorded[i];
        EXPECT_EQ(stored.at(recorded[i]), caster) << recorded[i];
    }
    EXPECT_EQ(Probe::DiagnosticsTotal(
                  vulkan, &Frelk::WexorVulkanFrameDiagnostics::nri_directional_shadow_prepared_caster_count),
              recorded.size());
    EXPECT_EQ(PreparationSkips(vulkan), cases.size() - recorded.size());
    Stop();
}

TEST_F(NativePicaSequencePreparationTest, ATransientGeometryThatDoesNotFitIsSkippedWithoutError) {
    DrawBytes bytes;
    const PicaDrawView view = bytes.PlacedCasterDraw(1, 3);  // no geometry identity: transient
    Backend& vulkan = Publish({view}, {.directionalShadows = true});
    if (!Probe::OwnedDrawsEnabled(vulkan)) {
        Stop();
        GTEST_SKIP() << "preparation is wanted only while the NRI bridge owns draws";
    }
    Probe::SetTransientGeometryUsed(vulkan, 0, Probe::TransientGeometryCapacity(vulkan, 0) - 8);
    std::string error;
    EXPECT_TRUE(vulkan.PreparePicaSequenceDraw(view, &error));
    EXPECT_EQ(error, "");
    EXPECT_TRUE(Probe::PreparedShadowCasters(vulkan).empty());
    EXPECT_EQ(PreparationSkips(vulkan), 1u);

    EXPECT_TRUE(vulkan.CasterSceneFrame().Draws().empty());

    Probe::SetTransientGeometryUsed(vulkan, 0, 0);  // room again: built and recorded
    EXPECT_TRUE(vulkan.PreparePicaSequenceDraw(view, &error)) << error;
    ASSERT_EQ(vulkan.CasterSceneFrame().Draws().size(), 1u);
    const VirtualShadowCaster& caster = vulkan.CasterSceneFrame().Draws()[0].shadowCaster;
    EXPECT_EQ(caster.buildKind, 2);
    EXPECT_NEAR(CentreX(caster), 3.0f, 1e-5);
    ASSERT_EQ(Probe::PreparedShadowCasters(vulkan).size(), 1u);
    EXPECT_EQ(Probe::PreparedShadowCasters(vulkan).at(1), caster);
    Stop();
}

// The caster kept for the draw path goes under the draw's id: a draw prepared again under the same id
// (moved to x = 6 here) replaces it (the scene frame keeps every record), another id is kept beside it.
TEST_F(NativePicaSequencePreparationTest, AStoredCasterIsReplacedByTheNextForTheSameDrawId) {
    DrawBytes bytes;
    const PicaDrawView first = bytes.PlacedCasterDraw(1, 0);
    ASSERT_TRUE(bytes.casterProgram->ok) << bytes.casterProgram->error;
    const std::uint32_t flags = first.temporalVertexProgram.hook_layout.flags;
    ASSERT_NE(flags & Frelk::RendererDuomar::kPicaVertexHookTransform, 0u);
    ASSERT_NE(flags & Frelk::RendererDuomar::kPicaVertexHookViewVector, 0u);
    const PicaDrawView second = bytes.PlacedCasterDraw(2, 3);
    const PicaDrawView moved = bytes.PlacedCasterDraw(1, 6);
    Backend& vulkan = Publish({first, second}, {.directionalShadows = true});
    if (!Probe::OwnedDrawsEnabled(vulkan)) {
        Stop();
        GTEST_SKIP() << "preparation is wanted only while the NRI bridge owns draws";
    }
    const auto& stored = Probe::PreparedShadowCasters(vulkan);
    std::string error;
    EXPECT_TRUE(vulkan.PreparePicaSequenceDraw(first, &error)) << error;
    ASSERT_TRUE(vulkan.CasterSceneFrame().DirectionalShadowCaster(0));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_NEAR(CentreX(stored.at(1)), 0.0f, 1e-5);
    EXPECT_TRUE(vulkan.PreparePicaSequenceDraw(second, &error)) << error;
    EXPECT_TRUE(vulkan.PreparePicaSequenceDraw(moved, &error)) << error;
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_NEAR(CentreX(stored.at(1)), 6.0f, 1e-5);
    EXPECT_NEAR(CentreX(stored.at(2)), 3.0f, 1e-5);
    EXPECT_EQ(stored.at(1).geometryKey, stored.at(2).geometryKey);
    EXPECT_EQ(vulkan.CasterSceneFrame().Draws().size(), 3u);
    EXPECT_EQ(Probe::DiagnosticsTotal(
                  vulkan, &Frelk::WexorVulkanFrameDiagnostics::nri_directional_shadow_prepared_caster_count),
              3u);
    EXPECT_EQ(PreparationSkips(vulkan), 0u);
    Stop();
}

// Without a scripted builder the stored caster comes from the draw's own vertices: the generated
// program's layout places the quad through its view rows (the camera, which the inverted light matrix
// undoes) and its model rows (the identity here), so the caster is the quad's padded box at z = 0. The
// geometry is transient: no key, so a rigid caster without identity, which redraws its pages every frame.
TEST_F(NativePicaSequencePreparationTest, AStoredCasterIsBuiltFromTheDrawsVertices) {
    DrawBytes bytes;
    const PicaDrawView view = bytes.CasterDraw(1);
    ASSERT_TRUE(bytes.casterProgram->ok) << bytes.casterProgram->error;
    const float model[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    std::memcpy(bytes.vertexUniforms.data() + 80 + 20 * 16, model, sizeof(model));
    Backend& vulkan = Publish({view}, {.directionalShadows = true});
    if (!Probe::OwnedDrawsEnabled(vulkan)) {
        Stop();
        GTEST_SKIP() << "preparation is wanted only while the NRI bridge owns draws";
    }
    std::string error;
    EXPECT_TRUE(vulkan.PreparePicaSequenceDraw(view, &error)) << error;
    const auto& stored = Probe::PreparedShadowCasters(vulkan);
    ASSERT_EQ(stored.size(), 1u);
    const VirtualShadowCaster& caster = stored.at(1);
    EXPECT_EQ(caster.buildKind, 2);
    EXPECT_EQ(caster.contentIdentity, 0u);
    EXPECT_EQ(caster.geometryKey, 0u);
    ASSERT_TRUE(caster.bounds.valid);
    const float pad = 0.05f + 1.0f / 65536.0f + 2e-5f * 0.5f;
    const float padZ = 0.05f + 1.0f / 65536.0f;
    const std::array<float, 3> min = {-0.5f - pad, -0.5f - pad, -padZ};
    const std::array<float, 3> max = {0.5f + pad, 0.5f + pad, padZ};
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(caster.bounds.min[axis], min[axis], 1e-6) << axis;
        EXPECT_NEAR(caster.bounds.max[axis], max[axis], 1e-6) << axis;
    }
    ASSERT_EQ(vulkan.CasterSceneFrame().Draws().size(), 1u);
    EXPECT_EQ(vulkan.CasterSceneFrame().Draws()[0].shadowCaster.bounds, caster.bounds);
    Stop();
}

// An alpha-tested caster whose textures the cache makes: each unit's binding holds the texture's image
// and, for the units a view names, that view's members. The material hash over the units' identities (a
// view's content identity or, without one, its base level's identity) combines only with a non-zero
// material key, and the builder gives none: the key stays 0 however the textures resolve.
TEST_F(NativePicaSequencePreparationTest, AnAlphaCasterResolvesItsTexturesAndKeepsTheBuildersMaterialKey) {
    DrawBytes bytes;
    std::vector<std::uint8_t> texels(8 * 8 * 4, 0x80);
    std::array<PicaTextureView, 2> textures = HashTextures();
    for (PicaTextureView& texture : textures) {
        texture.width = 8;
        texture.height = 8;
        texture.physicalAddress = 0x18100000 + texture.unit * 0x1000;
        texture.bytes = texels;
        texture.contentIdentityValid = true;
    }
    textures[1].wrapT = 3;  // clamp to border would need a border colour
    textures[1].contentIdentityValid = false;
    textures[1].baseLevelIdentity = 0x3333;
    textures[1].baseLevelIdentityValid = true;
    PicaDrawView view = bytes.CasterDraw(1);
    const PicaDrawView alpha = bytes.AlphaDraw(1);
    view.alphaTestEnabled = alpha.alphaTestEnabled;
    view.alphaTestFunction = alpha.alphaTestFunction;
    view.fragmentHookLayout = alpha.fragmentHookLayout;
    view.textures = textures;
    Backend& vulkan = Publish({view}, {.directionalShadows = true});
    if (!Probe::OwnedDrawsEnabled(vulkan)) {
        Stop();
        GTEST_SKIP() << "preparation is wanted only while the NRI bridge owns draws";
    }
    std::string error;
    EXPECT_TRUE(vulkan.PreparePicaSequenceDraw(view, &error)) << error;
    const auto draws = vulkan.CasterSceneFrame().Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].shadowCaster.buildKind, 2);
    EXPECT_EQ(draws[0].shadowCaster.materialKey, 0u);
    const auto& stored = Probe::PreparedShadowCasters(vulkan);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.at(1), draws[0].shadowCaster);
    const std::array<std::uint64_t, 3> identities = {0x1111, 0, 0x3333};
    const std::array<std::uint64_t, 3> contentOnly = {0x1111, 0, 0x2222};
    EXPECT_NE(Frelk::HashAlphaCasterMaterial(view, identities), Frelk::HashAlphaCasterMaterial(view, contentOnly));

    const auto& slots = draws[0].textureSlots;
    EXPECT_EQ(draws[0].boundTextureMask, 0x7u);
    for (std::uint8_t unit = 0; unit < 3; ++unit) {
        EXPECT_NE(slots[unit].image, nullptr) << unsigned{unit};
        EXPECT_EQ(slots[unit].unit, unit);
    }
    EXPECT_EQ(slots[0].bound, 1u);
    EXPECT_EQ(slots[0].physicalAddress, 0x18100000u);
    EXPECT_EQ(slots[0].wrapS, 2u);
    EXPECT_EQ(slots[0].minLinear, 1u);
    EXPECT_EQ(slots[0].contentIdentityValid, 1u);
    EXPECT_EQ(slots[1].bound, 0u);  // the renderer's default texture
    EXPECT_EQ(slots[1].physicalAddress, 0u);
    EXPECT_EQ(slots[2].bound, 1u);
    EXPECT_EQ(slots[2].physicalAddress, 0x18102000u);
    EXPECT_EQ(slots[2].magLinear, 1u);
    EXPECT_EQ(slots[2].contentIdentityValid, 0u);
    EXPECT_EQ(slots[0].imageWidth, 8u);
    EXPECT_EQ(Probe::DiagnosticsTotal(
                  vulkan, &Frelk::WexorVulkanFrameDiagnostics::nri_directional_shadow_prepared_alpha_rejected_count),
              0u);
    Stop();
}

// A texture the cache cannot make (eight bytes short of an 8 x 8 RGBA8 image) leaves the alpha-tested
// draw without a caster, without an error.
TEST_F(NativePicaSequencePreparationTest, AnAlphaCasterWhoseTextureIsUnavailableIsSkippedWithoutError) {
    DrawBytes bytes;
    std::vector<std::uint8_t> texels(8 * 8 * 4 - 8, 0x80);
    std::array<PicaTextureView, 2> textures = HashTextures();
    for (PicaTextureView& texture : textures) {
        texture.width = 8;
        texture.height = 8;
        texture.physicalAddress = 0x18100000 + texture.unit * 0x1000;
        texture.bytes = texels;
        texture.contentIdentityValid = true;
    }
    // A draw the builder would place, so only the texture keeps it from casting.
    PicaDrawView view = bytes.CasterDraw(1);
    const PicaDrawView alpha = bytes.AlphaDraw(1);
    view.alphaTestEnabled = alpha.alphaTestEnabled;
    view.alphaTestFunction = alpha.alphaTestFunction;
    view.fragmentHookLayout = alpha.fragmentHookLayout;
    view.textures = textures;
    Backend& vulkan = Publish({view}, {.directionalShadows = true});
    if (!Probe::OwnedDrawsEnabled(vulkan)) {
        Stop();
        GTEST_SKIP() << "preparation is wanted only while the NRI bridge owns draws";
    }
    std::string error;
    EXPECT_TRUE(vulkan.PreparePicaSequenceDraw(view, &error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_TRUE(vulkan.CasterSceneFrame().Draws().empty());
    EXPECT_TRUE(Probe::PreparedShadowCasters(vulkan).empty());
    EXPECT_EQ(Probe::DiagnosticsTotal(
                  vulkan, &Frelk::WexorVulkanFrameDiagnostics::nri_directional_shadow_prepared_alpha_rejected_count),
              1u);
    EXPECT_EQ(PreparationSkips(vulkan), 1u);
    Stop();
}

TEST_F(NativePicaSequencePreparationTest, ADrawMissingFromItsPublishedSequenceIsASchedulerFault) {
    DrawBytes bytes;
    Backend& vulkan = Publish({bytes.Draw(1)}, {.interactiveGrass = true});
    if (!Probe::OwnedDrawsEnabled(vulkan)) {
        Stop();
        GTEST_SKIP() << "preparation is wanted only while the NRI bridge owns draws";
    }
    std::string error;
    EXPECT_TRUE(vulkan.PreparePicaSequenceDraw(bytes.Draw(1), &error)) << error;
    EXPECT_FALSE(vulkan.PreparePicaSequenceDraw(bytes.Draw(2), &error));
    EXPECT_EQ(error, "native PICA draw is missing from its published sequence");
    Stop();
}

// In a process with KESTROWE_GRASS_MASK_DIAGNOSTICS set from its start: the draws prepared for the grass
// in frame 5 are counted, and their line is written when the first prepared draw of frame 6 arrives.
TEST_F(NativePicaSequencePreparationTest, TheGrassMaskLineOfAFrameIsWrittenWhenTheNextFramesFirstDrawArrives) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_pica_sequence_grass_mask_line");
    DrawBytes bytes;
    const PicaDrawView first = bytes.Draw(1);
    const PicaDrawView second = bytes.Draw(2);
    Backend& vulkan = Publish({first, second}, {.interactiveGrass = true});
    if (!Probe::OwnedDrawsEnabled(vulkan)) {
        Stop();
        GTEST_SKIP() << "preparation is wanted only while the NRI bridge owns draws";
    }
    std::string error;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(vulkan.PreparePicaSequenceDraw(first, &error)) << error;
    EXPECT_TRUE(vulkan.PreparePicaSequenceDraw(second, &error)) << error;
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("KESTROWE_GRASS_MASK"), std::string::npos);

    // The next host frame on the slot, with a sequence of its own (the first one's draws stand submitted).
    Probe::MutableCompositionSchedule(vulkan).Reset();
    CloseFrame();
    OpenFrame(0);
    Probe::SetFrameNumber(vulkan, kFrame + 1);
    const PicaDrawView third = bytes.Draw(3);
    PublishSequence(vulkan, {third}, 2);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(vulkan.PreparePicaSequenceDraw(third, &error)) << error;
    const std::string written = testing::internal::GetCapturedStderr();
    // The milliseconds vary; they are printed with three decimals.
    const std::string head = "KESTROWE_GRASS_MASK frame=5 preparation_draws=2 captured=0 cpu_ms=";
    const std::size_t at = written.find(head);
    ASSERT_NE(at, std::string::npos) << written;
    EXPECT_TRUE(at == 0 || written[at - 1] == '\n') << written;
    const std::size_t end = written.find('\n', at);
    ASSERT_NE(end, std::string::npos) << written;
    const std::string milliseconds = written.substr(at + head.size(), end - at - head.size());
    const std::size_t point = milliseconds.find('.');
    EXPECT_TRUE(point != std::string::npos && point != 0 && milliseconds.size() == point + 4 &&
                milliseconds.find_first_not_of("0123456789.") == std::string::npos)
        << milliseconds;
    EXPECT_EQ(written.find("KESTROWE_GRASS_MASK"), written.rfind("KESTROWE_GRASS_MASK")) << written;
    Stop();
}

}  // namespace
}  // namespace wexor::test::vulkan
