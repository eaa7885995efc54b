// Texture import for a draw: which bytes the tile reads, at what size, converted to RGBA8 and uploaded
// through the texture cache. Every refusal is logged and leaves the unit without a new texture.
#include <algorithm>
#include <cmath>
#include <utility>

#include <spdlog/spdlog.h>

#include "frelk/interpreter/Interpreter.h"
#include "frelk/interpreter/TextureImport.h"
#include "frelk/interpreter/TextureResources.h"
#include "frelk/resource/Texture.h"

namespace Frelk {

namespace {

// Sizes 0 to 3 give 4, 8, 16 and 32 bits per texel.
std::uint32_t TexelBits(std::uint8_t siz) {
    return 4u << (siz & 3);
}

// Quarter-texel corners to whole texels, as the tile covers them; nothing for an inverted tile.
std::uint32_t TileTexels(float upper_left, float lower_right) {
    // The lower right corner is inclusive, hence the extra 4 quarter texels: corners 0 and 124
    // give (124 + 4) / 4 = 32 texels. The range test on the next line also turns NaN into 0 and
    // keeps the integer cast defined.
    const float texels = std::floor((lower_right - upper_left + 4.0f) / 4.0f);
    return (texels > 0.0f && texels < 65536.0f) ? static_cast<std::uint32_t>(texels) : 0;
}

// Rounds down, so 33 texels at factor 1.5 give 49. Negative, NaN or too large results count as 0.
std::uint32_t ScaleTexels(std::uint32_t texels, float factor) {
    const double scaled = std::floor(static_cast<double>(texels) * static_cast<double>(factor));
    return (scaled > 0.0 && scaled < 65536.0) ? static_cast<std::uint32_t>(scaled) : 0;
}

bool IsScaled(const RawTexMetadata& metadata) {
    return metadata.h_byte_scale != 1.0f || metadata.v_pixel_scale != 1.0f;
}

}  // namespace

// Works out how many texels the last load made available, and how far apart its rows lie, from the
// three kinds of load in order: tile load, whole image, contiguous block. A tile load of 2048
// bytes in 64-byte lines has 2048 / 64 = 32 rows; at 16 bits per texel each row is 64 * 8 / 16 =
// 32 texels wide.
LoadedExtent LoadedExtentOf(const LoadedTexture& loaded, const TextureTile& tile) {
    LoadedExtent extent;
    // The load counts as the whole image only if it brought at least line size times height bytes;
    // a shorter block load falls through to the tile's own line length. The 64-bit product cannot
    // wrap.
    const bool full_image =
        loaded.full_width != 0 && loaded.full_height != 0 && loaded.full_image_line_size_bytes != 0 &&
        std::uint64_t{loaded.size_bytes} >= std::uint64_t{loaded.full_image_line_size_bytes} * loaded.full_height;
    if (loaded.tile_line_bytes != 0) {
        // A tile load: its rows sit in the source image at the image's own stride.
        extent.row_bytes = loaded.tile_line_bytes;
        // Whole rows only: bytes left over after the last full line are dropped.
        extent.rows = loaded.size_bytes / loaded.tile_line_bytes;
        extent.stride = loaded.full_image_line_size_bytes;
    } else if (full_image) {
        extent.row_bytes = loaded.full_image_line_size_bytes;
        extent.rows = loaded.full_height;
        extent.stride = loaded.full_image_line_size_bytes;
    } else if (tile.line_size_bytes != 0) {
        // A block load is contiguous: its rows are as long as the tile says.
        extent.row_bytes = tile.line_size_bytes;
        extent.rows = loaded.size_bytes / tile.line_size_bytes;
        extent.stride = tile.line_size_bytes;
    }
    extent.width = static_cast<std::uint32_t>(std::uint64_t{extent.row_bytes} * 8 / TexelBits(tile.siz));
    extent.height = extent.rows;
    // Callers test the width alone, so an extent without rows is returned as the default one
    // instead of keeping its width.
    if (extent.width == 0 || extent.height == 0) {
        return {};
    }
    return extent;
}

// Finds the source bytes, builds the cache key, measures the texture and checks the reads against
// their bounds, then asks the cache. Conversion and upload happen only on a cache miss. A blended
// import takes its pixels from the registered replacement, but tile settings and loaded sizes
// still come from the masked texture's load.
void Interpreter::ImportTexture(int slot, int tile_index, bool blended) {
    if (rapi_ == nullptr) {
        return;
    }
    RasterStageState& raster = *raster_;
    const int tile_number = tile_index & 7;
    const TextureTile& tile = raster.texture_tile[tile_number];
    int tmem = tile.tmem_index;
    if (slot >= 0 && slot < 2) {
        // Cleared first, so each early return below leaves a size of 0 by 0 instead of the
        // previous texture's.
        raster.imported_texture_size[slot] = {0, 0};
    }

    const std::uint8_t* addr = raster.loaded_texture[tmem].addr;
    RawTexMetadata replacement_metadata;
    const RawTexMetadata* metadata = &raster.loaded_texture[tmem].raw_tex_metadata;
    // This copy also shares ownership, so the resource stays alive while its bytes are read.
    std::shared_ptr<Vuri::IResource> resource = metadata->resource;  // what bounds the reads, if any
    if (blended) {
        const auto entry = masked_textures_.find(TextureResourceName(*metadata));
        if (entry == masked_textures_.end() || entry->second.replacement_texture == nullptr) {
            // The other slot holds another texture, never this one's replacement.
            SPDLOG_ERROR("ImportTexture: no replacement image registered for tile {}", tile_number);
            return;
        }
        addr = entry->second.replacement_texture;
        resource = entry->second.replacement_resource;
        // A replacement given as plain bytes has no resource: the cast yields null and the default
        // metadata stays.
        if (const auto texture = std::dynamic_pointer_cast<Texture>(entry->second.replacement_resource)) {
            replacement_metadata = TextureMetadataOf(texture);
        }
        // Points at a local, which is enough because the conversion finishes before this method
        // returns.
        metadata = &replacement_metadata;
    } else if (addr != nullptr) {
        // An address that belongs to a framebuffer is bound as that framebuffer's texture; no
        // bytes are read or converted and the cache is not used. Batched triangles are flushed
        // before the selection changes.
        const auto framebuffer = framebuffer_textures_.find(addr);
        if (framebuffer != framebuffer_textures_.end()) {
            Flush();
            rapi_->SelectTextureFb(framebuffer->second);
            if (slot >= 0 && slot < 2) {
                raster.textures_changed[slot] = false;
            }
            return;
        }
    }
    if (addr == nullptr) {
        // The slot index is 0 or 1, so the XOR picks the other one. Address, metadata and resource
        // must all switch together with tmem, since the sizes below are read from the same slot.
        const int other = tmem ^ 1;
        if (raster.loaded_texture[other].addr == nullptr) {
            SPDLOG_ERROR("ImportTexture: null texture address for tile {} (both TMEM slots empty)", tile_number);
            return;
        }
        SPDLOG_WARN("ImportTexture: tile {} TMEM slot {} empty, falling back to slot {}", tile_number, tmem, other);
        tmem = other;
        addr = raster.loaded_texture[tmem].addr;
        metadata = &raster.loaded_texture[tmem].raw_tex_metadata;
        resource = metadata->resource;
    }
    const LoadedTexture& loaded = raster.loaded_texture[tmem];

    // The key names everything that tells two conversions of the same bytes apart. Palette
    // addresses go in only for colour-indexed tiles, so a palette change does not force other
    // textures to be converted again.
    TextureCacheKey key;
    key.texture_addr = addr;
    key.fmt = tile.fmt;
    key.siz = tile.siz;
    key.palette_index = tile.palette;
    key.size_bytes = loaded.size_bytes;
    if (static_cast<TexelFormat>(tile.fmt) == TexelFormat::ColorIndexed) {
        if (static_cast<TexelSize>(tile.siz) == TexelSize::Bits4) {
            // A 4-bit tile reads one 16-colour palette, so only the half holding it matters:
            // palette 5 is in half 0, palette 12 in half 1. Loading the other half leaves the key
            // unchanged.
            const int half = tile.palette >> 3;
            key.palette_addrs[half] = raster.palette_dram_addr[half];
        } else if (static_cast<TexelSize>(tile.siz) == TexelSize::Bits8) {
            // An 8-bit index can reach all 256 colours, so both halves are part of the key.
            key.palette_addrs = raster.palette_dram_addr;
        }
    }

    const LoadedExtent extent = LoadedExtentOf(loaded, tile);
    // Nothing measurable was loaded. The lookup still selects a texture for the slot, but nothing
    // is uploaded and the recorded size stays 0 by 0.
    if (tile.line_size_bytes == 0 || loaded.size_bytes == 0 || extent.width == 0) {
        TextureCacheLookup(slot, key);
        return;
    }

    TextureImport import;
    import.slot = slot;
    import.tile = tile_number;
    import.loaded = &loaded;
    import.metadata = metadata;
    import.fmt = tile.fmt;
    import.siz = tile.siz;
    import.palette = tile.palette;
    import.row_bytes = extent.row_bytes;
    import.loaded_width = extent.width;
    import.loaded_height = extent.height;
    TextureSizeInputs size;
    size.loaded_width = extent.width;
    size.loaded_height = extent.height;
    size.tile_width = TileTexels(tile.uls, tile.lrs);
    size.tile_height = TileTexels(tile.ult, tile.lrt);
    // Bit 1 of the mode means clamp. GfxDpSetTile also sets it for a tile with neither mode nor
    // mask.
    size.clamp_s = (tile.cms & 2) != 0;
    size.clamp_t = (tile.cmt & 2) != 0;
    size.scaled = IsScaled(*metadata);
    if (size.scaled) {
        // The loaded extent is already in the scaled image's texels, because the load commands
        // apply the factors, while the tile's corners are not. A 32-texel tile at factor 2 becomes
        // 64, which puts both in the same unit before ChooseTextureSize compares them.
        size.tile_width = ScaleTexels(size.tile_width, metadata->h_byte_scale);
        size.tile_height = ScaleTexels(size.tile_height, metadata->v_pixel_scale);
    }
    const auto [width, height] = ChooseTextureSize(size);
    import.region = {addr, extent.stride, width, height};

    // What is uploaded, and how far the source is read for it: RGBA8 resource images go at their own size,
    // raw RGBA8 rows at the loaded rows' pixel length; every other texture at the size chosen above.
    std::pair<std::uint32_t, std::uint32_t> uploaded{width, height};
    // Bytes counted from addr, so they can be held against what the resource still has from that
    // address on.
    std::size_t reach = TextureRegionBytes(tile.siz, import.region);
    if ((metadata->flags & kRawTexFlagImageResource) != 0) {
        uploaded = {metadata->width, metadata->height};
        reach = std::size_t{metadata->width} * metadata->height * 4;
    } else if ((metadata->flags & kRawTexFlagRawRgba) != 0) {
        // Four bytes per pixel: a loaded row of 256 bytes is 64 pixels, whatever size the tile
        // states.
        uploaded = {extent.row_bytes / 4, extent.height};
        reach = TextureRegionBytes(3, {addr, extent.stride, uploaded.first, uploaded.second});
    }

    // Resource images are read only inside the resource: a load or tile reaching past its end is refused.
    if (const auto readable = ResourceBytesFrom(resource, addr)) {
        // The loaded byte count must fit as well, even when the chosen texture size reads less
        // than was loaded. Sources without a known resource have no bound and skip this check.
        reach = std::max<std::size_t>(reach, loaded.size_bytes);
        if (reach > *readable) {
            SPDLOG_ERROR("ImportTexture: tile {} reads {} bytes of texture resource {}, which holds {} from there",
                         tile_number, reach, TextureResourceName(*metadata), *readable);
            return;
        }
    }
    // Tests the full loaded extent, not just the chosen size, before anything is recorded or
    // cached. The product is formed in 64 bits so that large sizes cannot wrap past the test.
    if (TextureStagingBuffer() == nullptr ||
        std::uint64_t{extent.width} * extent.height * 4 > TextureStagingBufferBytes()) {
        SPDLOG_ERROR("ImportTexture: {}x{} texels of tile {} exceed the {}-byte staging buffer", extent.width,
                     extent.height, tile_number, TextureStagingBufferBytes());
        return;
    }

    if (slot >= 0 && slot < 2) {
        // Set before the lookup because a cache hit returns at once and the draw needs the size
        // then too.
        raster.imported_texture_size[slot] = uploaded;
    }
    // A miss already inserts the key, so the lookup follows the refusals above. Made earlier, it
    // would leave an entry behind for a refused import, and the next draw would take it for an
    // uploaded texture.
    if (TextureCacheLookup(slot, key)) {
        return;
    }
    ConvertAndUpload(import);
}

// Picks the converter. The metadata flags are tested first because such images are already RGBA8,
// whatever format and size the tile states. Otherwise format and texel size decide, and an
// unsupported pair is logged without an upload.
void Interpreter::ConvertAndUpload(const TextureImport& import) {
    if ((import.metadata->flags & kRawTexFlagImageResource) != 0) {
        ImportTextureImg(import);
        return;
    }
    if ((import.metadata->flags & kRawTexFlagRawRgba) != 0) {
        ImportTextureRaw(import);
        return;
    }
    const auto size = static_cast<TexelSize>(import.siz);
    switch (static_cast<TexelFormat>(import.fmt)) {
        case TexelFormat::Rgba:
            if (size == TexelSize::Bits16) {
                ImportTextureRgba16(import);
            } else if (size == TexelSize::Bits32) {
                ImportTextureRgba32(import);
            } else {
                SPDLOG_ERROR("RGBA Texture that isn't 16 or 32 bit. Size = {}", import.siz);
            }
            return;
        case TexelFormat::IntensityAlpha:
            if (size == TexelSize::Bits4) {
                ImportTextureIA4(import);
            } else if (size == TexelSize::Bits8) {
                ImportTextureIA8(import);
            } else if (size == TexelSize::Bits16) {
                ImportTextureIA16(import);
            } else {
                SPDLOG_ERROR("IA Texture that isn't 4, 8, or 16 bit. Size = {}", import.siz);
            }
            return;
        case TexelFormat::ColorIndexed:
            switch (size) {
                case TexelSize::Bits4:
                    ImportTextureCi4(import);
                    return;
                case TexelSize::Bits8:
                    ImportTextureCi8(import);
                    return;
                // At 16 and 32 bits a colour-indexed tile is read as direct colour, so no palette
                // is needed.
                case TexelSize::Bits16:
                    ImportTextureRgba16(import);
                    return;
                case TexelSize::Bits32:
                    ImportTextureRgba32(import);
                    return;
            }
            SPDLOG_ERROR("CI Texture with unexpected size = {}", import.siz);
            return;
        case TexelFormat::Intensity:
            if (size == TexelSize::Bits4) {
                ImportTextureI4(import);
            } else if (size == TexelSize::Bits8) {
                ImportTextureI8(import);
            } else {
                SPDLOG_ERROR("I Texture that isn't 4 or 8 bit. Size = {}", import.siz);
            }
            return;
        case TexelFormat::Yuv:
            SPDLOG_ERROR("YUV Textures not supported");
            return;
    }
    // Reached only by a format value outside the cases above, since each of them returns.
    SPDLOG_ERROR("Invalid texture format. Fmt = {}", import.fmt);
}

// Returns the shared staging buffer if width * height RGBA8 pixels fit in it, otherwise null after
// logging. A 64 by 32 texture needs 64 * 32 * 4 = 8192 bytes. Every conversion writes to the same
// buffer, so its content lasts only until the next one.
std::uint8_t* Interpreter::StagingFor(const TextureImport& import, std::uint32_t width, std::uint32_t height) {
    std::uint8_t* staging = TextureStagingBuffer();
    if (staging == nullptr || std::uint64_t{width} * height * 4 > TextureStagingBufferBytes()) {
        SPDLOG_ERROR("ImportTexture: {}x{} texels of tile {} exceed the {}-byte staging buffer", width, height,
                     import.tile, TextureStagingBufferBytes());
        return nullptr;
    }
    return staging;
}

// The common path of the formats that need no palette: check the address, get the staging buffer,
// convert into it, upload. The importer name serves only the log message. Nothing is uploaded if
// either check fails.
void Interpreter::ImportConverted(const TextureImport& import, const char* importer,
                                  void (*convert)(const TextureRegion&, std::uint8_t*)) {
    if (import.region.data == nullptr) {
        SPDLOG_ERROR("{}: null texture address for tile {}", importer, import.tile);
        return;
    }
    std::uint8_t* out = StagingFor(import, import.region.width, import.region.height);
    if (out == nullptr) {
        return;
    }
    convert(import.region, out);
    rapi_->UploadTexture(out, import.region.width, import.region.height);
}

// Serves 16-bit colour-indexed tiles as well as RGBA ones.
void Interpreter::ImportTextureRgba16(const TextureImport& import) {
    ImportConverted(import, "ImportTextureRgba16", ConvertRgba16);
}

void Interpreter::ImportTextureRgba32(const TextureImport& import) {
    ImportConverted(import, "ImportTextureRgba32", ConvertRgba32);
}

void Interpreter::ImportTextureIA4(const TextureImport& import) {
    ImportConverted(import, "ImportTextureIA4", ConvertIA4);
}

void Interpreter::ImportTextureIA8(const TextureImport& import) {
    ImportConverted(import, "ImportTextureIA8", ConvertIA8);
}

void Interpreter::ImportTextureIA16(const TextureImport& import) {
    ImportConverted(import, "ImportTextureIA16", ConvertIA16);
}

void Interpreter::ImportTextureI4(const TextureImport& import) {
    ImportConverted(import, "ImportTextureI4", ConvertI4);
}

void Interpreter::ImportTextureI8(const TextureImport& import) {
    ImportConverted(import, "ImportTextureI8", ConvertI8);
}

void Interpreter::ImportTextureCi4(const TextureImport& import) {
    if (import.region.data == nullptr) {
        SPDLOG_ERROR("ImportTextureCi4: null texture address for tile {}", import.tile);
        return;
    }
    // Palettes 0-7 are in the first half of the colour table, 8-15 in the second.
    const int half = import.palette >> 3;
    const std::uint8_t* palette = raster_->palettes[half];
    if (palette == nullptr) {
        SPDLOG_WARN("CI4: null palette slot {} for palIdx={}", half, import.palette);
        return;
    }
    std::uint8_t* out = StagingFor(import, import.region.width, import.region.height);
    if (out == nullptr) {
        return;
    }
    // A palette is 16 colours of 2 bytes, 32 bytes in all. Palette 10 is in half 1 at (10 & 7) *
    // 32 = 64 bytes.
    ConvertCi4(import.region, palette + (import.palette & 7) * 32, out);
    rapi_->UploadTexture(out, import.region.width, import.region.height);
}

void Interpreter::ImportTextureCi8(const TextureImport& import) {
    if (import.region.data == nullptr) {
        SPDLOG_ERROR("ImportTextureCi8: null texture address for tile {}", import.tile);
        return;
    }
    const auto& palettes = raster_->palettes;
    // The indices may point into either half, so both must be loaded, even for a texture that
    // happens to use just one.
    if (palettes[0] == nullptr || palettes[1] == nullptr) {
        SPDLOG_WARN("CI8: null palette (pal0={}, pal1={})", static_cast<const void*>(palettes[0]),
                    static_cast<const void*>(palettes[1]));
        return;
    }
    std::uint8_t* out = StagingFor(import, import.region.width, import.region.height);
    if (out == nullptr) {
        return;
    }
    ConvertCi8(import.region, palettes, out);
    rapi_->UploadTexture(out, import.region.width, import.region.height);
}

// Takes its size from the resource's metadata, not from the region, and needs no staging buffer
// because nothing is converted.
void Interpreter::ImportTextureImg(const TextureImport& import) {
    if (import.region.data == nullptr) {
        SPDLOG_ERROR("ImportTextureImg: null texture address for tile {}", import.tile);
        return;
    }
    // Already RGBA8 at its own size: handed over as it is.
    rapi_->UploadTexture(import.region.data, import.metadata->width, import.metadata->height);
}

void Interpreter::ImportTextureRaw(const TextureImport& import) {
    if (import.region.data == nullptr) {
        SPDLOG_ERROR("ImportTextureRaw: null texture address for tile {}", import.tile);
        return;
    }
    // The loads measured the raw image in its own (scaled) bytes: each loaded row is row_bytes / 4 pixels.
    const TextureRegion region{import.region.data, import.region.row_stride, import.row_bytes / 4,
                               import.loaded_height};
    std::uint8_t* out = StagingFor(import, region.width, region.height);
    // Rows shorter than 4 bytes hold no whole pixel and give a width of 0.
    if (out == nullptr || region.width == 0) {
        return;
    }
    ConvertRgba32(region, out);
    rapi_->UploadTexture(out, region.width, region.height);
}

// Uploads the mask registered for the tile's loaded texture as a texture of its own. The mask
// carries no size, so it is measured from the load and the tile of the texture it covers.
void Interpreter::ImportTextureMask(int slot, int tile_index) {
    if (rapi_ == nullptr) {
        return;
    }
    const int tile_number = tile_index & 7;
    const TextureTile& tile = raster_->texture_tile[tile_number];
    const LoadedTexture& loaded = raster_->loaded_texture[tile.tmem_index];
    const auto entry = masked_textures_.find(TextureResourceName(loaded.raw_tex_metadata));
    if (entry == masked_textures_.end() || entry->second.mask == nullptr) {
        SPDLOG_ERROR("ImportTextureMask: no mask registered for tile {}", tile_number);
        return;
    }
    const LoadedExtent extent = LoadedExtentOf(loaded, tile);
    if (extent.width == 0) {
        return;
    }
    TextureSizeInputs size;
    size.loaded_width = extent.width;
    size.loaded_height = extent.height;
    size.tile_width = TileTexels(tile.uls, tile.lrs);
    size.tile_height = TileTexels(tile.ult, tile.lrt);
    size.clamp_s = (tile.cms & 2) != 0;
    size.clamp_t = (tile.cmt & 2) != 0;
    size.scaled = IsScaled(loaded.raw_tex_metadata);
    const auto [width, height] = ChooseTextureSize(size);

    TextureImport import;
    import.slot = slot;
    import.tile = tile_number;
    // One mask byte per texel of the texture it masks.
    import.region = {entry->second.mask, width, width, height};
    // Asked for before the cache lookup, so a mask too large for the buffer leaves no cache entry
    // without pixels.
    std::uint8_t* out = StagingFor(import, width, height);
    if (out == nullptr) {
        return;
    }
    TextureCacheKey key;
    // Keyed by the mask's own address, so it has a separate entry from the texture it covers and
    // is dropped when that address is invalidated. The palette fields keep their defaults, as the
    // mask's bytes are not colour indices.
    key.texture_addr = entry->second.mask;
    key.fmt = tile.fmt;
    key.siz = tile.siz;
    key.size_bytes = width * height;
    if (TextureCacheLookup(slot, key)) {
        return;
    }
    ConvertMask(import.region, out);
    rapi_->UploadTexture(out, width, height);
}

}  // namespace Frelk
