#pragma once
// The GPU texture copies of the native PICA path: the store of the surfaces copies leave behind
// (GpuTextureCopySurface.h) and the raw copy GPU encoder, which turns a render target's colour image into
// PICA framebuffer bytes (PicaFramebufferEncodeShader.h) and copies them into a mapped staging buffer the
// caller reads after waiting for the submission.
//
// The encoder's word image and staging buffer grow to the largest encode seen and are reused for smaller
// ones; the pipeline and its descriptor objects are made once, on the first encode. A replaced image or
// buffer may still be used by a frame in flight, so the part does not destroy it: it waits in Replaced()
// until the backend hands it to the current frame slot. DestroyRawCopyEncodeResources (shutdown, the
// device idle) destroys everything, what still waits included, and may be called again.
//
// Attach gives the device the part works on; until then (and after Detach) every Ensure refuses with its
// message. Render thread only. Refusals of EnsureRawCopyEncodeResources and EnsureRawCopySampler return
// false with their message; failed Vulkan calls and a geometry the shader cannot encode throw
// std::runtime_error.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frelk/backends/vulkan/ReadbackBuffer.h"
#include "frelk/backends/vulkan/gpu_copies/GpuTextureCopySurface.h"

namespace Frelk {

class NativePicaShaderResolution;

// What the part uses of the device core: given by the backend's Init once the device and the renderer's
// pipeline cache exist.
struct GpuTextureCopyDevice {
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    std::uint32_t graphicsQueueFamily = 0;
    VkPipelineCache pipelineCache = VK_NULL_HANDLE;
    VkPhysicalDeviceMemoryProperties memoryProperties{};
};

// The raw copy GPU encoder's objects: none until the first encode, then grown and never shrunk.
struct RawCopyEncodeResources {
    VkImage wordImage = VK_NULL_HANDLE;  // R32_UINT, one word per four output bytes
    VkDeviceMemory wordMemory = VK_NULL_HANDLE;
    VkImageView wordView = VK_NULL_HANDLE;
    std::uint64_t wordCapacity = 0;  // bytes
    std::uint32_t wordWidth = 0;     // at most 1024 words
    std::uint32_t wordHeight = 0;
    ReadbackBuffer staging;
    bool stagingCoherent = false;
    VkSampler sampler = VK_NULL_HANDLE;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    VkDescriptorSet descriptorSet = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
};

// A word image an encode of a larger size replaced.
struct RawCopyWordImage {
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
};

// What the growth replaced, in the order it was replaced.
struct RawCopyEncodeReplaced {
    std::vector<RawCopyWordImage> wordImages;
    std::vector<ReadbackBuffer> stagingBuffers;
};

class GpuTextureCopies {
public:
    // The encoder's shader is compiled through the renderer's shader resolution (pass pack, SPIR-V
    // cache, shaderc), which outlives the part.
    explicit GpuTextureCopies(NativePicaShaderResolution& shaders) : shaders_(shaders) {}
    GpuTextureCopies(const GpuTextureCopies&) = delete;
    GpuTextureCopies& operator=(const GpuTextureCopies&) = delete;

    void Attach(const GpuTextureCopyDevice& device) { device_ = device; }
    // Forgets the device; the encoder's objects must have been destroyed.
    void Detach() { device_ = {}; }

    GpuTextureCopySurfaceStore& Surfaces() { return surfaces_; }
    const GpuTextureCopySurfaceStore& Surfaces() const { return surfaces_; }

    // Makes the resources ready for an encode of `byteCount` output bytes.
    bool EnsureRawCopyEncodeResources(std::uint32_t byteCount, std::string* error);
    bool EnsureRawCopySampler(std::string* error);
    // A staging buffer of at least `bytes` (the GPU copy dumps read through it too).
    void EnsureRawCopyStaging(std::uint64_t bytes);
    // Records the encode of the colour image (colour-attachment optimal, left so) and the copy of the words
    // into the staging buffer, made visible to the host; true, or throws.
    bool RecordRawCopyEncode(VkCommandBuffer commandBuffer, VkImage image, VkImageView imageView,
                             std::uint32_t internalWidth, std::uint32_t internalHeight, std::uint32_t nativeWidth,
                             std::uint32_t nativeHeight, std::uint32_t format, std::uint32_t byteCount);
    void DestroyRawCopyEncodeResources();

    const RawCopyEncodeResources& RawCopyEncode() const { return rawCopyEncode_; }
    // Hands over what the growth replaced; the part keeps nothing of it.
    RawCopyEncodeReplaced TakeReplaced();

private:
    void EnsureRawCopyWordImage(std::uint32_t width, std::uint32_t height, std::uint64_t capacity);
    bool CreateRawCopyEncodePipeline(std::string* error);
    void DestroyStaging(ReadbackBuffer& staging) const;

    NativePicaShaderResolution& shaders_;
    GpuTextureCopyDevice device_;
    GpuTextureCopySurfaceStore surfaces_;
    RawCopyEncodeResources rawCopyEncode_;
    RawCopyEncodeReplaced replaced_;
};

}  // namespace Frelk
