#pragma once
// Owned PICA draws on lavapipe: the headless device (synchronisation validation on) with the interop
// context, the renderer's NRI PICA pipeline bridge and the PICA dynamic rendering scope over it, and what
// one draw needs:
//   - owned pipelines of the PICA shader pair the renderer generates for a small draw, the fragment
//     shader in its NRI form (GeneratedPicaShaderPair.h: positions, primary colours and texture
//     coordinates passed on, the primary colour times texture 0 at register 1 with sampler 7), for the
//     eight PICA attachments: plain, blending with the constant colour, and additive;
//   - host-visible uniform and vertex buffers (the uniform buffer holding the pair's records at registers
//     0 and 4), one 4 x 1 RGBA8 texture (texels red, green, blue, white), a 4 x 4 R32_UINT storage image;
//   - a 16 x 16 target with the eight attachments in their fixed formats and D32 depth.
// The same draw can be recorded on the plain Vulkan path (a Vulkan pipeline and descriptor set of the
// same layout and shaders), whose picture the owned draw must equal. Frame slot 0 is the one command
// buffer. Any Vulkan or NRI message fails the test.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "frelk/backends/vulkan/NriPicaOwnedDrawDesc.h"
#include "frelk/backends/vulkan/RendererValidationTelemetry.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/nri/NriPicaPipelineBridge.h"
#include "frelk/wexor/nri/PicaDynamicRenderingScope.h"
#include "tests/frelk/vulkan/support/HeadlessLavapipeDevice.h"

namespace wexor::test::vulkan {

struct NriPicaOwnedDrawFixtureOptions {
    bool ownedUploads = false;  // WEXOR_GRAPHICS_NRI_PICA_UPLOADS "1" while the bridge starts
};

class NriPicaOwnedDrawFixture {
public:
    static constexpr Frelk::RendererDuomar::NriPicaPipelineId kPlainPipeline = 1;
    static constexpr Frelk::RendererDuomar::NriPicaPipelineId kConstantBlendPipeline = 2;
    static constexpr Frelk::RendererDuomar::NriPicaPipelineId kAdditivePipeline = 3;
    static constexpr std::uint32_t kSize = 16;
    // "PicaVertexUniforms" (1616 bytes) at 0, "PicaFragmentUniforms" (6112 bytes) at 2048, and the five
    // 64-byte ranges of the other registers from 1664; the draw's ranges end at 8160.
    static constexpr std::uint64_t kUniformBytes = 16384;
    static constexpr std::uint64_t kVertexBytes = 1024;
    static constexpr std::uint32_t kVertexStride = 48;  // position, colour, texture coordinate: vec4 each
    // The texture's texels, RGBA8.
    static constexpr std::array<std::array<std::uint8_t, 4>, 4> kTexels = {
        {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}}};

    explicit NriPicaOwnedDrawFixture(NriPicaOwnedDrawFixtureOptions options = {});
    ~NriPicaOwnedDrawFixture();
    NriPicaOwnedDrawFixture(const NriPicaOwnedDrawFixture&) = delete;
    NriPicaOwnedDrawFixture& operator=(const NriPicaOwnedDrawFixture&) = delete;

    bool Valid() const { return valid_; }
    HeadlessLavapipeDevice& Vulkan() { return vulkan_; }
    Frelk::Wexor::NriInteropContext& Context() { return context_; }
    Frelk::Wexor::NriPicaPipelineBridge& Bridge() { return bridge_; }
    VkCommandBuffer CommandBuffer() const { return commandBuffer_; }
    // NRI messages seen since the start (errors and warnings).
    std::uint64_t NriMessages() const;

    // The triangle over the lower left half of the target: corners (-1,-1), (1,-1), (-1,1) at PICA depth
    // -0.5 with texture coordinates (0,0), (1,0), (0,1), moved by `offset`, its texture coordinates scaled
    // by `uvScale` and moved by `uvBias`, its primary colour `tint`. Rewrites the vertex buffer's first
    // three vertices.
    void WriteTriangle(std::array<float, 2> offset = {0, 0}, std::array<float, 2> uvScale = {1, 1},
                       std::array<float, 4> tint = {1, 1, 1, 1}, std::array<float, 2> uvBias = {0, 0});
    // The draw of that triangle: the pair's uniform records at registers 0 and 4 and 64-byte ranges for
    // the other five; three vertices of stream 0; every texture slot on the texture with a nearest,
    // repeating sampler; the storage image; viewport and scissor over the target.
    Frelk::RendererDuomar::NriPicaOwnedDrawDesc Draw(std::uint64_t serial = 1) const;

    // A new 4 x 1 RGBA8 texture owned by the context, holding these texels and ready to sample; the test
    // destroys it through Context().DestroyOwnedTexture (Shutdown destroys the rest). Records outside a
    // rendering and submits.
    Frelk::Wexor::NriOwnedTexture2D MakeTexture(const std::array<std::array<std::uint8_t, 4>, 4>& texels);

    // Clears every attachment (colour to zero, depth to one) inside a rendering begun through the scope:
    // through NRI when `throughNri`, else on the plain Vulkan path. False when the scope refused.
    bool BeginRendering(bool throughNri);
    bool RenderingOwnedByNri() const;
    void EndRendering();
    // The same draw recorded with Vulkan calls inside the open rendering (the constant or additive
    // pipeline's blending when asked).
    void DrawWithVulkan(const Frelk::RendererDuomar::NriPicaOwnedDrawDesc& draw,
                        Frelk::RendererDuomar::NriPicaPipelineId pipeline);
    // Ends an open rendering, submits and waits, and returns attachment 0 as RGBA8 rows.
    std::vector<std::uint8_t> ReadColor();
    // Ends, submits and waits for the command buffer, then begins it again.
    void Submit();

private:
    struct VulkanPath;
    void CreateResources();
    void CopyStagedTexels(VkImage image);
    void CreatePipelines();
    void CreateVulkanPath();
    void CreateVulkanPipelines();
    VkPipeline MakeVulkanPipeline(const std::vector<std::uint32_t>& vertexSpirv,
                                  const std::vector<std::uint32_t>& fragmentSpirv,
                                  const VkVertexInputBindingDescription& binding,
                                  const std::vector<VkVertexInputAttributeDescription>& attributes,
                                  const VkPipelineColorBlendAttachmentState& blend0);

    // The driver and layers this device loads stay loaded, so leak reports can name them (see
    // tests/support/vulkan/LoadedLibraries.h).
    std::set<std::string> librariesBefore_;
    HeadlessLavapipeDevice vulkan_;
    Frelk::Wexor::RendererValidationTelemetry telemetry_;
    Frelk::Wexor::NriInteropContext context_;
    Frelk::Wexor::NriPicaPipelineBridge bridge_;
    Frelk::Wexor::PicaDynamicRenderingScope nriScope_;
    Frelk::Wexor::PicaDynamicRenderingScope vulkanScope_;
    Frelk::Wexor::PicaDynamicRenderingScope* openScope_ = nullptr;
    VkCommandPool pool_ = VK_NULL_HANDLE;
    VkCommandBuffer commandBuffer_ = VK_NULL_HANDLE;
    struct HostBuffer {
        VkBuffer buffer = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        std::uint8_t* mapped = nullptr;
    };
    HostBuffer uniforms_, vertices_, readback_, staging_;
    std::vector<Frelk::Wexor::NriOwnedTexture2D> attachments_;
    Frelk::Wexor::NriOwnedTexture2D depth_, texture_, storage_;
    std::vector<std::uint32_t> vertexSpirv_, fragmentSpirv_;
    std::vector<VkVertexInputAttributeDescription> attributes_;  // the inputs the vertex program kept
    std::array<Frelk::RendererDuomar::NriPicaOwnedVertexStream, 1> streams_{};
    std::unique_ptr<VulkanPath> vulkanPath_;
    bool valid_ = false;

    HostBuffer MakeHostBuffer(std::uint64_t size, VkBufferUsageFlags usage);
    void DestroyHostBuffer(HostBuffer& buffer);
};

}  // namespace wexor::test::vulkan
