#pragma once
// Images of the native PICA textures and the uploads that fill them, as the renderer makes them for the
// texture cache: 4-byte texels (R8G8B8A8 or R32 formats) tightly packed, a chain being its levels back to
// back. Storage is an NRI-owned image when the texture image owner makes one, else an image with its own
// memory and view; it is made for fresh records only. Uploads are recorded into the current frame's command
// buffer (a frame must be recording) after any open render pass is ended: through the NRI upload pass when
// it accepts them, else through the frame slot's upload arena, which the frame's vertex data shares. Every
// failure throws; the record may then hold storage and some levels, with `uploaded` still clear.
//
// The frame, the open render passes, the samplers and the savestate read-back belong to the backend that
// owns the device; the part asks for them through the NativePicaTextureUploadHost its constructor attaches.
// Render thread only.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <span>
#include <vector>

#include "frelk/backends/vulkan/BufferAllocation.h"
#include "frelk/backends/vulkan/NativePicaDeviceImages.h"
#include "frelk/backends/vulkan/NativePicaImageCapture.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureMaker.h"

namespace Frelk {

class WexorVulkanDiagnostics;
struct TextureRecord;

namespace Wexor {
class NriPicaTextureImageOwner;
class NriPicaTextureUploadPass;
}  // namespace Wexor

// The frame an upload is recorded in: whether one is recording, its slot and serial, the slot's command
// buffer and the slot's upload arena with the bytes of it already used (null outside a frame).
struct NativePicaTextureUploadFrame {
    bool frameActive = false;
    std::uint32_t frameSlot = 0;
    std::uint32_t frameNumber = 0;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    BufferAllocation* arena = nullptr;
    std::uint64_t* arenaBytesUsed = nullptr;
};

// What the uploads need of the backend that owns the frame: images with their own memory, the frame being
// recorded, the end of its open render passes, the records' samplers and synchronous image read-back. Each
// call answers or throws as the backend's own member of that name documents.
class NativePicaTextureUploadHost : public NativePicaDeviceImages, public NativePicaImageCapture {
public:
    virtual NativePicaTextureUploadFrame TextureUploadFrame() = 0;
    virtual void EndNativePicaRenderPass() = 0;
    virtual void EndLegacyRenderPassForNativePica() = 0;
    virtual void RecreateSampler(TextureRecord& record) = 0;
};

class NativePicaTextureUploads final : public NativePicaTextureMaker {
public:
    // The NRI image owner and upload pass tried first and the counters of which path was taken; all of it
    // outlives the part.
    NativePicaTextureUploads(Wexor::NriPicaTextureImageOwner& textureImages,
                             Wexor::NriPicaTextureUploadPass& textureUploads, WexorVulkanDiagnostics& diagnostics)
        : textureImages_(textureImages), textureUploads_(textureUploads), diagnostics_(diagnostics) {}
    NativePicaTextureUploads(const NativePicaTextureUploads&) = delete;
    NativePicaTextureUploads& operator=(const NativePicaTextureUploads&) = delete;

    // The backend the frame and the samplers come from; it outlives the part. Every call needs it.
    void Attach(NativePicaTextureUploadHost& host) { host_ = &host; }

    void CreateNativePicaTextureStorage(TextureRecord& record, std::uint32_t width, std::uint32_t height,
                                        std::uint32_t levels, VkFormat format, bool storage) override;
    void CreateNativePicaTextureImage(TextureRecord& record, std::span<const std::uint8_t> texels, std::uint32_t width,
                                      std::uint32_t height, std::uint32_t levels, VkFormat format,
                                      bool storage) override;
    // Rows firstRow .. firstRow + rowCount - 1 of one level whose size is width x height. A band from row 0
    // discards what the level held; any other band keeps the rows it does not cover.
    void UploadNativePicaTextureRows(TextureRecord& record, std::span<const std::uint8_t> texels, std::uint32_t width,
                                     std::uint32_t height, std::uint32_t level, std::uint32_t levelCount,
                                     VkFormat format, std::uint32_t firstRow, std::uint32_t rowCount) override;
    void RecreateSampler(TextureRecord& record) override;
    std::vector<std::uint8_t> CaptureNativePicaTextureLevel(const TextureRecord& record, std::uint32_t level) override;

private:
    NativePicaTextureUploadHost& Host() const;

    Wexor::NriPicaTextureImageOwner& textureImages_;
    Wexor::NriPicaTextureUploadPass& textureUploads_;
    WexorVulkanDiagnostics& diagnostics_;
    NativePicaTextureUploadHost* host_ = nullptr;
};

}  // namespace Frelk
