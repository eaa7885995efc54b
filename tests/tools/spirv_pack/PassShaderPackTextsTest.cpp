// The product's pass pack against the table it was made from: every listed text is found in the built-in
// pass pack by the lookup its caller uses (the pass-shader compiler for variant 2, the backend's own
// compile path for variant 1) without one shaderc call, and every body passes spirv-val for the
// environment its variant is compiled for.
#include "tools/spirv_pack/PassShaderPackTexts.h"

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/shaders/BuiltinPassShaderPack.h"
#include "frelk/wexor/shaders/CachedPassShaderCompiler.h"
#include "frelk/wexor/shaders/ShadercCompilation.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace wexor::test {
namespace {

using Frelk::Renderer::SpirvStage;
using Frelk::Tools::PassShaderPackText;
using Frelk::Tools::PassShaderPackTexts;

// Takes each table row through its caller's lookup: the stage comes from the row name, then text,
// stage, defines and variant together select the packed words. The shaderc counter is compared as
// a difference, so calls made earlier in the same process do not matter.
TEST(ProductPassPack, EveryListedTextResolvesFromThePackWithoutCompiling) {
    // An empty table would let the loop below pass without checking anything.
    ASSERT_FALSE(PassShaderPackTexts().empty());
    const std::uint64_t callsBefore = Frelk::Renderer::ShadercCompilationAudit().calls;
    Frelk::Renderer::CachedPassShaderCompiler compiler;  // no cache folder: a miss would compile
    std::uint64_t passTexts = 0;
    for (const PassShaderPackText& row : PassShaderPackTexts()) {
        SCOPED_TRACE(row.name);
        SpirvStage stage{};
        ASSERT_TRUE(Frelk::Tools::PassShaderPackTextStage(row.name, &stage));
        const std::string text = row.text();
        const std::span<const std::uint32_t> packed =
            Frelk::Renderer::FindBuiltinPassShaderSpirv(text, stage, row.defines, row.variant);
        ASSERT_FALSE(packed.empty()) << "the pack lacks a listed text";
        // Variant 1 rows stop at the direct lookup above; only variant 2 rows also go through the
        // compiler object, whose answer must equal the packed words.
        if (row.variant == 2) {
            const std::vector<std::uint32_t> words = compiler.Resolve(text, stage, row.name, row.defines);
            EXPECT_EQ(words, std::vector<std::uint32_t>(packed.begin(), packed.end()));
            // The hit count must grow by exactly one for each variant 2 row, so an answer that
            // came another way shows at the row that caused it.
            EXPECT_EQ(compiler.artifact_hits, ++passTexts);
        }
        std::string log;
        const auto target =
            row.variant == 2 ? vulkan::TargetEnvironment::Vulkan1_2 : vulkan::TargetEnvironment::Vulkan1_1;
        EXPECT_TRUE(vulkan::ValidateSpirv({packed.begin(), packed.end()}, target, log)) << log;
    }
    EXPECT_EQ(Frelk::Renderer::ShadercCompilationAudit().calls, callsBefore) << "a listed text was compiled";
    // Resolve ran for the variant 2 rows, yet pack hits must not count as requests.
    EXPECT_EQ(compiler.Stats().requests, 0u);
}

// Compares both sides as sets, so order is free and a missing or extra text shows. The key leaves
// out the defines: two rows that differ only there fall together, which is why the sizes are
// compared as well.
TEST(ProductPassPack, ThePackHoldsTheListedTextsAndNothingElse) {
    std::set<std::tuple<std::string, SpirvStage, std::uint32_t>> listed;
    for (const PassShaderPackText& row : PassShaderPackTexts()) {
        SpirvStage stage{};
        ASSERT_TRUE(Frelk::Tools::PassShaderPackTextStage(row.name, &stage)) << row.name;
        listed.emplace(row.text(), stage, row.variant);
    }
    std::set<std::tuple<std::string, SpirvStage, std::uint32_t>> packed;
    for (const Frelk::Renderer::PassShaderArtifact& artifact : Frelk::Renderer::BuiltinPassArtifacts()) {
        packed.emplace(std::string(artifact.source), artifact.stage, artifact.variant);
    }
    EXPECT_EQ(packed, listed);
    EXPECT_EQ(Frelk::Renderer::BuiltinPassArtifacts().size(), PassShaderPackTexts().size());
}

// A name counts only with a stem and a known ending: a bare ".comp" and "a.comp.txt" are refused,
// as is null. On refusal the stage must still be Vertex, the value the loop sets before each call.
TEST(ProductPassPack, RowNamesGiveTheirStage) {
    struct Row {
        const char* name;
        bool known;
        SpirvStage stage;
    };
    const Row rows[] = {
        {"a.vert", true, SpirvStage::Vertex},      {"a.frag", true, SpirvStage::Fragment},
        {"a.comp", true, SpirvStage::Compute},     {".comp", false, SpirvStage::Vertex},
        {"a.comp.txt", false, SpirvStage::Vertex}, {"a.geom", false, SpirvStage::Vertex},
        {nullptr, false, SpirvStage::Vertex},
    };
    for (const Row& row : rows) {
        SpirvStage stage = SpirvStage::Vertex;
        EXPECT_EQ(Frelk::Tools::PassShaderPackTextStage(row.name, &stage), row.known) << (row.name ? row.name : "null");
        EXPECT_EQ(stage, row.stage);
    }
}

}  // namespace
}  // namespace wexor::test
