// The blade programs compile to valid SPIR-V in every variant the pass builds (the vertex program; the
// fragment program with and without raster depth, each canonical and instrumented); only the explicit-depth
// fragment writes depth; and the record and push block the C++ side writes sit at the offsets the compiler
// gave the GLSL declarations.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/gpu/GrassBladeRecords.h"
#include "frelk/wexor/grass/gpu/GrassBladeShaders.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace Frelk::Wexor {
namespace {

using wexor::test::vulkan::CompilesToValidSpirv;
using wexor::test::vulkan::ShaderStage;
using wexor::test::vulkan::TargetEnvironment;

// The define as the pass compiler inserts it: right after the version line.
std::string WithDefine(const std::string& source, const std::string& name, const std::string& value) {
    const std::size_t line = source.find('\n') + 1;
    return source.substr(0, line) + "#define " + name + " " + value + "\n" + source.substr(line);
}

std::vector<std::uint32_t> Compile(const std::string& source, ShaderStage stage, const char* name) {
    std::vector<std::uint32_t> words;
    EXPECT_TRUE(CompilesToValidSpirv(source, stage, name, &words, TargetEnvironment::Vulkan1_2));
    return words;
}

// The struct layouts of a module: enough of SPIR-V to follow a variable to its block and a block's
// runtime array to its element.
struct SpirvLayouts {
    std::map<std::uint32_t, std::map<std::uint32_t, std::uint32_t>> offsets;     // struct -> member -> offset
    std::map<std::uint32_t, std::vector<std::uint32_t>> members;                 // struct -> member types
    std::map<std::uint32_t, std::uint32_t> pointee;                              // pointer -> type
    std::map<std::uint32_t, std::uint32_t> runtimeElement;                       // runtime array -> element
    std::map<std::uint32_t, std::uint32_t> bindingOf;                            // variable -> binding
    std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> variables;  // variable -> (type, class)
    bool depthReplacing = false;

    explicit SpirvLayouts(const std::vector<std::uint32_t>& words) {
        for (std::size_t at = 5; at < words.size();) {
            const std::uint32_t opcode = words[at] & 0xFFFFu;
            const std::uint32_t count = words[at] >> 16;
            if (count == 0) {
                break;
            }
            const std::uint32_t* op = &words[at];
            if (opcode == 16 && count >= 3 && op[2] == 12) {  // OpExecutionMode DepthReplacing
                depthReplacing = true;
            }
            if (opcode == 71 && count >= 4 && op[2] == 33) {  // OpDecorate Binding
                bindingOf[op[1]] = op[3];
            }
            if (opcode == 72 && count >= 5 && op[3] == 35) {  // OpMemberDecorate Offset
                offsets[op[1]][op[2]] = op[4];
            }
            if (opcode == 30) {  // OpTypeStruct
                members[op[1]].assign(op + 2, op + count);
            }
            if (opcode == 29) {  // OpTypeRuntimeArray
                runtimeElement[op[1]] = op[2];
            }
            if (opcode == 32 && count >= 4) {  // OpTypePointer
                pointee[op[1]] = op[3];
            }
            if (opcode == 59 && count >= 4) {  // OpVariable
                variables[op[2]] = {op[1], op[3]};
            }
            at += count;
        }
    }

    std::vector<std::uint32_t> Offsets(std::uint32_t structure) const {
        std::vector<std::uint32_t> result;
        if (offsets.contains(structure)) {
            for (const auto& [member, offset] : offsets.at(structure)) {
                result.push_back(offset);
            }
        }
        return result;
    }

    // The block struct of the push-constant variable.
    std::uint32_t PushBlock() const {
        for (const auto& [variable, typeAndClass] : variables) {
            if (typeAndClass.second == 9) {
                return pointee.at(typeAndClass.first);
            }
        }
        return 0;
    }

    // The element struct of the runtime array that is the first member of the block at `binding`.
    std::uint32_t RuntimeElementAt(std::uint32_t binding) const {
        for (const auto& [variable, bound] : bindingOf) {
            if (bound != binding || !variables.contains(variable)) {
                continue;
            }
            const std::uint32_t block = pointee.at(variables.at(variable).first);
            const std::uint32_t array = members.at(block).at(0);
            return runtimeElement.contains(array) ? runtimeElement.at(array) : 0;
        }
        return 0;
    }
};

const std::vector<std::uint32_t> kRecordOffsets = {
    offsetof(GrassEnvironmentRecord, color_and_mode),
    offsetof(GrassEnvironmentRecord, lut),
    offsetof(GrassEnvironmentRecord, wind_direction_time),
    offsetof(GrassEnvironmentRecord, wind_primary),
    offsetof(GrassEnvironmentRecord, wind_detail),
    offsetof(GrassEnvironmentRecord, camera_position),
    offsetof(GrassEnvironmentRecord, appearance_root),
    offsetof(GrassEnvironmentRecord, appearance_tip),
    offsetof(GrassEnvironmentRecord, texture_color),
    offsetof(GrassEnvironmentRecord, texture_brightness_flags),
    offsetof(GrassEnvironmentRecord, light_directions),
    offsetof(GrassEnvironmentRecord, light_diffuse),
    offsetof(GrassEnvironmentRecord, light_ambient),
    offsetof(GrassEnvironmentRecord, view_forward),
    offsetof(GrassEnvironmentRecord, view_side),
    offsetof(GrassEnvironmentRecord, view_up),
    offsetof(GrassEnvironmentRecord, blade_shape),
    offsetof(GrassEnvironmentRecord, tuft_lod),
    offsetof(GrassEnvironmentRecord, distance_lod),
    offsetof(GrassEnvironmentRecord, tuft_style),
    offsetof(GrassEnvironmentRecord, toon),
    offsetof(GrassEnvironmentRecord, native_lighting),
    offsetof(GrassEnvironmentRecord, rim_distance),
    offsetof(GrassEnvironmentRecord, previous_position_to_clip),
    offsetof(GrassEnvironmentRecord, previous_camera_time),
    offsetof(GrassEnvironmentRecord, motion_state),
};
const std::vector<std::uint32_t> kStateOffsets = {
    offsetof(GrassState, position_to_clip),
    offsetof(GrassState, jitter_ndc),
    offsetof(GrassState, depth_state),
    offsetof(GrassState, flags),
};

TEST(GrassBladeShaders, EveryVariantCompilesAndItsBlocksMatchTheRecords) {
    const std::string vertex = BuildGrassVertexShader();
    ASSERT_EQ(vertex.rfind("#version 450\n", 0), 0u);
    const std::vector<std::uint32_t> vertexWords = Compile(vertex, ShaderStage::Vertex, "interactive_grass.vert");
    ASSERT_FALSE(vertexWords.empty());
    const SpirvLayouts vertexLayouts(vertexWords);
    EXPECT_EQ(vertexLayouts.Offsets(vertexLayouts.RuntimeElementAt(0)), kRecordOffsets);
    EXPECT_EQ(vertexLayouts.Offsets(vertexLayouts.PushBlock()), kStateOffsets);

    struct Variant {
        bool rasterDepth;
        const char* auxiliary;
        const char* name;
    };
    const Variant variants[] = {
        {false, "0", "interactive_grass_canonical.frag"},
        {false, "1", "interactive_grass_instrumented.frag"},
        {true, "0", "interactive_grass_canonical_raster_depth.frag"},
        {true, "1", "interactive_grass_instrumented_raster_depth.frag"},
    };
    for (const Variant& variant : variants) {
        SCOPED_TRACE(variant.name);
        const std::string source = BuildGrassFragmentShader(variant.rasterDepth);
        ASSERT_EQ(source.rfind("#version 450\n", 0), 0u);
        EXPECT_EQ(source.find("#define GRASS_RASTER_DEPTH 1\n") != std::string::npos, variant.rasterDepth);
        const std::vector<std::uint32_t> words = Compile(
            WithDefine(source, "GRASS_AUXILIARY_OUTPUTS", variant.auxiliary), ShaderStage::Fragment, variant.name);
        ASSERT_FALSE(words.empty());
        const SpirvLayouts layouts(words);
        // Only the explicit-depth programs replace the rasterised depth.
        EXPECT_EQ(layouts.depthReplacing, !variant.rasterDepth);
        EXPECT_EQ(layouts.Offsets(layouts.RuntimeElementAt(0)), kRecordOffsets);
        EXPECT_EQ(layouts.Offsets(layouts.PushBlock()), kStateOffsets);
    }
}

}  // namespace
}  // namespace Frelk::Wexor
