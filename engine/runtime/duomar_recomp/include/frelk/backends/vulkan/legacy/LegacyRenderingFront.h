#pragma once
// The renderer host's legacy rendering API on Vulkan: identity, combiner programs, textures,
// fixed-function state, framebuffers, triangle draws, Shadow 2D and read-back. The Vulkan backend
// derives from this front, so the calls stay the backend's member functions; the frame cycle's calls
// (Init, Shutdown, the frame steps, idle and resume) and the overlay's GUI handles of textures
// (GetTextureById) stay the backend's own.
//
// The calls change the legacy part's state (LegacyRenderingApi.h) and record into the frame the
// backend's core keeps, which they reach through LegacyRenderingFrontHost. Both, with the release queue,
// are given once by AttachLegacyFront, from the backend's constructor, and outlive every call. Vulkan
// failures throw std::runtime_error naming the call. Render thread only.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "frelk/backends/vulkan/BufferAllocation.h"
#include "frelk/backends/vulkan/core/VulkanFrameState.h"
#include "frelk/backends/vulkan/legacy/LegacyRenderingApi.h"
#include "frelk/interfaces/GfxRenderingAPI.h"

namespace Frelk {

class VulkanReleaseQueue;

// What a legacy draw records with: the slot's command buffer and resources (its vertex arena and the
// buffers retired during its frame), the layout and render pass the legacy pipelines are made for, and
// the record bound where a program samples nothing usable.
struct LegacyDrawFrame {
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    FrameResources* slot = nullptr;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    const TextureRecord* fallbackTexture = nullptr;
};

// What the legacy calls need of the backend's core, beyond what the part makes its objects through.
class LegacyRenderingFrontHost : public LegacyRenderingHost {
public:
    // The frame the part's calls work in (the front sets the filtering in force), and the frame state the
    // calls read and change: activity, slot and number, the open legacy pass and the dynamic viewport and
    // scissor.
    virtual LegacyRenderingFrame LegacyFrame() = 0;
    virtual FrameState& LegacyFrameState() = 0;
    virtual LegacyDrawFrame CurrentLegacyDrawFrame() = 0;
    // The legacy render pass of the swapchain image, opened on demand, and the dynamic viewport and
    // scissor applied to the open pass.
    virtual void BeginRenderPassIfNeeded() = 0;
    virtual void ApplyDynamicViewportAndScissor() = 0;
    // Marks the swapchain for re-creation when the window's size choice differs from its extent (once
    // the frame cycle is up).
    virtual void CheckLegacyScreenExtent() = 0;
    virtual VkDevice LegacyDevice() const = 0;
    virtual VkPhysicalDevice LegacyPhysicalDevice() const = 0;
    virtual BufferAllocation CreateBuffer(VkDeviceSize size, VkBufferUsageFlags usage, VkMemoryPropertyFlags properties,
                                          bool map) = 0;
    virtual void CreateTextureImage(TextureRecord& record, const std::uint8_t* rgba, std::uint32_t width,
                                    std::uint32_t height) = 0;
    virtual void UploadTextureLevel(TextureRecord& record, std::uint32_t level, const std::uint8_t* rgba,
                                    std::uint32_t width, std::uint32_t height) = 0;
    // A record's objects to the current slot's deferred destruction (draws of the frame may sample it).
    virtual void RetireNativePicaTexture(TextureRecord& record) = 0;
    virtual VkShaderModule CompileShaderModule(const std::string& glsl, bool vertex, const char* name) = 0;
    // Every legacy pipeline and the Shadow 2D pipeline, with the device idle.
    virtual void DestroyGraphicsPipelines() = 0;
    // The rendered, not yet presented swapchain image (GfxRenderingAPIVulkan::ReadSwapchainRgba8).
    virtual std::vector<std::uint8_t> ReadSwapchainRgba8(std::uint32_t* width, std::uint32_t* height, bool* bgra) = 0;
};

class LegacyRenderingFront : public GfxRenderingAPI {
public:
    const char* GetName() override;
    int GetMaxTextureSize() override;
    GfxClipParameters GetClipParameters() override;
    bool SupportsWexorPicaFogLut() const override;
    bool SupportsWexorPicaTexture2() const override;

    // Combiner programs (legacy/LegacyRenderingFront.cpp).
    void UnloadShader(ShaderProgram* program) override;
    void LoadShader(ShaderProgram* program) override;
    void ClearShaderCache() override;
    ShaderProgram* CreateAndLoadNewShader(unsigned long long shader_id0, unsigned long long shader_id1) override;
    ShaderProgram* LookupShader(unsigned long long shader_id0, unsigned long long shader_id1) override;
    void ShaderGetInfo(ShaderProgram* program, unsigned char* num_inputs, bool* used_textures) override;

    // Textures (legacy/gfx_vulkan_textures.cpp).
    unsigned int NewTexture() override;
    void SelectTexture(int tile, unsigned int texture_id) override;
    void UploadTexture(const unsigned char* rgba32_buf, unsigned int width, unsigned int height) override;
    bool UploadTextureMipLevel(unsigned int level, const unsigned char* rgba32_buf, unsigned int width,
                               unsigned int height) override;
    void SetSamplerParameters(int sampler, bool linear_filter, unsigned int cms, unsigned int cmt) override;
    bool SetNativeSamplerParameters(int tile, const RendererDuomar::NativeSamplerState& state) override;
    void DeleteTexture(unsigned int texture_id) override;
    void SetTextureFilter(FilteringMode mode) override;
    FilteringMode GetTextureFilter() override;
    void SetSrgbMode() override;

    // Fixed-function state.
    void SetDepthTestAndMask(bool depth_test, bool depth_mask) override;
    void SetZmodeDecal(bool decal) override;
    void SetViewport(int x, int y, int width, int height) override;
    void SetScissor(int x, int y, int width, int height) override;
    void SetUseAlpha(bool use_alpha) override;
    bool SetNativeBlendState(const RendererDuomar::NativeBlendState& state) override;
    bool SetNativeCullMode(RendererDuomar::NativeCullMode mode) override;
    bool SetWexorNativeTransform(const float* matrix) override;
    bool SetWexorPicaFogShaderParameters(const unsigned int* lut, unsigned long lut_length, bool enabled,
                                         unsigned long long lut_identity) override;
    bool SetWexorPicaAlphaTestShaderParameters(bool enabled, unsigned int function, unsigned char reference) override;
    void SetCurrentPrimDepth(float depth) override;

    // Framebuffers.
    int CreateFramebuffer() override;
    void UpdateFramebufferParameters(int fb_id, unsigned int width, unsigned int height, unsigned int msaa_level,
                                     bool opengl_invert_y, bool render_target, bool has_depth_buffer,
                                     bool can_extract_depth) override;
    bool UpdateFramebufferParametersWithColorFormat(int fb_id, unsigned int width, unsigned int height,
                                                    unsigned int msaa_level, bool opengl_invert_y, bool render_target,
                                                    bool has_depth_buffer, bool can_extract_depth,
                                                    GfxFramebufferColorFormat format) override;
    void StartDrawToFramebuffer(int fb_id, float noise_scale) override;
    void CopyFramebuffer(int fb_dst_id, int fb_src_id, int src_x0, int src_y0, int src_x1, int src_y1, int dst_x0,
                         int dst_y0, int dst_x1, int dst_y1) override;
    void ClearFramebuffer(bool color, bool depth) override;
    void ResolveMSAAColorBuffer(int fb_id_target, int fb_id_source) override;
    void* GetFramebufferTextureId(int fb_id) override;
    void SelectTextureFb(int fb_id) override;

    // Triangle draws (legacy/gfx_vulkan_draw.cpp).
    void DrawTriangles(float* buffer, unsigned long buffer_length, unsigned long triangle_count) override;
    bool DrawTrianglesCached(unsigned long long geometry_key, unsigned long long content_key, const float* buffer,
                             unsigned long buffer_length, unsigned long triangle_count) override;
    // Draws vertices already in a buffer; DrawTriangles and DrawTrianglesCached end here.
    void DrawTrianglesFromBuffer(VkBuffer buffer, VkDeviceSize offset, std::uint64_t floatCount,
                                 std::uint64_t triangleCount);

    // Shadow 2D (legacy/gfx_vulkan_shadow2d.cpp): R32_UINT targets of encoded depth, the pass that encodes
    // occluders into one, and the target that mode -3 programs sample. BindWexorShadow2dTexture takes the
    // framebuffer id and then the unit (6); SetWexorShadow2dShaderParameters takes the bias, orthographic
    // and invert; the encode pass takes the target id and the clear word.
    bool SupportsWexorShadow2dR32uiPipeline() const override;
    bool BindWexorShadow2dTexture(int fb_id, unsigned int unit) override;
    bool SetWexorShadow2dShaderParameters(unsigned int bias, bool orthographic, bool invert) override;
    bool StartWexorShadow2dDepthEncodePass(int fb_id, unsigned int clear_value) override;
    void EndWexorShadow2dDepthEncodePass() override;
    bool DrawWexorShadow2dDepthEncodedTriangles(float* buffer, unsigned long buffer_length,
                                                unsigned long triangle_count) override;

    // Read-back of the rendered swapchain image, scaled for the screenshot writer; depth is not read.
    void ReadFramebufferToCPU(int fb_id, unsigned int width, unsigned int height, unsigned short* rgba16_buf) override;
    bool ReadFramebufferRgb8ToCPU(unsigned int width, unsigned int height, unsigned char* rgb8_buf) override;
    GfxPixelDepthMap GetPixelDepth(int fb_id, const std::set<std::pair<float, float>>& coordinates) override;

protected:
    LegacyRenderingFront() = default;

    // The part, the host and the release queue the calls use; all outlive the front's calls.
    void AttachLegacyFront(LegacyRenderingApi& legacy, LegacyRenderingFrontHost& host,
                           VulkanReleaseQueue& releaseQueue) {
        legacy_ = &legacy;
        frontHost_ = &host;
        frontReleases_ = &releaseQueue;
    }

    // Copies floats to the slot's vertex arena at a 16-byte boundary; throws `exhausted` when they do not fit.
    VkDeviceSize CopyIntoVertexArena(const float* floats, std::uint64_t count, const char* exhausted);

private:
    // The host's frame with the filtering in force, and the host's frame state.
    LegacyRenderingFrame CallFrame();
    FrameState& State() { return frontHost_->LegacyFrameState(); }

    LegacyRenderingApi* legacy_ = nullptr;
    LegacyRenderingFrontHost* frontHost_ = nullptr;
    VulkanReleaseQueue* frontReleases_ = nullptr;
    FilteringMode textureFilter_ = FilteringMode::ThreePoint;
};

}  // namespace Frelk
