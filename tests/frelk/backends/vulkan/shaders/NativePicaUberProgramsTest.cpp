/*
 * Checks how NativePicaUberPrograms turns a pipeline result and a draw view into a paired vertex
 * and NRI fragment program, or into a null pointer with a reason. The fixture compiles small
 * shaders at run time and publishes them as artifacts under the identity of their text, the vertex
 * ones through the view and the fragment ones through testing families held outside the fixture.
 * Tests alter the draw or those lists, install the lists again if they changed, and then call
 * Resolve. The program, build and superset counters show what was stored and what was built anew.
 */
#include "frelk/backends/vulkan/shaders/NativePicaUberPrograms.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "frelk/wexor/shaders/PicaBuiltInArtifacts.h"
#include "frelk/wexor/shaders/PicaFragmentInstrumentationVariant.h"
#include "runtime/pica/shaders/PicaNriFragmentShaderVariant.h"
#include "tests/frelk/wexor/shaders/PicaUberEffectFixture.h"
#include "tests/frelk/vulkan/support/NativePicaFixtureShaders.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace Frelk {
namespace {

using RendererDuomar::ComputePicaShaderSourceIdentity;
using RendererDuomar::PicaFragmentArtifact;
using RendererDuomar::PicaVertexArtifact;
using wexor::test::vulkan::ShaderStage;
using Reason = NativePicaUberUnavailable;

constexpr const char* kVertex = wexor::test::vulkan::kNativePicaFixtureVertex;
constexpr const char* kFragment = wexor::test::vulkan::kNativePicaFixtureFragment;
// The NRI rewrite refuses this text, so the tests use it wherever they need NoFragmentVariant.
constexpr const char* kFragmentWithoutUnit2 = wexor::test::vulkan::kNativePicaFixtureFragmentWithoutUnit2;

std::vector<std::uint32_t> Compiled(std::string_view source, ShaderStage stage) {
    const auto compilation = wexor::test::vulkan::CompileGlsl(source, stage, "fixture");
    // A failed compile is recorded and the function goes on, since gtest's ASSERT macros need a
    // function that returns void. The caller then works with whatever words came back.
    EXPECT_TRUE(compilation.ok) << compilation.log;
    return compilation.words;
}

// Rewrites the GLSL with the draw extension set. The result has to be the same text that Resolve
// produces, because the artifact lookup compares identities computed from it.
std::string NriSource(std::string_view glsl) {
    const auto variant =
        RendererDuomar::BuildPicaNriFragmentShaderVariant(glsl, RendererDuomar::kPicaNriDrawExtensions);
    EXPECT_TRUE(variant.success) << variant.error;
    return variant.source;
}

// Records what the uber effect generator was asked; answers the configured text.
struct FakeGenerator {
    bool supports = true;
    std::string program = kFragment;
    int builds = 0;
    std::vector<Wexor::PicaUberEffectProgramRequest> requests;

    // Both closures hold a pointer to this object, so it must outlive the NativePicaUberPrograms
    // they are given to; declare the generator first. The support check logs the request and the
    // second closure counts the build, so a test can tell the two steps apart.
    NativePicaUberEffectGenerator Bind() {
        return {[this](const Wexor::PicaEffectDecisions&, const Wexor::PicaUberEffectProgramRequest& request) {
                    requests.push_back(request);
                    return supports;
                },
                [this](const Wexor::PicaUberEffectProgramRequest&) {
                    ++builds;
                    return program;
                }};
    }
};

// The members are public because the case table's lambdas receive the fixture by its base type. A
// TEST_F body is a derived class and could not reach protected members through such a reference.
class NativePicaUberProgramsTest : public ::testing::Test {
public:
    // The case table also calls this by hand before each row. It rewrites the sources, the
    // identities and the artifact lists, but leaves the instrumentation features, effect
    // decisions, vertex_surface_ready and hook layout as the last test step set them.
    void SetUp() override {
        result_.vertex_source = kVertex;
        result_.fragment_source = kFragment;
        result_.vertex_identity = ComputePicaShaderSourceIdentity(kVertex);
        result_.fragment_identity = ComputePicaShaderSourceIdentity(kFragment);
        view_.fragmentShaderSource = kFragment;
        view_.uberFragmentSource = kFragment;
        view_.uberFragmentKey = 0x51;
        view_.canonicalIdentity.schema_version = 3;
        vertexArtifacts_ = {{ComputePicaShaderSourceIdentity(kVertex), vertexWords_}};
        // Fragment artifacts are listed under the identity of the rewritten text, not that of
        // kFragment. The middle value is the nri flag; an entry where it is false does not serve a
        // draw.
        nativeArtifacts_ = {{nriIdentity_, true, fragmentWords_}};
        uberArtifacts_ = {{nriIdentity_, true, uberWords_}};
        Install();
    }
    // The families are set through a free function and so outlive the fixture. Without this reset
    // a later test in the same process would still find this fixture's entries.
    void TearDown() override { Wexor::SetPicaBuiltInFragmentFamiliesForTesting({}); }

    // The draw's uber source becomes a hooked fragment shader with its typed layout.
    void UseHookedUberSource() {
        view_.uberFragmentSource = hooked_.source;
        view_.uberFragmentHookLayout = hooked_.layout;
    }

    // Publishes the three artifact lists as they stand now. Call it after editing any of them and
    // before Resolve.
    void Install() {
        view_.vertexArtifacts = vertexArtifacts_;
        Wexor::PicaBuiltInFragmentFamilies families;
        families.native = nativeArtifacts_;
        families.uber = uberArtifacts_;
        Wexor::SetPicaBuiltInFragmentFamiliesForTesting(families);
    }

    Wexor::PicaShaderPipelineResult result_;
    RendererDuomar::PicaDrawView view_;
    std::vector<std::uint32_t> vertexWords_ = Compiled(kVertex, ShaderStage::Vertex);
    // The rewritten shader is real GLSL: shaderc compiles it and spirv-val accepts it.
    std::string nriSource_ = NriSource(kFragment);
    // Members are initialised in declaration order, and this one and the two fragment compilations
    // below read nriSource_, so they must stay after it.
    RendererDuomar::PicaShaderSourceIdentity nriIdentity_ = ComputePicaShaderSourceIdentity(nriSource_);
    std::vector<std::uint32_t> fragmentWords_ = Compiled(nriSource_, ShaderStage::Fragment);
    std::vector<std::uint32_t> uberWords_ = Compiled(nriSource_, ShaderStage::Fragment);
    // Room for altered shader words. It is a member because an artifact refers to its words by
    // span, and they must still exist when Resolve runs, after the lambda that wrote them has
    // returned.
    std::vector<std::uint32_t> scratch_;
    std::vector<PicaVertexArtifact> vertexArtifacts_;
    std::vector<PicaFragmentArtifact> nativeArtifacts_;
    std::vector<PicaFragmentArtifact> uberArtifacts_;
    wexor::test::UberFixture hooked_ = wexor::test::MakeUberFixture({.normal = true});
};

TEST_F(NativePicaUberProgramsTest, PairsBuiltInVertexAndNriFragmentProgramsOncePerKey) {
    NativePicaUberPrograms programs;
    Reason reason = Reason::PipelineNotReady;
    NativePicaShaderProgram* program = programs.Resolve(result_, view_, false, reason);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->uber, 1);
    EXPECT_TRUE(program->nriFragmentReady);
    EXPECT_FALSE(program->uberEffects);
    EXPECT_EQ(program->fragmentOutputs, 0xff);
    EXPECT_EQ(program->vertexSpirv, vertexWords_);
    EXPECT_EQ(program->nriFragmentSpirv, fragmentWords_);
    // The program carries two identities: that of the draw's own text, and that of the rewritten
    // text under which the artifact was found.
    EXPECT_EQ(program->fragmentIdentity, ComputePicaShaderSourceIdentity(kFragment));
    EXPECT_EQ(program->nriFragmentIdentity, nriIdentity_);
    // Resolve hands out SPIR-V words; no shader module has been created at this point.
    EXPECT_FALSE(program->vertexModule);

    // Instrumentation feature 0x2 alone keeps the plain path.
    result_.requested_instrumentation_features = 0x2;
    EXPECT_EQ(programs.Resolve(result_, view_, false, reason), program);
    EXPECT_EQ(programs.SuccessfulBuilds(), 1u);

    // The descriptor schema and the uber fragment key are part of the key.
    view_.canonicalIdentity.schema_version = 4;
    EXPECT_NE(programs.Resolve(result_, view_, false, reason), nullptr);
    view_.uberFragmentSourceIdentity.secondary_hash = 9;
    EXPECT_NE(programs.Resolve(result_, view_, false, reason), nullptr);
    // Three keys exist by now: the first draw, schema version 4, and version 4 together with
    // secondary hash 9. The call with feature 0x2 added none.
    EXPECT_EQ(programs.ProgramCount(), 3u);
    EXPECT_EQ(programs.SuccessfulBuilds(), 3u);
}

TEST_F(NativePicaUberProgramsTest, ReasonsWhyNoUberProgramServesADraw) {
    struct Case {
        const char* name;
        std::function<void(NativePicaUberProgramsTest&, FakeGenerator&)> change;
        bool shippedGenerator;
        Reason expected;
    };
    // The rows share one fixture, and SetUp does not clear the instrumentation features. The
    // plain-path rows therefore come before the first row that sets 0x4, and every row after that
    // sets its own features; a plain row placed behind them would take the effect path. Rows with
    // two obstacles pin the order of the checks: generator support, then the vertex artifact, then
    // the fragment rewrite.
    const std::vector<Case> cases = {
        {"no vertex artifacts", [](auto& t, auto&) { t.vertexArtifacts_.clear(); }, false, Reason::NoVertexArtifact},
        {"vertex artifact of four words",
         [](auto& t, auto&) { t.vertexArtifacts_[0].spirv = std::span(t.vertexWords_).first(4); }, false,
         Reason::NoVertexArtifact},
        {"vertex artifact without the magic",
         [](auto& t, auto&) {
             // The change is made on a copy because SetUp points the artifact back at vertexWords_
             // but does not compile those words again, and later rows need them intact.
             t.scratch_ = t.vertexWords_;
             t.scratch_[0] = 0;
             t.vertexArtifacts_[0].spirv = t.scratch_;
         },
         false, Reason::NoVertexArtifact},
        {"vertex artifact of another source",
         [](auto& t, auto&) { t.vertexArtifacts_[0].identity = ComputePicaShaderSourceIdentity("other"); }, false,
         Reason::NoVertexArtifact},
        {"fragment that cannot be rewritten",
         [](auto& t, auto&) { t.view_.fragmentShaderSource = kFragmentWithoutUnit2; }, false,
         Reason::NoFragmentVariant},
        {"missing vertex wins over the fragment",
         [](auto& t, auto&) {
             t.vertexArtifacts_.clear();
             t.view_.fragmentShaderSource = kFragmentWithoutUnit2;
         },
         false, Reason::NoVertexArtifact},
        {"no native NRI artifact", [](auto& t, auto&) { t.nativeArtifacts_[0].nri = false; }, false,
         Reason::NoFragmentArtifact},
        // The fixture's draw carries no hook layout for its uber source: the request is invalid.
        {"effects of a draw without an uber hook layout, with the shipped generator",
         [](auto& t, auto&) { t.result_.requested_instrumentation_features = 0x4; }, true, Reason::EffectsUnsupported},
        {"effects the shipped generator cannot serve",
         [](auto& t, auto&) {
             // With a hook layout present, the refusal has to come from asking for surface
             // lighting while vertex_surface_ready is 0.
             t.UseHookedUberSource();
             t.result_.requested_instrumentation_features = 0x4;
             t.result_.effect_decisions.flags = Wexor::PicaEffectDecisionFlag::SurfaceLighting;
             t.result_.vertex_surface_ready = 0;
         },
         true, Reason::EffectsUnsupported},
        {"effects the generator refuses, before the vertex check",
         [](auto& t, auto& g) {
             // Feature 0x2 alone stays on the plain path, so in 0x3 it is the added 0x1 that
             // brings in the generator.
             t.result_.requested_instrumentation_features = 0x3;
             t.vertexArtifacts_.clear();
             g.supports = false;
         },
         false, Reason::EffectsUnsupported},
        {"uber effect program that cannot be rewritten",
         [](auto& t, auto& g) {
             t.result_.requested_instrumentation_features = 0x100;
             g.program = kFragmentWithoutUnit2;
         },
         false, Reason::NoFragmentVariant},
        {"no uber artifact",
         [](auto& t, auto&) {
             t.result_.requested_instrumentation_features = 0x100;
             // The native list still holds an entry with the very identity that is looked up. The
             // miss shows that effect programs are searched for in the uber family alone.
             t.uberArtifacts_.clear();
         },
         false, Reason::NoFragmentArtifact},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        SetUp();
        FakeGenerator generator;
        // The change runs after SetUp, which would overwrite it, and before Install, which
        // publishes the edited lists.
        testCase.change(*this, generator);
        Install();
        NativePicaUberPrograms programs =
            testCase.shippedGenerator ? NativePicaUberPrograms() : NativePicaUberPrograms(generator.Bind());
        // Starting from None means the expected reason must have been written by Resolve.
        Reason reason = Reason::None;
        EXPECT_EQ(programs.Resolve(result_, view_, true, reason), nullptr);
        EXPECT_EQ(reason, testCase.expected);
        EXPECT_EQ(programs.SuccessfulBuilds(), 0u);
        EXPECT_EQ(programs.ProgramCount(), 1u);  // the failure is kept
    }
}

// A supported draw gets the shipped builder's superset text, which the NRI rewrite accepts; the built-in
// uber pack ships empty, so the artifact lookup then misses.
TEST_F(NativePicaUberProgramsTest, ASupportedDrawGetsASupersetThatPassesTheNriRewrite) {
    UseHookedUberSource();
    uberArtifacts_.clear();
    Install();
    result_.requested_instrumentation_features = 0x4;
    // The shipped support check refuses surface lighting while this is 0, as a row of the case
    // table shows.
    result_.vertex_surface_ready = 1;
    namespace Flag = Wexor::PicaEffectDecisionFlag;
    result_.effect_decisions.flags = Flag::SurfaceLighting | Flag::FogGuide | Flag::ToonMaterial;
    std::string built;
    NativePicaUberPrograms programs({Wexor::PicaUberEffectSupports, [&](const Wexor::PicaUberEffectProgramRequest& r) {
                                         built = Wexor::BuildPicaUberEffectProgram(r);
                                         return built;
                                     }});
    Reason reason = Reason::None;
    EXPECT_EQ(programs.Resolve(result_, view_, true, reason), nullptr);
    // The artifact lookup follows the rewrite, so this reason, and not NoFragmentVariant, means
    // the generated text was accepted. The superset is counted although no program came of it.
    EXPECT_EQ(reason, Reason::NoFragmentArtifact);
    EXPECT_EQ(programs.SupersetCount(), 1u);
    ASSERT_FALSE(built.empty());
    EXPECT_NE(built.find("// WEXOR always-available effect layer"), std::string::npos);
    const std::string rewritten = NriSource(built);
    EXPECT_TRUE(wexor::test::vulkan::CompilesToValidSpirv(rewritten, ShaderStage::Fragment, "uber nri"));

    // The shipped generator answers the same.
    NativePicaUberPrograms shipped;
    EXPECT_EQ(shipped.Resolve(result_, view_, true, reason), nullptr);
    EXPECT_EQ(reason, Reason::NoFragmentArtifact);
}

TEST_F(NativePicaUberProgramsTest, StoredFailureAnswersWithoutRebuilding) {
    nativeArtifacts_.clear();
    Install();
    NativePicaUberPrograms programs;
    Reason reason = Reason::None;
    EXPECT_EQ(programs.Resolve(result_, view_, false, reason), nullptr);
    EXPECT_EQ(reason, Reason::NoFragmentArtifact);

    // The artifact the first build lacked appears; the stored answer stands.
    nativeArtifacts_ = {{nriIdentity_, true, fragmentWords_}};
    Install();
    // Cleared so that the reason checked below must come from the stored entry and not from the
    // first call.
    reason = Reason::None;
    EXPECT_EQ(programs.Resolve(result_, view_, false, reason), nullptr);
    EXPECT_EQ(reason, Reason::NoFragmentArtifact);
    EXPECT_EQ(programs.ProgramCount(), 1u);
}

TEST_F(NativePicaUberProgramsTest, UberEffectVariantsAreBuiltOncePerKeyAndFlags) {
    FakeGenerator generator;
    NativePicaUberPrograms programs(generator.Bind());
    result_.requested_instrumentation_features = 0x100;
    // The value 0x14 has bits 2 and 4 set. The program is expected to report 0x15, which is the
    // same mask with bit 0 added.
    result_.effect_decisions.outputs_present = 0x14;
    result_.vertex_surface_ready = 1;
    // A length unrelated to the source text; finding 77 in the request shows that the view's
    // layout was passed on. The fake generator does not check it.
    view_.uberFragmentHookLayout.source_length = 77;
    Reason reason = Reason::None;

    NativePicaShaderProgram* program = programs.Resolve(result_, view_, false, reason);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->uberEffects);
    EXPECT_EQ(program->fragmentOutputs, 0x15);
    EXPECT_EQ(program->nriFragmentSpirv, uberWords_);
    EXPECT_EQ(program->nriFragmentIdentity, nriIdentity_);
    ASSERT_EQ(generator.requests.size(), 1u);
    EXPECT_EQ(generator.requests[0].source, kFragment);
    EXPECT_EQ(generator.requests[0].layout.source_length, 77u);
    EXPECT_EQ(generator.requests[0].surface_lighting, 1);
    EXPECT_EQ(generator.requests[0].pbr_seams, 0);  // seams need the geometry-shader feature

    // Another draw program with the same uber key and flags reuses the variant.
    result_.vertex_identity.source_size += 1;
    EXPECT_NE(programs.Resolve(result_, view_, false, reason), nullptr);
    EXPECT_EQ(generator.builds, 1);
    EXPECT_EQ(programs.SupersetCount(), 1u);

    // With geometry shaders the seam flag joins the key: a second variant.
    result_.vertex_identity.source_size += 1;
    EXPECT_NE(programs.Resolve(result_, view_, true, reason), nullptr);
    EXPECT_EQ(generator.requests.back().pbr_seams, 1);
    EXPECT_EQ(generator.builds, 2);

    // A variant that failed is kept as failed.
    generator.program = kFragmentWithoutUnit2;
    view_.uberFragmentKey = 0x52;
    // Each attempt has a new program key, so a stored program failure cannot answer the second
    // one. Builds rise from 2 to 3 on the first attempt and stay there, which shows that the
    // failed superset is itself stored.
    for (int attempt = 0; attempt < 2; ++attempt) {
        result_.vertex_identity.source_size += 1;
        EXPECT_EQ(programs.Resolve(result_, view_, false, reason), nullptr);
        EXPECT_EQ(reason, Reason::NoFragmentVariant);
    }
    EXPECT_EQ(generator.builds, 3);
}

TEST_F(NativePicaUberProgramsTest, ZeroEffectiveIdentityFieldIsRefused) {
    using Identity = RendererDuomar::PicaShaderSourceIdentity;
    // Six rows clear one field each, three per identity, so a check that skipped a field would be
    // noticed. The last row clears a whole identity.
    const std::vector<std::function<void(Wexor::PicaShaderPipelineResult&)>> zeroes = {
        [](auto& r) { r.vertex_identity.source_id = 0; },        [](auto& r) { r.vertex_identity.secondary_hash = 0; },
        [](auto& r) { r.vertex_identity.source_size = 0; },      [](auto& r) { r.fragment_identity.source_id = 0; },
        [](auto& r) { r.fragment_identity.secondary_hash = 0; }, [](auto& r) { r.fragment_identity.source_size = 0; },
        [](auto& r) { r.fragment_identity = Identity{}; },
    };
    NativePicaUberPrograms programs;
    for (std::size_t index = 0; index < zeroes.size(); ++index) {
        SCOPED_TRACE(index);
        // Each row starts from a fresh copy, so exactly the fields it names are zero.
        Wexor::PicaShaderPipelineResult result = result_;
        zeroes[index](result);
        Reason reason = Reason::None;
        EXPECT_THROW(programs.Resolve(result, view_, false, reason), std::invalid_argument);
    }
    // One store served every row, so a count of zero means none of the refused calls left an entry
    // behind.
    EXPECT_EQ(programs.ProgramCount(), 0u);
}

// Runs as its own CTest entry with KESTROWE_UBER_DIAGNOSTICS=1, which the resolution reads once per process.
TEST(NativePicaUberDiagnosticsTest, UnavailableLineNamesReasonFeaturesAndSources) {
    const char* diagnostics = std::getenv("KESTROWE_UBER_DIAGNOSTICS");
    if (diagnostics == nullptr || std::string_view(diagnostics) != "1") {
        GTEST_SKIP() << "runs in its own entry with KESTROWE_UBER_DIAGNOSTICS=1";
    }
    Wexor::PicaShaderPipelineResult result;
    result.vertex_source = kVertex;
    result.fragment_source = "instrumented fragment";
    result.vertex_identity = ComputePicaShaderSourceIdentity(kVertex);
    result.fragment_identity = ComputePicaShaderSourceIdentity(result.fragment_source);
    // Combines 0x100 and 0x4; the line prints the mask as eight hexadecimal digits, 00000104.
    result.requested_instrumentation_features = 0x104;
    result.effect_decisions.flags = 0x21;
    RendererDuomar::PicaDrawView view;
    // The view's text differs from the result's, which tells the two apart in the line: the
    // fragment identity is that of this text, while bytes=21 is the length of "instrumented
    // fragment".
    view.fragmentShaderSource = kFragment;
    NativePicaUberPrograms programs;
    NativePicaUberUnavailable reason = NativePicaUberUnavailable::None;

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(programs.Resolve(result, view, false, reason), nullptr);
    EXPECT_EQ(programs.Resolve(result, view, false, reason), nullptr);  // the stored answer prints nothing
    const std::string printed = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(printed, "KESTROWE_UBER_UNAVAILABLE reason=5 features=00000104 bits=00000021 vertex=" +
                           std::to_string(ComputePicaShaderSourceIdentity(kVertex).source_id) + " fragment=" +
                           std::to_string(ComputePicaShaderSourceIdentity(kFragment).source_id) + " bytes=21\n");
}

}  // namespace
}  // namespace Frelk
