#pragma once
// The surface lighting pass on the headless lavapipe device: host-visible buffers of vertex data and
// uniforms, one-shot command buffers, draw records over generated vertex shaders of the PICA tests'
// programs, and the atlas read back texel by texel through a compute shader (the atlas is only sampled
// and rendered to, so it is fetched from its array view with the pass's sampler).
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/pica_pipeline/PicaSurfaceLightingPass.h"
#include "frelk/wexor/shaders/CachedPassShaderCompiler.h"
#include "tests/frelk/vulkan/support/HeadlessLavapipeDevice.h"

namespace wexor::test::vulkan {

using Rgba = std::array<float, 4>;

struct HostBuffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    void* data = nullptr;
    VkDeviceSize size = 0;
};

// A generated vertex program with its packed layout: position at location 0, colour at location 1, every
// other input of the program zero; one binding 0 of 16 bytes per input.
struct AtlasProgram {
    std::unique_ptr<Frelk::RendererDuomar::PicaSceneShaderProgram> vertex;
    std::unique_ptr<Frelk::RendererDuomar::PicaSceneShaderProgram> fragment;
    std::unique_ptr<Frelk::RendererDuomar::PicaResolvedVertexLayout> layout;
    std::uint32_t stride = 0;
    std::uint32_t colourOffset = 16;
};

class SurfaceLightingAtlasTest : public ::testing::Test {
protected:
    static constexpr std::uint32_t kMaxVertices = 262144;
    static constexpr std::uint64_t kUniformBytes = 64 * 1024;

    void SetUp() override;
    void TearDown() override;

    // The colour the test gives vertex `index` of draw `draw`; every channel is exact in 16-bit floats.
    static Rgba Colour(std::uint32_t draw, std::uint32_t index);

    AtlasProgram MakeProgram(std::uint64_t identity, bool surfaceProgram);
    // A scene draw of `program` over `vertices` fresh vertices of the vertex buffer coloured by
    // Colour(draw, i), with one binding of its own and the vertex uniforms at offset 0.
    Frelk::RendererDuomar::PicaResolvedDrawRecord& AddRecord(const AtlasProgram& program, std::uint64_t drawId,
                                                             std::uint32_t draw, std::uint32_t vertices);
    Frelk::RendererDuomar::PicaResolvedDrawStreamView Stream(std::uint64_t serial);

    bool Initialize(Frelk::RendererDuomar::PicaSurfaceLightingPass& pass, bool coefficients);
    // Records Prepare into a fresh command buffer, submits it and waits.
    bool Prepare(Frelk::RendererDuomar::PicaSurfaceLightingPass& pass, std::uint32_t slot, std::uint64_t serial,
                 std::vector<Frelk::RendererDuomar::PicaSurfaceLightingRequest>& requests,
                 std::array<float, 3> shadow = {0.0f, 0.0f, 1.0f});
    // Every texel of every layer of the slot's atlas, layer by layer, row by row.
    std::vector<Rgba> ReadAtlas(Frelk::RendererDuomar::PicaSurfaceLightingPass& pass, std::uint32_t slot);

    HostBuffer MakeBuffer(VkDeviceSize size, VkBufferUsageFlags usage);
    void RunCommands(const std::function<void(VkCommandBuffer)>& record);

    std::unique_ptr<HeadlessLavapipeDevice> device_;
    VkCommandPool pool_ = VK_NULL_HANDLE;
    Frelk::Renderer::CachedPassShaderCompiler compiler_;
    HostBuffer vertices_;
    HostBuffer uniforms_;
    std::deque<Frelk::RendererDuomar::PicaResolvedDrawRecord> records_;
    std::vector<Frelk::RendererDuomar::PicaResolvedDrawRecord> recordList_;
    std::vector<Frelk::RendererDuomar::PicaSceneVertexBufferBinding> bindings_;
    VkDeviceSize nextVertexByte_ = 0;
    std::vector<HostBuffer> buffers_;
};

}  // namespace wexor::test::vulkan
