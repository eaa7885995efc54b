// The geometry, uniform, pass and recording phases of a native PICA draw on lavapipe (validation on, any
// message fails), run on a context whose program and pipeline the test makes with the program tables'
// own operations: a quad drawn as a list, as 8-bit indices and as a fan gives the same pixels; an
// exclusion box leaves its inside untouched and a covering one draws nothing; the uniform ranges take
// their aligned offsets, share an equal surface lighting block and carry the uber effect block; the
// descriptor writes; the seam path through the geometry cache; an outline coverage pipeline drawn first and
// counted twice; the timings and the draw record; a draw indexing past its vertex data is refused; the
// viewport on the target; the contact shadow of the draw's frame at the owned slot 10; and a floor shaded
// by the point shadows the backend's own pass rendered in the running frame.
#include <algorithm>
#include <array>
#include <cmath>
#include <bit>
#include <chrono>
#include <cstdint>
#include <deque>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/draw/NativePicaDrawContext.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawSurfaceLighting.h"
#include "frelk/backends/vulkan/NativeSceneView.h"
#include "frelk/wexor/effects/ExtensionPassSchedule.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/passes/shadows/NriDirectionalShadowPass.h"
#include "frelk/wexor/scene/PicaSceneFrame.h"
#include "frelk/wexor/shaders/PicaSurfaceLightingShaders.h"
#include "frelk/wexor/passes/shadows/NriDirectionalShadowHistorySnapshot.h"
#include "frelk/wexor/shaders/PicaShaderInstrumentationFeatures.h"
#include "frelk/wexor/shaders/PicaShaderPipelineResult.h"
#include "frelk/wexor/shadows/PicaSurfaceLightingAssignments.h"
#include "frelk/wexor/shaders/PicaAotShaderStage.h"
#include "frelk/wexor/shaders/PicaUberEffectProgram.h"
#include "frelk/wexor/shadows/PicaPbrSeamCache.h"
#include "frelk/wexor/shadows/PicaPbrUniforms.h"
#include "frelk/wexor/shadows/PicaSurfaceLightingUniforms.h"
#include "frelk/wexor/texture_packs/VavareTexturePackRuntime.h"
#include "tests/frelk/backends/vulkan/pica/TestImage.h"
#include "tests/frelk/vulkan/support/NativePicaFrameHarness.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"
#include "tests/frelk/wexor/scene/support/SceneDrawFixture.h"
#include "tests/frelk/wexor/passes/support/ShadowCasterDraw.h"

namespace wexor::test::vulkan {
namespace {

using Probe = Frelk::VulkanBackendProbe;
using Frelk::NativePicaDrawContext;
using Frelk::NativePicaProgramPreparation;
using Frelk::NativePicaShaderProgram;
using Frelk::RendererDuomar::PicaDrawView;
using Range = Frelk::NativePicaUniformRange;

constexpr const char* kVertex =
    "#version 450\nlayout(location = 0) in vec4 position;\n"
    "void main() { gl_Position = position; }\n";
// The colour comes from the first register of the fragment uniform block (binding 4).
constexpr const char* kFragment =
    "#version 450\n"
    "layout(set=0,binding=4,std140) uniform F { vec4 color; } f;\n"
    "layout(location = 0) out vec4 pica_color;\n"
    "void main() { pica_color = f.color; }\n";

// The same colour in the form the NRI rewrite accepts: the three unit samplers declared as generated.
constexpr const char* kOwnedFragment =
    "#version 450\n"
    "layout(set=0,binding=1) uniform sampler2D pica_texture0;\n"
    "layout(set=0,binding=2) uniform sampler2D pica_texture1;\n"
    "layout(set=0,binding=3) uniform sampler2D pica_texture2;\n"
    "layout(set=0,binding=4,std140) uniform F { vec4 color; } f;\n"
    "layout(location = 0) out vec4 pica_color;\n"
    "void main() { pica_color = f.color; }\n";

constexpr std::uint32_t kRed = 0xff0000ffu;  // RGBA8 (1, 0, 0, 1) as a little-endian word

std::size_t Index(Range range) {
    return static_cast<std::size_t>(range);
}

class NativePicaDrawRecordingTest : public NativePicaFrameTest {
protected:
    Backend& StartDrawing(const char* fragment = kFragment, bool nri = false) {
        Backend& vulkan = Start();
        Probe::SetNativeSampleCount(vulkan, 1);
        fragment_ = fragment;
        program_.preparation = std::make_shared<NativePicaProgramPreparation>();
        program_.preparation->vertexSource = kVertex;
        program_.preparation->fragmentSource = fragment;
        program_.preparation->label = "pica_recording";
        program_.preparation->wantsVertexSpirv = true;
        program_.preparation->wantsNriFragment = nri;
        program_.vertexIdentity = Frelk::Wexor::IdentifyPicaAotShaderSource(kVertex);
        program_.fragmentIdentity = Frelk::Wexor::IdentifyPicaAotShaderSource(fragment);
        vulkan.PrepareNativePicaProgram(*program_.preparation);
        EXPECT_TRUE(vulkan.AdoptNativePicaProgram(program_, false));
        const float red[4] = {1, 0, 0, 1};
        std::memcpy(fragmentUniforms_.data(), red, sizeof(red));
        return vulkan;
    }

    void Stop() {
        program_ = NativePicaShaderProgram{};
        Finish();
    }

    // A scene draw of a 40 x 24 framebuffer over its whole viewport; the quad spans [-0.5, 0.5] in clip space.
    PicaDrawView Draw(std::uint8_t topology, bool indexed) {
        PicaDrawView view = TargetView(3, 0x18000000, 40, 24);
        view.drawId = 7;
        view.domain = 1;
        view.layer = 1;
        view.vertexShaderSource = kVertex;
        view.fragmentShaderSource = fragment_;
        view.vertexShaderKey = 21;
        view.fragmentShaderKey = 22;
        view.colorWriteMask = 0xf;
        view.viewportWidth = 40;
        view.viewportHeight = 24;
        view.topology = topology;
        view.vertexUniformBytes = vertexUniforms_;
        view.fragmentUniformBytes = fragmentUniforms_;
        const float h = 0.5f;
        const std::vector<std::array<float, 4>> corners = {{-h, -h, 0, 1}, {h, -h, 0, 1}, {h, h, 0, 1}, {-h, h, 0, 1}};
        std::vector<std::array<float, 4>> vertices;
        if (indexed || topology == 2) {
            vertices = corners;  // a fan walks the corners; the indices make two triangles of them
        } else {
            vertices = {corners[0], corners[1], corners[2], corners[0], corners[2], corners[3]};
        }
        vertices_.assign(reinterpret_cast<const std::uint8_t*>(vertices.data()),
                         reinterpret_cast<const std::uint8_t*>(vertices.data()) + vertices.size() * 16);
        binding_ = {0, 16, false, vertices_};
        view.vertexBindings = std::span(&binding_, 1);
        view.vertexAttributes = std::span(&attribute_, 1);
        view.vertexCount = indexed ? 6 : static_cast<std::uint32_t>(vertices.size());
        if (indexed) {
            view.indexed = true;
            view.indicesAre16Bit = false;
            view.indexBytes = indices_;
        }
        return view;
    }

    // The pipelines draw lists: a fan reaches them as the list the geometry registry makes of it.
    const Frelk::RendererDuomar::PicaDevicePipelineRecord* Pipeline(Backend& vulkan, PicaDrawView view) {
        view.topology = 0;
        return vulkan.GetOrCreateNativePicaPipeline(view, program_, false, Frelk::Wexor::PicaShaderDomain::Canonical, 0,
                                                    0, false, false, true,
                                                    Frelk::NativePicaPipelineAcquisition::Synchronous, nullptr);
    }

    // Runs the phases inside one frame and reads the target back.
    std::vector<std::uint32_t> Picture(Backend& vulkan, NativePicaDrawContext& context) {
        OpenFrame(0);
        Probe::RunNativePicaDrawPhases(vulkan, context);
        Probe::EndNativePicaPass(vulkan);
        CloseFrame();
        const Target& target = *context.target;
        return ReadTexels(target.color, target.width, target.height, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, false);
    }

    std::vector<std::uint8_t> vertexUniforms_ = std::vector<std::uint8_t>(1616);
    std::vector<std::uint8_t> fragmentUniforms_ = std::vector<std::uint8_t>(6112);
    std::vector<std::uint8_t> vertices_;
    std::vector<std::uint8_t> indices_ = {0, 1, 2, 0, 2, 3};
    Frelk::RendererDuomar::PicaVertexBindingView binding_{};
    Frelk::RendererDuomar::PicaVertexAttributeView attribute_{0, 0, 3, 4, 0};
    NativePicaShaderProgram program_;
    const char* fragment_ = kFragment;
};

TEST_F(NativePicaDrawRecordingTest, AQuadAsAListAsEightBitIndicesAndAsAFanDrawsTheSamePixels) {
    Backend& vulkan = StartDrawing();
    std::vector<std::vector<std::uint32_t>> pictures;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    for (const auto& [topology, indexed] : {std::pair{0, false}, std::pair{0, true}, std::pair{2, false}}) {
        SCOPED_TRACE(testing::Message() << "topology " << topology << " indexed " << indexed);
        const PicaDrawView view = Draw(static_cast<std::uint8_t>(topology), indexed);
        NativePicaDrawContext context(view);
        context.pipeline = Pipeline(vulkan, view);
        context.program = context.pipelineProgram = &program_;
        ASSERT_NE(context.pipeline, nullptr);
        pictures.push_back(Picture(vulkan, context));
        EXPECT_FALSE(context.owned);
        EXPECT_EQ(context.descriptorWrites, 18u);
        width = context.target->width;
        height = context.target->height;
    }
    ASSERT_EQ(pictures[0].size(), std::size_t{width} * height);
    EXPECT_EQ(pictures[1], pictures[0]);
    EXPECT_EQ(pictures[2], pictures[0]);
    // Two pixels inside the quad's corners it is red; outside it is not.
    const auto at = [&](std::uint32_t x, std::uint32_t y) { return pictures[0][std::size_t{y} * width + x]; };
    EXPECT_EQ(at(width / 4 + 2, height / 4 + 2), kRed);
    EXPECT_EQ(at(3 * width / 4 - 3, 3 * height / 4 - 3), kRed);
    EXPECT_EQ(at(width / 2, height / 2), kRed);
    EXPECT_NE(at(1, 1), kRed);
    EXPECT_NE(at(width - 2, height - 2), kRed);
    EXPECT_EQ(vulkan.PicaDrawSubmissionCounts().recordedDraws, 3u);
    Stop();
}

TEST_F(NativePicaDrawRecordingTest, AnExclusionBoxLeavesItsInsideAndACoveringBoxDrawsNothing) {
    Backend& vulkan = StartDrawing();
    PicaDrawView view = Draw(0, false);
    // A quad over the whole framebuffer, a box over its middle excluded.
    const std::array<std::array<float, 4>, 6> whole = {
        {{-1, -1, 0, 1}, {1, -1, 0, 1}, {1, 1, 0, 1}, {-1, -1, 0, 1}, {1, 1, 0, 1}, {-1, 1, 0, 1}}};
    std::memcpy(vertices_.data(), whole.data(), sizeof(whole));
    view.scissorMode = 1;
    view.scissorX1 = 10;
    view.scissorY1 = 6;
    view.scissorX2 = 29;
    view.scissorY2 = 17;
    NativePicaDrawContext context(view);
    context.pipeline = Pipeline(vulkan, view);
    context.program = context.pipelineProgram = &program_;
    const std::vector<std::uint32_t> picture = Picture(vulkan, context);
    const std::uint32_t width = context.target->width;
    const std::uint32_t height = context.target->height;
    const float sx = static_cast<float>(width) / 40;
    const float sy = static_cast<float>(height) / 24;
    const auto at = [&](float x, float y) {
        return picture[static_cast<std::size_t>(y * sy) * width + static_cast<std::size_t>(x * sx)];
    };
    EXPECT_EQ(at(2, 2), kRed);
    EXPECT_EQ(at(37, 21), kRed);
    EXPECT_EQ(at(5, 12), kRed);   // left of the box
    EXPECT_EQ(at(35, 12), kRed);  // right of it
    EXPECT_NE(at(20, 12), kRed);  // its inside is unchanged
    EXPECT_NE(at(11, 7), kRed);
    EXPECT_EQ(vulkan.PicaDrawSubmissionCounts().emptyScissorDraws, 0u);

    // A box over the whole target leaves no rectangle: nothing is drawn, the draw still counts.
    const std::uint64_t counted = vulkan.PicaDrawSubmissionCounts().countedDraws;
    view.drawId = 8;
    view.scissorX1 = 0;
    view.scissorY1 = 0;
    view.scissorX2 = 39;
    view.scissorY2 = 23;
    fragmentUniforms_[4] = 0xff;  // would draw yellow
    NativePicaDrawContext covered(view);
    covered.pipeline = context.pipeline;
    covered.program = covered.pipelineProgram = &program_;
    EXPECT_EQ(Picture(vulkan, covered), picture);
    EXPECT_EQ(vulkan.PicaDrawSubmissionCounts().emptyScissorDraws, 1u);
    EXPECT_EQ(vulkan.PicaDrawSubmissionCounts().countedDraws, counted + 1);
    Stop();
}

TEST_F(NativePicaDrawRecordingTest, UniformRangesAlignShareEqualLightingAndCarryTheUberBlock) {
    Backend& vulkan = StartDrawing();
    Probe::SetUniformBufferAlignment(vulkan, 256);
    const PicaDrawView view = Draw(0, false);
    const auto* pipeline = Pipeline(vulkan, view);
    std::vector<std::uint8_t> lighting(2992, 0x5a);
    // The shader pipeline result each context points to, as the cache's result outlives its draw.
    std::deque<Frelk::Wexor::PicaShaderPipelineResult> results;
    const auto run = [&](std::uint32_t features, bool uber, bool seams) {
        auto context = std::make_unique<NativePicaDrawContext>(view);
        context->pipeline = pipeline;
        context->program = context->pipelineProgram = &program_;
        Frelk::Wexor::PicaShaderPipelineResult& result = results.emplace_back();
        result.applied_instrumentation_features = features;
        result.effect_decisions.flags = 0x41;
        context->shaderResult = &result;
        context->uberPipeline = uber;
        context->uvSeamsWanted = seams;
        context->surfaceLightingUniforms = lighting;
        Probe::RunNativePicaDrawPhases(vulkan, *context);
        return context;
    };
    OpenFrame(0);
    const auto first = run(1u << 11, false, false);
    const auto& r = first->uniformRanges;
    EXPECT_EQ(r[Index(Range::PreviousVertex)].offset - r[Index(Range::Vertex)].offset, 1792u);
    EXPECT_EQ(r[Index(Range::Fragment)].offset - r[Index(Range::PreviousVertex)].offset, 1792u);
    EXPECT_EQ(r[Index(Range::Vertex)].offset % 256, 0u);
    EXPECT_TRUE(r[Index(Range::SurfaceLighting)].present);
    EXPECT_FALSE(r[Index(Range::Effect)].present);
    EXPECT_EQ(first->descriptorWrites, 18u);
    // The same lighting again: one range, copied once. The second draw's vertex block differs in one byte and
    // is copied after the first draw's ranges; its fragment block, equal, reads the first draw's range.
    vertexUniforms_.back() ^= 1;
    const auto second = run(1u << 11, false, true);
    vertexUniforms_.back() ^= 1;
    EXPECT_EQ(second->uniformRanges[Index(Range::SurfaceLighting)].offset, r[Index(Range::SurfaceLighting)].offset);
    EXPECT_GT(second->uniformRanges[Index(Range::Vertex)].offset, r[Index(Range::SurfaceLighting)].offset);
    EXPECT_EQ(second->uniformRanges[Index(Range::Fragment)].offset, r[Index(Range::Fragment)].offset);
    EXPECT_EQ(vulkan.PicaDrawSubmissionCounts().sharedSurfaceLightingBlocks, 1u);
    EXPECT_EQ(second->descriptorWrites, 19u);  // seams wanted: the storage buffer too
    // Other lighting gets a range of its own.
    lighting[100] = 1;
    const auto third = run(1u << 11, false, false);
    EXPECT_NE(third->uniformRanges[Index(Range::SurfaceLighting)].offset, r[Index(Range::SurfaceLighting)].offset);
    EXPECT_EQ(vulkan.PicaDrawSubmissionCounts().sharedSurfaceLightingBlocks, 1u);
    // An uber draw binds the packed block of its decisions and the toon settings.
    const auto uber = run(0, true, false);
    const Frelk::NativePicaUniformSlice& effect = uber->uniformRanges[Index(Range::Effect)];
    ASSERT_TRUE(effect.present);
    EXPECT_EQ(effect.size, Frelk::Wexor::kPicaUberEffectBlockBytes);
    const Frelk::Wexor::PicaUberEffectBlock expected = Frelk::Wexor::PackPicaUberEffectBlock(
        uber->shaderResult->effect_decisions, Frelk::Wexor::BuildToonSurfaceParameters({}).values);
    EXPECT_EQ(std::memcmp(Probe::UniformArena(vulkan, 0) + effect.offset, expected.data(), expected.size()), 0);
    Probe::EndNativePicaPass(vulkan);
    CloseFrame();
    Stop();
}

TEST_F(NativePicaDrawRecordingTest, TheSurfaceLightingPhasesBlockReachesItsRangeAndTheDrawStillDraws) {
    using Frelk::RendererDuomar::PicaSurfaceLightingRequest;
    using Frelk::RendererDuomar::PicaSurfaceLightingUniforms;
    Backend& vulkan = StartDrawing();
    Frelk::Wexor::EffectsSettings effects;
    effects.SurfaceLighting = Frelk::Wexor::SurfaceLightingMode::PerPixel;
    Probe::SetEffects(vulkan, effects);
    Frelk::RendererDuomar::SetPicaSurfaceLightingUniformsBuilderForTesting(
        [](const PicaSurfaceLightingRequest&) -> std::optional<PicaSurfaceLightingUniforms> {
            PicaSurfaceLightingUniforms block;
            std::memset(static_cast<void*>(&block), 0x42, sizeof(block));
            return block;
        });
    PicaDrawView view = Draw(0, false);
    view.lightBinding.hasWorldToView = true;
    view.lightBinding.worldToView = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    NativePicaDrawContext context(view);
    context.classification.perspective = true;
    context.classification.perPixelLighting = true;
    context.classification.isolatedSurfaceLighting = true;  // global illumination sources all zero
    Probe::BuildNativePicaDrawSurfaceLighting(vulkan, context);
    Frelk::RendererDuomar::SetPicaSurfaceLightingUniformsBuilderForTesting({});
    ASSERT_TRUE(context.surfaceLighting);
    Frelk::Wexor::PicaShaderPipelineResult result;
    result.applied_instrumentation_features = 1u << 11;
    context.shaderResult = &result;
    context.pipeline = Pipeline(vulkan, view);
    context.program = context.pipelineProgram = &program_;
    OpenFrame(0);
    Probe::RunNativePicaDrawPhases(vulkan, context);
    const Frelk::NativePicaUniformSlice& range = context.uniformRanges[Index(Range::SurfaceLighting)];
    ASSERT_TRUE(range.present);
    const std::uint8_t* block = Probe::UniformArena(vulkan, 0) + range.offset;
    std::array<std::uint8_t, 16> zeros{};
    EXPECT_EQ(std::memcmp(block + 1440, zeros.data(), zeros.size()), 0);  // gi_sources
    EXPECT_EQ(block[0], 0x42);
    Probe::EndNativePicaPass(vulkan);
    CloseFrame();
    const Target& target = *context.target;
    const std::vector<std::uint32_t> pixels =
        ReadTexels(target.color, target.width, target.height, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, false);
    EXPECT_EQ(pixels[12 * 40 + 20], kRed);
    Stop();
}

TEST_F(NativePicaDrawRecordingTest, AnIndexBeyondTheVertexDataIsRefused) {
    Backend& vulkan = StartDrawing();
    indices_ = {0, 1, 2, 0, 2, 4};  // four vertices
    const PicaDrawView view = Draw(0, true);
    NativePicaDrawContext context(view);
    context.pipeline = Pipeline(vulkan, view);
    context.program = context.pipelineProgram = &program_;
    OpenFrame(0);
    try {
        Probe::RunNativePicaDrawPhases(vulkan, context);
        ADD_FAILURE() << "the draw was recorded";
    } catch (const Frelk::PicaGuestStateRefusal& refusal) {
        EXPECT_STREQ(refusal.what(), "native PICA draw indexes beyond its vertex data");
    }
    Probe::EndNativePicaPass(vulkan);
    CloseFrame();
    EXPECT_EQ(vulkan.PicaDrawSubmissionCounts().recordedDraws, 0u);
    Stop();
}

TEST_F(NativePicaDrawRecordingTest, TheSceneIsStretchedVotesItsViewAndAUiDrawWithoutSceneIsNotPromoted) {
    Backend& vulkan = StartDrawing();
    Probe::OpenDiagnosticsFrame(vulkan, 1);  // so that a count of 0 says the draw was not examined
    PicaDrawView view = Draw(0, false);
    view.scissorMode = 3;
    view.scissorX1 = 4;
    view.scissorY1 = 2;
    view.scissorX2 = 3;  // reversed: width 0, nothing drawn
    view.scissorY2 = 9;
    view.lightBinding.hasWorldToView = true;
    view.lightBinding.worldToView = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1};
    NativePicaDrawContext scene(view);
    scene.pipeline = Pipeline(vulkan, view);
    scene.program = scene.pipelineProgram = &program_;
    scene.classification.sceneLayerOne = true;
    OpenFrame(0);
    Probe::RunNativePicaDrawPhases(vulkan, scene);
    const Target& target = *scene.target;
    // A scene-layer-one draw votes its view into the target.
    EXPECT_EQ(target.viewAccumulator.Resolve(vulkan.Frame().frameNumber), view.lightBinding.worldToView);
    const auto& viewport = vulkan.Frame().viewport;
    EXPECT_FLOAT_EQ(viewport[2], static_cast<float>(target.width));
    EXPECT_FLOAT_EQ(viewport[3], static_cast<float>(target.height));
    EXPECT_FLOAT_EQ(scene.mapping.scaleX, target.width / 40.0f);
    EXPECT_EQ(scene.scissor.width, 0u);
    EXPECT_EQ(vulkan.PicaDrawSubmissionCounts().emptyScissorDraws, 1u);
    const std::uint64_t sceneSerial = target.contentSerial;
    EXPECT_NE(sceneSerial, 0u);

    // A full-viewport UI draw on the same target: no scene draw is in the scene frame, so no promotion.
    view.domain = 2;
    view.scissorMode = 0;
    NativePicaDrawContext ui(view);
    ui.pipeline = scene.pipeline;
    ui.program = ui.pipelineProgram = &program_;
    Probe::RunNativePicaDrawPhases(vulkan, ui);
    EXPECT_EQ(ui.effectiveDomain, 2u);
    EXPECT_EQ(ui.pictureKind, Frelk::NativePicaPictureKind::None);
    EXPECT_EQ(Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::whole_target_ui_draw_count), 0u);
    EXPECT_GT(target.contentSerial, sceneSerial);
    Probe::EndNativePicaPass(vulkan);
    CloseFrame();
    Stop();
}

// A full-viewport UI draw is promoted only once its colour buffer holds a scene draw in the scene frame: a
// quad at the clip-space edges through identity model, view and projection registers covers the viewport,
// and its textures make it a picture drawn from copies (none), an opaque picture (RGB8: fitted, two bars)
// or an overlay (RGBA8: cover-filled). The content serials move on through the pass: a UI draw keeps the
// committed scene valid, a scene draw ends it.
TEST_F(NativePicaDrawRecordingTest, AFullViewportUiDrawIsPromotedOverARecordedSceneDraw) {
    Backend& vulkan = StartDrawing();
    Probe::OpenDiagnosticsFrame(vulkan, 1);
    // Identity rows: the model at c0..c2, the view at c3..c5, the projection at c6..c9.
    for (std::size_t row = 0; row < 10; ++row) {
        const float one = 1.0f;
        const std::size_t column = row < 6 ? row % 3 : row - 6;
        std::memcpy(vertexUniforms_.data() + 80 + 16 * row + 4 * column, &one, sizeof(one));
    }
    const auto ui = [&](std::span<const Frelk::RendererDuomar::PicaTextureView> textures, std::uint16_t width = 40,
                        std::uint16_t height = 24) {
        PicaDrawView view = Draw(0, true);
        view.framebufferWidth = width;
        view.framebufferHeight = height;
        view.viewportWidth = width;
        view.viewportHeight = height;
        const std::array<std::array<float, 4>, 4> corners = {
            {{-1, -1, 0, 1}, {1, -1, 0, 1}, {1, 1, 0, 1}, {-1, 1, 0, 1}}};
        std::memcpy(vertices_.data(), corners.data(), sizeof(corners));
        view.domain = 2;
        view.layer = 4;
        view.temporalVertexProgram.hook_layout.transform = {.operation = 1,
                                                            .projection_first_uniform = 6,
                                                            .projection_rows = 4,
                                                            .view_first_uniform = 3,
                                                            .view_rows = 3,
                                                            .model_first_uniform = 0,
                                                            .model_rows = 3,
                                                            .position_input = 0,
                                                            .normal_input = 1};
        view.textures = textures;
        return view;
    };
    const auto run = [&](const PicaDrawView& view) {
        auto context = std::make_unique<NativePicaDrawContext>(view);
        context->pipeline = Pipeline(vulkan, view);
        context->program = context->pipelineProgram = &program_;
        Probe::RunNativePicaDrawPhases(vulkan, *context);
        return context;
    };
    std::vector<std::uint8_t> texels(8 * 8 * 4, 0x80);
    const auto texture = [&](std::uint8_t format) {
        Frelk::RendererDuomar::PicaTextureView texture;
        texture.width = 8;
        texture.height = 8;
        texture.format = format;
        texture.wrapS = 2;
        texture.wrapT = 2;
        texture.physicalAddress = 0x18200000 + format * 0x1000;
        texture.bytes = texels;
        return texture;
    };
    const std::array opaque = {texture(1)};
    const std::array overlay = {texture(0)};
    const auto total = [&](auto field) { return Probe::DiagnosticsTotal(vulkan, field); };
    using Diagnostics = Frelk::WexorVulkanFrameDiagnostics;

    OpenFrame(0);
    vulkan.MainSceneFrame().BeginFrame(0, vulkan.Frame().frameNumber);
    // No scene draw on the colour buffer yet: not examined, not counted.
    const auto early = run(ui({}));
    EXPECT_EQ(early->effectiveDomain, 2u);
    EXPECT_EQ(total(&Diagnostics::whole_target_ui_draw_count), 0u);

    const PicaDrawView sceneView = Draw(0, false);
    const auto scene = run(sceneView);
    Target& target = *scene->target;
    target.committedSceneSerial = target.contentSerial;  // as the pre-UI commit leaves it
    target.beforeUiSnapshotSerial = target.contentSerial;
    Frelk::Wexor::SceneTest::SceneDrawFixture recorded;
    recorded.desc.resolvedRenderTargetState.colorPhysicalAddress = sceneView.colorPhysicalAddress;
    ASSERT_EQ(vulkan.MainSceneFrame().Record(recorded.Bind()), Frelk::Wexor::PicaSceneRecordStatus::Recorded);

    const auto copies = run(ui({}));
    EXPECT_EQ(copies->effectiveDomain, 3u);
    EXPECT_EQ(copies->pictureKind, Frelk::NativePicaPictureKind::Copies);
    // A UI draw moves the content on and keeps the committed scene and the snapshot with it.
    EXPECT_EQ(target.committedSceneSerial, target.contentSerial);
    EXPECT_EQ(target.beforeUiSnapshotSerial, target.contentSerial);

    const auto picture = run(ui(opaque, 480, 400));
    EXPECT_EQ(picture->pictureKind, Frelk::NativePicaPictureKind::Opaque);
    // A 480 x 400 framebuffer on an output at least 480 high is fitted as one 240-wide screen, on a target
    // that is taller than that picture: a bar on its left and one on its right.
    const float shown = Probe::SwapchainExtent(vulkan).height >= 480 ? 240.0f : 480.0f;
    EXPECT_FLOAT_EQ(picture->mapping.scaleX * 480.0f / shown, picture->mapping.scaleY);
    const Target& pictureTarget = *picture->target;
    ASSERT_EQ(picture->pictureBars.size(), 2u);
    for (const Frelk::NativePicaRect& bar : picture->pictureBars) {
        EXPECT_EQ(bar.height, pictureTarget.height);
    }
    EXPECT_EQ(picture->pictureBars[0].x, 0);
    EXPECT_EQ(picture->pictureBars[1].x + picture->pictureBars[1].width, pictureTarget.width);

    const auto covering = run(ui(overlay, 480, 400));
    EXPECT_EQ(covering->pictureKind, Frelk::NativePicaPictureKind::Overlay);
    EXPECT_GE(covering->mapping.scaleY * 400.0f, static_cast<float>(covering->target->height));
    EXPECT_TRUE(covering->pictureBars.empty());

    // A scene draw changes the content: the committed scene no longer matches it.
    const std::uint64_t committed = target.committedSceneSerial;
    const PicaDrawView laterScene = Draw(0, false);
    run(laterScene);
    EXPECT_EQ(target.committedSceneSerial, committed);
    EXPECT_GT(target.contentSerial, committed);
    Probe::EndNativePicaPass(vulkan);
    CloseFrame();

    EXPECT_EQ(total(&Diagnostics::whole_target_ui_draw_count), 3u);
    EXPECT_EQ(total(&Diagnostics::screen_content_draw_count), 3u) << "each covered the viewport";
    EXPECT_EQ(total(&Diagnostics::own_picture_draw_count), 1u);
    EXPECT_EQ(total(&Diagnostics::picture_bar_rect_count), 2u);
    EXPECT_EQ(total(&Diagnostics::picture_overlay_draw_count), 1u);
    Stop();
}

TEST_F(NativePicaDrawRecordingTest, AnOwnedDrawInAnNriScopeDrawsThePixelsOfThePlainOne) {
    Backend& vulkan = StartDrawing(kOwnedFragment, true);
    ASSERT_TRUE(Probe::OwnedDrawsEnabled(vulkan));
    ASSERT_TRUE(program_.nriFragmentReady);
    const PicaDrawView view = Draw(0, true);
    const auto* pipeline = Pipeline(vulkan, view);
    ASSERT_NE(pipeline, nullptr);
    ASSERT_TRUE(Probe::PipelineBridge(vulkan).OwnedPipelineReady(pipeline->id));

    NativePicaDrawContext plain(view);
    plain.pipeline = pipeline;
    plain.program = plain.pipelineProgram = &program_;
    const std::vector<std::uint32_t> expected = Picture(vulkan, plain);
    EXPECT_FALSE(plain.owned);
    EXPECT_EQ(plain.descriptorWrites, 18u);

    NativePicaDrawContext owned(view);
    owned.pipeline = pipeline;
    owned.program = owned.pipelineProgram = &program_;
    OpenFrame(0);
    ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(vulkan, 0));
    Probe::RunNativePicaDrawPhases(vulkan, owned);
    EXPECT_TRUE(owned.owned);
    EXPECT_TRUE(owned.packedUsable);
    // The owned draw binds the bridge's descriptors: no Vulkan set is taken from the frame pool for it.
    EXPECT_EQ(owned.descriptorSet, VK_NULL_HANDLE);
    EXPECT_EQ(owned.descriptorWrites, 0u);
    Probe::EndNativePicaPass(vulkan);
    CloseFrame();
    const Target& target = *owned.target;
    EXPECT_EQ(ReadTexels(target.color, target.width, target.height, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, false),
              expected);
    EXPECT_EQ(expected[std::size_t{target.height / 2} * target.width + target.width / 2], kRed);
    Stop();
}

// In an NRI-owned scope a draw whose geometry cannot serve an owned draw (here its program has no NRI
// fragment, so no owned pipeline) fails with what it lacked.
TEST_F(NativePicaDrawRecordingTest, AnNriScopeRefusesADrawWithoutOwnedGeometryNamingWhatItLacks) {
    Backend& vulkan = StartDrawing();
    ASSERT_TRUE(Probe::OwnedDrawsEnabled(vulkan));
    const PicaDrawView view = Draw(0, false);
    NativePicaDrawContext context(view);
    context.pipeline = Pipeline(vulkan, view);
    context.program = context.pipelineProgram = &program_;
    OpenFrame(0);
    ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(vulkan, 0));
    try {
        Probe::RunNativePicaDrawPhases(vulkan, context);
        ADD_FAILURE() << "the draw was recorded";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(),
                     "NRI PICA draw ownership is unavailable in an NRI-owned rendering scope [owned_draws=1, "
                     "owned_pipeline=0, packed_geometry=0, submission_id=7, vertex_shader=21, fragment_shader=22, "
                     "packed_error=]");
    }
    Probe::EndNativePicaPass(vulkan);
    CloseFrame();
    EXPECT_EQ(vulkan.PicaDrawSubmissionCounts().recordedDraws, 0u);
    Stop();
}

// A PBR draw that wants seams resolves them through the geometry cache's seam cache for persistent
// geometry (keyed by layout and content) and through a cache of its own otherwise; the seam data is range
// 8 at binding 26, and the material's seam status is reported each time.
TEST_F(NativePicaDrawRecordingTest, SeamsComeFromTheGeometrysCacheWithTheDecidedKeyAndAreReported) {
    using Frelk::RendererDuomar::PicaPbrSeamResult;
    Backend& vulkan = StartDrawing();
    const std::vector<std::array<float, 4>> seamWords(3, {1.5f, -2.0f, 0.25f, 8.0f});
    std::vector<std::uint64_t> keys;
    Frelk::RendererDuomar::SetPicaPbrSeamResolverForTesting(
        [&](const Frelk::RendererDuomar::PicaShadowGeometryView& geometry, std::uint64_t key) {
            keys.push_back(key);
            EXPECT_EQ(geometry.bindings.size(), 1u);  // the packed stream
            EXPECT_EQ(geometry.layoutBindings.size(), 1u);
            EXPECT_EQ(geometry.elementCount, 6u);
            PicaPbrSeamResult result;
            result.status = "UV seams ready";
            result.words = seamWords;
            result.triangle_count = 0x12345;
            result.revision = 1;
            return result;
        });
    std::vector<std::pair<std::uint64_t, std::string>> reports;
    Wexor::Renderer::VavareTexturePackRuntime::Instance().InstallScript(
        {.seams = [&](std::uint64_t hash, std::uint64_t, const std::string& status) {
            reports.emplace_back(hash, status);
        }});
    auto material = std::make_shared<Wexor::Renderer::VavarePbrMaterial>();
    material->hash = 0xabc;
    Frelk::Wexor::PicaShaderPipelineResult result;
    result.applied_instrumentation_features = Frelk::kNativePicaPbrFeature;
    PicaDrawView view = Draw(0, false);
    view.geometryIdentity = 0x77;
    view.geometryContentVersion = 5;
    view.geometryIdentityAvailable = true;
    const auto* pipeline = Pipeline(vulkan, view);
    const auto run = [&](const PicaDrawView& v, bool wanted) {
        auto context = std::make_unique<NativePicaDrawContext>(v);
        context->pipeline = pipeline;
        context->program = context->pipelineProgram = &program_;
        context->shaderResult = &result;
        context->uvSeamsWanted = wanted;
        context->pbrUniforms.emplace();
        context->material = material;
        context->seamOverride = true;
        context->seamStrength = 0.5f;
        context->seamChannelCount = 1;
        context->seamMapsLoaded = true;
        Probe::RunNativePicaDrawPhases(vulkan, *context);
        return context;
    };
    OpenFrame(0);
    const auto persistent = run(view, true);
    EXPECT_EQ(persistent->descriptorWrites, 19u);
    const Frelk::NativePicaUniformSlice& seams = persistent->uniformRanges[Index(Range::Seams)];
    ASSERT_TRUE(seams.present);
    EXPECT_EQ(seams.size, seamWords.size() * 16);
    EXPECT_GT(seams.offset, persistent->uniformRanges[Index(Range::Pbr)].offset);
    EXPECT_EQ(std::memcmp(Probe::UniformArena(vulkan, 0) + seams.offset, seamWords.data(), seams.size), 0);
    // The PBR block carries the triangle count's bits in seam_settings.w, where the shader finds the fans.
    const Frelk::NativePicaUniformSlice& pbr = persistent->uniformRanges[Index(Range::Pbr)];
    std::uint32_t triangles = 0;
    std::memcpy(&triangles, Probe::UniformArena(vulkan, 0) + pbr.offset + 92, sizeof(triangles));
    EXPECT_EQ(triangles, 0x12345u);
    const Frelk::Wexor::PicaPreparedGeometry& prepared = *persistent->geometry.geometry;
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0], (prepared.layoutHash * 0x9e3779b97f4a7c15ull) ^ prepared.contentVersion);
    EXPECT_NE(keys[0], 0u);
    const Frelk::RendererDuomar::PicaPbrSeamCache* kept = Probe::GeometrySeamCache(vulkan, 0x77);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->ResolveCount(), 1u);

    // Geometry that is not kept: key 0, the draw's own cache.
    view.geometryIdentityAvailable = false;
    const auto transient = run(view, true);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[1], 0u);
    EXPECT_EQ(transient->localSeamCache.ResolveCount(), 1u);
    EXPECT_EQ(kept->ResolveCount(), 1u);
    EXPECT_EQ(transient->descriptorWrites, 19u);

    // Seams not wanted: no resolve, no range 8, 17 writes; the override's status still says why.
    const auto without = run(view, false);
    EXPECT_EQ(keys.size(), 2u);
    EXPECT_FALSE(without->uniformRanges[Index(Range::Seams)].present);
    EXPECT_EQ(without->descriptorWrites, 18u);
    Probe::EndNativePicaPass(vulkan);
    CloseFrame();

    const std::string resolved = Probe::FragmentPrimitiveIds(vulkan)
                                     ? "UV seams ready"
                                     : "Unavailable: GPU fragment primitive IDs are not supported";
    const std::string unresolved = Probe::FragmentPrimitiveIds(vulkan)
                                       ? "Unavailable: native geometry or shader contract is incompatible"
                                       : "Unavailable: GPU fragment primitive IDs are not supported";
    EXPECT_EQ(reports, (std::vector<std::pair<std::uint64_t, std::string>>{
                           {0xabc, resolved}, {0xabc, resolved}, {0xabc, unresolved}}));
    Frelk::RendererDuomar::SetPicaPbrSeamResolverForTesting({});
    Wexor::Renderer::VavareTexturePackRuntime::Instance().InstallScript({});
    Stop();
}

// A PBR draw of two triangles whose diagonal is a UV seam (B's copy of the shared corner has its own UV)
// resolves through the real seam cache: the words of both triangles and their fans reach range 8, and the
// PBR block carries the triangle count; the set the material's unit samples is the one decoded.
TEST_F(NativePicaDrawRecordingTest, ARealSeamReachesTheSeamRangeWithItsTriangleCount) {
    Backend& vulkan = StartDrawing();
    PicaDrawView view = Draw(0, false);
    const float h = 0.5f;
    struct Vertex {
        std::array<float, 4> position, normal, uv;
    };
    const std::array<float, 4> up{0, 0, 1, 0};
    const std::vector<Vertex> vertices = {{{-h, -h, 0, 1}, up, {0, 0, 0, 1}}, {{h, -h, 0, 1}, up, {1, 0, 0, 1}},
                                          {{h, h, 0, 1}, up, {1, 1, 0, 1}},   {{-h, -h, 0, 1}, up, {0.5f, 0.25f, 0, 1}},
                                          {{h, h, 0, 1}, up, {1, 1, 0, 1}},   {{-h, h, 0, 1}, up, {0, 1, 0, 1}}};
    vertices_.assign(reinterpret_cast<const std::uint8_t*>(vertices.data()),
                     reinterpret_cast<const std::uint8_t*>(vertices.data()) + vertices.size() * sizeof(Vertex));
    binding_ = {0, sizeof(Vertex), false, vertices_};
    const std::array<Frelk::RendererDuomar::PicaVertexAttributeView, 3> attributes = {
        {{0, 0, 3, 4, 0}, {1, 0, 3, 4, 16}, {5, 0, 3, 4, 32}}};
    view.vertexAttributes = attributes;
    // The vertex program's layout: identity view and model rows, texture coordinate set 0 from input 5
    // decoded as (u, 1 - v).
    Frelk::RendererDuomar::PicaVertexShaderHookLayout& layout = view.temporalVertexProgram.hook_layout;
    layout.transform = {1, 0, 4, 4, 3, 7, 3, 0, 1};
    Frelk::RendererDuomar::PicaVertexTextureCoordinateLayout& t = layout.texture_coordinates[0];
    t.present = 1;
    t.boolean_uniform = 5;
    t.call_selector = {30, 0};
    t.routine_compare_uniform = 31;
    t.routine_compare_x = 0;
    t.routine_compare_y = 1;
    t.first_selector = {32, 0};
    t.first_compare_uniform = 33;
    t.first_compare_x = 0;
    t.first_compare_y = 1;
    t.u_uniform = 34;
    t.v_uniform = 35;
    t.offset = {36, 0};
    t.routes[0] = {5, {36, 1}, 6};
    t.route_count = 1;
    std::vector<std::uint8_t> uniforms(80 + 96 * 16, 0);
    const std::uint32_t bools = (1u << 5) | (1u << 6);
    std::memcpy(uniforms.data(), &bools, sizeof(bools));
    const auto row = [&](std::uint32_t reg, std::array<float, 4> values) {
        std::memcpy(uniforms.data() + 80 + reg * 16, values.data(), 16);
    };
    for (std::uint32_t r = 0; r < 3; ++r) {
        std::array<float, 4> identity{};
        identity[r] = 1.0f;
        row(4 + r, identity);
        row(7 + r, identity);
    }
    row(30, {1, 0, 0, 0});
    row(31, {1, 2, 0, 0});
    row(32, {5, 0, 0, 0});
    row(33, {0, 1, 0, 0});
    row(34, {1, 0, 0, 0});
    row(35, {0, 1, 0, 0});
    row(36, {0, 1, 0, 0});
    view.vertexUniformBytes = uniforms;
    view.fragmentHookLayout.samplers[2].coordinate_set = 0;

    Frelk::Wexor::PicaShaderPipelineResult result;
    result.applied_instrumentation_features = Frelk::kNativePicaPbrFeature;
    const auto material = std::make_shared<Wexor::Renderer::VavarePbrMaterial>();
    const auto* pipeline = Pipeline(vulkan, view);
    const auto run = [&](std::uint8_t unit) {
        auto context = std::make_unique<NativePicaDrawContext>(view);
        context->pipeline = pipeline;
        context->program = context->pipelineProgram = &program_;
        context->shaderResult = &result;
        context->uvSeamsWanted = true;
        context->pbrUniforms.emplace();
        context->material = material;
        context->materialUnit = unit;
        Probe::RunNativePicaDrawPhases(vulkan, *context);
        return context;
    };
    OpenFrame(0);
    const auto seamed = run(2);
    // Unit 0 samples no coordinate set the analysis found: no typed coordinates, no seam data.
    const auto unknown = run(0);
    Probe::EndNativePicaPass(vulkan);
    CloseFrame();

    ASSERT_NE(seamed->seams, nullptr);
    EXPECT_EQ(seamed->seams->status, "UV seams ready");
    const Frelk::NativePicaUniformSlice& seams = seamed->uniformRanges[Index(Range::Seams)];
    ASSERT_TRUE(seams.present);
    ASSERT_EQ(seams.size, 15u * 16u);  // 7 words per triangle and one word of four fan entries
    const std::uint8_t* arena = Probe::UniformArena(vulkan, 0);
    std::array<std::array<float, 4>, 15> words{};
    std::memcpy(words.data(), arena + seams.offset, sizeof(words));
    EXPECT_EQ(words[0], (std::array<float, 4>{0, 1, 1, 1}));
    EXPECT_EQ(words[2], (std::array<float, 4>{-h, -h, 0, 2}));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(words[5][1]), 6u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(words[12][2]), 2u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(words[14][1]), 4u);
    std::uint32_t triangles = 0;
    std::memcpy(&triangles, arena + seamed->uniformRanges[Index(Range::Pbr)].offset + 92, sizeof(triangles));
    EXPECT_EQ(triangles, 2u);

    ASSERT_NE(unknown->seams, nullptr);
    EXPECT_EQ(unknown->seams->status, "UV seam softening requires typed affine texture coordinates");
    EXPECT_FALSE(unknown->uniformRanges[Index(Range::Seams)].present);
    Stop();
}

// The toon outline's coverage pipeline draws each rectangle first without touching the colour, and the
// draw counts twice; with an exclusion box it still counts twice, not once per rectangle.
TEST_F(NativePicaDrawRecordingTest, AnOutlineCoveragePipelineDrawsFirstAndTheDrawCountsTwice) {
    Backend& vulkan = StartDrawing();
    PicaDrawView view = Draw(0, true);
    NativePicaDrawContext plain(view);
    plain.pipeline = Pipeline(vulkan, view);
    plain.program = plain.pipelineProgram = &program_;
    const std::vector<std::uint32_t> expected = Picture(vulkan, plain);
    EXPECT_EQ(plain.outlinePipeline, nullptr);

    Frelk::Wexor::PicaShaderPipelineResult result;
    result.output_layout.writes_outline_geometry_guide = 1;
    const auto outlined = [&](const PicaDrawView& v) {
        auto context = std::make_unique<NativePicaDrawContext>(v);
        context->pipeline = plain.pipeline;
        context->program = context->pipelineProgram = &program_;
        context->shaderResult = &result;
        return context;
    };
    const auto counts = [&] { return vulkan.PicaDrawSubmissionCounts(); };
    const std::uint64_t counted = counts().countedDraws;
    const auto first = outlined(view);
    EXPECT_EQ(Picture(vulkan, *first), expected);
    ASSERT_NE(first->outlinePipeline, nullptr);
    EXPECT_NE(first->outlinePipeline, first->pipeline);
    EXPECT_NE(first->outlinePipeline->pipeline, VK_NULL_HANDLE);
    EXPECT_EQ(counts().countedDraws, counted + 2);
    EXPECT_EQ(counts().outlineCoverageDraws, 1u);
    EXPECT_EQ(Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::outline_occlusion_draw_count), 1u);

    // A centred exclusion box: four rectangles, each drawn twice, the draw counted twice.
    view.drawId = 8;
    view.scissorMode = 1;
    view.scissorX1 = 10;
    view.scissorY1 = 6;
    view.scissorX2 = 29;
    view.scissorY2 = 17;
    const auto boxed = outlined(view);
    Picture(vulkan, *boxed);
    EXPECT_EQ(counts().countedDraws, counted + 4);
    EXPECT_EQ(counts().outlineCoverageDraws, 2u);
    // A covering box: nothing drawn, still counted twice.
    view.drawId = 9;
    view.scissorX1 = 0;
    view.scissorY1 = 0;
    view.scissorX2 = 39;
    view.scissorY2 = 23;
    const auto covered = outlined(view);
    Picture(vulkan, *covered);
    EXPECT_EQ(counts().countedDraws, counted + 6);
    EXPECT_EQ(counts().emptyScissorDraws, 1u);
    EXPECT_FALSE(covered->bridgeBound);
    Stop();
}

// The geometry registry's outcome reaches the draw's CPU timings, and every recorded draw leaves its
// record: element count, targets and an alpha-tested-opaque flag that a single-sampled frame never sets.
TEST_F(NativePicaDrawRecordingTest, TheRegistryOutcomeReachesTheTimingsAndEachDrawLeavesItsRecord) {
    Backend& vulkan = StartDrawing();
    PicaDrawView view = Draw(0, true);
    view.geometryIdentity = 0x91;
    view.geometryContentVersion = 3;
    view.geometryIdentityAvailable = true;
    view.depthTestEnabled = true;
    view.depthWriteEnabled = true;
    view.alphaTestEnabled = true;
    const auto* pipeline = Pipeline(vulkan, view);
    OpenFrame(0);
    Probe::OpenDiagnosticsFrame(vulkan, 0);
    std::vector<Frelk::WexorVulkanFrameDiagnostics> frames;  // one per pass
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        NativePicaDrawContext context(view);
        context.pipeline = pipeline;
        context.program = context.pipelineProgram = &program_;
        context.timed = vulkan.Diagnostics().Enabled();
        ASSERT_TRUE(context.timed);
        context.start = context.mark = std::chrono::steady_clock::now();
        Probe::RunNativePicaDrawPhases(vulkan, context);
        EXPECT_EQ(context.timings.geometryUploaded, pass == 0);
        EXPECT_TRUE(context.timings.geometryPersistent);
        EXPECT_EQ(context.timings.geometryPreparedBytes, context.geometry.geometry->payload.size());
        EXPECT_GT(context.timings.geometryPreparedBytes, 0u);
        // The frame's record took the draw's phases.
        frames.push_back(Probe::TakeDiagnosticsFrame(vulkan));
        const Frelk::WexorVulkanNativePicaCpuTimings& timings = frames.back().native_pica_cpu;
        EXPECT_EQ(timings.draw_count, 1u);
        EXPECT_EQ(timings.geometry_registry_hits, pass == 1 ? 1u : 0u);
        EXPECT_EQ(timings.geometry_registry_misses, pass == 0 ? 1u : 0u);
        EXPECT_EQ(timings.geometry_dynamic_builds, context.geometry.geometry->packed ? 1u : 0u);
        EXPECT_GE(timings.total_ms, timings.command_ms);
    }
    Probe::EndNativePicaPass(vulkan);
    CloseFrame();
    // Each pass above closed its own frame: the second frame holds the second draw.
    const Frelk::WexorVulkanFrameDiagnostics& record = frames.at(1);
    EXPECT_EQ(record.last_submission_id, 7u);
    EXPECT_EQ(record.native_pica_vertex_count, 6u);
    EXPECT_EQ(record.native_pica_indexed_draw_count, 1u);
    EXPECT_EQ(record.last_color_physical_address, view.colorPhysicalAddress);
    EXPECT_EQ(record.last_framebuffer_width, 40u);
    EXPECT_EQ(record.native_pica_alpha_test_draw_count, 1u);
    EXPECT_EQ(record.native_pica_alpha_to_coverage_draw_count, 0u);  // single-sampled
    EXPECT_TRUE(record.saw_depth_test);
    EXPECT_TRUE(record.saw_depth_write);
    const auto total = [&](auto field) { return Probe::DiagnosticsTotal(vulkan, field); };
    using Diagnostics = Frelk::WexorVulkanFrameDiagnostics;
    EXPECT_EQ(total(&Diagnostics::native_pica_draw_count), 2u);
    EXPECT_EQ(total(&Diagnostics::native_pica_indexed_draw_count), 2u);
    EXPECT_EQ(total(&Diagnostics::nri_pica_owned_draw_count), 0u) << "both draws were plain";
    Stop();
}

// The owned path of an outline coverage draw: the bridge binds and draws with the coverage pipeline, then
// draws the bound geometry again with the draw's own, giving the plain draw's pixels.
TEST_F(NativePicaDrawRecordingTest, AnOwnedOutlineCoverageDrawRedrawsTheBoundGeometryWithItsOwnPipeline) {
    Backend& vulkan = StartDrawing(kOwnedFragment, true);
    ASSERT_TRUE(Probe::OwnedDrawsEnabled(vulkan));
    const PicaDrawView view = Draw(0, true);
    const auto* pipeline = Pipeline(vulkan, view);
    ASSERT_NE(pipeline, nullptr);
    NativePicaDrawContext plain(view);
    plain.pipeline = pipeline;
    plain.program = plain.pipelineProgram = &program_;
    const std::vector<std::uint32_t> expected = Picture(vulkan, plain);

    Frelk::Wexor::PicaShaderPipelineResult result;
    result.output_layout.writes_outline_geometry_guide = 1;
    NativePicaDrawContext owned(view);
    owned.pipeline = pipeline;
    owned.program = owned.pipelineProgram = &program_;
    owned.shaderResult = &result;
    const std::uint64_t counted = vulkan.PicaDrawSubmissionCounts().countedDraws;
    OpenFrame(0);
    ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(vulkan, 0));
    Probe::RunNativePicaDrawPhases(vulkan, owned);
    EXPECT_TRUE(owned.owned);
    EXPECT_TRUE(owned.bridgeBound);
    ASSERT_NE(owned.outlinePipeline, nullptr);
    ASSERT_NE(owned.ownedDraw, nullptr);
    EXPECT_EQ(owned.ownedDraw->pipeline, pipeline->id);  // the draw's own pipeline drew last
    Probe::EndNativePicaPass(vulkan);
    CloseFrame();
    const Target& target = *owned.target;
    EXPECT_EQ(ReadTexels(target.color, target.width, target.height, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, false),
              expected);
    EXPECT_EQ(vulkan.PicaDrawSubmissionCounts().countedDraws, counted + 2);
    EXPECT_EQ(Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::nri_pica_owned_draw_count), 1u);
    EXPECT_EQ(Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::outline_occlusion_draw_count), 1u);
    EXPECT_GE(Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::nri_pica_pipeline_bind_count), 1u);
    Stop();
}

// The owned draw hands the bridge the point-shadow receiver its surface lighting phase found, and the next
// owned draw, without a receiver, none: the description is the renderer's one record, refilled per draw.
TEST_F(NativePicaDrawRecordingTest, AnOwnedDrawCarriesItsPointShadowReceiverAndTheNextDrawNone) {
    Backend& vulkan = StartDrawing(kOwnedFragment, true);
    ASSERT_TRUE(Probe::OwnedDrawsEnabled(vulkan));
    const PicaDrawView view = Draw(0, true);
    const auto* pipeline = Pipeline(vulkan, view);
    ASSERT_NE(pipeline, nullptr);
    Frelk::RendererDuomar::PicaPointShadowAssignment receiver;
    receiver.lightCount = 2;
    receiver.lightImages[0] = 0x2000;
    receiver.lightImages[1] = 0x3000;
    receiver.innerTileSize = 128.0f;
    receiver.inverseAtlasWidth = 1.0f / 792.0f;
    receiver.inverseAtlasHeight = 1.0f / 264.0f;
    receiver.atlas = 0x1000;
    OpenFrame(0);
    ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(vulkan, 0));
    for (const bool received : {true, false}) {
        SCOPED_TRACE(received);
        NativePicaDrawContext owned(view);
        owned.pipeline = pipeline;
        owned.program = owned.pipelineProgram = &program_;
        if (received) {
            owned.pointShadowAssignment = receiver;
            owned.pointShadowReceiver = true;
        }
        Probe::RunNativePicaDrawPhases(vulkan, owned);
        ASSERT_TRUE(owned.owned);
        ASSERT_NE(owned.ownedDraw, nullptr);
        const auto& described = owned.ownedDraw->pointShadowReceiver;
        ASSERT_EQ(described.has_value(), received);
        if (received) {
            EXPECT_EQ(described->lightCount, 2u);
            EXPECT_EQ(described->lightImages, receiver.lightImages);
            EXPECT_EQ(described->atlas, 0x1000u);
            EXPECT_EQ(described->innerTileSize, 128.0f);
            EXPECT_EQ(described->inverseAtlasWidth, receiver.inverseAtlasWidth);
            EXPECT_EQ(described->inverseAtlasHeight, receiver.inverseAtlasHeight);
            EXPECT_EQ(described->border, 2.0f);
        }
    }
    Probe::EndNativePicaPass(vulkan);
    CloseFrame();
    Stop();
}

// The contact shadow a directional history carries for the frame it was rendered for reaches the owned
// draw's slot 10 (binding 29) with its size and the filtered, clamped sampler; a history without it (what
// the pass hands a later frame) and a draw without a receiver block leave the fallback there. The history
// and the receiver block are scripted; the contact image is a real R8 storage image, so the bridge wraps
// and binds it as the running frame would.
TEST_F(NativePicaDrawRecordingTest, TheContactShadowOfTheDrawsFrameTakesSlotTenAndAnyOtherFrameTheFallback) {
    using Frelk::RendererDuomar::PicaSurfaceShadowReceiverBinding;
    using Frelk::RendererDuomar::PicaSurfaceShadowReceiverRequest;
    Backend& vulkan = StartDrawing(kOwnedFragment, true);
    ASSERT_TRUE(Probe::OwnedDrawsEnabled(vulkan));
    Frelk::RendererDuomar::PicaEnvironmentLighting environment;
    environment.directionalLights[0].intensity = 1.0f;
    Probe::SetEnvironmentLighting(vulkan, environment);
    PicaDrawView view = Draw(0, true);
    view.lightBinding.hasWorldToView = true;
    view.lightBinding.worldToView = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, -4, 1};
    const auto* pipeline = Pipeline(vulkan, view);
    ASSERT_NE(pipeline, nullptr);
    {
        TestImage contact(vulkan, VK_FORMAT_R8_UNORM, 20, 12, 1,
                          VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT, VK_IMAGE_ASPECT_COLOR_BIT);
        TestImage atlas(vulkan, VK_FORMAT_D32_SFLOAT, 16, 16, 1, VK_IMAGE_USAGE_SAMPLED_BIT, VK_IMAGE_ASPECT_DEPTH_BIT);
        Frelk::Wexor::NriDirectionalShadowHistorySnapshot history;
        history.atlas = atlas.Image();
        history.atlasView = atlas.View();
        history.layout.levelCount = 2;
        history.layout.resolution = 16;
        history.layoutsAcross = 1;
        history.frameId = 5;
        history.contactValid = true;
        history.contactImage = contact.Image();
        history.contactView = contact.View();
        history.contactWidth = 20;
        history.contactHeight = 12;
        bool historyPresent = true;
        vulkan.DirectionalShadowPass().SetHistoryLookupForTesting(
            [&](std::uint64_t, std::uint32_t,
                std::uint64_t) -> std::optional<Frelk::Wexor::NriDirectionalShadowHistorySnapshot> {
                if (!historyPresent) {
                    return std::nullopt;
                }
                return history;
            });
        Frelk::RendererDuomar::SetPicaSurfaceShadowReceiverBindingBuilderForTesting(
            [](const PicaSurfaceShadowReceiverRequest&) -> std::optional<PicaSurfaceShadowReceiverBinding> {
                PicaSurfaceShadowReceiverBinding binding;
                binding.mode = 4;
                binding.flags = 3;
                binding.bytes.assign(5728, 0);
                return binding;
            });
        // The block the receiver gathers its key light from.
        Frelk::RendererDuomar::PicaSurfaceLightingUniforms block;
        block.environment_directions[0] = {0.0f, 1.0f, 0.0f, 1.0f};
        Frelk::Wexor::PicaShaderPipelineResult result;
        result.directional_shadow_status = 2;
        result.applied_instrumentation_features =
            static_cast<std::uint32_t>(Frelk::Wexor::PicaShaderInstrumentationFeature::DirectionalShadowReceiver);

        const VkCommandBuffer commands = OpenFrame(0);
        ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(vulkan, 0));
        // Both images rest as the pass leaves them for the receivers: shader-readable.
        std::array<VkImageMemoryBarrier, 2> barriers{};
        for (std::size_t i = 0; i < barriers.size(); ++i) {
            VkImageMemoryBarrier& barrier = barriers[i];
            barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
            barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
            barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
            barrier.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
            barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.image = i == 0 ? contact.Image() : atlas.Image();
            barrier.subresourceRange = {
                i == 0 ? VkImageAspectFlags{VK_IMAGE_ASPECT_COLOR_BIT} : VkImageAspectFlags{VK_IMAGE_ASPECT_DEPTH_BIT},
                0, 1, 0, 1};
        }
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0,
                             nullptr, 0, nullptr, static_cast<std::uint32_t>(barriers.size()), barriers.data());
        const VkImage fallback = Probe::FallbackTexture(vulkan).image;
        struct Case {
            const char* name;
            bool contactOfThisFrame;
            bool historyPresent;
            VkImage slotTen;
        };
        const Case cases[] = {
            {"the history's own frame", true, true, contact.Image()},
            {"a later frame: the history without contact members", false, true, fallback},
            {"no history: no receiver block", false, false, fallback},
            {"the rendered frame again", true, true, contact.Image()},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            historyPresent = c.historyPresent;
            history.contactValid = c.contactOfThisFrame;
            history.contactImage = c.contactOfThisFrame ? contact.Image() : VK_NULL_HANDLE;
            NativePicaDrawContext owned(view);
            owned.pipeline = pipeline;
            owned.program = owned.pipelineProgram = &program_;
            owned.classification.directionalShadowLighting = true;
            owned.surfaceLighting = true;
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(&block);
            owned.surfaceLightingUniforms.assign(bytes, bytes + sizeof(block));
            owned.shaderResult = &result;
            Probe::RunNativePicaDrawPhases(vulkan, owned);
            ASSERT_TRUE(owned.owned);
            ASSERT_NE(owned.ownedDraw, nullptr);
            EXPECT_EQ(owned.receiverUniforms.empty(), !c.historyPresent);
            const Frelk::RendererDuomar::NriPicaOwnedTexture& slot = owned.ownedDraw->textures[10];
            EXPECT_EQ(slot.image, c.slotTen);
            if (c.slotTen == contact.Image()) {
                EXPECT_EQ(slot.format, VK_FORMAT_R8_UNORM);
                EXPECT_EQ(slot.width, 20u);
                EXPECT_EQ(slot.height, 12u);
                EXPECT_EQ(slot.sampler.minFilter, static_cast<std::uint32_t>(VK_FILTER_LINEAR));
                EXPECT_EQ(slot.sampler.magFilter, static_cast<std::uint32_t>(VK_FILTER_LINEAR));
                EXPECT_EQ(slot.sampler.addressModeU, static_cast<std::uint32_t>(VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE));
                EXPECT_EQ(slot.sampler.addressModeV, static_cast<std::uint32_t>(VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE));
            } else {
                EXPECT_EQ(slot.format, VK_FORMAT_R8G8B8A8_UNORM);
            }
            // The directional atlas slot follows the receiver block, not the contact output.
            EXPECT_EQ(owned.ownedDraw->textures[4].image, c.historyPresent ? history.atlas : fallback);
        }
        Probe::EndNativePicaPass(vulkan);
        CloseFrame();
        Frelk::RendererDuomar::SetPicaSurfaceShadowReceiverBindingBuilderForTesting({});
        vulkan.DirectionalShadowPass().SetHistoryLookupForTesting({});
        Probe::Interop(vulkan).ForgetTexture(contact.Image());
        Probe::Interop(vulkan).ForgetTexture(atlas.Image());
    }
    Stop();
}

// The point-shadow receiver of the running frame: the backend's own shadow pass renders a light's cube
// faces over a caster square into the frame's command buffer, the draw path's lookup gives the draw its
// receiver from that pass's history, and an owned draw shading a floor with `pica_point_shadow` over the
// atlas at slot 9 (binding 27) in the same frame is dark in the square's shadow and lit beside it; so is
// the next frame's, whose execution renders nothing, and a draw outside an NRI scope. The floor shader
// stands in for the surface lighting program: it reads the receiver's two vectors, the light's slot and
// position from its fragment block.
constexpr std::string_view kPointCasterDeclarations =
    "#version 450\n"
    "layout(location=0) in vec4 pica_in0;\n"
    "layout(location=6) out vec3 pica_view;\n"
    "layout(set=0,binding=0,std140) uniform PicaVertexUniforms {\n"
    "    uint b;\n"
    "    int flip_viewport;\n"
    "    uvec4 i[4];\n"
    "    vec4 f[96];\n"
    "} uniforms;\n";
constexpr std::string_view kPointCasterMainBegin = "void main() {\n";
constexpr std::string_view kPointCasterMainBody =
    "    vec4 pica_world = vec4(dot(uniforms.f[20], pica_in0), dot(uniforms.f[21], pica_in0),\n"
    "                           dot(uniforms.f[22], pica_in0), 1.0);\n"
    "    vec4 pica_eye = vec4(dot(uniforms.f[4], pica_world), dot(uniforms.f[5], pica_world),\n"
    "                         dot(uniforms.f[6], pica_world), 1.0);\n"
    "    pica_view = -pica_eye.xyz;\n"
    "    gl_Position = vec4(dot(uniforms.f[0], pica_eye), dot(uniforms.f[1], pica_eye),\n"
    "                       dot(uniforms.f[2], pica_eye), dot(uniforms.f[3], pica_eye));\n";

// The floor y = -3 under the 40 x 24 target, two pixels a unit: x = (pixel x / 40 - 0.5) x 20,
// z = (pixel y / 24 - 0.5) x 12.
std::string PointReceiverFragment() {
    return std::string(
               "#version 450\n"
               "layout(set=0,binding=1) uniform sampler2D pica_texture0;\n"
               "layout(set=0,binding=2) uniform sampler2D pica_texture1;\n"
               "layout(set=0,binding=3) uniform sampler2D pica_texture2;\n"
               "layout(set=0,binding=4,std140) uniform F {\n"
               "    vec4 point_shadow;\n"
               "    vec4 point_shadow_atlas;\n"
               "    vec4 light;\n"  // world position, slot
               "    vec4 radius;\n"
               "} pica_surface;\n"
               "layout(location = 0) out vec4 pica_color;\n") +
           std::string(Frelk::RendererDuomar::PointShadowReceiverShader()) +
           "void main() {\n"
           "    vec3 world = vec3((gl_FragCoord.x / 40.0 - 0.5) * 20.0, -3.0, (gl_FragCoord.y / 24.0 - 0.5) * 12.0);\n"
           "    float v = pica_point_shadow(pica_surface.light.w, world - pica_surface.light.xyz,\n"
           "                                pica_surface.radius.x);\n"
           "    pica_color = vec4(v, v, v, 1.0);\n"
           "}\n";
}

TEST_F(NativePicaDrawRecordingTest, APointShadowedFloorOfTheRunningFrameIsDarkBehindTheCasterAndLitBesideIt) {
    using Frelk::RendererDuomar::PicaVertexShaderHookLayout;
    using Frelk::Wexor::EffectResource;
    using Frelk::Wexor::ResourceAccess;
    const std::string fragment = PointReceiverFragment();
    Backend& vulkan = StartDrawing(fragment.c_str(), true);
    ASSERT_TRUE(Probe::OwnedDrawsEnabled(vulkan));
    Frelk::Wexor::NriDirectionalShadowPass& pass = Probe::DirectionalShadows(vulkan);
    ASSERT_TRUE(pass.Available()) << pass.UnavailableReason();
    constexpr std::uint64_t kFrame = 9;
    constexpr std::uint64_t kLight = 0xA1;
    constexpr std::array<float, 3> kLightPosition{0.0f, 5.0f, 0.0f};
    constexpr float kRadius = 20.0f;
    constexpr float kHalf = 2.0f;  // the caster: a horizontal square of side 4 at y = 0 around the origin
    PicaDrawView view = Draw(0, true);
    const auto* pipeline = Pipeline(vulkan, view);
    ASSERT_NE(pipeline, nullptr);

    // The caster's buffers on the backend's device: identity projection, view and model rows, then the
    // square's four vertices and six indices.
    Frelk::Wexor::NriInteropContext& interop = Probe::Interop(vulkan);
    const ::nri::CoreInterface* core = Frelk::Wexor::NriInteropAccess::Core(interop);
    ASSERT_NE(core, nullptr);
    const auto hostBuffer = [&](std::uint64_t size, ::nri::BufferUsageBits usage, void*& mapped) {
        ::nri::Buffer* buffer = nullptr;
        EXPECT_EQ(core->CreateCommittedBuffer(*Frelk::Wexor::NriInteropAccess::Device(interop),
                                              ::nri::MemoryLocation::HOST_UPLOAD, {size, 0, usage}, buffer),
                  ::nri::Result::SUCCESS);
        mapped = buffer != nullptr ? core->MapBuffer(*buffer, 0, size) : nullptr;
        return buffer;
    };
    constexpr std::uint32_t kUniformBytes = 1616;
    void* uniformMapped = nullptr;
    void* vertexMapped = nullptr;
    ::nri::Buffer* uniformBuffer = hostBuffer(4096, ::nri::BufferUsage::CONSTANT_BUFFER, uniformMapped);
    ::nri::Buffer* vertexBuffer =
        hostBuffer(128, ::nri::BufferUsage::VERTEX_BUFFER | ::nri::BufferUsage::INDEX_BUFFER, vertexMapped);
    ASSERT_NE(uniformMapped, nullptr);
    ASSERT_NE(vertexMapped, nullptr);
    std::vector<std::uint8_t> casterUniforms(kUniformBytes, 0);
    for (std::uint32_t r = 0; r < 4; ++r) {
        std::array<float, 4> unit{};
        unit[r] = 1.0f;
        for (const std::uint32_t reg : {r, r < 3 ? 4 + r : r, r < 3 ? 20 + r : r}) {
            std::memcpy(casterUniforms.data() + 80 + 16 * reg, unit.data(), 16);
        }
    }
    std::memcpy(uniformMapped, casterUniforms.data(), casterUniforms.size());
    const float square[4][4] = {
        {-kHalf, 0, -kHalf, 1}, {kHalf, 0, -kHalf, 1}, {-kHalf, 0, kHalf, 1}, {kHalf, 0, kHalf, 1}};
    const std::uint16_t squareIndices[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(vertexMapped, square, sizeof(square));
    std::memcpy(static_cast<std::uint8_t*>(vertexMapped) + 64, squareIndices, sizeof(squareIndices));
    const auto native = [&](::nri::Buffer* buffer) {
        return reinterpret_cast<Frelk::RendererDuomar::PicaSceneBufferHandle>(core->GetBufferNativeObject(buffer));
    };

    // The caster as the frame records it, for the receiver's own target.
    const std::string source = std::string(kPointCasterDeclarations) + std::string(kPointCasterMainBegin) +
                               std::string(kPointCasterMainBody) + "}\n";
    const std::string casterFragment =
        "#version 450\nlayout(location=0) out vec4 pica_color;\nvoid main() { pica_color = vec4(1.0); }\n";
    std::vector<Frelk::RendererDuomar::PicaNriPackedVertexBinding> packedBindings{{0, 16, 0}};
    std::vector<Frelk::RendererDuomar::PicaNriPackedVertexAttribute> packedAttributes{{0, 0, 0, 3, 4, 0}};
    std::vector<Frelk::RendererDuomar::PicaSceneVertexBufferBinding> casterBindings{{0, 0, 64, 16}};
    Frelk::Wexor::PicaSceneDrawRecordDesc d =
        wexor::test::ResolvedShadowCasterDraw(1, view.namespaceId, view.colorPhysicalAddress, source, casterFragment);
    d.shadowCaster = {{{-kHalf, -0.5f, -kHalf}, {kHalf, 0.5f, kHalf}, true}, 0xC0FFEE, false, 7, 1, 0x77, 0};
    d.packedBindings = packedBindings;
    d.packedAttributes = packedAttributes;
    d.uniformBuffer = native(uniformBuffer);
    d.uniformBufferSize = 4096;
    d.vertexUniformRange = {0, kUniformBytes};
    d.vertexUniformBytes = casterUniforms;
    d.vertexBuffer = native(vertexBuffer);
    d.vertexBufferSize = 128;
    d.vertexBufferBindings = casterBindings;
    d.indexed = true;
    d.indexOffset = 64;
    d.elementCount = 6;
    d.perspective = true;
    d.directionalShadowEligible = true;
    PicaVertexShaderHookLayout& hooks = d.vertexHookLayout;
    hooks.tag = Frelk::RendererDuomar::kPicaVertexHookLayoutTag;
    hooks.source_size = source.size();
    hooks.declarations_end = hooks.program_begin = hooks.program_end = kPointCasterDeclarations.size();
    hooks.main_begin = kPointCasterDeclarations.size() + kPointCasterMainBegin.size();
    hooks.main_end = hooks.main_begin + kPointCasterMainBody.size();
    hooks.flags = Frelk::RendererDuomar::kPicaVertexHookTransform | Frelk::RendererDuomar::kPicaVertexHookViewVector;
    hooks.transform.operation = 1;
    hooks.transform.projection_first_uniform = 0;
    hooks.transform.projection_rows = 4;
    hooks.transform.view_first_uniform = 4;
    hooks.transform.view_rows = 3;
    hooks.transform.model_first_uniform = 20;
    hooks.transform.model_rows = 3;
    hooks.transform.position_input = 0;

    Frelk::Wexor::NriPointShadowExecuteDesc desc;
    desc.frameSlot = 0;
    desc.frameIndex = kFrame;
    desc.targetKey = {view.namespaceId, view.colorPhysicalAddress};
    desc.surfaceIdentity = {{view.namespaceId, view.colorPhysicalAddress, 0x5EED}};
    desc.authorization = {Frelk::Renderer::StableExtensionPassId("PointShadowMap"), 9, desc.surfaceIdentity, 3, 0, 1};
    desc.settings.Mode = Frelk::Wexor::PointShadowMode::CubeMaps;
    desc.settings.Resolution = 64;
    desc.settings.MaxLights = 1;
    desc.settings.Range = 1.0f;
    desc.settings.Strength = 0.75f;
    desc.environment.enabled = true;
    desc.environment.nativeLocalStrength = 0.0f;
    desc.environment.placedLightCount = 1;
    desc.environment.placedLights[0].identity = kLight;
    desc.environment.placedLights[0].positionWorld = kLightPosition;
    desc.environment.placedLights[0].reach = kRadius;
    desc.environment.placedLights[0].linearColorTimesIntensity = {1.0f, 1.0f, 1.0f};
    desc.environment.placedLights[0].castShadows = true;
    Frelk::Wexor::EffectPassBarrierPlan plan;
    plan.outputs[0] = {
        EffectResource::PointShadowMap, ResourceAccess::DepthStencilAttachment, ResourceAccess::ShaderRead, 1, {}};
    plan.outputCount = 1;
    plan.managedOutputCount = 1;
    plan.shaderReadableOutputCount = 1;
    plan.graphTransitionsPerExecution = 2;
    plan.valid = true;

    Probe::SetFrameNumber(vulkan, static_cast<std::uint32_t>(kFrame));
    OpenFrame(0);
    ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(vulkan, 0));
    Frelk::Wexor::PicaSceneFrame sceneFrame;
    Frelk::Wexor::NativeSceneView sceneView;
    sceneFrame.BeginFrame(0, kFrame);
    ASSERT_EQ(sceneFrame.Record(d), Frelk::Wexor::PicaSceneRecordStatus::Recorded);
    ASSERT_TRUE(sceneView.Publish(kFrame, sceneFrame, std::nullopt));
    ASSERT_TRUE(pass.ExecutePointMaps(desc, sceneView, plan));
    EXPECT_EQ(pass.LastPointTelemetry().renderedLights, 1u);

    // The floor covers the whole target.
    const float corners[4][4] = {{-1, -1, 0, 1}, {1, -1, 0, 1}, {1, 1, 0, 1}, {-1, 1, 0, 1}};
    std::memcpy(vertices_.data(), corners, sizeof(corners));
    // Each draw's receiver comes from the draw path's own lookup of the pass's history for its target and
    // the frame number (the surface lighting phase; the floor asks for no surface block).
    const auto receive = [&](NativePicaDrawContext& context) {
        context.pipeline = pipeline;
        context.program = context.pipelineProgram = &program_;
        context.classification.pointShadowLighting = true;
        Probe::BuildNativePicaDrawSurfaceLighting(vulkan, context);
        EXPECT_FALSE(context.surfaceLighting);
        return context.pointShadowReceiver && context.pointShadowAssignment.has_value();
    };
    NativePicaDrawContext owned(view);
    ASSERT_TRUE(receive(owned));
    const Frelk::RendererDuomar::PicaPointShadowAssignment& receiver = *owned.pointShadowAssignment;
    ASSERT_EQ(receiver.ids[0], kLight);
    const float block[16] = {receiver.point_shadow[0],
                             receiver.point_shadow[1],
                             receiver.point_shadow[2],
                             receiver.point_shadow[3],
                             receiver.point_shadow_atlas[0],
                             receiver.point_shadow_atlas[1],
                             receiver.point_shadow_atlas[2],
                             receiver.point_shadow_atlas[3],
                             kLightPosition[0],
                             kLightPosition[1],
                             kLightPosition[2],
                             0.0f,
                             kRadius,
                             0.0f,
                             0.0f,
                             0.0f};
    std::memcpy(fragmentUniforms_.data(), block, sizeof(block));
    Probe::RunNativePicaDrawPhases(vulkan, owned);
    ASSERT_TRUE(owned.owned);
    ASSERT_NE(owned.ownedDraw, nullptr);
    EXPECT_EQ(owned.ownedDraw->textures[9].image,
              pass.FindLatestPointHistory(view.namespaceId, view.colorPhysicalAddress, kFrame).atlas);
    Probe::EndNativePicaPass(vulkan);
    CloseFrame();

    // The square's shadow on the floor: the square scaled by (5 + 3) / 5 about the light's foot, |x|, |z| < 3.2.
    // Pixels a unit inside are in full shadow (1 - strength), pixels a unit outside fully lit.
    const auto floorShadowed = [&](const Target& target) {
        const std::vector<std::uint32_t> texels =
            ReadTexels(target.color, target.width, target.height, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, false);
        ASSERT_EQ(texels.size(), std::size_t{40} * 24);
        std::uint32_t shadowed = 0;
        std::uint32_t lit = 0;
        for (std::uint32_t y = 0; y < 24; ++y) {
            for (std::uint32_t x = 0; x < 40; ++x) {
                const float wx = ((static_cast<float>(x) + 0.5f) / 40.0f - 0.5f) * 20.0f;
                const float wz = ((static_cast<float>(y) + 0.5f) / 24.0f - 0.5f) * 12.0f;
                const float edge = std::max(std::fabs(wx), std::fabs(wz));
                const int red = static_cast<int>(texels[y * 40 + x] & 0xffu);
                SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
                if (edge < 2.2f) {
                    EXPECT_NEAR(red, 64, 2);
                    ++shadowed;
                } else if (edge > 4.2f) {
                    EXPECT_EQ(red, 255);
                    ++lit;
                }
            }
        }
        EXPECT_GT(shadowed, 60u);
        EXPECT_GT(lit, 500u);
    };
    {
        SCOPED_TRACE("the owned draw of the frame the atlas was rendered in");
        floorShadowed(*owned.target);
    }

    // The next frame's execution renders nothing (the scene is static), and its draw shades the same floor
    // from the atlas kept since.
    Probe::SetFrameNumber(vulkan, static_cast<std::uint32_t>(kFrame + 1));
    OpenFrame(0);
    ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(vulkan, 0));
    sceneFrame.BeginFrame(0, kFrame + 1);
    ASSERT_EQ(sceneFrame.Record(d), Frelk::Wexor::PicaSceneRecordStatus::Recorded);
    ASSERT_TRUE(sceneView.Publish(kFrame + 1, sceneFrame, std::nullopt));
    desc.frameIndex = kFrame + 1;
    ASSERT_TRUE(pass.ExecutePointMaps(desc, sceneView, plan));
    EXPECT_EQ(pass.LastPointTelemetry().renderedLights, 0u);
    EXPECT_EQ(pass.LastPointTelemetry().casterDraws, 0u);
    NativePicaDrawContext next(view);
    ASSERT_TRUE(receive(next));
    Probe::RunNativePicaDrawPhases(vulkan, next);
    EXPECT_TRUE(next.owned);
    Probe::EndNativePicaPass(vulkan);
    CloseFrame();
    {
        SCOPED_TRACE("the draw of the next frame, which rendered nothing");
        floorShadowed(*next.target);
    }

    // A draw outside an NRI scope (the other frame slot's commands are not the bridge's) binds the same
    // atlas at binding 27 of its own set.
    Probe::SetFrameNumber(vulkan, static_cast<std::uint32_t>(kFrame + 2));
    OpenFrame(1);
    NativePicaDrawContext plain(view);
    ASSERT_TRUE(receive(plain));
    Probe::RunNativePicaDrawPhases(vulkan, plain);
    EXPECT_FALSE(plain.owned);
    Probe::EndNativePicaPass(vulkan);
    CloseFrame();
    {
        SCOPED_TRACE("a plain draw");
        floorShadowed(*plain.target);
    }

    for (::nri::Buffer* buffer : {uniformBuffer, vertexBuffer}) {
        interop.ForgetBuffer(reinterpret_cast<VkBuffer>(core->GetBufferNativeObject(buffer)));
        core->DestroyBuffer(buffer);
    }
    Stop();
}

// A material's PBR block comes from the builder with the lighting program of the fragment block and the
// map mask; seams are wanted only with primitive IDs, a positive strength, seam channels with a bound map and a
// base-colour slot. The real builder packs the material's own parameters.
TEST_F(NativePicaDrawRecordingTest, ThePbrBlockDecidesWhetherSeamsAreWanted) {
    using Frelk::RendererDuomar::PicaPbrUniforms;
    using Frelk::RendererDuomar::PicaPbrUniformsRequest;
    Backend& vulkan = StartDrawing();
    for (std::size_t i = 0; i < 256; ++i) {
        fragmentUniforms_[Frelk::kPicaFragmentLightingProgramOffset + i] = static_cast<std::uint8_t>(i);
    }
    const PicaDrawView view = Draw(0, false);
    const auto material = std::make_shared<Wexor::Renderer::VavarePbrMaterial>();
    PicaPbrUniforms answer;
    answer.block[3] = 0x7e;
    std::vector<std::uint8_t> seenProgram;
    std::uint8_t seenMask = 0;
    Frelk::RendererDuomar::SetPicaPbrUniformsBuilderForTesting([&](const PicaPbrUniformsRequest& request) {
        EXPECT_EQ(request.material, material.get());
        seenMask = request.mapMask;
        seenProgram.assign(request.lightingProgram.begin(), request.lightingProgram.end());
        return std::optional<PicaPbrUniforms>(answer);
    });
    struct Case {
        const char* name;
        bool primitiveIds;
        float strength;
        std::uint32_t channels;
        std::uint8_t slotKind;
        bool wanted;
        bool mapsLoaded = true;
    };
    const std::vector<Case> cases = {
        {"everything there", true, 0.5f, 2, 1, true},
        {"no primitive ids", false, 0.5f, 2, 1, false},
        {"zero strength", true, 0.0f, 2, 1, false},
        {"no channel", true, 0.5f, 0, 1, false},
        {"another material input", true, 0.5f, 2, 2, false},
        {"no map for the channels", true, 0.5f, 2, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe::SetFragmentPrimitiveIds(vulkan, c.primitiveIds);
        answer.seamStrength = c.strength;
        answer.seamChannelCount = c.channels;
        answer.seamMapsLoaded = c.mapsLoaded;
        NativePicaDrawContext context(view);
        context.material = material;
        context.materialMapMask = 0x5;
        context.materialSlotKind = c.slotKind;
        Probe::BuildNativePicaDrawPbrBlock(vulkan, context);
        ASSERT_TRUE(context.pbrUniforms.has_value());
        EXPECT_EQ((*context.pbrUniforms)[3], 0x7e);
        EXPECT_EQ(context.uvSeamsWanted, c.wanted);
        EXPECT_EQ(seenMask, 0x5);
        ASSERT_EQ(seenProgram.size(), 256u);
        EXPECT_EQ(seenProgram[255], 255);
    }
    Frelk::RendererDuomar::SetPicaPbrUniformsBuilderForTesting({});
    Probe::SetFragmentPrimitiveIds(vulkan, true);
    NativePicaDrawContext unbuilt(view);
    unbuilt.material = material;
    unbuilt.materialSlotKind = 1;
    Probe::BuildNativePicaDrawPbrBlock(vulkan, unbuilt);
    // The material's own parameters: the default ones soften no seam.
    ASSERT_TRUE(unbuilt.pbrUniforms.has_value());
    float f0 = 0.0f;
    std::memcpy(&f0, unbuilt.pbrUniforms->data() + 12, sizeof(f0));
    EXPECT_EQ(f0, material->parameters.specularLevel * 0.04f);
    EXPECT_EQ((*unbuilt.pbrUniforms)[96 + 255], 255);  // the lighting program, byte for byte
    EXPECT_FALSE(unbuilt.uvSeamsWanted);
    material->parameters.seamSofteningEnabled = true;
    unbuilt.materialMapMask = 0x1;  // the normal map serves the default seam channels
    Probe::BuildNativePicaDrawPbrBlock(vulkan, unbuilt);
    EXPECT_TRUE(unbuilt.uvSeamsWanted);
    Stop();
}

}  // namespace
}  // namespace wexor::test::vulkan
