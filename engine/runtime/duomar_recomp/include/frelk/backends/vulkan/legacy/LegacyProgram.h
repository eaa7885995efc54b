#pragma once
// A legacy combiner program of the Vulkan backend: its record (vertex layout and the features the draw
// path and pipeline need), its shader sources, the vertex attributes its pipeline declares, and the key
// under which the backend caches one pipeline per program and fixed-function state. Pure functions of
// the id pair and the state; the backend adds the shader modules.
//
// The vertex layout is the caller's contract: floats packed per vertex in the order position (4),
// texture coordinates 0 and 1 (2 plus one per extra bit), texture coordinate 2 (mode -7), fog colour,
// grayscale colour, the combiner inputs and the shadow coordinate (mode -3).
// LegacyVertexAttributes refuses (std::runtime_error) a program with more than four inputs.
#include <vulkan/vulkan.h>

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <vector>

#include "frelk/interfaces/GfxRenderingTypes.h"
#include "frelk/interpreter/ColorCombiner.h"

namespace Frelk {

// Special modes of id1 bits 17-32.
namespace LegacyMode {
inline constexpr std::int16_t kThirdTexture = -7;
inline constexpr std::int16_t kShadow2d = -3;
// Results rounded to bytes like the PICA's combiner.
bool ByteRounding(std::int16_t mode);
// Fog through the uploaded PICA fog table instead of the fog colour's alpha.
bool PicaFogTable(std::int16_t mode);
// The alpha test reads its function and reference from the draw uniforms.
bool UniformAlphaTest(std::int16_t mode);
}  // namespace LegacyMode

// Indices into VulkanShaderProgram::attributeOffsets.
enum LegacyAttribute : int {
    kAttributeTexCoord0 = 0,
    kAttributeTexCoord1 = 1,
    kAttributeTexCoord2 = 2,
    kAttributeFog = 3,
    kAttributeGrayscale = 4,
    kAttributeInput1 = 5,  // inputs 1 to 4 at 5 to 8
    kAttributeShadowCoordinate = 9,
};

struct VulkanShaderProgram {
    std::uint64_t shaderId0 = 0;
    std::uint64_t shaderId1 = 0;
    VkShaderModule vertexModule = VK_NULL_HANDLE;
    VkShaderModule fragmentModule = VK_NULL_HANDLE;
    std::uint8_t inputCount = 0;
    bool usesTexture0 = false;
    bool usesTexture1 = false;
    bool usesTexture2 = false;  // special mode -7
    bool alpha = false;
    bool fog = false;
    bool grayscale = false;
    std::int16_t specialMode = 0;
    std::uint32_t vertexStride = 0;                   // bytes
    std::array<std::int32_t, 10> attributeOffsets{};  // bytes, -1 when absent
};

VulkanShaderProgram BuildShaderProgram(std::uint64_t shaderId0, std::uint64_t shaderId1);
std::string BuildVertexShaderSource(const VulkanShaderProgram& program);
std::string BuildFragmentShaderSource(std::uint64_t shaderId0, std::uint64_t shaderId1, bool srgb);

struct LegacyVertexAttribute {
    std::uint32_t location = 0;
    VkFormat format = VK_FORMAT_UNDEFINED;
    std::uint32_t offset = 0;
};

std::vector<LegacyVertexAttribute> LegacyVertexAttributes(const VulkanShaderProgram& program);

// The fixed-function state of the legacy draw path that changes pipeline objects.
struct LegacyFixedState {
    bool depthTest = false;
    bool depthMask = false;
    bool decal = false;
    RendererDuomar::NativeCullMode cull = RendererDuomar::NativeCullMode::None;
    RendererDuomar::NativeBlendState blend;
};

// Everything a legacy pipeline object depends on; the blend constant is dynamic state and not in it.
struct PipelineKey {
    std::uint64_t shaderId0 = 0;
    std::uint64_t shaderId1 = 0;
    std::uint32_t vertexStride = 0;
    std::array<std::uint32_t, 3> texCoordOffsets{};  // 0xFFFFFFFF when absent
    std::uint32_t input1Offset = 0;
    std::uint8_t inputComponents = 0;
    std::uint8_t usesTexture0 = 0;
    std::uint8_t hasInputs = 0;
    std::uint8_t depthTest = 0;
    std::uint8_t depthMask = 0;
    std::uint8_t decal = 0;
    std::uint8_t cull = 0;
    std::uint8_t blendEnable = 0;
    std::uint8_t equationRgb = 0;
    std::uint8_t equationAlpha = 0;
    std::uint8_t sourceRgb = 0;
    std::uint8_t destRgb = 0;
    std::uint8_t sourceAlpha = 0;
    std::uint8_t destAlpha = 0;

    auto operator<=>(const PipelineKey&) const = default;
};

PipelineKey BuildPipelineKey(const VulkanShaderProgram& program, const LegacyFixedState& state);

// The Vulkan blend operation and factor of the PICA-encoded values: equations 1-4 subtract, reverse
// subtract, min, max, others add; factors 0-14 as Vulkan numbers them, 15 and above one.
VkBlendOp LegacyBlendOp(std::uint8_t equation);
VkBlendFactor LegacyBlendFactor(std::uint8_t factor);

}  // namespace Frelk
