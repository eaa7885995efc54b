#pragma once
// What the NRI PICA pipeline bridge needs of the render interface, behind one small interface so that the
// bridge can run over the renderer's interop context or over a scripted fake, and how the bridge is
// configured.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <string>

#include "platform/nri/NRI.h"

namespace Frelk::RendererDuomar {

class NriPicaInterop {
public:
    virtual ~NriPicaInterop() = default;

    virtual bool Available() const = 0;
    // Empty when available.
    virtual const std::string& UnavailableReason() const = 0;
    virtual bool WrapBuffer(VkBuffer buffer, std::uint64_t size, void* mappedMemory) = 0;
    virtual bool WrapTexture(VkImage image, VkFormat format, VkImageType type, std::uint32_t usage, std::uint32_t width,
                             std::uint32_t height, std::uint32_t mipCount) = 0;
    virtual nri::Device* Device() = 0;
    virtual const nri::CoreInterface* Core() = 0;
    // The wrapper of the frame slot's Vulkan command buffer, or null.
    virtual nri::CommandBuffer* CommandBuffer(std::uint32_t frameSlot) = 0;
    virtual nri::Descriptor* TextureView(VkImage image, bool storage) = 0;
    // TextureView after a successful WrapTexture, else null. An implementation that can find both with one
    // look-up overrides it: owned draws ask it for every texture slot of every draw.
    virtual nri::Descriptor* WrappedTextureView(VkImage image, VkFormat format, VkImageType type, std::uint32_t usage,
                                                std::uint32_t width, std::uint32_t height, std::uint32_t mipCount,
                                                bool storage) {
        return WrapTexture(image, format, type, usage, width, height, mipCount) ? TextureView(image, storage) : nullptr;
    }
    virtual nri::Buffer* Buffer(VkBuffer buffer) = 0;
    // A count that advances whenever a view TextureView or WrappedTextureView gave is destroyed, never
    // repeating; 0 when the implementation does not keep one. While it stands, every view handed out is
    // still the object it was, so descriptor sets written with it may be bound again unchanged.
    virtual std::uint64_t TextureViewGeneration() { return 0; }
    // A count that advances whenever a wrapper Buffer gave is destroyed (the renderer forgets a buffer before
    // it destroys it), never repeating; 0 when the implementation does not keep one. While it stands, a
    // handle wrapped earlier still names the buffer it was wrapped for, so a descriptor set written with
    // views of that buffer holds what views of the same ranges made again would write; and the buffer stays
    // wrapped: WrapBuffer of it succeeds again and Buffer gives the same wrapper.
    virtual std::uint64_t BufferGeneration() { return 0; }
    // A new wrapper of a Vulkan graphics pipeline, or null; destroying it leaves the Vulkan pipeline.
    virtual nri::Pipeline* WrapGraphicsPipeline(VkPipeline pipeline) = 0;
    virtual void DestroyPipelineWrapper(nri::Pipeline* pipeline) = 0;
    virtual bool CmdSetPipeline(std::uint32_t frameSlot, nri::Pipeline* pipeline) = 0;
};

struct NriPicaExecutionConfig {
    std::uint32_t framesInFlight = 0;
    std::uint32_t descriptorSetsPerPool = 0;
    bool ownedDraws = false;
    bool ownedUploads = false;
    bool allLibraries = false;
    bool libraries = false;
};

}  // namespace Frelk::RendererDuomar
