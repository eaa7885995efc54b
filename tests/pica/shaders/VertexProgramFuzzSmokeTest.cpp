// A short fixed-seed run of the vertex-program fuzz driver, with every translation compiled.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <set>
#include <string>

#include "tests/pica/support/VertexProgramFuzzDriver.h"
#include "tests/pica/support/VertexProgramText.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace {

using namespace wexor::test;

// The libFuzzer target runs the same driver; this short deterministic run keeps it covered in every build
// and compiles every distinct translation of the corpus, several programs per shader with their
// file-scope names prefixed.
TEST(VertexProgramFuzzSmoke, CorpusKeepsInvariantsAndEveryTranslationCompiles) {
    const auto corpus = BuildVertexProgramFuzzCorpus(150, 450);
    std::set<std::string> texts;
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        const auto result = RunVertexProgramFuzzInput(corpus[i].data(), corpus[i].size());
        ASSERT_TRUE(result.violation.empty()) << "input " << i << ": " << result.violation << "\n" << result.text;
        if (!result.text.empty()) {
            texts.insert(result.text);
        }
    }
    EXPECT_GT(texts.size(), 150u) << "the corpus should reach the translator, not only its refusals";

    constexpr std::size_t kProgramsPerShader = 25;
    std::string source;
    std::string calls;
    std::size_t in_shader = 0;
    std::size_t shader = 0;
    const auto compile = [&] {
        const std::string name = fmt::format("vertex_program_corpus_{}.vert", shader++);
        EXPECT_TRUE(vulkan::CompilesToValidSpirv(
            VertexShaderInterface() + source + "void main() {\n" + calls + "    gl_Position = pica_output0;\n}\n",
            vulkan::ShaderStage::Vertex, name));
        source.clear();
        calls.clear();
        in_shader = 0;
    };
    for (const std::string& text : texts) {
        const std::string prefix = fmt::format("p{}_", in_shader);
        source += PrefixFileScopeNames(text, prefix);
        calls += fmt::format("    {}exec_shader();\n", prefix);
        if (++in_shader == kProgramsPerShader) {
            compile();
        }
    }
    if (in_shader != 0) {
        compile();
    }
}

}  // namespace
