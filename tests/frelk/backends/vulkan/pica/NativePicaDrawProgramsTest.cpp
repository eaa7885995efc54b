// The shader phases of native PICA draws on lavapipe (validation on, any message fails): the draw's
// program found or prepared for its shader pair, with its vertex program reused from a draw's built-in
// artifact only when the artifact is real SPIR-V of that text; a program whose shaders do not compile
// skipped as a guest state and never prepared again; and the pipeline choice between the draw's own
// program, an uber stand-in and a wait, with a preparation queue whose only worker the test holds so that
// a preparation stays unfinished for as long as a row needs.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frelk/backends/vulkan/PicaPreparationQueue.h"
#include "frelk/wexor/scene/PicaOutlineDrawTrace.h"
#include "frelk/wexor/shaders/PicaBuiltInArtifacts.h"
#include "frelk/wexor/shaders/PicaToonTelemetry.h"
#include "runtime/pica/shaders/PicaNriFragmentShaderVariant.h"
#include "runtime/pica/shaders/PicaShaderSourceIdentity.h"
#include "tests/frelk/vulkan/support/HeldPreparationWorker.h"
#include "tests/frelk/vulkan/support/LogCapture.h"
#include "tests/frelk/vulkan/support/NativePicaFixtureDraw.h"
#include "tests/frelk/vulkan/support/NativePicaFixtureShaders.h"
#include "tests/frelk/vulkan/support/NativePicaFrameHarness.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"

namespace wexor::test::vulkan {
namespace {

using Probe = Frelk::VulkanBackendProbe;
using Frelk::NativePicaDrawShaderInputs;
using Frelk::NativePicaDrawShaders;
using Frelk::NativePicaPipelineChoice;
using Frelk::NativePicaShaderProgram;
using Frelk::NativePicaUberUnavailable;
using Frelk::RendererDuomar::ComputePicaShaderSourceIdentity;
using Frelk::RendererDuomar::PicaDrawView;
using Frelk::RendererDuomar::PicaPreparationQueue;
using Frelk::RendererDuomar::PicaVertexArtifact;
using Frelk::Wexor::ShaderPreparationMode;
using testing::HasSubstr;

constexpr const char* kVertex = kNativePicaFixtureVertex;
constexpr const char* kFragment = kNativePicaFixtureFragment;
constexpr const char* kBrokenVertex = "#version 450\nvoid main() { not_glsl }\n";
// The three texture units alone: the renderer's own pipeline layout declares them, so a draw that falls
// back to the plain Vulkan pipeline can be made from it.
constexpr const char* kThreeUnitFragment =
    "#version 450\n"
    "layout(location = 0) in vec2 uv;\n"
    "layout(set=0,binding=1) uniform sampler2D pica_texture0;\n"
    "layout(set=0,binding=2) uniform sampler2D pica_texture1;\n"
    "layout(set=0,binding=3) uniform sampler2D pica_texture2;\n"
    "layout(location = 0) out vec4 pica_color;\n"
    "void main() { pica_color = texture(pica_texture0, uv) + texture(pica_texture1, uv) +\n"
    "    texture(pica_texture2, uv); }\n";

class NativePicaDrawProgramsTest : public NativePicaFrameTest {
protected:
    void TearDown() override {
        Frelk::Wexor::SetPicaBuiltInFragmentFamiliesForTesting({});
        NativePicaFrameTest::TearDown();
    }

    // A draw whose program is still queued and that has no uber pipeline waits for its own program.
    void ExpectWaitForOwnProgram(bool uberPair, bool ownedCreationFails, NativePicaUberUnavailable reason) {
        Backend& vulkan = StartDraws(ShaderPreparationMode::Hybrid, true);
        PicaDrawView view = Draw(kVertex, kThreeUnitFragment);
        if (uberPair) {
            InstallUberPair(vulkan, view, kThreeUnitFragment);
        }
        if (ownedCreationFails) {
            // Owned creations fail as on a failing device: the draw ends on the renderer's own pipeline.
            Probe::PipelineBridge(vulkan).SetCreationGate(
                [](const Frelk::RendererDuomar::NriPicaGraphicsPipelineDesc&) { return false; });
        }
        LogCapture log;  // the failed owned creations are logged
        HeldWorker held(*queue_);
        const NativePicaDrawShaders shaders = vulkan.ResolveNativePicaDrawShaders(view, inputs_);
        ASSERT_NE(shaders.program->preparation, nullptr);
        const Frelk::NativePicaDrawPipeline chosen = vulkan.SelectNativePicaDrawPipeline(view, shaders, inputs_);
        EXPECT_EQ(chosen.choice, NativePicaPipelineChoice::Blocking);
        EXPECT_EQ(chosen.program, shaders.program);
        ASSERT_NE(chosen.pipeline, nullptr);
        EXPECT_EQ(shaders.program->preparation, nullptr);  // waited for and adopted
        // The pipeline view holds the result's own fragment shader, also after an uber one was tried.
        EXPECT_EQ(chosen.view.View().fragmentShaderKey, shaders.result->fragment_key);
        EXPECT_EQ(chosen.view.View().fragmentShaderSource, shaders.result->fragment_source);
        const Frelk::NativePicaDrawProgramCounters& counters = vulkan.DrawProgramCounters();
        EXPECT_EQ(counters.uberRefusals[static_cast<std::size_t>(reason)], 1u);
        EXPECT_EQ(counters.blockingFallbacks, 1u);
        EXPECT_EQ(counters.uberPipelines, 0u);
        EXPECT_GE(counters.blockingWaitMsMax, chosen.waitedMs);
        held.Release();
        Finish();
    }

    Backend& StartDraws(ShaderPreparationMode mode = ShaderPreparationMode::Sync, bool queue = false) {
        Backend& vulkan = Start();
        Probe::SetNativeSampleCount(vulkan, 1);  // the render passes the Vulkan fallback pipelines need
        Probe::SetShaderPreparationMode(vulkan, mode);
        if (queue) {
            auto owned = std::make_unique<PicaPreparationQueue>(1);
            queue_ = owned.get();
            Probe::SetPreparationQueue(vulkan, std::move(owned));
        }
        return vulkan;
    }

    // A scene-less draw of the two texts (kept alive by the fixture), keyed by their identities.
    PicaDrawView Draw(const std::string& vertex, const std::string& fragment) {
        const std::string& v = texts_.emplace_back(vertex);
        const std::string& f = texts_.emplace_back(fragment);
        return NativePicaFixtureDraw(v, f, binding_, attribute_);
    }

    // Makes the fixture's vertex program and the NRI form of its fragment program built-in programs, so
    // that the draw has an uber pair.
    void InstallUberPair(Backend& vulkan, PicaDrawView& view, const char* fragment = kFragment) {
        vertexWords_ = vulkan.CompileShaderSpirv(kVertex, true, "uber_pair.vert");
        const auto variant = Frelk::RendererDuomar::BuildPicaNriFragmentShaderVariant(
            fragment, Frelk::RendererDuomar::kPicaNriDrawExtensions);
        ASSERT_TRUE(variant.success) << variant.error;
        fragmentWords_ = vulkan.CompileShaderSpirv(variant.source, false, "uber_pair.frag");
        vertexArtifacts_ = {{ComputePicaShaderSourceIdentity(kVertex), vertexWords_}};
        nativeArtifacts_ = {{ComputePicaShaderSourceIdentity(variant.source), true, fragmentWords_}};
        Frelk::Wexor::PicaBuiltInFragmentFamilies families;
        families.native = nativeArtifacts_;
        Frelk::Wexor::SetPicaBuiltInFragmentFamiliesForTesting(families);
        view.vertexArtifacts = vertexArtifacts_;
        view.uberFragmentSource = fragment;
        view.uberFragmentKey = 0x51;
        view.uberFragmentSourceIdentity = ComputePicaShaderSourceIdentity(fragment);
    }

    std::deque<std::string> texts_;
    std::array<std::uint8_t, 48> vertices_{};
    Frelk::RendererDuomar::PicaVertexBindingView binding_{0, 16, false, std::span(vertices_)};
    Frelk::RendererDuomar::PicaVertexAttributeView attribute_{0, 0, 3, 4, 0};
    PicaPreparationQueue* queue_ = nullptr;
    std::vector<std::uint32_t> vertexWords_;
    std::vector<std::uint32_t> fragmentWords_;
    std::vector<PicaVertexArtifact> vertexArtifacts_;
    std::vector<Frelk::RendererDuomar::PicaFragmentArtifact> nativeArtifacts_;
    NativePicaDrawShaderInputs inputs_;
};

TEST_F(NativePicaDrawProgramsTest, ShadersDifferingOnlyInCommentsGetTheirOwnPrograms) {
    Backend& vulkan = StartDraws();
    const PicaDrawView plain = Draw(kVertex, kFragment);
    const PicaDrawView commented = Draw(kVertex, std::string(kFragment) + "// the same program\n");
    const NativePicaDrawShaders first = vulkan.ResolveNativePicaDrawShaders(plain, inputs_);
    const NativePicaDrawShaders second = vulkan.ResolveNativePicaDrawShaders(commented, inputs_);
    ASSERT_NE(first.program, nullptr);
    ASSERT_NE(second.program, nullptr);
    EXPECT_NE(first.program, second.program);
    EXPECT_NE(first.program->fragmentIdentity, second.program->fragmentIdentity);
    EXPECT_EQ(Probe::NativePicaPrograms(vulkan).Count(Frelk::Wexor::PicaShaderDomain::Canonical), 2u);
    // Without a queue the program was prepared and adopted inside the lookup.
    EXPECT_EQ(first.program->preparation, nullptr);
    EXPECT_EQ(first.program->vertexSpirv.front(), 0x07230203u);
    EXPECT_TRUE(first.program->nriFragmentReady);
    // A later draw of the same pair finds the same program.
    EXPECT_EQ(vulkan.ResolveNativePicaDrawShaders(plain, inputs_).program, first.program);
    EXPECT_EQ(vulkan.DrawProgramCounters().queuedPreparations, 0u);
    Finish();
}

TEST_F(NativePicaDrawProgramsTest, AVertexArtifactIsReusedOnlyWhenItIsSpirvOfTheText) {
    Backend& vulkan = StartDraws();
    const std::vector<std::uint32_t> compiled = vulkan.CompileShaderSpirv(kVertex, true, "artifact.vert");
    std::vector<std::uint32_t> wrongMagic = compiled;
    wrongMagic[0] = 0x03022307;
    const std::vector<std::uint32_t> fourWords(compiled.begin(), compiled.begin() + 4);
    struct Case {
        const char* name;
        const std::vector<std::uint32_t>* words;
        bool reused;
    };
    const Case cases[] = {
        {"real SPIR-V", &compiled, true}, {"four words", &fourWords, false}, {"no SPIR-V magic", &wrongMagic, false}};
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case its own text, so each finds no program yet.
        const std::string vertex = std::string(kVertex) + "// case " + std::to_string(index++) + "\n";
        PicaDrawView view = Draw(vertex, kFragment);
        const std::vector<PicaVertexArtifact> artifacts = {{ComputePicaShaderSourceIdentity(vertex), *c.words}};
        view.vertexArtifacts = artifacts;
        const std::uint64_t before = vulkan.DrawProgramCounters().reusedVertexModules.load();
        const NativePicaShaderProgram& program = *vulkan.ResolveNativePicaDrawShaders(view, inputs_).program;
        EXPECT_EQ(vulkan.DrawProgramCounters().reusedVertexModules.load() - before, c.reused ? 1u : 0u);
        ASSERT_GE(program.vertexSpirv.size(), 5u);
        EXPECT_EQ(program.vertexSpirv.front(), 0x07230203u);  // compiled when not reused
        EXPECT_EQ(program.vertexSpirv == *c.words, c.reused);
    }
    Finish();
}

TEST_F(NativePicaDrawProgramsTest, AProgramThatDoesNotCompileIsSkippedAndNotPreparedAgain) {
    Backend& vulkan = StartDraws();
    const PicaDrawView broken = Draw(kBrokenVertex, kFragment);
    std::string first;
    try {
        vulkan.ResolveNativePicaDrawShaders(broken, inputs_);
        ADD_FAILURE() << "a program that does not compile was drawn with";
    } catch (const Frelk::PicaGuestStateRefusal& refusal) {
        first = refusal.what();
    }
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(Probe::NativePicaPrograms(vulkan).Count(Frelk::Wexor::PicaShaderDomain::Canonical), 1u);
    // The next draw of the pair meets the kept failure: the same refusal, no second program.
    EXPECT_THROW(
        {
            try {
                vulkan.ResolveNativePicaDrawShaders(broken, inputs_);
            } catch (const Frelk::PicaGuestStateRefusal& refusal) {
                EXPECT_EQ(refusal.what(), first);
                throw;
            }
        },
        Frelk::PicaGuestStateRefusal);
    EXPECT_EQ(Probe::NativePicaPrograms(vulkan).Count(Frelk::Wexor::PicaShaderDomain::Canonical), 1u);
    // A draw of another pair is not affected.
    EXPECT_NE(vulkan.ResolveNativePicaDrawShaders(Draw(kVertex, kFragment), inputs_).program, nullptr);
    Finish();
}

TEST_F(NativePicaDrawProgramsTest, ADependencyFlushResolvesWithEveryEffectOff) {
    Backend& vulkan = StartDraws();
    Frelk::Wexor::EffectsSettings effects;
    effects.Toon.Mode = Frelk::Wexor::ToonMode::PicaMaterial;
    Probe::SetEffects(vulkan, effects);
    const PicaDrawView view = Draw(kVertex, kFragment);
    const auto total = [] { return Frelk::Wexor::PicaToonTelemetry::Instance().Snapshot().Total(); };
    const std::uint64_t before = total();
    vulkan.ResolveNativePicaDrawShaders(view, inputs_);
    EXPECT_EQ(total(), before + 1);  // toon on: the draw is counted under its eligibility
    NativePicaDrawShaderInputs flush;
    flush.dependencyFlush = true;
    vulkan.ResolveNativePicaDrawShaders(view, flush);
    EXPECT_EQ(total(), before + 1);  // the flush's effects have toon off
    Finish();
}

TEST_F(NativePicaDrawProgramsTest, SyncModeWithoutQueueDrawsWithTheExactProgramPreparedInline) {
    Backend& vulkan = StartDraws(ShaderPreparationMode::Sync);
    PicaDrawView view = Draw(kVertex, kFragment);
    view.topology = 2;  // a fan, expanded into a list before it reaches the pipeline
    const NativePicaDrawShaders shaders = vulkan.ResolveNativePicaDrawShaders(view, inputs_);
    const Frelk::NativePicaDrawPipeline chosen = vulkan.SelectNativePicaDrawPipeline(view, shaders, inputs_);
    EXPECT_EQ(chosen.choice, NativePicaPipelineChoice::Exact);
    ASSERT_NE(chosen.pipeline, nullptr);
    EXPECT_EQ(chosen.program, shaders.program);
    EXPECT_EQ(chosen.view.View().topology, 0);
    EXPECT_EQ(chosen.view.View().fragmentShaderSource, shaders.result->fragment_source);
    EXPECT_TRUE(chosen.pipelinesCreated);
    EXPECT_EQ(vulkan.DrawProgramCounters().exactPipelines, 1u);
    EXPECT_EQ(vulkan.DrawProgramCounters().blockingFallbacks, 0u);
    // Warm: the same record, nothing made.
    const Frelk::NativePicaDrawPipeline again = vulkan.SelectNativePicaDrawPipeline(view, shaders, inputs_);
    EXPECT_EQ(again.pipeline, chosen.pipeline);
    EXPECT_FALSE(again.pipelinesCreated);
    EXPECT_EQ(Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::nri_pica_shader_contract_count),
              chosen.program->nriFragmentReady ? 2u : 0u);
    Finish();
}

TEST_F(NativePicaDrawProgramsTest, HybridDrawWithAReadyUberPipelineWaitsForNothing) {
    Backend& vulkan = StartDraws(ShaderPreparationMode::Hybrid, true);
    PicaDrawView view = Draw(kVertex, kFragment);
    InstallUberPair(vulkan, view);
    HeldWorker held(*queue_);
    const NativePicaDrawShaders shaders = vulkan.ResolveNativePicaDrawShaders(view, inputs_);
    ASSERT_NE(shaders.program->preparation, nullptr);
    EXPECT_EQ(vulkan.DrawProgramCounters().queuedPreparations, 1u);
    EXPECT_EQ(vulkan.DrawProgramCounters().reusedVertexModules.load(), 1u);

    const Frelk::NativePicaDrawPipeline chosen = vulkan.SelectNativePicaDrawPipeline(view, shaders, inputs_);
    EXPECT_EQ(chosen.choice, NativePicaPipelineChoice::Uber);
    ASSERT_NE(chosen.program, nullptr);
    EXPECT_EQ(chosen.program->uber, 1);
    EXPECT_EQ(chosen.view.View().fragmentShaderKey, 0x51u);
    EXPECT_EQ(chosen.waitedMs, 0.0);
    EXPECT_NE(shaders.program->preparation, nullptr);  // still queued: nothing waited for it
    EXPECT_EQ(vulkan.DrawProgramCounters().uberPipelines, 1u);
    EXPECT_EQ(vulkan.DrawProgramCounters().blockingFallbacks, 0u);

    // Once the preparation ran, the exact program takes over as soon as its own owned pipeline is made
    // (requested in the background by the first draw that finds the program ready).
    held.Release();
    queue_->Drain();
    NativePicaPipelineChoice next = vulkan.SelectNativePicaDrawPipeline(view, shaders, inputs_).choice;
    if (next == NativePicaPipelineChoice::Uber) {
        queue_->Drain();
        next = vulkan.SelectNativePicaDrawPipeline(view, shaders, inputs_).choice;
    }
    EXPECT_EQ(next, NativePicaPipelineChoice::Exact);
    EXPECT_EQ(vulkan.DrawProgramCounters().blockingFallbacks, 0u);
    Finish();
}

TEST_F(NativePicaDrawProgramsTest, WithoutAnUberFragmentTheDrawWaitsForItsOwnProgram) {
    ExpectWaitForOwnProgram(false, false, NativePicaUberUnavailable::None);
}

TEST_F(NativePicaDrawProgramsTest, AnUberPipelineNotReadyCountsReasonFourAndTheDrawWaits) {
    ExpectWaitForOwnProgram(true, true, NativePicaUberUnavailable::PipelineNotReady);
}

TEST_F(NativePicaDrawProgramsTest, UberModeNeverTriesTheExactProgram) {
    Backend& vulkan = StartDraws(ShaderPreparationMode::Uber);
    PicaDrawView view = Draw(kVertex, kFragment);
    InstallUberPair(vulkan, view);
    const NativePicaDrawShaders shaders = vulkan.ResolveNativePicaDrawShaders(view, inputs_);
    ASSERT_EQ(shaders.program->preparation, nullptr);  // ready: prepared inline without a queue
    const Frelk::NativePicaDrawPipeline chosen = vulkan.SelectNativePicaDrawPipeline(view, shaders, inputs_);
    EXPECT_EQ(chosen.choice, NativePicaPipelineChoice::Uber);
    EXPECT_EQ(vulkan.DrawProgramCounters().exactPipelines, 0u);
    // The same draw in the hybrid mode takes its ready program.
    Probe::SetShaderPreparationMode(vulkan, ShaderPreparationMode::Hybrid);
    EXPECT_EQ(vulkan.SelectNativePicaDrawPipeline(view, shaders, inputs_).choice, NativePicaPipelineChoice::Exact);
    Finish();
}

TEST_F(NativePicaDrawProgramsTest, VertexInputThePipelineCannotTakeIsAGuestStateRefusal) {
    Backend& vulkan = StartDraws();
    struct Case {
        const char* message;
        std::uint16_t stride;
        std::uint8_t componentCount;
        std::uint8_t format;
    };
    const Case cases[] = {{"native PICA vertex binding is empty", 0, 4, 3},
                          {"invalid native PICA vertex component count", 16, 5, 3},
                          {"invalid native PICA vertex format", 16, 4, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        PicaDrawView view = Draw(kVertex, kFragment);
        const Frelk::RendererDuomar::PicaVertexBindingView binding{0, c.stride, false, std::span(vertices_)};
        const Frelk::RendererDuomar::PicaVertexAttributeView attribute{0, 0, c.format, c.componentCount, 0};
        view.vertexBindings = std::span(&binding, 1);
        view.vertexAttributes = std::span(&attribute, 1);
        const NativePicaDrawShaders shaders = vulkan.ResolveNativePicaDrawShaders(view, inputs_);
        try {
            vulkan.SelectNativePicaDrawPipeline(view, shaders, inputs_);
            ADD_FAILURE() << "the pipeline was made";
        } catch (const Frelk::PicaGuestStateRefusal& refusal) {
            EXPECT_STREQ(refusal.what(), c.message);
        }
    }
    // The next draw with vertex input the pipeline takes is drawn.
    const PicaDrawView good = Draw(kVertex, kFragment);
    EXPECT_NE(
        vulkan.SelectNativePicaDrawPipeline(good, vulkan.ResolveNativePicaDrawShaders(good, inputs_), inputs_).pipeline,
        nullptr);
    Finish();
}

TEST(NativePicaShaderCountsTest, ReflectionTextureUsageKeepsAtMost96DistinctEntries) {
    Frelk::WexorVulkanDiagnosticsConfig config;
    config.path = "unwritten.json";  // never flushed
    Frelk::WexorVulkanDiagnostics diagnostics(config);
    diagnostics.BeginFrame(1);
    const auto use = [&](std::uint64_t hash, bool profiled) {
        diagnostics.RecordReflectionTextureUsage(hash, 64, 64, 0, profiled, 1, 0, 0.5f, 0.3f);
    };
    for (std::uint64_t hash = 1; hash <= 100; ++hash) {
        use(hash, false);
    }
    use(1, false);    // a kept entry counts its draw
    use(100, false);  // one past the limit stays out
    diagnostics.EndFrame();
    const Frelk::WexorVulkanFrameDiagnostics& full = diagnostics.Frames().back();
    ASSERT_EQ(full.reflection_texture_usages.size(), 96u);
    EXPECT_EQ(full.reflection_texture_usages.front().draw_count, 2u);
    EXPECT_EQ(full.reflection_texture_usages.back().texture_hash, 96u);
    EXPECT_EQ(full.reflection_texture_usage_overflow_count, 5u);
    // The profile's own texture is the same entry: it takes the profile once a profiled draw uses it.
    diagnostics.BeginFrame(2);
    use(7, false);
    use(7, true);
    diagnostics.EndFrame();
    const Frelk::WexorVulkanFrameDiagnostics& next = diagnostics.Frames().back();
    ASSERT_EQ(next.reflection_texture_usages.size(), 1u);
    EXPECT_EQ(next.reflection_texture_usages[0].draw_count, 2u);
    EXPECT_EQ(next.reflection_texture_usages[0].profiled_draw_count, 1u);
    EXPECT_EQ(next.reflection_texture_usages[0].roughness, 0.3f);
}

TEST(NativePicaOutlineTraceTest, BoundsAreBothNeededAndParsedAsUnsignedDecimals) {
    using Frelk::Wexor::ParsePicaOutlineTraceBounds;
    for (std::uint64_t frame = 0; frame < 10; ++frame) {
        EXPECT_FALSE(ParsePicaOutlineTraceBounds(nullptr, nullptr).Covers(frame));
        EXPECT_FALSE(ParsePicaOutlineTraceBounds("1", nullptr).Covers(frame));  // the last unset is 0
    }
    const auto bounds = ParsePicaOutlineTraceBounds("5", "7");
    EXPECT_FALSE(bounds.Covers(4));
    EXPECT_TRUE(bounds.Covers(5));
    EXPECT_TRUE(bounds.Covers(7));
    EXPECT_FALSE(bounds.Covers(8));
    // Texts that are no unsigned decimal number count as unset.
    EXPECT_EQ(ParsePicaOutlineTraceBounds("5x", "-1").first, ~std::uint64_t{0});
    EXPECT_EQ(ParsePicaOutlineTraceBounds("5x", "-1").last, 0u);

    PicaDrawView view;
    view.drawId = 9;
    view.colorPhysicalAddress = 0x18000000;
    view.depthPhysicalAddress = 0x18100000;
    view.domain = 1;
    view.layer = 2;
    view.vertexCount = 36;
    view.viewportWidth = 400.0f;
    view.viewportHeight = 240.0f;
    view.scissorX2 = 400;
    view.fragmentShaderKey = 0xabc;
    EXPECT_EQ(Frelk::Wexor::FormatPicaOutlineDrawLine(6, view, true, false),
              "OUTLINE_DRAW frame=6 id=9 target=18000000/18100000 domain=1 layer=2 depth=0/0/1 blend=0/1/0 "
              "alpha=0/1/0 rgb=0 perspective=1 guide=0 vertices=36 viewport=0.0,0.0,400.0,240.0 "
              "scissor=0,0,400,0 shader=abc\n");
}

// Run in entries of their own (process-wide switches and counters): with every switch on, the lines and
// the toon summary; with the switches set to values that do not switch them on, none of them.
TEST_F(NativePicaDrawProgramsTest, DiagnosticLinesFollowTheirSwitches) {
    const char* expected = std::getenv("WEXOR_TEST_EXPECT_LINES");
    ASSERT_NE(expected, nullptr) << "run by its CTest entries only";
    const bool lines = std::strcmp(expected, "1") == 0;
    Backend& vulkan = StartDraws(ShaderPreparationMode::Hybrid, true);
    Frelk::Wexor::EffectsSettings effects;
    effects.Toon.Mode = Frelk::Wexor::ToonMode::PicaMaterial;
    Probe::SetEffects(vulkan, effects);
    Probe::SetFrameNumber(vulkan, 5);  // the frame serial the outline bounds are held against
    const PicaDrawView view = Draw(kVertex, kFragment);
    NativePicaDrawShaderInputs reflective;
    reflective.reflectionClassification = true;
    reflective.reflectionKeyCount = 1;
    reflective.reflectionKeys[0] = {0x1234, 64, 64, 0};

    LogCapture log;
    testing::internal::CaptureStderr();
    for (int draw = 0; draw < 600; ++draw) {
        NativePicaDrawShaderInputs inputs = reflective;
        // Draw 31 has an applied profile: its line is printed although it comes after the first 24.
        if (draw == 30) {
            inputs.reflectionProfile = {7, 0x5678, 0, Frelk::Wexor::ReflectionMaterialProfile::Metal, 0.5f, 0.3f, true};
            inputs.reflectionProfileApplied = true;
        }
        vulkan.ResolveNativePicaDrawShaders(view, inputs);
    }
    {
        HeldWorker held(*queue_);
        const PicaDrawView queued = Draw(kVertex, std::string(kFragment) + "// queued\n");
        const NativePicaDrawShaders shaders = vulkan.ResolveNativePicaDrawShaders(queued, inputs_);
        vulkan.SelectNativePicaDrawPipeline(queued, shaders, inputs_);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    std::vector<std::string> toon;
    std::vector<std::string> reflection;
    std::size_t outline = 0;
    std::size_t noPair = 0;
    std::size_t start = 0;
    while (start < err.size()) {
        const std::size_t end = err.find('\n', start);
        const std::string line = err.substr(start, end - start);
        start = end == std::string::npos ? err.size() : end + 1;
        if (line.starts_with("WEXOR_TOON ")) toon.push_back(line);
        if (line.starts_with("WEXOR_REFLECTION_MATERIAL ")) reflection.push_back(line);
        outline += line.starts_with("OUTLINE_DRAW ") ? 1 : 0;
        noPair += line.starts_with("KESTROWE_UBER_NO_PAIR ") ? 1 : 0;
    }
    const std::size_t summaries = log.LinesContaining("PICA toon classifier: applied=").size();
    EXPECT_EQ(summaries, 1u);  // whatever the switches: at a total of 512, once
    if (!lines) {
        EXPECT_TRUE(toon.empty());
        EXPECT_TRUE(reflection.empty());
        EXPECT_EQ(outline, 0u);
        EXPECT_EQ(noPair, 0u);
        Finish();
        return;
    }
    ASSERT_EQ(toon.size(), 24u);
    EXPECT_THAT(toon.front(), HasSubstr("WEXOR_TOON draw=1 mode=2 target=64x64 depth=1/1 blend=0 mask=0f"));
    EXPECT_THAT(toon.back(), HasSubstr("draw=24 "));
    ASSERT_EQ(reflection.size(), 25u);
    EXPECT_THAT(reflection[0], HasSubstr("draw=1 eligibility=1 target=64x64 depth=1/1 mask=0f"));
    EXPECT_THAT(reflection[0], HasSubstr("profile_matched=0 profile_applied=0 texture=0000000000001234"));
    EXPECT_THAT(reflection[24], HasSubstr("draw=31 "));
    EXPECT_THAT(reflection[24], HasSubstr("profile_matched=1 profile_applied=0 texture=0000000000005678"));
    EXPECT_EQ(outline, 601u);  // every draw of frame 5
    EXPECT_EQ(noPair, 1u);
    Finish();
}

}  // namespace
}  // namespace wexor::test::vulkan
