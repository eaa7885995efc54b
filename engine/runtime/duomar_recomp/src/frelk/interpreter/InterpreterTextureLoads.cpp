// The texture image, tile and load commands: where the next texture comes from, how tiles sit in
// texture memory, what each of the two texture-memory slots holds, and the colour tables.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <spdlog/spdlog.h>

#include "frelk/interpreter/Interpreter.h"
#include "frelk/interpreter/TextureConversion.h"
#include "frelk/interpreter/TextureResources.h"
#include "frelk/resource/Texture.h"

namespace Frelk {

namespace {

// Below this a plain texture image address is no pointer the program can have handed over.
constexpr std::uintptr_t kLowestImageAddress = std::uintptr_t{1} << 28;
// A full colour table is 256 colours of 2 bytes; each half holds 128 of them, or eight 16-colour
// palettes.
constexpr std::uint32_t kPaletteBytes = 512;
constexpr std::uint32_t kPaletteHalfBytes = 256;

// Takes count bits starting at bit first: Bits(w, 21, 3) shifts right by 21 and keeps the low 3
// bits, giving 0 to 7. The count must be smaller than the width of the word, or the shift that
// builds the mask is undefined.
std::uint32_t Bits(std::uintptr_t word, int first, int count) {
    return static_cast<std::uint32_t>((word >> first) & ((std::uintptr_t{1} << count) - 1));
}

bool IsScaled(const RawTexMetadata& metadata) {
    return metadata.h_byte_scale != 1.0f || metadata.v_pixel_scale != 1.0f;
}

// A byte count scaled by a resource image's factor; negative or NaN factors count as nothing.
std::uint32_t Scale(std::uint32_t bytes, float factor) {
    // Computed in double, which holds every 32-bit byte count exactly. Results too large for 32
    // bits also become 0.
    const double scaled = std::floor(static_cast<double>(bytes) * static_cast<double>(factor));
    return (scaled > 0.0 && scaled < 4294967295.0) ? static_cast<std::uint32_t>(scaled) : 0;
}

// Makes the pending image the slot's content. The mask and replacement flags are looked up by
// resource name now, so a registration made later shows in them only after the next load.
void TakeImage(LoadedTexture& slot, const PendingTextureImage& image,
               const std::map<std::string, MaskedTextureEntry>& blended) {
    slot.addr = image.addr;
    slot.raw_tex_metadata = image.raw_tex_metadata;
    const auto entry = blended.find(TextureResourceName(image.raw_tex_metadata));
    slot.masked = entry != blended.end() && entry->second.mask != nullptr;
    slot.blended = entry != blended.end() && entry->second.replacement_texture != nullptr;
}

}  // namespace

// Only records the image: its pixels are read later, by a palette load or by the import for a
// draw. The flags argument overrides the flags inside the metadata.
void Interpreter::GfxDpSetTextureImage(std::uint8_t format, std::uint8_t size, std::uint32_t width,
                                       const char* /*text*/, std::uint32_t flags, RawTexMetadata metadata,
                                       const void* addr) {
    PendingTextureImage& image = raster_->texture_to_load;
    image.addr = static_cast<const std::uint8_t*>(addr);
    image.fmt = format;
    image.siz = size;
    image.width = width;
    metadata.flags = static_cast<std::uint8_t>(flags);
    // Replacing the metadata drops the reference to the previous image's resource.
    image.raw_tex_metadata = std::move(metadata);
}

// Stores the tile's fields, cut to their valid ranges so later code can use them as indices and
// shifts without checking again.
void Interpreter::GfxDpSetTile(std::uint8_t format, std::uint32_t size, std::uint32_t line, std::uint32_t tmem,
                               std::uint8_t tile, std::uint32_t palette, std::uint32_t cmt, std::uint32_t maskt,
                               std::uint32_t shiftt, std::uint32_t cms, std::uint32_t masks, std::uint32_t shifts) {
    TextureTile& target = raster_->texture_tile[tile & 7];
    target.fmt = format;
    target.siz = static_cast<std::uint8_t>(size & 3);
    // A tile without a mask repeats nothing: it clamps.
    target.cmt = static_cast<std::uint8_t>((cmt == 0 && maskt == 0) ? 2 : (cmt & 3));
    target.cms = static_cast<std::uint8_t>((cms == 0 && masks == 0) ? 2 : (cms & 3));
    target.shiftt = static_cast<std::uint8_t>(shiftt & 15);
    target.shifts = static_cast<std::uint8_t>(shifts & 15);
    // The line length comes in 8-byte units: 8 becomes 64 bytes.
    target.line_size_bytes = line * 8;
    target.tmem = static_cast<std::uint16_t>(tmem);
    target.palette = static_cast<std::uint8_t>(palette & 15);
    // Texture memory is modelled as two slots: address 0 is slot 0, every other address is slot 1.
    // The exact address is kept in tmem as well, because GfxDpLoadTlut needs it to place a
    // palette.
    target.tmem_index = tmem == 0 ? 0 : 1;
    // Either texture unit may be using this tile, so both are marked for a new import.
    raster_->textures_changed = {true, true};
}

// The corners stay in quarter texels and are inclusive; they become whole texels only at import.
void Interpreter::GfxDpSetTileSize(std::uint8_t tile, std::uint16_t uls, std::uint16_t ult, std::uint16_t lrs,
                                   std::uint16_t lrt) {
    TextureTile& target = raster_->texture_tile[tile & 7];
    target.uls = uls;
    target.ult = ult;
    target.lrs = lrs;
    target.lrt = lrt;
    raster_->textures_changed = {true, true};
}

// Describes a contiguous load without copying pixels: the slot keeps the image's address and
// sizes, and the import reads from there.
void Interpreter::GfxDpLoadBlock(std::uint8_t tile, std::uint32_t /*uls*/, std::uint32_t /*ult*/, std::uint32_t lrs,
                                 std::uint32_t /*dxt*/) {
    const PendingTextureImage& image = raster_->texture_to_load;
    const RawTexMetadata& metadata = image.raw_tex_metadata;
    LoadedTexture& slot = raster_->loaded_texture[raster_->texture_tile[tile & 7].tmem_index];
    // lrs is the index of the last texel, so the count is one more; 64 bits keep the largest
    // 32-bit index from wrapping.
    const std::uint64_t texels = std::uint64_t{lrs} + 1;
    // Size 0 packs two texels in a byte and would make the shift negative, so it is handled apart.
    // For the others, 2048 texels at size 2 are 2048 << 1 = 4096 bytes.
    const std::uint64_t bytes = image.siz == 0 ? texels / 2 : texels << (image.siz - 1);
    auto size_bytes = static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, 0xFFFFFFFFu));
    auto line_bytes = static_cast<std::uint32_t>(TexelRowBytes(image.siz, image.width));
    std::uint32_t width = image.width;
    std::uint32_t height = metadata.height;
    if (IsScaled(metadata)) {
        // The total grows with both factors, a row only with the horizontal one: 4096 bytes at 2
        // and 2 become 16384, while a 128-byte line becomes 256.
        size_bytes = Scale(Scale(size_bytes, metadata.h_byte_scale), metadata.v_pixel_scale);
        line_bytes = Scale(line_bytes, metadata.h_byte_scale);
        width = metadata.width;
    }
    TakeImage(slot, image, masked_textures_);
    slot.size_bytes = size_bytes;
    slot.full_image_line_size_bytes = line_bytes;
    // Zero marks a block load for LoadedExtentOf. Left from an earlier tile load, the old value
    // would make the block be split into that tile's rows.
    slot.tile_line_bytes = 0;
    slot.full_width = width;
    slot.full_height = height;
}

// Describes a rectangle inside the pending image without copying it: the slot's address moves to
// the first texel, and the image's stride leads from row to row.
void Interpreter::GfxDpLoadTile(std::uint8_t tile, std::uint32_t uls, std::uint32_t ult, std::uint32_t lrs,
                                std::uint32_t lrt) {
    const PendingTextureImage& image = raster_->texture_to_load;
    const RawTexMetadata& metadata = image.raw_tex_metadata;
    LoadedTexture& slot = raster_->loaded_texture[raster_->texture_tile[tile & 7].tmem_index];
    const std::uint32_t shift = image.siz == 3 ? 2 : (image.siz == 2 ? 1 : 0);
    // Coordinates are in quarter texels; a lower right before the upper left loads one texel.
    const std::uint32_t columns = (lrs >= uls ? (lrs - uls) / 4 : 0) + 1;
    // Both corners are inclusive, hence the added one: 0 to 124 is 124 / 4 + 1 = 32 rows.
    const std::uint32_t rows = (lrt >= ult ? (lrt - ult) / 4 : 0) + 1;
    std::uint32_t line_bytes = columns << shift;
    std::uint32_t row_count = rows;
    std::uint32_t stride = image.width << shift;
    std::uint64_t x_offset = (uls / 4) << shift;
    std::uint64_t y_offset = ult / 4;
    if (IsScaled(metadata)) {
        line_bytes = Scale(line_bytes, metadata.h_byte_scale);
        row_count = Scale(row_count, metadata.v_pixel_scale);
        stride = Scale(stride, metadata.h_byte_scale);
        x_offset = Scale(static_cast<std::uint32_t>(x_offset), metadata.h_byte_scale);
        y_offset = Scale(static_cast<std::uint32_t>(y_offset), metadata.v_pixel_scale);
    }
    TakeImage(slot, image, masked_textures_);
    // With 16-bit texels, an image 64 wide and a corner at 64, 32, the offsets are 16 texels (32
    // bytes) and 8 rows of 128 bytes, so the address moves by 32 + 1024 = 1056 bytes. A null image
    // stays null, which lets the import recognise an empty slot.
    slot.addr = image.addr == nullptr ? nullptr : image.addr + x_offset + y_offset * stride;
    slot.size_bytes = line_bytes * row_count;
    slot.full_image_line_size_bytes = stride;
    // A nonzero line length is what tells LoadedExtentOf that this was a tile load.
    slot.tile_line_bytes = line_bytes;
    slot.full_width = columns;
    slot.full_height = rows;
}

// Places a palette by the tile's texture-memory address. Each address unit counts as one 2-byte
// colour, so 256 is byte 512 and 384 is byte 768: the starts of the first and second half of the
// colour table. Addresses below 256 are used in place; the others are copied into palette_buf.
void Interpreter::GfxDpLoadTlut(std::uint8_t tile, std::uint32_t high_index) {
    const std::uint8_t* image = raster_->texture_to_load.addr;
    const std::uint32_t tmem = raster_->texture_tile[tile & 7].tmem;
    const std::uint32_t at = 2 * tmem;
    // The index is that of the last colour, so 15 means 16 colours, or 32 bytes.
    const std::uint32_t wanted = (high_index + 1) * 2;
    RasterStageState& raster = *raster_;

    // The copying cases read the image: never past the end of the resource it came from.
    const auto copy = [&](std::uint32_t count, std::uint32_t offset) {
        if (image == nullptr) {
            SPDLOG_ERROR("G_LOADTLUT: null texture address for tile {}", tile & 7);
            return false;
        }
        const auto readable = ResourceBytesFrom(raster.texture_to_load.raw_tex_metadata.resource, image);
        // Images without a known resource have no bound to test and are copied as asked.
        if (readable.has_value() && *readable < count) {
            SPDLOG_ERROR("G_LOADTLUT: {} palette bytes pass the end of texture resource {}", count,
                         TextureResourceName(raster.texture_to_load.raw_tex_metadata));
            return false;
        }
        std::memcpy(raster.palette_buf.data() + offset, image, count);
        return true;
    };

    if (at < kPaletteBytes) {
        // Read in place later, as much as half a table: a resource image must hold that much.
        const auto readable = ResourceBytesFrom(raster.texture_to_load.raw_tex_metadata.resource, image);
        if (readable.has_value() && *readable < kPaletteHalfBytes) {
            SPDLOG_ERROR("G_LOADTLUT: {} palette bytes pass the end of texture resource {}", kPaletteHalfBytes,
                         TextureResourceName(raster.texture_to_load.raw_tex_metadata));
            return;
        }
        raster.palettes[1] = image;
        raster.palette_dram_addr[1] = image;
    } else if (tmem == 256 && high_index == 255) {
        // All 256 colours at once fill both halves. The pointers change only after a successful
        // copy, so a refused load leaves the previous palettes in use.
        if (copy(kPaletteBytes, 0)) {
            raster.palettes = {raster.palette_buf.data(), raster.palette_buf.data() + kPaletteHalfBytes};
            raster.palette_dram_addr = {image, image + kPaletteHalfBytes};
        }
    } else if (at <= 766) {
        // Loads into the first half, cut off at its end. Address 272 gives byte 544, so 16 colours
        // go to offset 544 - 512 = 32, which is palette 1. The limit of 766 leaves room for at
        // least one colour.
        if (copy(std::min(wanted, 768 - at), at - kPaletteBytes)) {
            raster.palettes[0] = raster.palette_buf.data();
            // The image address, not the buffer's, identifies the palette in texture cache keys.
            // The buffer address is the same for every palette copied there and could not tell
            // them apart.
            raster.palette_dram_addr[0] = image;
        }
    } else if (copy(std::min(wanted, 1024 - at), kPaletteHalfBytes + (at - 768))) {
        // Second half: HandleSetTile gives the address 9 bits, so the byte position is at most
        // 1022 and at least one colour fits before 1024.
        raster.palettes[1] = raster.palette_buf.data() + kPaletteHalfBytes;
        raster.palette_dram_addr[1] = image;
    }
}

// The word is either a resource path or the image itself, told apart by the path signature. A path
// whose texture does not load leaves the previous pending image in place.
bool Interpreter::HandleSetTextureImage(Gfx** cmd) {
    const Gfx& command = **cmd;
    const auto format = static_cast<std::uint8_t>(Bits(command.w0, 21, 3));
    const auto size = static_cast<std::uint8_t>(Bits(command.w0, 19, 2));
    // The command stores the width less one, so a field of 63 means 64 texels.
    const std::uint32_t width = Bits(command.w0, 0, 12) + 1;
    const std::uintptr_t address = SegAddr(command.w1);
    // Below the floor a word is neither an image nor a path's text, and is not read as either.
    if (address < kLowestImageAddress) {
        return false;
    }
    const auto* text = reinterpret_cast<const char*>(address);
    if (gfx_check_image_signature(text)) {
        if (const auto texture = LoadTextureResource(text)) {
            RawTexMetadata metadata = TextureMetadataOf(texture);
            // Read before the call, because function arguments have no fixed order of evaluation
            // and the metadata is moved in the same call.
            const std::uint8_t flags = metadata.flags;
            GfxDpSetTextureImage(format, size, width, text, flags, std::move(metadata), texture->GetPointer());
        }
        return false;
    }
    // Plain memory: default metadata and no flags, so neither scaling by a resource nor a read
    // bound comes with it.
    GfxDpSetTextureImage(format, size, width, nullptr, 0, RawTexMetadata{}, reinterpret_cast<const void*>(address));
    return false;
}

namespace {

// The resource image a path-carrying texture image command names, as the pending image.
void SetResourceImage(Interpreter& interpreter, const Gfx& command, const char* path, const char* null_message) {
    const auto texture = path == nullptr ? nullptr : LoadTextureResource(path);
    if (texture == nullptr) {
        SPDLOG_ERROR("{}", null_message);
        return;
    }
    RawTexMetadata metadata = TextureMetadataOf(texture);
    const std::uint8_t flags = metadata.flags;
    interpreter.GfxDpSetTextureImage(static_cast<std::uint8_t>(Bits(command.w0, 21, 3)),
                                     static_cast<std::uint8_t>(Bits(command.w0, 19, 2)), Bits(command.w0, 0, 12) + 1,
                                     path, flags, std::move(metadata), texture->GetPointer());
}

}  // namespace

// Here w1 is the path's text itself, so it is used without segment resolution.
bool Interpreter::HandleSetTextureImageVrsFilepath(Gfx** cmd) {
    SetResourceImage(*this, **cmd, reinterpret_cast<const char*>((*cmd)->w1),
                     "G_SETTIMG_VRS_FILEPATH: Texture is null");
    return false;
}

// Uses two commands: the first has the image fields, the second the hash in w1. The reference
// stays on the first command while the pointer moves on, and the pointer is left on the second
// one.
bool Interpreter::HandleSetTextureImageVrsHash(Gfx** cmd) {
    const Gfx& first = **cmd;
    ++*cmd;
    const char* path = TexturePathOfHash(static_cast<std::uint64_t>((*cmd)->w1));
    // A hash the archives do not know names nothing.
    if (path != nullptr) {
        SetResourceImage(*this, first, path, "G_SETTIMG_VRS_HASH: Texture is null");
    }
    return false;
}

bool Interpreter::HandleSetTile(Gfx** cmd) {
    const Gfx& command = **cmd;
    // The vertical fields (bits 18, 14 and 10) come before the horizontal ones (bits 8, 4 and 0),
    // matching the parameter order. Swapping them would compile but exchange the two wrap
    // directions.
    GfxDpSetTile(static_cast<std::uint8_t>(Bits(command.w0, 21, 3)), Bits(command.w0, 19, 2), Bits(command.w0, 9, 9),
                 Bits(command.w0, 0, 9), static_cast<std::uint8_t>(Bits(command.w1, 24, 3)), Bits(command.w1, 20, 4),
                 Bits(command.w1, 18, 2), Bits(command.w1, 14, 4), Bits(command.w1, 10, 4), Bits(command.w1, 8, 2),
                 Bits(command.w1, 4, 4), Bits(command.w1, 0, 4));
    return false;
}

bool Interpreter::HandleSetTileSize(Gfx** cmd) {
    const Gfx& command = **cmd;
    // The upper left corner is in w0, the lower right in w1 below the tile number. With 12 bits in
    // quarter texels, a corner reaches at most 4095 / 4 = 1023.75 texels.
    GfxDpSetTileSize(
        static_cast<std::uint8_t>(Bits(command.w1, 24, 3)), static_cast<std::uint16_t>(Bits(command.w0, 12, 12)),
        static_cast<std::uint16_t>(Bits(command.w0, 0, 12)), static_cast<std::uint16_t>(Bits(command.w1, 12, 12)),
        static_cast<std::uint16_t>(Bits(command.w1, 0, 12)));
    return false;
}

bool Interpreter::HandleLoadBlock(Gfx** cmd) {
    const Gfx& command = **cmd;
    GfxDpLoadBlock(static_cast<std::uint8_t>(Bits(command.w1, 24, 3)), Bits(command.w0, 12, 12),
                   Bits(command.w0, 0, 12), Bits(command.w1, 12, 12), Bits(command.w1, 0, 12));
    return false;
}

// A block load whose last texel index takes up to 32 bits of w1, where the 12-bit field of
// HandleLoadBlock ends at 4096 texels. The tile number moves to the low bits of w0. It takes up a
// second command, which is skipped unread.
bool Interpreter::HandleLoadBlockWide(Gfx** cmd) {
    const Gfx& command = **cmd;
    GfxDpLoadBlock(static_cast<std::uint8_t>(Bits(command.w0, 0, 3)), 0, 0, static_cast<std::uint32_t>(command.w1), 0);
    ++*cmd;
    return false;
}

bool Interpreter::HandleLoadTile(Gfx** cmd) {
    const Gfx& command = **cmd;
    GfxDpLoadTile(static_cast<std::uint8_t>(Bits(command.w1, 24, 3)), Bits(command.w0, 12, 12), Bits(command.w0, 0, 12),
                  Bits(command.w1, 12, 12), Bits(command.w1, 0, 12));
    return false;
}

bool Interpreter::HandleLoadTlut(Gfx** cmd) {
    const Gfx& command = **cmd;
    // The last colour's index is a 10-bit field at bit 14; 255 together with a tile at address 256
    // selects the full-table load.
    GfxDpLoadTlut(static_cast<std::uint8_t>(Bits(command.w1, 24, 3)), Bits(command.w1, 14, 10));
    return false;
}

}  // namespace Frelk
