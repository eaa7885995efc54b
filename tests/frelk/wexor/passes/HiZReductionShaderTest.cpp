// The Hi-Z depth functions' CPU forms, and the reduction kernel's text: it compiles for the effect passes'
// target and passes spirv-val, and glslangValidator's reflection puts every resource at its binding and every
// member of the push block at the offset of the C++ layout. The kernel's results on lavapipe are tested
// against these CPU forms in HiZDepthPyramidLavapipeTest.cpp.
#include "frelk/wexor/passes/HiZReductionShader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>

#include "frelk/wexor/passes/DepthConvention.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace {

namespace vk = wexor::test::vulkan;
using Frelk::Wexor::DepthConvention;
using Frelk::Wexor::HiZPush;
using Frelk::Wexor::LinearizeDepth;
using Frelk::Wexor::ReduceHiZClosest;

constexpr float kInfinity = std::numeric_limits<float>::infinity();
// NaN compares unequal to itself, so results that may be NaN are tested with std::isnan.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(HiZDepthFunctions, LinearizeDepthPerConvention) {
    struct Case {
        float depth, nearPlane, farPlane;
        std::uint32_t convention;
        float expected;
    };
    // With planes 1 and 3, depth 0.5 gives 3 / (3 - 0.5 * 2) = 1.5 in convention 0 and 1 + 0.5 * 2
    // = 2 in convention 2. Conventions 1 and 3 give the same midpoints, so only the rows at depth
    // 0 and 1 tell each pair apart. An unknown convention, planes that are equal, swapped or not
    // positive, and non-finite input all yield infinity.
    const Case cases[] = {
        {0.5f, 1, 3, 0, 1.5f},
        {0.5f, 1, 3, 1, 1.5f},
        {0.5f, 1, 3, 2, 2.0f},
        {0.5f, 1, 3, 3, 2.0f},
        {0.0f, 1, 3, 0, 1.0f},
        {1.0f, 1, 3, 0, 3.0f},
        {0.0f, 1, 3, 1, 3.0f},
        {1.0f, 1, 3, 1, 1.0f},
        {0.0f, 1, 3, 2, 1.0f},
        {0.0f, 1, 3, 3, 3.0f},
        {-2.0f, 1, 3, 2, 1.0f},  // clamped to 0
        {7.0f, 1, 3, 2, 3.0f},   // clamped to 1
        {0.5f, 1, 3, 4, kInfinity},
        {0.5f, 3, 3, 0, kInfinity},
        {0.5f, 3, 1, 2, kInfinity},
        {0.5f, 0, 3, 0, kInfinity},
        {0.5f, -1, 3, 2, kInfinity},
        {kNaN, 1, 3, 0, kInfinity},
        {0.5f, 1, kInfinity, 0, kInfinity},
        {kInfinity, 1, 3, 2, kInfinity},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "d " << c.depth << " n " << c.nearPlane << " f " << c.farPlane
                                        << " convention " << c.convention);
        const float linear =
            LinearizeDepth(c.depth, c.nearPlane, c.farPlane, static_cast<DepthConvention>(c.convention));
        // EXPECT_FLOAT_EQ tolerates a few units in the last place and would accept the largest
        // finite float as infinity, so infinity is compared exactly. This also rejects negative
        // infinity.
        if (std::isinf(c.expected)) {
            EXPECT_EQ(linear, kInfinity);
        } else {
            EXPECT_FLOAT_EQ(linear, c.expected);
        }
    }
    // A perspective divisor that rounds to zero (f − (f − n) with n far below f) is floored at 2^-126, so the
    // answer stays finite instead of dividing by zero.
    EXPECT_TRUE(std::isfinite(LinearizeDepth(1.0f, 1e-30f, 1.0f, DepthConvention::Perspective)));
}

// The operands are linear distances, so the smallest is the closest. The smallest value is placed
// first, third and last in turn, so a reduction that skips one of those operands fails.
TEST(HiZDepthFunctions, ReduceKeepsTheClosestAndNaNNeverReplacesTheFirst) {
    EXPECT_EQ(ReduceHiZClosest(4, 3, 2, 1), 1.0f);
    EXPECT_EQ(ReduceHiZClosest(1, 2, 3, 4), 1.0f);
    EXPECT_EQ(ReduceHiZClosest(5, 5, 0.5f, 5), 0.5f);
    // A comparison with NaN is false, so the NaN is passed over and 2 stays ahead of 3 and 4.
    EXPECT_EQ(ReduceHiZClosest(2, kNaN, 3, 4), 2.0f);
    EXPECT_EQ(ReduceHiZClosest(2, 3, 4, kNaN), 2.0f);
    EXPECT_TRUE(std::isnan(ReduceHiZClosest(kNaN, 1, 2, 3)));  // a NaN first operand is never replaced
    // Infinity, which LinearizeDepth returns for unusable input, loses to any finite distance.
    EXPECT_EQ(ReduceHiZClosest(kInfinity, kInfinity, kInfinity, 9), 9.0f);
}

// "name: offset N, ... binding B" lines of the uniform reflection, as name -> (offset, binding).
std::map<std::string, std::pair<int, int>> Reflect(const std::string& source, const std::string& name) {
    // The process id keeps test processes running side by side off each other's file, and the
    // .comp suffix tells glslangValidator the shader stage.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / (name + "." + std::to_string(getpid()) + ".comp");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the validator opens it.
    std::ofstream(path) << source;
    // The -q option prints the reflection that is parsed below. The SPIR-V itself is discarded,
    // and stderr joins stdout so that compile errors show up in the failure message.
    const std::string command = std::string(WEXOR_GLSLANG_VALIDATOR_PATH) + " -V --target-env vulkan1.2 -q \"" +
                                path.string() + "\" -o /dev/null 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    std::size_t read = 0;
    while (pipe != nullptr && (read = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        output.append(buffer, read);
    }
    // A pipe that never opened counts as status -1 and fails the check below. pclose also waits
    // for the validator to exit, so the source file can be removed only after it.
    const int status = pipe != nullptr ? pclose(pipe) : -1;
    std::filesystem::remove(path);
    // A fatal ASSERT cannot be used in a function that returns a value, so after a failure the
    // parsing still runs on whatever was printed.
    EXPECT_EQ(status, 0) << output;
    std::map<std::string, std::pair<int, int>> members;
    std::istringstream lines(output);
    std::string line;
    bool uniforms = false;
    while (std::getline(lines, line)) {
        // Each reflection heading switches the section, so entries under any heading but the
        // uniform one are ignored.
        if (line.find("reflection:") != std::string::npos) {
            uniforms = line == "Uniform reflection:";
        }
        const std::size_t colon = line.find(": offset ");
        const std::size_t binding = line.find(", binding ");
        if (!uniforms || colon == std::string::npos || binding == std::string::npos) {
            continue;
        }
        // The 9 and 10 are the lengths of ": offset " and ", binding ". std::stoi stops at the
        // first character after the number, so "a: offset 8, size 1, binding 2" is stored as a ->
        // (8, 2).
        members[line.substr(0, colon)] = {std::stoi(line.substr(colon + 9)), std::stoi(line.substr(binding + 10))};
    }
    return members;
}

TEST(HiZReductionShader, CompilesAndReflectsToThePushBlockAndBindings) {
    const std::string text = Frelk::Wexor::BuildHiZReductionComputeShader();
    EXPECT_TRUE(vk::CompilesToValidSpirv(text, vk::ShaderStage::Compute, Frelk::Wexor::kHiZReductionShaderName, nullptr,
                                         vk::TargetEnvironment::Vulkan1_2));
    // This matches the literal source text, so even a change of spacing in the shader's layout
    // line fails here.
    EXPECT_NE(text.find("local_size_x = 8, local_size_y = 8"), std::string::npos);
    const auto reflected = Reflect(text, "wexor_hiz_reduce");
    // The shader's member names are paired with the C++ fields, and offsetof takes the expected
    // values from the struct itself. Moving a member on one side only makes the offsets differ.
    const std::map<std::string, std::size_t> offsets = {
        {"HiZPush.source_extent", offsetof(HiZPush, sourceExtent)},
        {"HiZPush.destination_extent", offsetof(HiZPush, destinationExtent)},
        {"HiZPush.near_plane", offsetof(HiZPush, nearPlane)},
        {"HiZPush.far_plane", offsetof(HiZPush, farPlane)},
        {"HiZPush.depth_convention", offsetof(HiZPush, depthConvention)},
        {"HiZPush.source_is_raw", offsetof(HiZPush, sourceIsRaw)},
    };
    for (const auto& [member, offset] : offsets) {
        // Stops the test before at() would throw on a missing name.
        ASSERT_TRUE(reflected.count(member)) << member;
        EXPECT_EQ(reflected.at(member).first, static_cast<int>(offset)) << member;
    }
    // Resources are checked by the second value of the pair, the binding, where the push members
    // use the first, the offset.
    const std::map<std::string, int> bindings = {{"source_depth", 0}, {"destination_hiz", 1}, {"hiz_sampler", 2}};
    for (const auto& [resource, binding] : bindings) {
        ASSERT_TRUE(reflected.count(resource)) << resource;
        EXPECT_EQ(reflected.at(resource).second, binding) << resource;
    }
}

}  // namespace
