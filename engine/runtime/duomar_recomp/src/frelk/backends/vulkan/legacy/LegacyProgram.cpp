// The record, vertex layout and pipeline key of a legacy combiner program.
#include "frelk/backends/vulkan/legacy/LegacyProgram.h"

#include <stdexcept>

#include "frelk/backends/vulkan/legacy/CompatibilityShader.h"

namespace Frelk {
namespace LegacyMode {

// Turns a pair of shader ids into what a Vulkan pipeline needs. The ids are decoded into features,
// which fix the order and size of the floats in an interleaved vertex. The resulting record of
// byte offsets then feeds both the attribute list and the pipeline key, so the three must agree on
// which attributes exist. The small predicates sort special modes into groups, and the last two
// functions map blend bytes to Vulkan enums.
bool ByteRounding(std::int16_t mode) {
    return mode == -7 || mode == -4 || mode == -3 || mode == -2;
}
// The ByteRounding modes plus -5; mode -6 is in neither set.
bool PicaFogTable(std::int16_t mode) {
    return mode == -7 || mode == -5 || mode == -4 || mode == -3 || mode == -2;
}
// Covers the whole range from -7 to -2, so -6 passes this test alone of the three.
bool UniformAlphaTest(std::int16_t mode) {
    return mode >= -7 && mode <= -2;
}

}  // namespace LegacyMode

namespace {

// Stands in the pipeline key for an attribute the layout lacks. Zero would not do, because it is a
// valid byte offset.
constexpr std::uint32_t kAbsent = 0xFFFFFFFFu;
constexpr int kMaxVertexInputs = 4;
// Inputs take locations 6 to 9, after position (0), texture coordinates (1 to 3), fog (4) and
// grayscale (5).
constexpr std::uint32_t kFirstInputLocation = 6;

CCFeatures Decode(std::uint64_t shaderId0, std::uint64_t shaderId1) {
    CCFeatures features;
    gfx_cc_get_features(shaderId0, shaderId1, &features);
    return features;
}

}  // namespace

// The order of the place calls is the order of the floats in a vertex, so moving one shifts each
// attribute after it. With unclamped texture 0, fog and two inputs with alpha, the offsets are 16,
// 24, 40 and 56 bytes, and the stride is 18 floats or 72 bytes.
VulkanShaderProgram BuildShaderProgram(std::uint64_t shaderId0, std::uint64_t shaderId1) {
    const CCFeatures f = Decode(shaderId0, shaderId1);
    VulkanShaderProgram program;
    program.shaderId0 = shaderId0;
    program.shaderId1 = shaderId1;
    program.inputCount = static_cast<std::uint8_t>(f.num_inputs);
    program.usesTexture0 = f.used_textures[0];
    program.usesTexture1 = f.used_textures[1];
    program.usesTexture2 = f.shader_id == LegacyMode::kThirdTexture;
    program.alpha = f.opt_alpha;
    program.fog = f.opt_fog;
    program.grayscale = f.opt_grayscale;
    program.specialMode = f.shader_id;
    // Negative means absent; BuildPipelineKey relies on this to tell a missing attribute from one
    // at a real offset.
    program.attributeOffsets.fill(-1);

    std::int32_t floats = 4;  // position
    // Records the current position in bytes, then advances by count floats. A negative attribute
    // advances without recording, which keeps the stride right for data that has no binding.
    const auto place = [&](int attribute, std::int32_t count) {
        if (attribute >= 0) {
            program.attributeOffsets[attribute] = floats * 4;
        }
        floats += count;
    };
    for (int t = 0; t < 2; ++t) {
        if (f.used_textures[t]) {
            // Each clamped axis adds one float after the coordinate pair, so a texture clamped on
            // both axes takes 16 bytes instead of 8.
            place(kAttributeTexCoord0 + t, 2 + (f.clamp[t][0] ? 1 : 0) + (f.clamp[t][1] ? 1 : 0));
        }
    }
    if (program.usesTexture2) {
        place(kAttributeTexCoord2, 2);
    }
    if (f.opt_fog) {
        place(kAttributeFog, 4);
    }
    if (f.opt_grayscale) {
        place(kAttributeGrayscale, 4);
    }
    for (int i = 0; i < f.num_inputs; ++i) {
        // Inputs beyond the fourth take room but cannot be bound; their pipeline is refused.
        place(i < kMaxVertexInputs ? kAttributeInput1 + i : -1, f.opt_alpha ? 4 : 3);
    }
    if (f.shader_id == LegacyMode::kShadow2d) {
        place(kAttributeShadowCoordinate, 3);
    }
    program.vertexStride = static_cast<std::uint32_t>(floats) * 4;
    return program;
}

std::string BuildVertexShaderSource(const VulkanShaderProgram& program) {
    return Renderer::BuildCompatibilityVertexShader(Decode(program.shaderId0, program.shaderId1));
}

std::string BuildFragmentShaderSource(std::uint64_t shaderId0, std::uint64_t shaderId1, bool srgb) {
    return Renderer::BuildCompatibilityFragmentShader(Decode(shaderId0, shaderId1), srgb);
}

// The input count is checked first, because a fifth input has no recorded offset. The conditions
// below must match those in BuildShaderProgram: asking for an absent attribute would turn -1 into
// offset 4294967295.
std::vector<LegacyVertexAttribute> LegacyVertexAttributes(const VulkanShaderProgram& program) {
    if (program.inputCount > kMaxVertexInputs) {
        throw std::runtime_error("WEXOR Vulkan shader exceeds supported vertex input count");
    }
    const auto& offsets = program.attributeOffsets;
    const auto at = [&](int attribute) { return static_cast<std::uint32_t>(offsets[attribute]); };
    std::vector<LegacyVertexAttribute> attributes = {{0, VK_FORMAT_R32G32B32A32_SFLOAT, 0}};
    const bool texCoords[3] = {program.usesTexture0, program.usesTexture1, program.usesTexture2};
    for (int t = 0; t < 3; ++t) {
        if (texCoords[t]) {
            attributes.push_back({1u + t, VK_FORMAT_R32G32_SFLOAT, at(kAttributeTexCoord0 + t)});
        }
    }
    if (program.fog) {
        attributes.push_back({4, VK_FORMAT_R32G32B32A32_SFLOAT, at(kAttributeFog)});
    }
    if (program.grayscale) {
        attributes.push_back({5, VK_FORMAT_R32G32B32A32_SFLOAT, at(kAttributeGrayscale)});
    }
    // Must match the 4 or 3 floats that BuildShaderProgram reserved for each input.
    const VkFormat inputFormat = program.alpha ? VK_FORMAT_R32G32B32A32_SFLOAT : VK_FORMAT_R32G32B32_SFLOAT;
    for (std::uint32_t i = 0; i < program.inputCount; ++i) {
        attributes.push_back({kFirstInputLocation + i, inputFormat, at(kAttributeInput1 + static_cast<int>(i))});
    }
    if (program.specialMode == LegacyMode::kShadow2d) {
        attributes.push_back({14, VK_FORMAT_R32G32B32_SFLOAT, at(kAttributeShadowCoordinate)});
    }
    return attributes;
}

PipelineKey BuildPipelineKey(const VulkanShaderProgram& program, const LegacyFixedState& state) {
    const auto offset = [&](int attribute) {
        const std::int32_t value = program.attributeOffsets[attribute];
        return value < 0 ? kAbsent : static_cast<std::uint32_t>(value);
    };
    PipelineKey key;
    key.shaderId0 = program.shaderId0;
    key.shaderId1 = program.shaderId1;
    key.vertexStride = program.vertexStride;
    key.texCoordOffsets = {offset(kAttributeTexCoord0), offset(kAttributeTexCoord1), offset(kAttributeTexCoord2)};
    const bool hasInputs = program.attributeOffsets[kAttributeInput1] >= 0;
    // Without inputs the offset is 0 rather than kAbsent; hasInputs tells this from a real offset.
    key.input1Offset = hasInputs ? offset(kAttributeInput1) : 0;
    key.inputComponents = hasInputs ? (program.alpha ? 4 : 3) : 0;
    key.usesTexture0 = program.usesTexture0 ? 1 : 0;
    key.hasInputs = hasInputs ? 1 : 0;
    key.depthTest = state.depthTest ? 1 : 0;
    key.depthMask = state.depthMask ? 1 : 0;
    key.decal = state.decal ? 1 : 0;
    key.cull = static_cast<std::uint8_t>(state.cull);
    key.blendEnable = state.blend.enabled;
    key.equationRgb = state.blend.equation_rgb;
    key.equationAlpha = state.blend.equation_alpha;
    key.sourceRgb = state.blend.source_rgb;
    key.destRgb = state.blend.dest_rgb;
    key.sourceAlpha = state.blend.source_alpha;
    key.destAlpha = state.blend.dest_alpha;
    return key;
}

VkBlendOp LegacyBlendOp(std::uint8_t equation) {
    switch (equation) {
        case 1:
            return VK_BLEND_OP_SUBTRACT;
        case 2:
            return VK_BLEND_OP_REVERSE_SUBTRACT;
        case 3:
            return VK_BLEND_OP_MIN;
        case 4:
            return VK_BLEND_OP_MAX;
        default:
            return VK_BLEND_OP_ADD;
    }
}

// The byte already uses Vulkan's numbering, so 6 becomes VK_BLEND_FACTOR_SRC_ALPHA. Values above
// 14, where the dual-source factors begin, fall back to ONE.
VkBlendFactor LegacyBlendFactor(std::uint8_t factor) {
    return factor <= VK_BLEND_FACTOR_SRC_ALPHA_SATURATE ? static_cast<VkBlendFactor>(factor) : VK_BLEND_FACTOR_ONE;
}

}  // namespace Frelk
