// The scanout shaders through shaderc and spirv-val (both sampler forms, both orientations, every
// diagnostic mode), glslangValidator's reflection of the push-constant block and the bindings, the
// separate-sampler rewrite and the orientation substitutions, and the diagnostic mode taken from the
// environment (in entries of their own, scanout_tests.cmake).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "frelk/wexor/scanout/PicaScanoutShaders.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace wexor::test {
namespace {

using Frelk::Wexor::BuildPicaScanoutFragmentShader;
using Frelk::Wexor::BuildPicaScanoutVertexShader;
using Frelk::Wexor::PicaScanoutOrientation;
using vulkan::CompilesToValidSpirv;
using vulkan::ShaderStage;
using vulkan::TargetEnvironment;

// Counts matches that do not overlap: after a hit the search resumes past the whole needle, so
// "aa" is found twice in "aaaa", not three times. The needle must not be empty, since an empty one
// matches where the search stands and the position would not advance.
std::size_t Count(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

TEST(PicaScanoutShadersTest, VertexShaderCompilesAndFeedsTheFragmentInput) {
    // Filled by the fragment compile alone; the vertex compile passes nullptr because its words
    // are not examined.
    std::vector<std::uint32_t> words;
    ASSERT_TRUE(CompilesToValidSpirv(BuildPicaScanoutVertexShader(), ShaderStage::Vertex, "wexor_nri_pica_scanout.vert",
                                     nullptr, TargetEnvironment::Vulkan1_2));
    // Asserted, not expected, because the check below reads the words this call writes.
    ASSERT_TRUE(CompilesToValidSpirv(BuildPicaScanoutFragmentShader(true, 0, PicaScanoutOrientation::RotatedSource),
                                     ShaderStage::Fragment, "wexor_nri_pica_scanout.frag", &words,
                                     TargetEnvironment::Vulkan1_2));
    // The two stages are compiled apart, so neither compile compares their interfaces. This pins
    // the fragment side to exactly one input, at location 0; a second input or a moved one fails
    // here although the shader still compiles.
    EXPECT_THAT(vulkan::SpirvInputLocations(words), testing::ElementsAre(0u));
}

TEST(PicaScanoutShadersTest, EverySamplerFormOrientationAndDiagnosticModeCompiles) {
    for (const bool separate : {false, true}) {
        for (const auto orientation : {PicaScanoutOrientation::RotatedSource, PicaScanoutOrientation::UprightSource}) {
            // Nine modes (8 is not among them) times two sampler forms and two orientations make
            // 36 shaders.
            for (const int mode : {0, 1, 2, 3, 4, 5, 6, 7, 9}) {
                // Names both the trace and the compiled shader, for example
                // "separate_upright_9.frag", so a failure tells which of the combinations broke.
                const std::string name =
                    std::string(separate ? "separate" : "combined") + "_" +
                    (orientation == PicaScanoutOrientation::RotatedSource ? "rotated" : "upright") + "_" +
                    std::to_string(mode) + ".frag";
                SCOPED_TRACE(name);
                const std::string text = BuildPicaScanoutFragmentShader(separate, mode, orientation);
                // The closing ";\n" makes this an exact match of the number: without it, mode 1
                // would also be found in a text that says 10.
                EXPECT_NE(text.find("const int wexor_guide_diagnostic_mode = " + std::to_string(mode) + ";\n"),
                          std::string::npos);
                // The finished text must hold no token with this prefix. The compile check alone
                // would not notice one that stands in a GLSL comment.
                EXPECT_EQ(text.find("WEXOR_SCANOUT_"), std::string::npos);
                // The combined form serves the renderer's own pipeline (Vulkan 1.1 compile), the separate one
                // the NRI pass (the pass compile, Vulkan 1.2).
                EXPECT_TRUE(
                    CompilesToValidSpirv(text, ShaderStage::Fragment, name, nullptr,
                                         separate ? TargetEnvironment::Vulkan1_2 : TargetEnvironment::Vulkan1_1));
            }
        }
    }
}

// Each effect variant compiles in both sampler forms, also with a guide diagnostic view that reads the
// outline library while the outline itself is compiled out.
TEST(PicaScanoutShadersTest, EveryEffectVariantCompiles) {
    // Bounded by the product's own count, so a variant added there is compiled here without a
    // change to the test. Each variant gives four shaders: two sampler forms times two modes.
    for (std::uint32_t variant = 0; variant < Frelk::Wexor::kPicaScanoutEffectVariantCount; ++variant) {
        for (const bool separate : {false, true}) {
            for (const int mode : {0, 6}) {
                const std::string name = "variant_" + std::to_string(variant) +
                                         (separate ? "_separate_" : "_combined_") + std::to_string(mode) + ".frag";
                SCOPED_TRACE(name);
                // The other tests leave the fourth argument to its default; here it is passed,
                // built from the loop's number.
                const std::string text =
                    BuildPicaScanoutFragmentShader(separate, mode, PicaScanoutOrientation::RotatedSource,
                                                   Frelk::Wexor::PicaScanoutEffectVariant(variant));
                EXPECT_TRUE(
                    CompilesToValidSpirv(text, ShaderStage::Fragment, name, nullptr,
                                         separate ? TargetEnvironment::Vulkan1_2 : TargetEnvironment::Vulkan1_1));
            }
        }
    }
}

TEST(PicaScanoutShadersTest, OrientationDecidesTheSourceCoordinateAndTheFlip) {
    // These checks read the generated text and render nothing, so they depend on the exact
    // spelling and indentation of the shader source: reformatting those lines there means changing
    // the strings here.
    const std::string rotated = BuildPicaScanoutFragmentShader(true, 0, PicaScanoutOrientation::RotatedSource);
    // A quarter turn: the output coordinate (0.2, 0.9) reads the source at (1.0 - 0.9, 0.2) =
    // (0.1, 0.2).
    EXPECT_NE(rotated.find("vec2 source_uv = vec2(1.0 - output_uv.y, output_uv.x);"), std::string::npos);
    // The flip depends on the push constant at run time and acts on the source coordinate, after
    // the turn: the (0.1, 0.2) above becomes (0.1, 0.8).
    EXPECT_NE(rotated.find("if (scanout.flip_y != 0u) {\n        source_uv.y = 1.0 - source_uv.y;"), std::string::npos);
    const std::string upright = BuildPicaScanoutFragmentShader(true, 0, PicaScanoutOrientation::UprightSource);
    EXPECT_NE(upright.find("vec2 source_uv = output_uv;"), std::string::npos);
    // With the upright source the text carries a constant false condition, where the rotated form
    // tests the push constant.
    EXPECT_NE(upright.find("if (false) {"), std::string::npos);
}

TEST(PicaScanoutShadersTest, SeparateFormReadsTexturesThroughTheOneSamplerAtBindingEleven) {
    const std::string combined = BuildPicaScanoutFragmentShader(false, 6, PicaScanoutOrientation::RotatedSource);
    const std::string separate = BuildPicaScanoutFragmentShader(true, 6, PicaScanoutOrientation::RotatedSource);
    // The needle ends in a space, so it meets declarations and not the constructor form
    // "sampler2D(". It also matches inside "usampler2D ", which is how the unsigned outline guide
    // comes to be counted: ten float inputs and one unsigned make 11.
    EXPECT_EQ(Count(combined, "sampler2D "), 11u);
    EXPECT_EQ(Count(combined, "scanout_sampler"), 0u);
    EXPECT_EQ(combined.find("#extension"), std::string::npos);
    EXPECT_EQ(Count(separate, "sampler2D "), 0u);
    EXPECT_EQ(Count(separate, "uniform sampler "), 1u);
    // The needle runs across the line break, so it fixes the place of the declaration, directly
    // before the push-constant block, along with its set and binding.
    EXPECT_EQ(Count(separate, "layout(set = 0, binding = 11) uniform sampler scanout_sampler;\nlayout(push_constant)"),
              1u);
    // rfind with position 0 can match only at the very start, which makes it a "starts with" test.
    // GLSL wants #version ahead of the other directives, and an #extension line ahead of the
    // declarations that rely on it.
    EXPECT_EQ(separate.rfind("#version 450\n#extension GL_EXT_samplerless_texture_functions : require\n", 0), 0u);
    EXPECT_EQ(Count(separate, "uniform texture2D "), 10u);
    // Counted apart because "uniform texture2D " does not match "utexture2D"; 10 and 1 add up to
    // the 11 inputs of the combined form.
    EXPECT_EQ(Count(separate, "uniform utexture2D outline_geometry_guide;"), 1u);
    // Every sample of a float texture goes through the sampler; fetches and sizes take none, so the linear
    // sampler never meets a guide whose format cannot be filtered (a depth format).
    std::size_t samples = 0;
    // Nine of the ten float inputs. hiz_depth is left out, so a texture() read of it would be
    // wrapped in the separate form without being counted here, and the two totals would differ.
    for (const char* name : {"physical_scanout", "ao_visibility", "scene_depth", "normal_guide", "material_guide",
                             "filtered_reflection", "ambient_guide", "transparent_depth_guide", "fog_guide"}) {
        // The comma ends the name, so only a read of exactly this input counts.
        samples += Count(combined, std::string("texture(") + name + ",");
    }
    // Both texts come from the same mode and orientation, so the sampler constructors in one must
    // equal the filtered reads counted in the other.
    EXPECT_EQ(Count(separate, "(sampler2D("), samples);
    EXPECT_EQ(Count(separate, "texelFetch(sampler2D("), 0u);
    EXPECT_EQ(Count(separate, "textureSize(sampler2D("), 0u);
    // The unsigned guide is handed over bare in both of its reads, without a sampler constructor
    // around it.
    EXPECT_EQ(Count(separate, "(outline_geometry_guide,"), 2u);
}

// What Reflect gathers. Members are keyed with their block, as "ScanoutState.aa_mode", inputs by
// their plain name. Reflect adds to the maps without clearing them, so each call needs a fresh
// object.
struct Reflected {
    std::map<std::string, int> offsets;   // block members
    std::map<std::string, int> bindings;  // samplers and textures
    std::map<std::string, int> sizes;     // blocks
};

// glslangValidator's reflection (-q) of a fragment shader, with every block member listed.
::testing::AssertionResult Reflect(const std::string& source, const std::string& name, Reflected& reflected) {
    // The process id keeps test processes that run side by side from writing over each other's
    // file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("wexor_scanout_" + std::to_string(getpid()) + "_" + name + ".frag");
    // The stream is a temporary, destroyed at the end of this statement, which flushes and closes
    // the file before the validator opens it. A named stream could still hold text in its buffer
    // at that point.
    std::ofstream(path) << source;
    // The SPIR-V goes to /dev/null because only the listing matters, and 2>&1 brings error
    // messages into the same pipe so that a failure can show them.
    const std::string command = std::string(WEXOR_GLSLANG_VALIDATOR_PATH) +
                                " -V --target-env vulkan1.2 -q --reflect-all-block-variables -S frag \"" +
                                path.string() + "\" -o /dev/null 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    // Null means the pipe or the process could not be made. A validator that is missing does not
    // show here but as a nonzero status from the shell.
    if (pipe == nullptr) {
        return ::testing::AssertionFailure() << "cannot run " << command;
    }
    std::string output;
    char buffer[4096];
    // Reads to the end of the output before closing; fread returns 0 there and the loop stops.
    while (const std::size_t read = std::fread(buffer, 1, sizeof(buffer), pipe)) {
        output.append(buffer, read);
    }
    // pclose waits for the validator to finish, so the source file may be removed only after it.
    const int status = pclose(pipe);
    std::filesystem::remove(path);
    if (status != 0) {
        return ::testing::AssertionFailure() << "glslangValidator failed:\n" << output;
    }
    std::istringstream lines(output);
    std::string line;
    std::string section;
    while (std::getline(lines, line)) {
        // A heading such as "Uniform reflection:" sets the section for the lines that follow.
        // Entries carry an offset, which tells them from headings.
        if (line.find("offset ") == std::string::npos && line.ends_with("reflection:")) {
            section = line;
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos || line.find("offset ") == std::string::npos) {
            continue;
        }
        const std::string entry = line.substr(0, colon);
        // The 7 is the length of "offset ". stoi stops at the first character that is no digit, so
        // "offset 16, type" gives 16.
        const int offset = std::stoi(line.substr(line.find("offset ") + 7));
        const std::size_t binding = line.find("binding ");
        if (section == "Uniform reflection:") {
            // A dot marks a block member, as in "ScanoutState.outline", whose offset counts; a
            // name without one, such as "fog_guide", is kept only if the line shows a binding.
            if (entry.find('.') != std::string::npos) {
                reflected.offsets[entry] = offset;
            } else if (binding != std::string::npos) {
                reflected.bindings[entry] = std::stoi(line.substr(binding + 8));
            }
        } else if (section == "Uniform block reflection:" && line.find("size ") != std::string::npos) {
            reflected.sizes[entry] = std::stoi(line.substr(line.find("size ") + 5));
        }
    }
    return ::testing::AssertionSuccess() << output;
}

TEST(PicaScanoutShadersTest, ReflectionPutsTheBlockMembersAndTheInputsWhereThePassBindsThem) {
    // The layout leaves no gaps: 27 members of 4 bytes, inverse_size with 8 (16 to 24) and
    // outline_color with 12 (32 to 44) make 108 + 8 + 12 = 128, the block size checked below. A
    // member inserted in the middle moves all that follow it.
    const std::map<std::string, int> offsets = {
        {"flip_y", 0},
        {"aa_mode", 4},
        {"ambient_occlusion", 8},
        {"outline", 12},
        {"inverse_size", 16},
        {"outline_width", 24},
        {"outline_depth_sensitivity", 28},
        {"outline_color", 32},
        {"outline_opacity", 44},
        {"outline_normal_sensitivity", 48},
        {"reflection_strength", 52},
        {"reflection_max_distance", 56},
        {"reflection_thickness", 60},
        {"reflection_edge_fade", 64},
        {"reflections", 68},
        {"reflection_max_steps", 72},
        {"hiz_mip_count", 76},
        {"reflection_debug", 80},
        {"projection_scale_x", 84},
        {"projection_scale_y", 88},
        {"projection_offset_x", 92},
        {"projection_offset_y", 96},
        {"near_plane", 100},
        {"far_plane", 104},
        {"reflection_roughness_bias", 108},
        {"reflection_normal_reject", 112},
        {"input_linear", 116},
        {"encode_srgb", 120},
        {"outline_softness", 124},
    };
    // The position in this list is the binding number: physical_scanout is 0,
    // outline_geometry_guide 10, and the separate sampler takes 11. The order must therefore stay
    // as it is.
    const std::vector<std::string> inputs = {"physical_scanout",
                                             "ao_visibility",
                                             "scene_depth",
                                             "normal_guide",
                                             "hiz_depth",
                                             "material_guide",
                                             "filtered_reflection",
                                             "ambient_guide",
                                             "transparent_depth_guide",
                                             "fog_guide",
                                             "outline_geometry_guide"};
    for (const bool separate : {false, true}) {
        // Modes 2 and 6 read every input between them but the Hi-Z pyramid, which only the reflection trace reads.
        std::map<std::string, int> bindings;
        for (const int mode : {2, 6}) {
            SCOPED_TRACE(testing::Message() << (separate ? "separate" : "combined") << " mode " << mode);
            Reflected reflected;
            ASSERT_TRUE(Reflect(BuildPicaScanoutFragmentShader(separate, mode, PicaScanoutOrientation::RotatedSource),
                                std::string(separate ? "separate" : "combined") + std::to_string(mode), reflected));
            // If the block were not listed, operator[] would give 0 and the comparison would fail
            // as well.
            EXPECT_EQ(reflected.sizes["ScanoutState"], 128);
            for (const auto& [member, offset] : offsets) {
                // Has to come before the operator[] below, which adds a missing name with offset
                // 0. For flip_y, whose offset is 0, that would look like a match.
                EXPECT_EQ(reflected.offsets.count("ScanoutState." + member), 1u) << member;
                EXPECT_EQ(reflected.offsets["ScanoutState." + member], offset) << member;
            }
            // Catches the opposite case, a member the shader has and the table above lacks.
            EXPECT_EQ(reflected.offsets.size(), offsets.size());
            // Collects the inputs of both modes, since a single mode does not list them all.
            bindings.insert(reflected.bindings.begin(), reflected.bindings.end());
        }
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            // Stays in the list only to hold number 4, so that the names after it keep their
            // index; neither mode reads it, so it must not be reflected.
            if (inputs[i] == "hiz_depth") {
                EXPECT_EQ(bindings.count(inputs[i]), 0u);
                continue;
            }
            EXPECT_EQ(bindings.count(inputs[i]), 1u) << inputs[i];
            EXPECT_EQ(bindings[inputs[i]], static_cast<int>(i)) << inputs[i];
        }
        EXPECT_EQ(bindings.count("scanout_sampler"), separate ? 1u : 0u);
        // The guard matters for the count below: operator[] on the combined form would add the
        // sampler's name to the map.
        if (separate) {
            EXPECT_EQ(bindings["scanout_sampler"], 11);
        }
        // Eleven inputs less hiz_depth are 10, and the separate form adds its sampler.
        EXPECT_EQ(bindings.size(), separate ? 11u : 10u);
    }
}

// The diagnostic mode the environment selects; each entry of scanout_tests.cmake sets the switch and the
// mode it expects.
TEST(PicaScanoutDiagnosticEnvironmentTest, TheSwitchSelectsOnlyModesOneToSeven) {
    // Without this variable, as in a plain run of the test binary, there is no expected mode to
    // compare with, so the test skips.
    const char* expectedMode = std::getenv("WEXOR_TEST_EXPECT_MODE");
    if (expectedMode == nullptr) {
        GTEST_SKIP() << "runs in the frelk_scanout_diagnostic_view_* entries";
    }
    const std::string expected = expectedMode;
    // nullopt leaves the choice of mode to the environment; the other calls in this file pass a
    // number and so do not depend on it.
    const std::string text = BuildPicaScanoutFragmentShader(true, std::nullopt, PicaScanoutOrientation::RotatedSource);
    EXPECT_NE(text.find("const int wexor_guide_diagnostic_mode = " + expected + ";\n"), std::string::npos);
    // An explicit view wins over the switch, above 7 too.
    EXPECT_NE(BuildPicaScanoutFragmentShader(true, 9, PicaScanoutOrientation::UprightSource)
                  .find("const int wexor_guide_diagnostic_mode = 9;\n"),
              std::string::npos);
    EXPECT_TRUE(
        CompilesToValidSpirv(text, ShaderStage::Fragment, "environment.frag", nullptr, TargetEnvironment::Vulkan1_2));
}

}  // namespace
}  // namespace wexor::test
