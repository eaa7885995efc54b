#pragma once
// Draws a world debug line set into the native PICA target that is open for drawing (its render pass or
// dynamic rendering scope): every segment as a screen-space quad of constant pixel width with square caps,
// first the parts hidden behind scene depth, dashed and faded, then the visible parts, solid. Plain Vulkan
// commands; the pipelines are built by the first Draw after Initialize.
//   - Draw raises every error before its first command (pipelines and buffer growth precede binds and
//     draws), so a false answer has recorded nothing; an error's message becomes UnavailableReason and
//     later draws are refused until the next Initialize.
//   - Vertex buffers are per frame slot; draws of one frame serial append to their slot's buffer, and a
//     buffer grows only when its slot starts a new serial (that slot's previous frame has finished).
// Render thread only.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "frelk/interfaces/PicaAttachmentRequirements.h"
#include "frelk/wexor/effects/WorldDebugLineRuntime.h"

namespace Frelk::Renderer {
class CachedPassShaderCompiler;
}

namespace Frelk::Wexor {

inline constexpr const char* kWorldDebugLineVertexShaderName = "wexor_world_debug_lines.vert";
inline constexpr const char* kWorldDebugLineFragmentShaderName = "wexor_world_debug_lines.frag";

// The push block of both shaders: viewport (width, height, half the line width in pixels, hidden-pass flag)
// and style (hidden opacity, dash length in pixels, 0, 0).
struct WorldDebugLineState {
    std::array<float, 4> viewport{};
    std::array<float, 4> style{};
};
static_assert(sizeof(WorldDebugLineState) == 32, "the push block is 32 bytes");

std::string BuildWorldDebugLineVertexShader();
std::string BuildWorldDebugLineFragmentShader();

class WorldDebugLinePass {
public:
    WorldDebugLinePass();
    ~WorldDebugLinePass();
    WorldDebugLinePass(const WorldDebugLinePass&) = delete;
    WorldDebugLinePass& operator=(const WorldDebugLinePass&) = delete;

    // Shutdown, then stores the arguments and clears the reason; ready when a device is given. Called at
    // renderer start and again whenever the native sample count changes.
    void Initialize(VkPhysicalDevice physicalDevice, VkDevice device, Renderer::CachedPassShaderCompiler& compiler,
                    VkRenderPass primary, VkRenderPass multiAttachment, VkSampleCountFlagBits samples,
                    bool dynamicRendering, VkFormat depthFormat, VkPipelineCache cache);
    // True when the lines were recorded. `clipOffset` is the temporal jitter in clip units, or zero.
    bool Draw(VkCommandBuffer commandBuffer, std::uint32_t frameSlot, std::uint64_t frameSerial, std::uint32_t width,
              std::uint32_t height, const WorldDebugLineSet& set, const std::array<float, 16>& worldToClip,
              const std::array<float, 2>& clipOffset, const RendererDuomar::PicaAttachmentRequirements& attachments);
    // Destroys pipelines, layout and every slot's buffer; the reason stays.
    void Shutdown();
    const std::string& UnavailableReason() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace Frelk::Wexor
