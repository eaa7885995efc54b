#pragma once
// A raw texture in one of the legacy texture encodings, loaded from a binary resource ("VTEX", versions 0
// and 1). The image data points into the file's buffer, which the texture keeps alive; the factories
// refuse a file whose image data size runs past the end of the buffer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "vuri/resource/Resource.h"
#include "vuri/resource/ResourceFactory.h"

namespace Frelk {

// The texture encodings; the GUI converts the convertible ones to RGBA8.
enum class TextureType : uint32_t {
    Error = 0,
    RGBA32bpp = 1,
    RGBA16bpp = 2,
    Palette4bpp = 3,
    Palette8bpp = 4,
    Grayscale4bpp = 5,
    Grayscale8bpp = 6,
    GrayscaleAlpha4bpp = 7,
    GrayscaleAlpha8bpp = 8,
    GrayscaleAlpha16bpp = 9,
};

// Bit 0 of the flags: the image data is already 32-bit RGBA.
inline constexpr uint32_t kTextureFlagLoadAsRaw = 1 << 0;

class Texture : public Vuri::Resource<unsigned char> {
public:
    using Resource::Resource;
    ~Texture() override;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    unsigned char* GetPointer() override { return ImageData; }
    size_t GetPointerSize() override { return ImageDataSize; }

    uint32_t Type = 0;
    uint16_t Width = 0;
    uint16_t Height = 0;
    uint32_t Flags = 0;
    float HByteScale = 1.0f;
    float VPixelScale = 1.0f;
    uint32_t ImageDataSize = 0;
    // Into FileBuffer when one is held; otherwise allocated with new[] and owned.
    unsigned char* ImageData = nullptr;
    std::shared_ptr<std::vector<char>> FileBuffer;
};

class ResourceFactoryBinaryTextureV0 final : public Vuri::ResourceFactoryBinary {
public:
    std::shared_ptr<Vuri::IResource> ReadResource(std::shared_ptr<Vuri::File> file,
                                                  std::shared_ptr<Vuri::ResourceInitData> initData) override;
};

class ResourceFactoryBinaryTextureV1 final : public Vuri::ResourceFactoryBinary {
public:
    std::shared_ptr<Vuri::IResource> ReadResource(std::shared_ptr<Vuri::File> file,
                                                  std::shared_ptr<Vuri::ResourceInitData> initData) override;
};

}  // namespace Frelk
