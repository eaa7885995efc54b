/*
 * Checks how a shader source becomes SPIR-V: built-in fragment artifacts are tried first, then the
 * AOT pack, and last the compiler behind the SPIR-V disk cache. The fixture clears the environment
 * switches; a test then writes its pack or manifest into a temporary directory, sets the switches
 * it needs and calls Configure, so switches must be set before that call. Modules that were stored
 * beforehand are compared word for word, while modules compiled on demand are only validated.
 * Counters, captured stderr and captured log lines show which path gave the answer. The last test
 * runs without the fixture and takes its switches from the process environment.
 */
#include "frelk/backends/vulkan/shaders/NativePicaShaderResolution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <stdexcept>

#include "frelk/wexor/shaders/PicaBuiltInArtifacts.h"
#include "tests/frelk/vulkan/support/LavapipeEnvironment.h"
#include "tests/frelk/vulkan/support/LogCapture.h"
#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/vuri/support/TempDir.h"

namespace Frelk {
namespace {

using Wexor::PicaAotShaderStage;
using wexor::test::vulkan::ShaderStage;

// The two fragment sources differ only in the constant, 1.0 against 0.5, so both have the same
// byte count. The bytes field of a miss line cannot tell them apart; the source id has to.
constexpr const char* kFragmentA =
    "#version 450\nlayout(location = 0) out vec4 color;\nvoid main() { color = vec4(1.0); }\n";
constexpr const char* kFragmentB =
    "#version 450\nlayout(location = 0) out vec4 color;\nvoid main() { color = vec4(0.5); }\n";
constexpr const char* kVertex = "#version 450\nvoid main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }\n";

// SetUp clears these, so that a switch set in the developer's shell cannot change what Configure
// does in a fixture test. A new switch read by Configure belongs in this list too.
const char* const kSwitches[] = {"WEXOR_PICA_AOT_SHADER_PACK",  "WEXOR_PICA_AOT_SHADER_STRICT",
                                 "WEXOR_PICA_PIPELINE_PREWARM", "WEXOR_PICA_EFFECTIVE_SHADER_INVENTORY",
                                 "WEXOR_PICA_VARIANT_REQUESTS", "WEXOR_PICA_PIPELINE_INVENTORY",
                                 "WEXOR_PICA_PIPELINE_MANIFEST"};

std::vector<std::uint32_t> Compiled(const char* source, ShaderStage stage) {
    const auto compilation = wexor::test::vulkan::CompileGlsl(source, stage, "fixture");
    // EXPECT rather than ASSERT, because the ASSERT macros need a function that returns void.
    // After a failed compilation the test is marked as failed, but the caller still receives the
    // words and runs on.
    EXPECT_TRUE(compilation.ok) << compilation.log;
    return compilation.words;
}

void ExpectValid(const std::vector<std::uint32_t>& words) {
    std::string log;
    EXPECT_TRUE(wexor::test::vulkan::ValidateSpirv(words, wexor::test::vulkan::TargetEnvironment::Vulkan1_1, log))
        << log;
}

// Builds the whole stderr line with its newline, so that a test can join several and compare the
// captured text exactly, which also catches extra, absent or misordered lines. The id is printed
// in decimal here, while the log warning and the strict error use FormatPicaAotShaderId.
std::string MissLine(const char* stage, std::string_view source) {
    return "KESTROWE_FRAGMENT_ARTIFACT_MISS stage=" + std::string(stage) +
           " source=" + std::to_string(Wexor::IdentifyPicaAotShaderSource(source).source_id) +
           " bytes=" + std::to_string(source.size()) + "\n";
}

// Counts lines, not occurrences: a line that holds the text twice adds one. Comparing the result
// with 1 rejects a repeated message as well as an absent one.
std::size_t CountContaining(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != line.npos; }));
}

class NativePicaShaderResolutionTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kSwitches) {
            environment_.Set(name, std::nullopt);
        }
    }
    // The families are set through a free function and so outlive the fixture object. Without this
    // reset the artifacts of one test could answer the look-ups of the next.
    void TearDown() override { Wexor::SetPicaBuiltInFragmentFamiliesForTesting({}); }

    // A pipeline manifest of one canonical pipeline of the given descriptor schema.
    std::string WriteManifest(std::uint32_t schema) {
        // The schema is part of the file name, so schemas 3 and 4 give pipelines-3.json and
        // pipelines-4.json side by side, while a second call with the same schema writes to the
        // same path.
        const std::string path = (dir_.Path() / ("pipelines-" + std::to_string(schema) + ".json")).string();
        Wexor::PicaGraphicsPipelineManifestEntry entry;
        entry.descriptor_schema_version = schema;
        entry.vertex_shader_key = 1;
        entry.fragment_shader_key = 2;
        entry.vertex_source = Wexor::IdentifyPicaAotShaderSource(kVertex);
        entry.fragment_source = Wexor::IdentifyPicaAotShaderSource(kFragmentA);
        entry.vertex_bindings = {{0, 16, false}};
        entry.vertex_attributes = {{0, 0, 3, 4, 0}};
        const Wexor::PicaGraphicsPipelineManifestEntry entries[] = {entry};
        std::string error;
        EXPECT_TRUE(Wexor::WritePicaGraphicsPipelineManifest(path, schema, entries, &error)) << error;
        return path;
    }

    // A pack holding fragment A as a fragment shader and fragment B as an NRI fragment shader.
    std::string WritePack() {
        const std::string path = (dir_.Path() / "title.wxps").string();
        // Each source is stored under one stage only. Fragment B asked for as a plain fragment
        // shader therefore misses although its words are in the pack, which is how the tests get a
        // miss from a loaded pack.
        const Wexor::PicaAotShaderBinary binaries[] = {
            {PicaAotShaderStage::Fragment, Wexor::IdentifyPicaAotShaderSource(kFragmentA), fragmentA_},
            {PicaAotShaderStage::NriFragment, Wexor::IdentifyPicaAotShaderSource(kFragmentB), fragmentB_},
        };
        std::string error;
        EXPECT_TRUE(Wexor::WritePicaAotShaderPack(path, 3, binaries, &error)) << error;
        return path;
    }

    // Members are destroyed in reverse order, so resolution_ goes first, while the directory with
    // its pack and cache still exists. Keep it declared after dir_.
    wexor::test::vulkan::ScopedEnvironment environment_;
    vuri_test::TempDir dir_;
    // Compiled while the fixture is constructed, before SetUp runs. The same words go into packs
    // and artifact lists and are the expected answers, so an equal result proves that the stored
    // module was returned.
    std::vector<std::uint32_t> fragmentA_ = Compiled(kFragmentA, ShaderStage::Fragment);
    std::vector<std::uint32_t> fragmentB_ = Compiled(kFragmentB, ShaderStage::Fragment);
    NativePicaShaderResolution resolution_;
};

TEST_F(NativePicaShaderResolutionTest, BuiltInFragmentArtifactsComeFirstAndOnlyForFragmentStages) {
    const std::vector<std::uint32_t> vertexDecoy = fragmentA_;  // never a vertex shader's answer
    // The second entry pairs the vertex source's identity with fragment A's words. If a vertex
    // stage were looked up here, Resolve would return those words instead of compiling the vertex
    // shader.
    const RendererDuomar::PicaFragmentArtifact native[] = {
        {Wexor::IdentifyPicaAotShaderSource(kFragmentA), false, fragmentA_},
        {Wexor::IdentifyPicaAotShaderSource(kVertex), false, vertexDecoy},
        {Wexor::IdentifyPicaAotShaderSource(""), false, fragmentA_},
    };
    Wexor::PicaBuiltInFragmentFamilies families;
    families.native = native;
    Wexor::SetPicaBuiltInFragmentFamiliesForTesting(families);
    resolution_.Configure({}, {});

    // Both calls must stay silent: the fragment is found, and a vertex stage has no fragment
    // artifact to miss.
    testing::internal::CaptureStderr();
    EXPECT_EQ(resolution_.Resolve(kFragmentA, PicaAotShaderStage::Fragment, false, "a"), fragmentA_);
    const std::vector<std::uint32_t> vertex = resolution_.Resolve(kVertex, PicaAotShaderStage::Vertex, true, "v");
    const std::string quiet = testing::internal::GetCapturedStderr();
    EXPECT_EQ(quiet, "");
    EXPECT_NE(vertex, vertexDecoy);
    ExpectValid(vertex);

    // The NRI flag is part of the match: the same text as an NRI fragment shader misses and compiles.
    testing::internal::CaptureStderr();
    const std::vector<std::uint32_t> nri = resolution_.Resolve(kFragmentA, PicaAotShaderStage::NriFragment, false, "n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), MissLine("nri_fragment", kFragmentA));
    ExpectValid(nri);

    EXPECT_TRUE(Wexor::FindPicaBuiltInFragmentSpirv(Wexor::IdentifyPicaAotShaderSource(""), false).empty());
    // The one hit is fragment A. The vertex shader and the NRI variant make the two compilations,
    // and neither counts as an AOT miss because no pack was configured.
    const NativePicaResolutionCounts counts = resolution_.Counts();
    EXPECT_EQ(counts.builtInFragmentHits, 1u);
    EXPECT_EQ(counts.aotHits + counts.aotMisses, 0u);
    EXPECT_EQ(resolution_.CacheStatistics().compiled, 2u);
}

TEST_F(NativePicaShaderResolutionTest, AotPackHitsAndMissesAreCountedAndEachDistinctMissWarnedOnce) {
    environment_.Set("WEXOR_PICA_AOT_SHADER_PACK", WritePack());
    wexor::test::vulkan::LogCapture log;
    resolution_.Configure({}, {});
    ASSERT_TRUE(resolution_.AotPack().Loaded());

    testing::internal::CaptureStderr();
    EXPECT_EQ(resolution_.Resolve(kFragmentA, PicaAotShaderStage::Fragment, false, "a"), fragmentA_);
    // Fragment B is resolved twice to separate the plain counters from the unique ones: two
    // misses, but one distinct source and stage.
    const std::vector<std::uint32_t> first = resolution_.Resolve(kFragmentB, PicaAotShaderStage::Fragment, false, "b");
    const std::vector<std::uint32_t> second = resolution_.Resolve(kFragmentB, PicaAotShaderStage::Fragment, false, "b");
    const std::string misses = testing::internal::GetCapturedStderr();
    // These lines report misses of the built-in artifacts, which come before the pack. Fragment A
    // therefore prints one although the pack then answers it, and fragment B prints one per call,
    // unlike the log warning below.
    EXPECT_EQ(misses,
              MissLine("fragment", kFragmentA) + MissLine("fragment", kFragmentB) + MissLine("fragment", kFragmentB));
    ExpectValid(first);
    EXPECT_EQ(first, second);

    const NativePicaResolutionCounts counts = resolution_.Counts();
    EXPECT_EQ(counts.aotHits, 1u);
    EXPECT_EQ(counts.aotMisses, 2u);
    EXPECT_EQ(counts.uniqueHits, 1u);
    EXPECT_EQ(counts.uniqueMisses, 1u);
    const std::string warning = "warning Native PICA AOT shader miss: stage=fragment, source=" +
                                Wexor::FormatPicaAotShaderId(Wexor::IdentifyPicaAotShaderSource(kFragmentB).source_id) +
                                ", name=b";
    EXPECT_EQ(CountContaining(log.Lines(), warning), 1u);
    // Configured without a cache directory, the SPIR-V cache keeps nothing on disk: both misses compiled.
    EXPECT_EQ(resolution_.CacheStatistics().compiled, 2u);

    // The pass compiler's title source answers NRI fragment shaders of the pack, for the fragment stage only.
    EXPECT_FALSE(resolution_.PassShaderSource(kFragmentB, Renderer::SpirvStage::Fragment).empty());
    // Neither of the two refused requests is counted. Only the accepted one for fragment B moves
    // the counters, taking hits and unique hits from 1 to 2 while misses stay at 2.
    EXPECT_TRUE(resolution_.PassShaderSource(kFragmentB, Renderer::SpirvStage::Vertex).empty());
    EXPECT_TRUE(resolution_.PassShaderSource(kFragmentA, Renderer::SpirvStage::Fragment).empty());
    EXPECT_EQ(resolution_.Counts().aotHits, 2u);
    EXPECT_EQ(resolution_.Counts().uniqueHits, 2u);
    EXPECT_EQ(resolution_.Counts().aotMisses, 2u);

    testing::internal::CaptureStderr();
    resolution_.Finish({});
    // The second call must print nothing more; the find and rfind comparisons below check that
    // each report line occurs once.
    resolution_.Finish({});
    const std::string report = testing::internal::GetCapturedStderr();
    // The lines are searched for as one string, so they must also be adjacent and in this order.
    EXPECT_NE(report.find("WEXOR_PICA_AOT_SHADER_RESOLUTION hits=2 misses=2 strict=0 entries=2 unique_hits=2 "
                          "unique_misses=1\n"
                          "KESTROWE_NATIVE_FRAGMENT_ARTIFACTS hits=0 modules=0\n"
                          "KESTROWE_NATIVE_VERTEX_ARTIFACTS hits=0\n"
                          "KESTROWE_NATIVE_PROGRAM_OWNERS canonical=0 instrumented=0 uber=0\n"),
              std::string::npos)
        << report;
    // The two requests are the two resolutions of fragment B. Pack hits return before the SPIR-V
    // cache is asked.
    EXPECT_NE(report.find("KESTROWE_SPIRV_CACHE requests=2 hits=0 misses=2 rejected=0 compiled=2 compile_failed=0 "),
              std::string::npos)
        << report;
    EXPECT_EQ(report.find("WEXOR_PICA_AOT_SHADER_RESOLUTION"), report.rfind("WEXOR_PICA_AOT_SHADER_RESOLUTION"));
    EXPECT_EQ(report.find("KESTROWE_SPIRV_CACHE"), report.rfind("KESTROWE_SPIRV_CACHE"));
}

// The backend's own SPIR-V cache keys its entries by the compiler contract: the next start reads what
// this one compiled. Without a directory the start warns that nothing is reused.
TEST_F(NativePicaShaderResolutionTest, TheNextConfigurationReadsWhatThisOneCompiled) {
    const std::filesystem::path cache = dir_.Path() / "cache";
    wexor::test::vulkan::LogCapture log;
    resolution_.Configure(cache, {});
    EXPECT_TRUE(log.LinesContaining("SPIR-V disk reuse disabled").empty());
    testing::internal::CaptureStderr();
    const std::vector<std::uint32_t> compiled = resolution_.Resolve(kVertex, PicaAotShaderStage::Vertex, true, "v");
    EXPECT_EQ(resolution_.CacheStatistics().writes, 1u);
    ExpectValid(compiled);

    // Configuring again starts the statistics from zero, so the single hit and the zero sum below
    // describe only the second run. The hit has to come from disk.
    resolution_.Configure(cache, {});
    EXPECT_EQ(resolution_.Resolve(kVertex, PicaAotShaderStage::Vertex, true, "v"), compiled);
    // Ends the capture begun above; the text itself is not checked here.
    testing::internal::GetCapturedStderr();
    const Renderer::SpirvCacheStats stats = resolution_.CacheStatistics();
    EXPECT_EQ(stats.hits, 1u);
    EXPECT_EQ(stats.misses + stats.compiled, 0u);
    // One entry in the directory means that the write left no temporary file beside the module and
    // that the second run added nothing.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(cache / "spirv-v2"), {}), 1);

    resolution_.Configure({}, {});
    EXPECT_EQ(
        log.LinesContaining("SPIR-V disk reuse disabled: cache directory or compiler identity unavailable").size(), 1u);
}

TEST_F(NativePicaShaderResolutionTest, StrictModeThrowsAfterTheMissWasCountedAndLogged) {
    environment_.Set("WEXOR_PICA_AOT_SHADER_PACK", WritePack());
    environment_.Set("WEXOR_PICA_AOT_SHADER_STRICT", "1");
    wexor::test::vulkan::LogCapture log;
    resolution_.Configure({}, {});
    ASSERT_TRUE(resolution_.Strict());
    // The pack holds fragment modules only, so any vertex request is a miss.
    const std::string expected = "native PICA AOT shader pack has no vertex module for " +
                                 Wexor::FormatPicaAotShaderId(Wexor::IdentifyPicaAotShaderSource(kVertex).source_id);
    try {
        resolution_.Resolve(kVertex, PicaAotShaderStage::Vertex, true, "v");
        // ADD_FAILURE records the failure without leaving the test, so the counters after the
        // catch block are checked in either case.
        ADD_FAILURE() << "a strict miss resolved";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), expected);
    }
    EXPECT_EQ(resolution_.Counts().aotMisses, 1u);
    EXPECT_EQ(resolution_.Counts().uniqueMisses, 1u);
    EXPECT_EQ(CountContaining(log.Lines(), "Native PICA AOT shader miss: stage=vertex"), 1u);
    // Zero requests show that strict mode throws before the SPIR-V cache or the compiler is
    // reached.
    EXPECT_EQ(resolution_.CacheStatistics().requests, 0u);
}

TEST_F(NativePicaShaderResolutionTest, NothingResolvedWithoutAPackPrintsNoReport) {
    resolution_.Configure({}, {});
    testing::internal::CaptureStderr();
    resolution_.Finish({});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // A reconfiguration quiesces the preparation before it forgets the run's counts.
    bool quiesced = false;
    resolution_.Configure({}, [&] { quiesced = true; });
    // Configure must have run the callback before returning, since the flag is read straight after
    // it.
    EXPECT_TRUE(quiesced);
}

// A pipeline manifest is used with the AOT pack only when both carry the same descriptor schema, which can
// be checked only when both are loaded; prewarming needs both.
TEST_F(NativePicaShaderResolutionTest, ManifestMustShareThePackSchemaAndPrewarmNeedsBoth) {
    const std::string pack = WritePack();  // descriptor schema 3
    const std::string differ = "native PICA pipeline manifest and AOT shader pack use different descriptor schemas";
    // An empty error means that Configure must succeed. The first two rows expect the same
    // message, so a schema mismatch is reported whether or not prewarming is on. Schema 4 without
    // a pack is accepted because there is nothing to compare it with.
    const struct {
        const char* name;
        bool withPack;
        std::uint32_t manifestSchema;
        bool prewarm;
        std::string error;
    } cases[] = {
        {"schemas differ", true, 4, false, differ},
        {"schemas differ with prewarm", true, 4, true, differ},
        {"same schema with prewarm", true, 3, true, ""},
        {"manifest without pack", false, 4, false, ""},
        {"manifest without pack with prewarm", false, 4, true,
         "WEXOR_PICA_PIPELINE_PREWARM requires both a pipeline manifest and an AOT shader pack"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // All three switches are set again for each row, with nullopt where the row goes without
        // one, so that no value carries over from the row before.
        environment_.Set("WEXOR_PICA_AOT_SHADER_PACK",
                         entry.withPack ? std::optional<std::string>(pack) : std::nullopt);
        const std::string manifest = WriteManifest(entry.manifestSchema);
        environment_.Set("WEXOR_PICA_PIPELINE_MANIFEST", manifest);
        environment_.Set("WEXOR_PICA_PIPELINE_PREWARM", entry.prewarm ? std::optional<std::string>("1") : std::nullopt);
        wexor::test::vulkan::LogCapture log;
        // A new resolution and a new log capture per row keep the expected count of one line from
        // adding up across rows.
        NativePicaShaderResolution resolution;
        try {
            resolution.Configure({}, {});
            // Fails for a row that expected an error but was configured. The reverse case, an
            // unexpected exception, fails in the catch block, where its message is compared with
            // an empty string.
            EXPECT_EQ(entry.error, "") << "configuration succeeded";
            EXPECT_EQ(resolution.Prewarm(), entry.prewarm);
            EXPECT_EQ(CountContaining(log.Lines(), "Native PICA pipeline manifest loaded: 1 entries, schema " +
                                                       std::to_string(entry.manifestSchema) + ", " + manifest),
                      1u);
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), entry.error);
        }
    }
}

// A manifest document that cannot be read stops start-up with the reader's message; one without pipelines
// loads but is no manifest to prewarm from.
TEST_F(NativePicaShaderResolutionTest, UnreadableOrEmptyManifestsDoNotReachThePrewarm) {
    const std::filesystem::path broken = dir_.Path() / "broken.json";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before Configure reads it. The number 2 stands where the format has to be a string.
    std::ofstream(broken) << R"({"format": 2, "schema_version": 2})";
    const std::filesystem::path empty = dir_.Path() / "empty.json";
    // The schema is 3 like the pack's, so the schema check passes and the empty pipeline list
    // alone causes the error.
    std::ofstream(empty) << R"({"descriptor_schema_version": 3, "format": "wexor_pica_pipeline_manifest_v2",
                               "pipeline_count": 0, "pipelines": [], "schema_version": 2})";
    const struct {
        std::filesystem::path manifest;
        std::string error;
    } cases[] = {
        {broken, "could not load native PICA pipeline manifest: PICA pipeline manifest header is invalid: " +
                     broken.string() + ": format is not a string"},
        {empty, "WEXOR_PICA_PIPELINE_PREWARM requires both a pipeline manifest and an AOT shader pack"},
    };
    for (const auto& entry : cases) {
        environment_.Set("WEXOR_PICA_AOT_SHADER_PACK", WritePack());
        environment_.Set("WEXOR_PICA_PIPELINE_MANIFEST", entry.manifest.string());
        // Prewarming is on for both rows, yet the broken file still gives the reader's message, so
        // loading fails before the prewarm requirement is checked.
        environment_.Set("WEXOR_PICA_PIPELINE_PREWARM", "1");
        NativePicaShaderResolution resolution;
        try {
            resolution.Configure({}, {});
            ADD_FAILURE() << "configuration succeeded with " << entry.manifest;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), entry.error);
        }
    }
}

// Both inventories are armed from their switches and finished by the shutdown report; a run that
// recorded nothing writes no file and says why.
TEST_F(NativePicaShaderResolutionTest, ArmedInventoriesAreFinishedAtShutdown) {
    const std::filesystem::path shaders = dir_.Path() / "records" / "shaders.json";
    const std::filesystem::path pipelines = dir_.Path() / "records" / "pipelines.json";
    environment_.Set("WEXOR_PICA_EFFECTIVE_SHADER_INVENTORY", shaders.string());
    environment_.Set("WEXOR_PICA_PIPELINE_INVENTORY", pipelines.string());
    wexor::test::vulkan::LogCapture log;
    resolution_.Configure({}, {});
    // Only the shader inventory is asked directly whether it is enabled; the pipeline inventory is
    // checked through its log line.
    EXPECT_TRUE(resolution_.EffectiveShaderInventory().Enabled());
    EXPECT_EQ(CountContaining(log.Lines(), "Native PICA effective shader inventory enabled: " + shaders.string()), 1u);
    EXPECT_EQ(CountContaining(log.Lines(), "Native PICA pipeline inventory enabled: " + pipelines.string()), 1u);
    // Nothing was resolved or recorded since Configure, so both inventories are still empty when
    // they are finished.
    resolution_.Finish({});
    EXPECT_EQ(CountContaining(log.Lines(),
                              "Native PICA shader inventory was not written: effective shader inventory is empty"),
              1u);
    EXPECT_EQ(CountContaining(log.Lines(),
                              "Native PICA pipeline inventory was not written: PICA pipeline inventory is empty"),
              1u);
    EXPECT_FALSE(std::filesystem::exists(shaders));
    EXPECT_FALSE(std::filesystem::exists(pipelines));
}

// Run once per CTest entry with the entry's environment: WEXOR_TEST_EXPECTED_ERROR is the start-up
// error the environment must cause, or empty when the configuration must succeed with both developer
// switches off.
TEST(NativePicaShaderConfigurationTest, EnvironmentConfiguresOrFailsStartUp) {
    // An unset variable counts as an empty one, so running the test by hand expects a successful
    // configuration. No switch is cleared here, because the environment itself is the input.
    const char* expectedValue = std::getenv("WEXOR_TEST_EXPECTED_ERROR");
    const std::string expected = expectedValue == nullptr ? "" : expectedValue;
    NativePicaShaderResolution resolution;
    try {
        resolution.Configure(VulkanShaderCacheDirectory(), {});
        // Reached only when Configure did not throw; an entry that names an expected error fails
        // on this line.
        EXPECT_EQ(expected, "") << "configuration succeeded";
        EXPECT_FALSE(resolution.Strict());
        EXPECT_FALSE(resolution.Prewarm());
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), expected);
    }
}

}  // namespace
}  // namespace Frelk
