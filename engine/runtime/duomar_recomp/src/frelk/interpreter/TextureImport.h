#pragma once
// What one texture import converts: the source bytes, the region the importer walks and the size the
// texture is made at. Private to the interpreter's texture sources.

#include <cstddef>
#include <cstdint>

#include "frelk/interpreter/DisplayListState.h"
#include "frelk/interpreter/TextureConversion.h"

namespace Frelk {

struct TextureImport {
    int slot = 0;  // texture unit
    int tile = 0;
    const LoadedTexture* loaded = nullptr;
    const RawTexMetadata* metadata = nullptr;  // of the image converted (the replacement for a blended import)
    std::uint8_t fmt = 0;
    std::uint8_t siz = 0;
    std::uint8_t palette = 0;
    std::uint32_t row_bytes = 0;  // bytes per loaded row
    std::uint32_t loaded_width = 0;
    std::uint32_t loaded_height = 0;
    // The source from its first texel, walked at the loaded row stride, at the chosen size.
    TextureRegion region;
};

// The loaded rows of a slot as a tile reads them: bytes per row, rows, the stride between rows in the
// source, and width and height in the tile's texels. All zero when nothing can be read.
struct LoadedExtent {
    std::uint32_t row_bytes = 0;
    std::uint32_t rows = 0;
    std::size_t stride = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
LoadedExtent LoadedExtentOf(const LoadedTexture& loaded, const TextureTile& tile);

}  // namespace Frelk
