// The selection program compiles to valid SPIR-V in each of its three passes, picked by the define the
// selector compiles it with.
#include <string>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/gpu/GrassSelectionComputeShader.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace Frelk::Wexor {
namespace {

using wexor::test::vulkan::CompilesToValidSpirv;
using wexor::test::vulkan::ShaderStage;
using wexor::test::vulkan::TargetEnvironment;

TEST(GrassSelectionComputeShader, EachPassCompilesToValidSpirv) {
    const std::string source = BuildGrassSelectionComputeShader();
    const std::string version = "#version 450\n";
    ASSERT_EQ(source.rfind(version + "#ifndef GRASS_SELECTION_PASS\n#define GRASS_SELECTION_PASS 0\n#endif\n", 0), 0u);
    const char* names[] = {"grass_selection_count.comp", "grass_selection_scan.comp", "grass_selection_scatter.comp"};
    for (int pass = 0; pass < 3; ++pass) {
        // The define as the pass compiler sets it: ahead of the program's own default.
        const std::string variant =
            version + "#define GRASS_SELECTION_PASS " + std::to_string(pass) + "\n" + source.substr(version.size());
        EXPECT_TRUE(
            CompilesToValidSpirv(variant, ShaderStage::Compute, names[pass], nullptr, TargetEnvironment::Vulkan1_2));
    }
}

}  // namespace
}  // namespace Frelk::Wexor
