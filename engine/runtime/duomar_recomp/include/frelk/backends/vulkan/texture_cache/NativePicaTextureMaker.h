#pragma once
// How the native PICA texture cache gives its records their GPU objects. Making storage and recording an
// upload needs the frame being recorded (its command buffer, its upload arena, the render pass open in it)
// and the device's memory, which the renderer owns, so the cache asks for them through this port: the
// renderer's implementation makes them inside a recorded frame, the cache's own tests make them on their
// device; a savestate reads levels back through it too. Every call throws on failure and may leave the
// record holding some of its objects, which the cache then retires.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <span>
#include <vector>

namespace Frelk {

struct TextureRecord;

class NativePicaTextureMaker {
public:
    virtual ~NativePicaTextureMaker() = default;

    // Storage of width x height with `levels` levels for a fresh record (a storage image when `storage`).
    virtual void CreateNativePicaTextureStorage(TextureRecord& record, std::uint32_t width, std::uint32_t height,
                                                std::uint32_t levels, VkFormat format, bool storage) = 0;
    // Storage with every level uploaded from `texels` (4-byte texels, the levels back to back) and the
    // record's sampler; the record is then uploaded.
    virtual void CreateNativePicaTextureImage(TextureRecord& record, std::span<const std::uint8_t> texels,
                                              std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                                              VkFormat format, bool storage) = 0;
    // Rows firstRow .. firstRow + rowCount - 1 of one level whose size is width x height.
    virtual void UploadNativePicaTextureRows(TextureRecord& record, std::span<const std::uint8_t> texels,
                                             std::uint32_t width, std::uint32_t height, std::uint32_t level,
                                             std::uint32_t levelCount, VkFormat format, std::uint32_t firstRow,
                                             std::uint32_t rowCount) = 0;
    // The record's sampler made again from its requested state.
    virtual void RecreateSampler(TextureRecord& record) = 0;
    // The tight 4-byte texels of one level of an uploaded record, read back with the device idle.
    virtual std::vector<std::uint8_t> CaptureNativePicaTextureLevel(const TextureRecord& record,
                                                                    std::uint32_t level) = 0;
};

}  // namespace Frelk
