// Textures and samplers. Ids are indexes into one vector that framebuffer colour textures share; a deleted
// id is handed out again by a later NewTexture, so the vector grows only with the textures alive at once.

#include <algorithm>

#include "frelk/backends/gfx_metal/GfxRenderingAPIMetal.h"
#include "frelk/interpreter/Interpreter.h"

namespace Frelk {

namespace {

// Manages the texture table through which drawing, framebuffers and the GUI refer to Metal
// textures by number. SelectTexture picks a tile and an id; UploadTexture then fills the id on the
// current tile, while SetSamplerParameters works on the tile it is given. Replaced textures and
// samplers are released by the table, which owns them. The GUI gets raw object handles instead of
// ids, so a handle must be fetched again once its texture has been replaced.
void* Handle(MetalTexture texture) {
    // The Apple build's handle ids are the objects' addresses, which is what the GUI's texture ids are.
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(texture.id));
}

}  // namespace

// With ids 0, 1 and 2 in use, deleting 1 makes the next call return 1 again. The last freed id
// goes out first, and its entry is reset so that nothing of the former texture remains.
unsigned int GfxRenderingAPIMetal::NewTexture() {
    if (!free_texture_ids.empty()) {
        const std::uint32_t id = free_texture_ids.back();
        free_texture_ids.pop_back();
        textures[id] = TextureDataMetal{};
        return id;
    }
    textures.emplace_back();
    return static_cast<unsigned int>(textures.size() - 1);
}

void GfxRenderingAPIMetal::ReleaseTextureObjects(TextureDataMetal& texture) {
    for (MetalObject object :
         {MetalObject(texture.texture), MetalObject(texture.msaa_texture), MetalObject(texture.sampler)}) {
        if (object) {
            device->Release(object);
        }
    }
    texture.texture = {};
    texture.msaa_texture = {};
    texture.sampler = {};
}

// The live check stops a second delete from putting the same id on the free list twice, which
// would give two later textures one entry.
void GfxRenderingAPIMetal::DeleteTexture(unsigned int texture_id) {
    if (!ValidTexture(texture_id) || !textures[texture_id].live) {
        return;
    }
    // A framebuffer's colour texture lives as long as the framebuffer.
    for (const FramebufferMetal& fb : framebuffers) {
        if (fb.texture_id == texture_id) {
            return;
        }
    }
    TextureDataMetal& texture = textures[texture_id];
    // The bound-object caches must forget these handles before the release: a new object may get
    // the same handle and would then look as if it were already bound.
    for (FramebufferMetal& fb : framebuffers) {
        for (int slot = 0; slot < kMetalTextureSlots; ++slot) {
            if (texture.texture && fb.last_bound_textures[slot] == texture.texture) {
                fb.last_bound_textures[slot] = {};
            }
            if (texture.sampler && fb.last_bound_samplers[slot] == texture.sampler) {
                fb.last_bound_samplers[slot] = {};
            }
        }
    }
    ReleaseTextureObjects(texture);
    texture = TextureDataMetal{};
    texture.live = false;
    free_texture_ids.push_back(texture_id);
}

// The id is stored unchecked; UploadTexture and SetSamplerParameters validate it when they use it.
void GfxRenderingAPIMetal::SelectTexture(int tile, unsigned int texture_id) {
    if (tile < 0 || tile >= kMetalTextureSlots) {
        return;
    }
    current_tile = tile;
    current_texture_ids[tile] = texture_id;
}

void GfxRenderingAPIMetal::UploadTexture(const unsigned char* rgba32_buf, unsigned int width, unsigned int height) {
    const std::uint32_t id = current_texture_ids[current_tile];
    if (width == 0 || height == 0 || rgba32_buf == nullptr || !ValidTexture(id)) {
        return;
    }
    TextureDataMetal& texture = textures[id];
    const MetalSize size{width, height};
    // Storage is kept when the size is unchanged, and just the pixels are replaced. A new size
    // needs a new texture, since a Metal texture's dimensions are fixed at creation.
    if (!texture.texture || !(device->TextureSize(texture.texture) == size)) {
        if (texture.texture) {
            device->Release(texture.texture);
        }
        MetalTextureDescriptor descriptor;
        descriptor.format = MetalPixelFormat::RGBA8Unorm;
        descriptor.width = width;
        descriptor.height = height;
        descriptor.storage = MetalStorageMode::Shared;
        descriptor.usage = kMetalTextureUsageShaderRead;
        texture.texture = device->NewTexture(descriptor);
    }
    // Rows are tightly packed at four bytes per pixel, so a width of 64 means 256 bytes per row.
    device->ReplaceRegion(texture.texture, {0, 0}, size, 0, rgba32_buf, std::size_t{width} * 4);
}

void GfxRenderingAPIMetal::MakeSampler(TextureDataMetal& texture, bool linear, std::uint32_t cms, std::uint32_t cmt) {
    texture.linear_filtering = linear;
    texture.filtering = linear ? 0 : 1;
    if (texture.sampler) {
        device->Release(texture.sampler);
    }
    MetalSamplerDescriptor descriptor;
    // Linear sampling needs both the caller's request and the global Linear mode. In ThreePoint
    // mode the sampler stays at nearest, while linear_filtering still records what was asked for.
    const MetalSamplerFilter filter =
        linear && texture_filter == FilteringMode::Linear ? MetalSamplerFilter::Linear : MetalSamplerFilter::Nearest;
    descriptor.min_filter = filter;
    descriptor.mag_filter = filter;
    descriptor.s = MetalAddressModeOf(cms);
    descriptor.t = MetalAddressModeOf(cmt);
    descriptor.r = MetalAddressMode::Repeat;
    texture.sampler = device->NewSampler(descriptor);
}

void GfxRenderingAPIMetal::SetSamplerParameters(int tile, bool linear_filter, unsigned int cms, unsigned int cmt) {
    if (tile < 0 || tile >= kMetalTextureSlots || !ValidTexture(current_texture_ids[tile])) {
        return;
    }
    // Samplers are immutable in Metal, so changed parameters always mean a new object.
    MakeSampler(textures[current_texture_ids[tile]], linear_filter, cms, cmt);
}

// Selects the framebuffer's colour texture on tile 0 and makes that tile current, so an upload
// that follows without another SelectTexture would go to this texture.
void GfxRenderingAPIMetal::SelectTextureFb(int fb_id) {
    if (!ValidFramebuffer(fb_id)) {
        return;
    }
    current_tile = 0;
    current_texture_ids[0] = framebuffers[static_cast<std::size_t>(fb_id)].texture_id;
}

// Existing samplers were made for the old mode and are not touched here; clearing the
// interpreter's texture cache makes it set its textures up again.
void GfxRenderingAPIMetal::SetTextureFilter(FilteringMode mode) {
    texture_filter = mode;
    gfx_texture_cache_clear();
}

FilteringMode GfxRenderingAPIMetal::GetTextureFilter() {
    return texture_filter;
}

// Nothing in this class's code here turns the mode off again; programs take it into account when
// they are built.
void GfxRenderingAPIMetal::SetSrgbMode() {
    srgb_mode = true;
}

void* GfxRenderingAPIMetal::GetFramebufferTextureId(int fb_id) {
    if (!ValidFramebuffer(fb_id)) {
        return nullptr;
    }
    return Handle(textures[framebuffers[static_cast<std::size_t>(fb_id)].texture_id].texture);
}

void* GfxRenderingAPIMetal::GetTextureById(int id) {
    // The sign is tested before the cast, since -1 would otherwise become 4294967295.
    if (id < 0 || !ValidTexture(static_cast<std::uint32_t>(id))) {
        return nullptr;
    }
    return Handle(textures[static_cast<std::size_t>(id)].texture);
}

}  // namespace Frelk
