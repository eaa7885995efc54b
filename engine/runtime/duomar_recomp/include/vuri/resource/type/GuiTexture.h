#pragma once
// An ordinary image file (PNG and the other formats the image decoder knows) decoded to 32-bit RGBA
// pixels for the GUI. The renderer texture id is filled when the GUI uploads it.
#include <cstddef>
#include <cstdint>

#include "vuri/resource/Resource.h"

namespace Vuri {

struct GuiTextureMetadata {
    uint32_t RendererTextureId = 0;
    int32_t Width = 0;
    int32_t Height = 0;
};

class GuiTexture : public Resource<void> {
public:
    using Resource::Resource;
    ~GuiTexture() override;
    GuiTexture(const GuiTexture&) = delete;
    GuiTexture& operator=(const GuiTexture&) = delete;

    void* GetPointer() override { return Data; }
    size_t GetPointerSize() override { return DataSize; }

    // Pixels from the image decoder, freed with its own free function.
    uint8_t* Data = nullptr;
    size_t DataSize = 0;
    GuiTextureMetadata Metadata;
};

}  // namespace Vuri
