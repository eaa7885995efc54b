// The GTAO kernels' texts: both compile for the effect passes' target and pass spirv-val, and
// glslangValidator's reflection puts every resource at its binding and every push-constant member the
// kernels read at its std430 offset. Their results on lavapipe are tested with the render interface
// (tests/frelk/wexor/nri).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "frelk/wexor/shaders/MultiscaleGtaoShaders.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace {

namespace vk = wexor::test::vulkan;

// "name: offset N, ... binding B" lines of the uniform reflection, as name -> (offset, binding).
std::map<std::string, std::pair<int, int>> Reflect(const std::string& source, const std::string& name) {
    // The process id keeps test processes that run at once off each other's file, and the .comp
    // ending tells glslangValidator the shader stage.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / (name + "." + std::to_string(getpid()) + ".comp");
    // The unnamed stream closes at the end of this statement, so the whole text is written before
    // the validator reads it.
    std::ofstream(path) << source;
    // -q prints the reflection, and 2>&1 puts the validator's errors into the same output, which a
    // failed status check shows.
    const std::string command = std::string(WEXOR_GLSLANG_VALIDATOR_PATH) + " -V --target-env vulkan1.2 -q \"" +
                                path.string() + "\" -o /dev/null 2>&1";
    std::map<std::string, std::pair<int, int>> members;
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    // Reads to the end before pclose, so the validator can finish writing; a null pipe skips the
    // loop and becomes status -1.
    while (pipe != nullptr && std::fread(buffer, 1, 1, pipe) == 1)
        output.push_back(buffer[0]);
    const int status = pipe != nullptr ? pclose(pipe) : -1;
    std::filesystem::remove(path);
    EXPECT_EQ(status, 0) << output;
    std::istringstream lines(output);
    std::string line;
    bool uniforms = false;
    while (std::getline(lines, line)) {
        // Each section heading sets the flag anew, so lines of the same form in other sections are
        // passed over.
        if (line.find("reflection:") != std::string::npos) uniforms = line == "Uniform reflection:";
        const std::size_t colon = line.find(": offset ");
        const std::size_t binding = line.find(", binding ");
        if (!uniforms || colon == std::string::npos || binding == std::string::npos) continue;
        // The two marks are 9 and 10 characters long, and stoi stops after the number: "x: offset
        // 48, ... , binding 3" gives x -> {48, 3}.
        members[line.substr(0, colon)] = {std::stoi(line.substr(colon + 9)), std::stoi(line.substr(binding + 10))};
    }
    return members;
}

TEST(MultiscaleGtaoShaders, BothKernelsCompileAndReflectToTheirLayout) {
    const std::pair<std::string, std::string> kernels[] = {
        {Frelk::Renderer::kMultiscaleGtaoShaderName, Frelk::Renderer::BuildMultiscaleGtaoShader()},
        {Frelk::Renderer::kMultiscaleGtaoResolveShaderName, Frelk::Renderer::BuildMultiscaleGtaoResolveShader()},
    };
    const std::map<std::string, int> offsets = {
        {"GtaoState.extent", 0},    {"GtaoState.quality", 12},     {"GtaoState.view_x", 16},
        {"GtaoState.view_y", 32},   {"GtaoState.depth", 48},       {"GtaoState.radius_fade", 64},
        {"GtaoState.response", 80}, {"GtaoState.edge_filter", 96},
    };
    for (const auto& [name, text] : kernels) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(
            vk::CompilesToValidSpirv(text, vk::ShaderStage::Compute, name, nullptr, vk::TargetEnvironment::Vulkan1_2));
        // Drops the name's ending from the first dot on, since Reflect adds its own.
        const auto reflected = Reflect(text, name.substr(0, name.find('.')));
        const bool resolve = name == Frelk::Renderer::kMultiscaleGtaoResolveShaderName;
        for (const auto& [member, offset] : offsets) {
            // The reflection lists the members a kernel uses, so a missing name means that it is
            // not read.
            if (resolve && member == "GtaoState.quality") {
                EXPECT_EQ(reflected.count(member), 0u) << "the resolve reads the quality";
                continue;
            }
            // Ends the test here, since at() would throw on a missing name.
            ASSERT_TRUE(reflected.count(member)) << member;
            EXPECT_EQ(reflected.at(member).first, offset) << member;
        }
        EXPECT_EQ(reflected.count("GtaoState.padding"), 0u) << "the padding word is read";
        const std::map<std::string, int> bindings = {
            {"native_depth", 0}, {"view_normals", 1}, {"ao_output", 3}, {"point_sampler", 4}};
        for (const auto& [resource, binding] : bindings) {
            ASSERT_TRUE(reflected.count(resource)) << resource;
            EXPECT_EQ(reflected.at(resource).second, binding) << resource;
        }
        // raw_occlusion belongs to the resolve alone, so it stays out of the shared table.
        EXPECT_EQ(reflected.count("raw_occlusion"), resolve ? 1u : 0u);
    }
    // Both start with the same text, up to the output image.
    const std::string first = kernels[0].second, second = kernels[1].second;
    const std::size_t shared = first.find("layout(set=0,binding=3");
    ASSERT_NE(shared, std::string::npos);
    // Cuts both texts at the position found in the first, so a shared part of another length in
    // the second fails as well.
    EXPECT_EQ(first.substr(0, shared), second.substr(0, shared));
}

}  // namespace
