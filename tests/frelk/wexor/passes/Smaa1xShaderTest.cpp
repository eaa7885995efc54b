// The anti-aliasing shader text: the library carries every portable macro the compute adaptation edits, no
// built stage keeps one of them (nor a discard), and each stage compiles through shaderc and spirv-val.
#include <string>

#include <gtest/gtest.h>

#include "frelk/wexor/passes/Smaa1xShader.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace {

namespace vk = wexor::test::vulkan;
using Frelk::Wexor::BuildSmaa1xComputeShader;
using Frelk::Wexor::kOfficialSmaaShaderSourceChunks;
using Frelk::Wexor::kSmaaSourceEdits;
using Frelk::Wexor::Smaa1xShaderName;
using Frelk::Wexor::Smaa1xStage;

// The last test relies on 3 being the first value without a stage, so a stage added here has to
// change that test too.
constexpr Smaa1xStage kStages[] = {Smaa1xStage::EdgeDetection, Smaa1xStage::BlendingWeights,
                                   Smaa1xStage::NeighborhoodBlending};

// The chunks are joined before searching because a pattern may run across the border between two
// of them.
std::string JoinedLibrary() {
    std::string text;
    for (const std::string_view chunk : kOfficialSmaaShaderSourceChunks) {
        text += chunk;
    }
    return text;
}

TEST(Smaa1xShader, TheLibraryCarriesEveryEditedPattern) {
    const std::string library = JoinedLibrary();
    for (const auto& edit : kSmaaSourceEdits) {
        // An edit whose pattern is absent would change nothing, and the portable form would reach
        // the compiler.
        EXPECT_NE(library.find(edit.from), std::string::npos) << edit.from;
    }
    // The entry points the stage bodies call.
    for (const char* name :
         {"SMAAEdgeDetectionVS", "SMAALumaEdgeDetectionPS", "SMAABlendingWeightCalculationVS",
          "SMAABlendingWeightCalculationPS", "SMAANeighborhoodBlendingVS", "SMAANeighborhoodBlendingPS"}) {
        EXPECT_NE(library.find(name), std::string::npos) << name;
    }
}

TEST(Smaa1xShader, NoBuiltStageKeepsAPortableFormOrADiscard) {
    for (const Smaa1xStage stage : kStages) {
        const std::string text = BuildSmaa1xComputeShader(stage);
        // Stops on empty text, in which the searches for forbidden patterns would succeed without
        // proving anything.
        ASSERT_FALSE(text.empty()) << Smaa1xShaderName(stage);
        EXPECT_EQ(text.find("discard;"), std::string::npos) << Smaa1xShaderName(stage);
        for (const auto& edit : kSmaaSourceEdits) {
            // Both halves matter: the old form must be gone and its replacement present. An edit
            // whose new text contained its old text would fail here.
            EXPECT_EQ(text.find(edit.from), std::string::npos) << Smaa1xShaderName(stage) << ": " << edit.from;
            EXPECT_NE(text.find(edit.to), std::string::npos) << Smaa1xShaderName(stage) << ": " << edit.to;
        }
        // Searching backwards from position 0 can match only at the very start, where GLSL needs
        // the version line.
        EXPECT_EQ(text.rfind("#version 450", 0), 0u) << Smaa1xShaderName(stage);
    }
}

TEST(Smaa1xShader, EveryStageCompilesAndValidates) {
    for (const Smaa1xStage stage : kStages) {
        EXPECT_TRUE(vk::CompilesToValidSpirv(BuildSmaa1xComputeShader(stage), vk::ShaderStage::Compute,
                                             Smaa1xShaderName(stage), nullptr, vk::TargetEnvironment::Vulkan1_2));
    }
}

TEST(Smaa1xShader, AnotherStageValueGivesNoText) {
    for (const std::uint32_t value : {3u, 4u, 0xffffffffu}) {
        EXPECT_TRUE(BuildSmaa1xComputeShader(static_cast<Smaa1xStage>(value)).empty()) << value;
        // The name is a null pointer and not an empty string, so callers have to check it before
        // printing.
        EXPECT_EQ(Smaa1xShaderName(static_cast<Smaa1xStage>(value)), nullptr) << value;
    }
}

}  // namespace
