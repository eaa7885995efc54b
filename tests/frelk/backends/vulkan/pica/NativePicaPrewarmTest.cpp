// The native PICA pipeline prewarm on lavapipe (validation on, any message fails). A first backend run
// records draws in the pipeline inventory and writes the AOT shader pack of their shaders; a second run
// over that manifest and pack prewarms: matching entries make their pipelines in the same tables a real
// draw uses, others are ignored or skipped, a profile is prewarmed once, and the shutdown report carries
// the figures. Also the strict AOT shader mode, in its own CTest entry.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frelk/wexor/shaders/PicaAotShaderPack.h"
#include "frelk/wexor/shaders/PicaAotShaderStage.h"
#include "frelk/wexor/shaders/PicaShaderInventories.h"
#include "runtime/pica/shaders/PicaNriFragmentShaderVariant.h"
#include "tests/frelk/vulkan/support/LavapipeEnvironment.h"
#include "tests/frelk/vulkan/support/LogCapture.h"
#include "tests/frelk/vulkan/support/NativePicaFixtureShaders.h"
#include "tests/frelk/vulkan/support/NativePicaFrameHarness.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"
#include "tests/support/Isolated.h"

namespace wexor::test::vulkan {
namespace {

namespace fs = std::filesystem;
using Probe = Frelk::VulkanBackendProbe;
using Acquisition = Frelk::NativePicaPipelineAcquisition;
using Frelk::NativePicaProgramPreparation;
using Frelk::NativePicaShaderProgram;
using Frelk::Wexor::PicaAotShaderStage;
using Frelk::Wexor::PicaShaderDomain;

constexpr const char* kVertex = kNativePicaFixtureVertex;
// Drawn on the plain Vulkan path only.
constexpr const char* kPlainFragment =
    "#version 450\nlayout(location = 0) out vec4 pica_color;\nvoid main() { pica_color = vec4(1.0); }\n";
// Its NRI variant can be built, and its Vulkan form fits the renderer's PICA layout.
constexpr const char* kNriFragment =
    "#version 450\n"
    "layout(location = 0) in vec2 uv;\n"
    "layout(set=0,binding=1) uniform sampler2D pica_texture0;\n"
    "layout(set=0,binding=2) uniform sampler2D pica_texture1;\n"
    "layout(set=0,binding=3) uniform sampler2D pica_texture2;\n"
    "layout(location = 0) out vec4 pica_color;\n"
    "void main() { pica_color = texture(pica_texture0, uv) + texture(pica_texture1, uv) +\n"
    "    texture(pica_texture2, uv); }\n";
// A vertex program the pack does not hold.
constexpr const char* kMissingVertex =
    "#version 450\nlayout(location = 0) out vec2 uv;\nvoid main() { uv = vec2(1.0); gl_Position = vec4(1.0); }\n";
constexpr std::uint32_t kSchema = 3;  // the descriptor schema of a default draw view

class NativePicaPrewarmTest : public NativePicaFrameTest {
protected:
    void SetUp() override {
        NativePicaFrameTest::SetUp();
        const std::string stem = std::string(testing::TempDir()) + "pica_prewarm_" + std::to_string(::getpid());
        manifest_ = stem + ".json";
        pack_ = stem + ".wxps";
    }
    void TearDown() override {
        NativePicaFrameTest::TearDown();
        fs::remove(manifest_);
        fs::remove(pack_);
    }

    NativePicaShaderProgram Program(Backend& vulkan, const char* vertex, const char* fragment, bool nri) {
        NativePicaShaderProgram program;
        auto preparation = std::make_shared<NativePicaProgramPreparation>();
        preparation->vertexSource = vertex;
        preparation->fragmentSource = fragment;
        preparation->label = "pica_prewarm";
        preparation->wantsVertexSpirv = true;
        preparation->wantsNriFragment = nri;
        program.preparation = std::move(preparation);
        program.vertexIdentity = Frelk::Wexor::IdentifyPicaAotShaderSource(vertex);
        program.fragmentIdentity = Frelk::Wexor::IdentifyPicaAotShaderSource(fragment);
        vulkan.PrepareNativePicaProgram(*program.preparation);
        EXPECT_TRUE(vulkan.AdoptNativePicaProgram(program, false));
        EXPECT_EQ(program.nriFragmentReady, nri);
        return program;
    }

    Frelk::RendererDuomar::PicaDrawView View(const char* fragment, std::uint64_t fragmentKey) {
        Frelk::RendererDuomar::PicaDrawView view;
        view.fragmentShaderSource = fragment;
        view.vertexShaderKey = 11;
        view.fragmentShaderKey = fragmentKey;
        view.canonicalIdentity.pipeline = 500 + fragmentKey;
        view.topology = 0;
        view.colorWriteMask = 0xf;
        view.depthTestEnabled = true;
        view.depthWriteEnabled = true;
        view.vertexBindings = std::span(&binding_, 1);
        view.vertexAttributes = std::span(&attribute_, 1);
        return view;
    }

    static void Draw(Backend& vulkan, const Frelk::RendererDuomar::PicaDrawView& view, NativePicaShaderProgram& program,
                     bool recorded) {
        vulkan.GetOrCreateNativePicaPipeline(view, program, false, PicaShaderDomain::Canonical, 0, 0, recorded, false,
                                             false, Acquisition::Synchronous, nullptr);
    }

    // The first run: four recorded draws (plain, plain with the guides attached, NRI, and one whose vertex
    // program the pack will not hold) and the pack of the shaders of the first three.
    void RecordFirstRun() {
        // The inventory as a run switches it on; it writes the manifest at shutdown.
        Environment().Set("WEXOR_PICA_PIPELINE_INVENTORY", manifest_.string());
        Backend& vulkan = Start();
        Environment().Set("WEXOR_PICA_PIPELINE_INVENTORY", std::nullopt);
        Probe::SetNativeSampleCount(vulkan, 1);
        std::string error;
        ASSERT_TRUE(Probe::PipelineInventory(vulkan).Enabled());
        NativePicaShaderProgram plain = Program(vulkan, kVertex, kPlainFragment, false);
        NativePicaShaderProgram nri = Program(vulkan, kVertex, kNriFragment, true);
        NativePicaShaderProgram missing = Program(vulkan, kVertex, kPlainFragment, false);
        missing.vertexIdentity = Frelk::Wexor::IdentifyPicaAotShaderSource(kMissingVertex);
        Draw(vulkan, View(kPlainFragment, 1), plain, true);
        Draw(vulkan, View(kNriFragment, 2), nri, true);
        Draw(vulkan, View(kPlainFragment, 3), missing, true);
        Probe::SetAttachmentRequirements(vulkan, 0x3f);
        Draw(vulkan, View(kPlainFragment, 4), plain, true);
        Probe::SetAttachmentRequirements(vulkan, 0);

        const auto variant = Frelk::RendererDuomar::BuildPicaNriFragmentShaderVariant(
            kNriFragment, Frelk::RendererDuomar::kPicaNriDrawExtensions);
        ASSERT_TRUE(variant.success) << variant.error;
        std::vector<Frelk::Wexor::PicaAotShaderBinary> binaries;
        const auto add = [&](PicaAotShaderStage stage, const std::string& source, bool vertex) {
            binaries.push_back({stage, Frelk::Wexor::IdentifyPicaAotShaderSource(source),
                                vulkan.ResolveNativePicaShaderSpirv(source, stage, vertex, "pica_prewarm")});
        };
        add(PicaAotShaderStage::Vertex, kVertex, true);
        add(PicaAotShaderStage::Fragment, kPlainFragment, false);
        add(PicaAotShaderStage::Fragment, kNriFragment, false);
        add(PicaAotShaderStage::NriFragment, variant.source, false);
        ASSERT_TRUE(Frelk::Wexor::WritePicaAotShaderPack(pack_, kSchema, binaries, &error)) << error;
        plain = {};
        nri = {};
        missing = {};
        Finish();
        Frelk::Wexor::PicaGraphicsPipelineManifest manifest;
        ASSERT_TRUE(manifest.Load(manifest_, &error)) << error;
        ASSERT_EQ(manifest.EntryCount(), 4u);
    }

    // A second backend over the first run's manifest and pack.
    Backend& StartPrewarming() {
        Environment().Set("WEXOR_PICA_PIPELINE_PREWARM", "1");
        Environment().Set("WEXOR_PICA_PIPELINE_MANIFEST", manifest_.string());
        Environment().Set("WEXOR_PICA_AOT_SHADER_PACK", pack_.string());
        Backend& vulkan = Start();
        Probe::SetNativeSampleCount(vulkan, 1);
        return vulkan;
    }

    static void ExpectCounts(const Backend& vulkan, std::uint64_t created, std::uint64_t reused, std::uint64_t skipped,
                             std::size_t profiles) {
        const Frelk::NativePicaPrewarmCounts counts = Probe::PrewarmCounts(vulkan);
        EXPECT_EQ(counts.created, created);
        EXPECT_EQ(counts.reused, reused);
        EXPECT_EQ(counts.skipped, skipped);
        EXPECT_EQ(counts.profiles, profiles);
    }

    fs::path manifest_;
    fs::path pack_;
    std::array<std::uint8_t, 48> vertices_{};
    Frelk::RendererDuomar::PicaVertexBindingView binding_{0, 16, false, std::span(vertices_)};
    Frelk::RendererDuomar::PicaVertexAttributeView attribute_{0, 0, 3, 4, 0};
};

TEST_F(NativePicaPrewarmTest, MatchingEntriesLandInTheTablesOfRealDrawsOncePerProfile) {
    ASSERT_NO_FATAL_FAILURE(RecordFirstRun());
    Backend& vulkan = StartPrewarming();
    Frelk::Wexor::NriPicaPipelineBridge& bridge = Probe::PipelineBridge(vulkan);
    ASSERT_TRUE(bridge.Available());

    // A real draw of the plain entry before the prewarm: the prewarm finds its pipeline.
    NativePicaShaderProgram drawn = Program(vulkan, kVertex, kPlainFragment, false);
    Draw(vulkan, View(kPlainFragment, 1), drawn, false);
    ASSERT_EQ(Probe::NativePicaPipelineCount(vulkan), 1u);

    Probe::PrewarmNativePicaPipelines(vulkan);
    // Plain reused; NRI created (an owned pipeline); the one without its vertex program skipped; the
    // guided entry ignored under this attachment set.
    ExpectCounts(vulkan, 1, 1, 1, 1);
    EXPECT_EQ(Probe::NativePicaPipelineCount(vulkan), 2u);
    EXPECT_EQ(Probe::NativePicaPrograms(vulkan).Count(PicaShaderDomain::Canonical), 2u);
    EXPECT_EQ(bridge.OwnedPipelineCount(), 1u);
    const NativePicaShaderProgram* nri = Probe::NativePicaPrograms(vulkan).Find(
        PicaShaderDomain::Canonical, {Frelk::Wexor::IdentifyPicaAotShaderSource(kVertex),
                                      Frelk::Wexor::IdentifyPicaAotShaderSource(kNriFragment),
                                      kSchema,
                                      1,
                                      {}});
    ASSERT_NE(nri, nullptr);
    EXPECT_TRUE(nri->nriFragmentReady);
    EXPECT_TRUE(nri->vertexModule);

    // The same profile again changes nothing.
    Probe::PrewarmNativePicaPipelines(vulkan);
    ExpectCounts(vulkan, 1, 1, 1, 1);

    // Another attachment set is another profile: only the guided entry matches it, and its program is the
    // plain one the prewarm made before.
    Probe::SetAttachmentRequirements(vulkan, 0x3f);
    Probe::PrewarmNativePicaPipelines(vulkan);
    ExpectCounts(vulkan, 2, 1, 1, 2);
    EXPECT_EQ(Probe::NativePicaPrograms(vulkan).Count(PicaShaderDomain::Canonical), 2u);
    Probe::SetAttachmentRequirements(vulkan, 0);
    Probe::PrewarmNativePicaPipelines(vulkan);
    ExpectCounts(vulkan, 2, 1, 1, 2);
    drawn = {};

    StderrCapture stderrCapture;
    LogCapture log;
    Finish();
    EXPECT_THAT(log.Lines(), testing::Contains("info Native PICA pipeline prewarm: 2 created, 1 reused, 1 skipped"));
    EXPECT_THAT(stderrCapture.Lines("WEXOR_PICA_PIPELINE_PREWARM "),
                testing::ElementsAre("WEXOR_PICA_PIPELINE_PREWARM created=2 reused=1 skipped=1 profiles=2"));
}

// Another sample count is another profile too, under which no recorded entry matches.
TEST_F(NativePicaPrewarmTest, EntriesOfAnotherSampleCountAreIgnored) {
    ASSERT_NO_FATAL_FAILURE(RecordFirstRun());
    Backend& vulkan = StartPrewarming();
    if ((Probe::MsaaSampleCounts(vulkan) & VK_SAMPLE_COUNT_4_BIT) == 0) {
        GTEST_SKIP() << "the device has no 4-sample targets";
    }
    Probe::SetNativeSampleCount(vulkan, 4);
    Probe::PrewarmNativePicaPipelines(vulkan);
    ExpectCounts(vulkan, 0, 0, 0, 1);
    EXPECT_EQ(Probe::NativePicaPipelineCount(vulkan), 0u);
    Probe::SetNativeSampleCount(vulkan, 1);
    Finish();
}

// Without the bridge the NRI entry gets a program without its NRI fragment and, through it, the
// renderer's own pipeline.
TEST_F(NativePicaPrewarmTest, AnNriEntryWithoutTheBridgeGetsAVulkanPipeline) {
    ASSERT_NO_FATAL_FAILURE(RecordFirstRun());
    Environment().Set("WEXOR_GRAPHICS_NRI_PICA_PIPELINES", "0");
    Backend& vulkan = StartPrewarming();
    ASSERT_FALSE(Probe::PipelineBridge(vulkan).Available());
    Probe::PrewarmNativePicaPipelines(vulkan);
    ExpectCounts(vulkan, 2, 0, 1, 1);
    const NativePicaShaderProgram* program = Probe::NativePicaPrograms(vulkan).Find(
        PicaShaderDomain::Canonical, {Frelk::Wexor::IdentifyPicaAotShaderSource(kVertex),
                                      Frelk::Wexor::IdentifyPicaAotShaderSource(kNriFragment),
                                      kSchema,
                                      0,
                                      {}});
    ASSERT_NE(program, nullptr);
    EXPECT_FALSE(program->nriFragmentReady);
    EXPECT_TRUE(program->nriFragmentSpirv.empty());
    for (const auto& [identity, record] : Probe::NativePicaPipelines(vulkan)) {
        EXPECT_NE(record.pipeline, VK_NULL_HANDLE);
        EXPECT_FALSE(record.nriRequested);
    }
    Finish();
}

// A program found in the tables under the entry's module identity but made from other sources is not
// used: the entry counts as skipped and nothing is made.
TEST_F(NativePicaPrewarmTest, AProgramThatDoesNotServeTheEntryIsSkipped) {
    ASSERT_NO_FATAL_FAILURE(RecordFirstRun());
    Backend& vulkan = StartPrewarming();
    const Frelk::NativePicaProgramTables::ModuleIdentity plain{
        Frelk::Wexor::IdentifyPicaAotShaderSource(kVertex),
        Frelk::Wexor::IdentifyPicaAotShaderSource(kPlainFragment),
        kSchema,
        0,
        {}};
    NativePicaShaderProgram other;
    other.vertexIdentity = Frelk::Wexor::IdentifyPicaAotShaderSource(kMissingVertex);
    other.fragmentIdentity = plain.fragment;
    Probe::NativePicaPrograms(vulkan).Insert(PicaShaderDomain::Canonical, plain, std::move(other));
    Probe::PrewarmNativePicaPipelines(vulkan);
    ExpectCounts(vulkan, 1, 0, 2, 1);
    EXPECT_EQ(Probe::NativePicaPipelineCount(vulkan), 1u);
    Finish();
}

// In strict AOT shader mode a shader the pack does not hold fails its program: the NRI fragment's miss
// is thrown at adoption instead of leaving the program for the Vulkan path.
TEST_F(NativePicaPrewarmTest, StrictModeThrowsTheMissOfAnNriFragmentAtAdoption) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_pica_strict_aot");
    std::string error;
    {
        // Only the vertex program is in the pack.
        Backend& vulkan = Start();
        const std::vector<Frelk::Wexor::PicaAotShaderBinary> binaries = {
            {PicaAotShaderStage::Vertex, Frelk::Wexor::IdentifyPicaAotShaderSource(kVertex),
             vulkan.ResolveNativePicaShaderSpirv(kVertex, PicaAotShaderStage::Vertex, true, "pica_strict")}};
        ASSERT_TRUE(Frelk::Wexor::WritePicaAotShaderPack(pack_, kSchema, binaries, &error)) << error;
        Finish();
    }
    Environment().Set("WEXOR_PICA_AOT_SHADER_PACK", pack_.string());
    Environment().Set("WEXOR_PICA_AOT_SHADER_STRICT", "1");
    Backend& vulkan = Start();
    NativePicaShaderProgram program;
    program.preparation = std::make_shared<NativePicaProgramPreparation>();
    program.preparation->vertexSource = kVertex;
    program.preparation->fragmentSource = kNriFragment;
    program.preparation->label = "pica_strict";
    program.preparation->wantsVertexSpirv = true;
    program.preparation->wantsNriFragment = true;
    vulkan.PrepareNativePicaProgram(*program.preparation);
    EXPECT_EQ(program.preparation->vertexSource, kVertex) << "the vertex program came from the pack";
    ASSERT_THAT(program.preparation->error, testing::StartsWith("native PICA AOT shader pack has no nri_fragment"));
    const std::string expected = program.preparation->error;
    try {
        vulkan.AdoptNativePicaProgram(program, false);
        ADD_FAILURE() << "adopted";
    } catch (const std::runtime_error& thrown) {
        EXPECT_EQ(thrown.what(), expected);
    }
    EXPECT_FALSE(program.nriFragmentReady);
    Finish();
}

}  // namespace
}  // namespace wexor::test::vulkan
