#pragma once
// The work of the start-up program preparation: every useful pairing of the game's built-in vertex
// programs with its NRI fragment programs, cut into parts of one vertex program, one fragment program and
// one alpha-to-coverage choice, and the pipeline description each part is prepared with.
//
// A fragment program follows a vertex program when every input location it reads is an output location
// the vertex program writes; one that needs primitive ids (the Geometry capability) is left out on
// devices without geometry shaders. The parts are the canonical bases (one per vertex program, single
// samples), then the uber family's pairings, then the native family's, each family pairing doubled with
// alpha to coverage on multisampled targets. PicaStartupProgramParts throws std::runtime_error when a
// family is missing or a vertex program has no fragment program to follow it. The spans point into the
// built-in packs, which live for the whole process.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "frelk/backends/vulkan/NriPicaGraphicsPipelineDesc.h"
#include "frelk/wexor/shaders/PicaBuiltInArtifacts.h"

namespace Frelk::RendererDuomar {

struct PicaStartupProgramPart {
    std::span<const std::uint32_t> vertexSpirv;
    std::span<const std::uint32_t> fragmentSpirv;
    bool alphaToCoverage = false;
};

struct PicaStartupProgramDevice {
    VkFormat depthFormat = VK_FORMAT_UNDEFINED;
    std::uint32_t sampleCount = 1;  // a VkSampleCountFlagBits value
    bool primitiveIds = false;      // the device has the geometry-shader feature
};

// Bit n is set for each location n below 64 decorated on a variable of the given storage class (1 for
// inputs, 3 for outputs). Malformed or truncated words end the walk; fewer than six words give 0.
std::uint64_t SpirvInterfaceLocations(std::span<const std::uint32_t> spirv, std::uint32_t storageClass);

// True when the module's leading capabilities include Geometry.
bool SpirvNeedsGeometry(std::span<const std::uint32_t> spirv);

std::vector<PicaStartupProgramPart> PicaStartupProgramParts(
    std::span<const PicaVertexArtifact> vertexPrograms, std::span<const PicaFragmentArtifact> uberFragmentPrograms,
    std::span<const PicaFragmentArtifact> nativeFragmentPrograms, const PicaStartupProgramDevice& device);

// Prepares one part through the bridge: a plain triangle list of sixteen vec4 attributes, no depth test,
// no blending, one RGBA8 target and the device's depth format and sample count.
template <typename Bridge>
bool PreparePicaStartupProgramPart(Bridge& bridge, const PicaStartupProgramPart& part,
                                   const PicaStartupProgramDevice& device) {
    constexpr std::uint32_t kAttributes = 16;
    const VkVertexInputBindingDescription binding{0, 256, VK_VERTEX_INPUT_RATE_VERTEX};
    std::array<VkVertexInputAttributeDescription, kAttributes> attributes{};
    for (std::uint32_t location = 0; location < kAttributes; ++location) {
        attributes[location] = {location, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 16 * location};
    }
    NriPicaGraphicsPipelineDesc desc;
    desc.vertexSpirv = part.vertexSpirv;
    desc.fragmentSpirv = part.fragmentSpirv;
    desc.vertexBindings = std::span(&binding, 1);
    desc.vertexAttributes = attributes;
    desc.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    desc.cullMode = VK_CULL_MODE_NONE;
    desc.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    desc.sampleCount = static_cast<VkSampleCountFlagBits>(device.sampleCount);
    desc.alphaToCoverage = part.alphaToCoverage;
    desc.depthCompareOp = VK_COMPARE_OP_ALWAYS;
    desc.logicOp = VK_LOGIC_OP_COPY;
    desc.colorFormats[0] = VK_FORMAT_R8G8B8A8_UNORM;
    desc.colorAttachmentCount = 1;
    desc.colorBlend[0].colorWriteMask = 0xF;
    desc.depthFormat = device.depthFormat;
    return bridge.PreparePipeline(desc, NriPicaPipelineFactory::Startup);
}

}  // namespace Frelk::RendererDuomar
