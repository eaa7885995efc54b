// The fragment-shader fuzz driver over its fixed corpus, as the libFuzzer target runs it; every text it
// accepts also compiles and validates (each distinct text once, the parametric family in its own test).

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "runtime/pica/shaders/PicaShaderSourceIdentity.h"
#include "tests/pica/fragment/ParametricShaderFamily.h"
#include "tests/pica/support/FragmentShaderFuzzDriver.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace {

TEST(FragmentShaderFuzzSmoke, CorpusKeepsInvariantsAndCompiles) {
    const auto corpus = wexor::test::BuildFragmentShaderFuzzCorpus(120);
    // The parametric family is compiled by the sweep's own test.
    std::set<std::uint64_t> compiled = wexor::test::ParametricShaderFamilyIds();
    const std::size_t family = compiled.size();
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        std::vector<std::string> accepted;
        const std::string violation =
            wexor::test::RunFragmentShaderFuzzInput(corpus[i].data(), corpus[i].size(), &accepted);
        ASSERT_TRUE(violation.empty()) << "input " << i << ": " << violation;
        for (const std::string& text : accepted) {
            if (!compiled.insert(Frelk::RendererDuomar::ComputePicaShaderSourceIdentity(text).source_id).second) {
                continue;
            }
            EXPECT_TRUE(wexor::test::vulkan::CompilesToValidSpirv(text, wexor::test::vulkan::ShaderStage::Fragment,
                                                                  "fragment_fuzz_" + std::to_string(i) + ".frag"));
        }
    }
    EXPECT_GT(compiled.size() - family, 20u);
}

}  // namespace
